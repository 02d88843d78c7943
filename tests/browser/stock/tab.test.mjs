// The stock tab's shell: section buttons, search with paging and its
// debounce, the reasons as shown, and the ledger view, on the built page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openStock, useStock } from './screens-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openStock(browser);
});
after(async () => { await browser.close(); });

/** 23 lots BG-L0001 … BG-L0023, the file's page size as given. */
function manyLots(pageSize) {
  return `(Stock, now, shop) => {
    const doc = shop(Stock, now);
    doc.settings.page_size = ${JSON.stringify(pageSize)};
    for (let i = 0; i < 23; i++) Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300 + i, width: 160, qty_total: 2, location: 'rack ' + i });
    return doc;
  }`;
}
const build = (text) => ({ toString: () => text });

const shownLots = () => page.evaluate(() => [...document.querySelectorAll('tr[data-lot]')].map((tr) => tr.getAttribute('data-lot')));
const pageLine = () => page.evaluate(() => (document.querySelector('.sk-pageline') || { textContent: '' }).textContent.replace(/\s+/g, ' ').trim());

test('the section buttons come in their order and a click shows that section with no form open', async () => {
  await useStock(page, (Stock, now, shop) => shop(Stock, now), { section: 'materials' });
  const captions = await page.evaluate(() => [...document.querySelectorAll('#v-stock .sk-nav button')].map((b) => b.textContent));
  assert.deepEqual(captions.filter((c) => ['File', 'Materials', 'm² summary', 'Slab stock', 'Offcuts', 'Movement ledger', 'Treatments', 'Speeds'].includes(c)),
    ['File', 'Materials', 'm² summary', 'Slab stock', 'Offcuts', 'Movement ledger', 'Treatments', 'Speeds']);
  await page.click('[data-action="mat-new"]');
  assert.equal(await page.locator('.sk-form').count(), 1);
  await page.click('#v-stock .sk-nav button[data-sk-sec="lots"]');
  assert.deepEqual(await page.evaluate(() => [STOCK.section, STOCK.ui.form]), ['lots', null]);
  assert.equal(await page.locator('.sk-form').count(), 0);
  assert.equal(await page.locator('#v-stock .sk-nav button[data-sk-sec="lots"]').getAttribute('class'), null, 'the shown one is primary');
  assert.equal(await page.locator('#v-stock .sk-nav button[data-sk-sec="file"]').getAttribute('class'), 'g');
  await page.click('#v-stock .sk-nav button[data-sk-sec="offcuts"]');
  await page.click('[data-action="go-settings"]');
  assert.equal(await page.evaluate(() => STOCK.section), 'file');
  assert.equal(await page.locator('#v-stock .stk-settings').count(), 1, 'the file screen with its stock settings');
});

test('a page size of 5 gives pages of 10, and a page past the end shows the last page', async () => {
  for (const size of [5, 0, 'x']) {
    await useStock(page, build(manyLots(size)));
    const per = size === 5 ? 10 : 50;
    assert.equal((await shownLots()).length, Math.min(per, 23), `page_size ${size}`);
  }
  await useStock(page, build(manyLots(5)));
  assert.equal(await pageLine(), 'Page 1 of 3');
  await page.click('[data-sk-page="2"]');
  assert.deepEqual((await shownLots()).slice(0, 1), ['BG-L0011']);
  await page.evaluate(() => { STOCK.ui.page.lots = 9; skRender(); });
  assert.equal(await pageLine(), 'Page 3 of 3');
  assert.deepEqual(await shownLots(), ['BG-L0021', 'BG-L0022', 'BG-L0023']);
  assert.equal(await page.locator('[data-sk-page="4"]').isDisabled(), true, 'Next is off on the last page');
});

test('typing in the search redraws 250 ms after the last key, with the caret where it was', async () => {
  await useStock(page, build(manyLots(5)));
  await page.focus('#sk-q-lots');
  await page.keyboard.type('rack 2');
  await page.clock.runFor(249);
  assert.equal((await shownLots()).length, 10, 'not yet redrawn');
  await page.clock.runFor(1);
  // "rack 2" is rack 2 and racks 20–22.
  assert.deepEqual(await shownLots(), ['BG-L0003', 'BG-L0021', 'BG-L0022', 'BG-L0023']);
  assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.activeElement.selectionStart]), ['sk-q-lots', 6]);
  await page.keyboard.type('x');
  await page.clock.runFor(250);
  assert.deepEqual(await shownLots(), []);
  assert.match(await page.textContent('.sk-found'), /^0 matching/);
  assert.equal(await page.locator('[data-sk-page]').count(), 0, 'no page buttons');
});

test('reasons are shown in the workshop\'s words, others as they were written', async () => {
  await useStock(page, (Stock, now, shop) => shop(Stock, now));
  const cases = [
    ['hd_reason', 'Deleted with the hide code'],
    ['rsv_migrate:RSV-0007', 'Old reservations moved (RSV-0007)'],
    ['rsv_to_order:ORD-0003', 'Reservation became order ORD-0003'],
    ['rsv_other:RSV-0007', 'rsv_other:RSV-0007'],
    ['broken slab', 'broken slab'],
    ['no_such_key', 'no_such_key'],
  ];
  assert.deepEqual(await page.evaluate((cs) => cs.map(([r]) => [r, skReason(r)]), cases), cases);
});

test('the ledger shows the newest 300 of the matching rows and says how many match', async () => {
  await useStock(page, (Stock, now, shop) => {
    const doc = shop(Stock, now);
    Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 160, qty_total: 4 });
    for (let i = 1; i <= 160; i++) {
      Stock.reserve(doc, 'lot', 'BG-L0001', 1, { order_ref: 'RSV-' + String(i).padStart(4, '0') });
      Stock.unreserve(doc, 'lot', 'BG-L0001', 1, { order_ref: 'RSV-' + String(i).padStart(4, '0') });
    }
    return doc;
  }, { section: 'ledger' });
  const view = () => page.evaluate(() => ({
    line: document.querySelector('.sk-showing').textContent,
    ids: [...document.querySelectorAll('.sk-ledger tbody tr')].map((tr) => Number(tr.firstChild.textContent)),
  }));
  let v = await view();
  assert.equal(v.line, 'Showing last 300 / 321');
  assert.deepEqual([v.ids.length, v.ids[0], v.ids.at(-1)], [300, 321, 22]);
  await page.selectOption('#sk-lt', 'purchase');
  v = await view();
  assert.deepEqual([v.line, v.ids], ['Showing last 1 / 1', [1]]);
  await page.selectOption('#sk-lt', '');
  await page.fill('#sk-lq', 'rsv-0160');
  await page.clock.runFor(250);
  v = await view();
  assert.deepEqual([v.line, v.ids], ['Showing last 2 / 2', [321, 320]]);
  assert.equal(await page.textContent('.sk-chain'), 'Ledger chain intact');
});
