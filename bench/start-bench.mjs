// Start benchmark: cold opens of the built page, from navigation to the first
// frame painted after the boot panel went, in Chromium and in the desktop host.
// Each open is a fresh browser context (or a fresh host process with its own
// folders), so no compiled code or cache of an earlier open is reused. Prints
// the median and spread of each, and where the time of a Chromium open goes.
// Targets: Chromium median under 450 ms to the first frame painted after the
// boot panel went; the host's process start to that frame under 1.2 s.
//   node bench/start-bench.mjs [--runs N] [--no-host] [--no-browser] [--compare other/build]
//   (BV_BUILD = build tree)
import { existsSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launch, STANDALONE_URL, PAGE_DIR } from '../tests/lib/browser.mjs';
import { startDisplay, stopDisplay, newProfile, startHost, HOST } from '../tests/host/lib.mjs';

const args = process.argv.slice(2);
const RUNS = args.includes('--runs') ? Number(args[args.indexOf('--runs') + 1]) : 10;

// Runs in the page before its first script: notes when the boot panel came
// and went, and how long the WebAssembly module took to compile and start.
function probe() {
  const t = { wasmCompile: 0, wasmInstance: 0 };
  window.__startTimes = t;
  let seen = false;
  new MutationObserver((_, obs) => {
    const panel = document.getElementById('bootPanel');
    if (panel) seen = true;
    else if (seen) {
      t.drawn = performance.now();
      obs.disconnect();
      // The frame that shows the screen: its paint follows the animation
      // frame's callbacks, and a message posted there arrives after it.
      requestAnimationFrame(() => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => { t.painted = performance.now(); };
        ch.port2.postMessage(0);
      });
    }
  }).observe(document, { childList: true, subtree: true });
  // The boot lines mark the way: 1 the boot script, 2 the main script under
  // way (its first modules compiled and run), 3 the start sequence, 4 drawing.
  t.lines = [];
  let boot;
  Object.defineProperty(window, '__boot', {
    configurable: true,
    get: () => boot,
    set: (f) => {
      boot = function (line) {
        t.lines.push(performance.now());
        return f.call(this, line);
      };
    },
  });
  t.longest = 0;
  t.scripted = 0;
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        if (e.entryType === 'longtask') t.longest = Math.max(t.longest, e.duration);
        else if (e.name === 'first-paint') t.firstPaint = e.startTime;
      }
    }).observe({ entryTypes: ['longtask', 'paint'] });
  } catch (e) { /* an engine without these entries */ }
  const W = WebAssembly;
  for (const [name, key] of [['Module', 'wasmCompile'], ['Instance', 'wasmInstance']]) {
    const Real = W[name];
    const timed = function (...a) {
      const s = performance.now();
      try {
        return new Real(...a);
      } finally {
        t[key] += performance.now() - s;
      }
    };
    timed.prototype = Real.prototype;
    Object.assign(timed, Real);
    W[name] = timed;
  }
  for (const [name, key] of [['compile', 'wasmCompile'], ['instantiate', 'wasmInstance']]) {
    const real = W[name];
    W[name] = function (...a) {
      const s = performance.now();
      return real.apply(this, a).finally(() => { t[key] += performance.now() - s; });
    };
  }
}

/** The page's figures once it has painted: {drawn, painted, dcl, fetched, wasmCompile, wasmInstance, longest} in ms. */
function figures() {
  const t = window.__startTimes;
  const nav = performance.getEntriesByType('navigation')[0];
  return { ...t, dcl: nav ? nav.domContentLoadedEventStart : NaN, fetched: nav ? nav.responseEnd : NaN };
}

const sorted = (v) => [...v].sort((a, b) => a - b);
const median = (v) => {
  const s = sorted(v);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const row = (name, v) => {
  const s = sorted(v);
  return `  ${name.padEnd(30)} median ${median(v).toFixed(0).padStart(5)} ms   min ${s[0].toFixed(0).padStart(5)}   max ${s.at(-1).toFixed(0).padStart(5)}`;
};

// Each page's opens take turns, so a comparison of two builds (--compare)
// sees the same load of a shared machine.
async function chromiumOpens(urls) {
  const browser = await launch();
  const runs = urls.map(() => []);
  try {
    // One open first, not counted: the browser's own first-page set-up.
    for (let i = 0; i <= RUNS; i++) {
      for (const [k, url] of urls.entries()) {
        const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
        await context.addInitScript(probe);
        const page = await context.newPage();
        await page.goto(url);
        await page.waitForFunction(() => window.__startTimes && window.__startTimes.painted > 0, null, { timeout: 30000 });
        const f = await page.evaluate(figures);
        await context.close();
        if (i > 0) runs[k].push(f);
      }
    }
  } finally {
    await browser.close();
  }
  for (const [k, url] of urls.entries()) {
    const r = runs[k];
    console.log(`Chromium, ${fileURLToPath(url)}, ${RUNS} cold opens (fresh context each):`);
    console.log(row('navigation → first screen painted', r.map((x) => x.painted)));
    console.log(row('navigation → boot panel gone', r.map((x) => x.drawn)));
    console.log(row('navigation → boot line 1', r.map((x) => x.lines[0] ?? NaN)));
    console.log(row('navigation → main script (line 2)', r.map((x) => x.lines[1] ?? NaN)));
    console.log(row('navigation → bvStart (line 3)', r.map((x) => x.lines[2] ?? NaN)));
    console.log(row('navigation → drawing (line 4)', r.map((x) => x.lines[3] ?? NaN)));
    console.log(row('navigation → first paint', r.map((x) => x.firstPaint ?? NaN)));
    console.log(row('navigation → DOMContentLoaded', r.map((x) => x.dcl)));
    console.log(row('document read', r.map((x) => x.fetched)));
    console.log(row('WebAssembly compile', r.map((x) => x.wasmCompile)));
    console.log(row('WebAssembly instantiate', r.map((x) => x.wasmInstance)));
    console.log(row('longest task', r.map((x) => x.longest)));
  }
  return median(runs[0].map((x) => x.painted));
}

async function hostOpens(hosts) {
  const present = hosts.filter((h) => existsSync(h));
  if (present.length !== hosts.length) {
    console.log(`no host test build at ${hosts.find((h) => !existsSync(h))}: host opens skipped`);
    return null;
  }
  await startDisplay();
  const page = hosts.map(() => []);
  const wall = hosts.map(() => []);
  try {
    for (let i = 0; i <= RUNS; i++) {
      for (const [k, binary] of hosts.entries()) {
        const profile = newProfile();
        const file = join(profile.dir, 'start.js');
        writeFileSync(file, '(() => {\n(' + probe.toString() + ')();\n' +
          'const fig = ' + figures.toString() + ';\n' +
          'const done = () => window.bvHostCall("test.result", { passed: 1, failed: 0, lines: ["start " + JSON.stringify(fig())] });\n' +
          'const wait = () => (window.__startTimes.painted > 0 ? done() : setTimeout(wait, 5));\n' +
          'wait();\n})();\n');
        const t0 = performance.now();
        const run = startHost({ profile, binary, args: ['--test', file, '--timeout', '20'] });
        let shown = 0;
        run.child.stdout.on('data', (d) => { if (!shown && /^start /m.test(String(d))) shown = performance.now(); });
        const r = await run.done;
        const m = /^start (.*)$/m.exec(r.stdout);
        if (!m) throw new Error('the host did not report its start: ' + r.stdout + r.stderr);
        if (i > 0) {
          page[k].push(JSON.parse(m[1]).painted);
          wall[k].push(shown - t0);
        }
      }
    }
  } finally {
    stopDisplay();
  }
  for (const [k, binary] of hosts.entries()) {
    console.log(`Desktop host ${binary} (private X server), ${RUNS} cold starts (fresh folders each):`);
    console.log(row('navigation → first screen painted', page[k]));
    console.log(row('process start → screen reported', wall[k]));
  }
  return median(wall[0]);
}

if (!existsSync(join(PAGE_DIR, 'brelvano-standalone.html'))) {
  console.error('build the page first (make page)');
  process.exit(1);
}
// --compare <build tree> opens another build's page and host in turn with this one's.
const urls = [STANDALONE_URL];
const hosts = [HOST];
if (args.includes('--compare')) {
  const other = resolve(args[args.indexOf('--compare') + 1]);
  urls.push(pathToFileURL(join(other, 'page/brelvano-standalone.html')).href);
  hosts.push(join(other, 'host/brelvano-pro-test'));
}
const browserMs = args.includes('--no-browser') ? null : await chromiumOpens(urls);
const hostMs = args.includes('--no-host') ? null : await hostOpens(hosts);
if (browserMs !== null) console.log(`Chromium median ${browserMs.toFixed(0)} ms (target under 450 ms)`);
if (hostMs !== null) console.log(`host median ${hostMs.toFixed(0)} ms from process start (target under 1200 ms)`);
