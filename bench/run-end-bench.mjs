// Run end benchmark: a façade order of 5,000 different pieces on about 400
// slabs, run in the built page in Chromium the way a user runs it (the
// Optimize button), and timed from the moment the optimizer's last step
// returned to the first frame painted with the result screen. Prints that
// time, the longest task after the last step (PerformanceObserver
// "longtask"), the longest time between two painted frames (style and
// layout of a big screen are not script tasks), then the time a print takes
// to draw every pattern. The first run starts on the pieces tab, which the
// switch to the result tab hides; the later ones start on the result tab.
// After each run the tabs are switched pieces → result → pieces → result
// (a user going back to edit the order), each timed to its painted frame
// with its longest task: once with the result as the run left it, once
// after the print drew every card.
// Target: no task over 200 ms from the last step to the result on screen,
// nor in a switch of tabs.
//   node bench/run-end-bench.mjs [--pieces N] [--runs N]   (BV_BUILD = build tree)
import { existsSync } from 'node:fs';
import { launch, PAGE_DIR } from '../tests/lib/browser.mjs';
import { openApp } from '../tests/browser/app/lib.mjs';
import { facadeOrder } from './facade-order.mjs';

const args = process.argv.slice(2);
const opt = (name, def) => (args.includes(name) ? Number(args[args.indexOf(name) + 1]) : def);
const PIECES = opt('--pieces', 5000);
const RUNS = opt('--runs', 2);
const TARGET_MS = 200;

// Before the page's first script: every long task is kept.
function observeLongTasks() {
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__longTasks.push({ start: e.startTime, ms: e.duration });
  }).observe({ type: 'longtask', buffered: true });
}

// In the page: one run by the button, timed from its last optimizer step.
async function oneRun() {
  const real = createOptimizer;
  let lastStep = 0;
  // The page calls the optimizer by its global name, so the wrapper sees every step.
  createOptimizer = function (...a) {
    const o = real(...a);
    const step = o.step;
    o.step = (ms) => {
      const r = step.call(o, ms);
      if (r && r.done) lastStep = performance.now();
      return r;
    };
    return o;
  };
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  // Every painted frame, so the longest time the page showed nothing new
  // counts too (style and layout of a big screen are no script task).
  const frames = [];
  let framing = true;
  const onFrame = (t) => {
    frames.push(t);
    if (framing) requestAnimationFrame(onFrame);
  };
  requestAnimationFrame(onFrame);
  try {
    const t0 = performance.now();
    document.getElementById('goBtn').click();
    while (BUSY) await pause(20);
    await frame();
    await frame();
    const shown = performance.now();
    // Long tasks are reported after they end; give the observer time.
    await pause(1500);
    framing = false;
    let gap = 0;
    for (let i = 1; i < frames.length; i++) if (frames[i] > lastStep) gap = Math.max(gap, frames[i] - Math.max(lastStep, frames[i - 1]));
    const after = window.__longTasks.filter((t) => t.start + t.ms > lastStep);
    const slabs = RESULT && RESULT.layouts ? RESULT.layouts.length : 0;
    const placed = RESULT && RESULT.layouts ? RESULT.layouts.reduce((n, L) => n + L.placements.length, 0) : 0;
    const cards = document.querySelectorAll('#v-result .slab').length;
    return { runMs: lastStep - t0, endMs: shown - lastStep, gap, longest: Math.max(0, ...after.map((t) => t.ms)),
      over: after.filter((t) => t.ms > 200).map((t) => '+' + Math.round(t.start - lastStep) + ' ms: ' + Math.round(t.ms) + ' ms'), slabs, placed, cards, error: RESULT && RESULT.error };
  } finally {
    createOptimizer = real;
  }
}

// In the page: opens each tab in turn, each from a frame of its own; per
// switch the time to its painted frame and the longest task it took.
// What a print draws: every pattern, before the print dialog reads the page;
// then the second a user takes after the dialog closed (the page puts back
// what only the print needed), with the longest task of that time.
async function printAll() {
  const p0 = performance.now();
  window.dispatchEvent(new Event('beforeprint'));
  const printMs = performance.now() - p0;
  const drawn = document.querySelectorAll('#v-result .slab svg.sheet').length;
  window.dispatchEvent(new Event('afterprint'));
  const t0 = performance.now();
  await new Promise((r) => setTimeout(r, 1500));
  const after = window.__longTasks.filter((t) => t.start > t0 - 1 || t.start + t.ms > t0 + 1).filter((t) => t.start >= t0 - 1);
  const kept = document.querySelectorAll('#v-result .slab:not([data-late])').length;
  return { printMs, drawn, kept, longest: Math.max(0, ...after.map((t) => t.ms)) };
}

async function switchTabs(tabs) {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  const out = [];
  for (const tab of tabs) {
    await frame();
    const t0 = performance.now();
    showTab(tab);
    await frame();
    await frame();
    const ms = performance.now() - t0;
    await pause(300);
    const tasks = window.__longTasks.filter((t) => t.start + t.ms > t0).map((t) => t.ms);
    out.push({ tab, ms, longest: Math.max(0, ...tasks) });
  }
  return out;
}

const SWITCH = ['pieces', 'result', 'pieces', 'result'];
const switchText = (list) => list.map((s) => `${s.tab} ${s.ms.toFixed(0)} ms (task ${s.longest.toFixed(0)})`).join(' · ');

if (!existsSync(PAGE_DIR)) throw new Error('build the page first (make page)');
const browser = await launch({ asUser: true });
try {
  const page = await openApp(browser, { saved: facadeOrder(PIECES), onPage: (p) => p.addInitScript(observeLongTasks) });
  await page.waitForFunction(() => typeof BUSY !== 'undefined' && document.getElementById('goBtn'));
  let worst = 0;
  let worstSwitch = 0;
  for (let i = 0; i < RUNS; i++) {
    const r = await page.evaluate(oneRun);
    if (r.error) throw new Error('the run failed: ' + r.error);
    worst = Math.max(worst, r.longest);
    console.log(`run end  ${PIECES} pieces on ${r.slabs} slabs (${r.placed} placed, ${r.cards} cards)  run ${(r.runMs / 1000).toFixed(1)} s  ` +
      `end ${r.endMs.toFixed(0).padStart(5)} ms  longest task ${r.longest.toFixed(0).padStart(5)} ms (${r.over.length} over ${TARGET_MS}${r.over.length ? ': ' + r.over.join(', ') : ''})  ` +
      `longest frame gap ${r.gap.toFixed(0).padStart(5)} ms`);
    const plain = await page.evaluate(switchTabs, SWITCH);
    const p = await page.evaluate(printAll);
    const printed = await page.evaluate(switchTabs, SWITCH);
    for (const s of [...plain, ...printed]) worstSwitch = Math.max(worstSwitch, s.longest);
    console.log(`  tabs  ${switchText(plain)}`);
    console.log(`  print draws ${p.drawn} in ${p.printMs.toFixed(0)} ms, ${p.kept} stay drawn (longest task after ${p.longest.toFixed(0)} ms), then tabs  ${switchText(printed)}`);
  }
  if (page.errors.length) console.log('page errors: ' + page.errors.slice(0, 3).join(' | '));
  console.log(`run end  longest task ${worst.toFixed(0)} ms` + (worst <= TARGET_MS ? `  (target ${TARGET_MS} ms: met)` : `  (target ${TARGET_MS} ms: MISSED)`));
  console.log(`tab switch  longest task ${worstSwitch.toFixed(0)} ms` + (worstSwitch <= TARGET_MS ? `  (target ${TARGET_MS} ms: met)` : `  (target ${TARGET_MS} ms: MISSED)`));
} finally {
  await browser.close();
}
