// Stock ledger benchmark: a year's stock file of 50,000 ledger rows, then one
// more movement written and the whole chain verified and replayed. Runs in
// node's V8 and in the built page in Chromium (the target: verification of
// 50,000 rows under 150 ms in Chromium).
//   node bench/stock-bench.mjs [--rows N] [--runs N] [--no-browser]   (BV_BUILD = build tree)
import { loadStock } from '../tests/node/stock/lib.mjs';
import { stockInPage } from './stock-in-page.mjs';

const args = process.argv.slice(2);
const opt = (name, def) => (args.includes(name) ? Number(args[args.indexOf(name) + 1]) : def);
const ROWS = opt('--rows', 50000);
const RUNS = opt('--runs', 7);

// Runs inside the stock module's realm (node context or page): builds the
// document through the module's own operations and times the three jobs.
function benchIn(STK, rows, runs) {
  const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const doc = STK.createEmpty({ now: '2026-01-02T08:00:00.000Z' });
  const kinds = ['marble', 'granite', 'quartz'];
  for (let m = 0; m < 30; m++)
    STK.addMaterial(doc, { name_ar: 'م' + m, name_en: 'Stone ' + m, kind: kinds[m % 3], default_thickness: 2 });
  let t0 = Date.parse('2026-01-02T08:00:00.000Z');
  const at = () => new Date((t0 += 60000)).toISOString();
  const lots = [];
  const build0 = performance.now();
  while (doc.movements.length < rows) {
    const n = doc.movements.length;
    if (n % 50 === 0 || lots.length === 0) {
      const mat = doc.materials[lots.length % 30];
      lots.push(STK.addLot(doc, { material_id: mat.id, thickness: 2, length: 310, width: 170, qty_total: 40, supplier: 'Quarry ' + lots.length },
        { now: at(), actor: 'bench' }).code);
      continue;
    }
    const code = lots[lots.length - 1];
    const lot = STK.findLot(doc, code);
    const ref = 'ORD-2026-' + String(n).padStart(4, '0');
    if (STK.lotAvailable(lot) >= 2 && n % 3 === 1) STK.applyMovement(doc, { type: 'reserve', item_type: 'lot', item_code: code, qty: 2, order_ref: ref, now: at() });
    else if (lot.qty_reserved > 0) STK.applyMovement(doc, { type: 'consume', item_type: 'lot', item_code: code, qty: 1, from_reserved: 1, order_ref: ref, now: at(), reason: 'cut' });
    else STK.applyMovement(doc, { type: 'adjust', item_type: 'lot', item_code: code, qty: 1, reason: 'count', now: at() });
  }
  const buildMs = performance.now() - build0;
  const apply = [];
  const verify = [];
  const replay = [];
  const code = lots[0];
  for (let r = 0; r < runs; r++) {
    let s = performance.now();
    STK.applyMovement(doc, { type: 'adjust', item_type: 'lot', item_code: code, qty: 0, reason: 'bench', now: at() });
    apply.push(performance.now() - s);
    s = performance.now();
    const v = STK.verifyLedger(doc);
    verify.push(performance.now() - s);
    if (!v.ok) throw new Error('ledger does not verify: ' + JSON.stringify(v.problems.slice(0, 3)));
    s = performance.now();
    const rp = STK.recomputeFromLedger(doc);
    replay.push(performance.now() - s);
    if (!rp.ok) throw new Error('ledger does not replay: ' + JSON.stringify(rp.mismatches.slice(0, 3)));
  }
  return { rows: doc.movements.length, lots: doc.lots.length, buildMs, applyMs: median(apply), verifyMs: median(verify), replayMs: median(replay) };
}

const fmt = (r) => `${String(r.rows).padStart(6)} rows  apply ${r.applyMs.toFixed(2).padStart(7)} ms  ` +
  `verify ${r.verifyMs.toFixed(1).padStart(7)} ms  replay ${r.replayMs.toFixed(1).padStart(6)} ms  (built in ${(r.buildMs / 1000).toFixed(1)} s)`;

const { STK } = loadStock();
console.log('node     ' + fmt(benchIn(STK, ROWS, RUNS)));

if (!args.includes('--no-browser')) {
  const res = await stockInPage(benchIn, ROWS, RUNS);
  console.log('chromium ' + fmt(res) + (res.verifyMs < 150 ? '  (target 150 ms: met)' : '  (target 150 ms: MISSED)'));
}
