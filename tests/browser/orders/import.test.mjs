// The schedule import in the advanced settings on the built page, at phone
// width: our own schedule workbook read back into an empty orders file in
// both languages, the refusals of the picker, and the undo, which an edit
// blocks and which never lets a number be issued twice. The clock stands on
// Tuesday 15 December 2026 (the default week runs Saturday 12 to Thursday 17).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openOrders, useOrders, ordersDoc, takeSaid, oneMaterialStock as stock, twoStages as empty } from './boards-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openOrders(browser);
});
after(async () => { await browser.close(); });

/**
 * The running schedule: Hala (workshop no. 1043, Kitchen, the stock's Black
 * Galaxy, 30 m², 1200, two labour columns) cut Tuesday 15 and in finishing;
 * Omar (shown as 2, Onyx, which stock does not hold) being cut on Wednesday
 * 16; Sara (shown as 3) not planned.
 */
function running(M, Stock, base) {
  const doc = base(M);
  M.addItem(doc, 'order_types', { name_ar: 'مطبخ', name_en: 'Kitchen' });
  const hala = M.createOrder(doc, { customer: 'Hala', shop_ref: '1043', m2: 30, value: 1200, type_id: 'TYP-01', material_name: 'Black Galaxy', thickness: 2, works: { 'TRT-001': 12.5, 'TRT-002': 4 } });
  const omar = M.createOrder(doc, { customer: 'Omar', m2: 15, material_name: 'Onyx', thickness: 3 });
  M.createOrder(doc, { customer: 'Sara', m2: 2.5 });
  M.setStageDay(doc, hala.ref, 'STG-01', '2026-12-15');
  M.setStageDay(doc, omar.ref, 'STG-01', '2026-12-16');
  M.setStage(doc, hala.ref, 'STG-01', 'done');
  M.setStage(doc, hala.ref, 'STG-02', 'doing');
  M.setStage(doc, omar.ref, 'STG-01', 'doing');
  return doc;
}

/** Opens a file on the settings view with the import section shown and no import state left over. */
async function open(build, opts = {}) {
  await useOrders(page, build, { view: 'lists', adv: true, stock, base: empty, ...opts });
  await page.evaluate(() => { ORD.imp = null; ORD.impUndo = null; ordRender(); });
}

/** Picks a workbook through the section's button, as the user does. */
async function pick(bytes, name = 'schedule.xlsx') {
  await page.evaluate(() => { ORD.imp = null; });
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.locator('#v-orders [data-od="impPick"]').click()]);
  await chooser.setFiles({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
  await page.waitForFunction(() => ORD.imp !== null);
}

/** The workbook bytes of sheets written in the page. */
const book = (sheets) => page.evaluate((s) => Array.from(XL().write(s)), sheets);

/** Presses the import button and waits for its last step, the message. */
async function importAll() {
  await takeSaid(page);
  await page.locator('#v-orders [data-od="impApply"]').click();
  await page.waitForFunction(() => window.__said.length > 0);
  const { said } = await takeSaid(page);
  assert.equal(said.length, 1);
  assert.match(said[0], /^(\d+ orders imported|استُوردت)/);
}

/** What a round trip must keep of each live order, by its shown number. */
const kept = (doc) => doc.orders.filter((o) => !o.archived_at).map((o) => {
  const type = (doc.order_types.find((t) => t.id === o.type_id) || {});
  return [o.shop_ref || o.ref.replace(/^ORD-2026-0*/, ''), o.customer, o.material_id, o.material_name, o.thickness, o.m2, o.value,
    o.works, (o.stages['STG-01'] || {}).day || null, (o.stages['STG-01'] || {}).status || 'todo',
    (o.stages['STG-02'] || {}).status || 'todo', type.name_en || ''];
});

test('our own schedule workbook, read back into an empty file, gives the same orders in Arabic and in English', async () => {
  for (const lang of ['ar', 'en']) {
    await open(running, { lang });
    const bytes = await page.evaluate(() => {
      ORD.data.orders[0].material_id = STOCK.data.materials[0].id;
      return Array.from(XL().write([odSheetBook()]));
    });
    const want = kept(await ordersDoc(page));
    await open(empty, { lang });
    await pick(bytes);
    const summary = await page.$$eval('#v-orders .od-imp-sum [data-sum]', (els) => els.map((e) => e.getAttribute('data-sum') + ' ' + e.innerText.replace(/\D+/g, '')));
    assert.deepEqual(summary, ['ready 2', 'warn 1', 'reject 0', 'dup 0'], lang + ': Onyx is not in stock');
    await importAll();
    const got = await ordersDoc(page);
    const kitchen = lang === 'ar' ? 'مطبخ' : 'Kitchen';
    assert.deepEqual(kept(got), want.map((row) => [...row.slice(0, 11), row[11] && kitchen]), lang);
    assert.deepEqual(got.orders.map((o) => o.ref), ['ORD-2026-0001', 'ORD-2026-0002', 'ORD-2026-0003'], lang);
    assert.equal(await page.locator('#v-orders .od-imp-done').innerText(), lang === 'en' ? '3 orders imported · 0 rows skipped.' : 'استُوردت 3 طلبية · تُخطّي 0 صفاً.');
    assert.equal(await page.evaluate(() => STOCK.data.counters.order_seq), 3, 'the stock file never issues the imported numbers');
  }
  assert.deepEqual(page.errors, []);
});

test('the picker refuses a file over 10 MB, a broken workbook and a sheet without a schedule head', async () => {
  await open(empty);
  const said = async () => page.locator('#v-orders .od-imp .warn').innerText();
  await page.evaluate(() => ordImpTake(new File([new Uint8Array(10 * 1024 * 1024 + 1)], 'big.xlsx')));
  assert.equal(await said(), 'The file is larger than 10 MB.');
  await pick([80, 75, 3, 4, 1, 2]);
  assert.match(await said(), /^Could not read the file\.\n.+/);
  await pick(await book([{ name: 'Stock', rows: [['Material', 'Name'], ['Galaxy', 'Hala']] }, { name: 'Notes', rows: [['Date']] }]));
  assert.equal(await said(), 'No schedule header (order no · name · date…) found on any sheet.');
  assert.deepEqual((await ordersDoc(page)).orders, []);
});

/**
 * A hand-kept sheet: 11/9 is headed Saturday but is a Friday; a second
 * "Name" (the salesman) and a "Holes" column are labour columns.
 */
const SHEET = [{
  name: 'Week', rows: [
    ['Order no.', 'Date', 'Name', 'Quantity m²', 'Saturday 11/9', 'Name', 'Holes'],
    [501, '8/9/2026', 'Hala', 4, '*', 'Sami', 2],
    [502, '8/9/2026', 'Omar', 3, '*'],
    [503, '9/9/2026', 'Sara', 2],
  ],
}];

test('the preview names the day it used for a wrong head; labour columns become treatments as chosen; an unticked row stays out', async () => {
  await open(empty);
  await pick(await book(SHEET));
  const notes = await page.locator('#v-orders .od-imp .warn').allInnerTexts();
  assert.deepEqual(notes, ['Column header "Saturday 11/9" does not match the calendar (Friday 11/9) — used Saturday 12/9.']);
  const units = () => page.$$eval('#v-orders select[data-od-edit="impUnit"]', (els) => els.map((e) => e.getAttribute('data-col') + ' ' + e.value));
  assert.deepEqual(await units(), ['5 linear_m', '6 piece'], 'both new to stock: created, holes counted in pieces');
  await page.selectOption('#v-orders select[data-od-edit="impWork"][data-col="5"]', 'skip');
  assert.deepEqual(await units(), ['6 piece']);
  assert.equal(await page.locator('#v-orders [data-od="impApply"]').innerText(), 'Import (3)');
  await page.locator('#v-orders input[data-od-edit="impRow"][data-row="3"]').uncheck();
  assert.equal(await page.locator('#v-orders [data-od="impApply"]').innerText(), 'Import (2)');
  await importAll();
  const doc = await ordersDoc(page);
  const made = await page.evaluate(() => STOCK.data.treatments.filter((t) => ['Holes', 'Name'].includes(t.name_en))
    .map((t) => [t.id, t.name_ar, t.unit, t.price]));
  assert.equal(made.length, 1);
  assert.deepEqual(made[0].slice(1), ['Holes', 'piece', 0]);
  assert.deepEqual(doc.orders.map((o) => [o.shop_ref, o.stages['STG-01'] ? o.stages['STG-01'].day : null, o.works]),
    [['501', '2026-09-12', { [made[0][0]]: 2 }], ['503', null, {}]]);
  assert.equal(await page.locator('#v-orders [data-od="impPick"]').count(), 0, 'the schedule has orders: the import is closed');
});

test('an edit after the import blocks the undo; the undo itself brings the file back and the next number follows the imported ones', async () => {
  await open(empty);
  await pick(await book(SHEET));
  await importAll();
  await page.clock.runFor(1000);
  await page.evaluate(() => ordCommit((M, d) => M.updateOrder(d, 'ORD-2026-0001', { board_note: 'call first' })));
  await page.waitForFunction(() => BV_COMMITS.orders === 0);
  const edited = await ordersDoc(page);
  await takeSaid(page);
  await page.locator('#v-orders [data-od="impUndo"]').click();
  await page.waitForFunction(() => window.__said.length > 0);
  const blocked = await takeSaid(page);
  assert.deepEqual(blocked, { said: [await page.evaluate(() => T('od_imp_undoBlocked'))], asked: [] });
  assert.deepEqual(await ordersDoc(page), edited);

  await open(empty);
  await pick(await book(SHEET));
  await importAll();
  await page.clock.runFor(1000);
  await takeSaid(page);
  await page.locator('#v-orders [data-od="impUndo"]').click();
  await page.waitForFunction(() => window.__said.length > 0);
  const { said, asked } = await takeSaid(page);
  assert.deepEqual([said, asked], [['The orders file is back to how it was before the import.'],
    ['Undo returns the orders file to how it was before the import (3 orders). Continue?']]);
  const back = await ordersDoc(page);
  assert.deepEqual([back.orders, back.log, back.counters.order_year, back.counters.order_seq], [[], [], 2026, 3]);
  assert.equal(await page.evaluate(() => OM().createOrder(ORD.data, { customer: 'Next' }, { floor: ordStockFloor() }).ref), 'ORD-2026-0004');
  assert.equal(await page.locator('#v-orders [data-od="impUndo"]').count(), 0);
  assert.deepEqual(page.errors, []);
});
