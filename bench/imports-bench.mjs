// Workbook import benchmark in the built standalone page (headless
// Chromium): a stocktake in our template and a schedule sheet of 20,000 and
// 120,000 rows (bench/gen-imports.mjs, written by the core's writer in the
// page) each go through its import screen up to the drawn preview. Printed
// per file: the time from the file's bytes to the preview on screen, the
// longest task the page ran meanwhile (PerformanceObserver "longtask") and
// the page's element count once the preview is drawn. Targets at 120,000
// rows: preview under 10 s, no task over 200 ms, under 20,000 elements.
//   node bench/imports-bench.mjs [--rows N …] [--only stock|orders]   (BV_BUILD = build tree)
import { existsSync } from 'node:fs';
import { launch, openPage, STANDALONE_URL, PAGE_DIR } from '../tests/lib/browser.mjs';
import { stockSheets, ordersSheets } from './gen-imports.mjs';

const args = process.argv.slice(2);
const sizes = args.includes('--rows') ? args.slice(args.indexOf('--rows') + 1).map(Number).filter((x) => x > 0) : [20000, 120000];
const only = args.includes('--only') ? args[args.indexOf('--only') + 1] : '';
// A stuck page must not hold `make bench` for ever: the old builds drew every row.
const GIVE_UP_MS = 400000;

/** In the page: a stock file with three of the file's materials, shown on the import section. */
function openStockFile() {
  const Stock = window.Brelvano.Stock;
  const doc = Stock.createEmpty();
  for (const [ar, en, kind] of [['بلاك جالاكسي', 'Black Galaxy', 'granite'], ['كرارا', 'Carrara', 'marble'], ['كريما مارفيل', 'Crema Marfil', 'marble']])
    Stock.addLot(doc, { material_id: Stock.addMaterial(doc, { name_ar: ar, name_en: en, kind, default_thickness: 2 }).id, thickness: 2,
      length: 310, width: 170, qty_total: 4, location: 'Rack 1' });
  STOCK.store = Stock.createStore(Stock.memoryAdapter());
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

/** In the page: writes the workbook, then times its import up to the drawn preview. */
async function timeImport({ kind, gen, n, giveUp }) {
  const sheets = new Function('return (' + gen + ')')()(n);
  const bytes = window.Brelvano.Xlsx.write(sheets);
  let longest = 0;
  const seen = new PerformanceObserver((list) => {
    for (const e of list.getEntries()) longest = Math.max(longest, e.duration);
  });
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));
  seen.observe({ type: 'longtask' });
  const t0 = performance.now();
  const ready = kind === 'stock'
    ? () => STOCK.imp && STOCK.imp.stage === 'preview' && !STOCK.imp.job && document.querySelector('#v-stock .im-preview')
    : () => ORD.imp && ORD.imp.stage === 'preview' && !ORD.impJob && document.querySelector('#v-orders .od-imp-preview');
  // The old screens read, analyse and draw in one go, the new ones in slices: both end with the preview on screen.
  await (kind === 'stock' ? skImportRead(bytes, 'bench.xlsx') : ordImpRead(bytes, 'bench.xlsx'));
  const failed = kind === 'stock'
    ? () => !STOCK.imp.job && STOCK.imp.error && STOCK.imp.error + ' ' + STOCK.imp.errorDetail
    : () => !ORD.impJob && ORD.imp && ORD.imp.stage === 'error' && ORD.imp.error + ' ' + ORD.imp.detail;
  await new Promise((resolve, reject) => {
    const look = () => {
      if (ready()) resolve();
      else if (failed()) reject(new Error('refused: ' + failed()));
      else if (performance.now() - t0 > giveUp) reject(new Error('no preview after ' + giveUp + ' ms'));
      else requestAnimationFrame(look);
    };
    look();
  });
  // The frame that shows the preview.
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const ms = performance.now() - t0;
  await new Promise((r) => setTimeout(r, 100));
  seen.disconnect();
  return { ms, longest, elements: document.getElementsByTagName('*').length, bytes: bytes.length };
}

if (!existsSync(PAGE_DIR)) {
  console.log('imports bench: no page build at ' + PAGE_DIR + ' (make page)');
  process.exit(0);
}
const browser = await launch();
try {
  const pad = (s, w) => String(s).padStart(w);
  console.log('import   rows      file MB   preview s   longest task ms   elements');
  for (const n of sizes) {
    for (const [kind, gen, open] of [['stock', stockSheets, openStockFile], ['orders', ordersSheets, openOrdersFile]]) {
      if (only && only !== kind) continue;
      const tab = await openPage(browser, STANDALONE_URL);
      await tab.waitForFunction(() => typeof skRender === 'function' && typeof ordRender === 'function');
      await tab.evaluate(openStockFile);
      if (open !== openStockFile) await tab.evaluate(open);
      let line;
      try {
        const r = await tab.evaluate(timeImport, { kind, gen: gen.toString(), n, giveUp: GIVE_UP_MS });
        line = [pad(kind, 6), pad(n, 7), pad((r.bytes / 1048576).toFixed(2), 12), pad((r.ms / 1000).toFixed(2), 11),
          pad(Math.round(r.longest), 17), pad(r.elements, 10)].join(' ');
      } catch (e) {
        line = pad(kind, 6) + ' ' + pad(n, 7) + '   ' + String(e.message || e).split('\n')[0];
      }
      console.log(line);
      await tab.context().close();
    }
  }
} finally {
  await browser.close();
}
