// Stock operations for orders: corrections, undo of an approval, what an
// order holds, the order log and reservation limits, stale reservations,
// and deleting an order with its stock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inZones, plain, same, refuses, shop, local, rowsAfter } from './kit.mjs';

inZones(import.meta.url, (S) => {
  const lotState = (l) => [l.qty_total, l.qty_reserved, l.qty_consumed];

  test('the order movements write one row each with their context', () => {
    const { doc, lot, offcut } = shop(S);
    const a = lot(12);
    const o = offcut();
    const ctx = { order_ref: 'ORD-2026-0001', approval_id: 'APR-0001', actor: 'Sami', now: '2026-03-03T08:00:00.000Z' };
    S.reserve(doc, 'lot', a.code, 3, ctx);
    const c = S.consume(doc, 'lot', a.code, 5, { ...ctx, from_reserved: 3 });
    const off = S.consume(doc, 'offcut', o.code, 9, ctx);
    const back = S.unconsume(doc, 'lot', a.code, 2, ctx);
    const adj = S.adjust(doc, 'offcut', o.code, 0, 'found again', { target_status: 'available', actor: 'Sami' });
    S.scrap(doc, 'lot', a.code, 1, 'cracked', {});
    same(lotState(a), [11, 0, 3]);
    assert.equal(c.from_reserved, 3);
    same([c.order_ref, c.approval_id, c.actor, c.datetime], [ctx.order_ref, ctx.approval_id, 'Sami', ctx.now]);
    assert.equal(off.qty, -1, 'an offcut always moves as one');
    assert.equal(back.to_reserved, 0, 'a plain return goes to the free stock');
    assert.equal(adj.to_status, 'available');
    refuses(doc, () => S.scrap(doc, 'lot', a.code, 1, ' ', {}), 'E_REASON_REQUIRED');
  });

  test('manual corrections are checked first and write the difference', () => {
    const { doc, lot, offcut } = shop(S);
    const a = lot(10);
    S.reserve(doc, 'lot', a.code, 4, { order_ref: 'RSV-2026-0001' });
    const free = offcut();
    const held = offcut();
    S.reserve(doc, 'offcut', held.code, 1, { order_ref: 'RSV-2026-0001' });
    const L = (actual, reason = 'count', note) => ({ item_type: 'lot', code: a.code, actual, reason, note });
    const O = (code, status, reason = 'broken') => ({ item_type: 'offcut', code, status, reason });
    const refused = [
      [L(12, 'guess'), 'E_HARD_REASON'],
      [L(12, 'other', '  '), 'E_HARD_REASON'],
      [{ ...L(12), code: 'BG-L0999' }, 'E_ITEM_NOT_FOUND'],
      [L(2.5), 'E_QTY_INT'],
      [L(-1), 'E_QTY_INT'],
      [L(3), 'E_HARD_RESERVED'],
      [O(held.code, 'scrapped'), 'E_HARD_RESERVED'],
      [O(free.code, 'consumed'), 'E_OFFCUT_TARGET_STATUS'],
      [{ item_type: 'slab', code: a.code, reason: 'count' }, 'E_ITEM_TYPE'],
    ];
    for (const [req, key] of refused) {
      assert.equal(S.hardEditCheck(doc, req).key, key, JSON.stringify(req));
      refuses(doc, () => S.hardEdit(doc, req, {}), key, req.code);
    }
    assert.equal(S.hardEditCheck(doc, L(3)).reserved, 4);
    same(plain(S.hardEditCheck(doc, L(12))), { ok: true, before: 10, after: 12, diff: 2 });
    refuses(doc, () => S.hardEdit(doc, L(10), {}), 'E_HARD_NOCHANGE');
    refuses(doc, () => S.hardEdit(doc, O(free.code, 'available'), {}), 'E_HARD_NOCHANGE');

    const gain = S.hardEdit(doc, L(12), { actor: 'Manager' });
    const lost = S.hardEdit(doc, { ...O(free.code, 'scrapped'), reason: 'other', note: '  fell off the rack ' }, {});
    same([gain.type, gain.qty, gain.reason, gain.actor], ['adjust', 2, 'hard_edit:count', 'Manager']);
    same(lotState(a), [12, 4, 0]);
    same([lost.to_status, lost.reason], ['scrapped', 'hard_edit:other · fell off the rack']);
    same(plain(S.hardEdits(doc)).map((m) => m.id), [lost.id, gain.id], 'newest first, corrections only');
    same(plain(S.HARD_REASONS), ['broken', 'count', 'worker', 'purchase_missed', 'other']);
  });

  test('undo answers every movement of an approval and counts once', () => {
    const { doc, lot } = shop(S);
    const a = lot(10);
    S.reserve(doc, 'lot', a.code, 2, { order_ref: 'ORD-2026-0001' });
    const before = lotState(a);
    const id = S.newApprovalId(doc);
    S.consume(doc, 'lot', a.code, 3, { order_ref: 'ORD-2026-0001', approval_id: id, from_reserved: 2 });
    const n = doc.movements.length;
    const made = plain(S.undoApproval(doc, id, { actor: 'Manager' }));
    assert.equal(made.length, 1);
    same([made[0].type, made[0].qty, made[0].to_reserved, made[0].order_ref], ['unconsume', 3, 2, 'ORD-2026-0001']);
    same([made[0].approval_id, made[0].reason, made[0].actor], [id + '-UNDO', 'undo ' + id, 'Manager']);
    same(lotState(a), before, 'reservation and consumption are as before the approval');
    same(rowsAfter(doc, n), made);
    same(plain(S.undoneReservation(made, 'ORD-2026-0001')), { lots: { [a.code]: 2 }, offcuts: [] });
    assert.equal(S.isApprovalUndone(doc, id), true);
    refuses(doc, () => S.undoApproval(doc, id, {}), 'E_ALREADY_UNDONE');
    refuses(doc, () => S.undoApproval(doc, 'APR-0042', {}), 'E_APPROVAL_NOT_FOUND');
    assert.equal(S.verifyLedger(doc).ok, true);
    assert.equal(S.recomputeFromLedger(doc).ok, true);
  });

  test('a reversal written by an older program as "-REV" also counts as undone', () => {
    const { doc, lot } = shop(S);
    const a = lot(4);
    S.consume(doc, 'lot', a.code, 1, { order_ref: 'ORD-0060', approval_id: 'APR-0003' });
    S.unconsume(doc, 'lot', a.code, 1, { order_ref: 'ORD-0060', approval_id: 'APR-0003-REV' });
    assert.equal(S.isApprovalUndone(doc, 'APR-0003'), true);
    refuses(doc, () => S.undoApproval(doc, 'APR-0003', {}), 'E_ALREADY_UNDONE');
  });

  test('undo takes back a released reservation only as far as it is still free', () => {
    const { doc, lot } = shop(S);
    const a = lot(4);
    S.reserve(doc, 'lot', a.code, 4, { order_ref: 'RSV-2026-0001' });
    const id = S.newApprovalId(doc);
    S.unreserve(doc, 'lot', a.code, 4, { order_ref: 'RSV-2026-0001', approval_id: id, reason: 'rsv_to_order:ORD-2026-0002' });
    S.consume(doc, 'lot', a.code, 1, { order_ref: 'ORD-2026-0002', approval_id: id, from_reserved: 0 });
    S.reserve(doc, 'lot', a.code, 3, { order_ref: 'RSV-2026-0002' });
    const made = plain(S.undoApproval(doc, id, {}));
    same(made.map((m) => [m.type, m.qty, m.order_ref]), [
      ['unconsume', 1, 'ORD-2026-0002'],
      ['reserve', 1, 'RSV-2026-0001'],
    ]);
    same(lotState(a), [4, 4, 0]);
    same(plain(S.orderReservation(doc, 'RSV-2026-0001')), { lots: { [a.code]: 1 }, offcuts: [] });
    same(plain(S.orderReservation(doc, 'RSV-2026-0002')), { lots: { [a.code]: 3 }, offcuts: [] });
    same(plain(S.undoneReservation(made, 'RSV-2026-0001')), { lots: { [a.code]: 1 }, offcuts: [] });
  });

  test('undo voids the offcuts the approval made and returns a reserved offcut to its hold', () => {
    const { doc, lot, offcut } = shop(S);
    const a = lot(2);
    const used = offcut();
    S.reserve(doc, 'offcut', used.code, 1, { order_ref: 'ORD-2026-0003' });
    const id = S.newApprovalId(doc);
    S.consume(doc, 'offcut', used.code, 1, { order_ref: 'ORD-2026-0003', approval_id: id });
    S.consume(doc, 'lot', a.code, 1, { order_ref: 'ORD-2026-0003', approval_id: id });
    const made1 = offcut({ source_lot: a.code, length: 162, width: 78 }, { order_ref: 'ORD-2026-0003', approval_id: id });
    const made2 = offcut({ source_lot: a.code }, { order_ref: 'ORD-2026-0003', approval_id: id });
    S.reserve(doc, 'offcut', made2.code, 1, { order_ref: 'RSV-2026-0005' });
    const made = plain(S.undoApproval(doc, id, {}));
    same(made.map((m) => [m.type, m.item_code, m.to_status || null, m.order_ref]), [
      ['adjust', made1.code, 'scrapped', null],
      ['unreserve', made2.code, null, 'RSV-2026-0005'],
      ['adjust', made2.code, 'scrapped', null],
      ['unconsume', a.code, null, 'ORD-2026-0003'],
      ['unconsume', used.code, 'reserved', 'ORD-2026-0003'],
    ]);
    same([made1.voided, made2.voided, made2.status, used.status], [true, true, 'scrapped', 'reserved']);
    same(plain(S.undoneReservation(made, 'ORD-2026-0003')), { lots: {}, offcuts: [used.code] });
    same(plain(S.orderReservation(doc, 'ORD-2026-0003')).offcuts, [used.code]);
    assert.equal(S.recomputeFromLedger(doc).ok, true);
  });

  test('an undo is refused whole: a consumed new offcut names its order, a failed reversal writes nothing', () => {
    const { doc, lot, offcut } = shop(S);
    const a = lot(3);
    const id = S.newApprovalId(doc);
    S.consume(doc, 'lot', a.code, 2, { order_ref: 'ORD-2026-0006', approval_id: id });
    const fresh = offcut({ source_lot: a.code }, { order_ref: 'ORD-2026-0006', approval_id: id });
    const spare = offcut({ source_lot: a.code }, { order_ref: 'ORD-2026-0006', approval_id: id });
    S.consume(doc, 'offcut', fresh.code, 1, { order_ref: 'ORD-2026-0007', approval_id: 'APR-0100' });
    refuses(doc, () => S.undoApproval(doc, id, {}), 'E_UNDO_BLOCKED_OFFCUT', fresh.code + ' (ORD-2026-0007)');
    assert.equal(spare.voided, undefined);

    // The slabs came back another way, so the reversal itself cannot be written.
    const b = shop(S);
    const l2 = b.lot(3);
    const id2 = S.newApprovalId(b.doc);
    S.consume(b.doc, 'lot', l2.code, 2, { order_ref: 'ORD-2026-0008', approval_id: id2 });
    b.offcut({ source_lot: l2.code }, { approval_id: id2 });
    S.unconsume(b.doc, 'lot', l2.code, 2, { order_ref: 'ORD-2026-0008' });
    refuses(b.doc, () => S.undoApproval(b.doc, id2, {}), 'E_NEGATIVE_CONSUMED');
  });

  test('what an order holds is read from the ledger and never exceeds the lot', () => {
    const { doc, lot, offcut } = shop(S);
    const a = lot(10);
    const b = lot(5);
    const o1 = offcut();
    const o2 = offcut();
    const R = 'RSV-2026-0001';
    S.reserve(doc, 'lot', a.code, 4, { order_ref: R });
    S.consume(doc, 'lot', a.code, 3, { order_ref: R, from_reserved: 1 });
    S.reserve(doc, 'lot', b.code, 2, { order_ref: R });
    S.unreserve(doc, 'lot', b.code, 2, { order_ref: R });
    S.reserve(doc, 'offcut', o1.code, 1, { order_ref: R });
    S.reserve(doc, 'offcut', o2.code, 1, { order_ref: R });
    S.unreserve(doc, 'offcut', o2.code, 1, { order_ref: R });
    S.reserve(doc, 'offcut', o2.code, 1, { order_ref: 'RSV-2026-0002' });
    same(plain(S.orderReservation(doc, R)), { lots: { [a.code]: 3 }, offcuts: [o1.code] });
    // An older consume without a stated share took the other order's hold.
    S.reserve(doc, 'lot', b.code, 2, { order_ref: 'RSV-2026-0003' });
    S.consume(doc, 'lot', b.code, 2, { order_ref: 'ORD-2026-0009' });
    same(plain(S.orderReservation(doc, 'RSV-2026-0003')), { lots: {}, offcuts: [] });
  });

  test('the order log stamps the approval once and keeps snapshots and details within limits', () => {
    const { doc } = shop(S);
    const at = (i) => new Date(Date.UTC(2026, 0, 1) + i * 60000).toISOString();
    S.upsertOrderLog(doc, { ref: 'ORD-2026-0001', status: 'approved', snapshot: 'plan', customer: 'Noor', now: at(0) });
    S.upsertOrderLog(doc, { ref: 'ORD-2026-0001', status: 'approved', approved_at: at(5), recuts: [1], now: at(5) });
    let rec = plain(S.findOrderLog(doc, 'ORD-2026-0001'));
    same([rec.approved_at, rec.updated_at, rec.created_at, rec.snapshot, rec.customer], [at(0), at(5), at(0), 'plan', 'Noor']);
    assert.equal('now' in rec, false);
    S.upsertOrderLog(doc, { ref: 'ORD-2026-0001', status: 'released', now: at(6) });
    rec = plain(S.findOrderLog(doc, 'ORD-2026-0001'));
    same(['approved_at' in rec, rec.snapshot, rec.status], [false, 'plan', 'released']);
    refuses(doc, () => S.upsertOrderLog(doc, { status: 'approved' }), 'E_ORDER_REF');
    refuses(doc, () => S.deleteOrder(doc, 'ORD-2026-0404'), 'E_ORDER_NOT_FOUND');

    // 121 snapshots: the one updated longest ago goes (the list is kept oldest first).
    const log = shop(S).doc;
    for (let i = 120; i >= 0; i--) S.upsertOrderLog(log, { ref: `ORD-2026-${String(i + 1).padStart(4, '0')}`, status: 'approved', snapshot: 's' + i, lots: { X: 1 }, offcut_codes: [], edge_work: { m: 1 }, now: at(i) });
    const trimmed = log.orders.filter((r) => r.snapshot_trimmed);
    same(trimmed.map((r) => r.ref), ['ORD-2026-0001']);
    assert.equal(trimmed[0].snapshot, undefined);
    assert.equal(log.orders[0].ref, 'ORD-2026-0001');

    // Snapshots over 3,000,000 characters in all: oldest go first, however few.
    const big = shop(S).doc;
    const text = 'x'.repeat(1000000);
    for (let i = 0; i < 4; i++) S.upsertOrderLog(big, { ref: `ORD-2026-000${i + 1}`, status: 'approved', snapshot: text, now: at(i) });
    same(big.orders.map((r) => !!r.snapshot_trimmed), [true, false, false, false]);
    assert.equal(S.SNAPSHOTS_BYTES, 3000000);

    // 401 records: the oldest loses its detailed lists, nobody is removed.
    for (let i = 121; i < 401; i++) S.upsertOrderLog(log, { ref: `ORD-2026-${String(i + 1).padStart(4, '0')}`, status: 'approved', lots: { X: 1 }, offcut_codes: ['Y'], edge_work: { m: 1 }, now: at(i) });
    assert.equal(log.orders.length, 401);
    const light = log.orders.filter((r) => r.lightened);
    same(light.map((r) => r.ref), ['ORD-2026-0001']);
    same(['lots' in light[0], 'offcut_codes' in light[0], light[0].status, light[0].edge_work], [false, false, 'approved', { m: 1 }]);
    same(plain(log.orders[400].lots), { X: 1 });
  });

  test('reservation records close and reopen, and only 300 closed ones are kept', () => {
    const { doc } = shop(S);
    const at = (i) => new Date(Date.UTC(2026, 1, 1) + i * 60000).toISOString();
    S.upsertReservation(doc, { ref: 'RSV-2026-0001', customer: 'Huda', snapshot: 'plan', now: at(0) });
    let r = plain(S.findReservation(doc, 'RSV-2026-0001'));
    same([r.status, r.created_at, r.snapshot], ['open', at(0), 'plan']);
    S.upsertReservation(doc, { ref: 'RSV-2026-0001', status: 'approved', order_ref: 'ORD-2026-0001', now: at(1) });
    r = plain(S.findReservation(doc, 'RSV-2026-0001'));
    same([r.closed_at, 'snapshot' in r, r.customer], [at(1), false, 'Huda']);
    S.upsertReservation(doc, { ref: 'RSV-2026-0001', status: 'open', undone_order: 'ORD-2026-0001', now: at(2) });
    assert.equal(plain(S.findReservation(doc, 'RSV-2026-0001')).closed_at, undefined);
    refuses(doc, () => S.upsertReservation(doc, { ref: 'RSV-2026-0002', status: 'lost' }), 'E_RSV_STATUS', 'lost');
    refuses(doc, () => S.upsertReservation(doc, { status: 'open' }), 'E_RSV_REF');

    // The oldest record stays open for ever; 301 closed ones drop the one closed longest ago.
    for (let i = 1; i <= 301; i++) {
      const ref = `RSV-2026-${String(i + 1).padStart(4, '0')}`;
      S.upsertReservation(doc, { ref, now: at(10) });
      S.upsertReservation(doc, { ref, status: i % 2 ? 'released' : 'approved', now: at(400 - i) });
    }
    assert.equal(doc.reservations.filter((x) => x.status !== 'open').length, 300);
    assert.equal(S.findReservation(doc, 'RSV-2026-0302'), null, 'closed longest ago');
    assert.notEqual(S.findReservation(doc, 'RSV-2026-0002'), null);
    same(plain(S.openReservations(doc)).map((x) => x.ref), ['RSV-2026-0001']);
  });

  test('a reservation is stale from its 31st whole local day', () => {
    const { doc } = shop(S);
    const rec = (iso) => ({ created_at: iso });
    const cases = [
      // created, now, age, stale
      [local(2026, 5, 1, 10), local(2026, 5, 31, 10), 30, false],
      [local(2026, 5, 1, 10), local(2026, 6, 1, 9, 59, 59, 999), 30, false],
      [local(2026, 5, 1, 10), local(2026, 6, 1, 10), 31, true],
      [local(2026, 5, 1, 23, 30), local(2026, 5, 2, 0, 30), 0, false],
      // Over the April clock change in Chile: 30 days of 24 h plus 30 minutes,
      // but the local clock has not reached 10:00 on the 30th day yet.
      [local(2026, 3, 21, 10), local(2026, 4, 20, 9, 30), 29, false],
      [local(2026, 5, 2, 10), local(2026, 5, 1, 10), 0, false],
    ];
    for (const [from, now, age, stale] of cases) {
      assert.equal(S.reservationAge(rec(from), now), age, `${from} → ${now}`);
      assert.equal(S.reservationStale(doc, rec(from), now), stale, `${from} → ${now}`);
    }
    assert.equal(S.reservationAge({ updated_at: local(2026, 5, 1) }, local(2026, 5, 3)), 2);
    doc.settings.reservation_stale_days = 10;
    assert.equal(S.reservationStale(doc, rec(local(2026, 5, 1, 10)), local(2026, 5, 12, 10)), true);
    doc.settings.reservation_stale_days = 0;
    assert.equal(S.reservationStale(doc, rec(local(2026, 5, 1, 10)), local(2026, 5, 31, 10)), false);
  });

  test('deleting an order undoes its approval and frees it and its reservation', () => {
    const { doc, lot } = shop(S);
    const a = lot(6);
    const R = 'RSV-2026-0001';
    const O = 'ORD-2026-0001';
    S.reserve(doc, 'lot', a.code, 4, { order_ref: R });
    S.upsertReservation(doc, { ref: R, customer: 'Rami' });
    const id = S.newApprovalId(doc);
    S.unreserve(doc, 'lot', a.code, 3, { order_ref: R, approval_id: id, reason: 'rsv_to_order:' + O });
    S.consume(doc, 'lot', a.code, 3, { order_ref: O, approval_id: id, from_reserved: 0 });
    S.upsertOrderLog(doc, { ref: O, status: 'approved', customer: 'Rami', approval_id: id });
    S.upsertReservation(doc, { ref: R, status: 'approved', order_ref: O });
    const res = plain(S.deleteOrderWithStock(doc, O, { actor: 'Manager', device: 'PC-1', now: '2026-04-01T09:00:00.000Z' }));
    same(res, { undone: [id], released: { lots: {}, offcuts: [] }, reservations: [R], record: true });
    same(lotState(a), [6, 0, 0], 'every slab is free again');
    assert.equal(S.findOrderLog(doc, O), null);
    const r = plain(S.findReservation(doc, R));
    same([r.status, r.released_by], ['released', 'delete:' + O]);
    const line = plain(doc.deleted_log.at(-1));
    same(line, { kind: 'order', ref: O, customer: 'Rami', at: '2026-04-01T09:00:00.000Z', device: 'PC-1', undone: [id], released: { lots: {}, offcuts: [] }, reservations: [R] });
    assert.ok(doc.movements.filter((m) => m.type === 'unreserve' && m.order_ref === R).every((m) => m.reason === 'hd_reason' || m.approval_id === id));

    refuses(doc, () => S.deleteOrderWithStock(doc, 'ORD-2026-0404', {}), 'E_ORDER_NOT_FOUND', 'ORD-2026-0404');
  });

  test('deleting an order that cannot be undone changes nothing', () => {
    const { doc, lot, offcut } = shop(S);
    const a = lot(3);
    const O = 'ORD-2026-0002';
    S.reserve(doc, 'lot', a.code, 1, { order_ref: O });
    const id = S.newApprovalId(doc);
    S.consume(doc, 'lot', a.code, 1, { order_ref: O, approval_id: id, from_reserved: 0 });
    const fresh = offcut({ source_lot: a.code }, { order_ref: O, approval_id: id });
    S.upsertOrderLog(doc, { ref: O, status: 'approved' });
    S.consume(doc, 'offcut', fresh.code, 1, { order_ref: 'ORD-2026-0007' });
    refuses(doc, () => S.deleteOrderWithStock(doc, O, { reason: 'customer left' }), 'E_UNDO_BLOCKED_OFFCUT', fresh.code + ' (ORD-2026-0007)');
    assert.equal(doc.deleted_log, undefined);
  });
});
