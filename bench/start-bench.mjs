// Start benchmark: cold opens of the built page, from navigation to the first
// frame painted after the boot panel went, in Chromium and in the desktop host.
// Each open is a fresh browser context (or a fresh host process with its own
// folders), so no compiled code or cache of an earlier open is reused. Prints
// the median and spread of each, and where the time of a Chromium open goes.
// Chromium opens run at each CPU throttling rate asked for (the DevTools
// protocol's CPU throttling: 4 is what a slower office computer sees).
// Every run starts in both languages: a new project in English, and a saved
// project in Arabic, as every start of an Arabic shop is after its first.
// Once a Chromium start is over, the first use of the core (the first run,
// project opened or workbook read makes it) is timed too. A screen counts as
// painted in the first frame that draws it in the page's own faces; the
// boxes of that frame's tabs, buttons and table heads are compared with
// those once the start is over (tests/lib/first-frame.mjs).
// Targets: Chromium median under 450 ms to the first frame painted after the
// boot panel went, no start task of 100 ms or more, at every rate; the host's
// process start to that frame under 1.2 s; against an older build
// (--compare), each at most 0.8 of that build's.
//   node bench/start-bench.mjs [--runs N] [--host-runs N] [--throttle 1,2,4]
//       [--no-host] [--no-browser] [--compare other/build] [--doc index.html]
//   (BV_BUILD = build tree; --compare takes another build tree, whose page
//   and host are opened in turn with this one's, pair by pair)
import { existsSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launch, STANDALONE_URL, PAGE_DIR } from '../tests/lib/browser.mjs';
import { watchFirstFrame, firstFrameMoves } from '../tests/lib/first-frame.mjs';
import { startDisplay, stopDisplay, newProfile, startHost, HOST } from '../tests/host/lib.mjs';

const args = process.argv.slice(2);
const opt = (name, dflt) => (args.includes(name) ? args[args.indexOf(name) + 1] : dflt);
const RUNS = Number(opt('--runs', 10));
const HOST_RUNS = Number(opt('--host-runs', 8));
const RATES = String(opt('--throttle', '1,2,4')).split(',').map(Number);
// The document Chromium opens: the stand-alone page, or the window's own.
const DOC = opt('--doc', 'brelvano-standalone.html');
if (!RATES.every((r) => r >= 1)) {
  console.error('--throttle takes rates of 1 or more, e.g. 1,2,4');
  process.exit(2);
}
// After the first screen, the start goes on (held screens, the window's
// load, the files opened then); its tasks count until the page has been
// quiet this long.
const SETTLE_MS = 1000;
const SETTLED = 'bv-start-settled';
const LANGS = ['en', 'ar'];
const LANG_NAME = { en: 'English, new project', ar: 'Arabic, saved project' };

// Runs in the page before its first script: notes when the boot panel came
// and went, and how long the WebAssembly module took to compile and start.
// Given `quiet` (ms), it says `settled` on the console when the start is over, so
// the harness runs nothing in the page before then: its own first script
// there compiles for tens of milliseconds, and landing before the paint it
// would count against whichever page fires its load event first.
function probe({ quiet, settled } = {}) {
  const t = { wasmCompile: 0, wasmInstance: 0 };
  window.__startTimes = t;
  if (quiet > 0) {
    const check = () => {
      const last = t.tasks.reduce((m, x) => Math.max(m, x[0] + x[1]), Math.max(t.painted || 0, t.loaded || 0));
      if (t.painted > 0 && t.loaded > 0 && performance.now() > last + quiet) console.debug(settled);
      else setTimeout(check, 100);
    };
    setTimeout(check, 100);
  }
  // The frame that shows the screen: its paint follows the animation
  // frame's callbacks, and a timer set there runs once it is painted. The
  // page may ask for that frame's callbacks too, for the work it does after
  // the paint, straight after it takes the panel away; so the probe asks in
  // that same call (__bootDone), before the page does, and its timer is the
  // first one set. Asked from the observer, a microtask later, it came after
  // the page's, and the mark counted the page's work after the paint.
  // A frame counts only when it draws the screen in the page's own faces
  // (tests/lib/first-frame.mjs): one drawn in the machine's face is redrawn.
  let asked = false;
  t.unfaced = 0;
  const frame = () => requestAnimationFrame(() => {
    if (window.__firstFrame && !window.__firstFrame.faces()) {
      t.unfaced++;
      return frame();
    }
    setTimeout(() => { t.painted = performance.now(); }, 0);
  });
  const markPainted = () => {
    if (asked) return;
    asked = true;
    frame();
  };
  // The boot script's functions, wrapped as it defines them.
  const wrapWhenSet = (name, wrap) => {
    let held;
    Object.defineProperty(window, name, { configurable: true, get: () => held, set: (f) => { held = wrap(f); } });
  };
  wrapWhenSet('__bootDone', (f) => function (...a) {
    const r = f.apply(this, a);
    if (!document.getElementById('bootPanel')) markPainted();
    return r;
  });
  let seen = false;
  new MutationObserver((_, obs) => {
    const panel = document.getElementById('bootPanel');
    if (panel) seen = true;
    else if (seen) {
      t.drawn = performance.now();
      obs.disconnect();
      markPainted();
    }
  }).observe(document, { childList: true, subtree: true });
  // The boot lines mark the way: 1 the boot script, 2 the main script under
  // way (its first modules compiled and run), 3 the start sequence, 4 drawing.
  t.lines = [];
  wrapWhenSet('__boot', (f) => function (line) {
    t.lines.push(performance.now());
    return f.call(this, line);
  });
  // Every long task (50 ms or more, the engine's own cut) with its start.
  t.tasks = [];
  addEventListener('load', () => { t.loaded = performance.now(); });
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        if (e.entryType === 'longtask') t.tasks.push([e.startTime, e.duration]);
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

/**
 * The page's figures, in ms: {drawn, painted, dcl, fetched, wasmCompile,
 * wasmInstance, longest, longestToPaint}; longest is the longest task so far,
 * longestToPaint the longest begun before the first screen was painted.
 */
function figures() {
  const t = window.__startTimes;
  const nav = performance.getEntriesByType('navigation')[0];
  const max = (list) => list.reduce((m, x) => Math.max(m, x[1]), 0);
  return {
    ...t,
    longest: max(t.tasks),
    longestToPaint: max(t.tasks.filter((x) => x[0] < t.painted)),
    dcl: nav ? nav.domContentLoadedEventStart : NaN,
    fetched: nav ? nav.responseEnd : NaN,
  };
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

/** The time the page takes to make its core, in ms: what its first use waits for. */
function firstCoreUse() {
  const s = performance.now();
  bvCoreNow();
  return performance.now() - s;
}

/**
 * The saved project of an Arabic shop: this build's new project after one
 * press of the language button. Every build under test starts from it.
 */
async function arabicProject(url) {
  const browser = await launch({ asUser: true });
  try {
    const page = await (await browser.newContext()).newPage();
    await page.goto(url);
    await page.waitForFunction(() => !document.getElementById('bootPanel'));
    await page.click('#langBtn');
    return await page.evaluate(() => (document.documentElement.lang === 'ar' ? localStorage.getItem('bvpro_v1') : null));
  } finally {
    await browser.close();
  }
}

// Before the page's first script: the saved project, if any.
function seed(saved) {
  if (saved) localStorage.setItem('bvpro_v1', saved);
}

// Each page's opens take turns, in both languages, so a comparison of two
// builds (--compare) sees the same load of a shared machine.
async function chromiumOpens(urls, rate, saved) {
  const browser = await launch({ asUser: true });
  const runs = Object.fromEntries(LANGS.map((lang) => [lang, urls.map(() => [])]));
  try {
    // One open first, not counted: the browser's own first-page set-up.
    for (let i = 0; i <= RUNS; i++) {
      for (const lang of LANGS) {
        for (const [k, url] of urls.entries()) {
          const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
          await context.addInitScript(seed, lang === 'ar' ? saved : null);
          await context.addInitScript(watchFirstFrame);
          await context.addInitScript(probe, { quiet: SETTLE_MS, settled: SETTLED });
          const page = await context.newPage();
          if (rate !== 1) {
            const cdp = await context.newCDPSession(page);
            await cdp.send('Emulation.setCPUThrottlingRate', { rate });
          }
          const over = page.waitForEvent('console', { predicate: (m) => m.text() === SETTLED, timeout: 60000 });
          await page.goto(url, { waitUntil: 'commit' });
          await over;
          const f = await page.evaluate(figures);
          const moves = await page.evaluate(firstFrameMoves);
          f.moved = moves.moved.length;
          f.shifts = moves.shifts;
          const shown = await page.evaluate(() => document.documentElement.lang);
          if (shown !== lang) throw new Error(`${fileURLToPath(url)} started in ${shown}, not ${lang}`);
          f.firstCore = await page.evaluate(firstCoreUse);
          await context.close();
          if (i > 0) runs[lang][k].push(f);
        }
      }
    }
  } finally {
    await browser.close();
  }
  for (const lang of LANGS) for (const [k, url] of urls.entries()) {
    const r = runs[lang][k];
    console.log(`Chromium at CPU throttling ${rate}, ${LANG_NAME[lang]}, ${fileURLToPath(url)}, ${RUNS} cold opens (fresh context each):`);
    console.log(row('navigation → first screen painted', r.map((x) => x.painted)));
    console.log(row('navigation → boot panel gone', r.map((x) => x.drawn)));
    console.log(row('navigation → boot line 1', r.map((x) => x.lines[0] ?? NaN)));
    console.log(row('navigation → main script (line 2)', r.map((x) => x.lines[1] ?? NaN)));
    console.log(row('navigation → bvStart (line 3)', r.map((x) => x.lines[2] ?? NaN)));
    console.log(row('navigation → drawing (line 4)', r.map((x) => x.lines[3] ?? NaN)));
    console.log(row('navigation → first paint', r.map((x) => x.firstPaint ?? NaN)));
    console.log(row('navigation → DOMContentLoaded', r.map((x) => x.dcl)));
    console.log(row('navigation → window loaded', r.map((x) => x.loaded)));
    console.log(row('document read', r.map((x) => x.fetched)));
    console.log(row('WebAssembly compile', r.map((x) => x.wasmCompile)));
    console.log(row('WebAssembly instantiate', r.map((x) => x.wasmInstance)));
    console.log(row('longest task before the paint', r.map((x) => x.longestToPaint)));
    console.log(row('longest task of the start', r.map((x) => x.longest)));
    console.log(row('first use of the core', r.map((x) => x.firstCore)));
    console.log(row('frames before the faces', r.map((x) => x.unfaced)));
    console.log(row('boxes moved after it (count)', r.map((x) => x.moved)));
    console.log(`  ${'layout shift after it'.padEnd(30)} max ${Math.max(...r.map((x) => x.shifts)).toFixed(4)}`);
  }
  const pick = (r) => ({ painted: r.map((x) => x.painted), longest: r.map((x) => x.longest), firstCore: r.map((x) => x.firstCore) });
  return Object.fromEntries(LANGS.map((lang) => [lang, runs[lang].map(pick)]));
}

/** Runs the host once on `profile` to save `saved` as its project, before a timed start. */
async function hostSeed(profile, binary, saved) {
  const file = join(profile.dir, 'seed.js');
  writeFileSync(file, `localStorage.setItem('bvpro_v1', ${JSON.stringify(saved)});\n` +
    'window.bvHostCall("test.result", { passed: 1, failed: 0, lines: [] });\n');
  const r = await startHost({ profile, binary, args: ['--test', file, '--timeout', '20'] }).done;
  if (r.code !== 0) throw new Error('the host did not save the project: ' + r.stdout + r.stderr);
}

async function hostOpens(hosts, saved) {
  const present = hosts.filter((h) => existsSync(h));
  if (present.length !== hosts.length) {
    console.log(`no host test build at ${hosts.find((h) => !existsSync(h))}: host opens skipped`);
    return null;
  }
  await startDisplay();
  const page = Object.fromEntries(LANGS.map((lang) => [lang, hosts.map(() => [])]));
  const wall = Object.fromEntries(LANGS.map((lang) => [lang, hosts.map(() => [])]));
  try {
    for (let i = 0; i <= HOST_RUNS; i++) {
      for (const lang of LANGS) for (const [k, binary] of hosts.entries()) {
        const profile = newProfile();
        if (lang === 'ar') await hostSeed(profile, binary, saved);
        const file = join(profile.dir, 'start.js');
        writeFileSync(file, '(() => {\n(' + watchFirstFrame.toString() + ')();\n(' + probe.toString() + ')();\n' +
          'const fig = ' + figures.toString() + ';\n' +
          'const done = () => window.bvHostCall("test.result", { passed: 1, failed: 0, lines: ["start " + JSON.stringify({ ...fig(), lang: document.documentElement.lang })] });\n' +
          'const wait = () => (window.__startTimes.painted > 0 ? done() : setTimeout(wait, 5));\n' +
          'wait();\n})();\n');
        const t0 = performance.now();
        const run = startHost({ profile, binary, args: ['--test', file, '--timeout', '20'] });
        let shown = 0;
        run.child.stdout.on('data', (d) => { if (!shown && /^start /m.test(String(d))) shown = performance.now(); });
        const r = await run.done;
        const m = /^start (.*)$/m.exec(r.stdout);
        if (!m) throw new Error('the host did not report its start: ' + r.stdout + r.stderr);
        const got = JSON.parse(m[1]);
        if (got.lang !== lang) throw new Error(`${binary} started in ${got.lang}, not ${lang}`);
        if (i > 0) {
          page[lang][k].push(got.painted);
          wall[lang][k].push(shown - t0);
        }
      }
    }
  } finally {
    stopDisplay();
  }
  for (const lang of LANGS) for (const [k, binary] of hosts.entries()) {
    console.log(`Desktop host ${binary} (private X server), ${LANG_NAME[lang]}, ${HOST_RUNS} cold starts (fresh folders each):`);
    console.log(row('navigation → first screen painted', page[lang][k]));
    console.log(row('process start → screen reported', wall[lang][k]));
  }
  return wall;
}

/** Median of this build's figure over the other's, and the median of the ratios pair by pair. */
function ratioLine(name, mine, theirs) {
  // A start with no long task at all gives 0; such pairs have no ratio.
  const pairs = mine.map((v, i) => v / theirs[i]).filter(Number.isFinite);
  const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) : '-');
  return `  ${name.padEnd(38)} ${median(mine).toFixed(0).padStart(5)} ms vs ${median(theirs).toFixed(0).padStart(5)} ms` +
    `   ratio of medians ${ratio(median(mine), median(theirs))}   median of paired ratios ${pairs.length ? median(pairs).toFixed(2) : '-'}`;
}

if (!existsSync(join(PAGE_DIR, DOC))) {
  console.error(`no ${DOC} in ${PAGE_DIR}: build the page first (make page)`);
  process.exit(1);
}
const urls = [pathToFileURL(join(PAGE_DIR, DOC)).href];
const hosts = [HOST];
const other = args.includes('--compare') ? resolve(opt('--compare')) : null;
if (other) {
  urls.push(pathToFileURL(join(other, 'page', DOC)).href);
  hosts.push(join(other, 'host/brelvano-pro-test'));
}
const saved = await arabicProject(STANDALONE_URL);
if (!saved) throw new Error('the language button did not save an Arabic project');
const browser = [];
if (!args.includes('--no-browser')) for (const rate of RATES) browser.push([rate, await chromiumOpens(urls, rate, saved)]);
const host = args.includes('--no-host') ? null : await hostOpens(hosts, saved);

console.log('\nSummary' + (other ? ` (this build vs ${other})` : '') + ':');
for (const [rate, byLang] of browser) {
  for (const lang of LANGS) {
    const [mine, theirs] = byLang[lang];
    const label = `Chromium ×${rate} ${lang}`;
    if (theirs) {
      console.log(ratioLine(`${label} first screen painted`, mine.painted, theirs.painted));
      console.log(ratioLine(`${label} longest start task`, mine.longest, theirs.longest));
      console.log(ratioLine(`${label} first use of the core`, mine.firstCore, theirs.firstCore));
    } else {
      console.log(`  ${label} first screen painted median ${median(mine.painted).toFixed(0)} ms, ` +
        `longest start task median ${median(mine.longest).toFixed(0)} ms, first use of the core median ${median(mine.firstCore).toFixed(0)} ms`);
    }
  }
}
if (host) {
  for (const lang of LANGS) {
    if (host[lang][1]) console.log(ratioLine(`host ${lang} process start → first screen`, host[lang][0], host[lang][1]));
    else console.log(`  host ${lang} process start → first screen median ${median(host[lang][0]).toFixed(0)} ms`);
  }
}
console.log('Targets: Chromium first screen under 450 ms, drawn in the page\'s faces with no box moving after it, ' +
  'and every start task under 100 ms at each rate; ' +
  'the host under 1200 ms; against an older build, each median at most 0.8 of its (an Arabic start 0.9), ' +
  'and the core\'s first use no slower than its.');
