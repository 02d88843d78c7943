import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateRawSync, constants as zlibConstants } from 'node:zlib';
import { loadPage, ROOT } from '../../lib/page-core.mjs';
import { zipOf } from '../../../bench/xlsx-book.mjs';

const page = loadPage(['core/seam', 'core/xlsx']);
const Xlsx = page.run('window.Brelvano.Xlsx');

const SHEETS = [
  {
    name: 'Slabs & "stock"',
    rtl: true,
    widths: [24, 12],
    rows: [
      ['material', '', 'qty'],
      ['جرانيت أسود غالاكسي', 2, 0.1 + 0.2, null, -1e-7],
      [],
      ['  a <b> & c  ', 1e21, 46266, undefined, NaN],
    ],
  },
  { name: 'حامل ٣', wrapHead: true, rows: [['h'], [null, null, 'C2']] },
];

// What a reader should see: empty texts and non-numbers are not written.
const WANT = [
  [['material', null, 'qty'], ['جرانيت أسود غالاكسي', 2, 0.30000000000000004, null, -1e-7], [], ['a <b> & c', 1e21, 46266]],
  [['h'], [null, null, 'C2']],
];

const dense = (row) => Array.from(row, (v) => (v === undefined ? null : v));

test('what the page writes reads back cell for cell', () => {
  const bytes = Xlsx.write(SHEETS);
  assert.ok(bytes instanceof page.run('Uint8Array'));
  const sheets = Xlsx.read(bytes);
  assert.deepEqual(JSON.parse(JSON.stringify(sheets.map((s) => s.name))), ['Slabs & "stock"', 'حامل ٣']);
  assert.deepEqual(JSON.parse(JSON.stringify(sheets.map((s) => s.rows.map(dense)))), WANT);
});

// Texts that look like escapes: a reader decodes _xHHHH_, so each must be
// written escaped to read back as it was.
test('texts holding _xHHHH_ forms read back as written', () => {
  const texts = ['_x0041_', 'lot_x000D_', 'A_x005F_B', 'note _xD83D__xDE00_', '_x005F_x0041_', '_x0000_', '_xdc00_',
    '_x12G4_', 'a_x', '__x0041__', 'x_x0041_x_x0042_'];
  const back = Xlsx.read(Xlsx.write([{ name: 'T', rows: texts.map((t) => [t]) }]))[0].rows.map((r) => r[0]);
  assert.deepEqual(JSON.parse(JSON.stringify(back)), texts);
});

test('openpyxl reads what the page writes: cells, direction, widths and bold header', () => {
  const dir = mkdtempSync(join(tmpdir(), 'bv-xlsx-'));
  const file = join(dir, 'out.xlsx');
  writeFileSync(file, Xlsx.write(SHEETS));
  const script = `
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    rows = [[c.value for c in r] for r in ws.iter_rows()]
    out.append({"name": ws.title, "rows": rows, "rtl": bool(ws.sheet_view.rightToLeft),
                "widths": [ws.column_dimensions[k].width for k in ("A", "B")],
                "bold": ws["A1"].font.b, "wrap": bool(ws["A1"].alignment.wrap_text)})
print(json.dumps(out))`;
  const seen = JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, file], { encoding: 'utf8' }));
  assert.deepEqual(seen.map((s) => s.name), ['Slabs & "stock"', 'حامل ٣']);
  // openpyxl pads rows to the widest row and keeps texts untrimmed.
  const pad = (rows) => {
    const w = Math.max(...rows.map((r) => r.length));
    return rows.map((r) => Array.from({ length: w }, (_, i) => (r[i] === undefined ? null : r[i])));
  };
  const want0 = WANT[0].map((r) => r.slice());
  want0[3][0] = '  a <b> & c  ';
  assert.deepEqual(seen[0].rows, pad(want0));
  assert.deepEqual(seen[1].rows, pad(WANT[1]));
  assert.deepEqual([seen[0].rtl, seen[0].widths, seen[0].bold, seen[0].wrap], [true, [24, 12], true, false]);
  assert.deepEqual([seen[1].rtl, seen[1].bold, seen[1].wrap], [false, true, true]);
});

// Every character XML cannot carry (a vertical tab copied from a word
// processor, a lot code imported as `Rack_x000B_7`): the workbook stays
// readable in other programs, and each text, decoded as spreadsheet programs
// decode _xHHHH_, is the text written. openpyxl keeps the forms of inline
// strings as they stand, so its own decoder is applied here.
test('every control character reads back as written, through openpyxl too', () => {
  const controls = Array.from({ length: 32 }, (_, c) => String.fromCharCode(c)).filter((c) => !'\t\n\r'.includes(c));
  const texts = ['Rack\v7', 'Hala\x0B Stone', controls.join(''), 'a\tb\nc', 'cr\r\nlf\r.', '\uFFFE\uFFFF\uFFFD',
    '_x000B_\v.', '_xABCD\v.', 'x_x0041_\x01_x005F_.', 'nul\0.'];
  const bytes = Xlsx.write([{ name: 'Rack\v7', rows: texts.map((t) => [t]) }]);
  // This reader leaves _x0000_ as written (no text it gives holds U+0000).
  const ours = Xlsx.read(bytes)[0];
  assert.equal(ours.name, 'Rack 7');
  assert.deepEqual(JSON.parse(JSON.stringify(ours.rows.map((r) => r[0]))), texts.map((t) => t.replace('\0', '_x0000_')));

  const dir = mkdtempSync(join(tmpdir(), 'bv-xlsx-'));
  const file = join(dir, 'controls.xlsx');
  writeFileSync(file, bytes);
  const script = `
import json, sys, openpyxl
from openpyxl.utils.escape import unescape
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps({"name": ws.title, "texts": [unescape(r[0].value) for r in ws.iter_rows()]}))`;
  const seen = JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, file], { encoding: 'utf8' }));
  assert.equal(seen.name, 'Rack 7');
  assert.deepEqual(seen.texts, texts);
});

test('workbooks of other programs read through the page, dates through serialToISO', () => {
  const bytes = readFileSync(join(ROOT, 'core/xlsx/fixtures/libreoffice.xlsx'));
  const [stock] = Xlsx.read(new Uint8Array(bytes));
  assert.deepEqual(dense(stock.rows[1]), ['Black Galaxy granite', 2, 310, 4, 46266]);
  assert.equal(stock.rows[3].length, 0);
  assert.equal(Xlsx.serialToISO(stock.rows[1][4]), '2026-09-01');
  for (const n of [0, -1, NaN, '46266', null, Infinity]) assert.equal(Xlsx.serialToISO(n), null, String(n));
});

test('a refused file throws a plain error with the English message', () => {
  const bytes = Xlsx.write(SHEETS);
  const cases = [
    [bytes.slice(0, bytes.length - 30), 'zip: no central directory'],
    [new Uint8Array(0), 'zip: no central directory'],
    [null, 'zip: no central directory'],
  ];
  for (const [input, message] of cases) {
    assert.throws(() => Xlsx.read(input), (e) => {
      assert.equal(e.message, message);
      assert.equal(e.code, undefined);
      return true;
    });
  }
  // The core stays usable after a refusal.
  assert.equal(Xlsx.read(bytes).length, 2);
});

// A workbook large enough to be read in several slices: 30,000 rows of a
// text, a number and a repeated text.
function bigBook() {
  const rows = [['code', 'qty', 'material']];
  for (let i = 1; i < 30000; i++) rows.push(['LOT-' + i, i * 0.25, i % 3 ? 'Carrara' : 'جرانيت']);
  return Xlsx.write([{ name: 'Stock', rows }, { name: 'Empty', rows: [] }, { name: 'Counts', rows: countRows() }]);
}

// Wide rows of whole numbers, with now and then a row of texts or of another kind among them.
function countRows() {
  const counts = [];
  for (let i = 0; i < 20000; i++) {
    const row = Array.from({ length: 12 }, (_, c) => (i * 13 + c * 7) % 1000 - 300);
    if (i % 79 === 13) row.forEach((v, c) => (row[c] = c % 2 ? 'Carrara' : 't' + v));
    if (i % 97 === 5) row[3] = 0.5;
    if (i % 89 === 7) row[0] = null;
    if (i % 83 === 11) row[6] = 'x' + i;
    counts.push(row);
  }
  return counts;
}

// The id the core gives the next workbook it opens; the one before is the
// last workbook opened, which must be freed once a read has ended.
function lastOpenFreed() {
  const probe = page.run("bvCoreBytes('xlsxOpen', null, window.Brelvano.Xlsx.write([{name: 'p', rows: []}])).value.id");
  page.run(`bvCore('xlsxClose', { id: ${probe} })`);
  try {
    page.run(`bvCore('xlsxStep', { id: ${probe - 1}, work: 1 })`);
  } catch (e) {
    return e.code === 'E_HANDLE';
  }
  return false;
}

// Only an input kept across calls may be held: a call's own copy is freed
// when the call returns, and a later step whose bytes land where it lay
// would pass for the same bytes.
test('a workbook opened on bytes the page holds steps only with those same bytes', async () => {
  const book = "window.Brelvano.Xlsx.write([{ name: 'p', rows: [[1]] }])";
  assert.throws(() => page.run(`bvCoreBytes('xlsxOpen', { held: true }, ${book})`), (e) => e.code === 'E_ARGS');
  const held = await page.run(`bvCoreHeldAsync('xlsxOpen', async (sink) => sink.bytes(${book}))`);
  const id = held.call('xlsxOpen', { held: true }).value.id;
  assert.throws(() => page.run(`bvCoreBytes('xlsxStep', { id: ${id}, ms: 30 }, ${book})`), (e) => e.code === 'E_ARGS');
  assert.equal(held.call('xlsxStep', { id, ms: 30 }).value.done, true);
  page.run(`bvCore('xlsxClose', { id: ${id} })`);
  held.free();
});

// Texts come back in runs by kind (long runs of plain ASCII apart): runs
// of every length around the cut, and texts of one, two, three and four
// UTF-8 bytes a character, read back as written in either read.
test('texts of every kind, in runs of any length, read back as written', async () => {
  const kinds = ['LOT-1', 'é', 'جرانيت', '石材', '😀x', ''.padEnd(40, 'a'), '\uFEFFbom'];
  const texts = [];
  let seed = 11;
  const next = () => ((seed = (seed * 1103515245 + 12345) % 2147483648), seed / 2147483648);
  for (const run of [1, 2, 63, 64, 65, 200]) {
    for (let i = 0; i < run; i++) texts.push(`a${texts.length}`);
    for (let i = 0; i < 1 + Math.floor(next() * 5); i++) texts.push(kinds[Math.floor(next() * kinds.length)] + texts.length);
  }
  const bytes = Xlsx.write([{ name: 'T', rows: texts.map((t) => [t]) }]);
  const want = texts.map((t) => [t.trim()]);
  assert.deepEqual(JSON.parse(JSON.stringify(Xlsx.read(bytes)[0].rows)), want);
  assert.deepEqual(JSON.parse(JSON.stringify((await Xlsx.readAsync(bytes))[0].rows)), want);
});

test('readAsync gives what read gives, in slices, with progress up to 1', async () => {
  const bytes = bigBook();
  const want = JSON.stringify(Xlsx.read(bytes));
  const seen = [];
  let ticks = 0;
  let on = true;
  const tick = () => {
    ticks += 1;
    if (on) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
  const sheets = await Xlsx.readAsync(bytes, { onProgress: (f) => seen.push(f) });
  on = false;
  assert.equal(JSON.stringify(sheets), want);
  assert.equal(sheets[0].rows.length, 30000);
  assert.equal(JSON.stringify(sheets[2].rows), JSON.stringify(countRows()));
  assert.ok(ticks > 2, `the event loop ran ${ticks} times during the read`);
  assert.equal(seen[0], 0);
  assert.equal(seen[seen.length - 1], 1);
  assert.ok(seen.every((f, i) => i === 0 || f >= seen[i - 1]), 'progress never goes back');
  assert.ok(lastOpenFreed());
  // Options are optional.
  assert.equal(JSON.stringify(await Xlsx.readAsync(bytes)), want);
});

test('readAsync: a cancel at any point rejects with E_CANCELLED and frees the workbook; a refusal rejects with the plain message', async () => {
  const bytes = bigBook();
  // Cancelled before anything, after the first slice, and at the last progress before the end.
  for (const after of [0, 1, 4]) {
    let calls = 0;
    await assert.rejects(
      Xlsx.readAsync(bytes, { onProgress: () => {}, cancelled: () => calls++ >= after }),
      (e) => e instanceof page.run('Error') && e.code === 'E_CANCELLED',
    );
    assert.ok(lastOpenFreed(), 'freed after a cancel at check ' + after);
  }
  const cut = bytes.slice(0, bytes.length - 30);
  await assert.rejects(Xlsx.readAsync(cut), (e) => e.message === 'zip: no central directory' && e.code === undefined);
  const broken = bytes.slice();
  broken[Buffer.from(broken).indexOf('LOT-100<')] ^= 0x01;  // inside the first sheet: its CRC no longer matches
  await assert.rejects(Xlsx.readAsync(broken), (e) => e.message === 'zip: bad crc');
  assert.ok(lastOpenFreed(), 'freed after a refusal');
});

// The table of small workbooks the native tests read too: each with what a
// spreadsheet program shows for it, or the refusal.
const SHOWN = JSON.parse(readFileSync(join(ROOT, 'core/xlsx/fixtures/shown-texts.json'), 'utf8'));

function columnName(col) {
  let s = '';
  for (let n = col + 1; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + ((n - 1) % 26)) + s;
  return s;
}

function shownBook(c) {
  const sheet = c.repeat ? c.sheet.replace('@', c.repeat.text.repeat(c.repeat.times)) : c.sheet;
  const target = c.target || 'worksheets/sheet1.xml';
  const parts = [
    { name: 'xl/workbook.xml', text: '<workbook><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>' },
    { name: 'xl/_rels/workbook.xml.rels', text: `<Relationships><Relationship Id="rId1" Target="${target}"/></Relationships>` },
    { name: c.sheetPath || 'xl/worksheets/sheet1.xml', text: `<worksheet><sheetData>${sheet}</sheetData></worksheet>` },
  ];
  if (c.strings) parts.push({ name: 'xl/sharedStrings.xml', text: c.strings });
  return zipOf(parts);
}

// The cells of the first sheet by reference ("A1"), as the table gives them.
function cellsOf(sheets) {
  const out = {};
  sheets[0].rows.forEach((row, r) => row.forEach((v, col) => {
    if (v !== undefined && v !== null) out[columnName(col) + (r + 1)] = v;
  }));
  return JSON.parse(JSON.stringify(out));
}

test('workbooks read as a spreadsheet program shows them, through read and readAsync alike', async () => {
  assert.ok(SHOWN.length > 0);
  for (const c of SHOWN) {
    const bytes = shownBook(c);
    if (c.error) {
      assert.throws(() => Xlsx.read(bytes), (e) => e.message === c.error, c.name);
      await assert.rejects(Xlsx.readAsync(bytes), (e) => e.message === c.error, c.name);
      continue;
    }
    assert.deepEqual(cellsOf(Xlsx.read(bytes)), c.cells, c.name);
    assert.deepEqual(cellsOf(await Xlsx.readAsync(bytes)), c.cells, c.name);
  }
});

test('sheets naming one part read it once and share its rows, through read and readAsync alike', async () => {
  const bytes = zipOf([
    { name: 'xl/workbook.xml', text: '<workbook><sheets><sheet name="A" r:id="rId1"/><sheet name="B" r:id="rId2"/><sheet name="C" r:id="rId1"/></sheets></workbook>' },
    { name: 'xl/_rels/workbook.xml.rels', text: '<Relationships><Relationship Id="rId1" Target="worksheets/a.xml"/><Relationship Id="rId2" Target="/xl/worksheets/b.xml"/></Relationships>' },
    { name: 'xl/worksheets/a.xml', text: '<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c><c r="B1" t="inlineStr"><is><t>a</t></is></c></row></sheetData></worksheet>' },
    { name: 'xl/worksheets/b.xml', text: '<worksheet><sheetData><row r="2"><c r="A2"><v>2</v></c></row></sheetData></worksheet>' },
  ]);
  for (const sheets of [Xlsx.read(bytes), await Xlsx.readAsync(bytes)]) {
    assert.deepEqual(JSON.parse(JSON.stringify(sheets)), [{ name: 'A', rows: [[1, 'a']] }, { name: 'B', rows: [[], [2]] }, { name: 'C', rows: [[1, 'a']] }]);
    assert.equal(sheets[2].rows, sheets[0].rows);
  }
});

// Rows as read: gaps stay holes (a cell the file does not hold is absent),
// a row far wider than its cells holds only them, -0 reads as 0, and
// numbers of every form and texts keep their places.
test('rows keep their holes, widths, numbers and texts, through read and readAsync alike', async () => {
  const sheet = '<worksheet><sheetData>' +
    '<row r="1"><c r="A1"><v>1</v></c><c r="C1" t="inlineStr"><is><t>t</t></is></c><c r="E1"><v>-0</v></c></row>' +
    '<row r="3"><c r="A3" t="str"><v>x</v></c><c r="XFD3"><v>5</v></c></row>' +
    '<row r="4"><c><v>0.1</v></c><c><v>1E21</v></c><c><v>-2.5e-7</v></c><c><v>123456789012345678</v></c><c><v>-42</v></c></row>' +
    '<row r="5"><c r="B5"/></row>' +
    '<row r="6"><c r="B6" t="str"><v>b</v></c><c r="C6"><v>7</v></c></row>' +
    '<row r="7"><c><v>-0</v></c><c><v>999999999999999</v></c><c><v>-42</v></c><c><v>0</v></c><c><v>7</v></c></row>' +
    '<row r="8"><c><v>1000000000000000</v></c><c><v>2</v></c></row>' +
    '<row r="9"><c r="B9"><v>3</v></c><c r="C9"><v>4</v></c></row>' +
    '<row r="10"><c t="str"><v>p</v></c><c t="inlineStr"><is><t>q</t></is></c></row>' +
    '<row r="11"><c r="A11" t="str"><v>r</v></c><c r="C11" t="str"><v>s</v></c></row>' +
    '</sheetData></worksheet>';
  const bytes = zipOf([
    { name: 'xl/workbook.xml', text: '<workbook><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>' },
    { name: 'xl/_rels/workbook.xml.rels', text: '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>' },
    { name: 'xl/worksheets/sheet1.xml', text: sheet },
  ]);
  const want = [
    { length: 5, cells: [['0', 1], ['2', 't'], ['4', 0]] },
    { length: 0, cells: [] },
    { length: 16384, cells: [['0', 'x'], ['16383', 5]] },
    { length: 5, cells: [['0', 0.1], ['1', 1e21], ['2', -2.5e-7], ['3', 123456789012345678], ['4', -42]] },
    { length: 0, cells: [] },
    { length: 3, cells: [['1', 'b'], ['2', 7]] },
    { length: 5, cells: [['0', 0], ['1', 999999999999999], ['2', -42], ['3', 0], ['4', 7]] },
    { length: 2, cells: [['0', 1e15], ['1', 2]] },
    { length: 3, cells: [['1', 3], ['2', 4]] },
    { length: 2, cells: [['0', 'p'], ['1', 'q']] },
    { length: 3, cells: [['0', 'r'], ['2', 's']] },
  ];
  const shape = (sheets) => Array.from(sheets[0].rows, (row) => ({ length: row.length, cells: Object.entries(row) }));
  assert.deepStrictEqual(shape(Xlsx.read(bytes)), want);
  assert.deepStrictEqual(shape(await Xlsx.readAsync(bytes)), want);
});

// Deflate of `mib` MiB of spaces, about 1 KB a MiB: one small piece
// compressed once and repeated (each piece ends flushed to a byte boundary,
// in a block that is not the last), then an empty last block.
function spaceBomb(mib) {
  const piece = deflateRawSync(Buffer.alloc(1 << 20, 0x20), { level: 9, finishFlush: zlibConstants.Z_SYNC_FLUSH });
  return Buffer.concat([...Array(mib).fill(piece), Buffer.from([0x03, 0x00])]);
}

test("a refused bomb leaves the core's memory within the cap, whatever size its entry declares", async () => {
  const bomb = spaceBomb(1024);  // 1 GiB of spaces
  assert.ok(bomb.length < 1.5e6, `${bomb.length} bytes`);
  const fresh = loadPage(['core/seam', 'core/xlsx']);
  const X = fresh.run('window.Brelvano.Xlsx');
  const memory = () => fresh.run('bvCoreNow().HEAPU8.buffer.byteLength');
  const generation = () => fresh.run('bvCoreGen()');
  // A normal read first: what it takes is not the bomb's.
  assert.equal(X.read(X.write(SHEETS)).length, 2);
  const CAP = 64 * 1024 * 1024;
  const book = (size) => zipOf([
    { name: 'xl/workbook.xml', text: '<workbook><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>' },
    { name: 'xl/_rels/workbook.xml.rels', text: '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>' },
    { name: 'xl/worksheets/sheet1.xml', packed: bomb, size },
  ]);
  // An entry that declares all the cap leaves the other parts (and the
  // total) in it; it comes last, as the room it is given stays.
  const most = CAP - 65536;
  for (const [label, size, room] of [['0', 0, 0], ['1,000', 1000, 0], ['honest', 1 << 30, 0], ['all the cap', most, most]]) {
    const bytes = book(size);
    for (const how of ['read', 'readAsync']) {
      const before = memory();
      const gen = generation();
      await assert.rejects(async () => X[how](bytes), (e) => e.message === 'inflate: too big', `${how}, declared ${label}`);
      const grown = memory() - before;
      assert.equal(generation(), gen, `the core lives on after ${how}, declared ${label}`);
      assert.ok(grown <= room + 8 * 1024 * 1024, `${how}, declared ${label}: memory grew ${(grown / 1048576).toFixed(1)} MiB`);
    }
  }
});
