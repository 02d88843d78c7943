// First Optimize press: a project of 1,000 pieces opened fresh on the pieces
// tab, where the page opens, and the button pressed as a user presses it;
// then back to the pieces tab and pressed again. Per press: the time from
// the press to the result on screen, the engine's own steps in it, and the
// paints the browser made meanwhile (from a trace of the press: the screen
// under the progress box is not painted again in every frame). Each open
// is a fresh context; with --compare the builds take turns, open by open,
// so a busy machine weighs on all of them alike.
// Goal: the first press no slower than the next by more than the engine's
// first use, and no build slower than the one it is compared with.
//   node bench/first-press-bench.mjs [--pieces N] [--runs N] [--throttle 1,4]
//       [--lang en|ar] [--compare other/build[,third/build]] [--traces dir]   (BV_BUILD = build tree)
//   --traces keeps each press's trace (for the browser's performance panel).
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, PAGE_DIR } from '../tests/lib/browser.mjs';
import { facadeOrder } from './facade-order.mjs';

const args = process.argv.slice(2);
const opt = (name, dflt) => (args.includes(name) ? args[args.indexOf(name) + 1] : dflt);
const PIECES = Number(opt('--pieces', 1000));
const RUNS = Number(opt('--runs', 5));
const RATES = String(opt('--throttle', '1,4')).split(',').map(Number);
const LANG = opt('--lang', 'en');
const DOC = 'brelvano-standalone.html';
const TRACES = opt('--traces', '');
if (TRACES) mkdirSync(TRACES, { recursive: true });

/** In the page: the start is over (panel gone, page loaded, nothing held back). */
function started() {
  return !document.getElementById('bootPanel') && document.readyState === 'complete' &&
    (typeof BV_HELD === 'undefined' || !BV_HELD);
}

/** In the page: one press of the run button, up to the result screen's painted frame. */
async function press() {
  const real = createOptimizer;
  let steps = 0;
  // The page calls the optimizer by its global name, so the wrapper sees every step.
  createOptimizer = function (...a) {
    const o = real(...a);
    const step = o.step;
    o.step = (ms) => {
      const s = performance.now();
      try {
        return step.call(o, ms);
      } finally {
        steps += performance.now() - s;
      }
    };
    return o;
  };
  let frames = 0;
  let framing = true;
  const onFrame = () => {
    frames++;
    if (framing) requestAnimationFrame(onFrame);
  };
  try {
    const t0 = performance.now();
    document.getElementById('goBtn').click();
    requestAnimationFrame(onFrame);
    await new Promise((resolve) => {
      const look = () => (BUSY ? setTimeout(look, 20) : resolve());
      look();
    });
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    framing = false;
    return { ms: performance.now() - t0, steps, frames, error: RESULT && RESULT.error, tab: !document.getElementById('v-result').classList.contains('hide') };
  } finally {
    createOptimizer = real;
  }
}

/** In the page: back on the pieces tab, its frame painted. */
async function backToPieces() {
  showTab('pieces');
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 300))));
}

/** Paints of the page's renderer in a trace. */
function paints(trace) {
  const events = JSON.parse(trace.toString()).traceEvents || [];
  return events.filter((e) => e.name === 'Paint' && e.ph === 'X').length || events.filter((e) => e.name === 'Paint').length;
}

const sorted = (v) => [...v].sort((a, b) => a - b);
const median = (v) => {
  const s = sorted(v);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const spread = (v) => `${median(v).toFixed(0).padStart(6)} (${sorted(v)[0].toFixed(0)}–${sorted(v).at(-1).toFixed(0)})`;

const builds = [process.env.BV_BUILD ? resolve(process.env.BV_BUILD) : join(PAGE_DIR, '..')];
if (args.includes('--compare')) for (const b of opt('--compare').split(',')) builds.push(resolve(b));
const urls = builds.map((b) => pathToFileURL(join(b, 'page', DOC)).href);
for (const [i, u] of urls.entries()) if (!existsSync(new URL(u))) throw new Error(`no ${DOC} in ${builds[i]} (build the page first)`);
const saved = JSON.stringify(facadeOrder(PIECES, LANG));

const browser = await launch({ asUser: true });
try {
  for (const rate of RATES) {
    const got = urls.map(() => []);
    // One open each first, not counted: the browser's own first-page set-up.
    for (let i = 0; i <= RUNS; i++) {
      for (const [k, url] of urls.entries()) {
        const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
        await context.addInitScript((text) => localStorage.setItem('bvpro_v1', text), saved);
        const page = await context.newPage();
        await page.goto(url);
        await page.waitForFunction(started, null, { polling: 100, timeout: 120000 });
        if (rate !== 1) await (await context.newCDPSession(page)).send('Emulation.setCPUThrottlingRate', { rate });
        const row = {};
        for (const which of ['first', 'second']) {
          if (which === 'second') await page.evaluate(backToPieces);
          await browser.startTracing(page, { categories: ['devtools.timeline'] });
          const r = await page.evaluate(press);
          const trace = await browser.stopTracing();
          r.paints = paints(trace);
          if (TRACES) writeFileSync(join(TRACES, `x${rate}-b${k}-${i}-${which}.json`), trace);
          if (r.error) throw new Error(`${builds[k]}: the run failed: ${r.error}`);
          if (!r.tab) throw new Error(`${builds[k]}: the run did not end on the result tab`);
          row[which] = r;
        }
        await context.close();
        if (i > 0) got[k].push(row);
      }
    }
    console.log(`Chromium ×${rate}, ${PIECES} pieces (${LANG}), ${RUNS} fresh opens each; median (min–max):`);
    console.log('  build'.padEnd(34) + 'first ms         second ms        first steps ms   second steps ms  first paints   second paints');
    for (const [k, runs] of got.entries()) {
      const col = (w, key) => spread(runs.map((x) => x[w][key])).padEnd(17);
      console.log(`  ${builds[k].slice(-30).padEnd(32)}${col('first', 'ms')}${col('second', 'ms')}${col('first', 'steps')}${col('second', 'steps')}` +
        `${col('first', 'paints')}${col('second', 'paints')}`);
    }
    // Every build over every later one, open by open (the opens took turns).
    for (let a = 0; a < got.length; a++) {
      for (let b = a + 1; b < got.length; b++) {
        for (const w of ['first', 'second']) {
          const pairs = got[a].map((x, i) => x[w].ms / got[b][i][w].ms);
          console.log(`  ${w} press, ${builds[a]} over ${builds[b]}: paired ratio median ${median(pairs).toFixed(2)} (${sorted(pairs)[0].toFixed(2)}–${sorted(pairs).at(-1).toFixed(2)})`);
        }
      }
    }
  }
} finally {
  await browser.close();
}
