// The schedule import on its own: the text rules of cells and heads, the
// reading of a workshop sheet into ready, warned, rejected and duplicate
// rows, and the creation of the orders from the user's decisions.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from '../../lib/page-core.mjs';
import { handWorkbook, textCell } from '../../lib/hand-workbook.mjs';
import { stockFiles } from '../../lib/stock-page.mjs';
import { zoneRunner } from '../stock/kit.mjs';
import { pageFiles, workshop, refuses, same, plain, NOW } from './kit.mjs';

const load = () => {
  const page = loadPage(['core/seam', 'core/xlsx', ...stockFiles(), ...pageFiles('orders'), 'orders/import']);
  return { OM: page.run('window.Brelvano.Orders'), OI: page.run('window.Brelvano.OrdersImport'), X: page.run('window.Brelvano.Xlsx') };
};

zoneRunner(load)(import.meta.url, ({ OM, OI, X }) => {
  const MATERIALS = [{ id: 'MAT-001', name_ar: 'جالاكسي', name_en: 'Galaxy' }];
  const TREATMENTS = [{ id: 'TRT-001', name_ar: 'تلميع', name_en: 'Polish' }];
  const ctx = { materials: MATERIALS, treatments: TREATMENTS, now: NOW };

  test('cells and heads read as the workshop writes them', () => {
    const cases = [
      ['dateOf', 46267, '2026-09-02'], ['dateOf', 46267.6, '2026-09-02'], ['dateOf', 19999, null], ['dateOf', '', null],
      ['dateOf', '29/8/26', '2026-08-29'], ['dateOf', '31/2/2026', null], ['dateOf', '2026.9.2', '2026-09-02'],
      ['dateOf', '٢/٩/٢٠٢٦', '2026-09-02'], ['dateOf', '1/2/20265', null],
      ['num', '12,5', 12.5], ['num', ' ٣ ', 3], ['num', 'abc', null], ['num', '', null], ['num', 7, 7],
      ['symbol', '✓', 'done'], ['symbol', 'OK', 'done'], ['symbol', '*', 'doing'], ['symbol', 'wip', 'doing'],
      ['symbol', '❌', 'todo'], ['symbol', '', 'todo'], ['symbol', '?', null],
      ['fieldOf', 'Quantity m²', 'm2'], ['fieldOf', 'الكمية م²', 'm2'], ['fieldOf', 'نوع الطلبية', 'type'],
      ['fieldOf', 'النوع والسماكة', 'material'], ['fieldOf', 'Order no.', 'shop_no'], ['fieldOf', 'رقم الطلبيّة', 'shop_no'],
      ['fieldOf', 'Sales rep', 'rep'], ['fieldOf', 'Polish', null], ['fieldOf', '  ', null],
      ['dayHeader', 'Saturday\r\n12/9', { d: 12, m: 9, weekday: 6, label: 'Saturday 12/9' }],
      ['dayHeader', 'Sat 12/9', { d: 12, m: 9, weekday: 6, label: 'Sat 12/9' }],
      ['dayHeader', 'الأربعاء  ٩ / ٩', { d: 9, m: 9, weekday: 3, label: 'الأربعاء ٩ / ٩' }],
      ['dayHeader', 'sun 013/9', { d: 13, m: 9, weekday: 0, label: 'sun 013/9' }],
      ['dayHeader', '12/9', null], ['dayHeader', 'Name 12/9', null], ['dayHeader', 'Date', null],
    ];
    for (const [fn, input, want] of cases) same(OI[fn](input), want, fn + '(' + JSON.stringify(input) + ')');
  });

  test('a date serial is its whole day to the millisecond: 23:59:59 stays on its day, float noise under midnight is the next', () => {
    const s = (h, m, sec = 0) => 46267 + (h * 3600 + m * 60 + sec) / 86400;
    const cases = [
      [46267, '2026-09-02'], [46267.625, '2026-09-02'], [s(0, 0, 0), '2026-09-02'], [s(0, 0, 1), '2026-09-02'], [s(12, 0), '2026-09-02'],
      [s(23, 59, 58), '2026-09-02'], [s(23, 59, 59), '2026-09-02'], [s(23, 59, 59.5), '2026-09-02'], [s(23, 59, 59.999), '2026-09-02'],
      [46267 + 86399999 / 86400000, '2026-09-02'], [s(24, 0), '2026-09-03'],
      // A time written back by another program lands a hair (well under a millisecond) off midnight.
      [46267.99999999999, '2026-09-03'], [46268 - 1e-10, '2026-09-03'], [46268 - 1e-12, '2026-09-03'], [46268 + 1e-10, '2026-09-03'],
      [46266.9999999999, '2026-09-02'], [46267.99999999, '2026-09-02'],
      [20000, '1954-10-03'], [80000.5, null], [19999.99, null],
    ];
    for (const [v, want] of cases) assert.equal(OI.dateOf(v), want, String(v));
  });

  test('a date and a due date in ISO date cells are the days written, the days their serials give', () => {
    const { doc } = workshop(OM);
    const end = 86399 / 86400;
    // [order date cell, due date cell (as the sheet holds them), date read, due read]
    const cases = [
      ['<c r="B#" t="d"><v>2026-09-02</v></c>', '<c r="E#" t="d"><v>2026-09-10T00:00:00</v></c>', '2026-09-02', '2026-09-10'],
      ['<c r="B#" t="d"><v>2026-09-02T23:59:59.000</v></c>', '<c r="E#" t="d"><v>2026-09-10T23:59:59Z</v></c>', '2026-09-02', '2026-09-10'],
      ['<c r="B#"><v>' + (46267 + end) + '</v></c>', '<c r="E#"><v>' + (46275 + end) + '</v></c>', '2026-09-02', '2026-09-10'],
      ['<c r="B#"><v>46267</v></c>', '<c r="E#"><v>46275.5</v></c>', '2026-09-02', '2026-09-10'],
      ['<c r="B#" t="d"><v>2026-02-31T00:00:00</v></c>', '<c r="E#" t="d"><v>20260910</v></c>', null, null],
    ];
    const head = '<row r="1">' + ['Order no.', 'Date', 'Name', 'Quantity m²', 'Due date'].map((h, i) => textCell(String.fromCharCode(65 + i) + '1', h)).join('') + '</row>';
    const rows = cases.map(([date, due], i) => {
      const r = i + 2;
      return '<row r="' + r + '"><c r="A' + r + '"><v>' + (i + 1) + '</v></c>' + date.replace('#', r) + textCell('C' + r, 'Hala') +
        '<c r="D' + r + '"><v>2</v></c>' + due.replace('#', r) + '</row>';
    });
    const [sheet] = X.read(handWorkbook([['Schedule', head + rows.join('')]]));
    const A = plain(OI.analyze(doc, sheet, ctx));
    same(A.rows.map((r) => [r.data.date, r.data.due, r.warns.map((w) => w.code)]),
      cases.map(([, , date, due]) => [date, due, date ? [] : ['date']]));
  });

  test('a workbook counting its dates from 1904 gives the days its cells show, as its twin counting from 1900', () => {
    const { doc } = workshop(OM);
    // 2024-03-01 and 2024-03-10 are serials 45352 and 45361 from 1900, 43890 and 43899 from 1904.
    const head = '<row r="1">' + ['Order no.', 'Date', 'Name', 'Quantity m²', 'Due date'].map((h, i) => textCell(String.fromCharCode(65 + i) + '1', h)).join('') + '</row>';
    for (const [date1904, date, due] of [[false, 45352, 45361], [true, 43890, 43899]]) {
      const rows = '<row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>' + date + '</v></c>' + textCell('C2', 'Hala') + '<c r="D2"><v>2</v></c><c r="E2"><v>' +
        due + '</v></c></row><row r="3"><c r="A3"><v>2</v></c>' + textCell('B3', '1/3/2024') + textCell('C3', 'Omar') + '<c r="D3"><v>2</v></c></row>';
      const [sheet] = X.read(handWorkbook([['Schedule', head + rows]], { date1904 }));
      const A = plain(OI.analyze(doc, sheet, ctx));
      same(A.rows.map((r) => [r.data.date, r.data.due]), [['2024-03-01', '2024-03-10'], ['2024-03-01', null]], 'date1904 ' + date1904);
    }
  });

  test('a value or quantity written with a thousands comma is read as before but warned', () => {
    const { doc } = shopDoc();
    const rows = [['Order no.', 'Date', 'Name', 'Quantity m²', 'Value'],
      [1, '1/9/2026', 'Hala', '1,200', 500], [2, '1/9/2026', 'Omar', 3, '12,500'], [3, '1/9/2026', 'Sara', '1,5', '1,200,000'],
      [4, '1/9/2026', 'Lina', 2, 1200], [5, '1/9/2026', 'Rami', '٢,٥٠٠', '12,50']];
    const A = plain(OI.analyze(doc, { rows }, ctx));
    same(A.rows.map((r) => [r.row, r.status, r.data.m2, r.data.value, r.warns]), [
      [2, 'warn', 1.2, 500, [{ code: 'comma', col: 'm2', value: '1,200' }]],
      [3, 'warn', 3, 12.5, [{ code: 'comma', col: 'value', value: '12,500' }]],
      [4, 'warn', 1.5, null, [{ code: 'comma', col: 'value', value: '1,200,000' }]],
      [5, 'ready', 2, 1200, []],
      [6, 'warn', 2.5, 12.5, [{ code: 'comma', col: 'm2', value: '٢,٥٠٠' }]],
    ]);
  });

  test('a day head is read near the order date, and a head whose weekday disagrees is moved to that weekday', () => {
    const cases = [
      // 11 September 2026 is a Friday: the Saturday after it is meant.
      [{ d: 11, m: 9, weekday: 6 }, '2026-09-08', { day: '2026-09-12', written: '2026-09-11', fixed: true }],
      [{ d: 12, m: 9, weekday: 6 }, '2026-09-08', { day: '2026-09-12', written: '2026-09-12', fixed: false }],
      [{ d: 2, m: 1, weekday: 6 }, '2026-12-28', { day: '2027-01-02', written: '2027-01-02', fixed: false }],
      [{ d: 29, m: 2, weekday: 1 }, '2026-03-01', null],
    ];
    for (const [h, ref, want] of cases) same(OI.resolveDay(h, ref), want, JSON.stringify(h) + ' near ' + ref);
  });

  /** A workshop sheet: a title row, the head in row 2, then one row per case. */
  const HEAD = ['قص', 'رقم الطلبية', 'التاريخ', 'الاسم', 'المادة', 'نوع الطلبية', 'الكمية م²', 'Saturday 11/9', 'Sun 13/9', 'Name', 'تلميع', 'حفر'];
  const SHEET = {
    rows: [
      ['Weekly schedule'],
      HEAD,
      ['✓', 1001, '8/9/2026', 'Hala', 'Galaxy', 'مطبخ', 4.5, '*', null, 'Sami', 2.333, 1.111],
      ['*', 1002, 46267, 'Omar', 'Onyx', 'Stairs', null, '*', '*'],
      [null, '1003', '31/2/2026', 'Sara', 'جالاكسي', null, 2],
      [null, 1004, '8/9/2026', '', 'Galaxy', null, 1],
      ['?', null, '9/9/2026', 'Lina', 'Galaxy', null, 1],
      [null, 1001, '9/9/2026', 'Rami', 'Galaxy', null, 3],
      [null, 777, '1/9/2026', 'Old', 'Galaxy', null, 5],
      [null, null, null, 'Total', null, null, 16.5],
      [],
      [null, 'Symbols:'],
    ],
  };
  const shopDoc = () => {
    const w = workshop(OM, { requirement: true });
    const old = w.order({ shop_ref: '777' }, {});
    old.archived_at = NOW;
    return { ...w, old };
  };

  test('the analysis finds the head under a title row, maps each column once and judges every row', () => {
    const { doc, old } = shopDoc();
    const before = plain(doc);
    const A = plain(OI.analyze(doc, SHEET, ctx));
    same(doc, before, 'the analysis writes nothing');
    assert.equal(A.headerRow, 1);
    same(A.map, { cut: 0, shop_no: 1, date: 2, customer: 3, material: 4, type: 5, m2: 6 });
    same(A.dayCols.map((c) => [c.col, c.d, c.m, c.weekday]), [[7, 11, 9, 6], [8, 13, 9, 0]]);
    same(A.workCols, [{ col: 9, name: 'Name', match: null }, { col: 10, name: 'تلميع', match: 'TRT-001' }, { col: 11, name: 'حفر', match: null }],
      'a second "Name" is a labour column');
    same(A.typesNew, ['Stairs'], 'the workshop type is already in the list');
    same(A.dayFixes, { 'Saturday 11/9': { written: '2026-09-11', used: '2026-09-12' } }, 'one fix note for two rows under that head');
    const rows = A.rows.map((r) => [r.row, r.status, [...r.reasons, ...r.warns].map((x) => x.code + (x.value ? ':' + x.value : '')), r.dup]);
    same(rows, [
      [3, 'ready', [], null],
      [4, 'warn', ['m2', 'material', 'days'], null],
      [5, 'warn', ['date'], null],
      [6, 'reject', ['customer'], null],
      [7, 'warn', ['symbol'], null],
      [8, 'warn', ['dupInFile:3'], null],
      [9, 'dup', [], old.ref],
    ], 'the totals row, the empty row and the legend are passed over');
    same(A.summary, { ready: 1, warn: 4, reject: 1, dup: 1 });
    const [hala, omar, sara] = A.rows.map((r) => r.data);
    same([hala.date, hala.cut, hala.cut_day, hala.material_id, hala.works, hala.shop_ref], ['2026-09-08', 'done', '2026-09-12', 'MAT-001', { 10: 2.333, 11: 1.111 }, '1001']);
    same([omar.date, omar.cut, omar.cut_day, omar.material_id, omar.m2], ['2026-09-02', 'doing', '2026-09-12', '', null]);
    same([sara.date, sara.material_id, sara.shop_ref], [null, 'MAT-001', '1003']);
  });

  test('each row reads its own date and cut day, however many rows share a date or a day head', () => {
    const { doc } = shopDoc();
    // 2 January is a Saturday in 2027 and a Friday in 2026; a serial and the same digits as text are not one date.
    const rows = [['Order no.', 'Date', 'Name', 'Sat 2/1'], [1, '30/12/2026', 'A', 'x'], [2, '5/1/2026', 'B', 'x'],
      [3, '30/12/2026', 'C', 'x'], [4, 46267, 'D'], [5, '46267', 'E']];
    const A = OI.analyze(doc, { rows }, ctx);
    same(A.rows.map((r) => [r.data.date, r.data.cut_day]), [['2026-12-30', '2027-01-02'], ['2026-01-05', '2026-01-03'],
      ['2026-12-30', '2027-01-02'], ['2026-09-02', null], [null, null]]);
    same(A.dayFixes, { 'Sat 2/1': { written: '2026-01-02', used: '2026-01-03' } });
  });

  test('a sheet without a schedule head is refused', () => {
    const { doc } = shopDoc();
    for (const rows of [[['Name', 'Date'], ['Hala', '1/9/2026']], [['Material', 'Thickness', 'Quantity m²'], ['Galaxy', 2, 3]], []]) {
      same(OI.analyze(doc, { rows }, ctx), { ok: false, error: 'E_IMP_NO_HEADER' }, JSON.stringify(rows[0]));
    }
  });

  test('applying creates the decided rows under new numbers with their labour, cut day and statuses', () => {
    const { doc, old } = shopDoc();
    const A = OI.analyze(doc, SHEET, ctx);
    const dec = { skipRows: [7], works: { 9: 'skip', 10: 'TRT-001', 11: 'TRT-001' }, units: {}, dups: 'skip' };
    const res = plain(OI.apply(doc, A, dec, OM, { floor: { year: 2026, seq: 10 }, device: 'desktop', now: NOW }));
    same(res, {
      created: ['ORD-2026-0011', 'ORD-2026-0012', 'ORD-2026-0013', 'ORD-2026-0014'],
      skipped: [{ row: 6, code: 'reject' }, { row: 7, code: 'skipped' }, { row: 9, code: 'dup', ref: old.ref }],
    });
    const [hala, omar, sara, rami] = res.created.map((ref) => plain(OM.findOrder(doc, ref)));
    same([hala.customer, hala.shop_ref, hala.date, hala.material_id, hala.m2, hala.type_id, hala.works, hala.requirements],
      ['Hala', '1001', '2026-09-08', 'MAT-001', 4.5, 'TYP-01', { 'TRT-001': 3.44 }, { 'REQ-01': true }], 'two columns feed one treatment');
    same(hala.stages['STG-01'], { status: 'done', day: '2026-09-12', seq: 1 });
    same([omar.stages['STG-01'], omar.m2, omar.type_id, omar.material_name], [{ status: 'doing', day: '2026-09-12', seq: 2 }, 0, 'TYP-02', 'Onyx']);
    same(plain(OM.findItem(doc, 'order_types', 'TYP-02')), { id: 'TYP-02', name_ar: 'Stairs', name_en: 'Stairs', active: true });
    same([sara.date, rami.shop_ref], ['2026-03-10', '1001'], 'an unreadable date takes today');
    same(plain(doc.counters).order_seq, 14);
  });

  test('the cut day goes on a cut column without capacity; the finish status is set unless the cut archived the order (which leaves the day queue)', () => {
    const doc = OM.createEmpty({ now: NOW });
    OM.addItem(doc, 'stages', { name_ar: 'قص', name_en: 'Cutting', load: 'cut' }, { now: NOW });
    OM.addItem(doc, 'stages', { name_ar: 'تشطيب', name_en: 'Finishing' }, { now: NOW });
    const rows = [
      ['Cutting', 'Finishing', 'Order no.', 'Date', 'Name', 'Quantity m²', 'Tuesday\r\n8/9'],
      ['✓', '✓', 5, '2/9/2026', 'Hala', 3, '*'],
      ['❌', '*', 6, '2/9/2026', 'Omar', 2, '*'],
    ];
    const A = OI.analyze(doc, { rows }, {});
    const res = plain(OI.apply(doc, A, { skipRows: [], works: {}, units: {}, dups: 'skip' }, OM, { now: NOW }));
    const [a, b] = res.created.map((ref) => plain(OM.findOrder(doc, ref)));
    same([a.stages, a.archived_at], [{ 'STG-01': { status: 'done', day: '2026-09-08', seq: 1 }, 'STG-02': { status: 'done', day: null } }, NOW]);
    same(b.stages, { 'STG-01': { status: 'todo', day: '2026-09-08', seq: 1 }, 'STG-02': { status: 'doing', day: null } });
  });

  test('one refused row ends the whole import and leaves the document as it was', () => {
    const { doc } = shopDoc();
    const rows = [HEAD, [null, 1, '1/9/2026', 'Hala', 'Galaxy', 'Vanity', 2], [null, 2, '1/9/2026', 'Omar', 'Galaxy', null, '-3']];
    const A = OI.analyze(doc, { rows }, ctx);
    refuses(doc, () => OI.apply(doc, A, { skipRows: [], works: {}, units: {}, dups: 'skip' }, OM, { now: NOW }), 'E_ORD_NUMBER', 'm2');
  });
});
