// Writes the generated orders: large ones for `make bench` (bench/orders/large),
// ones past the engine's input bounds that the bench runs natively below
// the seam (bench/orders/engine), and middle-sized ones whose results the
// parity test pins (bench/orders/gen). Every order comes from a fixed seed, so running this
// again writes the same bytes.
//   node bench/gen-orders.mjs
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { rng } from './rng.mjs';

const HERE = fileURLToPath(new URL('.', import.meta.url));

const between = (r, lo, hi) => lo + Math.floor(r() * (hi - lo + 1));

const settings = (extra) => ({ unit: 'سم', mode: 'saw', kerf: 0.5, trim: 1, allowRotation: true, cutDir: 'auto',
  maxStages: 0, remnantsFirst: true, defectsFirst: true, minOffcutL: 120, minOffcutW: 60, ...extra });
const slab = (id, w, h, qty, defects = []) => ({ id, label: id, w, h, qty, enabled: true, cost: 500, pricePerM2: 0, defects });

// n pieces, one of each, 20–150 × 10–80 on 320 × 160 slabs.
function mixed(name, n, seed, cutDir) {
  const r = rng(seed);
  const pieces = [];
  for (let i = 0; i < n; i++) {
    const id = 'p' + i;
    pieces.push({ id, label: id, w: between(r, 20, 150), h: between(r, 10, 80), qty: 1, orient: 'auto' });
  }
  return { name, family: 'generated', pieces, sheets: [slab('S', 320, 160, Math.ceil(n / 6) + 5)],
    settings: settings({ cutDir }) };
}

// Defects on `count` slabs of one 320 × 160 type, one to three each.
function defectsOn(r, count) {
  const out = [];
  for (let no = 1; no <= count; no++) {
    for (let k = between(r, 1, 3); k > 0; k--)
      out.push({ slabNo: no, x: between(r, 2, 300), y: between(r, 2, 140), w: between(r, 2, 15), h: between(r, 2, 15) });
  }
  return out;
}

// `types` piece types sharing `n` pieces; `defective` of the `slabs` slabs
// carry defects; holed pieces and notched L pieces when asked.
function typed(name, n, types, slabs, defective, seed, extra = {}) {
  const r = rng(seed);
  const pieces = [];
  let left = n;
  for (let t = 0; t < types; t++) {
    const qty = t === types - 1 ? left : Math.floor(n / types);
    left -= qty;
    const id = 't' + t;
    const p = { id, label: id, w: between(r, 15, 60), h: between(r, 10, 40), qty, orient: 'auto' };
    if (extra.holes && t % 5 === 0) {
      p.w = between(r, 50, 90);
      p.h = between(r, 35, 60);
      p.holes = [{ shape: 'circle', d: 24, center: true, fromBack: 6 }];
    }
    if (extra.ls && t % 7 === 3) {
      p.w = between(r, 90, 140);
      p.h = between(r, 60, 90);
      p.shape = 'L';
      p.notchW = Math.round(p.w * 0.6);
      p.notchH = Math.round(p.h * 0.5);
    }
    pieces.push(p);
  }
  const sheets = [slab('D', 320, 160, defective, defectsOn(r, defective))];
  if (slabs > defective) sheets.push(slab('S', 320, 160, slabs - defective));
  return { name, family: 'generated', pieces, sheets, settings: settings(extra.settings || {}) };
}

// One piece type in a large quantity.
function identical(name, qty, cutDir) {
  return { name, family: 'generated', pieces: [{ id: 'tile', label: 'tile', w: 30, h: 20, qty, orient: 'auto' }],
    sheets: [slab('S', 320, 160, Math.ceil(qty / 80) + 5)], settings: settings({ cutDir }) };
}

const large = [
  mixed('mixed-300-length', 300, 300, 'length'),
  mixed('mixed-1000-length', 1000, 1000, 'length'),
  mixed('mixed-3000-length', 3000, 3000, 'length'),
  mixed('mixed-5000-length', 5000, 5000, 'length'),
  mixed('mixed-300-auto', 300, 300, 'auto'),
  mixed('mixed-1000-auto', 1000, 1000, 'auto'),
  typed('types-2000-defects', 2000, 40, 60, 10, 2000, { settings: { cutDir: 'width' } }),
  identical('identical-5000', 5000, 'length'),
];
// One type in quantities the seam refuses: one packing of one slab with
// that many units left must still be short.
const engine = [
  identical('identical-50000', 50000, 'length'),
  identical('identical-100000', 100000, 'length'),
];
const pinned = [
  mixed('mixed-200-length', 200, 200, 'length'),
  mixed('mixed-60-auto', 60, 60, 'auto'),
  typed('types-300-defects', 300, 12, 12, 4, 300, { settings: { cutDir: 'width' } }),
  typed('holes-ls-120', 120, 14, 10, 4, 120, { holes: true, ls: true, settings: { cutDir: 'length', holesFirst: true } }),
  typed('keep-rescue-40', 40, 8, 6, 6, 40, { holes: true, settings: { cutDir: 'width', maxStages: 3 } }),
  identical('identical-800', 800, 'length'),
];

for (const [dir, list] of [['large', large], ['engine', engine], ['gen', pinned]]) {
  mkdirSync(join(HERE, 'orders', dir), { recursive: true });
  for (const o of list) writeFileSync(join(HERE, 'orders', dir, o.name + '.json'), JSON.stringify(o, null, 1) + '\n');
}
