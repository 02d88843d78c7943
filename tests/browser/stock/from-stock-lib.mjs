// Helpers of the tests of slabs taken from stock: the page with a stock
// document held in memory (built in the page by the test), a project laid
// over the defaults, and a run awaited on its own end.
import { openProject, runDone } from '../run/lib.mjs';

export { runDone };

/**
 * Opens the app once its own stock load has settled (that load would replace
 * the document a test holds); `page.messages` collects alerts, confirms are
 * answered by `page.answer`.
 */
export async function openShop(browser, opts = {}) {
  const page = await openProject(browser, { lang: 'en' }, opts);
  await page.waitForFunction(() => typeof STOCK !== 'undefined' && !['idle', 'loading'].includes(STOCK.status));
  return page;
}

/**
 * Holds a stock document made in the page by `build(Stock, now)` as the open
 * stock file, lays `project` over a fresh project and draws the slabs tab.
 */
export async function useShop(page, build, project = {}) {
  page.messages.length = 0;
  page.answer = true;
  await page.evaluate(({ build, project }) => {
    const Stock = window.Brelvano.Stock;
    // eslint-disable-next-line no-new-func
    const doc = build ? new Function('Stock', 'now', 'return (' + build + ')(Stock, now);')(Stock, Date.now()) : null;
    STOCK.status = doc ? 'ok' : 'none';
    STOCK.data = doc;
    STOCK.viewBk = null;
    modalClose();
    S = freshState(Object.assign({ lang: 'en' }, JSON.parse(JSON.stringify(DEF)), project));
    if (project.settings) S.settings = Object.assign(JSON.parse(JSON.stringify(DEF.settings)), project.settings);
    RESULT = null;
    renderAll();
    showTab('sheets');
  }, { build: build ? build.toString() : null, project });
}

/**
 * A shop with Black Galaxy (BG, granite) and Carrara (CR, marble), and what
 * `fill(doc, Stock)` adds. Runs in the page.
 */
export function shopWith(fill) {
  // The function travels as text: the body below is rebuilt in the page.
  return new Function('Stock', 'now', `
    const doc = Stock.createEmpty({ app_version: 'test', now });
    Stock.addMaterial(doc, { name_ar: 'بلاك جالاكسي', name_en: 'Black Galaxy', kind: 'granite', default_thickness: 2, code: 'BG' });
    Stock.addMaterial(doc, { name_ar: 'كرارا', name_en: 'Carrara', kind: 'marble', default_thickness: 2, code: 'CR' });
    const lot = (mat, t, l, w, qty, extra) => Stock.addLot(doc, Object.assign({ material_id: mat, thickness: t, length: l, width: w, qty_total: qty }, extra || {}));
    const off = (mat, t, l, w, extra) => Stock.addOffcut(doc, Object.assign({ material_id: mat, thickness: t, length: l, width: w }, extra || {}));
    (${fill.toString()})(doc, Stock, lot, off);
    return doc;`);
}

/** Picks a material (and a thickness) in the picker as the user does. */
export async function pick(page, material, thickness) {
  await page.selectOption('#sc-mat', material);
  if (thickness !== undefined) await page.selectOption('#sc-thick', String(thickness));
}

/** The slab types as [label, w, h, qty, stock kind] rows. */
export const sheetRows = (page) => page.evaluate(() => S.sheets.map((s) => [s.label, s.w, s.h, s.qty, s.stock_ref ? s.stock_ref.kind : '']));
