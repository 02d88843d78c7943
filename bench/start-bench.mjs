// Start benchmark: cold opens of the built page, from navigation to the first
// drawn screen (the boot panel gone), in Chromium and in the desktop host.
// Each open is a fresh browser context (or a fresh host process with its own
// folders), so no compiled code or cache of an earlier open is reused. Prints
// the median and spread of each, and where the time of a Chromium open goes.
// Targets: Chromium median under 0.5 s, the host's under 1 s.
//   node bench/start-bench.mjs [--runs N] [--no-host] [--no-browser]   (BV_BUILD = build tree)
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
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
    }
  }).observe(document, { childList: true, subtree: true });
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

/** The page's figures once it has drawn: {drawn, dcl, fetched, wasmCompile, wasmInstance} in ms. */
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

async function chromiumOpens() {
  const browser = await launch();
  const runs = [];
  try {
    // One open first, not counted: the browser's own first-page set-up.
    for (let i = 0; i <= RUNS; i++) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
      await context.addInitScript(probe);
      const page = await context.newPage();
      await page.goto(STANDALONE_URL);
      await page.waitForFunction(() => window.__startTimes && window.__startTimes.drawn > 0, null, { timeout: 30000 });
      const f = await page.evaluate(figures);
      await context.close();
      if (i > 0) runs.push(f);
    }
  } finally {
    await browser.close();
  }
  console.log(`Chromium, ${STANDALONE_URL.replace(/^.*\//, '')}, ${RUNS} cold opens (fresh context each):`);
  console.log(row('navigation → first screen', runs.map((r) => r.drawn)));
  console.log(row('navigation → DOMContentLoaded', runs.map((r) => r.dcl)));
  console.log(row('document read', runs.map((r) => r.fetched)));
  console.log(row('WebAssembly compile', runs.map((r) => r.wasmCompile)));
  console.log(row('WebAssembly instantiate', runs.map((r) => r.wasmInstance)));
  return median(runs.map((r) => r.drawn));
}

async function hostOpens() {
  if (!existsSync(HOST)) {
    console.log(`no host test build at ${HOST}: host opens skipped`);
    return null;
  }
  await startDisplay();
  const page = [];
  const wall = [];
  try {
    for (let i = 0; i <= RUNS; i++) {
      const profile = newProfile();
      const file = join(profile.dir, 'start.js');
      writeFileSync(file, '(() => {\n(' + probe.toString() + ')();\n' +
        'const fig = ' + figures.toString() + ';\n' +
        'const done = () => window.bvHostCall("test.result", { passed: 1, failed: 0, lines: ["start " + JSON.stringify(fig())] });\n' +
        'const wait = () => (window.__startTimes.drawn > 0 ? done() : setTimeout(wait, 10));\n' +
        'window.addEventListener("load", wait);\n})();\n');
      const t0 = performance.now();
      const run = startHost({ profile, args: ['--test', file, '--timeout', '20'] });
      let shown = 0;
      run.child.stdout.on('data', (d) => { if (!shown && /^start /m.test(String(d))) shown = performance.now(); });
      const r = await run.done;
      const m = /^start (.*)$/m.exec(r.stdout);
      if (!m) throw new Error('the host did not report its start: ' + r.stdout + r.stderr);
      if (i > 0) {
        page.push(JSON.parse(m[1]).drawn);
        wall.push(shown - t0);
      }
    }
  } finally {
    stopDisplay();
  }
  console.log(`Desktop host (test build, private X server), ${RUNS} cold starts (fresh folders each):`);
  console.log(row('navigation → first screen', page));
  console.log(row('process start → screen reported', wall));
  return median(page);
}

if (!existsSync(join(PAGE_DIR, 'brelvano-standalone.html'))) {
  console.error('build the page first (make page)');
  process.exit(1);
}
const browserMs = args.includes('--no-browser') ? null : await chromiumOpens();
const hostMs = args.includes('--no-host') ? null : await hostOpens();
if (browserMs !== null) console.log(`Chromium median ${browserMs.toFixed(0)} ms (target under 500 ms)`);
if (hostMs !== null) console.log(`host median ${hostMs.toFixed(0)} ms (target under 1000 ms)`);
