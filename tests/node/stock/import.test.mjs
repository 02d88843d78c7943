// Stock import: the template, reading it or a free layout, the preview of
// every row, the one IMP batch and its undo. Workbooks go through the
// core's writer and reader, as a shop's file would.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from '../../lib/page-core.mjs';
import { stockFiles } from '../../lib/stock-page.mjs';
import { handWorkbook, textCell } from '../../lib/hand-workbook.mjs';
import { plain, same, refuses, shop } from './kit.mjs';

const page = loadPage(['core/seam', 'core/xlsx', ...stockFiles()]);
const S = page.run('window.Brelvano.Stock');
const I = page.run('window.Brelvano.StockImport');
const X = page.run('window.Brelvano.Xlsx');
const NOW = '2026-03-02T06:00:00.000Z';

const BG = { material: 'Black Galaxy', thickness_cm: 2, length_cm: 310, width_cm: 170 };
const cells = (cols, o) => cols.map((c) => (o[c] === undefined ? null : o[c]));

/** Slab and offcut rows as a template workbook, written and read back. */
function book(slabs, offcuts = []) {
  return X.read(X.write([
    { name: 'Slabs', rows: [I.COLS_SLAB.slice(), ...slabs.map((o) => cells(I.COLS_SLAB, o))] },
    { name: 'Offcuts', rows: [I.COLS_OFF.slice(), ...offcuts.map((o) => cells(I.COLS_OFF, o))] },
  ]));
}

/** The preview of one slab row (row 2) or one offcut row. */
function preview(doc, row, kind = 'slab', defaults = {}, slabs = []) {
  const parsed = kind === 'slab' ? { slabs: [{ row: 2, ...row }], offcuts: [] }
    : { slabs: slabs.map((s, i) => ({ row: i + 2, ...s })), offcuts: [{ row: 2, ...row }] };
  const a = I.analyze(doc, parsed, defaults);
  return plain(kind === 'slab' ? a.slabs[0] : a.offcuts[0]);
}

const counts = (doc) => plain([doc.lots, doc.offcuts, doc.movements]);

test('numbers in cells: Arabic-Indic digits and decimal mark read, an Arabic comma is refused', () => {
  const { doc } = shop(S);
  const cases = [
    // [column, cell, number read or the refusal]
    ['thickness_cm', '١٫٢', 1.2],
    ['thickness_cm', '1,5', 1.5],
    ['length_cm', '1,250', 1.25],
    ['length_cm', '\u200F٣١٠ سم', 310],
    ['width_cm', '1٬700', 1700],
    ['thickness_cm', '1،5', 'E_NUMBER'],
    ['thickness_cm', 'thick', 'E_NUMBER'],
    ['width_cm', 0, 'E_NUMBER'],
    ['length_cm', '-3', 'E_NUMBER'],
    ['qty', null, 1],
    ['qty', '', 1],
    ['qty', '٣', 3],
    ['qty', 0, 'E_NUMBER'],
    ['qty', 2.5, 'E_NUMBER'],
    ['price', '45', 45],
    ['price', 'n/a', 'E_NUMBER'],
  ];
  const field = { thickness_cm: 'thickness', length_cm: 'length', width_cm: 'width', qty: 'qty', price: 'purchase_price' };
  for (const [col, cell, want] of cases) {
    const r = preview(doc, { ...BG, [col]: cell });
    if (typeof want === 'number') {
      assert.equal(r.data[field[col]], want, `${col} ${JSON.stringify(cell)}`);
      assert.deepEqual(r.reasons, [], `${col} ${JSON.stringify(cell)}`);
    } else {
      assert.equal(r.status, 'reject', `${col} ${JSON.stringify(cell)}`);
      assert.deepEqual(r.reasons, [{ code: want, col }], `${col} ${JSON.stringify(cell)}`);
    }
  }
});

test('row checks: required columns, kinds, price basis and sizes that look like millimetres', () => {
  const { doc } = shop(S);
  const cases = [
    // [cells over the Black Galaxy row, defaults, status, reasons, warnings, data checked]
    [{ material: '  ' }, {}, 'reject', [{ code: 'E_MISSING', col: 'material' }], [{ code: 'W_KIND_DEFAULT', value: 'other' }]],
    [{ width_cm: null }, {}, 'reject', [{ code: 'E_MISSING', col: 'width_cm' }], []],
    [{ thickness_cm: 20 }, {}, 'ready', [], [{ code: 'W_THICK_MM' }]],
    [{ length_cm: 3200 }, {}, 'ready', [], [{ code: 'W_SIZE_MM', col: 'length_cm' }]],
    [{ width_cm: 300 }, {}, 'ready', [], [{ code: 'W_SIZE_MM', col: 'width_cm' }]],
    [{ kind: 'stone' }, {}, 'reject', [{ code: 'E_KIND', col: 'kind', value: 'stone' }], []],
    [{ kind: ' GRANITE ' }, {}, 'ready', [], [], { kind: 'granite' }],
    [{ kind: 'رخام' }, {}, 'ready', [], [{ code: 'W_KIND_MISMATCH', value: 'granite' }], { kind: 'marble' }],
    [{ price_basis: 'Per M2' }, {}, 'ready', [], [], { price_basis: 'per_m2' }],
    [{ price_basis: 'per slab' }, {}, 'ready', [], [], { price_basis: 'per_slab' }],
    [{ price_basis: 'each' }, {}, 'reject', [{ code: 'E_BASIS', col: 'price_basis', value: 'each' }], []],
    [{ material: 'بلاك  جالاكسي' }, {}, 'ready', [], [], { material_id: 'MAT-001' }],
    [{ material: 'Rosa Beta' }, {}, 'warn', [],
      [{ code: 'W_KIND_DEFAULT', value: 'other' }, { code: 'W_NEW_MATERIAL', value: 'Rosa Beta' }], { kind: 'other' }],
    [{ material: 'Rosa Beta' }, { kind: 'رخام' }, 'warn', [],
      [{ code: 'W_KIND_DEFAULT', value: 'marble' }, { code: 'W_NEW_MATERIAL', value: 'Rosa Beta' }], { kind: 'marble' }],
    [{ purchase_date: 46266 }, {}, 'ready', [], [], { purchase_date: '2026-09-01' }],
    [{ purchase_date: '1/9/2026' }, {}, 'ready', [], [], { purchase_date: '2026-09-01' }],
    [{ purchase_date: '2026/02/31' }, {}, 'ready', [], [], { purchase_date: null }],
  ];
  for (const [over, defaults, status, reasons, warns, data = {}] of cases) {
    const r = preview(doc, { ...BG, ...over }, 'slab', defaults);
    const label = JSON.stringify(over);
    assert.equal(r.status, status, label);
    assert.deepEqual(r.reasons, reasons, label);
    assert.deepEqual(r.warns, warns, label);
    for (const [k, v] of Object.entries(data)) assert.equal(r.data[k], v, `${label} ${k}`);
  }
});

test('an offcut must reach the stock minimum and fit a slab of its material and thickness', () => {
  const { doc, lot } = shop(S, NOW);
  lot(4);
  const off = (o) => ({ ...BG, ...o });
  const newOff = (o) => ({ ...BG, material: 'Verde Nuovo', ...o });
  const cases = [
    // [offcut, slab rows of the same file, status, reasons]
    [off({ length_cm: 80, width_cm: 320 }), [], 'reject', [{ code: 'E_TOO_BIG', value: '80x320' }]],
    [off({ length_cm: 162, width_cm: 78 }), [], 'ready', []],
    [off({ length_cm: 80, width_cm: 320, thickness_cm: 3 }), [], 'ready', []],
    [newOff({ length_cm: 80, width_cm: 320 }), [], 'warn', []],
    [newOff({ length_cm: 80, width_cm: 320 }), [newOff({ length_cm: 200, width_cm: 100 })], 'reject',
      [{ code: 'E_TOO_BIG', value: '80x320' }]],
    [newOff({ length_cm: 80, width_cm: 320 }), [newOff({ length_cm: 330, width_cm: 200, thickness_cm: 3 })], 'warn', []],
    [off({ length_cm: 45, width_cm: 45 }), [], 'reject', [{ code: 'E_BELOW_MIN' }]],
    [off({ length_cm: 10, width_cm: 50 }), [], 'ready', []],
  ];
  for (const [row, slabs, status, reasons] of cases) {
    const r = preview(doc, row, 'offcut', {}, slabs);
    assert.equal(r.status, status, JSON.stringify(row));
    assert.deepEqual(r.reasons, reasons, JSON.stringify(row));
    assert.equal(r.data.qty, 1);
  }
});

test('a template written by us reads back as a template, in both languages', () => {
  const { doc } = shop(S);
  const want = {
    en: { names: ['Slabs', 'Offcuts', 'Instructions'], material: 'Black Galaxy granite', rack: 'Rack 7', matHead: ['Arabic', 'English', 'kind', 'Thickness'] },
    ar: { names: ['الألواح', 'البواقي', 'تعليمات'], material: 'جرانيت أسود غالاكسي', rack: 'حامل ٧', matHead: ['بالعربية', 'بالإنجليزية', 'kind', 'السماكة'] },
  };
  for (const lang of ['en', 'ar']) {
    const bytes = I.buildTemplate(doc, lang);
    // Entries are stored, so each sheet's view and columns show in the bytes.
    const xml = new TextDecoder().decode(bytes);
    assert.equal(xml.split('rightToLeft="1"').length - 1, lang === 'ar' ? 3 : 0, lang);
    assert.equal(xml.split('<col ').length - 1, 13 + 14 + 4, lang);
    const sheets = X.read(bytes);
    same(sheets.map((s) => s.name), want[lang].names, lang);
    assert.equal(I.looksLikeTemplate(sheets), true, lang);
    const parsed = plain(I.parseWorkbook(sheets));
    same([parsed.slabsMissingHeader, parsed.offcutsMissingHeader], [[], []], lang);
    same(parsed.slabs, [{
      row: 2, material: want[lang].material, kind: 'marble', thickness_cm: 2, length_cm: 310, width_cm: 170, qty: 12,
      location: want[lang].rack, block_ref: 'B-2291', supplier: null, price: 45, price_basis: 'per_m2',
      purchase_date: '2026-09-01', barcode: '6291001234567', notes: null,
    }], lang);
    same([parsed.offcuts[0].length_cm, parsed.offcuts[0].width_cm, parsed.offcuts[0].has_defect], [162, 78, 'no'], lang);
    const help = plain(sheets[2].rows);
    const at = help.findIndex((r) => r[0] === 'marble');
    same(help.slice(at, at + 5).map((r) => r[0]), ['marble', 'granite', 'porcelain', 'quartz', 'other'], lang);
    same(help.slice(-2), [want[lang].matHead, ['بلاك جالاكسي', 'Black Galaxy', 'granite', 2]], lang);
    const a = plain(I.analyze(doc, parsed, {}));
    same([a.headerOk, a.summary.total, a.offcuts[0].data.has_defect], [true, 2, false], lang);
  }
  const empty = plain(X.read(I.buildTemplate(S.createEmpty({ now: NOW }), 'en'))[2].rows);
  same(empty.at(-1), ['(none yet)']);
});

test('headers name fields in either language; sheets are found by their names', () => {
  const sheets = X.read(X.write([
    { name: 'بواقي', rows: [['المادة', 'السمك', 'الطول', 'العرض'], ['Rosa', 2, 120, 60]] },
    {
      name: 'ألواح',
      rows: [['\u200Fالمادّة', 'السُّمك', 'LENGTH', 'العرض', 'الكميّة', 'Material'], [], ['Rosa', 2, 300, 150, 4, 'ignored']],
    },
  ]));
  assert.equal(I.looksLikeTemplate(sheets), true);
  const p = plain(I.parseWorkbook(sheets));
  same(p.slabs, [{ row: 3, material: 'Rosa', thickness_cm: 2, length_cm: 300, width_cm: 150, qty: 4 }]);
  same(p.offcuts, [{ row: 2, material: 'Rosa', thickness_cm: 2, length_cm: 120, width_cm: 60 }]);
  same(p.slabsMissingHeader, plain(I.COLS_SLAB).filter((c) => !['material', 'thickness_cm', 'length_cm', 'width_cm', 'qty'].includes(c)));
  const free = X.read(X.write([{ name: 'Stock', rows: [['Stone', 'Thick', 'L', 'W']] }]));
  assert.equal(I.looksLikeTemplate(free), false);
  const a = plain(I.analyze(S.createEmpty({ now: NOW }), I.parseWorkbook(free), {}));
  same([a.headerOk, a.summary.total], [false, 0]);
});

test('a free layout with Arabic headers maps by guessMapping and reads through the mapping', () => {
  const guesses = [
    [['م', 'اسم الصنف', 'الطول (سم)', 'العرض (سم)', 'ثخانة', 'العدد', 'الرف'],
      { material: 1, length_cm: 2, width_cm: 3, thickness_cm: 4, qty: 5, location: 6 }],
    [['Shelf', 'Stone', 'L (cm)', 'W (cm)', 'Thick', 'Total pcs'],
      { location: 0, material: 1, length_cm: 2, width_cm: 3, thickness_cm: 4, qty: 5 }],
    [['Item name', 'Item code', 'Length', 'Length 2', null, 'Width'],
      { material: 0, length_cm: 2, width_cm: 5 }],
  ];
  for (const [head, want] of guesses) same(I.guessMapping(head), want, JSON.stringify(head));

  const sheets = X.read(X.write([{
    name: 'جرد',
    rows: [['جرد المخزن ٢٠٢٦'], guesses[0][0], [1, 'رخام كرارة', '٣٠٠', '١٦٠', '٢', '٥', 'حامل ٢'], [2, 'رخام كرارة', 280, 150, 2, null, '']],
  }]));
  const mapSlabs = plain(I.guessMapping(sheets[0].rows[1]));
  const parsed = I.parseWithMapping(sheets, { slabsSheet: 0, offcutsSheet: null, headerRow: 1, mapSlabs });
  same(parsed.offcuts, []);
  const a = plain(I.analyze(S.createEmpty({ now: NOW }), parsed, { kind: 'marble' }));
  same(a.slabs.map((r) => [r.row, r.status, r.data.material_name, r.data.length, r.data.width, r.data.qty, r.data.location, r.data.kind]), [
    [3, 'warn', 'رخام كرارة', 300, 160, 5, 'حامل ٢', 'marble'],
    [4, 'warn', 'رخام كرارة', 280, 150, 1, '', 'marble'],
  ]);
  same(a.newMaterials, [{ name: 'رخام كرارة', kind: 'marble', thickness: 2, rows: [3, 4], key: 'رخام كراره' }]);
  same([a.headerOk, a.summary], [true, { ready: 0, warn: 2, reject: 0, dup: 0, total: 2 }]);
});

test('a purchase date in an ISO date cell is the day written, the day its serial gives', () => {
  const { doc } = shop(S);
  // [the purchase date cell (column L) as the sheet holds it, the day read]
  const cases = [
    ['<c r="L#" t="d"><v>2026-09-02</v></c>', '2026-09-02'],
    ['<c r="L#" t="d"><v>2026-09-02T00:00:00</v></c>', '2026-09-02'],
    ['<c r="L#" t="d"><v>2026-09-02T23:59:59.000Z</v></c>', '2026-09-02'],
    ['<c r="L#"><v>' + (46267 + 86399 / 86400) + '</v></c>', '2026-09-02'],
    ['<c r="L#"><v>46267</v></c>', '2026-09-02'],
    ['<c r="L#" t="d"><v>2026-02-31T00:00:00</v></c>', null],
    ['<c r="L#" t="d"><v>02.09.2026</v></c>', null],
  ];
  assert.equal(I.COLS_SLAB.indexOf('purchase_date'), 11);
  const head = '<row r="1">' + I.COLS_SLAB.map((c, i) => textCell(String.fromCharCode(65 + i) + '1', c)).join('') + '</row>';
  const rows = cases.map(([cell], i) => {
    const r = i + 2;
    return '<row r="' + r + '">' + textCell('A' + r, 'Black Galaxy') + '<c r="C' + r + '"><v>2</v></c><c r="D' + r + '"><v>' + (300 + i) +
      '</v></c><c r="E' + r + '"><v>170</v></c>' + cell.replace('#', r) + '</row>';
  });
  const sheets = X.read(handWorkbook([['Slabs', head + rows.join('')]]));
  const a = plain(I.analyze(doc, I.parseWorkbook(sheets), {}));
  same(a.slabs.map((r) => [r.data.length, r.data.purchase_date]), cases.map(([, want], i) => [300 + i, want]));
});

test('a workbook counting its dates from 1904 gives the days its cells show, as its twin counting from 1900', () => {
  const { doc } = shop(S);
  // 2024-03-01 is serial 45352 from 1900 and 43890 from 1904; a typed date is the same in both.
  const head = '<row r="1">' + I.COLS_SLAB.map((c, i) => textCell(String.fromCharCode(65 + i) + '1', c)).join('') + '</row>';
  const row = (r, date) => '<row r="' + r + '">' + textCell('A' + r, 'Black Galaxy') + '<c r="C' + r + '"><v>2</v></c><c r="D' + r +
    '"><v>' + (300 + r) + '</v></c><c r="E' + r + '"><v>170</v></c>' + date.replace('#', r) + '</row>';
  for (const [date1904, serial] of [[false, 45352], [true, 43890]]) {
    const sheets = X.read(handWorkbook([['Slabs', head + row(2, '<c r="L#"><v>' + serial + '</v></c>') + row(3, textCell('L#', '2024-03-01'))]], { date1904 }));
    const map = Object.fromEntries(I.COLS_SLAB.map((c, i) => [c, i]));
    for (const parsed of [I.parseWorkbook(sheets), I.parseWithMapping(sheets, { slabsSheet: 0, offcutsSheet: null, headerRow: 0, mapSlabs: map })]) {
      const a = plain(I.analyze(doc, parsed, {}));
      same(a.slabs.map((r) => r.data.purchase_date), ['2024-03-01', '2024-03-01'], 'date1904 ' + date1904);
    }
  }
});

test('one batch writes lots, offcuts and new materials under one import number', () => {
  const { doc, lot } = shop(S, NOW);
  lot(4, { location: 'Rack 1' });
  const sheets = book(
    [
      { ...BG, qty: 5, location: 'A1', supplier: 'Nile', price: 40, price_basis: 'per_m2', purchase_date: '2026-02-01' },
      { ...BG, qty: 5, location: 'A1', supplier: 'Nile', price: 40, price_basis: 'per_m2', purchase_date: '2026-02-01' },
      { material: 'رخام', thickness_cm: 2, length_cm: 300, width_cm: 160, qty: '٢' },
    ],
    [{ material: 'رخام', thickness_cm: 2, length_cm: 150, width_cm: 80, location: 'R', has_defect: 'نعم', defect_note: 'crack' }],
  );
  const a = I.analyze(doc, I.parseWorkbook(sheets), {});
  same(plain(a.slabs).map((r) => [r.status, r.dupRow ?? null]), [['ready', null], ['dup', 2], ['warn', null]]);
  const before = doc.movements.length;
  const res = plain(I.apply(doc, a, { materials: {}, dups: {}, skipRows: [] }, { file: 'stock.xlsx', actor: 'Sami', now: NOW }));
  assert.equal(res.import_id, 'IMP-0001');
  same(res.created, { materials: ['MAT-002'], lots: ['BG-L0002', 'RK-L0001'], offcuts: ['RK-R0001'] });
  same([res.merged, res.skipped, res.skippedDup], [[], [], [{ row: 3, kind: 'slab', key: 's3', dupRow: 2 }]]);
  same(res.movements.map((m) => [m.type, m.item_code, m.approval_id, m.reason, m.actor]), [
    ['import', 'BG-L0002', 'IMP-0001', 'IMP-0001 stock.xlsx', 'Sami'],
    ['import', 'RK-L0001', 'IMP-0001', 'IMP-0001 stock.xlsx', 'Sami'],
    ['import', 'RK-R0001', 'IMP-0001', 'IMP-0001 stock.xlsx', 'Sami'],
  ]);
  same(plain(doc.movements.slice(before)), res.movements);
  const mat = plain(S.findMaterial(doc, 'MAT-002'));
  same([mat.name_ar, mat.name_en, mat.kind, mat.default_thickness, mat.import_id], ['رخام', 'Rkham', 'other', 2, 'IMP-0001']);
  const l = plain(S.findLot(doc, 'BG-L0002'));
  same([l.qty_total, l.location, l.supplier, l.purchase_price, l.price_basis, l.purchase_date, l.import_id],
    [5, 'A1', 'Nile', 40, 'per_m2', '2026-02-01', 'IMP-0001']);
  same(S.findLot(doc, 'RK-L0001').qty_total, 2);
  const o = plain(S.findOffcut(doc, 'RK-R0001'));
  same([o.status, o.has_defect, o.defect_note, o.import_id], ['available', true, 'crack', 'IMP-0001']);
  same(plain(doc.meta.last_import), {
    id: 'IMP-0001', at: NOW, file: 'stock.xlsx', created: res.created, merged: [], movements: res.movements.map((m) => m.id),
  });
  assert.equal(S.verifyLedger(doc).ok, true);
});

test('a re-import is all duplicates and, left on skip, writes nothing', () => {
  const { doc } = shop(S, NOW);
  const sheets = book(
    [{ ...BG, qty: 3, location: 'Rack 7' }, { material: 'Rosa Beta', kind: 'marble', thickness_cm: 2, length_cm: 300, width_cm: 160 }],
    [{ ...BG, length_cm: 162, width_cm: 78, location: 'Rack 3' }],
  );
  I.apply(doc, I.analyze(doc, I.parseWorkbook(sheets), {}), {}, { file: 'a.xlsx', now: NOW });
  const written = counts(doc);
  const again = plain(I.analyze(doc, I.parseWorkbook(sheets), {}));
  same([...again.slabs, ...again.offcuts].map((r) => [r.status, r.dup]), [['dup', 'BG-L0001'], ['dup', 'RB-L0001'], ['dup', 'BG-R0001']]);
  same([again.summary, again.newMaterials], [{ ready: 0, warn: 0, reject: 0, dup: 3, total: 3 }, []]);
  const res = plain(I.apply(doc, again, {}, { file: 'a.xlsx', now: NOW }));
  same(counts(doc), written, 'no lot, offcut or quantity added');
  same([res.import_id, res.merged, res.movements], ['IMP-0002', ['BG-L0001', 'RB-L0001', 'BG-R0001'], []]);

  // "Add quantity to existing" on one of them, a second lot on another.
  const res3 = plain(I.apply(doc, again, { dups: { s2: 'merge', s3: 'new', o2: 'add' } }, { now: NOW }));
  same(res3.movements.map((m) => [m.type, m.item_code, m.qty]), [['import', 'BG-L0001', 3], ['import', 'RB-L0002', 1], ['import', 'BG-R0002', 0]]);
  same([S.findLot(doc, 'BG-L0001').qty_total, res3.merged], [6, ['BG-L0001']]);
});

test('decisions: a mapped name links by itself next time, row keys keep the sheets apart', () => {
  const { doc, lot } = shop(S, NOW);
  lot(2);
  const sheets = book(
    [
      { ...BG, material: 'Galaxy Black', location: 'X' },
      { ...BG, location: 'Y', length_cm: 1200 },
      { ...BG, location: 'Z' },
      { ...BG, location: 'Z' },
    ],
    [{ ...BG, material: 'galaxy  black', length_cm: 100, width_cm: 60 }],
  );
  const a = I.analyze(doc, I.parseWorkbook(sheets), {});
  same(plain(a.newMaterials).map((m) => [m.key, m.rows]), [['galaxy black', [2, 2]]]);
  refuses(doc, () => I.apply(doc, a, { materials: { 'galaxy black': 'MAT-404' } }, { now: NOW }), 'E_MAP_MATERIAL', 'MAT-404');

  const res = plain(I.apply(doc, a, { materials: { 'galaxy black': 'MAT-001' }, skipRows: ['s2'], dups: { 5: 'add' } }, { now: NOW }));
  same(res.created, { materials: [], lots: ['BG-L0002', 'BG-L0003'], offcuts: ['BG-R0001'] }, 's2 left out, o2 written, bare 5 adds the repeat');
  same(res.skipped, [{ row: 3, kind: 'slab', key: 's3', code: 'E_LOT_SIZE_MAX' }]);
  same(S.findMaterial(doc, 'MAT-001').aliases, ['galaxy  black'], 'the first written row names it');
  const next = plain(I.analyze(doc, { slabs: [{ row: 2, ...BG, material: 'GALAXY BLACK', location: 'Q' }] }, {}));
  same([next.slabs[0].status, next.slabs[0].data.material_id], ['ready', 'MAT-001']);
  same(I.rowKey({ kind: 'offcut', row: 2 }), 'o2');
});

test('undo takes the whole batch back, and is refused once anything touched its items', () => {
  const { doc, lot } = shop(S, NOW);
  const old = lot(4, { location: 'Rack 7' });
  const sheets = book(
    [{ ...BG, qty: 2, location: 'Rack 7' }, { material: 'Rosa Beta', thickness_cm: 2, length_cm: 300, width_cm: 160, qty: 3 }],
    [{ material: 'Rosa Beta', thickness_cm: 2, length_cm: 150, width_cm: 80 }],
  );
  const res = I.apply(doc, I.analyze(doc, I.parseWorkbook(sheets), {}), { dups: { s2: 'merge' } }, { file: 'a.xlsx', now: NOW });
  same([old.qty_total, plain(res.created.lots)], [6, ['RB-L0001']]);

  refuses(doc, () => I.undoImport(doc, 'IMP-0009', {}), 'E_IMPORT_NOT_FOUND', 'IMP-0009');
  S.reserve(doc, 'lot', 'RB-L0001', 1, { order_ref: 'RSV-2026-0001', now: NOW });
  refuses(doc, () => I.undoImport(doc, 'IMP-0001', {}), 'E_UNDO_BLOCKED', 'RB-L0001');
  S.unreserve(doc, 'lot', 'RB-L0001', 1, { order_ref: 'RSV-2026-0001', now: NOW });
  refuses(doc, () => I.undoImport(doc, 'IMP-0001', {}), 'E_UNDO_BLOCKED', 'RB-L0001', 'a released hold still touched it');

  // A second batch whose items nobody touched undoes cleanly.
  const { doc: d2, lot: lot2 } = shop(S, NOW);
  const kept = lot2(4, { location: 'Rack 7' });
  I.apply(d2, I.analyze(d2, I.parseWorkbook(sheets), {}), { dups: { s2: 'merge' } }, { file: 'a.xlsx', now: NOW });
  const rows = plain(I.undoImport(d2, 'IMP-0001', { actor: 'Sami', now: NOW }));
  same(rows.map((r) => [r.type, r.item_code, r.qty, r.to_status, r.reason, r.approval_id]), [
    ['adjust', 'RB-R0001', -1, 'scrapped', 'undo IMP-0001', 'IMP-0001-UNDO'],
    ['adjust', 'RB-L0001', -3, null, 'undo IMP-0001', 'IMP-0001-UNDO'],
    ['adjust', 'BG-L0001', -2, null, 'undo IMP-0001', 'IMP-0001-UNDO'],
  ]);
  same([kept.qty_total, kept.active], [4, true], 'a merged lot keeps its earlier stock');
  const rb = S.findLot(d2, 'RB-L0001');
  same([rb.qty_total, rb.active, S.findMaterial(d2, 'MAT-002').active, S.findMaterial(d2, 'MAT-001').active], [0, false, false, true]);
  same([S.findOffcut(d2, 'RB-R0001').status, d2.meta.last_import.undone], ['scrapped', true]);
  assert.equal(S.periodReport(d2).scrapped, 0, 'an undone import scraps nothing');
  assert.equal(S.verifyLedger(d2).ok, true);
  refuses(d2, () => I.undoImport(d2, 'IMP-0001', {}), 'E_UNDO_BLOCKED', 'RB-R0001,RB-L0001,BG-L0001');
});

test('undo in steps writes what the undo at once writes, and a stop midway changes nothing', () => {
  // Enough rows for the steps to yield; one material keeps an older lot, one goes inactive.
  const { doc: base, lot } = shop(S, NOW);
  lot(4, { location: 'Rack 7' });
  const slabs = Array.from({ length: 450 }, (_, i) => (i % 3
    ? { row: i + 2, ...BG, length_cm: 200 + (i % 100), location: 'R' + i, qty: 1 + (i % 4) }
    : { row: i + 2, material: 'Rosa Beta', thickness_cm: 2, length_cm: 300, width_cm: 160, location: 'S' + i, qty: 2 }));
  const offcuts = Array.from({ length: 80 }, (_, i) => ({ row: i + 2, material: 'Rosa Beta', thickness_cm: 2, length_cm: 100 + i, width_cm: 60 }));
  I.apply(base, I.analyze(base, { slabs, offcuts }, {}), {}, { file: 'big.xlsx', now: NOW });
  const ctx = { actor: 'Sami', now: NOW, reason: 'taken back' };

  const atOnce = plain(base);
  const rowsAtOnce = plain(I.undoImport(atOnce, 'IMP-0001', ctx));
  const stepped = plain(base);
  const it = I.undoImportSteps(stepped, 'IMP-0001', ctx);
  let r;
  let yields = 0;
  while (!(r = it.next()).done) {
    yields++;
    if (r.value) assert.ok(r.value.done <= r.value.total, 'progress within its total');
  }
  assert.ok(yields > 3, 'the undo yields (' + yields + ')');
  same(r.value, rowsAtOnce, 'the same movements, in the same order');
  // Only the file's own clock of its last change may differ.
  const timeless = (d) => plain({ ...d, meta: { ...d.meta, updated_at: null } });
  same(timeless(stepped), timeless(atOnce), 'the same document');
  same([S.findMaterial(atOnce, 'MAT-001').active, S.findMaterial(atOnce, 'MAT-002').active], [true, false]);

  // Stopped at every few yields, or failing midway: the document as before, whole.
  const before = JSON.stringify(base);
  for (const at of [1, Math.floor(yields / 2), yields - 1]) {
    const d = plain(base);
    const run = I.undoImportSteps(d, 'IMP-0001', ctx);
    for (let k = 0; k < at; k++) run.next();
    run.return(undefined);
    assert.equal(JSON.stringify(d), before, 'stopped after ' + at + ' yields');
  }
  const d = plain(base);
  const real = S.applyMovement;
  let n = 0;
  S.applyMovement = (...a) => {
    if (++n === 300) throw Object.assign(new Error('E_DISK'), { code: 'E_DISK' });
    return real(...a);
  };
  try {
    assert.throws(() => I.undoImport(d, 'IMP-0001', ctx), { code: 'E_DISK' });
  } finally {
    S.applyMovement = real;
  }
  assert.equal(JSON.stringify(d), before, 'a failure midway puts everything back');
});

test('Arabic names get an English spelling; the import needs the stock core loaded', () => {
  const cases = [['رخام', 'Rkham'], ['زاوية ٤٥', 'Zawya 45'], ['  جرانيت   أسود ', 'Jranyt Aswd'], ['Black Galaxy', 'Black Galaxy'],
    ['رخامُ', 'Rkham'], ['؟؟', '؟؟']];
  for (const [name, want] of cases) assert.equal(I.latinize(name), want, name);
  const bare = loadPage(['core/seam', 'core/xlsx', 'stock/import']);
  const lone = bare.run('window.Brelvano.StockImport');
  assert.throws(() => lone.analyze({}, { slabs: [] }, {}), { message: 'stock-import: Brelvano.Stock is not loaded' });
  assert.equal(lone.looksLikeTemplate([]), false);
  assert.equal(lone.MARK, 'BRELVANO_STOCK_IMPORT_V1');
});
