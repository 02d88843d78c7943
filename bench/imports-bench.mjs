// Workbook import benchmark in the built standalone page (headless
// Chromium): a stocktake in our template and a schedule sheet of 500, 20,000
// and 120,000 rows (bench/gen-imports.mjs, written by the core's writer and
// saved deflated, as spreadsheet programs save them), and with --largest the
// most rows of each that the imports take (10 MiB a file, 64 MiB unpacked,
// 200,000 rows a sheet). Each file is chosen as a user chooses it: the
// import's file button pressed and the file handed to the browser's file
// chooser, on a page whose core has not been used yet, up to the drawn
// preview; then written as a user does it: Apply pressed, the question
// answered yes.
// Printed per file: the time from the file chosen to the preview on screen,
// the longest task the page ran meanwhile (the longer of what the
// PerformanceObserver "longtask" saw and the longest wait between the beats
// of a message chain, which sees every task), the page's element count once
// the preview is drawn, the preview drawn again as a page turn draws it (the
// drawing with its style and layout, and up to its painted frame; 500 rows
// are an ordinary weekly schedule), then the time from Apply to the saved
// files and the longest task of that.
// Targets: at 120,000 rows preview under 10 s, no task over 200 ms, under
// 20,000 elements; at every size the preview drawn and painted within
// 200 ms; apply with no task over 200 ms. The stock import is then taken back as a
// user does it (Undo pressed, the manager's code given): the time up to the
// saved file and the longest task of that.
// A page that gives up prints what its job was doing (phase, progress, the
// last time the progress moved), so a stall explains itself.
// With --throttle the page runs at those CPU throttling rates in turn (the
// DevTools protocol's: 4 is what a slower office computer sees). With --vs
// every file goes through another build's page too, the two taking turns,
// and a paired table of the longest task and the time to the preview ends
// the run.
//   node bench/imports-bench.mjs [--rows N …] [--largest] [--only stock|orders] [--no-apply]
//       [--throttle 1,4] [--vs BUILD]   (BV_BUILD = build tree)
import { existsSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, PAGE_DIR } from '../tests/lib/browser.mjs';
import { loadPage, BUILD } from '../tests/lib/page-core.mjs';
import { stockSheets, ordersSheets, asSaved, largestTaken } from './gen-imports.mjs';

const args = process.argv.slice(2);
const listAfter = (name) => {
  const at = args.indexOf(name);
  const end = args.findIndex((a, i) => i > at && a.startsWith('--'));
  return args.slice(at + 1, end < 0 ? args.length : end);
};
const sizes = args.includes('--rows') ? listAfter('--rows').map(Number).filter((x) => x > 0) : [500, 20000, 120000];
const RATES = args.includes('--throttle') ? listAfter('--throttle').join(',').split(',').map(Number).filter((x) => x >= 1) : [1];
const only = args.includes('--only') ? args[args.indexOf('--only') + 1] : '';
const applyToo = !args.includes('--no-apply');
const largest = args.includes('--largest');
const THIS = resolve(BUILD);
const BUILDS = [THIS, ...(args.includes('--vs') ? [resolve(args[args.indexOf('--vs') + 1])] : [])];
const label = (b) => (b === THIS ? 'this' : 'other');
const PAGE = 'page/brelvano-standalone.html';
// A stuck page must not hold `make bench` for ever: the old builds drew every row.
const GIVE_UP_MS = 400000;

/**
 * Before the page loads: the desktop program's bridge (without a file
 * service: the files live in memory stores), so the imports may write; the
 * page's questions answered yes at once. The stock import's manager-code box
 * needs the account server, which a bench has not: it is answered as the
 * manager would.
 */
function asDesktop() {
  window.BrelvanoHost = { dialog: {}, core: { invoke: async () => 'bench-machine' } };
  window.confirm = () => true;
  window.alert = () => {};
}

/**
 * In the page: the state of the import's job, for a run that gave up.
 * Kept on the page as the job goes (phase, done, total, when it last moved).
 */
function watchJob(kind) {
  const w = (window.__bvWatch = { kind, phase: null, done: 0, total: 0, moved: performance.now(), stage: null });
  const look = () => {
    const job = kind === 'stock' ? STOCK.imp && STOCK.imp.job : ORD.impJob;
    const stage = kind === 'stock' ? STOCK.imp && STOCK.imp.stage : ORD.imp && ORD.imp.stage;
    const now = [job ? job.phase : null, job ? job.done : 0, job ? job.total : 0, stage];
    if (now[0] !== w.phase || now[1] !== w.done || now[2] !== w.total || now[3] !== w.stage) {
      [w.phase, w.done, w.total, w.stage] = now;
      w.moved = performance.now();
    }
    w.commits = Object.assign({}, BV_COMMITS);
  };
  w.timer = setInterval(look, 100);
  look();
}

/** In the page: the watched job's state as one line. */
function jobState() {
  const w = window.__bvWatch;
  if (!w) return 'no job watched';
  const job = w.kind === 'stock' ? STOCK.imp && STOCK.imp.job : ORD.impJob;
  return 'stage ' + w.stage + ', job ' + (job ? 'phase ' + job.phase + ' ' + job.done + '/' + job.total + (job.cancel ? ' (cancelled)' : '') : 'none') +
    ', progress last moved ' + ((performance.now() - w.moved) / 1000).toFixed(1) + ' s ago, commits ' + JSON.stringify(w.commits) +
    ', page ' + document.visibilityState;
}

/** In the page: a stock file with three of the file's materials, shown on the import section. */
function openStockFile() {
  const Stock = window.Brelvano.Stock;
  const doc = Stock.createEmpty();
  for (const [ar, en, kind] of [['بلاك جالاكسي', 'Black Galaxy', 'granite'], ['كرارا', 'Carrara', 'marble'], ['كريما مارفيل', 'Crema Marfil', 'marble']])
    Stock.addLot(doc, { material_id: Stock.addMaterial(doc, { name_ar: ar, name_en: en, kind, default_thickness: 2 }).id, thickness: 2,
      length: 310, width: 170, qty_total: 4, location: 'Rack 1' });
  STOCK.store = Stock.createStore(Stock.memoryAdapter());
  window.hdAsk = async () => '123456';
  STOCK.status = 'ok';
  STOCK.data = doc;
  STOCK.section = 'import';
  STOCK.ui = {};
  renderAll();
  showTab('stock');
  skRender();
}

/** In the page: an empty orders file on the settings view with the import section, and the stock file for matching. */
function openOrdersFile() {
  const M = window.Brelvano.Orders;
  const doc = M.createEmpty({ app_version: 'bench' });
  M.addItem(doc, 'stages', { name_ar: 'قص', name_en: 'Cutting', capacity_hours: 8, load: 'cut' });
  M.addItem(doc, 'stages', { name_ar: 'تشطيب', name_en: 'Finishing' });
  ORD.store = M.createStore(M.memoryAdapter());
  Object.assign(ORD, { status: 'ok', data: doc, view: 'lists', adv: true, imp: null, impUndo: null });
  renderAll();
  showTab('orders');
  ordRender();
}

/**
 * In the page, before the file button is pressed: from the file chosen (its
 * input's change) the long tasks and the waits between the beats of a
 * message chain are kept. Messages run in the order posted, so between two
 * beats runs at most one task of a job that takes its turns by messages.
 */
function armImport() {
  const w = (window.__bvImp = { t0: 0, longest: 0, chain: 0, on: true });
  addEventListener('change', () => { if (!w.t0) w.t0 = performance.now(); }, { capture: true });
  w.seen = new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (w.t0 && e.startTime + e.duration > w.t0) w.longest = Math.max(w.longest, e.duration);
  });
  w.seen.observe({ type: 'longtask' });
  let last = performance.now();
  const beat = new MessageChannel();
  beat.port1.onmessage = () => {
    const now = performance.now();
    if (w.t0 && now > w.t0) w.chain = Math.max(w.chain, now - Math.max(last, w.t0));
    last = now;
    if (w.on) beat.port2.postMessage(0);
    else beat.port1.close();
  };
  beat.port2.postMessage(0);
}

/** In the page, once the file is chosen: waits for the drawn preview, then times it drawn again. */
async function timeImport({ kind, giveUp }) {
  const w = window.__bvImp;
  const ready = kind === 'stock'
    ? () => STOCK.imp && STOCK.imp.stage === 'preview' && !STOCK.imp.job && document.querySelector('#v-stock .im-preview')
    : () => ORD.imp && ORD.imp.stage === 'preview' && !ORD.impJob && document.querySelector('#v-orders .od-imp-preview');
  const failed = kind === 'stock'
    ? () => STOCK.imp && !STOCK.imp.job && STOCK.imp.error && STOCK.imp.error + ' ' + STOCK.imp.errorDetail
    : () => !ORD.impJob && ORD.imp && ORD.imp.stage === 'error' && ORD.imp.error + ' ' + ORD.imp.detail;
  const began = performance.now();
  await new Promise((resolve, reject) => {
    const look = () => {
      if (ready()) resolve();
      else if (failed()) reject(new Error('refused: ' + failed()));
      else if (performance.now() - began > giveUp) reject(new Error('no preview after ' + giveUp + ' ms; ' + jobState()));
      else requestAnimationFrame(look);
    };
    look();
  });
  // The frame that shows the preview.
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const ms = performance.now() - w.t0;
  await new Promise((r) => setTimeout(r, 100));
  w.on = false;
  w.seen.disconnect();
  // The preview drawn again, as a page turn or a ticked row draws it: the
  // drawing with its style and layout, and up to its painted frame.
  const draws = [];
  const painted = [];
  for (let i = 0; i < 3; i++) {
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const s = performance.now();
    if (kind === 'stock') skRender();
    else ordRender();
    void document.body.offsetHeight;
    draws.push(performance.now() - s);
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    painted.push(performance.now() - s);
  }
  const mid = (v) => v.sort((a, b) => a - b)[1];
  return { ms, longest: Math.max(w.longest, w.chain), elements: document.getElementsByTagName('*').length, draw: mid(draws), drawPainted: mid(painted) };
}

/** In the page: presses Apply on the preview shown and times it up to the saved files and the done note. */
async function timeApply({ kind, giveUp }) {
  let longest = 0;
  const seen = new PerformanceObserver((list) => {
    for (const e of list.getEntries()) longest = Math.max(longest, e.duration);
  });
  seen.observe({ type: 'longtask' });
  const button = document.querySelector(kind === 'stock' ? '#v-stock [data-action="im-apply"]' : '#v-orders [data-od="impApply"]');
  if (!button) throw new Error('no Apply button on the preview');
  const t0 = performance.now();
  button.click();
  const done = kind === 'stock'
    ? () => STOCK.imp && STOCK.imp.stage === 'done' && BV_COMMITS.stock === 0 && document.querySelector('#v-stock .im-done')
    : () => ORD.imp && ORD.imp.stage === 'done' && BV_COMMITS.orders === 0 && BV_COMMITS.stock === 0 && document.querySelector('#v-orders .od-imp-done');
  const failed = kind === 'stock'
    ? () => !STOCK.imp.job && BV_COMMITS.stock === 0 && STOCK.imp.stage === 'preview' && 'the preview is back: the write failed'
    : () => !ORD.impJob && BV_COMMITS.orders === 0 && (!ORD.imp || ORD.imp.stage !== 'done') && 'the write failed';
  await new Promise((resolve, reject) => {
    const look = () => {
      if (done()) resolve();
      else if (performance.now() - t0 > 50 && failed()) reject(new Error('refused: ' + failed()));
      else if (performance.now() - t0 > giveUp) reject(new Error('not written after ' + giveUp + ' ms; ' + jobState()));
      else setTimeout(look, 20);
    };
    look();
  });
  const ms = performance.now() - t0;
  await new Promise((r) => setTimeout(r, 100));
  seen.disconnect();
  const doc = kind === 'stock' ? STOCK.data : ORD.data;
  return { ms, longest, items: kind === 'stock' ? doc.lots.length + doc.offcuts.length : doc.orders.length };
}

/** In the page: presses Undo on the stock import's done note and times it up to the saved file. */
async function timeUndo({ giveUp }) {
  let longest = 0;
  const seen = new PerformanceObserver((list) => {
    for (const e of list.getEntries()) longest = Math.max(longest, e.duration);
  });
  seen.observe({ type: 'longtask' });
  const button = document.querySelector('#v-stock .im-done [data-action="im-undo"]');
  if (!button) throw new Error('no Undo button on the done note');
  const t0 = performance.now();
  button.click();
  const last = () => (STOCK.data.meta && STOCK.data.meta.last_import) || {};
  const done = () => last().undone === true && BV_COMMITS.stock === 0 && !(STOCK.imp && STOCK.imp.job);
  await new Promise((resolve, reject) => {
    const look = () => {
      if (done()) resolve();
      else if (performance.now() - t0 > 500 && BV_COMMITS.stock === 0 && !(STOCK.imp && STOCK.imp.job)) reject(new Error('refused: the undo was not written'));
      else if (performance.now() - t0 > giveUp) reject(new Error('not undone after ' + giveUp + ' ms; ' + jobState()));
      else setTimeout(look, 20);
    };
    look();
  });
  const ms = performance.now() - t0;
  await new Promise((r) => setTimeout(r, 100));
  seen.disconnect();
  return { ms, longest, movements: STOCK.data.movements.length };
}

/**
 * The page's answer, or, when the page itself is stuck past the give-up
 * time (its own timers stopped), a rejection that tells the job's state as
 * the page last saw it.
 */
async function watched(tab, pending) {
  let timer;
  const stuck = new Promise((resolve, reject) => {
    timer = setTimeout(async () => {
      const state = await Promise.race([tab.evaluate(jobState).catch((e) => 'state unreadable: ' + e.message),
        new Promise((r) => setTimeout(() => r('the page does not answer'), 10000))]);
      reject(new Error('no answer after ' + (GIVE_UP_MS + 20000) + ' ms; ' + state));
    }, GIVE_UP_MS + 20000);
  });
  try {
    return await Promise.race([pending, stuck]);
  } finally {
    clearTimeout(timer);
  }
}

if (!existsSync(PAGE_DIR)) {
  console.log('imports bench: no page build at ' + PAGE_DIR + ' (make page)');
  process.exit(0);
}

// The files, written once for every build and rate: the core's writer in
// node, so that no page has used its core before the file is chosen.
const KINDS = [['stock', stockSheets, openStockFile], ['orders', ordersSheets, openOrdersFile]].filter(([kind]) => !only || only === kind);
const dir = mkdtempSync(join(tmpdir(), 'bv-imports-'));
const files = [];
{
  const write = loadPage(['core/seam', 'core/xlsx']).run('window.Brelvano.Xlsx').write;
  for (const [kind, gen, open] of KINDS) {
    const books = sizes.map((n) => ({ n, bytes: asSaved(write(gen(n))).bytes, largest: false }));
    if (largest) books.push({ ...largestTaken(gen, write), largest: true });
    for (const b of books) {
      const file = join(dir, `${kind}-${b.n}.xlsx`);
      writeFileSync(file, b.bytes);
      files.push({ kind, open, n: b.n, largest: b.largest, file, mb: b.bytes.length / 1048576 });
    }
  }
}

// One line per build, file and rate, for the paired table.
const table = [];

/** One file through one build's page at one rate: the preview, then Apply and Undo when asked. */
async function runOne(browser, build, f, rate) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const tab = await context.newPage();
  await tab.addInitScript(asDesktop);
  await tab.goto(pathToFileURL(join(build, PAGE)).href);
  // The page opens its own stock and orders files at start; one that ends
  // after the bench put its files in place would put "no file" over them
  // (the stock tab then shows the file screen, and the preview never comes).
  await tab.waitForFunction(() => typeof skRender === 'function' && typeof ordRender === 'function' &&
    !['idle', 'loading'].includes(STOCK.status) && !['idle', 'loading'].includes(ORD.status) &&
    BV_COMMITS.stock === 0 && BV_COMMITS.orders === 0);
  await tab.evaluate(openStockFile);
  if (f.open !== openStockFile) await tab.evaluate(f.open);
  await tab.evaluate(watchJob, f.kind);
  if (rate !== 1) await (await context.newCDPSession(tab)).send('Emulation.setCPUThrottlingRate', { rate });
  const pad = (v, w) => String(v).padStart(w);
  let line = [pad(label(build), 5), pad(f.kind, 6), pad(f.n + (f.largest ? '*' : ''), 7), pad(f.mb.toFixed(2), 8)].join(' ');
  try {
    await tab.evaluate(armImport);
    const chooser = tab.waitForEvent('filechooser');
    await tab.click(f.kind === 'stock' ? '#v-stock [data-action="im-pick"]' : '#v-orders [data-od="impPick"]');
    await (await chooser).setFiles(f.file);
    const r = await watched(tab, tab.evaluate(timeImport, { kind: f.kind, giveUp: GIVE_UP_MS }));
    table.push({ build: label(build), kind: f.kind, n: f.n, largest: f.largest, rate, ms: r.ms, longest: r.longest });
    line += ' ' + [pad((r.ms / 1000).toFixed(2), 11), pad(Math.round(r.longest), 17), pad(r.elements, 10), pad(Math.round(r.draw), 9),
      pad(Math.round(r.drawPainted), 12)].join(' ');
    if (applyToo) {
      const a = await watched(tab, tab.evaluate(timeApply, { kind: f.kind, giveUp: GIVE_UP_MS }));
      line += ' ' + [pad((a.ms / 1000).toFixed(2), 9), pad(Math.round(a.longest), 17), pad(a.items, 7)].join(' ');
      if (f.kind === 'stock') {
        const u = await watched(tab, tab.evaluate(timeUndo, { giveUp: GIVE_UP_MS }));
        line += ' ' + [pad((u.ms / 1000).toFixed(2), 8), pad(Math.round(u.longest), 17)].join(' ');
      }
    }
  } catch (e) {
    line += '   ' + String(e.message || e).split('\n')[0];
  }
  console.log(line);
  await context.close();
}

/** This build's longest task and time to the preview beside the other build's, file by file. */
function paired() {
  if (BUILDS.length < 2 || !table.length) return;
  const f = (v) => (v === undefined ? '-' : v.toFixed(0));
  console.log('\n| import | rows | rate | longest task ms (this / other) | preview ms (this / other) |');
  console.log('|---|---|---|---|---|');
  for (const x of table.filter((y) => y.build === 'this')) {
    const o = table.find((y) => y.build === 'other' && y.kind === x.kind && y.n === x.n && y.rate === x.rate) || {};
    console.log(`| ${x.kind} | ${x.n}${x.largest ? ' (largest taken)' : ''} | ${x.rate} | ${f(x.longest)} / ${f(o.longest)} | ${f(x.ms)} / ${f(o.ms)} |`);
  }
}

const browser = await launch({ asUser: true });
try {
  console.log('builds: ' + BUILDS.map((b) => label(b) + ' = ' + b).join(', ') + (largest ? '; * the largest file the import takes' : ''));
  for (const rate of RATES) {
    if (RATES.length > 1 || rate !== 1) console.log(`CPU throttling ×${rate}`);
    console.log('build import    rows  file MB   preview s   longest task ms   elements   draw ms   painted ms' + (applyToo ? '   apply s   longest task ms   items   undo s   longest task ms' : ''));
    // The builds take turns file by file, so both see the same load of the machine.
    for (const f of files) for (const build of BUILDS) await runOne(browser, build, f, rate);
  }
  paired();
} finally {
  await browser.close();
  rmSync(dir, { recursive: true, force: true });
}
