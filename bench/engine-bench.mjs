// Engine benchmark: realistic shop orders (bench/orders) and public cutting
// sets, each run the way the page runs it (step(70) until done, then
// finalize), natively and in the WebAssembly build under node. Prints one
// table; the results of both builds must be byte-identical.
//   node bench/engine-bench.mjs [--runs N] [--only NAME]   (BV_BUILD = build tree)
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, mkdtempSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { loadPage, ROOT, BUILD } from '../tests/lib/page-core.mjs';

const PUBLIC = '/work/shared/bench-data/engine';
// Public sets that look like shop work: a few of each family, small to large.
const PUBLIC_SETS = ['bpp-Class_01_100_1', 'bpp-Class_07_100_1', 'bpp-Class_10_100_1', 'hopper-C4_1', 'hopper-C7_1',
  'roadef-A2', 'roadef-A5', 'roadef-B1', 'rg-bin_packing_3nvr', 'rg-knapsack_3nvo_defects_7'];
const NATIVE = join(BUILD, 'native/bench/bv-bench-order');
const SLICE = 70;

const args = process.argv.slice(2);
const opt = (name, def) => (args.includes(name) ? args[args.indexOf(name) + 1] : def);
const runs = Number(opt('--runs', 3));
const only = opt('--only', null);

function orders() {
  const own = readdirSync(join(ROOT, 'bench/orders')).filter((f) => f.endsWith('.json')).sort()
    .map((f) => join(ROOT, 'bench/orders', f));
  const pub = PUBLIC_SETS.map((n) => join(PUBLIC, n + '.json')).filter((f) => { try { readFileSync(f); return true; } catch { return false; } });
  return [...own, ...pub].filter((f) => !only || f.includes(only));
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

const page = loadPage(['core/seam', 'core/search']);
const createOptimizer = page.run('createOptimizer');

function runWasm(order) {
  const times = [];
  const longest = [];
  let text = '';
  // One untimed run first: the engine's WebAssembly tiers settle per code path.
  for (let r = -1; r < runs; r++) {
    const t0 = performance.now();
    const o = createOptimizer(order.pieces, order.sheets, order.settings);
    let most = 0;
    for (;;) {
      const s0 = performance.now();
      const s = o.step(SLICE);
      most = Math.max(most, performance.now() - s0);
      if (s.done) break;
    }
    text = JSON.stringify(o.finalize());
    if (r < 0) continue;
    times.push(performance.now() - t0);
    longest.push(most);
  }
  return { ms: median(times), maxStepMs: median(longest), text };
}

const dir = mkdtempSync(join(tmpdir(), 'bv-bench-'));
const rows = [];
// The WebAssembly engine compiles hot code in tiers; one pass over every
// order first, so the timed runs measure settled code, as in a long session.
for (const file of orders()) runWasm(JSON.parse(readFileSync(file, 'utf8')));
for (const file of orders()) {
  const order = JSON.parse(readFileSync(file, 'utf8'));
  const out = join(dir, 'native.json');
  const nat = JSON.parse(execFileSync(NATIVE, [file, '--slice', String(SLICE), '--runs', String(runs), '--result', out], { encoding: 'utf8' }));
  const wasm = runWasm(order);
  const same = readFileSync(out, 'utf8') === wasm.text;
  rows.push({ name: nat.name, pieces: nat.pieces, slabs: nat.slabs, left: nat.unplaced, waste: nat.waste,
    native: nat.ms, wasm: wasm.ms, ratio: wasm.ms / nat.ms, step: Math.max(wasm.maxStepMs, nat.maxStepMs), same });
}
rmSync(dir, { recursive: true, force: true });

const head = ['order', 'pieces', 'slabs', 'left out', 'waste', 'native ms', 'wasm ms', 'wasm/native', 'max step(70) ms', 'same result'];
const cells = rows.map((r) => [r.name, r.pieces, r.slabs, r.left, (r.waste * 100).toFixed(1) + ' %', r.native.toFixed(1),
  r.wasm.toFixed(1), r.ratio.toFixed(2), r.step.toFixed(1), r.same ? 'yes' : 'NO']);
const widths = head.map((h, i) => Math.max(h.length, ...cells.map((c) => String(c[i]).length)));
const line = (c) => '| ' + c.map((x, i) => String(x).padEnd(widths[i])).join(' | ') + ' |';
console.log(line(head));
console.log('|' + widths.map((w) => '-'.repeat(w + 2)).join('|') + '|');
for (const c of cells) console.log(line(c));
if (rows.some((r) => !r.same)) {
  console.error('engine-bench: native and WebAssembly results differ');
  process.exit(1);
}
