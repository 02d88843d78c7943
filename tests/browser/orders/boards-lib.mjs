// Helpers of the orders tab tests: the built page as the desktop program at
// phone width with its clock held, questions answered by the test and every
// message recorded, and an orders document (with an optional stock file)
// put in place as the open files, both in memory.
import { openApp } from '../app/lib.mjs';

export const PHONE = { width: 390, height: 844 };

/**
 * The page at phone width. Every question is recorded in `__asked` and
 * answered with `window.__answer` (default yes); every message in `__said`.
 * `faces` waits for every font face to load.
 */
export async function openOrders(browser, { timezoneId, faces = false } = {}) {
  const page = await openApp(browser, {
    clock: true,
    viewport: PHONE,
    timezoneId,
    onPage: (p) => p.addInitScript(() => {
      window.__said = [];
      window.__asked = [];
      window.__answer = true;
      window.alert = (m) => { window.__said.push(String(m)); };
      window.confirm = (m) => { window.__asked.push(String(m)); return window.__answer; };
      window.BrelvanoHost = { dialog: {}, core: { invoke: async () => 'test-machine' } };
    }),
  });
  await page.waitForFunction(() => typeof ordRender === 'function' && !!window.Brelvano.Orders);
  // A print or a width is measured in the page's faces: `faces` waits until all are loaded.
  if (faces) await page.evaluate(() => Promise.all([...document.fonts].map((f) => f.load())));
  return page;
}

/**
 * Opens the orders document `build(Orders, Stock, base)` builds in the page
 * (`base(Orders)` a shared starting document), with a stock file when
 * `stock` builds one (`(Stock) => doc`), on the given view. `hidden` hides
 * the stock tab on this device.
 */
export async function useOrders(page, build, { lang = 'en', view = 'sheet', adv = false, stock = null, hidden = false, base = null } = {}) {
  await page.evaluate(({ build, stock, lang, view, adv, hidden, base }) => {
    const M = window.Brelvano.Orders;
    const Stock = window.Brelvano.Stock;
    modalClose();
    S.lang = lang;
    ls_set('bvpro_stockhide', hidden ? '1' : '0');
    window.__said.length = 0;
    window.__asked.length = 0;
    window.__answer = true;
    if (stock) {
      STOCK.store = Stock.createStore(Stock.memoryAdapter());
      STOCK.data = new Function('Stock', 'return (' + stock + ')(Stock);')(Stock);
      STOCK.status = 'ok';
    } else {
      STOCK.data = null;
      STOCK.status = 'none';
    }
    const baseFn = base ? new Function('return (' + base + ');')() : null;
    const doc = new Function('M', 'Stock', 'base', 'return (' + build + ')(M, Stock, base);')(M, Stock, baseFn);
    ORD.store = M.createStore(M.memoryAdapter());
    Object.assign(ORD, {
      status: 'ok', data: doc, view, adv, week: '', day: '', line: '', form: null, recut: null, open: null, group: false,
      f: { stage: '', rep: '', type: '' },
    });
    renderAll();
    showTab('orders');
    ordRender();
  }, { build: build.toString(), stock: stock ? stock.toString() : null, lang, view, adv, hidden, base: base ? base.toString() : null });
}

/** A stock file with its built-in treatments (TRT-001 Polished edge … TRT-007 Mitre 45) and one material, for `useOrders`'s `stock`. */
export function oneMaterialStock(Stock) {
  const doc = Stock.createEmpty({ app_version: 't' });
  Stock.addMaterial(doc, { name_ar: 'بلاك جالاكسي', name_en: 'Black Galaxy', kind: 'granite', default_thickness: 2, code: 'BG' });
  return doc;
}

/** Waits until no orders commit is queued or running. */
export const ordersIdle = (page) => page.waitForFunction(() => BV_COMMITS.orders === 0);

/** Plain data of the orders document on screen. */
export const ordersDoc = (page) => page.evaluate(() => JSON.parse(JSON.stringify(ORD.data)));

/** Messages and questions so far, then cleared. */
export const takeSaid = (page) => page.evaluate(() => {
  const out = { said: window.__said.slice(), asked: window.__asked.slice() };
  window.__said.length = 0;
  window.__asked.length = 0;
  return out;
});

/** The texts of the cells of the first row of a table's head (line breaks as blanks). */
export const headOf = (page, sel) => page.$$eval(sel + ' thead th', (ths) => ths.map((th) => th.innerText.replace(/\s+/g, ' ').trim()));

/** Cutting (the cut line, 8 h) and Finishing, nothing else: the file a workshop starts with. */
export function twoStages(M) {
  const doc = M.createEmpty({ app_version: 't' });
  M.addItem(doc, 'stages', { name_ar: 'قص', name_en: 'Cutting', capacity_hours: 8, load: 'cut' });
  M.addItem(doc, 'stages', { name_ar: 'تشطيب', name_en: 'Finishing' });
  return doc;
}
