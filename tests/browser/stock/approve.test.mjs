// Reservation, approval and undo on the built page, with a stock file held
// in memory: the ledger rows each step writes, the refusals, the failed
// saves that must leave everything as it was, and the order box.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openStock, useStock, liveDoc } from './screens-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openStock(browser);
  // Runs advance on zero-delay timers: let the clock go.
  await page.clock.resume();
});
after(async () => { await browser.close(); });

/** Black Galaxy lot BG-L0001 (300 × 200, 5 slabs) and one 120 × 80 offcut of it. */
function lotShop(Stock, now, shop) {
  const doc = shop(Stock, now);
  Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 200, qty_total: 5 });
  Stock.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 120, width: 80, source_lot: 'BG-L0001' });
  return doc;
}

const lotType = (qty) => ({ id: 'sl1', label: 'BG-L0001', w: 300, h: 200, qty, cost: 0, enabled: true, defects: [],
  stock_ref: { kind: 'lot', code: 'BG-L0001', material_id: 'MAT-001' } });
const offType = () => ({ id: 'so1', label: 'BG-R0001', w: 120, h: 80, qty: 1, cost: 0, enabled: true, defects: [],
  stock_ref: { kind: 'offcut', code: 'BG-R0001', material_id: 'MAT-001', has_defect: false } });
const row = (id, w, h, qty) => ({ id, label: '', w: String(w), h: String(h), qty: String(qty), orient: 'auto', shape: 'rect',
  notchW: '', notchH: '', group: '', veinEdge: 'w', veinAlign: 'start' });
/** One piece that fills a whole lot slab. */
const slabPiece = (qty) => row('p1', 290, 190, qty);

/** Lays a project from stock over the page's state and calculates it. */
async function calculate(pieces, sheets, { customer = 'Hana' } = {}) {
  await page.evaluate(({ pieces, sheets, customer }) => {
    S.customer = customer;
    S.project = 'Kitchen';
    S.pieces = pieces;
    S.sheets = sheets;
    S.stockMode = 'stock';
    S.stockModeUser = true;
    S.stockSel = { material_id: 'MAT-001', thickness: 2, lots: {}, offcuts: [] };
    invalidate();
    save();
    runCalc();
  }, { pieces, sheets, customer });
  await page.waitForFunction(() => !BUSY && RESULT && !RESULT.error);
}

/** Recalculates the project as it stands (after an edit). */
async function recalc() {
  await page.evaluate(() => { invalidate(); runCalc(); });
  await page.waitForFunction(() => !BUSY && RESULT && !RESULT.error);
}

/** The ledger rows after the first `from`, as [type, item, qty, order_ref, reason]. */
const rowsSince = (doc, from) => doc.movements.slice(from).map((m) => [m.type, m.item_code, m.qty, m.order_ref, m.reason]);

/** Both ledger checks of the live document. */
const ledgerClean = () => page.evaluate(() => {
  const v = Brelvano.Stock.verifyLedger(STOCK.data);
  const r = Brelvano.Stock.recomputeFromLedger(STOCK.data);
  return v.ok && r.ok;
});

const said = () => page.said.splice(0);

test('a reservation of 3 of which the plan uses 2 is moved onto the order, consumed, and the rest released', async () => {
  await useStock(page, lotShop, { section: 'reserved' });
  await calculate([slabPiece(3)], [lotType(5)]);
  assert.equal(await page.evaluate(() => apReserve()), true);
  let doc = await liveDoc(page);
  const start = 2;
  assert.deepEqual(rowsSince(doc, start), [['reserve', 'BG-L0001', 3, 'RSV-2026-0001', null]]);
  assert.equal(doc.reservations[0].status, 'open');
  assert.equal(typeof doc.reservations[0].snapshot, 'string');
  assert.ok(await ledgerClean());

  await page.evaluate(() => { S.pieces[0].qty = '2'; });
  await recalc();
  said();
  assert.equal(await page.evaluate(() => apStartApprove()), true);
  assert.equal(await page.evaluate(() => AP.stage), 'confirm');
  assert.equal(await page.evaluate(() => S.order.ref), 'ORD-2026-0001');
  assert.equal(await page.evaluate(() => apExecute()), true);
  doc = await liveDoc(page);
  assert.deepEqual(rowsSince(doc, start + 1), [
    ['unreserve', 'BG-L0001', 2, 'RSV-2026-0001', 'rsv_to_order:ORD-2026-0001'],
    ['consume', 'BG-L0001', 2, 'ORD-2026-0001', null],
    ['unreserve', 'BG-L0001', 1, 'RSV-2026-0001', null],
  ]);
  assert.deepEqual(doc.lots[0].qty_reserved, 0);
  assert.deepEqual(doc.lots[0].qty_consumed, 2);
  assert.equal(doc.reservations[0].status, 'approved');
  assert.equal(doc.reservations[0].order_ref, 'ORD-2026-0001');
  const rec = doc.orders.find((r) => r.ref === 'ORD-2026-0001');
  assert.equal(rec.status, 'approved');
  assert.equal(rec.rsv_ref, 'RSV-2026-0001');
  assert.deepEqual(rec.lots, { 'BG-L0001': 2 });
  assert.ok(await ledgerClean());
  assert.deepEqual(page.errors, []);
});
