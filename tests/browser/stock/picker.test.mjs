// The slab mode and the stock picker on the slabs tab, with a stock document
// held in memory: what is offered, what is pre-selected, and the slab types
// rebuilt from what is ticked.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openShop, useShop, shopWith, pick, sheetRows } from './from-stock-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openShop(browser);
});
after(async () => { await browser.close(); });

const modeBar = () => page.evaluate(() => ({
  mode: scMode(),
  pressed: [...document.querySelectorAll('#sc-bar [data-sc^="mode-"]')].map((b) => [b.getAttribute('data-sc'), b.getAttribute('aria-pressed'), b.disabled]),
  note: document.querySelector('#sc-bar .note').textContent,
}));

test('the slab mode follows the stock until the user chooses, and then stays his choice', async () => {
  await useShop(page, null);
  assert.deepEqual(await modeBar(), {
    mode: 'manual', note: 'No stock open — manual mode only.',
    pressed: [['mode-stock', 'false', true], ['mode-manual', 'true', false]],
  });

  await useShop(page, shopWith((doc, Stock, lot, off) => off('MAT-001', 2, 120, 60)), { sheets: [] });
  assert.equal((await modeBar()).mode, 'stock');

  // Manual with no typed slab types leaves one 330 × 160 type of one slab.
  await page.click('[data-sc="mode-manual"]');
  assert.deepEqual(await sheetRows(page), [['', 330, 160, 1, '']]);
  assert.deepEqual(await page.evaluate(() => [S.stockMode, S.stockModeUser]), ['manual', true]);
  await page.evaluate(() => {
    Brelvano.Stock.addLot(STOCK.data, { material_id: 'MAT-001', thickness: 2, length: 300, width: 160, qty_total: 4 });
    renderSheets();
  });
  assert.equal((await modeBar()).mode, 'manual', 'new stock does not overrule the user');

  // Back to stock: the typed slabs go only after the question.
  page.answer = false;
  await page.click('[data-sc="mode-stock"]');
  assert.equal((await modeBar()).mode, 'manual');
  page.answer = true;
  await page.click('[data-sc="mode-stock"]');
  assert.deepEqual(page.messages, ['Switching to stock replaces the manual slabs. Continue?', 'Switching to stock replaces the manual slabs. Continue?']);
  assert.equal((await modeBar()).mode, 'stock');
  assert.deepEqual(await sheetRows(page), [], 'nothing is ticked yet');
  assert.deepEqual(page.errors, []);
});

test('from stock, the slabs tab shows nothing to calculate until stock is picked; the typed slabs wait for manual', async () => {
  const screen = () => page.evaluate(() => ({
    rows: document.querySelectorAll('#st tbody tr[data-id]').length,
    sum: document.querySelector('#v-sheets .sum').textContent,
  }));
  for (const [lang, none] of [['en', '0 slabs available · 0.00 m²'], ['ar', '0 لوح متاح · 0.00 م²']]) {
    // The project still holds the default typed type; the stock decides the mode.
    await useShop(page, shopWith((doc, Stock, lot) => lot('MAT-001', 2, 300, 150, 4)), { lang });
    assert.equal(await page.evaluate(() => scMode()), 'stock', lang);
    assert.deepEqual(await screen(), { rows: 0, sum: none }, lang);
    await pick(page, 'MAT-001');
    assert.equal((await screen()).rows, 1, lang);
  }
  // Manual brings a typed type back, shown and counted.
  await useShop(page, shopWith((doc, Stock, lot) => lot('MAT-001', 2, 300, 150, 4)), { sheets: [{ id: 's1', w: 250, h: 120, qty: 2, enabled: true }] });
  assert.equal((await screen()).rows, 0);
  await page.click('[data-sc="mode-manual"]');
  assert.deepEqual(await screen(), { rows: 1, sum: '2 slabs available · 6.00 m²' });
  assert.deepEqual(page.errors, []);
});

test('choosing a material ticks every offcut and every lot at its cap, offcuts first in the slab types', async () => {
  await useShop(page, shopWith((doc, Stock, lot, off) => {
    lot('MAT-001', 2, 320, 160, 5);
    lot('MAT-001', 3, 300, 150, 2);
    off('MAT-001', 2, 150, 70, { has_defect: true, defect_note: 'crack', location: 'Rack A' });
    off('MAT-001', 2, 90, 40);
    off('MAT-001', 3, 100, 50);
    lot('MAT-002', 2, 280, 140, 3);
    Stock.reserve(doc, 'lot', 'BG-L0001', 2, { order_ref: 'RSV-2026-0009' });
    Stock.reserve(doc, 'offcut', 'BG-R0002', 1, { order_ref: 'RSV-2026-0009' });
  }));
  // Kinds of the available materials; the marble Carrara leaves when granite is the kind.
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#sc-kind option')].map((o) => o.textContent)),
    ['All kinds', 'Granite', 'Marble']);
  await page.selectOption('#sc-kind', 'granite');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#sc-mat option')].map((o) => o.textContent)),
    ['— pick —', 'Black Galaxy (BG)']);
  await pick(page, 'MAT-001');
  assert.deepEqual(await page.evaluate(() => ({ th: [...document.querySelectorAll('#sc-thick option')].map((o) => o.value), sel: S.stockSel })), {
    th: ['2', '3'],
    sel: { material_id: 'MAT-001', thickness: 2, lots: { 'BG-L0001': 3 }, offcuts: ['BG-R0001'], kind: 'granite' },
  });
  assert.deepEqual(await sheetRows(page), [['BG-R0001', 150, 70, 1, 'offcut'], ['BG-L0001', 320, 160, 3, 'lot']]);
  assert.deepEqual(await page.evaluate(() => S.sheets.map((s) => s.stock_ref)), [
    { kind: 'offcut', code: 'BG-R0001', material_id: 'MAT-001', has_defect: true },
    { kind: 'lot', code: 'BG-L0001', material_id: 'MAT-001' },
  ]);
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#sc-offs tbody tr')].map((tr) =>
    [...tr.cells].slice(1).map((c) => c.textContent))), [['BG-R0001', '150×70', 'Rack A', 'Yes · crack']]);
  assert.equal(await page.textContent('#sc-sum'), 'What enters the calculation: 1 offcuts · 3 slabs from 1 lots');

  // Another thickness drops the old ticks and pre-selects again.
  await page.selectOption('#sc-thick', '3');
  assert.deepEqual(await sheetRows(page), [['BG-R0003', 100, 50, 1, 'offcut'], ['BG-L0002', 300, 150, 2, 'lot']]);
  assert.deepEqual(page.errors, []);
});

test('in a millimetre project an offcut of 181 × 60 cm becomes a slab type of 1810 × 600', async () => {
  await useShop(page, shopWith((doc, Stock, lot, off) => off('MAT-001', 2, 181, 60)),
    { settings: { unit: 'مم', minOffcutL: 1200, minOffcutW: 600, kerf: 5, trim: 10 } });
  await pick(page, 'MAT-001');
  assert.deepEqual(await sheetRows(page), [['BG-R0001', 1810, 600, 1, 'offcut']]);
});

test('20 available offcuts show the 12 largest and a button for the other 8', async () => {
  await useShop(page, shopWith((doc, Stock, lot, off) => {
    for (let i = 0; i < 20; i++) off('MAT-001', 2, 60 + ((i * 7) % 20) * 5, 30 + (i % 3) * 10);
  }));
  await pick(page, 'MAT-001');
  const listed = () => page.evaluate(() => [...document.querySelectorAll('#sc-offs tbody tr')].map((tr) => tr.getAttribute('data-code')));
  const areas = await page.evaluate(() => Object.fromEntries(STOCK.data.offcuts.map((o) => [o.code, o.length * o.width])));
  const shown = await listed();
  assert.equal(shown.length, 12);
  const byArea = Object.keys(areas).sort((a, b) => areas[b] - areas[a] || (a < b ? -1 : 1));
  assert.deepEqual(shown, byArea.slice(0, 12));
  assert.equal(await page.textContent('[data-sc="off-more"]'), 'Show the remaining offcuts (8)');
  assert.match(await page.textContent('#sc-bar'), /Available offcuts \(20\)/);
  // Every pickable offcut is ticked, listed or not.
  assert.equal((await sheetRows(page)).length, 20);
  await page.click('[data-sc="off-more"]');
  assert.deepEqual(await listed(), Object.keys(areas), 'all, in document order');
  assert.equal(await page.locator('[data-sc="off-more"]').count(), 0);
});

test('slabs this order reserved stay pickable at their cap and are marked', async () => {
  await useShop(page, shopWith((doc, Stock, lot, off) => {
    lot('MAT-001', 2, 320, 160, 2);
    Stock.reserve(doc, 'lot', 'BG-L0001', 2, { order_ref: 'RSV-2026-0001' });
  }), { order: { ref: '', rsv: 'RSV-2026-0001', reserved: { at: '2026-12-01T08:00:00.000Z', lots: { 'BG-L0001': 2 }, offcuts: [] }, approval: null } });
  await pick(page, 'MAT-001');
  const row = await page.evaluate(() => {
    const tr = document.querySelector('#sc-lots tbody tr');
    return { cells: [...tr.cells].slice(1, 4).map((c) => c.textContent), tinted: tr.style.background !== '' };
  });
  assert.deepEqual(row, { cells: ['BG-L0001 2 reserved for this order', '320×160', '2'], tinted: true });
  assert.deepEqual(await sheetRows(page), [['BG-L0001', 320, 160, 2, 'lot']]);
});

test('lot quantities are whole numbers from 1 to the cap, and unticking a lot removes its slabs', async () => {
  await useShop(page, shopWith((doc, Stock, lot) => { lot('MAT-001', 2, 320, 160, 6); lot('MAT-001', 2, 300, 150, 2); }));
  await pick(page, 'MAT-001');
  const qty = (code) => page.locator(`input[data-sc-qty="${code}"]`);
  for (const [typed, stored] of [['99', 6], ['3.7', 3], ['', 1], ['0', 1], ['-2', 1], ['4', 4]]) {
    await qty('BG-L0001').evaluate((el, v) => { el.value = v; el.dispatchEvent(new Event('change', { bubbles: true })); }, typed);
    assert.equal(await page.evaluate(() => S.stockSel.lots['BG-L0001']), stored, typed);
  }
  assert.deepEqual(await sheetRows(page), [['BG-L0001', 320, 160, 4, 'lot'], ['BG-L0002', 300, 150, 2, 'lot']]);
  await page.uncheck('input[data-sc-lot="BG-L0002"]');
  assert.equal(await qty('BG-L0002').isDisabled(), true);
  assert.deepEqual(await sheetRows(page), [['BG-L0001', 320, 160, 4, 'lot']]);
  await page.click('[data-sc="lot-none"]');
  assert.deepEqual(await sheetRows(page), []);
  await page.click('[data-sc="lot-all"]');
  assert.deepEqual(await page.evaluate(() => S.stockSel.lots), { 'BG-L0001': 6, 'BG-L0002': 2 });
});

test('a defect drawn on an offcut survives ticking another offcut, and the table is locked in stock mode', async () => {
  await useShop(page, shopWith((doc, Stock, lot, off) => { off('MAT-001', 2, 150, 70); off('MAT-001', 2, 120, 60); }));
  await pick(page, 'MAT-001');
  await page.uncheck('input[data-sc-off="BG-R0002"]');
  const before = await page.evaluate(() => {
    S.sheets[0].defects = [{ slabNo: 1, x: 10, y: 10, w: 20, h: 20 }];
    return S.sheets[0].id;
  });
  await page.check('input[data-sc-off="BG-R0002"]');
  assert.deepEqual(await page.evaluate(() => [S.sheets[0].id, S.sheets[0].defects.length, S.sheets.length]), [before, 1, 2]);
  const locked = await page.evaluate(() => ({
    inputs: [...document.querySelectorAll('#st tr[data-id] [data-k]')].map((el) => [el.getAttribute('data-k'), el.disabled]),
    add: document.querySelector('[data-action="addSheet"]').classList.contains('hide'),
    del: [...document.querySelectorAll('[data-action="delType"]')].every((b) => b.classList.contains('hide')),
    defect: document.querySelector('[data-action="defect"]').classList.contains('hide'),
    hint: document.getElementById('sc-locked').textContent.trim(),
    tip: document.querySelector('#st [data-k="w"]').title,
  }));
  assert.deepEqual(locked.inputs.slice(0, 5), [['material_id', true], ['w', true], ['h', true], ['qty', true], ['enabled', false]]);
  assert.equal(locked.add, true);
  assert.equal(locked.del, true);
  assert.equal(locked.defect, false, 'defects can still be drawn');
  assert.match(locked.hint, /^Sizes and counts come from stock/);
  assert.equal(locked.tip, locked.hint);
});

test('the picker reads in Arabic and fits a 390 px phone', async () => {
  await page.setViewportSize({ width: 390, height: 800 });
  try {
    await useShop(page, shopWith((doc, Stock, lot, off) => { lot('MAT-001', 2, 320, 160, 3); off('MAT-001', 2, 150, 70); }), { lang: 'ar' });
    await pick(page, 'MAT-001');
    const got = await page.evaluate(() => ({
      dir: document.documentElement.dir,
      mode: document.querySelector('[data-sc="mode-stock"]').textContent,
      wide: document.documentElement.scrollWidth,
    }));
    assert.deepEqual(got, { dir: 'rtl', mode: 'من الرصيد', wide: 390 });
    assert.match(await page.textContent('#sc-sum'), /ما يدخل الحساب/);
  } finally {
    await page.setViewportSize({ width: 1280, height: 860 });
  }
});

test('the slabs tab is drawn afresh when it opens and when the stock file finishes loading while it shows', async () => {
  await useShop(page, shopWith((doc, Stock, lot, off) => off('MAT-001', 2, 150, 70)));
  await pick(page, 'MAT-001');
  const listed = () => page.evaluate(() => [...document.querySelectorAll('#sc-offs tbody tr')].map((tr) => tr.getAttribute('data-code')));
  const addOffcut = () => page.evaluate(() => Brelvano.Stock.addOffcut(STOCK.data, { material_id: 'MAT-001', thickness: 2, length: 90, width: 40 }).code);
  const code2 = await addOffcut();
  await page.evaluate(() => bvRunAsync('stock:loaded'));
  assert.deepEqual(await listed(), ['BG-R0001', code2]);
  await page.evaluate(() => showTab('pieces'));
  const code3 = await addOffcut();
  await page.click('.tab[data-t="sheets"]');
  assert.deepEqual(await listed(), ['BG-R0001', code2, code3]);
  assert.deepEqual(page.errors, []);
});
