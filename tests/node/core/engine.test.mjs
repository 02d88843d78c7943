import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { loadPage, nativeCall, ROOT } from '../../lib/page-core.mjs';

const page = loadPage(['core/seam', 'core/engine']);
const bvCore = page.run('bvCore');
const placedArea = page.run('placedArea');
const holeRects = page.run('holeRects');
const defectInHole = page.run('defectInHole');

const fixtures = ['pack-clean-mixed', 'pack-defects-holes', 'pack-defects-keep', 'pack-l-notches'].map((n) =>
  JSON.parse(readFileSync(join(ROOT, 'core/engine/fixtures', n + '.json'), 'utf8')));

// Plain copies of records: as page code holds them, and comparable across the
// test's and the page's realms.
const plain = (v) => JSON.parse(JSON.stringify(v));

test('the page reads placed area and holes of plain placement records', () => {
  const units = bvCore('buildUnits', {
    pieceDefs: [{ id: 'p', w: '100', h: 60, shape: 'L', notchW: 30, notchH: 20,
      holes: [{ w: 20, h: 10, fromLeft: 30, fromBack: 5 }, { shape: 'circle', d: 0 }] }],
    st: {},
  });
  const p = plain({ unit: units[0], x: 10, y: 20, w: 60, h: 100, rot: true });
  assert.equal(placedArea(p), 6000 - 600);
  const holes = holeRects(p);
  assert.deepEqual(plain(holes), [{ x: 55, y: 50, w: 10, h: 20, circle: false, d: 0 }]);
  assert.equal(defectInHole({ x: 56, y: 51, w: 8, h: 18 }, holes), true);
  assert.equal(defectInHole({ x: 55, y: 51, w: 8, h: 18 }, holes), false);
  assert.throws(() => holeRects({ unit: 5 }), { code: 'E_ENGINE_INPUT' });
});

test('a vein block keeps its second piece\'s sink, turned with the block, alike in native and WebAssembly', () => {
  // Two 100 × 60 pieces in one vein group, kerf 2: the holed one lies at oy 62.
  const units = bvCore('buildUnits', {
    pieceDefs: [{ id: 'b', w: 100, h: 60, group: 'g' }, { id: 'a', w: 100, h: 60, group: 'g', holes: [{ w: 40, h: 30, fromLeft: 30, fromBack: 10 }] }],
    st: { kerf: 2 },
  });
  for (const [rot, want] of [[false, { x: 40, y: 92, w: 40, h: 30 }], [true, { x: 92, y: 50, w: 30, h: 40 }]]) {
    const p = plain({ unit: units[0], x: 10, y: 20, w: rot ? 122 : 100, h: rot ? 100 : 122, rot });
    const expect = [{ ...want, circle: false, d: 0 }];
    assert.deepEqual(plain(holeRects(p)), expect, rot ? 'turned' : 'as built');
    assert.deepEqual(JSON.parse(nativeCall('holeRects', { p })).value, expect, 'native');
  }
});

test('native and WebAssembly pack the fixture slabs bit for bit alike', () => {
  for (const fx of fixtures) {
    const args = { pieceDefs: fx.pieceDefs, st: fx.st };
    const units = bvCore('buildUnits', args);
    assert.equal(JSON.stringify(units), JSON.stringify(JSON.parse(nativeCall('buildUnits', args)).value), fx.name);
    const packArgs = { sheet: fx.sheet, ordered: units, o: fx.o };
    const wasm = bvCore('packSheet', packArgs);
    assert.equal(JSON.stringify(wasm), JSON.stringify(JSON.parse(nativeCall('packSheet', packArgs)).value), fx.name);
    assert.deepEqual(plain(wasm.placements).map((p) => [p.unit.id, p.x, p.y, p.w, p.h, p.rot]), fx.want.placements, fx.name);
  }
});

test('the slab pool comes back in consumption order', () => {
  const pool = bvCore('buildPool', {
    sheetDefs: [{ id: 'A', w: 300, h: 150, qty: 2, enabled: true, cost: 80 },
      { id: 'B', w: 200, h: 100, qty: '1', enabled: true, cost: 50, defects: [{ x: 1, y: 1, w: 2, h: 2 }] }],
    st: { remnantsFirst: false },
  });
  assert.deepEqual(plain(pool).map((s) => s.id), ['B#1', 'A#1', 'A#2']);
  assert.deepEqual(plain(pool[0].defects), [{ x: 1, y: 1, w: 2, h: 2 }]);
});
