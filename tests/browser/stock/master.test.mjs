// Materials, kinds, treatments and speeds of the stock tab, on the built page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openStock, useStock, liveDoc, commitsDone } from './screens-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openStock(browser);
});
after(async () => { await browser.close(); });

async function fill(values) {
  for (const [id, v] of Object.entries(values)) await page.fill('#' + id, String(v));
}

async function save(action) {
  await page.click(`.sk-form [data-action="${action}"], [data-action="${action}"]`);
  await commitsDone(page);
}

test('a new material without a code gets one proposed; a bad code is refused and the form keeps what was typed', async () => {
  await useStock(page, (Stock, now, shop) => shop(Stock, now), { section: 'materials' });
  await page.click('[data-action="mat-new"]');
  await fill({ 'skf-nar': 'نيرو', 'skf-nen': 'Nero Marquina' });
  await save('mat-save');
  const made = (await liveDoc(page)).materials.at(-1);
  assert.equal(made.name_en, 'Nero Marquina');
  assert.match(made.code, /^[A-Z][A-Z0-9]{1,9}$/);

  await page.click('[data-action="mat-new"]');
  await fill({ 'skf-nar': 'أبيض', 'skf-nen': 'White', 'skf-code': '9X' });
  await save('mat-save');
  assert.equal((await liveDoc(page)).materials.length, 3);
  assert.deepEqual(page.said.slice(-1), ['The material code is not valid: a Latin letter followed by 1 to 9 Latin letters or digits (e.g. BG or CR2).']);
  assert.deepEqual(await page.evaluate(() => ['skf-nar', 'skf-nen', 'skf-code'].map((id) => document.getElementById(id).value)), ['أبيض', 'White', '9X']);
});

test('editing a material\'s code to the same letters in lower case changes nothing', async () => {
  await useStock(page, (Stock, now, shop) => {
    const doc = shop(Stock, now);
    Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 160, qty_total: 1 });
    return doc;
  }, { section: 'materials' });
  await page.click('tr[data-mat="MAT-001"] [data-action="mat-edit"]');
  await fill({ 'skf-code': 'bg' });
  await save('mat-save');
  const doc = await liveDoc(page);
  assert.equal(doc.materials[0].code, 'BG');
  assert.deepEqual(page.said, []);
});

test('the manager code typed as either name of a new kind switches the stock tab and makes no kind', async () => {
  const cases = [
    { ar: '١٢٣٤٥٦', en: 'x', toggled: true, kinds: 5 },
    { ar: 'خشب ٦٥٤٣٢١', en: 'Wood', toggled: false, kinds: 6 },
    // The code in the English name is never kept, whatever the Arabic one holds.
    { ar: 'خشب ١', en: '123456', toggled: true, kinds: 5 },
  ];
  for (const c of cases) {
    await useStock(page, (Stock, now, shop) => shop(Stock, now), { section: 'materials' });
    await page.evaluate(() => {
      ls_del('bvpro_stockhide');
      window.hdMatch = (typed) => window.Brelvano.Stock.digitsOnly(typed) === '123456';
      window.stockHideCode = () => '#';
    });
    await page.click('.sk-kinds summary');
    await page.click('[data-action="kind-new"]');
    await fill({ 'skf-kar': c.ar, 'skf-ken': c.en });
    await save('kind-save');
    assert.equal(await page.evaluate(() => ls_get('bvpro_stockhide') === '1'), c.toggled, c.ar);
    assert.equal((await liveDoc(page)).kinds.length, c.kinds, c.ar);
    await page.evaluate(() => ls_del('bvpro_stockhide'));
  }
});

test('the kinds block is open while the file has no material, and closes once one is added unless the user opened it', async () => {
  await useStock(page, (Stock, now) => Stock.createEmpty({ now }), { section: 'materials' });
  const kindsOpen = () => page.evaluate(() => document.querySelector('.sk-kinds').open);
  // The browser's own toggle event of a block drawn open comes after the drawing.
  await page.evaluate(() => new Promise((resolve) => {
    document.addEventListener('toggle', resolve, { capture: true, once: true });
    skRender();
  }));
  assert.equal(await kindsOpen(), true);
  const addMaterial = () => page.evaluate(() => skCommit((Stock, doc) => {
    Stock.addMaterial(doc, { name_ar: 'نيرو', name_en: 'Nero ' + doc.materials.length, kind: 'marble', default_thickness: 2 });
  }));
  await addMaterial();
  await commitsDone(page);
  assert.equal(await kindsOpen(), false, 'closed once the file has a material');
  await page.click('.sk-kinds summary');
  await page.waitForFunction(() => STOCK.ui.kindsOpen === true);
  await addMaterial();
  await commitsDone(page);
  assert.equal(await kindsOpen(), true, 'opened by the user, it stays open');
  await page.click('.sk-kinds summary');
  await page.waitForFunction(() => STOCK.ui.kindsOpen === false);
  await addMaterial();
  await commitsDone(page);
  assert.equal(await kindsOpen(), false, 'closed by the user, it stays closed');
  assert.deepEqual(page.errors, []);
});

test('a kind in use is refused before the question; a free one is deleted', async () => {
  await useStock(page, (Stock, now, shop) => {
    const doc = shop(Stock, now);
    Stock.addKind(doc, { name_ar: 'خشب', name_en: 'Wood' });
    Stock.addKind(doc, { name_ar: 'فولاذ', name_en: 'Steel' });
    Stock.addMaterial(doc, { name_ar: 'بلوط', name_en: 'Oak', kind: 'wood', default_thickness: 3 });
    return doc;
  }, { section: 'materials' });
  await page.click('.sk-kinds summary');
  await page.click('[data-action="kind-del"][data-id="wood"]');
  await commitsDone(page);
  assert.deepEqual(page.said, ['Error: A kind used by a material cannot be deleted. Change the material kind first.']);
  await page.click('[data-action="kind-del"][data-id="steel"]');
  await commitsDone(page);
  assert.equal(page.said[1], 'Delete this kind?');
  assert.deepEqual((await liveDoc(page)).kinds.map((k) => k.id).slice(5), ['wood']);
});

test('emptying a treatment\'s minutes stores "not set", and a read-only device shows a dash', async () => {
  await useStock(page, (Stock, now, shop) => {
    const doc = shop(Stock, now);
    Stock.updateTreatment(doc, 'TRT-001', { minutes_per_unit: 4 });
    return doc;
  }, { section: 'treat' });
  const cell = '[data-tr-field="minutes_per_unit"][data-id="TRT-001"]';
  await page.fill(cell, '');
  await page.dispatchEvent(cell, 'change');
  await commitsDone(page);
  assert.equal((await liveDoc(page)).treatments[0].minutes_per_unit, null);
  await page.fill('[data-tr-field="price"][data-id="TRT-002"]', '12.5');
  await page.dispatchEvent('[data-tr-field="price"][data-id="TRT-002"]', 'change');
  await commitsDone(page);
  assert.equal((await liveDoc(page)).treatments[1].price, 12.5);
  await page.evaluate(() => { window.BrelvanoHost = null; skRender(); });
  const row = await page.evaluate(() => [...document.querySelector('tr[data-tr="TRT-001"]').children].map((td) => td.textContent));
  assert.equal(row[5], '—');
  assert.equal(await page.locator('#v-stock input, #v-stock [data-action]').count(), 0, 'no fields or buttons');
});

test('speed rows are one per kind, thickness and machine', async () => {
  await useStock(page, (Stock, now, shop) => {
    const doc = shop(Stock, now);
    doc.speeds = [];
    return doc;
  }, { section: 'speeds' });
  const add = async (machine, speed) => {
    await page.click('[data-action="sp-new"]');
    await page.selectOption('#skf-spkind', 'granite');
    await fill({ 'skf-spthick': 3, 'skf-spspeed': speed });
    await page.selectOption('#skf-spmach', machine);
    await save('sp-save');
  };
  await add('bridge_saw', 0.6);
  await add('waterjet', 0.35);
  await add('bridge_saw', 0.7);
  assert.deepEqual((await liveDoc(page)).speeds.map((s) => [s.machine, s.thickness, s.m_per_min]),
    [['bridge_saw', 3, 0.7], ['waterjet', 3, 0.35]]);
  await page.click('tr[data-sp="granite|3|waterjet"] [data-action="sp-del"]');
  await commitsDone(page);
  assert.deepEqual((await liveDoc(page)).speeds.map((s) => s.machine), ['bridge_saw']);
});
