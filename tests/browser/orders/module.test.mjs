// The orders module in the built page: reached through its accessor, beside
// the stock module, with the page's own core doing the file's bytes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, STANDALONE_URL } from '../../lib/browser.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

test('the page holds the orders module, and an order saved to the orders file opens again as it was', async () => {
  const page = await openPage(browser, STANDALONE_URL);
  const r = await page.evaluate(async () => {
    const om = OM();
    const doc = om.createEmpty({ app_version: APP_VERSION });
    om.addItem(doc, 'stages', { name_ar: 'قص', name_en: 'Cutting', capacity_hours: 8, load: 'cut' });
    const order = om.createOrder(doc, { customer: 'نور', m2: 2.5 }, { floor: { year: 2026, seq: 41 } });
    om.setStageDay(doc, order.ref, 'STG-01', om.weekDays(doc.settings)[0]);
    const store = om.createStore(om.memoryAdapter());
    await store.save(doc, APP_VERSION);
    const back = await store.load();
    return { mark: om.MARK, seq: om.refSeq(order.ref), same: JSON.stringify(back.doc) === JSON.stringify(doc), file: om.FILE_NAME };
  });
  assert.deepEqual(r, { mark: 'BRELVANO_ORDERS_MODULE_V1', seq: 42, same: true, file: 'orders.bvorders' });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
