// Put before each page test: collects checks and reports them to the host,
// which prints "N passed, N failed" and closes the window.
const T = { passed: 0, failed: 0, lines: [] };
function check(cond, name, got) {
  if (cond) T.passed++;
  else T.failed++;
  T.lines.push((cond ? 'ok   ' : 'FAIL ') + name + (cond || got === undefined ? '' : ' :: got ' + JSON.stringify(got)));
}
async function rejects(promise, code, name) {
  try {
    const v = await promise;
    check(false, name, v);
  } catch (e) {
    check(e.code === code, name, e.code + ' ' + e.message);
  }
}
const hostCall = (method, params) => window.bvHostCall(method, params);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
/** Polls `test` (which may be async) every 20 ms until it holds; the cap is
 *  only for a run that is stuck, so a busy machine never reaches it. */
async function waitFor(test, what) {
  for (let i = 0; !(await test()); i++) {
    if (i > 3000) throw new Error('never reached: ' + what);
    await sleep(20);
  }
}
/** Asks the window for 100 x 100 and answers its state once its size has changed. */
async function shrinkWindow(before) {
  await hostCall('test.resize', { width: 100, height: 100 });
  let small = before;
  await waitFor(async () => {
    small = (await hostCall('test.state')).window;
    return small.width !== before.width || small.height !== before.height;
  }, 'the window taking its new size');
  return small;
}

const AppData = { baseDir: 'AppData' };
// opts.before: a second part run first on a page that came back; when it
// answers true the test is done there, else fn runs.
function pageTest(fn, opts = {}) {
  window.addEventListener('load', async () => {
    try {
      if (!(opts.before && (await opts.before()))) await fn();
      else return void (await hostCall('test.result', { passed: T.passed, failed: T.failed, lines: T.lines }));
    } catch (e) {
      check(false, 'threw ' + (e && e.code ? e.code + ' ' : '') + (e && e.message));
    }
    await hostCall('test.result', { passed: T.passed, failed: T.failed, lines: T.lines, stayOpen: !!opts.stayOpen });
  });
}
