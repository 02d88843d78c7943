// Planning views and reports: day queues, hours and day loads, the board's
// order, working weeks, the summary board, the archive search and the
// period report. Stages of the workshop: STG-01 Cutting (cut line, 8 h),
// STG-02 Polishing (works line, 6 h), STG-03 Installed (done mark).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inZones, workshop, refuses, same, plain, local, NOW } from './kit.mjs';

inZones(import.meta.url, ({ OM }) => {
  const ctx = { now: NOW };
  const refs = (list) => plain(list).map((o) => o.ref);
  const onDay = (o, stage, day, seq, status = 'todo') => {
    o.stages[stage] = seq === undefined ? { status, day } : { status, day, seq };
    return o;
  };

  test('a day queue lists numbered positions first, then the rest by number; moving renumbers it', () => {
    const { doc, order } = workshop(OM);
    const [a, b, c, d, gone] = [order(), order(), order(), order(), order()];
    onDay(a, 'STG-01', '2026-03-14', 2);
    onDay(b, 'STG-01', '2026-03-14');
    onDay(c, 'STG-01', '2026-03-14', 1);
    onDay(d, 'STG-01', '2026-03-14');
    onDay(gone, 'STG-01', '2026-03-14', 0).archived_at = NOW;
    same(refs(OM.dayQueue(doc, 'STG-01', '2026-03-14')), [c.ref, a.ref, b.ref, d.ref]);
    const before = plain(doc);
    assert.equal(OM.moveInDay(doc, d.ref, 'STG-01', 1, ctx), false);
    assert.equal(OM.moveInDay(doc, c.ref, 'STG-01', -1, ctx), false);
    same(doc, before, 'nothing moves at either end');
    assert.equal(OM.moveInDay(doc, a.ref, 'STG-01', -1, { now: '2026-03-11T06:00:00.000Z' }), true);
    same(refs(OM.dayQueue(doc, 'STG-01', '2026-03-14')), [a.ref, c.ref, b.ref, d.ref]);
    same([a, c, b, d].map((o) => plain(o.stages['STG-01'])), [1, 2, 3, 4].map((seq) => ({ status: 'todo', day: '2026-03-14', seq })));
    same([a.updated_at, c.updated_at, doc.meta.updated_at], ['2026-03-11T06:00:00.000Z', NOW, '2026-03-11T06:00:00.000Z']);
    const unplanned = order();
    refuses(doc, () => OM.moveInDay(doc, unplanned.ref, 'STG-01', 1, ctx), 'E_ORD_DATE', 'day');
    refuses(doc, () => OM.moveInDay(doc, gone.ref, 'STG-01', 1, ctx), 'E_ORD_ARCHIVED', gone.ref);
  });

  test('hours of an order: exact from the plan, estimated from square metres, works with missing times listed', () => {
    const { doc, order } = workshop(OM);
    const cut = OM.findItem(doc, 'stages', 'STG-01');
    const polish = OM.findItem(doc, 'stages', 'STG-02');
    const o = order({ m2: 5, works: { 'TRT-001': 12, 'TRT-002': 3, 'TRT-003': 7 } });
    o.plan_stats = { cut_m: 120, slabs: 3, kind: 'granite', thickness: 2, machine: 'bridge_saw', pieces: 6 };
    const speedFor = (kind, t, m) => (kind === 'granite' && t === 2 && m === 'bridge_saw' ? 2 : null);
    const minutes = { 'TRT-001': 5, 'TRT-002': 0 };
    const cases = [
      ['plan with a known speed', cut, { speedFor, slabLoadMin: 10 }, { hours: 1.5, estimated: false, missing: [], fromPlan: true }],
      ['plan, slab loading not a number', cut, { speedFor, slabLoadMin: 'x' }, { hours: 1, estimated: false, missing: [], fromPlan: true }],
      ['no speed for its kind', cut, { speedFor: () => null, slabLoadMin: 10 }, { hours: 1, estimated: true, missing: [], fromPlan: false }],
      ['no speed at all', cut, {}, { hours: 1, estimated: true, missing: [], fromPlan: false }],
      ['works, one time missing, one of 0', polish, {}, { hours: 1, estimated: true, missing: ['TRT-003'], fromPlan: false }],
      ['no stage', null, {}, { hours: 0, estimated: false, missing: [], fromPlan: false }],
    ];
    for (const [name, stage, c, want] of cases) same(OM.orderHours(doc, o, stage, minutes, c), want, name);
    doc.settings.cut_min_per_m2 = 30;
    same(OM.orderHours(doc, o, 'STG-01', {}, {}).hours, 2.5);
    doc.settings.cut_min_per_m2 = 0;
    same(OM.orderHours(doc, o, 'STG-01', {}, {}).hours, 1, 'a setting that is not above 0 counts as 12');
  });

  test('day loads count archived orders on their day, never cancelled ones, against the capacity', () => {
    const { doc, order } = workshop(OM);
    const monday = '2026-03-16';
    onDay(order({ m2: 20 }), 'STG-01', monday, 1);
    onDay(order({ m2: 19.5, works: { 'TRT-009': 2 } }), 'STG-01', monday, 2);
    const cutThere = onDay(order({ m2: 0.55 }), 'STG-01', monday, 3, 'done');
    cutThere.archived_at = NOW;
    const cancelled = onDay(order({ m2: 100 }), 'STG-01', monday);
    Object.assign(cancelled, { archived_at: NOW, cancelled: { at: NOW, link: 'undone' } });
    // 40.05 m² at 12 minutes each is 8.01 hours on a line of 8.
    same(OM.dayLoad(doc, 'STG-01', monday, {}, {}), { hours: 8.01, capacity: 8, over: true, estimated: true, missing: [], m2: 40.05, count: 2 });
    cutThere.m2 = 0.5;
    same(plain(OM.dayLoad(doc, 'STG-01', monday, {}, {})).hours, 8);
    assert.equal(OM.dayLoad(doc, 'STG-01', monday, {}, {}).over, false, 'a full day is not over');
    onDay(order({ works: { 'TRT-001': 30, 'TRT-002': 1 } }), 'STG-02', monday);
    onDay(order({ works: { 'TRT-002': 4 } }), 'STG-02', monday);
    same(OM.dayLoad(doc, 'STG-02', monday, { 'TRT-001': 4 }, {}), { hours: 2, capacity: 6, over: false, estimated: true, missing: ['TRT-002'], m2: 8, count: 2 });
    same(OM.dayLoad(doc, 'STG-03', monday, {}, {}), { hours: 0, capacity: null, over: false, estimated: false, missing: [], m2: 0, count: 0 });
    same(OM.dayLoad(doc, 'STG-77', monday, {}, {}), { hours: 0, capacity: null, over: false, estimated: false, missing: [], m2: 0, count: 0 });
  });

  test('the board sorts by group, then due date (none last), then number', () => {
    const { doc, order } = workshop(OM);
    const marble = order({ material_name: 'Marble', thickness: 2, due_date: '2026-03-20' });
    const granite3 = order({ material_name: 'Granite', thickness: 3 });
    const graniteSoon = order({ material_name: 'Granite', thickness: 3, due_date: '2026-03-12' });
    const byId = order({ material_id: 'MAT-004', due_date: '2026-03-12' });
    const none = order({ due_date: '2026-03-30' });
    same([OM.groupKey(marble), OM.groupKey(byId), OM.groupKey(none)], ['Marble|2', 'MAT-004|', '|']);
    const list = [marble, granite3, graniteSoon, byId, none];
    same(refs(OM.sortBoard(list)), refs([graniteSoon, byId, marble, none, granite3]));
    // Group keys compare as text: "Granite|3" < "MAT-004|" < "Marble|2" < "|".
    same(refs(OM.sortBoard(list, { group: true })), refs([graniteSoon, granite3, byId, marble, none]));
    same(refs(list), refs([marble, granite3, graniteSoon, byId, none]), 'the list given stays as it was');
    assert.equal(doc.orders.length, 5);
  });

  test('working days of a week step by calendar days', () => {
    const cases = [
      ['Saturday week, Friday anchor', {}, '2026-03-13', ['2026-03-07', '2026-03-08', '2026-03-09', '2026-03-10', '2026-03-11', '2026-03-12']],
      ['Saturday week, Saturday anchor', {}, '2026-03-14', ['2026-03-14', '2026-03-15', '2026-03-16', '2026-03-17', '2026-03-18', '2026-03-19']],
      // Santiago's clocks skip the midnight of 6 September 2026.
      ['across a summer-time change', { week_start: 6 }, '2026-09-10', ['2026-09-05', '2026-09-06', '2026-09-07', '2026-09-08', '2026-09-09', '2026-09-10']],
      ['Sunday week of 5, Wednesday anchor', { week_start: 0, week_days: 5 }, '2026-03-11', ['2026-03-08', '2026-03-09', '2026-03-10', '2026-03-11', '2026-03-12']],
      ['9 days is a week', { week_start: 1, week_days: 9 }, '2026-12-31', ['2026-12-28', '2026-12-29', '2026-12-30', '2026-12-31', '2027-01-01', '2027-01-02', '2027-01-03']],
      ['0 days is the default', { week_days: 0, week_start: 'x' }, '2026-04-01', ['2026-03-28', '2026-03-29', '2026-03-30', '2026-03-31', '2026-04-01', '2026-04-02']],
      ['a local time anchors its local day', {}, new Date(local(2026, 3, 14, 0, 30)), ['2026-03-14', '2026-03-15', '2026-03-16', '2026-03-17', '2026-03-18', '2026-03-19']],
      ['a local time on the day of the change', {}, new Date(local(2026, 9, 6, 12)), ['2026-09-05', '2026-09-06', '2026-09-07', '2026-09-08', '2026-09-09', '2026-09-10']],
    ];
    for (const [name, settings, anchor, want] of cases) same(OM.weekDays(settings, anchor), want, name);
    const today = OM.dayKey(new Date());
    for (const bad of ['2026-13-45x', undefined, 'next week']) {
      const week = plain(OM.weekDays({ week_days: 7 }, bad));
      assert.ok(week.includes(today) && week.length === 7, String(bad));
    }
  });

  test('the summary board counts states, day loads with archived cuts, works, reps, types and late orders', () => {
    const { doc, order } = workshop(OM);
    OM.updateItem(doc, 'stages', 'STG-03', { active: false }, ctx);
    const done = order({ m2: 1.1, value: 100.105, rep_id: 'REP-01', works: { 'TRT-001': 0.1 } });
    onDay(done, 'STG-01', '2026-03-14', 1, 'done');
    done.stages['STG-02'] = { status: 'done', day: null };
    done.stages['STG-03'] = { status: 'todo', day: null };
    const doing = onDay(order({ m2: 2.2, type_id: 'TYP-01', due_date: '2026-03-09', works: { 'TRT-001': 0.2 } }), 'STG-01', '2026-03-14', 2, 'doing');
    const fresh = order({ m2: 3.3, due_date: '2026-03-10' });
    const archived = onDay(order({ m2: 0.4 }), 'STG-01', '2026-03-14', 3, 'done');
    archived.archived_at = NOW;
    const cancelled = onDay(order({ m2: 50 }), 'STG-01', '2026-03-14');
    Object.assign(cancelled, { archived_at: NOW, cancelled: { at: NOW, link: 'released' } });
    const s = plain(OM.summary(doc, undefined, ctx));
    same(s, {
      count: 3, m2: 6.6, value: 100.11, finished: 1, inProgress: 1, notStarted: 1,
      stages: { 'STG-01': { todo: 1, doing: 1, done: 1 }, 'STG-02': { todo: 2, doing: 0, done: 1 } },
      dayLoad: { 'STG-01': { '2026-03-14': 3.7 }, 'STG-02': {} },
      works: { 'TRT-001': 0.3 }, reps: { 'REP-01': 1, '': 2 }, types: { '': 2, 'TYP-01': 1 }, late: 1,
    });
    assert.equal(OM.summary(doc, [archived], ctx).dayLoad['STG-01']['2026-03-14'], 0.4, 'an archived order given is counted once');
    for (const id of ['STG-01', 'STG-02']) OM.updateItem(doc, 'stages', id, { active: false }, ctx);
    same(plain(OM.summary(doc, [done, doing, fresh], ctx)).notStarted, 3, 'with no active stages nothing is finished');
    assert.equal(fresh.archived_at, null);
  });

  test('the archive search matches text and phone digits, Arabic-Indic ones too, newest number first', () => {
    const { doc, order } = workshop(OM);
    const a = order({ customer: 'Ahmad Stone', phone: '079 1234567', date: '2026-03-01', rep_id: 'REP-01' });
    const b = order({ customer: 'نور', phone: '٠٧٧٥٥٥١٢٣', notes: 'Villa 79', date: '2026-03-05', type_id: 'TYP-01' });
    const c = order({ customer: 'Kareem', shop_ref: 'K-17', date: '2026-02-20', material_id: 'MAT-002' });
    c.archived_at = NOW;
    const cases = [
      ['0791', {}, [a]],
      ['٠٧٩١', {}, [a]],
      ['077-555', {}, [b]],
      ['79', {}, [b, a]],
      // Two digits match only as text: "91" runs across the blank of a's phone.
      ['91', {}, []],
      ['k-17', {}, [c]],
      [' AHMAD ', {}, [a]],
      ['', { archived: true }, [c]],
      ['', { archived: false }, [b, a]],
      ['', { from: '2026-03-01', to: '2026-03-05' }, [b, a]],
      ['', { to: '2026-02-28' }, [c]],
      ['', { rep_id: 'REP-01' }, [a]],
      ['', { type_id: 'TYP-01' }, [b]],
      ['', { material_id: 'MAT-002' }, [c]],
    ];
    for (const [q, f, want] of cases) same(refs(OM.search(doc, { q, ...f })), refs(want), `${q} ${JSON.stringify(f)}`);
  });

  test('the period report takes archive times by their local day and counts delivery days on the calendar', () => {
    const { doc, order } = workshop(OM);
    const arch = (fields, at, extra = {}) => Object.assign(order(fields), { archived_at: at }, extra);
    arch({ date: '2026-09-28', m2: 2.5, value: 10.005, material_name: 'Galaxy', rep_id: 'REP-01' }, local(2026, 9, 30, 23, 59));
    arch({ date: '2026-09-03', m2: 1, value: 5, due_date: '2026-09-04', type_id: 'TYP-01' }, local(2026, 9, 10, 9),
      { recut: { count: 2, reasons: [{ reason: 'break' }, { reason: 'measure' }] } });
    arch({ date: '2026-09-20', m2: 9 }, local(2026, 9, 15, 9)); // dated after its archive day
    arch({ date: '2026-09-01', m2: 50, value: 900 }, local(2026, 9, 12, 9), { cancelled: { at: NOW, link: 'undone' } });
    const unreadable = arch({ m2: 0.5 }, local(2026, 9, 2, 9));
    unreadable.date = 'soon';
    const october = arch({ date: '2026-09-30', m2: 4 }, local(2026, 10, 1, 0, 30));
    order({ m2: 7 });

    const sep = plain(OM.periodReport(doc, '2026-09-01', '2026-09-30'));
    same(sep, {
      from: '2026-09-01', to: '2026-09-30', count: 4, cancelled: 1, m2: 13, value: 15.01,
      byMaterial: { Galaxy: { count: 1, m2: 2.5, value: 10.01 }, '': { count: 3, m2: 10.5, value: 5 } },
      byType: { '': { count: 3, m2: 12, value: 10.01 }, 'TYP-01': { count: 1, m2: 1, value: 5 } },
      byRep: { 'REP-01': { count: 1, m2: 2.5, value: 10.01 }, '': { count: 3, m2: 10.5, value: 5 } },
      recuts: 2, recutReasons: { break: 1, measure: 1 }, avgDays: 3, late: 1, daysSum: 9, daysN: 3,
    });
    const oct = plain(OM.periodReport(doc, '2026-10-01', '2026-10-31'));
    same([oct.count, oct.m2, oct.daysSum], [1, 4, 1]);
    same(plain(OM.periodReport(doc, null, null, { sinceISO: october.archived_at })).count, 1);
    same(plain(OM.periodReport(doc, null, null, { untilISO: october.archived_at })).count, 4);
    same(plain(OM.periodReport(doc)).from, null);
  });

  test('merging two reports sums everything and averages the summed days', () => {
    const row = (count, m2, value) => ({ count, m2, value });
    const a = { from: '2026-01-01', to: '2026-12-31', count: 3, cancelled: 1, m2: 0.105, value: 10, byMaterial: { G: row(3, 0.105, 10) },
      byType: {}, byRep: { '': row(3, 0.105, 10) }, recuts: 1, recutReasons: { break: 1 }, avgDays: 2, late: 1, daysSum: 6, daysN: 3, years: [2026] };
    const b = { from: '2027-01-01', to: null, count: 1, cancelled: 0, m2: 0.1, value: 5.5, byMaterial: { G: row(1, 0.1, 5.5), M: row(1, 1, 1) },
      byType: { 'TYP-01': row(1, 0.1, 5.5) }, byRep: {}, recuts: 2, recutReasons: { break: 1, defect: 1 }, avgDays: 10, late: 0, daysSum: 10, daysN: 1 };
    same(plain(OM.mergeReports(a, b)), {
      from: '2026-01-01', to: '2026-12-31', count: 4, cancelled: 1, m2: 0.21, value: 15.5,
      byMaterial: { G: row(4, 0.21, 15.5), M: row(1, 1, 1) }, byType: { 'TYP-01': row(1, 0.1, 5.5) }, byRep: { '': row(3, 0.11, 10) },
      recuts: 3, recutReasons: { break: 2, defect: 1 }, avgDays: 4, late: 1, daysSum: 16, daysN: 4, years: [2026],
    });
    same(plain(OM.mergeReports({ daysN: 0 }, { daysN: 0 })).avgDays, null);
  });
});
