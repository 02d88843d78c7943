// The supplier barcode on the stock forms, the stock search over it, and the
// label buttons of the stock lists and the materials table, on the built page
// with the stock file held in memory.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openStock, useStock, liveDoc, commitsDone } from '../stock/screens-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openStock(browser);
});
after(async () => { await browser.close(); });

/** Black Galaxy lots L0001 ("Sup-77a") and L0002 ("X-1"), offcut R0001 ("X-1", on rack R3). */
function yard(Stock, now, shop) {
  const doc = shop(Stock, now);
  Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 160, qty_total: 4, barcode: 'Sup-77a' }, { now });
  Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 320, width: 160, qty_total: 2, barcode: 'X-1' }, { now });
  Stock.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 120, width: 60, barcode: 'X-1', location: 'R3' }, { now });
  return doc;
}

/** The barcode of an item in memory and in the stock file as saved; the file's is null when it was never written. */
const barcodes = (type, code) => page.evaluate(([type, code]) => {
  const K = window.Brelvano.Stock;
  const find = (doc) => (type === 'lot' ? K.findLot(doc, code) : K.findOffcut(doc, code));
  const text = window.__files.files.get('stock.bvstock');
  const saved = text ? K.decode(text) : null;
  const inFile = saved && saved.ok ? find(saved.stock) : null;
  const live = find(STOCK.data);
  return [live ? live.barcode : null, inFile ? inFile.barcode : null];
}, [type, code]);

test('the barcode field is saved with its lot or offcut in the same commit; empty clears it', async () => {
  const rows = [
    // [case, section, open button, fields, type, code, barcode in memory and in the file]
    ['a new lot', 'lots', '[data-action="lot-new"]', { 'skf-len': 300, 'skf-wid': 160, 'skf-qty': 2, 'f-bc': '  SUP-1 ' }, 'lot', 'BG-L0003', 'SUP-1'],
    ['an edited lot', 'lots', 'tr[data-lot="BG-L0001"] [data-action="lot-edit"]', { 'f-bc': 'Q-2' }, 'lot', 'BG-L0001', 'Q-2'],
    ['an emptied field', 'lots', 'tr[data-lot="BG-L0002"] [data-action="lot-edit"]', { 'f-bc': '' }, 'lot', 'BG-L0002', ''],
    ['a new offcut', 'offcuts', '[data-action="off-new"]', { 'skf-len': 100, 'skf-wid': 50, 'f-bc': 'OFF-9' }, 'offcut', 'BG-R0002', 'OFF-9'],
    ['an edited offcut', 'offcuts', 'tr[data-off="BG-R0001"] [data-action="off-edit"]', { 'f-bc': 'z-7' }, 'offcut', 'BG-R0001', 'z-7'],
  ];
  for (const [name, section, open, fields, type, code, want] of rows) {
    await useStock(page, yard, { section });
    await page.click(open);
    for (const [id, v] of Object.entries(fields)) await page.fill('#' + id, String(v));
    await page.click('.sk-form [data-action$="save"]');
    await commitsDone(page);
    assert.deepEqual(await barcodes(type, code), [want, want], name);
    assert.deepEqual(page.said, [], name);
  }
  // Where the field sits, and what it shows for an item being edited.
  await useStock(page, yard, { section: 'lots' });
  await page.click('tr[data-lot="BG-L0001"] [data-action="lot-edit"]');
  const field = await page.evaluate(() => {
    const el = document.getElementById('f-bc');
    const box = el.closest('.fld');
    return { value: el.value, dir: el.dir, afterLoc: box.previousElementSibling.contains(document.getElementById('skf-loc')),
      label: box.querySelector('label').textContent, tall: el.getBoundingClientRect().height >= 44, hint: el.placeholder };
  });
  assert.deepEqual(field, { value: 'Sup-77a', dir: 'ltr', afterLoc: true, label: 'External barcode', tall: true,
    hint: 'The supplier barcode already on the slab — scan it here or type it. Our code stays the identity.' });
  // Forms that do not describe an item have no barcode field.
  await page.click('.sk-form [data-action="cancel"]');
  await page.click('tr[data-lot="BG-L0001"] [data-action="lot-scrap"]');
  assert.equal(await page.locator('#f-bc').count(), 0);
  assert.deepEqual(page.errors, []);
});

test('a save the store refuses leaves neither the item nor its barcode, and the next save carries no stale barcode', async () => {
  await useStock(page, yard, { fault: { kind: 'failFrom', at: 1 } });
  const before = await liveDoc(page);
  await page.click('[data-action="lot-new"]');
  for (const [id, v] of Object.entries({ 'skf-len': 300, 'skf-wid': 160, 'skf-qty': 2, 'f-bc': 'SUP-1' })) await page.fill('#' + id, String(v));
  await page.click('.sk-form [data-action="lot-save"]');
  await commitsDone(page);
  assert.deepEqual(await liveDoc(page), before);
  assert.equal(await page.inputValue('#f-bc'), 'SUP-1');
  assert.equal(page.said.length, 1);
  assert.match(page.said[0], /^Error: /);

  // A store that works again: a save from a form without the field leaves the barcodes alone.
  await page.evaluate(() => { window.__files.state.failing = false; });
  await page.evaluate(() => skCommit((Stock, doc) => Stock.updateLotMeta(doc, 'BG-L0001', { notes: 'n' })));
  await commitsDone(page);
  const lots = (await liveDoc(page)).lots.map((l) => [l.code, l.barcode]);
  assert.deepEqual(lots, [['BG-L0001', 'Sup-77a'], ['BG-L0002', 'X-1']]);
  assert.deepEqual(page.errors, []);
});

test('the stock search finds a row by its supplier barcode', async () => {
  const rows = [
    ['lots', 'Sup-77a', ['BG-L0001']],
    ['lots', 'x-1', ['BG-L0002']],
    ['offcuts', 'X-1', ['BG-R0001']],
    ['offcuts', 'Sup-77a', []],
  ];
  for (const [section, q, want] of rows) {
    await useStock(page, yard, { section });
    await page.fill('#sk-q-' + section, q);
    await page.clock.runFor(300);
    const shown = await page.locator(section === 'lots' ? 'tr[data-lot]' : 'tr[data-off]').evaluateAll((trs) =>
      trs.map((tr) => tr.getAttribute('data-lot') || tr.getAttribute('data-off')));
    assert.deepEqual(shown, want, section + ' ' + q);
  }
  assert.deepEqual(page.errors, []);
});

/** The group lines of the open labels dialog. */
const groups = () => page.locator('#lbDlg label.lbgrp').evaluateAll((ls) => ls.map((l) => l.textContent.replace(/\s+/g, ' ').trim()));

/** Prints the open dialog with the page's print call held; the code, lines and hand-writing line of each label. */
async function printed() {
  await page.evaluate(() => { window.print = () => {}; });
  await page.click('#lbGo');
  await page.waitForFunction(() => !!document.querySelector('#qprint .lbsheet'));
  const out = await page.evaluate(() => [...document.querySelectorAll('#qprint .lb')].map((l) => [
    l.querySelector('.lbcode').textContent, [...l.querySelectorAll('.lbln')].map((e) => e.textContent),
    (l.querySelector('.lbblank') || { textContent: '' }).textContent, !!l.querySelector('.lbbar svg')]));
  await page.evaluate(() => document.getElementById('qprint').remove());
  return out;
}

test('every stock row and material gets one label button, and the search line prints the rows shown', async () => {
  await useStock(page, yard, { section: 'lots' });
  await page.evaluate(() => skRender());
  const perRow = (sel) => page.locator(sel).evaluateAll((trs) => trs.map((tr) =>
    [...tr.querySelectorAll('button')].filter((b) => b.textContent.trim() === 'Label').map((b) => b.parentElement === tr.lastElementChild).join()));
  assert.deepEqual(await perRow('tr[data-lot]'), ['true', 'true'], 'once per row, in the last cell, after a redraw');
  await page.click('tr[data-lot="BG-L0002"] button.lb-row');
  assert.deepEqual(await groups(), ['BG-L0002 1']);
  assert.deepEqual(await printed(), [['BG-L0002', ['Black Galaxy · 2 cm', '320 × 160', 'Original qty: 2'], '', true]]);

  const shown = page.locator('.sk-nav-line button.lb-shown');
  assert.equal(await shown.innerText(), 'Print labels — Rows shown in the table');
  await page.fill('#sk-q-lots', 'L0001');
  await page.clock.runFor(300);
  await page.click('.sk-nav-line button.lb-shown');
  assert.deepEqual(await groups(), ['Rows shown in the table 1']);
  await page.keyboard.press('Escape');

  await useStock(page, yard, { section: 'offcuts' });
  assert.deepEqual(await perRow('tr[data-off]'), ['true']);
  await page.click('.sk-nav-line button.lb-shown');
  assert.deepEqual(await printed(), [['BG-R0001', ['Black Galaxy · 2 cm', '120 × 60'], 'Rack: R3', true]]);

  await useStock(page, yard, { section: 'materials' });
  await page.evaluate(() => skRender());
  assert.deepEqual(await perRow('tr[data-mat]'), ['true', 'true']);
  await page.click('tr[data-mat="MAT-001"] button.bc-matlb');
  assert.deepEqual(await groups(), ['Material label 1']);
  assert.deepEqual(await printed(), [['BG', ['Black Galaxy', 'Granite · 2 cm'], 'material', false]]);
  assert.deepEqual(page.errors, []);
});
