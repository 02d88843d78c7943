// Year close and the check before reopening a closed year.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inZones, plain, same, shop, local } from './kit.mjs';

inZones(import.meta.url, (S) => {
  const lotState = (l) => [l.qty_total, l.qty_reserved, l.qty_consumed];

  /** A 2026 shop: a lot 12/5/3 held by an open reservation, an exhausted lot, offcuts, two orders. */
  function year2026() {
    const s = shop(S, local(2026, 2, 1, 9));
    const { doc, lot, offcut } = s;
    const main = lot(12);
    const gone = lot(2);
    S.consume(doc, 'lot', main.code, 5, { order_ref: 'ORD-2026-0001' });
    S.consume(doc, 'lot', gone.code, 2, { order_ref: 'ORD-2026-0001' });
    const R = S.nextCode(doc, 'reservation', local(2026, 3, 1));
    for (let i = 0; i < 2; i++) S.nextCode(doc, 'reservation', local(2026, 3, 1));
    const R4 = S.nextCode(doc, 'reservation', local(2026, 3, 1));
    S.reserve(doc, 'lot', main.code, 3, { order_ref: R4 });
    S.upsertReservation(doc, { ref: R4, customer: 'Laila', created_at: local(2026, 3, 1), snapshot: 'plan' });
    S.upsertReservation(doc, { ref: R, status: 'released' });
    const fromGone = offcut({ source_lot: gone.code });
    const kept = offcut({ source_lot: main.code });
    const scrapped = offcut();
    S.scrap(doc, 'offcut', scrapped.code, 1, 'broken', {});
    S.upsertOrderLog(doc, { ref: 'ORD-2026-0002', status: 'approved', rsv_ref: R4 });
    S.upsertOrderLog(doc, { ref: 'ORD-2026-0001', status: 'approved' });
    return { ...s, main, gone, R4, fromGone, kept, scrapped };
  }

  test('a close on the evening of 31 December opens the new year at 08:00 on 1 January', () => {
    const y = year2026();
    const before = plain(y.doc);
    const { next, moved } = S.closeYear(y.doc, { year: 2026, newYear: 2027, liveRefs: ['ORD-2026-0002'], now: local(2026, 12, 31, 22), actor: 'Manager', app_version: '9.9.9' });
    same(plain(y.doc), before, 'the closed year is not changed');
    const opening = local(2027, 1, 1, 8);
    assert.ok(next.movements.length > 0 && next.movements.every((m) => m.datetime === opening));
    same(plain(moved), { lots: 1, slabs: 7, offcuts: 2, reservations: [{ from: y.R4, to: 'RSV-2027-0001' }], orders: 1 });

    const rows = plain(next.movements).map((m) => [m.id, m.type, m.item_code, m.qty, m.order_ref, m.reason]);
    same(rows, [
      [1, 'opening', y.main.code, 7, null, 'year_open:2026'],
      [2, 'opening', y.fromGone.code, 0, null, 'year_open:2026'],
      [3, 'opening', y.kept.code, 0, null, 'year_open:2026'],
      [4, 'reserve', y.main.code, 3, 'RSV-2027-0001', 'year_open:2026'],
    ]);
    same(lotState(next.lots[0]), [7, 3, 0]);
    assert.equal(next.lots.length, 1, 'the exhausted lot stays in the archive');
    const off = plain(next.offcuts);
    same(off.map((o) => [o.code, o.status, o.source_lot, o.source_lot_archived || null]), [
      [y.fromGone.code, 'available', null, y.gone.code],
      [y.kept.code, 'available', y.main.code, null],
    ]);
    const rsv = plain(next.reservations);
    same(rsv.map((r) => [r.ref, r.carried_from, r.carried_year, r.customer, r.snapshot]), [['RSV-2027-0001', y.R4, 2026, 'Laila', 'plan']]);
    const ord = plain(next.orders);
    same(ord.map((r) => [r.ref, r.rsv_ref, r.rsv_carried_from]), [['ORD-2026-0002', 'RSV-2027-0001', y.R4]]);
    same([next.meta.year, next.meta.opened_from, next.meta.app_version], [2027, { year: 2026, at: local(2026, 12, 31, 22) }, '9.9.9']);
    assert.equal(next.deleted_log, undefined);
    same([next.treatments.length, next.speeds.length], [y.doc.treatments.length, y.doc.speeds.length]);
    assert.equal(next.materials[0].seq_lot, 2, 'item codes continue');
    assert.equal(S.verifyLedger(next).ok, true);
    assert.equal(S.recomputeFromLedger(next).ok, true);
    same(S.reopenDiff(next, y.doc), { ok: true, why: [] });
    assert.equal(S.nextCode(next, 'order', local(2026, 12, 31, 23)), 'ORD-2027-0001');
  });

  test('a close after New Year dates the openings at the time of the close', () => {
    const y = year2026();
    const at = local(2027, 1, 3, 11, 15);
    const { next } = S.closeYear(y.doc, { year: 2026, newYear: 2027, liveRefs: [], now: at });
    assert.ok(next.movements.every((m) => m.datetime === at));
    assert.equal(next.reservations[0].ref, 'RSV-2027-0001');
    assert.equal(next.orders.length, 0);
  });

  test('slabs held under an order number stay held in the new year as a reservation', () => {
    const { doc, lot, offcut } = shop(S, local(2026, 5, 1, 9));
    const a = lot(6);
    const o = offcut();
    S.reserve(doc, 'lot', a.code, 2, { order_ref: 'ORD-0060', now: local(2026, 5, 2, 9) });
    S.reserve(doc, 'offcut', o.code, 1, { order_ref: 'ORD-0060' });
    S.upsertOrderLog(doc, { ref: 'ORD-0060', status: 'undone', customer: 'Old customer' });
    const { next, moved } = S.closeYear(doc, { year: 2026, newYear: 2027, liveRefs: ['ORD-0060'], now: local(2026, 12, 31, 22) });
    same(plain(moved.reservations), [{ from: 'ORD-0060', to: 'RSV-2027-0001' }]);
    same(lotState(next.lots[0]), [6, 2, 0]);
    assert.equal(next.offcuts[0].status, 'reserved');
    const r = plain(next.reservations[0]);
    same([r.ref, r.status, r.legacy_ref, r.carried_from, r.customer, r.created_at], ['RSV-2027-0001', 'open', 'ORD-0060', 'ORD-0060', 'Old customer', local(2026, 5, 2, 9)]);
    same(plain(S.orderReservation(next, 'RSV-2027-0001')), { lots: { [a.code]: 2 }, offcuts: [o.code] });
    assert.equal(S.reopenDiff(next, doc).ok, true);
  });

  test('reopening is allowed only while the new file holds what the close made', () => {
    const y = year2026();
    const fresh = () => S.closeYear(y.doc, { year: 2026, newYear: 2027, liveRefs: [], now: local(2026, 12, 31, 22) }).next;
    const why = (next, archive) => plain(S.reopenDiff(next, archive).why);

    let next = fresh();
    S.addLot(next, { material_id: y.mat.id, thickness: 2, length: 310, width: 170, qty_total: 4 }, {});
    // The purchase also moved the material's lot sequence.
    same(why(next, y.doc), [{ code: 'movements', n: 1 }, { code: 'lists', n: 0 }, { code: 'items', n: 1 }]);

    next = fresh();
    S.nextCode(next, 'order', local(2027, 1, 2));
    S.upsertReservation(next, { ref: 'RSV-2027-0002' });
    same(why(next, y.doc), [{ code: 'orders', n: 1 }, { code: 'reservations', n: 1 }]);

    // The same settings written in another member order are the same lists.
    next = fresh();
    const archive = plain(y.doc);
    archive.settings = Object.fromEntries(Object.entries(archive.settings).reverse());
    archive.kinds = archive.kinds.map((k) => Object.fromEntries(Object.entries(k).reverse()));
    same(why(next, archive), []);
    next.speeds[0].m_per_min = 2.2;
    next.lots[0].width = 160;
    same(why(next, archive), [{ code: 'lists', n: 0 }, { code: 'items', n: 1 }]);

    same(why(y.doc, null), [{ code: 'not_opened', n: 0 }]);
    same(why(fresh(), { ...archive, meta: { ...archive.meta, year: 2025 } }), [{ code: 'year_mismatch', n: 0 }]);
  });
});
