// The keyboard-wedge reader on the built page: key presses sent one by one
// with the page's clock run on between them, so a burst of a reader and a
// person's typing differ only in their gaps.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openStock, useStock } from '../stock/screens-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openStock(browser);
});
after(async () => { await browser.close(); });

/** Black Galaxy lots L0001 (supplier barcode "Sup-77a") and L0002, offcut R0001; L0002 and R0001 share "X-1". */
function yard(Stock, now, shop) {
  const doc = shop(Stock, now);
  Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 160, qty_total: 4, barcode: 'Sup-77a' }, { now });
  Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 320, width: 160, qty_total: 2, barcode: 'X-1' }, { now });
  Stock.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 120, width: 60, barcode: 'X-1' }, { now });
  return doc;
}

/** Each key after its gap in ms on the page's clock; a long pause first so no earlier key counts. */
async function send(keys) {
  await page.clock.runFor(1000);
  for (const [gap, key] of keys) {
    if (gap) await page.clock.runFor(gap);
    await page.keyboard.press(key);
  }
}

/** The characters of `text` each `gap` ms after the one before, then Enter `enter` ms later. */
const typed = (text, gap, enter = gap) => [...[...text].map((ch, i) => [i ? gap : 0, ch]), [enter, 'Enter']];

test('the reader capture tells a scan from typing by its gaps, and a scan finds its item', async () => {
  await useStock(page, yard);
  await page.evaluate(() => {
    document.body.insertAdjacentHTML('afterbegin', '<button type="button" id="probe">probe</button>');
    window.__presses = 0;
    document.getElementById('probe').addEventListener('click', () => { window.__presses += 1; });
  });
  const rows = [
    // [case, focus, keys, presses of the focused button, {section, search} afterwards, messages]
    ['a person types a lot code and Enter', '#probe', typed('BG-L0001', 150), 1, null, []],
    ['a reader sends it with 10 ms gaps', '#probe', typed('BG-L0001', 10), 0, ['lots', 'BG-L0001'], []],
    ['Enter 150 ms after a fast burst is a person\'s Enter', '#probe', typed('BG-L0001', 10, 150), 1, null, []],
    ['after a 500 ms pause only the tail counts', '#probe', [...typed('ZZ', 10).slice(0, 2), [500, 'B'], ...typed('G-R0001', 10).map(([g, k], i) => [i ? g : 10, k])], 0, ['offcuts', 'BG-R0001'], []],
    ['one fast character is no scan', '#probe', typed('B', 10), 1, null, []],
    ['a Shift only moves the time of the last key', '#probe', [[0, 'B'], [100, 'Shift'], [30, 'G'], [10, 'Enter']], 0, ['lots', 'BG-'], []],
    ['a focused check box does not swallow a scan', '#sk-inactive', typed('bg-l0002', 10), 0, ['lots', 'BG-L0002'], []],
    ['a material code searches its lots', '#probe', typed('CR', 10), 0, ['lots', 'CR-'], []],
    ['a supplier barcode in its own case is found', '#probe', typed('Sup-77a', 10), 0, ['lots', 'BG-L0001'], []],
    ['a supplier barcode in another case is not', '#probe', typed('SUP-77A', 10), 0, null, ['No item with this code: SUP-77A  [ST-50]']],
    ['a barcode two items share opens the first', '#probe', typed('X-1', 10), 0, ['lots', 'BG-L0002'],
      ['More than one item carries this barcode — pick from the table.  [ST-51]']],
    ['an unknown code', '#probe', typed('ST-9', 10), 0, null, ['No item with this code: ST-9  [ST-50]']],
  ];
  for (const [name, focus, keys, presses, shown, said] of rows) {
    await page.evaluate(() => {
      STOCK.section = 'offcuts';
      STOCK.ui = {};
      window.__presses = 0;
      skRender();
    });
    page.said.length = 0;
    await page.focus(focus);
    await send(keys);
    const got = await page.evaluate(() => ({ presses: window.__presses, section: STOCK.section, q: skUi().q }));
    assert.equal(got.presses, presses, name + ': presses');
    if (shown) {
      assert.equal(got.section, shown[0], name + ': section');
      assert.deepEqual(got.q, { [shown[0]]: shown[1] }, name + ': search');
      assert.equal(await page.inputValue('#sk-q-' + shown[0]), shown[1], name + ': search field');
    } else assert.deepEqual([got.section, got.q], ['offcuts', {}], name + ': nothing opened');
    assert.deepEqual(page.said, said, name + ': messages');
  }
  assert.deepEqual(page.errors, []);
});

test('typing into the barcode field only fills it; a scan opens no hidden stock tab and does nothing without a stock file', async () => {
  await useStock(page, yard);
  await page.click('tr[data-lot="BG-L0002"] [data-action="lot-edit"]');
  await page.fill('#f-bc', '');
  await page.focus('#f-bc');
  await send(typed('BG-L0001', 10));
  assert.equal(await page.inputValue('#f-bc'), 'BG-L0001');
  assert.deepEqual(await page.evaluate(() => [STOCK.section, skUi().q, skUi().form]), ['lots', {}, { kind: 'lot-edit', id: 'BG-L0002' }]);

  // A stock tab hidden on this device, then a stock file that is not open: the scan opens nothing.
  for (const hide of [true, false]) {
    await page.evaluate((hide) => {
      if (hide) localStorage.setItem('bvpro_stockhide', '1');
      else {
        localStorage.removeItem('bvpro_stockhide');
        STOCK.status = 'none';
      }
      stockApplyHidden();
      showTab('pieces');
    }, hide);
    await page.focus('.tab[data-t="pieces"]');
    await send(typed('BG-L0001', 10));
    assert.deepEqual(await page.evaluate(() => [STOCK.section, skUi().q, document.getElementById('v-stock').classList.contains('hide')]),
      ['lots', {}, true], hide ? 'hidden tab' : 'no stock file');
  }
  assert.deepEqual(page.said, []);
  assert.deepEqual(page.errors, []);
});
