// The printed schedule on A4 landscape, laid out in print media at the
// page's printable width: every border of the table lies on the paper in
// both directions, and words stay whole while the table fits with them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openOrders, useOrders, oneMaterialStock } from './boards-lib.mjs';

// A4 landscape less the schedule print's two 8 mm margins, in CSS pixels.
const WIDTH = Math.floor(((297 - 16) * 96) / 25.4);

let browser, page;
before(async () => {
  browser = await launch();
  page = await openOrders(browser);
});
after(async () => { await browser.close(); });

/**
 * Cutting and Finishing; five orders cut on Tuesday 15 December, each with
 * the given works: the stock file's treatments and ids it does not know.
 */
const shopWith = (works) => `(M) => {
  const doc = M.createEmpty({ app_version: 't' });
  M.addItem(doc, 'stages', { name_ar: 'قص', name_en: 'Cutting', capacity_hours: 8, load: 'cut' });
  M.addItem(doc, 'stages', { name_ar: 'تشطيب', name_en: 'Finishing' });
  M.addItem(doc, 'order_types', { name_ar: 'مطبخ', name_en: 'Kitchen' });
  for (let i = 0; i < 5; i++) {
    const o = M.createOrder(doc, { customer: 'Hala Haddad ' + i, m2: 30, value: 1200, type_id: 'TYP-01', material_name: 'Galaxy black',
      thickness: 2, works: ${JSON.stringify(works)} });
    M.setStageDay(doc, o.ref, 'STG-01', '2026-12-15');
  }
  return doc;
}`;

const FEW = { 'TRT-001': 12.5, 'TRT-002': 3 };
const MANY = Object.fromEntries([...Array.from({ length: 7 }, (_, i) => 'TRT-00' + (i + 1)), 'TRT-0101', 'TRT-0102', 'TRT-0103', 'TRT-0104']
  .map((id, i) => [id, i + 1.5]));

test('the printed schedule keeps both outer borders inside the A4 printable width, in both directions', async () => {
  await page.setViewportSize({ width: WIDTH, height: 800 });
  try {
    // [language, works of each order, whether words must break to fit]
    const cases = [['en', FEW, false], ['ar', FEW, false], ['en', MANY, true], ['ar', MANY, true]];
    for (const [lang, works, tight] of cases) {
      const label = lang + ' with ' + Object.keys(works).length + ' works';
      // useOrders builds the document from a function's text.
      await useOrders(page, { toString: () => shopWith(works) }, { lang, stock: oneMaterialStock });
      await page.evaluate(() => { window.print = () => {}; ordPrint('sheet'); });
      await page.clock.runFor(100);
      await page.emulateMedia({ media: 'print' });
      const got = await page.evaluate(() => {
        const sheet = document.querySelector('#qprint .od-print');
        const box = document.getElementById('qprint').getBoundingClientRect();
        const t = sheet.querySelector('table').getBoundingClientRect();
        return { box: [box.left, box.right], table: [t.left, t.right], scroll: document.documentElement.scrollWidth, tight: sheet.classList.contains('od-tight') };
      });
      await page.emulateMedia({ media: 'screen' });
      assert.deepEqual(got.box, [0, WIDTH], label);
      assert.ok(got.table[0] >= 0 && got.table[1] <= WIDTH, label + ': table at ' + got.table);
      assert.ok(got.scroll <= WIDTH, label + ': nothing runs past the page');
      assert.equal(got.tight, tight, label);
    }
  } finally {
    await page.evaluate(() => { document.querySelectorAll('#qprint').forEach((el) => el.remove()); document.body.classList.remove('printing-quote'); });
  }
  assert.deepEqual(page.errors, []);
});
