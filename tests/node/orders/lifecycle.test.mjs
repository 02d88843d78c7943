// The rule book of an order's life: stage statuses, planned days, the
// automatic archive, reactivation, re-cuts, stored plans, the stock link,
// cancelling, the reservation move-out, the year close and deletion.
// Stages of the workshop: STG-01 Cutting (cut line), STG-02 Polishing
// (works line), STG-03 Installed (done mark).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inZones, workshop, refuses, same, plain, local, NOW } from './kit.mjs';

inZones(import.meta.url, ({ OM }) => {
  const ctx = { now: NOW, device: 'desktop' };
  const rows = (doc, from) => plain(doc.log.slice(from)).map(({ at, device, ...r }) => r);
  const statuses = (o) => Object.fromEntries(Object.entries(plain(o.stages)).map(([k, e]) => [k, e.status]));

  test('stage rules: requirements, skips, link and customer checks, and the automatic archive', () => {
    const { doc, order } = workshop(OM, { requirement: true });
    const o = order({ requirements: {} });
    const set = (stage, status, c = {}) => OM.setStage(doc, o.ref, stage, status, { ...ctx, ...c });
    same(plain(OM.orderState(doc, o)), { state: 'waiting', stage: 'STG-01', missing: ['REQ-01'] });
    refuses(doc, () => set('STG-02', 'doing'), 'E_ORD_REQUIREMENTS', 'REQ-01');
    OM.setRequirement(doc, o.ref, 'REQ-01', true, ctx);
    assert.equal(OM.orderState(doc, o).state, 'queued');

    const refusals = [
      ['STG-02', 'doing', {}, 'E_ORD_STAGE_SKIP', 'STG-01'],
      ['STG-03', 'done', {}, 'E_ORD_STAGE_SKIP', 'STG-01,STG-02'],
      ['STG-09', 'doing', {}, 'E_ORD_ITEM_NOT_FOUND', 'STG-09'],
      ['STG-01', 'started', {}, 'E_ORD_STATUS', 'started'],
    ];
    for (const [stage, status, c, code, detail] of refusals) refuses(doc, () => set(stage, status, c), code, detail);
    const mark = doc.log.length;
    same(plain(set('STG-02', 'doing', { confirmSkip: true })).changed, true);
    same(rows(doc, mark), [{ type: 'stage', ref: o.ref, stage: 'STG-02', from: 'todo', to: 'doing', skipped: ['STG-01'] }]);
    same(plain(set('STG-02', 'doing')), { changed: false, order: plain(o), archived: false });
    assert.equal(doc.log.length, mark + 1, 'the same status again writes no row');

    // A stage in work is never passed over.
    set('STG-01', 'doing');
    set('STG-03', 'done');
    set('STG-02', 'done');
    assert.equal(OM.orderState(doc, o).stage, 'STG-01');
    const last = set('STG-01', 'done', { now: '2026-03-11T08:00:00.000Z' });
    same([last.changed, last.archived, o.archived_at], [true, true, '2026-03-11T08:00:00.000Z']);
    same(rows(doc, doc.log.length - 2).map((r) => r.type), ['stage', 'archived']);
    refuses(doc, () => set('STG-01', 'todo'), 'E_ORD_ARCHIVED', o.ref);

    const undone = order({}, {});
    undone.link = { state: 'undone', at: NOW };
    refuses(doc, () => OM.setStage(doc, undone.ref, 'STG-01', 'doing', ctx), 'E_ORD_LINK_CANCELLED', undone.ref + ':undone');
    const nameless = order();
    nameless.customer = '';
    refuses(doc, () => OM.setStage(doc, nameless.ref, 'STG-01', 'doing', ctx), 'E_ORD_CUSTOMER', nameless.ref);
    // Back to todo needs no customer, link or requirement.
    undone.stages['STG-01'] = { status: 'doing', day: '2026-03-12', seq: 2 };
    OM.setStage(doc, undone.ref, 'STG-01', 'todo', ctx);
    same(plain(undone.stages['STG-01']), { status: 'todo', day: '2026-03-12', seq: 2 });
  });

  test('with no active stages an order is queued or waiting and never archives by itself', () => {
    const { doc, order } = workshop(OM);
    const o = order();
    for (const id of ['STG-01', 'STG-02', 'STG-03']) OM.updateItem(doc, 'stages', id, { active: false }, ctx);
    same(plain(OM.orderState(doc, o)), { state: 'queued', stage: null, missing: [] });
    refuses(doc, () => OM.setStage(doc, o.ref, 'STG-01', 'done', ctx), 'E_ORD_ITEM_NOT_FOUND', 'STG-01');
  });

  test('a batch that plans with one memo of day places gives every order the place planning one by one gives', () => {
    const run = (memo) => {
      const { doc, order } = workshop(OM);
      const c = memo ? { ...ctx, seqMemo: new Map() } : ctx;
      const days = ['2026-03-14', '2026-03-15', '2026-03-16'];
      const made = [];
      for (let i = 0; i < 40; i++) {
        const o = order({ customer: 'Hala ' + i });
        made.push(o);
        OM.setStageDay(doc, o.ref, i % 4 ? 'STG-01' : 'STG-02', days[i % 3], c);
        // The day's last place leaves: its order is archived, or moved to another day.
        const top = made[i - 1];
        if (i % 5 === 2 && !top.archived_at)
          for (const st of ['STG-01', 'STG-02', 'STG-03']) OM.setStage(doc, top.ref, st, 'done', { ...c, confirmSkip: true });
        if (i % 7 === 3 && !made[i - 2].archived_at) OM.setStageDay(doc, made[i - 2].ref, 'STG-01', days[(i + 1) % 3], c);
        if (i % 11 === 5) OM.setStageDay(doc, o.ref, 'STG-01', days[i % 3], c);
      }
      return plain(doc.orders.map((o) => [o.ref, o.archived_at, o.stages]));
    };
    const one = run(false);
    assert.ok(one.some(([, at]) => at) && one.some(([, , st]) => st['STG-01'] && st['STG-01'].seq > 3), 'places were taken and given up');
    same(run(true), one);
  });

  test('planning days: only lines and the cut column, queue positions at the end of the day', () => {
    const { doc, order } = workshop(OM);
    OM.updateItem(doc, 'stages', 'STG-01', { capacity_hours: null }, ctx); // the cut column keeps its days
    const [a, b, c] = [order(), order(), order()];
    const day = (o, d, stage = 'STG-01') => OM.setStageDay(doc, o.ref, stage, d, ctx).stages[stage];
    same(plain(day(a, '2026-03-14')), { status: 'todo', day: '2026-03-14', seq: 1 });
    b.stages['STG-01'] = { status: 'todo', day: '2026-03-14', seq: 4 };
    same(plain(day(c, '2026-03-14')), { status: 'todo', day: '2026-03-14', seq: 5 });
    const mark = doc.log.length;
    same(plain(day(c, '2026-03-14')).seq, 5, 'the same day keeps the place');
    assert.equal(doc.log.length, mark, 'an unchanged day writes no row');
    same(plain(day(c, '2026-03-15')).seq, 1);
    same(plain(day(c, '')), { status: 'todo', day: null });
    same(rows(doc, mark), [
      { type: 'day', ref: c.ref, stage: 'STG-01', day_from: '2026-03-14', day_to: '2026-03-15' },
      { type: 'day', ref: c.ref, stage: 'STG-01', day_from: '2026-03-15', day_to: null },
    ]);
    refuses(doc, () => day(a, '2026-03-14', 'STG-03'), 'E_ORD_NOT_LINE', 'STG-03');
    refuses(doc, () => day(a, '14/03/2026'), 'E_ORD_DATE', 'day');
  });

  test('reactivation: from the last stage with resume, or from the first without', () => {
    const { doc, order } = workshop(OM);
    const o = order();
    o.stages = { 'STG-01': { status: 'done', day: '2026-03-02', seq: 3 }, 'STG-02': { status: 'done', day: '2026-03-03', seq: 1 }, 'STG-03': { status: 'done', day: null } };
    o.archived_at = NOW;
    o.cancelled = { at: NOW, link: 'released' };
    o.link = { state: 'released', at: NOW };
    OM.reactivate(doc, o.ref, 'STG-02', { ...ctx, resume: true });
    same(plain(o.stages), { 'STG-01': { status: 'done', day: '2026-03-02', seq: 3 }, 'STG-02': { status: 'doing', day: '2026-03-03' }, 'STG-03': { status: 'todo', day: null } });
    same([o.archived_at, 'cancelled' in o, o.link.state, o.reactivations], [null, false, 'released', 1]);
    same(rows(doc, doc.log.length - 1), [{ type: 'reactivated', ref: o.ref, stage: 'STG-02' }]);
    refuses(doc, () => OM.reactivate(doc, o.ref, 'STG-01', ctx), 'E_ORD_NOT_ARCHIVED', o.ref);

    // An imported order without entries counts as done up to the chosen stage.
    const imp = order();
    imp.archived_at = NOW;
    OM.reactivate(doc, imp.ref, 'STG-02', ctx);
    same(statuses(imp), { 'STG-01': 'done', 'STG-02': 'todo', 'STG-03': 'todo' });
    o.archived_at = NOW;
    OM.reactivate(doc, o.ref, 'STG-01', ctx);
    same(plain(o.stages['STG-01']), { status: 'todo', day: null });
  });

  test('a re-cut on a Friday lands at the end of Saturday\'s cut queue', () => {
    const { doc, order } = workshop(OM);
    const friday = local(2026, 3, 13, 10);
    const [waiting, broken] = [order(), order()];
    OM.setStageDay(doc, waiting.ref, 'STG-01', '2026-03-14', ctx);
    broken.stages = { 'STG-01': { status: 'done', day: '2026-03-09', seq: 1 }, 'STG-02': { status: 'doing', day: '2026-03-10', seq: 2 } };
    broken.recut.pending = false;
    const mark = doc.log.length;
    OM.recut(doc, broken.ref, 'break', { now: friday, pieces: [{ label: 'P1', w: 60, h: 40, qty: 2 }, { label: 'x', w: 0, h: 3, qty: 1 }] });
    same(plain(broken.stages), { 'STG-01': { status: 'todo', day: '2026-03-14', seq: 2 }, 'STG-02': { status: 'todo', day: null }, 'STG-03': { status: 'todo', day: null } });
    same(plain(broken.recut), { count: 1, reasons: [{ at: friday, reason: 'break', stage: 'STG-01', from_archive: false, pieces: [{ label: 'P1', w: 60, h: 40, qty: 2 }] }], pending: true });
    same(rows(doc, mark), [
      { type: 'recut', ref: broken.ref, stage: 'STG-01', reason: 'break' },
      { type: 'day', ref: broken.ref, stage: 'STG-01', day_from: '2026-03-09', day_to: '2026-03-14' },
    ]);
    // Cutting it again clears the mark, and keeps the count.
    OM.setStage(doc, broken.ref, 'STG-01', 'done', ctx);
    same([broken.recut.pending, broken.recut.count], [false, 1]);

    // An archived order passes whatever its statuses; on a working day the day stays that day.
    const archived = order();
    archived.stages = { 'STG-01': { status: 'done', day: '2026-03-12', seq: 1 } };
    archived.archived_at = NOW;
    const m2 = doc.log.length;
    OM.recut(doc, archived.ref, 'measure', { now: local(2026, 3, 12, 23, 30) });
    same([archived.archived_at, archived.recut.reasons[0].from_archive, plain(archived.stages['STG-01'])], [null, true, { status: 'todo', day: '2026-03-12', seq: 1 }]);
    same(rows(doc, m2).map((r) => r.type), ['recut'], 'an unchanged cut day writes no day row');

    const fresh = order();
    refuses(doc, () => OM.recut(doc, fresh.ref, 'break', ctx), 'E_ORD_NOT_CUT', fresh.ref);
    refuses(doc, () => OM.recut(doc, broken.ref, 'wind', ctx), 'E_ORD_RECUT_REASON', 'wind');
    fresh.cancelled = { at: NOW, link: 'undone' };
    refuses(doc, () => OM.recut(doc, fresh.ref, 'break', ctx), 'E_ORD_CANCELLED', fresh.ref);
    OM.updateItem(doc, 'stages', 'STG-01', { load: 'works' }, ctx);
    refuses(doc, () => OM.recut(doc, broken.ref, 'break', ctx), 'E_ORD_NO_CUT_LINE');
  });

  test('re-cut sub-letters count like spreadsheet columns', () => {
    const cases = [[0, 'A'], [1, 'A'], [2, 'B'], [26, 'Z'], [27, 'AA'], [28, 'AB'], [52, 'AZ'], [53, 'BA'], [702, 'ZZ'], [703, 'AAA'], ['x', 'A'], [3.7, 'C']];
    for (const [n, want] of cases) assert.equal(OM.recutSubLabel(n), want, String(n));
  });

  test('the stock record of a re-cut: written over the last one, marked on undo, null when there is none', () => {
    const { doc, order } = workshop(OM);
    const o = order();
    const before = plain(doc);
    assert.equal(OM.recutStock(doc, o.ref, { approval_id: 'APR-0001', slabs: 1 }, ctx), null);
    assert.equal(OM.recutStockUndone(doc, o.ref, 'APR-0001', ctx), null);
    same(doc, before);
    o.stages['STG-01'] = { status: 'done', day: null };
    OM.recut(doc, o.ref, 'defect', ctx);
    OM.recutStock(doc, o.ref, { approval_id: 'APR-0001', slabs: 'two', sub: 'A' }, ctx);
    const e = OM.recutStock(doc, o.ref, { approval_id: 'APR-0002', slabs: 2, offcuts: 1, sub: 'B', lots: { 'BG-L0001': 2 }, offcut_codes: ['BG-R0004'] }, ctx);
    same(plain(e.stock), { approval_id: 'APR-0002', slabs: 2, offcuts: 1, at: NOW, sub: 'B', lots: { 'BG-L0001': 2 }, offcut_codes: ['BG-R0004'], pieces: null });
    assert.equal(OM.recutStockUndone(doc, o.ref, 'APR-0001', ctx), null, 'the record of APR-0001 was written over');
    const later = '2026-03-11T07:00:00.000Z';
    assert.equal(OM.recutStockUndone(doc, o.ref, 'APR-0002', { now: later }), e);
    same([e.stock.undone, e.stock.undone_at], [true, later]);
    assert.equal(OM.recutStockUndone(doc, o.ref, 'APR-0002', ctx), null, 'an undo is marked once');
    same(rows(doc, doc.log.length - 3), [
      { type: 'recut_stock', ref: o.ref, approval_id: 'APR-0001', slabs: 0 },
      { type: 'recut_stock', ref: o.ref, approval_id: 'APR-0002', slabs: 2 },
      { type: 'recut_stock_undone', ref: o.ref, approval_id: 'APR-0002' },
    ]);
  });

  test('stored plans stay under 3,000,000 UTF-16 units, the oldest archived text going first', () => {
    const { doc, order } = workshop(OM);
    const [live, oldArch, newArch] = [order(), order(), order()];
    const stats = { cut_m: 12.345, slabs: 2, kind: 'granite', thickness: 2, machine: 'bridge_saw', pieces: 'six' };
    OM.setPlan(doc, oldArch.ref, { text: 'ب'.repeat(1000000), stats }, { now: '2026-03-01T08:00:00.000Z' });
    OM.setPlan(doc, newArch.ref, { text: 'x'.repeat(1000000), stats }, { now: '2026-03-02T08:00:00.000Z' });
    oldArch.archived_at = newArch.archived_at = NOW;
    same(plain(oldArch.plan_stats), { cut_m: 12.35, slabs: 2, kind: 'granite', thickness: 2, machine: 'bridge_saw', pieces: null });
    OM.setPlan(doc, live.ref, { text: '😀'.repeat(500000), stats }, ctx); // 1,000,000 units: exactly at the cap
    assert.equal(oldArch.plan.length + newArch.plan.length + live.plan.length, 3000000);
    assert.equal(OM.trimPlans(doc), 0);
    newArch.plan += 'y';
    assert.equal(OM.trimPlans(doc), 1);
    same(['plan' in oldArch, oldArch.plan_trimmed, typeof newArch.plan, typeof live.plan, oldArch.plan_stats.slabs], [false, true, 'string', 'string', 2]);
    // A live plan goes only when the archived texts are not enough.
    OM.setPlan(doc, live.ref, { text: 'z'.repeat(2500000) }, ctx);
    same([typeof newArch.plan, newArch.plan_trimmed, live.plan.length, 'plan_trimmed' in live], ['undefined', true, 2500000, false]);
    OM.setPlan(doc, live.ref, { text: '' }, ctx);
    same(['plan' in live, live.plan_ref, live.plan_at], [false, live.ref, NOW]);
    refuses(doc, () => OM.setPlan(doc, oldArch.ref, { text: 'p' }, ctx), 'E_ORD_ARCHIVED', oldArch.ref);
  });

  test('stock link, cancelling, move-out and review flags', () => {
    const { doc, order } = workshop(OM);
    const o = order();
    const mark = doc.log.length;
    assert.equal(OM.setLink(doc, o.ref, 'approved', ctx).changed, true);
    assert.equal(OM.setLink(doc, o.ref, 'approved', ctx).changed, false);
    assert.equal(doc.log.length, mark + 1);
    refuses(doc, () => OM.setLink(doc, o.ref, 'cancelled', ctx), 'E_ORD_STATUS', 'cancelled');
    refuses(doc, () => OM.cancelOrder(doc, o.ref, ctx), 'E_ORD_NOT_CANCELLABLE', o.ref + ':approved');
    const plain0 = order();
    refuses(doc, () => OM.cancelOrder(doc, plain0.ref, ctx), 'E_ORD_NOT_CANCELLABLE', plain0.ref + ':none');
    OM.setLink(doc, o.ref, 'undone', ctx);
    OM.cancelOrder(doc, o.ref, ctx);
    same([plain(o.cancelled), o.archived_at], [{ at: NOW, link: 'undone' }, NOW]);

    const started = order({ value: 300 });
    started.stages['STG-02'] = { status: 'doing', day: null };
    refuses(doc, () => OM.moveOut(doc, started.ref, 'moved_to_rsv', ctx), 'E_ORD_STARTED', started.ref);
    refuses(doc, () => OM.moveOut(doc, started.ref, 'lost', ctx), 'E_ORD_STATUS', 'lost');
    refuses(doc, () => OM.moveOut(doc, o.ref, 'moved_to_rsv', ctx), 'E_ORD_ARCHIVED', o.ref);
    const counters = plain(doc.counters);
    assert.equal(OM.moveOut(doc, plain0.ref, 'moved_to_rsv', { ...ctx, rsv: 'RSV-2026-0004' }), plain0);
    same([OM.findOrder(doc, plain0.ref), plain(doc.counters)], [null, counters]);
    same(plain(doc.deleted), [{ kind: 'order', ref: plain0.ref, customer: 'Hala', m2: 4, value: null, at: NOW, device: 'desktop', reason: 'moved_to_rsv', rsv: 'RSV-2026-0004' }]);
    same(rows(doc, doc.log.length - 1), [{ type: 'moved_out', ref: plain0.ref, reason: 'moved_to_rsv', link: 'RSV-2026-0004' }]);
    OM.flagReview(doc, started.ref, 'started_reserved', ctx);
    same(plain(started.review), { reason: 'started_reserved', at: NOW });
  });

  test('the year close carries the live orders only and leaves its source untouched; reopening checks what changed since', () => {
    const { doc, order } = workshop(OM);
    const live = order({ rsv_ref: 'RSV-2026-0009' });
    const gone = order();
    gone.archived_at = local(2026, 12, 30, 18);
    OM.setStage(doc, live.ref, 'STG-01', 'doing', ctx);
    OM.purgeOrder(doc, order().ref, ctx);
    const source = plain(doc);
    const closeAt = local(2026, 12, 31, 20);
    const r = OM.closeYear(doc, { year: 2026, newYear: 2027, now: closeAt, rsvMap: { 'RSV-2026-0009': 'RSV-2027-0001' } });
    same(doc, source);
    same([r.carried, r.archived], [1, 1]);
    const next = r.next;
    same(next.orders.map((o) => [o.ref, o.rsv_ref, o.rsv_ref_carried_from]), [[live.ref, 'RSV-2027-0001', 'RSV-2026-0009']]);
    assert.ok(next.log.length > 0 && next.log.every((e) => e.ref === live.ref));
    same(['deleted' in next, next.meta.year, plain(next.meta.opened_from)], [false, 2027, { year: 2026, at: closeAt }]);
    same([next.meta.legacy_imported_at, next.meta.rsv_migrated_at], [closeAt, closeAt]);
    assert.equal(OM.peekRef(next, closeAt), 'ORD-2027-0001', 'the new year\'s first number even before the clock turns');
    assert.equal(OM.validate(next).ok, true);

    same(plain(OM.reopenDiff(next, doc)), { ok: true, why: [] });
    same(plain(OM.reopenDiff(doc, null)), { ok: false, why: [{ code: 'not_opened', n: 0 }] });
    const edited = OM.clone(next);
    OM.updateOrder(edited, live.ref, { notes: 'changed' }, { now: local(2027, 1, 3, 9) });
    OM.updateItem(edited, 'stages', 'STG-02', { name_en: 'Polish' }, { now: local(2027, 1, 3, 9) });
    same(plain(OM.reopenDiff(edited, doc)), { ok: false, why: [{ code: 'changed', n: 1 }, { code: 'lists', n: 0 }] });
    const logged = OM.clone(next);
    OM.setLink(logged, live.ref, 'approved', { now: local(2027, 1, 3, 9) });
    OM.createOrder(logged, { customer: 'New' }, { now: local(2027, 1, 3, 9) });
    OM.purgeOrder(logged, 'ORD-2027-0001', { now: local(2027, 1, 3, 10) });
    // No order was edited (a link leaves the order's own time): the rows tell.
    same(plain(OM.reopenDiff(logged, doc)).why, [{ code: 'changed', n: 2 }, { code: 'deleted', n: 1 }]);
  });

  test('deleting with the manager code: orders leave a row, used items cannot go', () => {
    const { doc, order } = workshop(OM, { requirement: true });
    const o = order({ type_id: 'TYP-01', requirements: { 'REQ-01': true }, value: 120 });
    o.stages['STG-03'] = { status: 'todo', day: null };
    o.archived_at = NOW;
    const cases = [['stages', 'STG-03'], ['requirements', 'REQ-01'], ['order_types', 'TYP-01']];
    for (const [list, id] of cases) {
      same(plain(OM.itemUsers(doc, list, id)), [o.ref], list);
      refuses(doc, () => OM.purgeItem(doc, list, id, ctx), 'E_ORD_ITEM_IN_USE', o.ref);
    }
    same(plain(OM.itemUsers(doc, 'reps', 'REP-01')), []);
    refuses(doc, () => OM.itemUsers(doc, 'colours', 'X'), 'E_ORD_LIST', 'colours');
    refuses(doc, () => OM.purgeItem(doc, 'reps', 'REP-07', ctx), 'E_ORD_ITEM_NOT_FOUND', 'REP-07');
    const rowsBefore = doc.log.length;
    OM.purgeOrder(doc, o.ref, ctx);
    same(plain(doc.deleted), [{ kind: 'order', ref: o.ref, customer: 'Hala', m2: 4, value: 120, at: NOW, device: 'desktop' }]);
    same([doc.log.length, OM.history(doc, o.ref).length], [rowsBefore, 1]);
    OM.purgeItem(doc, 'stages', 'STG-03', ctx);
    same(plain(doc.deleted.at(-1)), { kind: 'item', ref: 'تركيب · STG-03', list: 'stages', at: NOW, device: 'desktop' });
  });
});
