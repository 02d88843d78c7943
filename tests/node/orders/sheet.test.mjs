// The schedule model shared by the screen, the print and the workbook, and
// the week board's rows and loads. Workshop: STG-01 Cutting (cut line, 8 h),
// STG-02 Polishing (works line, 6 h), STG-03 Installed (done mark); the week
// of 2026-03-10 runs Saturday 7 to Thursday 12.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inZones, workshop, same, plain } from './kit.mjs';

inZones(import.meta.url, ({ OM }) => {
  const refs = (list) => plain(list).map((o) => o.ref);
  const cutOn = (o, day) => { o.stages['STG-01'] = { status: 'todo', day, seq: 1 }; return o; };
  const TREATMENTS = [{ id: 'TRT-002', name_en: 'Bevel' }, { id: 'TRT-001', name_en: 'Polish' }, { id: 'TRT-009', name_en: 'Unused' }];

  test('the schedule sorts by cut day with undated orders last, then by number, and totals each column', () => {
    const { doc, order } = workshop(OM);
    const late = order({ m2: 1.005, value: 100, works: { 'TRT-001': 2.5, 'GONE-7': 1 } });
    const b = cutOn(order({ m2: 2.25, works: { 'TRT-002': 1 } }), '2026-03-11');
    const a = cutOn(order({ m2: 3, value: 50.125 }), '2026-03-11');
    const first = cutOn(order({ m2: 0.5 }), '2026-03-08');
    const outside = cutOn(order({ m2: 7 }), '2026-03-20');
    order({ m2: 9 }).archived_at = '2026-03-09T10:00:00.000Z';
    // a was created after b but gets the lower number: the number decides, not the creation.
    [a.ref, b.ref] = [b.ref, a.ref];
    const m = OM.sheetModel(doc, { treatments: TREATMENTS, anchor: '2026-03-10' });
    same(refs(m.rows), [first.ref, a.ref, b.ref, outside.ref, late.ref]);
    same(m.days, ['2026-03-07', '2026-03-08', '2026-03-09', '2026-03-10', '2026-03-11', '2026-03-12']);
    same(m.works, ['TRT-002', 'TRT-001', 'GONE-7'], 'stock order first, then ids the stock file does not know');
    same(plain(m.totals), {
      m2: 13.76, value: 150.13, hasValue: true,
      days: { '2026-03-07': 0, '2026-03-08': 0.5, '2026-03-09': 0, '2026-03-10': 0, '2026-03-11': 5.25, '2026-03-12': 0 },
      works: { 'TRT-002': 1, 'TRT-001': 2.5, 'GONE-7': 1 },
    });
  });

  test('without an active cut stage there are no day columns; hidden stages leave the sheet', () => {
    const { doc, order } = workshop(OM);
    cutOn(order(), '2026-03-11');
    OM.updateItem(doc, 'stages', 'STG-01', { active: false });
    const m = OM.sheetModel(doc, { anchor: '2026-03-10' });
    same([m.cut, m.days, plain(m.stages).map((s) => s.id)], [null, [], ['STG-02', 'STG-03']]);
    assert.equal(m.rows.length, 1);
  });

  test('the week board filters its rows but loads every order of the line', () => {
    const { doc, order } = workshop(OM);
    const kitchen = cutOn(order({ m2: 10, type_id: 'TYP-01', due_date: '2026-03-20' }), '2026-03-11');
    const other = cutOn(order({ m2: 20, due_date: '2026-03-12' }), '2026-03-11');
    const started = order({ m2: 1, type_id: 'TYP-01' });
    started.stages['STG-01'] = { status: 'done', day: null };
    started.stages['STG-02'] = { status: 'doing', day: null };
    const all = OM.boardModel(doc, { line: 'STG-01', anchor: '2026-03-10' });
    same(refs(all.rows), [other.ref, kitchen.ref, started.ref], 'by due date, none last');
    const typed = OM.boardModel(doc, { type: 'TYP-01', line: 'STG-01', anchor: '2026-03-10' });
    same(refs(typed.rows), [kitchen.ref, started.ref]);
    same(plain(typed.loads), plain(all.loads));
    same([all.loads['2026-03-11'].m2, all.loads['2026-03-11'].hours, all.loads['2026-03-11'].over], [30, 6, false]);
    same(refs(OM.boardModel(doc, { stage: 'STG-02' }).rows), [started.ref], 'the derived current stage');
    same(plain(OM.boardModel(doc, { anchor: '2026-03-10' }).loads), {}, 'no line, no loads');
  });

  test('the line falls back to the first stage with a capacity', () => {
    const { doc } = workshop(OM);
    const cases = [['STG-02', 'STG-02'], ['STG-03', 'STG-01'], ['', 'STG-01'], ['STG-99', 'STG-01']];
    for (const [chosen, want] of cases) assert.equal(OM.lineOf(doc, chosen).id, want, chosen);
    for (const id of ['STG-01', 'STG-02']) OM.updateItem(doc, 'stages', id, { capacity_hours: '' });
    assert.equal(OM.lineOf(doc, 'STG-01'), null);
  });
});
