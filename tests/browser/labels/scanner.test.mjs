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

/**
 * Black Galaxy lots L0001 (supplier barcode "Sup-77a"; 4 slabs, 1 reserved
 * elsewhere) and L0002, offcuts R0001 and R0002 (reserved elsewhere);
 * L0002 and R0001 share "X-1"; a Carrara offcut CR-R0001.
 */
function yard(Stock, now, shop) {
  const doc = shop(Stock, now);
  Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 160, qty_total: 4, barcode: 'Sup-77a' }, { now });
  Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 320, width: 160, qty_total: 2, barcode: 'X-1' }, { now });
  Stock.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 120, width: 60, barcode: 'X-1' }, { now });
  Stock.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 110, width: 60 }, { now });
  Stock.addOffcut(doc, { material_id: 'MAT-002', thickness: 2, length: 100, width: 50 }, { now });
  Stock.reserve(doc, 'lot', 'BG-L0001', 1, { order_ref: 'RSV-0001', now });
  Stock.reserve(doc, 'offcut', 'BG-R0002', 1, { order_ref: 'RSV-0001', now });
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

test('the reader capture tells a scan from typing by its gaps; a scan ticks its item on the slabs screen or opens it in the stock tab', async () => {
  await useStock(page, yard);
  await page.evaluate(() => {
    document.body.insertAdjacentHTML('afterbegin', '<button type="button" id="probe">probe</button>');
    window.__presses = 0;
    document.getElementById('probe').addEventListener('click', () => { window.__presses += 1; });
  });
  const BG = (lots, offcuts) => ({ material_id: 'MAT-001', thickness: 2, lots, offcuts });
  // Rows on the slabs screen start from the selection given, or from the one the row before left.
  const rows = [
    // [case, from (stock tab, or slabs screen with a selection), focus, keys, presses of the focused button,
    //  what it opened ([section, search]) or the selection it left ([selection, slab types]), messages]
    ['a person types a lot code and Enter', 'stock', '#probe', typed('BG-L0001', 150), 1, null, []],
    ['a reader sends it with 10 ms gaps', 'stock', '#probe', typed('BG-L0001', 10), 0, ['lots', 'BG-L0001'], []],
    ['Enter 150 ms after a fast burst is a person\'s Enter', 'stock', '#probe', typed('BG-L0001', 10, 150), 1, null, []],
    ['after a 500 ms pause only the tail counts', 'stock', '#probe',
      [...typed('ZZ', 10).slice(0, 2), [500, 'B'], ...typed('G-R0001', 10).map(([g, k], i) => [i ? g : 10, k])], 0, ['offcuts', 'BG-R0001'], []],
    ['one fast character is no scan', 'stock', '#probe', typed('B', 10), 1, null, []],
    ['a Shift only moves the time of the last key', 'stock', '#probe', [[0, 'B'], [100, 'Shift'], [30, 'G'], [10, 'Enter']], 0, ['lots', 'BG-'], []],
    ['a focused check box does not swallow a scan', 'stock', '#sk-inactive', typed('bg-l0002', 10), 0, ['lots', 'BG-L0002'], []],
    ['a material code searches its lots', 'stock', '#probe', typed('CR', 10), 0, ['lots', 'CR-'], []],
    ['a supplier barcode in its own case is found', 'stock', '#probe', typed('Sup-77a', 10), 0, ['lots', 'BG-L0001'], []],
    ['a supplier barcode in another case is not', 'stock', '#probe', typed('SUP-77A', 10), 0, null, ['No item with this code: SUP-77A [ST-50]']],
    ['a barcode two items share opens the first', 'stock', '#probe', typed('X-1', 10), 0, ['lots', 'BG-L0002'],
      ['More than one item carries this barcode — pick from the table. [ST-51]']],
    ['an unknown code', 'stock', '#probe', typed('ST-9', 10), 0, null, ['No item with this code: ST-9 [ST-50]']],
    ['on the slabs screen a ticked lot unticks', BG({ 'BG-L0001': 2, 'BG-L0002': 2 }, []), '#probe', typed('BG-L0001', 10), 0,
      [BG({ 'BG-L0002': 2 }, []), [['BG-L0002', 2]]], ['BG-L0001 — removed from selection']],
    ['scanned again it ticks at its full cap', null, '#probe', typed('BG-L0001', 10), 0,
      [BG({ 'BG-L0002': 2, 'BG-L0001': 3 }, []), [['BG-L0001', 3], ['BG-L0002', 2]]], ['BG-L0001 — selected for this order']],
    ['another material\'s offcut replaces the selection', BG({ 'BG-L0001': 3 }, ['BG-R0001']), '#probe', typed('cr-r0001', 10), 0,
      [{ material_id: 'MAT-002', thickness: 2, lots: {}, offcuts: ['CR-R0001'] }, [['CR-R0001', 1]]], ['CR-R0001 — selected for this order']],
    ['an offcut the picker does not offer is ticked but makes no slab', BG({}, ['BG-R0001']), '#probe', typed('BG-R0002', 10), 0,
      [BG({}, ['BG-R0001', 'BG-R0002']), [['BG-R0001', 1]]], ['BG-R0002 — selected for this order']],
    ['a material code on the slabs screen opens the stock tab', BG({}, []), '#probe', typed('CR', 10), 0, ['lots', 'CR-'], []],
    ['a shared barcode on the slabs screen opens the stock tab', BG({}, []), '#probe', typed('X-1', 10), 0, ['lots', 'BG-L0002'],
      ['More than one item carries this barcode — pick from the table. [ST-51]']],
  ];
  for (const [name, from, focus, keys, presses, want, said] of rows) {
    await page.evaluate((from) => {
      STOCK.section = 'offcuts';
      STOCK.ui = {};
      window.__presses = 0;
      if (from === 'stock') return showTab('stock');
      S.stockMode = 'stock';
      S.stockModeUser = true;
      if (from) {
        S.stockSel = from;
        scBuildSheets();
      }
      showTab('sheets');
      return undefined;
    }, from);
    page.said.length = 0;
    await page.focus(focus);
    await send(keys);
    const got = await page.evaluate(() => ({
      presses: window.__presses, section: STOCK.section, q: skUi().q, onStock: !document.getElementById('v-stock').classList.contains('hide'),
      sel: S.stockSel, sheets: S.sheets.map((s) => [s.stock_ref && s.stock_ref.code, s.qty]),
      ticked: [...document.querySelectorAll('#v-sheets input[data-sc-lot]:checked, #v-sheets input[data-sc-off]:checked')].map((e) =>
        e.getAttribute('data-sc-lot') || e.getAttribute('data-sc-off')).sort(),
    }));
    assert.equal(got.presses, presses, name + ': presses');
    if (want && typeof want[0] === 'string') {
      assert.deepEqual([got.onStock, got.section, got.q], [true, want[0], { [want[0]]: want[1] }], name + ': opened');
      assert.equal(await page.inputValue('#sk-q-' + want[0]), want[1], name + ': search field');
    } else if (want) {
      const [sel, sheets] = want;
      assert.deepEqual({ ...got.sel, kind: undefined, showAllOff: undefined }, { ...sel, kind: undefined, showAllOff: undefined }, name + ': selection');
      assert.deepEqual(got.sheets, sheets, name + ': slab types');
      assert.deepEqual(got.ticked, sheets.map(([c]) => c).sort(), name + ': the slabs screen shows the ticks');
      assert.equal(got.onStock, false, name + ': stays on the slabs screen');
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
