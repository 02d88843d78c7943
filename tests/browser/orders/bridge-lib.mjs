// Helpers of the tests where the cutting side writes the orders file: the
// stock page of the approval tests (stock file in memory over the fault
// adapter, manager code answered, questions answered yes) with an orders
// file beside it over a fault adapter of its own, and projects from stock
// calculated as the user does.
import { openStock, useStock } from '../stock/screens-lib.mjs';

export { useStock };

/** The page with the clock running (runs advance on timers). */
export async function openBridge(browser) {
  const page = await openStock(browser);
  await page.clock.resume();
  return page;
}

/** Black Galaxy lot BG-L0001 (300 × 200, 5 slabs). */
export function lotShop(Stock, now, shop) {
  const doc = shop(Stock, now);
  Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 200, qty_total: 5 });
  return doc;
}

export const lotType = (qty) => ({ id: 'sl1', label: 'BG-L0001', w: 300, h: 200, qty, cost: 0, enabled: true, defects: [],
  stock_ref: { kind: 'lot', code: 'BG-L0001', material_id: 'MAT-001' } });
export const row = (id, w, h, qty) => ({ id, label: '', w: String(w), h: String(h), qty: String(qty), orient: 'auto', shape: 'rect',
  notchW: '', notchH: '', group: '', veinEdge: 'w', veinAlign: 'start' });

/**
 * An orders file built in the page by `build(Orders)` (default: empty with
 * one cutting stage), open and stored through a fault adapter whose file
 * holds the same document. In the page: `__ofx` (the harness result).
 */
export async function useOrdersFile(page, build = null) {
  await page.evaluate((build) => {
    const M = window.Brelvano.Orders;
    const made = build ? new Function('M', 'return (' + build + ')(M);')(M) : null;
    const doc = made || M.createEmpty({ now: '2026-12-01T08:00:00Z', app_version: 't' });
    if (!made) M.addItem(doc, 'stages', { name_ar: 'القص', name_en: 'Cutting', load: 'cut' });
    const fx = window.bvTestFault.faultAdapter({ [M.FILE_NAME]: M.encode(doc) }, null, { paths: { file: M.FILE_NAME, backupsDir: M.BACKUPS_DIR } });
    window.__ofx = fx;
    Object.assign(ORD, { status: 'ok', data: M.decode(M.encode(doc)).doc, store: M.createStore(fx.adapter), backups: [], viewBk: null, view: 'sheet' });
  }, build ? build.toString() : null);
}

/** Lays a project from stock (lot BG-L0001) over the page's state and calculates it. */
export async function calculate(page, pieces, { customer = 'Hana', sheets = [lotType(5)] } = {}) {
  await page.evaluate(({ pieces, sheets, customer }) => {
    S.order = null;
    S.customer = customer;
    S.project = 'Kitchen';
    S.pieces = pieces;
    S.sheets = sheets;
    // Slab types without a stock mark are the customer's own: manual mode.
    const fromStock = sheets.some((s) => s.stock_ref);
    S.stockMode = fromStock ? 'stock' : 'manual';
    S.stockModeUser = true;
    S.stockSel = fromStock ? { material_id: 'MAT-001', thickness: 2, lots: { 'BG-L0001': 5 }, offcuts: [] } : null;
    invalidate();
    save();
    runCalc();
  }, { pieces, sheets, customer });
  await page.waitForFunction(() => !BUSY && RESULT && !RESULT.error);
}

/** Opens the confirmation and executes the approval; answers whether it went through. */
export async function approve(page) {
  if (!(await page.evaluate(() => apStartApprove()))) return false;
  const ok = await page.evaluate(() => apExecute());
  await ordersIdle(page);
  return ok;
}

/** Waits until no orders unit is queued or running. */
export const ordersIdle = (page) => page.waitForFunction(() => BV_COMMITS.orders === 0 && BV_COMMITS.stock === 0);

/** Plain data of the open orders document. */
export const ordersDoc = (page) => page.evaluate(() => JSON.parse(JSON.stringify(ORD.data)));

/** The orders file's live text and the number of writes its adapter saw. */
export const ordersDisk = (page) => page.evaluate(() => ({
  text: __ofx.files.get(Brelvano.Orders.FILE_NAME), writes: __ofx.calls.filter((c) => c.op === 'write').length,
}));
