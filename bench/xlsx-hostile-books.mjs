// Workbooks made to cost the reader the most per byte, all under the
// import's 10 MiB limit: sheet parts of millions of deflate blocks that give
// no output (fixed, dynamic or stored), declaring their honest size or none,
// a part named by many sheets, a workbook part of empty blocks, an output
// bomb, parts that are nearly all one long token of each kind (text, tag
// name, attribute value, cell reference, row number, attributes, comment,
// processing instruction, document type, CDATA, inline and shared string,
// references, sheet name);
// a wide sheet (200,000 rows of 20 numbers, 62 MB of sheet part) and a
// million one-character shared strings, within the limits but many values
// for the page to take;
// and an ordinary large workbook to check that honest files lose nothing.
//   hostileBooks() -> [{name, bytes}]
import { deflateRawSync, crc32 } from 'node:zlib';
import { zipOf, makeBook } from './xlsx-book.mjs';

const MB = 1e6;

/** Bits packed least significant first, as DEFLATE packs them. */
class Bits {
  constructor() {
    this.bytes = [];
    this.used = 8;
  }
  put(v, n) {
    for (let i = 0; i < n; i++) this.bit((v >> i) & 1);
  }
  bit(b) {
    if (this.used === 8) {
      this.bytes.push(0);
      this.used = 0;
    }
    this.bytes[this.bytes.length - 1] |= b << this.used++;
  }
}

/** `unit` (whole bytes holding whole blocks) repeated to `size` bytes. */
function repeated(unit, size) {
  const n = Math.floor(size / unit.length);
  const out = Buffer.alloc(n * unit.length);
  for (let i = 0; i < n; i++) out.set(unit, i * unit.length);
  return out;
}

// Four empty fixed-code blocks (header 010, end of block 0000000): 40 bits.
const FIXED4 = (() => {
  const b = new Bits();
  for (let i = 0; i < 4; i++) b.put(0b010, 3), b.put(0, 7);
  return Buffer.from(b.bytes);
})();

// Eight empty dynamic-code blocks, each with the smallest tables that hold
// an end-of-block code: 257 literal lengths (zeros, then 8 for code 256) and
// one distance length, coded by a code-length code of two symbols (18 and 8).
const DYNAMIC8 = (() => {
  const b = new Bits();
  for (let i = 0; i < 8; i++) {
    b.put(0b100, 3); // not last, dynamic
    b.put(0, 5), b.put(0, 5), b.put(1, 4); // 257 literal codes, 1 distance code, 5 code-length codes
    for (const len of [0, 0, 1, 0, 1]) b.put(len, 3); // code lengths of 16, 17, 18, 0, 8
    // Symbol 8 is code 0, symbol 18 code 1 (one bit each).
    b.put(1, 1), b.put(127, 7); // 138 zeros
    b.put(1, 1), b.put(107, 7); // 118 zeros
    b.put(0, 1); // 8: code 256
    b.put(0, 1); // 8: the distance code
    b.put(0, 8); // end of block
  }
  return Buffer.from(b.bytes);
})();

// An empty stored block: header 000, then LEN 0 and NLEN at the byte boundary.
const STORED = Buffer.from([0x00, 0x00, 0x00, 0xff, 0xff]);

const SHEET = '<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>one cell</t></is></c></row></sheetData></worksheet>';

/** The sheet part after `bytes` of `unit`: {packed, size, crc}. */
function padded(unit, bytes, honest) {
  const text = Buffer.from(SHEET);
  const packed = Buffer.concat([repeated(unit, bytes), deflateRawSync(text)]);
  return { packed, size: honest ? text.length : 0, crc: crc32(text) };
}

/** A workbook of `sheets` sheets all naming one part. */
function book(part, { sheets = 1, workbook, strings } = {}) {
  const list = Array.from({ length: sheets }, (_, i) => `<sheet name="S${i + 1}" r:id="rId1"/>`).join('');
  return zipOf([
    workbook ? { name: 'xl/workbook.xml', ...workbook } : { name: 'xl/workbook.xml', text: `<workbook><sheets>${list}</sheets></workbook>` },
    { name: 'xl/_rels/workbook.xml.rels', text: '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>' },
    { name: 'xl/worksheets/sheet1.xml', ...part },
    ...(strings ? [{ name: 'xl/sharedStrings.xml', ...strings }] : []),
  ]);
}

const LONG = 60 * 1024 * 1024;

/** A part of `head`, `fill` repeated to 60 MiB in all, `tail`; declaring no size. */
function longPart(head, fill, tail) {
  const body = Buffer.from(fill).length === 1 ? Buffer.alloc(LONG - head.length - tail.length, fill) : repeated(Buffer.from(fill), LONG - head.length - tail.length);
  const text = Buffer.concat([Buffer.from(head), body, Buffer.from(tail)]);
  return { packed: deflateRawSync(text, { level: 9 }), size: 0, crc: crc32(text) };
}

/** A sheet part whose one long token sits between `head` and `tail`. */
const longSheet = (head, fill, tail) =>
  longPart(`<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row>${head}`, fill, `${tail}</sheetData></worksheet>`);

function longTokenBooks() {
  const strings = longPart('<sst><si><t>', 'a', '</t></si></sst>');
  return [
    ['tag name', longSheet('<', 'a', '/>')],
    ['attribute value', longSheet('<row r="2" x="', 'a', '"/>')],
    ['cell reference', longSheet('<row r="2"><c r="', 'A', '"/></row>')],
    ['row number', longSheet('<row r="', '7', '"/>')],
    ['of attributes', longSheet('<row r="2"', ' a=""', '/>')],
    ['comment', longSheet('<!--', 'a', '-->')],
    ['processing instruction', longSheet('<?x ', 'a', '?>')],
    ['CDATA value', longSheet('<row r="2"><c t="str"><v><![CDATA[', 'a', ']]></v></c></row>')],
    ['inline string', longSheet('<row r="2"><c t="inlineStr"><is><t>', 'a', '</t></is></c></row>')],
    ['value of references', longSheet('<row r="2"><c t="str"><v>', '&amp;', '</v></c></row>')],
  ].map(([what, part]) => ({ name: `60 MiB ${what}, size 0`, bytes: book(part) }))
    .concat([
      { name: '60 MiB document type, size 0', bytes: book(longPart('<!DOCTYPE x [', 'a', ']><worksheet/>')) },
      { name: '60 MiB shared string, size 0', bytes: book({ text: '<worksheet><sheetData><row><c t="s"><v>0</v></c></row></sheetData></worksheet>' }, { strings }) },
      { name: '60 MiB sheet name, size 0', bytes: book({ text: SHEET }, { workbook: longPart('<workbook><sheets><sheet name="', 'a', '" r:id="rId1"/></sheets></workbook>') }) },
    ]);
}

/** A sheet of `rows` rows of `cols` one-digit numbers, within the limits: wide, not long. */
function wideBook(rows, cols) {
  const parts = [];
  for (let y = 1; y <= rows; y++) {
    let row = `<row r="${y}">`;
    for (let x = 0; x < cols; x++) row += `<c><v>${(x + y) % 10}</v></c>`;
    parts.push(row + '</row>');
  }
  const text = Buffer.from(`<worksheet><sheetData>${parts.join('')}</sheetData></worksheet>`);
  return book({ packed: deflateRawSync(text), size: text.length, crc: crc32(text) });
}

/** A sheet of `n` cells, each its own one-character shared string. */
function manyStringsBook(n) {
  const items = [];
  const rows = [];
  for (let i = 0; i < n; i++) {
    items.push(`<si><t>${String.fromCharCode(97 + (i % 26))}</t></si>`);
    if (i % 10 === 0) rows.push(`<row r="${i / 10 + 1}">`);
    rows.push(`<c t="s"><v>${i}</v></c>`);
    if (i % 10 === 9 || i === n - 1) rows.push('</row>');
  }
  const part = (t) => {
    const text = Buffer.from(t);
    return { packed: deflateRawSync(text), size: text.length, crc: crc32(text) };
  };
  return book(part(`<worksheet><sheetData>${rows.join('')}</sheetData></worksheet>`), { strings: part(`<sst>${items.join('')}</sst>`) });
}

export function hostileBooks() {
  const wbText = Buffer.from('<workbook><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>');
  const sixty = Buffer.alloc(60 * 1024 * 1024, 0x20);
  return [
    { name: 'ordinary 200,000 rows', bytes: makeBook({ rows: 200000, cols: 4 }) },
    { name: 'wide 200,000 rows x 20 numbers', bytes: wideBook(200000, 20) },
    { name: '1,000,000 one-character shared strings', bytes: manyStringsBook(1000000) },
    { name: 'fixed empty blocks 9.5 MB, honest size', bytes: book(padded(FIXED4, 9.5 * MB, true)) },
    { name: 'fixed empty blocks 2 MB, size 0', bytes: book(padded(FIXED4, 2 * MB, false)) },
    { name: 'fixed empty blocks 9.5 MB, size 0', bytes: book(padded(FIXED4, 9.5 * MB, false)) },
    { name: 'fixed empty blocks 4 MB, size 0, 8 sheets', bytes: book(padded(FIXED4, 4 * MB, false), { sheets: 8 }) },
    { name: 'fixed empty blocks 9.5 MB, size 0, 20 sheets', bytes: book(padded(FIXED4, 9.5 * MB, false), { sheets: 20 }) },
    { name: 'dynamic empty blocks 9.5 MB, size 0', bytes: book(padded(DYNAMIC8, 9.5 * MB, false)) },
    { name: 'stored empty blocks 9.5 MB, size 0', bytes: book(padded(STORED, 9.5 * MB, false)) },
    {
      name: 'workbook part of empty blocks 9.5 MB, size 0',
      bytes: book({ text: SHEET }, { workbook: { packed: Buffer.concat([repeated(FIXED4, 9.5 * MB), deflateRawSync(wbText)]), size: 0, crc: crc32(wbText) } }),
    },
    { name: '60 MiB of spaces, size 0, 20 sheets', bytes: book({ packed: deflateRawSync(sixty, { level: 9 }), size: 0, crc: crc32(sixty) }, { sheets: 20 }) },
    ...longTokenBooks(),
  ];
}
