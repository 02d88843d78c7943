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
  // The orders board's step after an order record, watched (or stood in for, while the board has none).
  await page.evaluate(() => {
    window.__after = [];
    const steps = BV_STEPS.get('record:after');
    const board = steps && steps.get('orders');
    const spy = (ctx, record) => {
      window.__after.push([ctx.status, record && record.ref]);
      return board ? board(ctx, record) : undefined;
    };
    if (board) steps.set('orders', spy);
    else bvOn('record:after', 'orders', spy);
  });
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
    S.order = null;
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

/** The parts of the live document that any stock change touches. */
const stockPart = () => page.evaluate(() => JSON.stringify(['movements', 'lots', 'offcuts', 'orders', 'reservations', 'counters']
  .map((k) => STOCK.data[k])));

/** Every save of the stock file fails from now on (true), or works again (false). */
const failSaves = (on) => page.evaluate((v) => { window.__files.state.failing = v; }, on);

/** The calls the orders board's step after a record would have seen. */
const afterCalls = () => page.evaluate(() => window.__after.splice(0));


test('reserve and approve refuse in order and take no number: no customer, nothing placed, pieces left out', async () => {
  await useStock(page, lotShop, { section: 'reserved' });
  const cases = [
    // [what, pieces, customer, message code, red line kept]
    ['no customer', [slabPiece(1)], '  ', 'ST-48', true],
    ['one piece larger than every slab', [slabPiece(1), row('p2', 400, 50, 1)], 'Hana', 'ST-55', true],
  ];
  for (const [what, pieces, customer, code, red] of cases) {
    await calculate(pieces, [lotType(5)], { customer });
    said();
    for (const fn of ['apReserve', 'apStartApprove']) {
      assert.equal(await page.evaluate((f) => window[f](), fn), false, `${what}: ${fn}`);
      const msgs = said();
      assert.match(msgs[0], new RegExp('\\[' + code + '\\]$'), `${what}: ${fn}`);
      assert.equal(await page.evaluate(() => AP.blocked !== ''), red, `${what}: red line`);
      if (code === 'ST-48') assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.id), 'custName');
    }
    const doc = await liveDoc(page);
    assert.deepEqual([doc.counters.reservation_seq || 0, doc.counters.order_seq || 0, doc.movements.length], [0, 0, 2], what);
  }
  await page.evaluate(() => showTab('result'));
  assert.match(await page.evaluate(() => (apRefuse(TC('ap_needCustomer')), document.querySelector('#ap-box .ap-blocked').textContent)), /ST-48/);
  said();
  // Any input change clears the red line.
  await page.evaluate(() => invalidate());
  assert.equal(await page.evaluate(() => AP.blocked), '');
});

test('a lot with 1 available and 2 reserved by another order cannot give 3 slabs; nothing changes', async () => {
  await useStock(page, (Stock, now, shop) => {
    const doc = shop(Stock, now);
    Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 200, qty_total: 3 });
    Stock.reserve(doc, 'lot', 'BG-L0001', 2, { order_ref: 'ORD-2026-0077' });
    return doc;
  }, { section: 'reserved' });
  await calculate([slabPiece(3)], [lotType(3)]);
  await afterCalls();
  assert.equal(await page.evaluate(() => apStartApprove()), true);
  const before = await stockPart();
  said();
  assert.equal(await page.evaluate(() => apExecute()), false);
  assert.deepEqual(said().slice(-1), ['Not enough stock: BG-L0001 — available 1, needed 3.']);
  assert.equal(await stockPart(), before);
  assert.equal(await page.evaluate(() => S.order.approval), null);
  // Reserving the same plan is refused the same way, and gives the RSV number back.
  assert.equal(await page.evaluate(() => apReserve()), false);
  assert.deepEqual(said().slice(-1), ['Not enough stock: BG-L0001 — available 1, needed 3.']);
  assert.deepEqual(await page.evaluate(() => [S.order.rsv, S.order.reserved, STOCK.data.counters.reservation_seq || 0]), ['', null, 0]);
  assert.deepEqual(await afterCalls(), []);
});

test('a failed save of the approval leaves the project unapproved, the stock and the orders board untouched', async () => {
  await useStock(page, lotShop, { section: 'reserved' });
  await calculate([slabPiece(2)], [lotType(5)]);
  assert.equal(await page.evaluate(() => apReserve()), true);
  assert.equal(await page.evaluate(() => apStartApprove()), true);
  const kept = await page.evaluate(() => JSON.stringify(S.order));
  const before = await stockPart();
  await afterCalls();
  await failSaves(true);
  said();
  assert.equal(await page.evaluate(() => apExecute()), false);
  await failSaves(false);
  assert.match(said().slice(-1)[0], /^Error: /);
  assert.equal(await stockPart(), before);
  assert.equal(await page.evaluate(() => JSON.stringify(S.order)), kept);
  assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('bvpro_v1')).order.approval), null);
  // The orders board never heard of an approval the stock file does not hold.
  assert.deepEqual(await afterCalls(), []);
  assert.equal(await page.evaluate(() => apExecute()), true);
  assert.deepEqual(await afterCalls(), [['approved', 'ORD-2026-0001']]);
});

test('an order number whose save failed is taken back, so the next approval gets the same number', async () => {
  await useStock(page, lotShop, { section: 'reserved' });
  await calculate([slabPiece(1)], [lotType(5)]);
  await failSaves(true);
  said();
  assert.equal(await page.evaluate(() => apStartApprove()), false);
  await failSaves(false);
  assert.match(said()[0], /^Error: /);
  assert.deepEqual(await page.evaluate(() => [S.order.ref, AP.stage, STOCK.data.counters.order_seq || 0]), ['', 'idle', 0]);
  assert.equal(await page.evaluate(() => apStartApprove()), true);
  assert.deepEqual(await page.evaluate(() => [S.order.ref, STOCK.data.counters.order_seq, JSON.parse(localStorage.getItem('bvpro_v1')).order.ref]),
    ['ORD-2026-0001', 1, 'ORD-2026-0001']);
  // The saved file holds the counter the number came from.
  const saved = await page.evaluate(async () => (await STOCK.store.load()).stock.counters.order_seq);
  assert.equal(saved, 1);
});

/** A 290 × 100 piece on a lot slab: the plan leaves one large offcut of the slab. */
async function approveWithOffcut() {
  await useStock(page, lotShop, { section: 'reserved' });
  await calculate([row('p1', 290, 100, 1)], [lotType(5)]);
  assert.equal(await page.evaluate(() => apStartApprove()), true);
}

test('the confirmation predicts the plan\'s offcuts in cm against the stock minimum, and edits mark it off-plan', async () => {
  await approveWithOffcut();
  const rows = await page.evaluate(() => AP.offcuts.map((o) => [o.length, o.width, o.source_lot, o.from, o.keep, o.edited]));
  assert.equal(rows.length, 1);
  assert.deepEqual(rows[0].slice(2), ['BG-L0001', 'BG-L0001 #1', true, false]);
  assert.ok(rows[0][0] > 290 && rows[0][1] > 90, String(rows[0]));
  assert.equal(await page.locator('#ap-box .ap-note', { hasText: 'off-plan' }).count(), 0);
  // [free rectangle in the project unit, unit, hide below minimum, expected rows]
  const cases = [
    [[30, 8], 'سم', undefined, []],
    [[30, 8], 'سم', false, [[30, 8, false]]],
    [[600, 400], 'مم', undefined, [[60, 40, true]]],
  ];
  for (const [[w, h], unit, hide, want] of cases) {
    const got = await page.evaluate(({ w, h, unit, hide }) => {
      const keep = { unit: S.settings.unit, free: RESULT.layouts[0].free, set: STOCK.data.settings.hide_below_min };
      S.settings.unit = unit;
      RESULT.layouts[0].free = [{ x: 0, y: 0, w, h }];
      if (hide === undefined) delete STOCK.data.settings.hide_below_min;
      else STOCK.data.settings.hide_below_min = hide;
      const out = apPredictedOffcuts().map((o) => [o.length, o.width, o.keep]);
      S.settings.unit = keep.unit;
      RESULT.layouts[0].free = keep.free;
      STOCK.data.settings.hide_below_min = keep.set;
      return out;
    }, { w, h, unit, hide });
    assert.deepEqual(got, want, `${w}×${h} ${unit} hide=${hide}`);
  }
  // Removing a row marks the approval off-plan.
  await page.click('#ap-addoff');
  assert.equal(await page.locator('#ap-box table.ap-offs tbody tr').count(), 2);
  await page.locator('#ap-box table.ap-offs tbody tr').nth(1).locator('[data-ap="rm"]').click();
  assert.deepEqual(await page.evaluate(() => AP.offcuts.map((o) => o.edited)), [true]);
  assert.equal(await page.locator('#ap-box .ap-note', { hasText: 'off-plan' }).count(), 1);
  await page.click('#ap-back');
  assert.equal(await page.evaluate(() => AP.stage), 'idle');
});

test('a kept offcut the stock file refuses is named in its row; nothing is approved', async () => {
  await approveWithOffcut();
  const before = await stockPart();
  const len = page.locator('#ap-box table.ap-offs tbody tr').first().locator('[data-ap="l"]');
  await len.fill('400');
  await len.dispatchEvent('change');
  said();
  assert.equal(await page.evaluate(() => apExecute()), false);
  const msg = said().slice(-1)[0];
  assert.match(msg, /^Offcut row 1 \(400×\d+(\.\d)?\) cannot enter stock: Offcut is larger than the slab itself\./);
  assert.equal(await page.locator('#ap-box .ap-refused').textContent(), msg);
  assert.deepEqual(await page.evaluate(() => [AP.stage, S.order.approval]), ['confirm', null]);
  assert.equal(await stockPart(), before);
});

test('undo puts the slabs back, voids the new offcut, and is refused with ST-45 once that offcut was used elsewhere', async () => {
  await approveWithOffcut();
  assert.equal(await page.evaluate(() => apExecute()), true);
  const made = await page.evaluate(() => S.order.approval.created);
  assert.deepEqual(made, ['BG-R0002']);
  // Another order cuts the new offcut: the undo must not take it back.
  await page.evaluate(() => { Brelvano.Stock.consume(STOCK.data, 'offcut', 'BG-R0002', 1, { order_ref: 'ORD-2026-0009' }); });
  const before = await stockPart();
  said();
  assert.equal(await page.evaluate(() => apUndo()), false);
  assert.deepEqual(said(), ['Cannot undo: an offcut from this approval was consumed in another order: BG-R0002 (ORD-2026-0009) [ST-45]']);
  assert.equal(await stockPart(), before);
  assert.equal(await page.evaluate(() => S.order.approval.id), 'APR-0001');

  await page.evaluate(() => { Brelvano.Stock.unconsume(STOCK.data, 'offcut', 'BG-R0002', 1, { order_ref: 'ORD-2026-0009' }); });
  assert.equal(await page.evaluate(() => apUndo()), true);
  assert.deepEqual(said(), ['Approval undone. Slabs are available again. Returned: 1 slabs to available · 0 offcuts to available · 1 added offcuts voided.']);
  const doc = await liveDoc(page);
  assert.deepEqual([doc.lots[0].qty_consumed, doc.offcuts[1].voided, doc.orders[0].status], [0, true, 'undone']);
  assert.deepEqual(await page.evaluate(() => [S.order.approval, S.order.reserved]), [null, null]);
  assert.ok(await ledgerClean());
  // An older copy of the project that still shows the approval: nothing changes.
  await page.evaluate(() => { S.order.approval = { id: 'APR-0001', slabs: 1, offcuts: [], created: ['BG-R0002'] }; });
  assert.equal(await page.evaluate(() => apUndo()), false);
  assert.deepEqual(said(), ['This approval was already undone (older copy of the project). Nothing changed. [ST-44]']);
  assert.equal(await page.evaluate(() => S.order.approval), null);
});

test('a second Reserve press while the first runs is ignored: one number, one hold', async () => {
  await useStock(page, lotShop, { section: 'reserved' });
  await calculate([slabPiece(1)], [lotType(5)]);
  assert.deepEqual(await page.evaluate(() => Promise.all([apReserve(), apReserve()])), [true, false]);
  const doc = await liveDoc(page);
  assert.deepEqual([doc.counters.reservation_seq, doc.lots[0].qty_reserved, doc.reservations.length], [1, 1, 1]);
});

test('an order number given to other pieces is replaced before approving, except on a recut plan', async () => {
  // [order laid on the project, number the confirmation opens with]
  const cases = [
    [{ ref: 'ORD-2026-0005', fp: 'Hana|other pieces' }, 'ORD-2026-0001'],
    [{ ref: 'ORD-2026-0005', fp: 'Hana|other pieces', recut: { of: 'ORD-2026-0005', pieces: [], at: '2026-12-01T00:00:00Z' } }, 'ORD-2026-0005'],
    [{ ref: 'ORD-2026-0006', fp: 'Hana|other pieces' }, 'ORD-2026-0006'],
  ];
  for (const [order, want] of cases) {
    await useStock(page, (Stock, now, shop) => {
      const doc = shop(Stock, now);
      Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 200, qty_total: 5 });
      Stock.upsertOrderLog(doc, { ref: 'ORD-2026-0005', status: 'approved', customer: 'Someone else' });
      return doc;
    }, { section: 'reserved' });
    await calculate([slabPiece(1)], [lotType(5)]);
    await page.evaluate((o) => { S.order = Object.assign({ rsv: '', reserved: null, approval: null }, o); }, order);
    assert.equal(await page.evaluate(() => apStartApprove()), true);
    assert.equal(await page.evaluate(() => S.order.ref), want, JSON.stringify(order));
  }
});

test('a project opened from the order log in an earlier run starts a clean order box; "New order" keeps only the quotation', async () => {
  await useStock(page, lotShop, { section: 'reserved' });
  await calculate([slabPiece(1)], [lotType(5)]);
  await page.evaluate(() => {
    S.order = { ref: 'ORD-2026-0004', rsv: '', reserved: null, approval: null, fromStock: true, session: 'an-earlier-run' };
    renderResult();
  });
  assert.deepEqual(await page.evaluate(() => [S.order.ref, !!S.order.fromStock]), ['', false]);
  // The same order opened in this run, before its plan is calculated, gets the note above the result.
  await page.evaluate(() => {
    S.order = { ref: 'ORD-2026-0004', rsv: '', reserved: null, approval: null, fromStock: true, session: SESSION_ID };
    RESULT = null;
    renderResult();
  });
  assert.match(await page.locator('#ap-opennote').textContent(), /An earlier order is open from stock — ORD-2026-0004\./);
  const before = await stockPart();
  await page.evaluate(() => { S.quote = Object.assign(qEnsure(), { notes: 'Keep me' }); });
  assert.equal(await page.evaluate(() => apNewOrderFromPieces()), true);
  assert.deepEqual(await page.evaluate(() => [S.order, S.customer, S.pieces.length, S.pieces[0].w, S.sheets.map((s) => [s.w, s.h, s.qty]),
    S.quote.notes, S.stockModeUser]), [null, '', 1, '', [[330, 160, 1]], 'Keep me', false]);
  assert.equal(await stockPart(), before);
});
