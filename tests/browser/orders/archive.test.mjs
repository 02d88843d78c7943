// The read-mostly views of the orders tab on the built page: the archive's
// search and details, bringing an order back, the period report and the
// archive workbook. The clock stands on Tuesday 15 December 2026.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { launch } from '../../lib/browser.mjs';
import { loadPage } from '../../lib/page-core.mjs';
import { openOrders, useOrders, ordersIdle, ordersDoc, takeSaid } from './boards-lib.mjs';

const Xlsx = loadPage(['core/seam', 'core/xlsx']).run('window.Brelvano.Xlsx');

let browser, page;
before(async () => {
  browser = await launch();
  page = await openOrders(browser);
});
after(async () => { await browser.close(); });

/**
 * Cutting and Finishing (both dated). Archived: 1 Hala 30 m² 1200 (done on
 * 10 December, Finishing on the 10th), 2 Omar 15 m² 500 cancelled on 12
 * December, 4 Lina 5 m² 100 done on 20 November. Live: 3 Sara.
 */
function shop(M) {
  const doc = M.createEmpty({ app_version: 't' });
  M.addItem(doc, 'stages', { name_ar: 'قص', name_en: 'Cutting', capacity_hours: 8, load: 'cut' });
  M.addItem(doc, 'stages', { name_ar: 'تشطيب', name_en: 'Finishing', capacity_hours: 8 });
  const finish = (ref, at) => {
    M.setStage(doc, ref, 'STG-01', 'done', { now: at });
    M.setStage(doc, ref, 'STG-02', 'done', { now: at });
  };
  const hala = M.createOrder(doc, { customer: 'Hala', m2: 30, value: 1200, date: '2026-12-01', material_name: 'Galaxy', works: { 'TRT-001': 12.5 } });
  const omar = M.createOrder(doc, { customer: 'Omar', m2: 15, value: 500, date: '2026-12-02', notes: 'rush' });
  M.createOrder(doc, { customer: 'Sara', m2: 2.5 });
  const lina = M.createOrder(doc, { customer: 'Lina', m2: 5, value: 100, date: '2026-11-10' });
  M.setStageDay(doc, hala.ref, 'STG-02', '2026-12-10');
  finish(hala.ref, '2026-12-10T10:00:00.000Z');
  M.setLink(doc, omar.ref, 'released', { now: '2026-12-12T09:00:00.000Z' });
  M.cancelOrder(doc, omar.ref, { now: '2026-12-12T10:00:00.000Z' });
  finish(lina.ref, '2026-11-20T10:00:00.000Z');
  return doc;
}

/** The shop on the archive, with the archive's own search, range and open order cleared. */
async function useArchive() {
  await useOrders(page, shop, { view: 'archive' });
  await page.evaluate(() => {
    Object.assign(ORD, { q: '', page: 1, open: null, rp: null, af: { from: '', to: '' } });
    ordRender();
  });
}

const listed = () => page.$$eval('#v-orders table.od-archive tbody tr', (trs) => trs.map((tr) => tr.getAttribute('data-ref')));

test('the search redraws only after the typing stops, keeping the focus and the caret', async () => {
  await useArchive();
  assert.equal((await listed()).length, 3);
  const q = page.locator('#odaQ');
  await q.click();
  await page.keyboard.type('Hal');
  await page.keyboard.press('ArrowLeft');
  await page.clock.runFor(200);
  assert.equal((await listed()).length, 3, 'no redraw while typing');
  await page.clock.runFor(60);
  await page.waitForFunction(() => document.querySelectorAll('#v-orders table.od-archive tbody tr').length === 1);
  const st = await page.evaluate(() => {
    const el = document.activeElement;
    return { id: el && el.id, value: el && el.value, caret: el && [el.selectionStart, el.selectionEnd] };
  });
  assert.deepEqual(st, { id: 'odaQ', value: 'Hal', caret: [2, 2] });
  assert.equal(await page.evaluate(() => ORD.page), 1);
});

test('reactivating resumes only the last stage of an order that is not cancelled', async () => {
  // [customer, stage chosen, status of Finishing after, its day after]
  const cases = [
    ['Hala', 'STG-02', 'doing', '2026-12-10'],
    ['Hala', 'STG-01', 'todo', null],
    ['Omar', 'STG-02', 'todo', null],
  ];
  for (const [ref, stage, status, day] of cases) {
    await useArchive();
    const real = await page.evaluate((c) => ORD.data.orders.find((o) => o.customer === c).ref, ref);
    await page.locator(`#v-orders tr[data-ref="${real}"] [data-od="od-aopen"]`).click();
    const preset = await page.locator('#odaStage').inputValue();
    assert.equal(preset, ref === 'Omar' ? 'STG-01' : 'STG-02', 'preset of ' + ref);
    await page.locator('#odaStage').selectOption(stage);
    await page.locator('#v-orders [data-od="od-react"]').click();
    await ordersIdle(page);
    await page.waitForFunction(() => ORD.view === 'sheet' && !ORD.open);
    const o = (await ordersDoc(page)).orders.find((x) => x.ref === real);
    assert.equal(o.archived_at, null, ref);
    assert.deepEqual([o.stages['STG-02'].status, o.stages['STG-02'].day], [status, day], ref + ' from ' + stage);
    const { asked } = await takeSaid(page);
    assert.equal(asked.length, 1);
  }
});

test('the period report counts the archived orders of the range, the cancelled one apart', async () => {
  await useArchive();
  const cards = () => page.$$eval('#v-orders .od-report .od-card', (cs) => cs.map((c) => c.innerText.replace(/\s+/g, ' ').trim()));
  assert.deepEqual(await cards(), ['Orders 1', 'Total m² 30', 'Total value 1200', 'Average days to deliver 9', 'Past due date 0', 'Re-cuts 0',
    'Cancelled (not in totals) 1']);
  await page.locator('#odrFrom').fill('2026-11-01');
  await page.locator('#odrRun').click();
  await page.waitForFunction(() => ORD.rp && ORD.rp.from === '2026-11-01');
  assert.deepEqual((await cards()).slice(0, 3), ['Orders 2', 'Total m² 35', 'Total value 1300']);
  await page.locator('#odrFrom').fill('2026-10-01');
  await page.locator('#odrTo').fill('2026-10-31');
  await page.locator('#odrRun').click();
  await page.waitForSelector('#v-orders .od-reportNone');
});

test('the archive workbook has three sheets and leaves the cancelled order out of the sums', async () => {
  await useArchive();
  const [dl] = await Promise.all([page.waitForEvent('download'), page.locator('#odrExport').click()]);
  assert.equal(dl.suggestedFilename(), 'orders-archive-2026-12-15.xlsx');
  const book = JSON.parse(JSON.stringify(Xlsx.read(readFileSync(await dl.path()))));
  assert.deepEqual(book.map((s) => s.name), ['Orders', 'Labour', 'Re-cuts']);
  const [orders, works, recuts] = book.map((s) => s.rows);
  assert.deepEqual(orders[0], ['No.', 'Date', 'Due date', 'Customer', 'Phone', 'Material', 'Thickness', 'Type', 'Quantity m²', 'Value', 'Sales rep',
    'Archived on', 'Notes']);
  assert.deepEqual(orders.slice(1).map((r) => [r[3], r[8], r[9], r[11], r[12] ?? null]), [
    ['Hala', 30, 1200, '2026-12-10', null],
    ['Omar', null, null, '2026-12-12', 'Cancelled — no money · rush'],
    ['Lina', 5, 100, '2026-11-20', null],
  ]);
  assert.deepEqual(works.slice(1), [[orders[1][0], 'TRT-001', 12.5]]);
  assert.deepEqual(recuts, [['No.', 'Re-cuts', 'Reason']]);
  assert.deepEqual(page.errors, []);
});

test('the summary board counts the live orders only and hides values with the stock tab', async () => {
  const cards = () => page.$$eval('#v-orders .od-view .od-card', (cs) => cs.map((c) => c.innerText.replace(/\s+/g, ' ').trim()));
  await useOrders(page, shop, { view: 'summary' });
  assert.deepEqual(await cards(), ['Orders 1', 'Total m² 2.5', 'Total value 0', 'Fully finished orders 0', 'Orders in production 0',
    'Not in a section yet 1', 'Past due date 0']);
  await useOrders(page, shop, { view: 'summary', hidden: true });
  assert.ok(!(await cards()).some((c) => c.startsWith('Total value')));
  assert.equal(await page.locator('#v-orders .od-view h4', { hasText: 'By sales rep' }).count(), 0);
  assert.deepEqual(page.errors, []);
});
