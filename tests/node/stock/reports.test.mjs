// Period reports over local days, merged reports, and square metres in stock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inZones, plain, same, shop, local } from './kit.mjs';

inZones(import.meta.url, (S) => {
  test('a period is made of local days', () => {
    const { doc, lot } = shop(S, local(2026, 8, 1, 9));
    const a = lot(20);
    const stamps = [
      [local(2026, 9, 1, 0, 0, 0, 0), 1, true],
      [local(2026, 9, 30, 23, 59, 59, 999), 2, true],
      // 21:30 UTC on 30 September is already 1 October at UTC+3.
      [local(2026, 10, 1, 0, 30), 4, false],
      [local(2026, 8, 31, 23, 59, 59, 999), 8, false],
    ];
    for (const [now, n] of stamps) S.consume(doc, 'lot', a.code, n, { order_ref: 'ORD-2026-0001', now });
    const sep = plain(S.periodReport(doc, '2026-09-01', '2026-09-30'));
    same([sep.from, sep.to, sep.movements, sep.slabsConsumed], ['2026-09-01', '2026-09-30', 2, 3]);
    assert.equal(S.periodReport(doc, '2026-10-01', '2026-10-31').slabsConsumed, 4);
    const open = plain(S.periodReport(doc));
    same([open.from, open.to, open.slabsConsumed], [null, null, 15]);
    // A year's share of a range across years: at or after since, before until.
    const share = S.periodReport(doc, null, '2026-12-31', { sinceISO: local(2026, 9, 30, 23, 59, 59, 999), untilISO: local(2026, 10, 1, 0, 30) });
    assert.equal(share.slabsConsumed, 2);
    if (process.env.TZ === 'Asia/Riyadh') assert.equal(doc.movements.at(-2).datetime, '2026-09-30T21:30:00.000Z');
    assert.throws(() => S.periodReport(doc, '2026-02-31', null), (e) => e.code === 'E_REPORT_DAY');
  });

  test('a report counts what really left and entered stock, per material and kind', () => {
    const { doc, mat, lot, offcut } = shop(S, local(2026, 9, 2, 9));
    const marble = S.addMaterial(doc, { name_ar: 'كرارا', name_en: 'Carrara', kind: 'marble', default_thickness: 2 });
    const a = lot(10);
    const m = S.addLot(doc, { material_id: marble.id, thickness: 2, length: 300, width: 200, qty_total: 5 }, { now: local(2026, 9, 2, 9) });
    const at = local(2026, 9, 10, 12);
    const id = S.newApprovalId(doc);
    S.consume(doc, 'lot', a.code, 3, { order_ref: 'ORD-2026-0001', approval_id: id, now: at });
    const kept = offcut({ source_lot: a.code, length: 162, width: 78 }, { approval_id: id, now: at });
    const undoneId = S.newApprovalId(doc);
    S.consume(doc, 'lot', m.code, 1, { order_ref: 'ORD-2026-0002', approval_id: undoneId, now: at });
    offcut({ source_lot: a.code }, { approval_id: undoneId, now: at });
    S.undoApproval(doc, undoneId, { now: at });
    S.scrap(doc, 'lot', m.code, 2, 'cracked', { now: at });
    S.consume(doc, 'offcut', kept.code, 1, { order_ref: 'ORD-2026-0003', now: at });
    const imp = offcut({}, { as_import: true, approval_id: 'IMP-0001', now: at });
    S.applyMovement(doc, { type: 'adjust', item_type: 'offcut', item_code: imp.code, qty: 0, target_status: 'scrapped', reason: 'undo IMP-0001', approval_id: 'IMP-0001-UNDO', now: at });
    S.upsertOrderLog(doc, { ref: 'ORD-2026-0001', status: 'approved', off_plan: true, now: at });
    S.upsertOrderLog(doc, { ref: 'ORD-2026-0003', status: 'approved', now: local(2026, 8, 20) });
    S.upsertOrderLog(doc, { ref: 'ORD-2026-0003', status: 'approved', recut: 1, now: at });
    S.upsertOrderLog(doc, { ref: 'ORD-2026-0004', status: 'released', now: at });

    const r = plain(S.periodReport(doc, '2026-09-05', '2026-09-30'));
    same(
      [r.slabsConsumed, r.m2Consumed, r.offcutsConsumed, r.offcutsIn, r.m2OffcutsIn, r.scrapped, r.orders, r.approved, r.offPlan],
      [3, 15.81, 1, 1, 1.26, 2, 2, 1, 1],
    );
    same(r.byMaterial, [
      { material_id: mat.id, kind: 'granite', slabs: 3, m2: 15.81, offIn: 1, offUsed: 1, scrapped: 0 },
      { material_id: marble.id, kind: 'marble', slabs: 0, m2: 0, offIn: 0, offUsed: 0, scrapped: 2 },
    ]);
    same(r.byKind, [
      { kind: 'granite', slabs: 3, m2: 15.81, offIn: 1, offUsed: 1, scrapped: 0 },
      { kind: 'marble', slabs: 0, m2: 0, offIn: 0, offUsed: 0, scrapped: 2 },
    ]);
  });

  test('merged reports add up and round once more', () => {
    const part = (m2, years) => ({
      from: '2026-01-01', to: null, years, movements: 2, orders: 1, approved: 1, offPlan: 0,
      slabsConsumed: 3, m2Consumed: m2, offcutsConsumed: 1, offcutsIn: 0, m2OffcutsIn: 0.1, scrapped: 0,
      byMaterial: [{ material_id: 'MAT-001', kind: 'granite', slabs: 3, m2, offIn: 0, offUsed: 1, scrapped: 0 }],
      byKind: [{ kind: 'granite', slabs: 3, m2, offIn: 0, offUsed: 1, scrapped: 0 }],
    });
    const b = part(0.2, [2026]);
    b.byMaterial.push({ material_id: 'MAT-002', kind: 'marble', slabs: 1, m2: 6, offIn: 0, offUsed: 0, scrapped: 1 });
    delete b.offPlan;
    const m = plain(S.mergeReports(part(0.1, [2025]), b));
    same([m.from, m.to, m.years, m.movements, m.offPlan, m.slabsConsumed, m.m2Consumed, m.m2OffcutsIn], ['2026-01-01', null, [2025, 2026], 4, 0, 6, 0.3, 0.2]);
    same(m.byMaterial, [
      { material_id: 'MAT-002', kind: 'marble', slabs: 1, m2: 6, offIn: 0, offUsed: 0, scrapped: 1 },
      { material_id: 'MAT-001', kind: 'granite', slabs: 6, m2: 0.3, offIn: 0, offUsed: 2, scrapped: 0 },
    ]);
    same(m.byKind, [{ kind: 'granite', slabs: 6, m2: 0.3, offIn: 0, offUsed: 2, scrapped: 0 }]);
  });

  test('square metres in stock: two decimals, halves upward', () => {
    const { doc, mat, lot, offcut } = shop(S);
    const a = lot(12);
    S.consume(doc, 'lot', a.code, 5, {});
    S.reserve(doc, 'lot', a.code, 3, { order_ref: 'RSV-2026-0001' });
    const empty = lot(1);
    S.consume(doc, 'lot', empty.code, 1, {});
    // 201 × 50 cm is 1.005 m², which binary arithmetic holds as 1.00499…
    const half = offcut({ length: 201, width: 50 });
    S.reserve(doc, 'offcut', half.code, 1, { order_ref: 'RSV-2026-0001' });
    offcut();
    const gone = offcut();
    S.scrap(doc, 'offcut', gone.code, 1, 'broken', {});
    const sum = plain(S.areaSummary(doc));
    const row = { lots: 1, slabs: 7, slabsM2: 36.89, slabsResM2: 15.81, offcuts: 2, offM2: 1.73, offResM2: 1.01, totalM2: 38.62, reservedM2: 16.82 };
    same(sum.materials, [{ material_id: mat.id, kind: 'granite', ...row }]);
    same(sum.kinds, [{ kind: 'granite', ...row }]);
    same(sum.total, { kind: '', ...row });
    same(plain(S.areaSummary(shop(S).doc)), { materials: [], kinds: [], total: { kind: '', lots: 0, slabs: 0, slabsM2: 0, slabsResM2: 0, offcuts: 0, offM2: 0, offResM2: 0, totalM2: 0, reservedM2: 0 } });
  });
});
