// The whole road of a job cut from stock on the built page, through the
// picker and the order box's buttons, with the ledger checked after every
// step; and the stock tab's reservations: ages, what the ledger still holds,
// releasing, and reopening a reservation's plan.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openStock, useStock, liveDoc } from './screens-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openStock(browser);
  await page.clock.resume();
  // Questions whose text matches window.__no are answered no; all are recorded.
  await page.evaluate(() => {
    window.__no = null;
    window.__q = [];
    window.confirm = (m) => {
      window.__q.push(String(m));
      return !(window.__no && window.__no.test(String(m)));
    };
  });
});
after(async () => { await browser.close(); });

/** Lot BG-L0001 of four 300 × 200 slabs and offcut BG-R0001 (120 × 80) cut from it. */
function shopStock(Stock, now, shop) {
  const doc = shop(Stock, now);
  Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 200, qty_total: 4 });
  Stock.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 120, width: 80, source_lot: 'BG-L0001' });
  return doc;
}

const row = (id, w, h, qty) => ({ id, label: '', w: String(w), h: String(h), qty: String(qty), orient: 'auto', shape: 'rect',
  notchW: '', notchH: '', group: '', veinEdge: 'w', veinAlign: 'start' });

/** [type, item, qty, order_ref, reason] of the ledger rows after the first `from`. */
const rowsSince = async (from) => (await liveDoc(page)).movements.slice(from)
  .map((m) => [m.type, m.item_code, m.qty, m.order_ref, m.reason]);

const ledgerClean = () => page.evaluate(() => Brelvano.Stock.verifyLedger(STOCK.data).ok && Brelvano.Stock.recomputeFromLedger(STOCK.data).ok);

const idle = () => page.waitForFunction(() => !AP_BUSY && BV_COMMITS.stock === 0);

test('pick, two-pass run, reserve, approve, undo and release write exactly their ledger rows and keep the ledger whole', async () => {
  await useStock(page, shopStock, { section: 'reserved' });
  await page.evaluate((pieces) => {
    S = freshState({ lang: 'en', customer: 'Hana', project: 'Bath', pieces });
    renderAll();
    showTab('sheets');
  }, [row('p1', 110, 70, 1), row('p2', 290, 190, 1)]);
  await page.selectOption('#sc-mat', 'MAT-001');
  await page.click('#goBtn');
  await page.waitForFunction(() => !BUSY && RESULT && !RESULT.error);
  assert.equal(await page.evaluate(() => RESULT.twoPass), true);
  assert.deepEqual(await page.evaluate(() => apUsage()), { lots: { 'BG-L0001': 1 }, offcuts: ['BG-R0001'] });
  const start = (await liveDoc(page)).movements.length;

  await page.click('#ap-reserve');
  await page.waitForFunction(() => S.order && S.order.reserved);
  await idle();
  assert.deepEqual(await rowsSince(start), [
    ['reserve', 'BG-L0001', 1, 'RSV-2026-0001', null],
    ['reserve', 'BG-R0001', -1, 'RSV-2026-0001', null],
  ]);
  assert.ok(await ledgerClean());
  assert.match(await page.locator('#ap-box .ap-head').textContent(), /^Reservation RSV-2026-0001$/);

  await page.click('#ap-approve');
  await page.waitForSelector('#ap-box .ap-confirm');
  assert.match(await page.locator('#ap-box .ap-rec').textContent(), /^ORD-2026-0001 · \d{4}-\d\d-\d\d · 1 slabs \+ 1 offcut · 2 pieces$/);
  await page.click('#ap-exec');
  await page.waitForFunction(() => S.order && S.order.approval);
  await idle();
  const approved = start + 2;
  const toOrder = 'rsv_to_order:ORD-2026-0001';
  assert.deepEqual(await rowsSince(approved), [
    ['unreserve', 'BG-L0001', 1, 'RSV-2026-0001', toOrder],
    ['consume', 'BG-L0001', 1, 'ORD-2026-0001', null],
    ['unreserve', 'BG-R0001', 1, 'RSV-2026-0001', toOrder],
    ['consume', 'BG-R0001', -1, 'ORD-2026-0001', null],
  ]);
  assert.ok(await ledgerClean());
  let doc = await liveDoc(page);
  assert.deepEqual([doc.reservations[0].status, doc.orders[0].ref, doc.orders[0].status], ['approved', 'ORD-2026-0001', 'approved']);
  assert.match(await page.locator('#ap-box .ap-head').textContent(), /^Order ORD-2026-0001$/);

  // An offcut row's quantity is its change of availability: -1 out, +1 back.
  // Undo (the manager code box answers), keeping the reservation for now.
  await page.evaluate(() => { window.__no = /Release the reservation too/; });
  await page.click('#ap-undo');
  await page.waitForFunction(() => S.order && !S.order.approval && S.order.reserved);
  await idle();
  const undone = approved + 4;
  assert.deepEqual((await rowsSince(undone)).map((r) => r.slice(0, 4)), [
    ['unconsume', 'BG-R0001', 1, 'ORD-2026-0001'],
    ['unconsume', 'BG-L0001', 1, 'ORD-2026-0001'],
    ['reserve', 'BG-R0001', -1, 'RSV-2026-0001'],
    ['reserve', 'BG-L0001', 1, 'RSV-2026-0001'],
  ]);
  assert.ok(await ledgerClean());
  doc = await liveDoc(page);
  const rsv = doc.reservations[0];
  assert.deepEqual([rsv.status, rsv.undone_order, rsv.order_ref, typeof rsv.snapshot], ['open', 'ORD-2026-0001', null, 'string']);
  assert.equal(doc.orders[0].status, 'undone');
  assert.deepEqual(await page.evaluate(() => S.order.reserved.lots), { 'BG-L0001': 1 });
  assert.match(page.said.slice(-1)[0], /The slabs went back to reservation RSV-2026-0001/);

  await page.evaluate(() => { window.__no = null; });
  await page.click('#ap-release');
  // The box gives the project a fresh order at once: no number, nothing held.
  await page.waitForFunction(() => !S.order || (!S.order.rsv && !S.order.reserved));
  await idle();
  assert.deepEqual(await rowsSince(undone + 4), [
    ['unreserve', 'BG-L0001', 1, 'RSV-2026-0001', null],
    ['unreserve', 'BG-R0001', 1, 'RSV-2026-0001', null],
  ]);
  assert.ok(await ledgerClean());
  doc = await liveDoc(page);
  assert.deepEqual([doc.lots[0].qty_reserved, doc.lots[0].qty_consumed, doc.offcuts[0].status, doc.reservations[0].status],
    [0, 0, 'available', 'released']);
  assert.deepEqual(page.errors, []);
});
