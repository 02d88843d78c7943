// Engine benchmark: realistic shop orders (bench/orders) and public cutting
// sets, each run the way the page runs it (step(70) until done, then
// finalize), natively and in the WebAssembly build in the built page in
// Chromium. Prints one table, the growth exponents of the generated mixed
// orders and the speed targets; the results of both builds must be
// byte-identical, and the generated large orders (bench/orders/large, from
// bench/gen-orders.mjs) must give their pinned results (bench/golden).
// Orders past the engine's input bounds (bench/orders/engine) run natively
// on the engine itself, below the seam that refuses them.
//   node bench/engine-bench.mjs [--runs N] [--only NAME] [--small] [--native] [--node]   (BV_BUILD = build tree)
// --small leaves the large orders out; --native leaves the WebAssembly side
// out; --node runs the WebAssembly side under node instead of Chromium.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, mkdtempSync, rmSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { loadPage, ROOT, BUILD } from '../tests/lib/page-core.mjs';
import { launch, openPage, STANDALONE_URL } from '../tests/lib/browser.mjs';

const PUBLIC = '/work/shared/bench-data/engine';
// Public sets that look like shop work: a few of each family, small to large.
const PUBLIC_SETS = ['bpp-Class_01_100_1', 'bpp-Class_07_100_1', 'bpp-Class_10_100_1', 'hopper-C4_1', 'hopper-C7_1',
  'roadef-A2', 'roadef-A5', 'roadef-B1', 'rg-bin_packing_3nvr', 'rg-knapsack_3nvo_defects_7'];
const NATIVE = join(BUILD, 'native/bench/bv-bench-order');
const SLICE = 70;

const args = process.argv.slice(2);
const opt = (name, def) => (args.includes(name) ? args[args.indexOf(name) + 1] : def);
const runs = Number(opt('--runs', 5));
const only = opt('--only', null);
const small = args.includes('--small');
const nativeOnly = args.includes('--native');
const inNode = args.includes('--node');
const LARGE = join(ROOT, 'bench/orders/large');
const ENGINE = join(ROOT, 'bench/orders/engine');
const GOLDEN = join(ROOT, 'bench/golden');

const jsonIn = (dir) => readdirSync(dir).filter((f) => f.endsWith('.json')).sort().map((f) => join(dir, f));
function orders() {
  const own = jsonIn(join(ROOT, 'bench/orders'));
  const pub = PUBLIC_SETS.map((n) => join(PUBLIC, n + '.json')).filter((f) => { try { readFileSync(f); return true; } catch { return false; } });
  const large = small ? [] : [...jsonIn(LARGE), ...jsonIn(ENGINE)];
  return [...own, ...pub, ...large].filter((f) => !only || f.includes(only));
}
const isLarge = (file) => file.startsWith(LARGE) || file.startsWith(ENGINE);
const belowSeam = (file) => file.startsWith(ENGINE);

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

// Runs in the realm of the page's code (node context or Chromium page).
function timedRuns(createOptimizer, order, runs, warm) {
  const SLICE = 70;
  const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const times = [];
  const cpus = [];
  const longest = [];
  const fin = [];
  let text = '';
  // Processor time where the realm can read it (node): steadier than the
  // wall clock on a busy machine.
  const cpuNow = globalThis.process?.cpuUsage ? () => { const u = process.cpuUsage(); return (u.user + u.system) / 1000; } : () => NaN;
  // One untimed run first: the engine's WebAssembly tiers settle per code
  // path (a large order settles within its own run).
  for (let r = warm ? -1 : 0; r < runs; r++) {
    const t0 = performance.now(), c0 = cpuNow();
    const o = createOptimizer(order.pieces, order.sheets, order.settings);
    let most = 0;
    for (;;) {
      const s0 = performance.now();
      const s = o.step(SLICE);
      most = Math.max(most, performance.now() - s0);
      if (s.done) break;
    }
    const f0 = performance.now();
    const res = o.finalize();
    const f1 = performance.now(), c1 = cpuNow();
    text = JSON.stringify(res);  // for the comparison, off the clock
    if (r < 0) continue;
    fin.push(f1 - f0);
    times.push(f1 - t0);
    cpus.push(c1 - c0);
    longest.push(most);
  }
  return { ms: median(times), cpuMs: median(cpus), maxStepMs: median(longest), finalizeMs: median(fin), text };
}

let runWasm = null;
let browser = null;
if (!nativeOnly && inNode) {
  const createOptimizer = loadPage(['core/seam', 'core/search']).run('createOptimizer');
  runWasm = async (order, warm) => timedRuns(createOptimizer, order, runs, warm);
} else if (!nativeOnly) {
  browser = await launch({ asUser: true });
  const page = await openPage(browser, STANDALONE_URL);
  const src = timedRuns.toString();
  runWasm = (order, warm) => page.evaluate(([src, order, runs, warm]) =>
    new Function('return (' + src + ')')()(createOptimizer, order, runs, warm), [src, order, runs, warm]);
}

const dir = mkdtempSync(join(tmpdir(), 'bv-bench-'));
const rows = [];
// The WebAssembly engine compiles hot code in tiers; one pass over every
// order first, so the timed runs measure settled code, as in a long session.
if (runWasm) for (const file of orders()) if (!isLarge(file)) await runWasm(JSON.parse(readFileSync(file, 'utf8')), true);
for (const file of orders()) {
  const order = JSON.parse(readFileSync(file, 'utf8'));
  const out = join(dir, 'native.json');
  const golden = join(GOLDEN, order.name + '.json');
  // A pinned result past the bounds is only checked where one is kept.
  const extra = isLarge(file) && (!belowSeam(file) || existsSync(golden)) ? ['--golden', golden] : [];
  if (belowSeam(file)) extra.push('--engine');
  const nat = JSON.parse(execFileSync(NATIVE, [file, '--slice', String(SLICE), '--runs', String(runs), '--result', out, ...extra],
    { encoding: 'utf8', maxBuffer: 1 << 30 }));
  // Every order gets its untimed run: a busy machine delays the browser's
  // background compiles, and the timed runs must see settled code.
  const wasm = runWasm && !belowSeam(file) ? await runWasm(order, true) : null;
  const same = wasm ? readFileSync(out, 'utf8') === wasm.text : null;
  rows.push({ name: nat.name, pieces: nat.pieces, slabs: nat.slabs, left: nat.unplaced, waste: nat.waste,
    native: nat.ms, cpu: nat.cpuMs, wasm: wasm ? wasm.ms : NaN, ratio: wasm ? wasm.ms / nat.ms : NaN,
    wasmCpu: wasm ? wasm.cpuMs : NaN, cpuRatio: wasm ? wasm.cpuMs / nat.cpuMs : NaN,
    step: Math.max(wasm ? wasm.maxStepMs : 0, nat.maxStepMs), fin: Math.max(wasm ? wasm.finalizeMs : 0, nat.finalizeMs),
    same, golden: nat.golden || '', below: belowSeam(file), stepCpu: nat.maxStepCpuMs, finCpu: nat.finalizeCpuMs, natStep: nat.maxStepMs, natFin: nat.finalizeMs,
    wasmStep: wasm ? wasm.maxStepMs : NaN, wasmFin: wasm ? wasm.finalizeMs : NaN });
  console.error(`engine-bench: ${nat.name} native ${nat.ms.toFixed(1)} ms` + (wasm ? `, wasm ${wasm.ms.toFixed(1)} ms` : ''));
}
rmSync(dir, { recursive: true, force: true });
if (browser) await browser.close();

const yesNo = (v) => (v === null ? '-' : v ? 'yes' : 'NO');
const head = ['order', 'pieces', 'slabs', 'left out', 'waste', 'native ms', 'native cpu ms', 'wasm ms', 'wasm/native',
  ...(inNode ? ['wasm cpu ms', 'cpu wasm/native'] : []),
  'max step(70) ms', 'finalize ms', 'same result', 'golden'];
const cells = rows.map((r) => [r.name + (r.below ? ' (engine, native only)' : ''), r.pieces, r.slabs, r.left, (r.waste * 100).toFixed(1) + ' %', r.native.toFixed(1),
  r.cpu.toFixed(1), r.wasm.toFixed(1), r.ratio.toFixed(2), ...(inNode ? [r.wasmCpu.toFixed(1), r.cpuRatio.toFixed(2)] : []),
  r.step.toFixed(1), r.fin.toFixed(1), yesNo(r.same), r.golden || '-']);
const widths = head.map((h, i) => Math.max(h.length, ...cells.map((c) => String(c[i]).length)));
const line = (c) => '| ' + c.map((x, i) => String(x).padEnd(widths[i])).join(' | ') + ' |';
console.log(line(head));
console.log('|' + widths.map((w) => '-'.repeat(w + 2)).join('|') + '|');
for (const c of cells) console.log(line(c));
// Growth of the cost with the order: t ~ n^e between two sizes of one mix.
const byName = new Map(rows.map((r) => [r.name, r]));
for (const [a, b] of [['mixed-300-length', 'mixed-1000-length'], ['mixed-1000-length', 'mixed-3000-length'],
  ['mixed-300-auto', 'mixed-1000-auto']]) {
  const ra = byName.get(a), rb = byName.get(b);
  if (!ra || !rb) continue;
  const e = (k) => (Math.log(rb[k] / ra[k]) / Math.log(rb.pieces / ra.pieces)).toFixed(2);
  console.log(`growth ${a} -> ${b}: native ${e('native')}, native cpu ${e('cpu')}` + (nativeOnly ? '' : `, wasm ${e('wasm')}`) + (inNode ? `, wasm cpu ${e('wasmCpu')}` : ''));
}
// The speed targets, on the WebAssembly side (Chromium) where it ran.
const side = nativeOnly ? 'native' : inNode ? 'wasm (node)' : 'wasm (Chromium)';
const timeOf = (r) => (nativeOnly ? r.native : r.wasm);
const verdict = (ok) => (ok ? 'met' : 'MISSED');
for (const [name, limit] of [['mixed-1000-auto', 10000], ['mixed-1000-length', 1500], ['mixed-3000-length', 8000],
  ['mixed-5000-length', 20000]]) {
  const r = byName.get(name);
  if (r) console.log(`target ${name} under ${limit / 1000} s (${side}): ${(timeOf(r) / 1000).toFixed(2)} s, ${verdict(timeOf(r) < limit)}`);
}
const seamRows = rows.filter((r) => !r.below);
if (!nativeOnly && seamRows.length) {
  const worst = seamRows.reduce((a, b) => (b.ratio > a.ratio ? b : a));
  console.log(`target wasm/native at most 1.3: highest ${worst.ratio.toFixed(2)} (${worst.name}), ${verdict(worst.ratio <= 1.3)}`);
  if (inNode) {
    const w = seamRows.reduce((a, b) => (b.cpuRatio > a.cpuRatio ? b : a));
    console.log(`  in processor time: highest ${w.cpuRatio.toFixed(2)} (${w.name}), ${verdict(w.cpuRatio <= 1.3)}`);
  }
}
for (const [label, key, limit] of [['step(70)', 'step', 120], ['finalize', 'fin', 250]]) {
  if (!seamRows.length) break;
  const worst = seamRows.reduce((a, b) => (b[key] > a[key] ? b : a));
  console.log(`target longest ${label} at most ${limit} ms: ${worst[key].toFixed(1)} ms (${worst.name}), ${verdict(worst[key] <= limit)}`);
}
for (const r of rows.filter((x) => x.below))
  console.log(`below the seam ${r.name}: longest step(70) ${r.step.toFixed(1)} ms (cpu ${r.stepCpu.toFixed(1)}), ` +
    `finalize ${r.fin.toFixed(1)} ms (cpu ${r.finCpu.toFixed(1)}), native`);
if (rows.some((r) => r.same === false)) {
  console.error('engine-bench: native and WebAssembly results differ');
  process.exit(1);
}
if (rows.some((r) => r.golden === 'differs')) {
  console.error('engine-bench: a large order no longer gives its pinned result');
  process.exit(1);
}
