// Ledger check benchmark: a busy year's stock file of 50,000 movements as a
// shop writes them (an Arabic actor name on every row, Arabic reasons on
// corrections and scrap, order and approval references, lots and offcuts),
// then the whole chain checked (verifyLedger). Runs in node's V8 and in the
// built page in Chromium. Target: the check under 150 ms in Chromium.
//   node bench/ledger-bench.mjs [--rows N] [--runs N] [--no-browser]   (BV_BUILD = build tree)
import { loadStock } from '../tests/node/stock/lib.mjs';
import { stockInPage } from './stock-in-page.mjs';

const args = process.argv.slice(2);
const opt = (name, def) => (args.includes(name) ? Number(args[args.indexOf(name) + 1]) : def);
const ROWS = opt('--rows', 50000);
const RUNS = opt('--runs', 9);
const TARGET_MS = 150;

// Runs inside the stock module's realm (node context or page): builds the
// document through the module's own operations and times the check.
function benchIn(STK, rows, runs) {
  const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const doc = STK.createEmpty({ now: '2026-01-02T08:00:00.000Z' });
  doc.settings.actor_name = 'أحمد الحداد';
  const kinds = ['marble', 'granite', 'quartz'];
  for (let m = 0; m < 30; m++)
    STK.addMaterial(doc, { name_ar: 'رخام ' + m, name_en: 'Stone ' + m, kind: kinds[m % 3], default_thickness: 2 });
  let t0 = Date.parse('2026-01-02T08:00:00.000Z');
  const at = () => new Date((t0 += 60000)).toISOString();
  const reasons = ['جرد سنوي', 'كسر أثناء النقل', 'تصحيح العدد بعد الجرد', 'Count after delivery'];
  const lots = [];
  const offcuts = [];
  const build0 = performance.now();
  while (doc.movements.length < rows) {
    const n = doc.movements.length;
    if (n % 50 === 0 || lots.length === 0) {
      const mat = doc.materials[lots.length % 30];
      lots.push(STK.addLot(doc, { material_id: mat.id, thickness: 2, length: 310, width: 170, qty_total: 40, supplier: 'مقلع ' + lots.length },
        { now: at() }).code);
      continue;
    }
    const code = lots[lots.length - 1];
    const lot = STK.findLot(doc, code);
    const ref = 'ORD-2026-' + String(n).padStart(4, '0');
    const apr = 'APR-2026-' + String(Math.floor(n / 7)).padStart(4, '0');
    if (n % 10 === 5) {
      offcuts.push(STK.addOffcut(doc, { material_id: lot.material_id, thickness: 2, length: 150, width: 90, source_lot: code },
        { now: at(), approval_id: apr }).code);
    } else if (n % 10 === 7 && offcuts.length) {
      STK.applyMovement(doc, { type: 'reserve', item_type: 'offcut', item_code: offcuts[offcuts.length - 1], order_ref: ref, now: at() });
    } else if (STK.lotAvailable(lot) >= 2 && n % 3 === 1) {
      STK.applyMovement(doc, { type: 'reserve', item_type: 'lot', item_code: code, qty: 2, order_ref: ref, now: at() });
    } else if (lot.qty_reserved > 0) {
      STK.applyMovement(doc, { type: 'consume', item_type: 'lot', item_code: code, qty: 1, from_reserved: 1, order_ref: ref,
        approval_id: apr, now: at() });
    } else {
      STK.applyMovement(doc, { type: 'adjust', item_type: 'lot', item_code: code, qty: 1, reason: reasons[n % 4], now: at() });
    }
  }
  const buildMs = performance.now() - build0;
  const verify = [];
  for (let r = 0; r < runs; r++) {
    const s = performance.now();
    const v = STK.verifyLedger(doc);
    verify.push(performance.now() - s);
    if (!v.ok) throw new Error('ledger does not verify: ' + JSON.stringify(v.problems.slice(0, 3)));
  }
  return { rows: doc.movements.length, buildMs, first: verify[0], verifyMs: median(verify) };
}

const fmt = (r) => `${String(r.rows).padStart(6)} movements  check ${r.verifyMs.toFixed(1).padStart(7)} ms  ` +
  `(first ${r.first.toFixed(1)} ms; built in ${(r.buildMs / 1000).toFixed(1)} s)`;

const { STK } = loadStock();
console.log('ledger node     ' + fmt(benchIn(STK, ROWS, RUNS)));

if (!args.includes('--no-browser')) {
  const res = await stockInPage(benchIn, ROWS, RUNS);
  console.log('ledger chromium ' + fmt(res) + (res.verifyMs < TARGET_MS ? `  (target ${TARGET_MS} ms: met)` : `  (target ${TARGET_MS} ms: MISSED)`));
}
