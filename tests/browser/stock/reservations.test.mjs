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

/**
 * Two open reservations on lot BG-L0001 (6 slabs): RSV-2026-0001 holds 2,
 * made 31 days ago, with the plan of two slab-sized pieces kept; RSV-2026-0002
 * held 3 and an offcut, then gave 1 slab back elsewhere, and keeps no plan.
 */
function twoReservations(Stock, now, shop) {
  const doc = shop(Stock, now);
  Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 200, qty_total: 6, location: 'A1' });
  Stock.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 120, width: 80, source_lot: 'BG-L0001' });
  const old = now - 31 * 86400000;
  Stock.reserve(doc, 'lot', 'BG-L0001', 2, { order_ref: 'RSV-2026-0001', now: old });
  const plan = freshState({
    lang: 'en', customer: '', project: 'Stairs', stockMode: 'stock', stockModeUser: true,
    stockSel: { material_id: 'MAT-001', thickness: 2, lots: { 'BG-L0001': 2 }, offcuts: [] },
    pieces: [{ id: 'p1', label: '', w: '290', h: '190', qty: '2', orient: 'auto', shape: 'rect' }],
    sheets: [{ id: 'sl1', label: 'BG-L0001', w: 300, h: 200, qty: 2, cost: 0, enabled: true, defects: [],
      stock_ref: { kind: 'lot', code: 'BG-L0001', material_id: 'MAT-001' } }],
  });
  Stock.upsertReservation(doc, { ref: 'RSV-2026-0001', status: 'open', customer: 'Mona', shop_ref: 'W-9', material_id: 'MAT-001',
    thickness: 2, slabs: 2, snapshot: brelPack(plan), now: old });
  Stock.reserve(doc, 'lot', 'BG-L0001', 3, { order_ref: 'RSV-2026-0002' });
  Stock.reserve(doc, 'offcut', 'BG-R0001', 1, { order_ref: 'RSV-2026-0002' });
  Stock.unreserve(doc, 'lot', 'BG-L0001', 1, { order_ref: 'RSV-2026-0002' });
  Stock.upsertReservation(doc, { ref: 'RSV-2026-0002', status: 'open', customer: 'Omar', material_name: 'Granite mix', slabs: 3, now });
  doc.counters.reservation_year = 2026;
  doc.counters.reservation_seq = 2;
  return doc;
}

const listRows = () => page.evaluate(() => [...document.querySelectorAll('table.sk-rsv-list tbody tr')].map((tr) => ({
  ref: tr.getAttribute('data-ref'),
  cells: [...tr.children].slice(1, 6).map((td) => td.textContent),
  acts: [...tr.querySelectorAll('[data-action]')].map((b) => b.getAttribute('data-action')),
})));

test('the reservations list shows what the ledger still holds, flags old ones, and offers only what each can do', async () => {
  await useStock(page, twoReservations, { section: 'reserved' });
  const rows = await listRows();
  assert.deepEqual(rows.map((r) => r.ref), ['RSV-2026-0001', 'RSV-2026-0002']);
  assert.deepEqual(rows[0].cells.filter((c, i) => i !== 3), ['Mona#W-9', 'Black Galaxy · 2 cm', '2 Slab · 0 Offcut',
    '31 · Stale reservation — is the order still on?']);
  // The record says 3 slabs; the ledger says 2 are still held.
  assert.deepEqual(rows[1].cells.filter((c, i) => i !== 3), ['Omar', 'Granite mix', '2 Slab · 1 Offcut', '0']);
  assert.deepEqual(rows.map((r) => r.acts), [['rsv-plan', 'rsv-approve', 'rsv-release'], ['rsv-release']]);
  const detail = await page.evaluate(() => [...document.querySelectorAll('table.sk-rsv-detail tbody tr')]
    .map((tr) => [...tr.children].map((td) => td.textContent)));
  assert.deepEqual(detail.map((r) => [r[0], r[4], r[5], r[7]]), [['BG-L0001 Slab', '4', 'RSV-2026-0002', 'A1'], ['BG-R0001 Offcut', '1', 'RSV-2026-0002', '—']]);
  // Stale is only a flag: nothing was released.
  assert.equal((await liveDoc(page)).lots[0].qty_reserved, 4);
  // A device that may not write the stock file gets no buttons.
  await page.evaluate(() => { window.BrelvanoHost = null; skRender(); });
  assert.deepEqual((await listRows()).map((r) => r.acts), [[], []]);
  await page.evaluate(() => { window.BrelvanoHost = { dialog: {}, core: { invoke: async () => 'test-machine' } }; });
});

test('releasing from the list leaves another open reservation\'s project alone, and detaches the project whose reservation it was', async () => {
  await useStock(page, twoReservations, { section: 'reserved' });
  await page.evaluate(() => {
    RESULT = null;
    S.order = { ref: '', rsv: 'RSV-2026-0001', reserved: { at: '2026-11-14T12:00:00Z', lots: { 'BG-L0001': 2 }, offcuts: [] }, approval: null };
  });
  const start = (await liveDoc(page)).movements.length;
  await page.click('tr[data-ref="RSV-2026-0002"] [data-action="rsv-release"]');
  await page.waitForFunction(() => !document.querySelector('tr[data-ref="RSV-2026-0002"]'));
  assert.deepEqual((await rowsSince(start)).map((r) => r.slice(0, 4)), [
    ['unreserve', 'BG-L0001', 2, 'RSV-2026-0002'],
    ['unreserve', 'BG-R0001', 1, 'RSV-2026-0002'],
  ]);
  assert.equal(await page.evaluate(() => S.order.rsv), 'RSV-2026-0001');
  assert.equal(await page.evaluate(() => apReleaseRsv('RSV-2026-0001', true)), true);
  assert.equal(await page.evaluate(() => S.order), null);
  const doc = await liveDoc(page);
  assert.deepEqual([doc.lots[0].qty_reserved, doc.reservations.map((r) => r.status)], [0, ['released', 'released']]);
  assert.ok(await ledgerClean());
});

test('"Approve" on a reservation opens its plan, recalculates, and opens the confirmation only after that run ends with a result', async () => {
  await useStock(page, twoReservations, { section: 'reserved' });
  await page.evaluate(() => { S = freshState({ lang: 'en', customer: '' }); RESULT = null; renderAll(); showTab('stock'); skRender(); });
  await page.click('tr[data-ref="RSV-2026-0001"] [data-action="rsv-approve"]');
  await page.waitForFunction(() => AP.stage === 'confirm');
  assert.deepEqual(await page.evaluate(() => [S.customer, S.shopRef, S.order.rsv, S.order.ref, S.order.reserved.lots]),
    ['Mona', 'W-9', 'RSV-2026-0001', 'ORD-2026-0001', { 'BG-L0001': 2 }]);
  assert.ok(await page.evaluate(() => window.__q.some((q) => q.startsWith('Opening the plan of reservation RSV-2026-0001'))));

  // The same with the run stopped: no confirmation.
  await page.evaluate(() => { AP.stage = 'idle'; RESULT = null; });
  // The page's clock runs on between reading it and pausing it, so the pause
  // lies well ahead: a busy machine lost the race with 10 ms.
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 5000));
  await page.evaluate(() => rsvOpenPlan('RSV-2026-0001', true));
  await page.clock.runFor(60);
  assert.equal(await page.evaluate(() => { const busy = BUSY; STOP = true; return busy; }), true);
  await page.clock.runFor(1000);
  assert.deepEqual(await page.evaluate(() => [BUSY, !!RESULT, AP.stage]), [false, true, 'idle']);
  await page.clock.resume();
  assert.deepEqual(page.errors, []);
});
