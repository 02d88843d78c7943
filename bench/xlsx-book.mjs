// A large workbook as spreadsheet programs save it: deflated entries, texts
// in shared strings, every row and cell with its reference. Made here from a
// fixed seed, so no big file is kept in the tree.
//   makeBook({rows, cols}) -> Uint8Array of an .xlsx file
import { deflateRawSync } from 'node:zlib';
import { rng } from './rng.mjs';

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function columnName(col) {
  let s = '';
  for (let n = col + 1; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + ((n - 1) % 26)) + s;
  return s;
}

/**
 * A ZIP of deflated entries [{name, text}]; an entry may instead give its
 * deflated bytes as they are, with the size and CRC-32 to declare
 * ({name, packed, size, crc}), for files no honest writer makes.
 */
export function zipOf(entries) {
  const enc = new TextEncoder();
  const locals = [];
  const central = [];
  let at = 0;
  for (const { name, text, ...raw } of entries) {
    const data = raw.packed ? null : enc.encode(text);
    const packed = raw.packed || deflateRawSync(data, { level: 6 });
    const nm = enc.encode(name);
    const crc = raw.packed ? raw.crc || 0 : crc32(data);
    const size = raw.packed ? raw.size : data.length;
    const head = Buffer.alloc(30);
    head.writeUInt32LE(0x04034b50, 0);
    head.writeUInt16LE(20, 4);
    head.writeUInt16LE(0x0800, 6);
    head.writeUInt16LE(8, 8);
    head.writeUInt32LE(crc, 14);
    head.writeUInt32LE(packed.length, 18);
    head.writeUInt32LE(size, 22);
    head.writeUInt16LE(nm.length, 26);
    const cd = Buffer.alloc(46);
    cd.writeUInt32LE(0x02014b50, 0);
    cd.writeUInt16LE(20, 4);
    cd.writeUInt16LE(20, 6);
    cd.writeUInt16LE(0x0800, 8);
    cd.writeUInt16LE(8, 10);
    cd.writeUInt32LE(crc, 16);
    cd.writeUInt32LE(packed.length, 20);
    cd.writeUInt32LE(size, 24);
    cd.writeUInt16LE(nm.length, 28);
    cd.writeUInt32LE(at, 42);
    locals.push(head, nm, packed);
    central.push(cd, nm);
    at += head.length + nm.length + packed.length;
  }
  const cdSize = central.reduce((n, b) => n + b.length, 0);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(cdSize, 12);
  end.writeUInt32LE(at, 16);
  return new Uint8Array(Buffer.concat([...locals, ...central, end]));
}

/**
 * `rows` rows (a header, then data) of `cols` columns: even columns texts
 * through shared strings (a code unique to the row, or one of a few
 * material names), odd columns numbers; then `blanks` empty cells with a
 * style, as programs write them for formatted columns nobody filled.
 */
export function makeBook({ rows = 200000, cols = 2, blanks = 0, seed = 7 } = {}) {
  const r = rng(seed);
  const strings = [];
  const index = new Map();
  const shared = (text) => {
    let i = index.get(text);
    if (i === undefined) {
      i = strings.length;
      strings.push(text);
      index.set(text, i);
    }
    return i;
  };
  const materials = ['Black Galaxy granite', 'Carrara white', 'Emperador dark', 'Travertine', 'رخام كرارا', 'جرانيت أسود'];
  const parts = [];
  for (let y = 1; y <= rows; y++) {
    let row = `<row r="${y}" spans="1:${cols + blanks}">`;
    for (let x = 0; x < cols; x++) {
      const ref = columnName(x) + y;
      if (y === 1) row += `<c r="${ref}" s="1" t="s"><v>${shared('Column ' + columnName(x))}</v></c>`;
      else if (x % 2 === 0) {
        const text = x % 4 === 0 ? 'LOT-' + String(y).padStart(6, '0') : materials[Math.floor(r() * materials.length)];
        row += `<c r="${ref}" t="s"><v>${shared(text)}</v></c>`;
      } else row += `<c r="${ref}"><v>${Math.round(r() * 100000) / 100}</v></c>`;
    }
    for (let x = cols; x < cols + blanks; x++) row += `<c r="${columnName(x) + y}" s="2"/>`;
    parts.push(row + '</row>');
  }
  const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  const sst =
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' +
    `<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="${strings.length}" uniqueCount="${strings.length}">` +
    strings.map((s) => `<si><t>${esc(s)}</t></si>`).join('') +
    '</sst>';
  const sheet =
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' +
    '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' +
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">' +
    `<dimension ref="A1:${columnName(cols - 1)}${rows}"/><sheetData>` +
    parts.join('') +
    '</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>';
  return zipOf([
    { name: '[Content_Types].xml', text: '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>' },
    { name: 'xl/workbook.xml', text: '<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Stock" sheetId="1" r:id="rId1"/></sheets></workbook>' },
    { name: 'xl/_rels/workbook.xml.rels', text: '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>' },
    { name: 'xl/worksheets/sheet1.xml', text: sheet },
    { name: 'xl/sharedStrings.xml', text: sst },
  ]);
}
