// The saw plan, metrics, price and safety check give the same reply text
// from the WebAssembly core the page runs and from the native core, on the
// saw plan's own fixture slabs and on the packer's pinned layouts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, loadPage, nativeCall } from '../../lib/page-core.mjs';

const page = loadPage(['core/seam', 'core/plan']);
const bvCore = page.run('bvCore');

function wasmText(name, args) {
  try {
    return JSON.stringify({ ok: true, value: bvCore(name, args) });
  } catch (e) {
    return JSON.stringify({ ok: false, code: e.code, detail: e.detail });
  }
}

function sameReply(name, args, label) {
  const wasm = wasmText(name, args);
  assert.equal(wasm, nativeCall(name, args), `${name} on ${label}`);
  return JSON.parse(wasm);
}

// Fixture slabs: {name, L, kerf, trim, st}.
function fixtures() {
  const out = [];
  const sawDir = join(ROOT, 'core/saw/fixtures');
  for (const f of readdirSync(sawDir).sort())
    if (f.endsWith('.json') && !f.endsWith('.plan.json')) {
      const j = JSON.parse(readFileSync(join(sawDir, f), 'utf8'));
      out.push({ name: f, L: j.L, kerf: j.kerf, trim: j.trim, st: j.st });
    }
  // The packer's pinned layouts: the slab and what the packer laid on it,
  // pinned as [unit id, x, y, w, h, rot] over the units of its piece rows.
  const packDir = join(ROOT, 'core/engine/fixtures');
  if (existsSync(packDir))
    for (const f of readdirSync(packDir).sort()) {
      if (!f.endsWith('.json')) continue;
      const j = JSON.parse(readFileSync(join(packDir, f), 'utf8'));
      if (!j.sheet || !j.pieceDefs || !j.want || !Array.isArray(j.want.placements)) continue;
      const units = new Map(bvCore('buildUnits', { pieceDefs: j.pieceDefs, st: j.st || {} }).map((u) => [u.id, u]));
      const placements = j.want.placements.map((p) =>
        Array.isArray(p) ? { unit: units.get(p[0]), x: p[1], y: p[2], w: p[3], h: p[4], rot: p[5] } : p);
      const L = { sheet: j.sheet, placements, free: j.want.free || [], cuts: j.want.cuts || [] };
      out.push({ name: f, L, kerf: j.o ? j.o.kerf : 0, trim: j.o ? j.o.trim : 0, st: { minOffcutL: 40, minOffcutW: 20 } });
    }
  return out;
}

// n x m pieces of 10 x 7, one unit apart.
function gridSlab(n, m) {
  const placements = [];
  for (let r = 0; r < m; r++)
    for (let c = 0; c < n; c++) {
      const id = `g#${r * n + c}`;
      const unit = { id, typeKey: 'g', kind: 'single', w: 10, h: 7, members: [{ uid: id, srcId: 'g', w: 10, h: 7 }] };
      placements.push({ unit, x: c * 11, y: r * 8, w: 10, h: 7, rot: false });
    }
  return { sheet: { id: 'G#1', label: 'G', no: 1, w: n * 11 + 5, h: m * 8 + 3, defects: [] }, placements };
}

test('every saw plan, metrics, price and safety operation answers the same in both cores on the fixture slabs', () => {
  const all = fixtures();
  assert.ok(all.length >= 5);
  for (const f of all) {
    const plan = sameReply('cutPlan', { L: f.L, kerf: f.kerf, trim: f.trim }, f.name);
    assert.equal(plan.ok, true, f.name);
    const m = sameReply('metricsOf', { res: { layouts: [f.L] }, st: f.st }, f.name);
    sameReply('validateAll', { layouts: [f.L, f.L] }, f.name);
    sameReply('realCuts', { L: f.L }, f.name);
    for (const mode of ['area', 'slab'])
      sameReply('priceOf', {
        m: { wasteRatio: m.value.wasteRatio },
        pr: { pricePerM2: '1200', cutFee: 35, taxPct: 15, profit: '12.5', rawInclTax: true, mode,
          _sheets: m.value.sheets, _sheetM2: 5.12, _soldM2: m.value.used / 1e4 },
      }, f.name);
  }
});

test('the operator order is given up at the same slab in both cores', () => {
  // 8 x 8 pieces stay within the search budget, 9 x 9 do not.
  const orders = [];
  for (const n of [8, 9]) {
    const plan = sameReply('cutPlan', { L: gridSlab(n, n), kerf: 1, trim: 0 }, `${n} x ${n} grid`);
    orders.push(plan.value.order);
  }
  assert.deepEqual(orders, ['saw', undefined]);
});

test('the page gets Infinity back for an inseparable slab and a price that divides by zero', () => {
  const cutPlan = page.run('cutPlan');
  const priceOf = page.run('priceOf');
  const piece = (x, w) => ({ unit: { kind: 'single', members: [{ w, h: 50 }] }, x, y: 0, w, h: 50, rot: false });
  const touching = { sheet: { w: 100, h: 50, label: 'S', no: 1 }, placements: [piece(0, 50), piece(50, 50)] };
  const clash = cutPlan(touching, 5, 0);
  assert.equal(clash.stages, Infinity);
  assert.equal(clash.kerfClash, true);
  assert.equal(clash.shownStages, 1);
  assert.equal(cutPlan(touching, 0, 0).stages, 1);
  const p = priceOf({ wasteRatio: 0 }, { pricePerM2: 100, taxPct: -100, rawInclTax: true });
  assert.equal(p.rawNet, Infinity);
  assert.equal(priceOf({ wasteRatio: 0.2 }, { pricePerM2: 100, cutFee: 10, taxPct: 15, profit: 20 }).perM2.toFixed(6), '186.300000');
});

test('a bad record is refused with a coded error in both cores', () => {
  const noX = { sheet: { w: 100, h: 50 }, placements: [{ unit: { members: [{ w: 10, h: 10 }] }, y: 0, w: 10, h: 10 }] };
  const bad = [
    ['validateAll', { layouts: 'x' }],
    ['cutPlan', { L: 5, kerf: 0, trim: 0 }],
    ['cutPlan', { L: noX, kerf: 0, trim: 0 }],
    ['cutPlan', { L: { sheet: {}, placements: [] }, kerf: 0, trim: 0 }],
    ['metricsOf', {}],
  ];
  for (const [name, args] of bad) {
    const r = sameReply(name, args, 'bad input');
    assert.equal(r.ok, false, name);
    assert.match(r.code, /^E_/);
  }
});
