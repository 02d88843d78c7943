// Workbooks for the import benchmarks: a shop's stocktake in our template
// (two thirds slab rows, one third offcut rows) and a workshop's schedule
// sheet, of any number of rows, from a fixed seed. The rows come from the
// functions below, which hold no outside names so that the benchmark can
// run them inside the page too; the bytes come from the core's writer.
// Each file mixes what a real one holds: known and unknown materials, sizes
// typed in millimetres, unreadable cells, repeated rows, thousands written
// with a comma, date-times. `asSaved` packs the writer's file as spreadsheet
// programs save it (entries deflated), and `largestTaken` finds the most
// rows of a sheet kind that the imports still take in that form.
//   node bench/gen-imports.mjs [--rows N …]   (writes BV_BUILD/bench/imports/*.xlsx)
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateRawSync, crc32 } from 'node:zlib';
import { zipOf } from './xlsx-book.mjs';

/** The template's sheets with `n` rows in all. */
export function stockSheets(n) {
  let a = 20260916 >>> 0;
  const r = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const between = (lo, hi) => lo + Math.floor(r() * (hi - lo + 1));
  const mats = ['Black Galaxy', 'Carrara', 'Crema Marfil', 'Nero Marquina', 'رخام أبيض', 'Absolute Black'];
  const kinds = ['granite', 'marble', 'marble', 'marble', 'marble', 'granite'];
  const SLAB = ['material', 'kind', 'thickness_cm', 'length_cm', 'width_cm', 'qty', 'location', 'block_ref', 'supplier', 'price',
    'price_basis', 'purchase_date', 'barcode', 'notes'];
  const OFF = ['material', 'kind', 'thickness_cm', 'length_cm', 'width_cm', 'location', 'block_ref', 'supplier', 'price', 'price_basis',
    'purchase_date', 'has_defect', 'defect_note', 'barcode', 'notes'];
  const slabs = Math.round((n * 2) / 3);
  const row = (cols, v) => cols.map((c) => (v[c] === undefined ? null : v[c]));
  const make = (i, offcut) => {
    const m = between(0, mats.length - 1);
    const v = {
      material: mats[m], kind: kinds[m], thickness_cm: [2, 2, 3, 1.8][between(0, 3)],
      length_cm: offcut ? between(60, 150) : between(260, 330), width_cm: offcut ? between(20, 80) : between(150, 190),
      location: 'Rack ' + between(1, 40), price: between(20, 90), price_basis: i % 3 ? 'per_m2' : 'per_slab',
    };
    if (!offcut) v.qty = between(1, 12);
    else v.has_defect = i % 7 ? 'no' : 'yes';
    if (i % 97 === 0) v.thickness_cm = 20;
    if (i % 211 === 0) v.length_cm = 'about 3m';
    if (i % 389 === 0) v.kind = 'onyxx';
    return v;
  };
  const out = [[SLAB.slice()], [OFF.slice()]];
  let last = null;
  for (let i = 1; i <= n; i++) {
    const offcut = i > slabs;
    const v = i % 500 === 0 && last && !!last.qty === !offcut ? last : make(i, offcut);
    out[offcut ? 1 : 0].push(row(offcut ? OFF : SLAB, v));
    last = v;
  }
  return [{ name: 'Slabs', rows: out[0] }, { name: 'Offcuts', rows: out[1] }];
}

/** A schedule sheet with `n` order rows under a title row and the header. */
export function ordersSheets(n) {
  let a = 20261215 >>> 0;
  const r = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const between = (lo, hi) => lo + Math.floor(r() * (hi - lo + 1));
  const names = ['Ahmad', 'Nour', 'Kareem', 'Hala', 'Sami', 'مؤسسة الرخام', 'Villa Co', 'Lina'];
  const mats = ['Black Galaxy', 'Carrara', 'Onyx', 'Crema Marfil'];
  const rows = [['Weekly schedule'], ['Order no.', 'Date', 'Name', 'Material', 'Quantity m²', 'Value', 'Cut', 'Finish',
    'Saturday 12/9', 'Sunday 13/9', 'Monday 14/9', 'Holes']];
  for (let i = 0; i < n; i++) {
    const day = between(0, 4);
    rows.push([
      i % 331 === 0 ? null : 1000 + i, 46200 + between(0, 80) + (i % 5 === 0 ? 0.625 : 0), i % 613 === 0 ? null : names[i % names.length] + ' ' + i,
      mats[i % mats.length], i % 401 === 0 ? null : between(1, 40) + between(0, 9) / 10, i % 150 === 0 ? '1,200' : between(200, 9000),
      ['✓', '*', null, 'x'][between(0, 3)], [null, null, '*', '✓'][between(0, 3)],
      day === 0 ? 'x' : null, day === 1 ? 'x' : null, day === 2 ? 'x' : null, between(0, 6) || null,
    ]);
  }
  return [{ name: 'Schedule', rows }];
}

/**
 * The writer's workbook (stored entries) with its entries deflated, as a
 * spreadsheet program saves it: {bytes, unpacked (bytes of all entries)}.
 * @param {Uint8Array} bytes
 */
export function asSaved(bytes) {
  const b = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const entries = [];
  let unpacked = 0;
  // Local entries one after another: signature, sizes at 18 and 22, name and extra lengths at 26 and 28.
  for (let at = 0; b.readUInt32LE(at) === 0x04034b50; ) {
    const size = b.readUInt32LE(at + 22);
    const from = at + 30 + b.readUInt16LE(at + 26) + b.readUInt16LE(at + 28);
    const data = b.subarray(from, from + size);
    entries.push({ name: b.subarray(at + 30, at + 30 + b.readUInt16LE(at + 26)).toString('utf8'), packed: deflateRawSync(data, { level: 6 }), size, crc: crc32(data) });
    unpacked += size;
    at = from + size;
  }
  return { bytes: zipOf(entries), unpacked };
}

// What both imports take: a file of at most 10 MiB (the screens' limit),
// 64 MiB unpacked in all (the ZIP reader's) and 200,000 rows a sheet (the
// sheet reader's).
export const TAKEN = Object.freeze({ fileBytes: 10 * 1024 * 1024, unpackedBytes: 64 * 1024 * 1024, sheetRows: 200000 });

/**
 * The largest workbook of `sheetsOf(n)` the imports take, as saved by a
 * spreadsheet program: {n, bytes}. `write(sheets)` is the core's writer.
 * Sized from a sample, then stepped down by one percent until it fits.
 */
export function largestTaken(sheetsOf, write) {
  const measure = (n) => {
    const sheets = sheetsOf(n);
    const saved = asSaved(write(sheets));
    return { ...saved, rows: Math.max(...sheets.map((s) => s.rows.length)) };
  };
  const fits = (m) => m.bytes.length <= TAKEN.fileBytes && m.unpacked <= TAKEN.unpackedBytes && m.rows <= TAKEN.sheetRows;
  const sample = 2000;
  const s = measure(sample);
  let n = Math.floor(sample * Math.min(TAKEN.fileBytes / s.bytes.length, TAKEN.unpackedBytes / s.unpacked, TAKEN.sheetRows / s.rows));
  for (;;) {
    const m = measure(n);
    if (fits(m)) return { n, bytes: m.bytes };
    n = Math.floor(n * 0.99);
  }
}

const HERE = fileURLToPath(new URL('.', import.meta.url));

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const { loadPage, BUILD } = await import('../tests/lib/page-core.mjs');
  const X = loadPage(['core/seam', 'core/xlsx']).run('window.Brelvano.Xlsx');
  const args = process.argv.slice(2);
  const sizes = args.includes('--rows') ? args.slice(args.indexOf('--rows') + 1).map(Number).filter((x) => x > 0) : [20000, 120000];
  const dir = join(BUILD, 'bench', 'imports');
  mkdirSync(dir, { recursive: true });
  for (const n of sizes) {
    for (const [kind, gen] of [['stock', stockSheets], ['orders', ordersSheets]]) {
      const bytes = X.write(gen(n));
      const file = join(dir, kind + '-' + n + '.xlsx');
      writeFileSync(file, bytes);
      console.log(file.replace(HERE, 'bench/'), bytes.length, 'bytes');
    }
  }
}
