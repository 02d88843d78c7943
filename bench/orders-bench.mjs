// Orders board benchmark: a busy year's orders file of 5,000 orders holding
// 3,000,000 characters of stored plans, then the views every redraw of the
// orders tab computes and one save's worth of file work. Runs in node's V8
// and in the built page in Chromium (targets, in Chromium: the summary, a
// week of day loads and a search each under 20 ms; encode + decode under
// 300 ms). Each job is timed as the median of --runs rounds, the first ones
// included. The first rounds of a fresh page also pay, once per session, for
// compiling the core and the page's code and for first growing the heaps, so
// there are enough rounds that they cannot set the median alone; the first
// save and open is shown apart.
//   node bench/orders-bench.mjs [--orders N] [--runs N] [--no-browser]   (BV_BUILD = build tree)
import { existsSync } from 'node:fs';
import { loadOrders } from '../tests/node/orders/kit.mjs';
import { launch, openPage, STANDALONE_URL, PAGE_DIR } from '../tests/lib/browser.mjs';

const args = process.argv.slice(2);
const opt = (name, def) => (args.includes(name) ? Number(args[args.indexOf(name) + 1]) : def);
const ORDERS = opt('--orders', 5000);
const RUNS = opt('--runs', 15);
const PLAN_CHARS = 3000000;

// Runs inside the orders module's realm (node context or page): builds the
// document through the module's own operations and times the jobs.
function benchIn(OM, orders, planChars, runs) {
  const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const start = Date.parse('2026-01-03T07:00:00.000Z');
  let t = start;
  const at = () => new Date((t += 60000)).toISOString();
  const doc = OM.createEmpty({ now: at(), app_version: 'bench' });
  OM.addItem(doc, 'stages', { name_ar: 'قص', name_en: 'Cutting', capacity_hours: 9, load: 'cut' });
  OM.addItem(doc, 'stages', { name_ar: 'تلميع', name_en: 'Polishing', capacity_hours: 8 });
  OM.addItem(doc, 'stages', { name_ar: 'تركيب', name_en: 'Installed' });
  for (let i = 0; i < 6; i++) OM.addItem(doc, 'reps', { name_ar: 'مندوب ' + i, name_en: 'Rep ' + i });
  for (let i = 0; i < 4; i++) OM.addItem(doc, 'order_types', { name_ar: 'نوع ' + i, name_en: 'Type ' + i });
  const names = ['Ahmad', 'Nour', 'Kareem', 'Hala', 'Sami', 'مؤسسة الرخام', 'Villa Co', 'Lina'];
  const mats = ['Black Galaxy', 'Carrara', 'Crema Marfil', 'Absolute Black', 'Calacatta'];
  const planEach = Math.ceil(planChars / orders);
  const planText = 'BREL1' + 'x'.repeat(planEach - 5);
  const weekOf = (k) => OM.weekDays(doc.settings, new Date(start + k * 7 * 86400000 + 3 * 3600000).toISOString().slice(0, 10));
  const build0 = performance.now();
  for (let i = 0; i < orders; i++) {
    const now = at();
    const o = OM.createOrder(doc, {
      customer: names[i % names.length] + ' ' + i, phone: '07' + String(90000000 + i * 7919).slice(0, 8),
      material_name: mats[i % mats.length], thickness: i % 3 ? 2 : 3, m2: 1 + (i % 17) * 0.75, value: 200 + (i % 40) * 35.5,
      rep_id: 'REP-0' + (1 + (i % 6)), type_id: 'TYP-0' + (1 + (i % 4)), works: { 'TRT-001': 1 + (i % 9), 'TRT-003': i % 4 },
      board_note: 'Ready by noon', due_date: weekOf(Math.floor(i / 100) + 1)[i % 6],
    }, { now });
    const week = weekOf(Math.floor(i / 100));
    o.plan_stats = { cut_m: 20 + (i % 30), slabs: 1 + (i % 3), kind: 'granite', thickness: 2, machine: 'bridge_saw', pieces: 6 };
    OM.setPlan(doc, o.ref, { text: planText, stats: o.plan_stats }, { now });
    OM.setStageDay(doc, o.ref, 'STG-01', week[i % 6], { now });
    OM.setStageDay(doc, o.ref, 'STG-02', week[(i + 1) % 6], { now });
    // The older four fifths are done and archived; the rest are on the board.
    if (i < orders * 0.8) {
      OM.setStage(doc, o.ref, 'STG-01', 'done', { now });
      OM.setStage(doc, o.ref, 'STG-02', 'done', { now });
      OM.setStage(doc, o.ref, 'STG-03', 'done', { now });
    } else if (i % 2) OM.setStage(doc, o.ref, 'STG-01', 'doing', { now });
  }
  const buildMs = performance.now() - build0;
  const lastWeek = weekOf(Math.floor((orders - 1) / 100));
  const minutes = { 'TRT-001': 6, 'TRT-003': 12 };
  const vctx = { speedFor: () => 1.2, slabLoadMin: 4 };
  const jobs = { summary: [], week: [], search: [], file: [] };
  let bytes = 0;
  for (let r = 0; r < runs; r++) {
    let s = performance.now();
    OM.summary(doc);
    jobs.summary.push(performance.now() - s);
    s = performance.now();
    for (const day of lastWeek) for (const st of ['STG-01', 'STG-02']) OM.dayLoad(doc, st, day, minutes, vctx);
    jobs.week.push(performance.now() - s);
    s = performance.now();
    OM.search(doc, { q: 'ahmad' });
    OM.search(doc, { q: '٠٧٩٠', archived: true });
    jobs.search.push(performance.now() - s);
    s = performance.now();
    const text = OM.encode(doc);
    const back = OM.decode(text);
    jobs.file.push(performance.now() - s);
    if (!back.ok) throw new Error('the orders file does not open again: ' + back.error);
    bytes = text.length;
  }
  const plans = doc.orders.reduce((n, o) => n + (typeof o.plan === 'string' ? o.plan.length : 0), 0);
  return {
    orders: doc.orders.length, plans, bytes, buildMs, firstFileMs: jobs.file[0],
    summaryMs: median(jobs.summary), weekMs: median(jobs.week), searchMs: median(jobs.search), fileMs: median(jobs.file),
  };
}

const TARGETS = { summaryMs: 20, weekMs: 20, searchMs: 20, fileMs: 300 };
const fmt = (r, judge) => `${r.orders} orders, ${(r.plans / 1e6).toFixed(2)} M plan chars, file ${(r.bytes / 1e6).toFixed(1)} MB:` +
  ` summary ${r.summaryMs.toFixed(1)} ms, week of day loads ${r.weekMs.toFixed(1)} ms, search ${r.searchMs.toFixed(1)} ms,` +
  ` encode+decode ${r.fileMs.toFixed(0)} ms (the first ${r.firstFileMs.toFixed(0)} ms; built in ${(r.buildMs / 1000).toFixed(1)} s)` +
  (judge ? '  ' + Object.entries(TARGETS).map(([k, v]) => (r[k] < v ? 'met' : 'MISSED') + ' ' + k.replace('Ms', '') + ' < ' + v).join(', ') : '');

console.log('node     ' + fmt(benchIn(loadOrders().OM, ORDERS, PLAN_CHARS, RUNS), false));

if (!args.includes('--no-browser')) {
  if (!existsSync(PAGE_DIR)) throw new Error('build the page first (make page)');
  const browser = await launch({ asUser: true });
  try {
    const tab = await openPage(browser, STANDALONE_URL);
    const res = await tab.evaluate(([src, orders, chars, runs]) => {
      const fn = new Function('return (' + src + ')')();
      return fn(window.Brelvano.Orders, orders, chars, runs);
    }, [benchIn.toString(), ORDERS, PLAN_CHARS, RUNS]);
    console.log('chromium ' + fmt(res, true));
  } finally {
    await browser.close();
  }
}
