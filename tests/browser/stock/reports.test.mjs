// The orders log and the period reports of the stock tab, on the built page:
// the period's local days, the figures of a small ledger, the report
// workbook read back, and reopening an order's project.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { launch } from '../../lib/browser.mjs';
import { loadPage } from '../../lib/page-core.mjs';
import { openStock, useStock, liveDoc, commitsDone } from './screens-lib.mjs';

const Xlsx = loadPage(['core/seam', 'core/xlsx']).run('window.Brelvano.Xlsx');
const readBook = (bytes) => JSON.parse(JSON.stringify(Xlsx.read(bytes)));

let browser, page;
before(async () => {
  browser = await launch();
  // Far east of UTC: a local day differs from the UTC day for half of every day.
  page = await openStock(browser, { timezoneId: 'Pacific/Kiritimati' });
});
after(async () => { await browser.close(); });

/**
 * Two lots of Black Galaxy (300×200) and one of Carrara; 3 + 1 slabs consumed
 * by two approved orders, one of them cut off-plan, an offcut in, one scrapped
 * slab; one reserved order besides. Everything happens at the page's clock.
 */
function ledger(Stock, now, shop) {
  const doc = shop(Stock, now);
  Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 200, qty_total: 5 });
  Stock.addLot(doc, { material_id: 'MAT-002', thickness: 2, length: 250, width: 100, qty_total: 4 });
  Stock.consume(doc, 'lot', 'BG-L0001', 3, { order_ref: 'ORD-1' });
  Stock.consume(doc, 'lot', 'CR-L0001', 1, { order_ref: 'ORD-2' });
  Stock.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 120, width: 50, source_lot: 'BG-L0001' });
  Stock.scrap(doc, 'lot', 'CR-L0001', 1, 'broken', {});
  Stock.upsertOrderLog(doc, { ref: 'ORD-1', shop_ref: 'W-17', project: 'Kitchen', customer: 'Hana', material_id: 'MAT-001',
    thickness: 2, status: 'approved', off_plan: true, pieces: 6, slabs: 3, offcuts_used: 0, offcuts_created: ['BG-R0001'], total: 1250.5, now });
  Stock.upsertOrderLog(doc, { ref: 'ORD-2', project: 'Bath', material_id: 'MAT-002', thickness: 2, status: 'approved', pieces: 2, slabs: 1, now });
  Stock.upsertOrderLog(doc, { ref: 'RSV-3', project: 'Stairs', material_id: 'MAT-001', thickness: 2, status: 'reserved', now });
  return doc;
}

test('the period is counted in local days, for every choice', async () => {
  // [period, local time of "now", from, to]
  const cases = [
    ['week', '2026-12-19T10:00', '2026-12-19', '2026-12-19'], // a Saturday starts today
    ['week', '2026-12-18T23:30', '2026-12-12', '2026-12-18'], // a Friday starts six days back
    ['week', '2026-12-15T00:10', '2026-12-12', '2026-12-15'],
    ['this', '2026-02-14T08:00', '2026-02-01', '2026-02-28'],
    ['this', '2028-02-29T23:59', '2028-02-01', '2028-02-29'],
    ['last', '2027-01-05T08:00', '2026-12-01', '2026-12-31'],
    ['last', '2026-03-31T08:00', '2026-02-01', '2026-02-28'],
    ['half', '2027-01-05T08:00', '2026-08-01', '2027-01-31'],
    ['half', '2026-12-15T08:00', '2026-07-01', '2026-12-31'],
    ['year', '2026-12-31T23:59', '2026-01-01', '2026-12-31'],
  ];
  for (const [period, local, from, to] of cases) {
    const got = await page.evaluate(({ period, local }) => {
      OR.period = period;
      return rpRange(new Date(local));
    }, { period, local });
    assert.deepEqual(got, [from, to], `${period} at ${local}`);
  }
  const custom = await page.evaluate(() => {
    OR.period = 'custom';
    const out = [];
    for (const [from, to] of [['2026-05-01', ''], ['', '2026-05-31'], ['2026-05-01', '2026-05-31']]) {
      OR.from = from;
      OR.to = to;
      out.push(rpRange());
    }
    Object.assign(OR, { period: 'this', from: '', to: '' });
    return out;
  });
  assert.deepEqual(custom, [['2026-05-01', null], [null, '2026-05-31'], ['2026-05-01', '2026-05-31']]);
  // The page clock stands at 12:00 UTC on the 15th: already the 16th in Kiritimati.
  assert.deepEqual(await page.evaluate(() => rpRange()), ['2026-12-01', '2026-12-31']);
});

const figures = () => page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.rp-fig')]
  .map((f) => [f.getAttribute('data-k'), f.querySelector('b').textContent])));
const tableRows = (cls) => page.evaluate((c) => [...document.querySelectorAll('table.' + c + ' tbody tr')]
  .map((tr) => [...tr.children].map((td) => td.textContent)), cls);

test('the report screen sums the period by kind and by material, and an empty period says so', async () => {
  await useStock(page, ledger, { section: 'reports' });
  assert.deepEqual(await figures(), {
    rp_slabs: '4', rp_m2: '20.5', rp_offIn: '1', rp_offUsed: '0', rp_scrapped: '1', rp_approved: '2 / 3', rp_offPlan: '1',
  });
  assert.deepEqual(await tableRows('rp-kinds'), [['Granite', '3', '18', '1', '0', '0'], ['Marble', '1', '2.5', '0', '0', '1']]);
  assert.deepEqual(await tableRows('rp-mats'), [['BG · Black Galaxy', '3', '18', '1', '0', '0'], ['CR · Carrara', '1', '2.5', '0', '0', '1']]);
  // Last month had nothing; the period select redraws at once.
  await page.selectOption('#rp-period', 'last');
  assert.equal(await page.locator('.rp-none').textContent(), 'No movement in this period.');
  assert.equal(await page.locator('.rp-fig').count(), 0);
  // A custom period open at its end reaches today's movements.
  await page.selectOption('#rp-period', 'custom');
  await page.fill('#rp-from', '2026-12-16');
  await page.click('[data-action="rp-run"]');
  assert.equal((await figures()).rp_slabs, '4');
  await page.fill('#rp-from', '2026-12-17');
  await page.click('[data-action="rp-run"]');
  assert.equal(await page.locator('.rp-none').count(), 1);
  await page.evaluate(() => Object.assign(OR, { period: 'this', from: '', to: '' }));
  assert.deepEqual(page.errors, []);
});

test('the report workbook reads back with its four sheets, named by the local day', async () => {
  await useStock(page, ledger, { section: 'reports' });
  await page.evaluate(() => { window.BrelvanoHost = null; });
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click('[data-action="rp-export"]')]);
  assert.equal(dl.suggestedFilename(), 'report-2026-12-16.xlsx');
  const sheets = readBook(readFileSync(await dl.path()));
  assert.deepEqual(sheets.map((s) => s.name), ['Reports', 'Consumption by kind', 'Consumption by material', 'Orders']);
  assert.deepEqual(sheets[0].rows, [['Period', '2026-12-01 → 2026-12-31'], ['Slabs consumed', 4], ['m² consumed', 20.5],
    ['Offcuts into stock', 1], ['Offcuts used', 0], ['Scrapped', 1], ['Orders', 3], ['Approved', 2], ['Cut off-plan', 1]]);
  assert.deepEqual(sheets[1].rows[1], ['Granite', 3, 18, 1, 0, 0]);
  assert.deepEqual(sheets[2].rows.map((r) => r[0]), ['Material', 'BG · Black Galaxy', 'CR · Carrara']);
  const orders = sheets[3].rows;
  assert.deepEqual(orders.map((r) => r[0]), ['Code', 'ORD-1', 'ORD-2', 'RSV-3']);
  assert.deepEqual(orders[1].slice(0, 12), ['ORD-1', 'W-17', 'Kitchen', 'Hana', 'BG · Black Galaxy', 'Approved', 6, 3, 0, 1, 'Yes', 1250.5]);
  await page.evaluate(() => { window.BrelvanoHost = { dialog: {}, core: { invoke: async () => 'test-machine' } }; });
});

/** The ledger with the project of ORD-1 kept as its snapshot (built from the page's own state). */
async function withSnapshot() {
  await useStock(page, ledger, { section: 'orders' });
  await page.evaluate(() => {
    const snap = JSON.parse(JSON.stringify(S));
    snap.customer = 'Hana from the snapshot';
    snap.order = { ref: 'ORD-1' };
    if (snap.quote) snap.quote.logo = '';
    const rec = (ref) => STOCK.data.orders.find((r) => r.ref === ref);
    rec('ORD-1').snapshot = brelPack(snap);
    rec('ORD-1').updated_at = '2026-12-15T10:00:00.000Z';
    rec('ORD-2').updated_at = '2026-12-15T11:00:00.000Z';
    rec('RSV-3').updated_at = '2026-12-15T09:00:00.000Z';
    S.quote = Object.assign(qEnsure(), { logo: 'data:image/png;base64,iVBORw0KGgo=' });
    window.__runs = 0;
    window.runCalc = () => { window.__runs += 1; };
    skRender();
  });
}

test('the orders section lists newest first; only a record with a snapshot can be opened', async () => {
  await withSnapshot();
  const rows = await page.evaluate(() => [...document.querySelectorAll('table.or-list tbody tr')].map((tr) =>
    [tr.getAttribute('data-ref'), !!tr.querySelector('[data-action="or-open"]'), tr.children[3].textContent, tr.children[8].textContent]));
  assert.deepEqual(rows.map((r) => r[0]), ['ORD-2', 'ORD-1', 'RSV-3']);
  const byRef = Object.fromEntries(rows.map((r) => [r[0], r.slice(1)]));
  assert.deepEqual(byRef['ORD-1'], [true, 'Approved Off-plan', '1250.50']);
  assert.deepEqual(byRef['RSV-3'], [false, 'Reserved', '—']);
  // Deleting asks for the manager code and takes the record out of the stock
  // file; this device has no orders file, so the stock side is all there is.
  await page.evaluate(() => { ORD.store = OM().createStore(OM().memoryAdapter()); ORD.status = 'idle'; });
  await page.click('tr[data-ref="ORD-2"] [data-action="or-del"]');
  await page.waitForFunction(() => !STOCK.data.orders.some((r) => r.ref === 'ORD-2'));
  await commitsDone(page);
  const doc = await liveDoc(page);
  assert.deepEqual([doc.orders.map((r) => r.ref).sort(), doc.deleted_log.at(-1).ref], [['ORD-1', 'RSV-3'], 'ORD-2']);
  assert.equal(await page.evaluate(() => window.__asked.length), 1);
});

test('opening an order loads its project, keeps the logo and presses the run 60 ms later', async () => {
  await withSnapshot();
  await page.click('tr[data-ref="ORD-1"] [data-action="or-open"]');
  await page.waitForFunction(() => S.customer === 'Hana from the snapshot');
  assert.match(page.said[0], /Opening order ORD-1 replaces the current project/);
  const state = await page.evaluate(() => [S.order.fromStock, S.quote.logo.slice(0, 15), !$('v-result').classList.contains('hide')]);
  assert.deepEqual(state, [true, 'data:image/png;', true]);
  await page.clock.runFor(59);
  assert.equal(await page.evaluate(() => window.__runs), 0);
  await page.clock.runFor(1);
  assert.equal(await page.evaluate(() => window.__runs), 1);

  // While a run is busy the project is replaced but the run is left alone.
  await withSnapshot();
  await page.evaluate(() => { BUSY = true; });
  await page.click('tr[data-ref="ORD-1"] [data-action="or-open"]');
  await page.waitForFunction(() => S.customer === 'Hana from the snapshot');
  await page.clock.runFor(100);
  assert.equal(await page.evaluate(() => { BUSY = false; return window.__runs; }), 0);
  assert.deepEqual(page.errors, []);
});
