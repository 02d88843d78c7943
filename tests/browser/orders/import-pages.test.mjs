// The schedule import with a sheet of 450 orders on the built page: one
// page of rows under the counts of the whole sheet, the filters, rows left
// out on different pages staying out, Cancel while reading, checking or
// writing (neither file changed), and the warning for a thousands comma.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { holdTurns, letGo, runTo } from '../../lib/slices.mjs';
import { openOrders, useOrders, ordersDoc, ordersIdle, takeSaid, oneMaterialStock as stock, twoStages as empty } from './boards-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openOrders(browser);
});
after(async () => { await browser.close(); });

/**
 * Sheet rows 2 … 451, workshop numbers 1000 … 1449: rows 2, 42 … 442 have no
 * customer (12 rejected), rows 27, 77 … 427 a value written "1,200" (9
 * warned); a Holes column to become a new treatment.
 */
async function open() {
  await useOrders(page, empty, { view: 'lists', adv: true, stock });
  await page.evaluate(() => {
    ORD.imp = null;
    ORD.impUndo = null;
    ORD.impJob = null;
    const rows = [['Order no.', 'Date', 'Name', 'Quantity m²', 'Value', 'Holes']];
    for (let i = 0; i < 450; i++) rows.push([1000 + i, '8/9/2026', i % 40 === 0 ? '' : 'Customer ' + i, 2, i % 50 === 25 ? '1,200' : 500, 1]);
    window.__book = XL().write([{ name: 'Week', rows }]);
    ordRender();
  });
}

const shownRows = () => page.$$eval('#v-orders .od-imp-rows tbody tr', (trs) => trs.map((tr) => Number(tr.getAttribute('data-row'))));
async function goPage(n) {
  const field = page.locator('#v-orders .od-imp-preview .bv-pager input');
  await field.fill(String(n));
  await field.dispatchEvent('change');
}
const filter = (v) => page.selectOption('#v-orders select[data-od-edit="impFilter"]', v);

test('the preview shows a page of rows under the counts of the whole sheet; filters and pages keep every decision', async () => {
  await open();
  assert.equal(await page.evaluate(() => ordImpRead(window.__book, 'week.xlsx')), true);
  const rows = await shownRows();
  assert.deepEqual([rows.length, rows[0], rows[49]], [50, 2, 51]);
  const summary = await page.$$eval('#v-orders .od-imp-sum [data-sum]', (els) => els.map((e) => e.getAttribute('data-sum') + ' ' + e.innerText.replace(/\D+/g, '')));
  assert.deepEqual(summary, ['ready 429', 'warn 9', 'reject 12', 'dup 0']);
  assert.deepEqual(await page.locator('#v-orders .od-imp-tally li').allInnerTexts(),
    ['No customer name: 12', 'Comma read as a decimal point: "…" is taken as …: 9']);
  assert.match(await page.locator('#v-orders tr[data-row="27"] .od-imp-why').innerText(), /^Comma read as a decimal point: "1,200" is taken as 1\.2$/);

  await filter('reject');
  assert.deepEqual((await shownRows()).slice(0, 3), [2, 42, 82]);
  await filter('warn');
  assert.deepEqual((await shownRows()).length, 9);
  await filter('all');
  await page.locator('#v-orders input[data-od-edit="impRow"][data-row="3"]').uncheck();
  await goPage(9);
  assert.deepEqual((await shownRows()).slice(-1), [451]);
  await page.locator('#v-orders input[data-od-edit="impRow"][data-row="450"]').uncheck();
  await page.click('#v-orders .od-imp-preview .bv-pager [data-od="impPage"][data-page="8"]');
  await goPage(1);
  assert.equal(await page.locator('#v-orders input[data-od-edit="impRow"][data-row="3"]').isChecked(), false);
  assert.equal(await page.locator('#v-orders [data-od="impApply"]').textContent(), 'Import (436)');
  await takeSaid(page);
  await page.locator('#v-orders [data-od="impApply"]').click();
  await page.waitForFunction(() => window.__said.length > 0);
  assert.deepEqual((await takeSaid(page)).said, ['436 orders imported · 14 rows skipped.']);
  const refs = (await ordersDoc(page)).orders.map((o) => o.shop_ref);
  assert.equal(refs.length, 436);
  assert.ok(!refs.includes('1001') && !refs.includes('1448') && refs.includes('1002'), 'the unticked rows stay out');
  assert.deepEqual(page.errors, []);
});

test('Cancel while reading, checking or writing leaves the orders file and the stock file as they were', async () => {
  const phase = () => ORD.impJob && ORD.impJob.phase;
  for (const at of ['read', 'analyse', 'apply']) {
    await open();
    if (at === 'apply') await page.evaluate(() => ordImpRead(window.__book, 'week.xlsx'));
    const before = await page.evaluate(() => JSON.stringify([ORD.data, STOCK.data]));
    await takeSaid(page);
    await holdTurns(page);
    const job = page.evaluate(() => (ORD.imp ? ordImpApply() : ordImpRead(window.__book, 'week.xlsx')));
    await runTo(page, phase, at);
    assert.equal(await page.locator('#v-orders .bv-progress progress').count(), 1, at);
    await page.click('#v-orders .bv-progress button');
    await letGo(page);
    assert.ok(!(await job), at);
    await ordersIdle(page);
    assert.equal(await page.evaluate(() => JSON.stringify([ORD.data, STOCK.data])), before, at + ': nothing changed, not even the new treatment');
    assert.equal(await page.locator('#v-orders .bv-progress').count(), 0, at);
    assert.equal(await page.evaluate(() => (ORD.imp ? ORD.imp.stage : null)), at === 'apply' ? 'preview' : null, at);
    assert.deepEqual((await takeSaid(page)).said, [], at + ': a cancel says nothing');
  }
  // The import goes through after a cancelled write, treatment and all.
  await page.locator('#v-orders [data-od="impApply"]').click();
  await page.waitForFunction(() => window.__said.length > 0);
  assert.equal((await ordersDoc(page)).orders.length, 438);
  assert.deepEqual(await page.evaluate(() => STOCK.data.treatments.filter((t) => t.name_en === 'Holes').length), 1);
});

test('with long files the copies and the saves go in slices: Cancel while copying changes nothing, the saves show no Cancel and write what is on screen', async () => {
  const phase = () => ORD.impJob && ORD.impJob.phase;
  await open();
  // Long from 20 items on, so both small files go the way of long ones.
  await page.evaluate(() => { BV_LONG_DOC = 20; });
  try {
    await page.evaluate(() => ordImpRead(window.__book, 'week.xlsx'));
    const before = await page.evaluate(() => JSON.stringify([ORD.data, STOCK.data]));
    await takeSaid(page);
    for (const at of ['apply', 'save']) {
      await holdTurns(page);
      const job = page.evaluate(() => ordImpApply());
      await runTo(page, phase, at);
      if (at === 'apply') await page.click('#v-orders .bv-progress button');
      else assert.equal(await page.locator('#v-orders .bv-progress button').isHidden(), true, 'a save that has begun is not cancelled');
      await letGo(page);
      await job;
      await ordersIdle(page);
      if (at === 'apply') assert.equal(await page.evaluate(() => JSON.stringify([ORD.data, STOCK.data])), before, 'cancelled while copied');
    }
    assert.equal((await ordersDoc(page)).orders.length, 438);
    const opened = await page.evaluate(async () => {
      const same = async (X, M, field) => {
        const r = M.decode(await X.store.adapter.read(X.store.paths.file));
        return r.ok && JSON.stringify(r[field]) === JSON.stringify(X.data);
      };
      return [await same(ORD, window.Brelvano.Orders, 'doc'), await same(STOCK, window.Brelvano.Stock, 'stock')];
    });
    assert.deepEqual(opened, [true, true], 'both files open to the documents on screen');
  } finally {
    await page.evaluate(() => { BV_LONG_DOC = 5000; });
  }
});
