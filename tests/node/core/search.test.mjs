// The optimizer behind createOptimizer: the WebAssembly core the page runs
// gives byte for byte the result of the native core on the benchmark
// orders, and how the run is sliced into steps never changes the result.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, mkdtempSync, rmSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { ROOT, BUILD, loadPage } from '../../lib/page-core.mjs';

const page = loadPage(['core/seam', 'core/search']);
const createOptimizer = page.run('createOptimizer');
const NATIVE = join(BUILD, 'native/bench/bv-bench-order');
const ORDERS = join(ROOT, 'bench/orders');
const PUBLIC = '/work/shared/bench-data/engine';

function run(order, ms) {
  const o = createOptimizer(order.pieces, order.sheets, order.settings);
  let steps = 0;
  while (!o.step(ms).done) steps++;
  return { text: JSON.stringify(o.finalize()), steps, o };
}

function benchOrders() {
  const own = readdirSync(ORDERS).filter((f) => f.endsWith('.json')).sort().map((f) => join(ORDERS, f));
  const pub = ['roadef-B1', 'bpp-Class_05_40_1', 'rg-knapsack_3nvo_defects_6']
    .map((n) => join(PUBLIC, n + '.json')).filter(existsSync);
  return [...own, ...pub];
}

test('the WebAssembly and the native optimizer give the same result on every benchmark order', () => {
  const dir = mkdtempSync(join(tmpdir(), 'bv-search-'));
  try {
    for (const file of benchOrders()) {
      const order = JSON.parse(readFileSync(file, 'utf8'));
      const out = join(dir, 'native.json');
      execFileSync(NATIVE, [file, '--runs', '1', '--result', out]);
      assert.equal(run(order, 70).text, readFileSync(out, 'utf8'), order.name);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a run of one-millisecond steps gives the result of one huge step', () => {
  for (const name of ['kitchen-holes', 'l-tops', 'vein-groups', 'defective-slabs']) {
    const order = JSON.parse(readFileSync(join(ORDERS, name + '.json'), 'utf8'));
    const small = run(order, 1);
    const huge = run(order, 1e9);
    assert.ok(small.steps > huge.steps, `${name}: sliced into more steps`);
    assert.equal(small.text, huge.text, name);
  }
});

test('the optimizer object reports its counts, and finalize frees it', () => {
  const o = createOptimizer([{ id: 'A', w: 100, h: 60, qty: 3 }],
    [{ id: 'S', w: 300, h: 200, qty: 2, enabled: true }], { cutDir: 'length' });
  assert.deepEqual([o.unitsCount, o.poolCount, o.configCount], [3, 2, 20]);
  const s = o.step(1e9);
  assert.equal(JSON.stringify(s), '{"done":true,"sheets":1,"progress":1}');
  const res = o.finalize();
  assert.equal(res.layouts.length, 1);
  assert.equal(JSON.stringify([res.unplaced, res.oversize, res.eliminated, res.patterns]), '[[],[],0,1]');
  assert.equal(res.pickedDir, undefined, 'a single run picks nothing');
  assert.throws(() => o.finalize(), { code: 'E_HANDLE' });
  assert.throws(() => o.step(70), { code: 'E_HANDLE' });
});

test('the automatic layer reports what it picked, and bad input is refused with a code', () => {
  const res = createOptimizer([{ id: 'A', w: 100, h: 60, qty: 3 }],
    [{ id: 'S', w: 300, h: 200, qty: 2, enabled: true }], {}).finalize();
  assert.equal(res.unplaced.length, 3, 'finalize before any step leaves everything unplaced');
  assert.deepEqual([res.pickedDir, res.pickedLim, res.pickedPocket], ['auto', 0, true]);
  assert.throws(() => createOptimizer('nope', [], {}), { code: 'E_ENGINE_INPUT' });
});
