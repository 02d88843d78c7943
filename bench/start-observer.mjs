// The start as an observer outside the page sees it: no function of the page
// is wrapped or asked, only the browser's own entries (first paint and first
// contentful paint, the largest contentful paint, long tasks) and the
// observer's own watch of the boot panel: the frame painted after the panel
// went, and the first frame after it whose screen is drawn in the page's
// faces (tests/lib/first-frame.mjs). Each open is a fresh context on the
// page from file://; with --compare the builds take turns, open by open, in
// both languages (a new project in English, a saved project in Arabic).
// Goal: against 07400ac, the first screen in the page's faces no later than
// its first screen, and the boot panel (the first contentful paint) painted
// no later than its, in both languages at rates 1 and 4.
//   node bench/start-observer.mjs [--runs N] [--throttle 1,4] [--doc brelvano-standalone.html]
//       [--compare other/build]   (BV_BUILD = build tree)
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, PAGE_DIR } from '../tests/lib/browser.mjs';
import { watchFirstFrame, firstFrameMoves } from '../tests/lib/first-frame.mjs';

const args = process.argv.slice(2);
const opt = (name, dflt) => (args.includes(name) ? args[args.indexOf(name) + 1] : dflt);
const RUNS = Number(opt('--runs', 10));
const RATES = String(opt('--throttle', '1,4')).split(',').map(Number);
const DOC = opt('--doc', 'brelvano-standalone.html');
const LANGS = ['en', 'ar'];
// The start is over once no task has run for this long after the screen.
const QUIET_MS = 1000;

/** In the page before its first script: the browser's entries and the boot panel's watch. */
function observe() {
  const o = (window.__observed = { fp: 0, fcp: 0, lcp: 0, gone: 0, goneFrame: 0, faced: 0, tasks: [] });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      if (e.entryType === 'paint') o[e.name === 'first-paint' ? 'fp' : 'fcp'] = e.startTime;
      else if (e.entryType === 'largest-contentful-paint') o.lcp = e.startTime;
      else if (e.entryType === 'longtask') o.tasks.push([e.startTime, e.duration]);
    }
  }).observe({ entryTypes: ['paint', 'largest-contentful-paint', 'longtask'] });
  // A timer set in a frame's callbacks runs once that frame is painted.
  const painted = (key) => requestAnimationFrame(() => setTimeout(() => { o[key] = performance.now(); }, 0));
  const faced = () => requestAnimationFrame(() => {
    if (!window.__firstFrame.faces()) return faced();
    setTimeout(() => { o.faced = performance.now(); }, 0);
  });
  let seen = false;
  new MutationObserver((_, obs) => {
    if (document.getElementById('bootPanel')) seen = true;
    else if (seen) {
      obs.disconnect();
      o.gone = performance.now();
      painted('goneFrame');
      faced();
    }
  }).observe(document, { childList: true, subtree: true });
}

/** In the page: true once the screen is painted in its faces and no task ran for `quiet` ms. */
function quietSince(quiet) {
  const o = window.__observed;
  if (!o.faced || !o.goneFrame) return false;
  const last = o.tasks.reduce((m, t) => Math.max(m, t[0] + t[1]), o.faced);
  return performance.now() > last + quiet;
}

function figures() {
  const o = window.__observed;
  const work = o.tasks.reduce((s, t) => s + t[1], 0);
  const longest = o.tasks.reduce((m, t) => Math.max(m, t[1]), 0);
  return { fp: o.fp, fcp: o.fcp, lcp: o.lcp, goneFrame: o.goneFrame, faced: o.faced, work, longest };
}

/** A saved Arabic project: the build's own new project after the language button. */
async function arabicProject(browser, url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => !document.getElementById('bootPanel'));
  await page.click('#langBtn');
  const saved = await page.evaluate(() => localStorage.getItem('bvpro_v1'));
  await context.close();
  return saved;
}

const sorted = (v) => [...v].sort((a, b) => a - b);
const median = (v) => {
  const s = sorted(v);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const builds = [process.env.BV_BUILD ? resolve(process.env.BV_BUILD) : join(PAGE_DIR, '..')];
if (args.includes('--compare')) builds.push(resolve(opt('--compare')));
const urls = builds.map((b) => pathToFileURL(join(b, 'page', DOC)).href);
for (const [i, u] of urls.entries()) if (!existsSync(new URL(u))) throw new Error(`no ${DOC} in ${builds[i]} (build the page first)`);

const browser = await launch({ asUser: true });
const saved = await arabicProject(browser, urls[0]);
const KEYS = [['fcp', 'first contentful paint (boot panel)'], ['lcp', 'largest contentful paint'],
  ['goneFrame', 'frame after the boot panel went'], ['faced', 'first screen in the faces'],
  ['work', 'long-task time of the start'], ['longest', 'longest task']];
const summary = [];
try {
  for (const rate of RATES) {
    const got = Object.fromEntries(LANGS.map((l) => [l, urls.map(() => [])]));
    // One open each first, not counted: the browser's own first-page set-up.
    for (let i = 0; i <= RUNS; i++) {
      for (const lang of LANGS) {
        for (const [k, url] of urls.entries()) {
          const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
          if (lang === 'ar') await context.addInitScript((text) => localStorage.setItem('bvpro_v1', text), saved);
          await context.addInitScript(watchFirstFrame);
          await context.addInitScript(observe);
          const page = await context.newPage();
          if (rate !== 1) await (await context.newCDPSession(page)).send('Emulation.setCPUThrottlingRate', { rate });
          await page.goto(url, { waitUntil: 'commit' });
          await page.waitForFunction(quietSince, QUIET_MS, { timeout: 60000, polling: 200 });
          const f = await page.evaluate(figures);
          f.moved = (await page.evaluate(firstFrameMoves)).moved.length;
          await context.close();
          if (i > 0) got[lang][k].push(f);
        }
      }
    }
    for (const lang of LANGS) {
      console.log(`Chromium ×${rate}, ${lang === 'en' ? 'English, new project' : 'Arabic, saved project'}, ${DOC}, ${RUNS} opens each:`);
      for (const [key, name] of KEYS) {
        const m = got[lang].map((runs) => median(runs.map((x) => x[key])));
        const ratio = m.length > 1 && m[1] > 0 ? `   ratio ${(m[0] / m[1]).toFixed(2)}` : '';
        console.log(`  ${name.padEnd(38)} ${m.map((v) => v.toFixed(0).padStart(6) + ' ms').join(' vs ')}${ratio}`);
        if (ratio) summary.push(`×${rate} ${lang} ${name}: ${ratio.trim()}`);
      }
      console.log(`  ${'boxes moved after the first frame'.padEnd(38)} ${got[lang].map((runs) => 'max ' + Math.max(...runs.map((x) => x.moved))).join(' vs ')}`);
    }
  }
} finally {
  await browser.close();
}
if (summary.length) console.log(`\nThis build (${builds[0]}) over ${builds[1]}, medians:\n  ` + summary.join('\n  '));
