// Pricing screen, on the built page with the engine's price through the core.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, STANDALONE_URL } from '../../lib/browser.mjs';

let browser, page;

before(async () => {
  browser = await launch();
  page = await openPage(browser, STANDALONE_URL);
});
after(async () => { await browser.close(); });

// A run on one 330 × 160 slab and one 180 × 60 offcut (cm): 6.34 m² of stone,
// 1.5 m² of usable offcuts and 3.5 m² of pieces.
const RUN = {
  layouts: [{ sheet: { w: 330, h: 160 }, placements: [] }, { sheet: { w: 180, h: 60 }, placements: [] }],
  m: { sheets: 2, total: 63600, used: 35000, usable: 15000, wasteRatio: 13600 / 63600 },
};

/** A fresh project in `lang` with pricing inputs over the defaults and an optional run result. */
async function fresh(pricing = {}, { lang = 'en', result = null } = {}) {
  await page.evaluate(({ pricing, lang, result }) => {
    S = freshState();
    S.lang = lang;
    Object.assign(S.pricing, pricing);
    RESULT = result;
    renderAll();
    showTab('pricing');
  }, { pricing, lang, result });
}

/** The price box as [label, value] rows. */
const box = () => page.evaluate(() => [...document.querySelectorAll('#prOut .prow')].map((r) => {
  const b = r.querySelector('b');
  return b ? [r.textContent.slice(0, r.textContent.length - b.textContent.length).trim(), b.textContent] : [r.textContent.trim()];
}));
const value = async (label) => ((await box()).find((r) => r[0].startsWith(label)) || [])[1];

test('out-of-range inputs are priced at their bound and each shows a warning row', async () => {
  const base = { pricePerM2: '100', cutFee: '10', taxPct: '15', profit: '20', wasteOverride: '20' };
  const cases = [
    { set: { taxPct: '-100' }, k: 'taxPct', used: '0', row: 'Value not accepted — priced as 0: Tax' },
    { set: { taxPct: '150' }, k: 'taxPct', used: '100', row: 'Value not accepted — priced as 100: Tax' },
    { set: { wasteOverride: '95' }, k: 'wasteOverride', used: '90', row: 'Value not accepted — priced as 90: Waste' },
    { set: { profit: '-5' }, k: 'profit', used: '0', row: 'Value not accepted — priced as 0: Profit' },
    { set: { pricePerM2: 'abc' }, k: 'pricePerM2', used: '0', row: 'Value not accepted — priced as 0: Raw price per m²' },
    { set: { handlingOn: true, handlingPct: '150' }, k: 'handlingPct', used: '100', row: 'Value not accepted — priced as 100: Handling' },
  ];
  for (const c of cases) {
    await fresh(Object.assign({}, base, c.set));
    const args = await page.evaluate(() => pricingArgs());
    assert.equal(args[c.k], c.used, c.k);
    assert.deepEqual(args._bad.map((b) => b.k), [c.k]);
    const rows = await box();
    assert.deepEqual(rows.filter((r) => r.length === 1), [[c.row]]);
    assert.equal(await page.evaluate((k) => S.pricing[k], c.k), c.set[c.k], 'the typed value stays as typed');
  }
  await fresh(base);
  assert.deepEqual(await page.evaluate(() => pricingArgs()._bad), [], 'values inside their range pass unchanged');
  assert.equal(await value('Price per m²'), '186.30');
});

test('the price box shows the figures of the engine formula', async () => {
  const cases = [
    { name: 'area mode, raw price without tax', pr: { pricePerM2: '100', cutFee: '10', taxPct: '15', profit: '20', wasteOverride: '20' },
      rows: { 'Applied waste ratio': '20.0%', 'Waste loading per m²': '25.00', 'Price per m²': '186.30' } },
    { name: 'area mode, raw price with tax: the fee is untouched', pr: { pricePerM2: '100', cutFee: '10', taxPct: '15', profit: '20', wasteOverride: '20', rawInclTax: true },
      rows: { 'Raw net of tax': '86.96', 'Waste loading per m²': '21.74', 'Price per m²': '163.80' } },
    { name: 'handling on at 5 % after tax and profit', pr: { pricePerM2: '100', cutFee: '10', taxPct: '15', profit: '20', wasteOverride: '20', handlingOn: true, handlingPct: '5' },
      rows: { Handling: '5.0%', 'Price per m²': '195.61' } },
  ];
  for (const c of cases) {
    await fresh(c.pr);
    for (const [label, v] of Object.entries(c.rows)) assert.equal(await value(label), v, `${c.name}: ${label}`);
  }
  const exact = await page.evaluate(() => {
    const a = pricingArgs();
    const base = priceOf({ wasteRatio: 0.2 }, a);
    const withH = priceOfUI({ wasteRatio: 0.2 }, a);
    return [withH.perM2 / base.perM2, withH.perM2Base === base.perM2, withH.handling];
  });
  assert.deepEqual(exact, [1.05, true, 0.05]);
  await fresh({ wasteOverride: '20', handlingOn: true, handlingPct: '0' });
  assert.equal(await value('Handling'), undefined, 'handling at 0 shows no row');
});

test('pricing waste leaves usable offcuts out, while the statistics keep dead over slab area', async () => {
  const m = { total: 100000, usable: 20000, used: 60000, wasteRatio: 0.2 };
  const got = await page.evaluate((m) => [priceWaste(m), priceWaste({ total: 0, usable: 0, used: 0, wasteRatio: 0.3 }), priceWaste(null)], m);
  assert.deepEqual(got, [0.25, 0.3, 0]);
  await fresh({}, { result: { layouts: [{ sheet: { w: 500, h: 200 } }], m: Object.assign({ sheets: 1 }, m) } });
  assert.deepEqual((await box())[0], ['Applied waste ratio from this run · of the stone used, offcuts excluded', '25.0%']);
  assert.equal(await value('Order total · 6.00 m²'), (await page.evaluate(() => (priceOfUI({ wasteRatio: 0.25 }, pricingArgs()).perM2 * 6).toFixed(2))));
  await fresh({ wasteOverride: '' }, { lang: 'ar', result: { layouts: [{ sheet: { w: 500, h: 200 } }], m: Object.assign({ sheets: 1 }, m) } });
  assert.equal((await box())[0][1], '25.0٪', 'the Arabic percent sign');
});

test('by slab: the typed price is that of the largest slab, smaller slabs cost in proportion', async () => {
  await fresh({ mode: 'slab', slabPrice: '500', cutFee: '0', taxPct: '0', profit: '0' }, { result: RUN });
  const args = await page.evaluate(() => pricingArgs());
  assert.equal(args._sheets, 2);
  assert.equal(args._sheetM2, 3.18);
  assert.equal(args._soldM2, 3.5);
  assert.equal(args.slabPrice, 500 * 31800 / 52800);
  assert.deepEqual(await box(), [
    ['Slabs consumed', '2'],
    ['Area purchased', '6.36 m²'],
    ['Area produced', '3.50 m²'],
    ['Cost per slab', '301.14'],
    ['Waste loading per m²', (2 * 500 * 31800 / 52800 / 3.5 - 75).toFixed(2)],
    ['Price per m²', (2 * 500 * 31800 / 52800 / 3.5).toFixed(2)],
    ['Order total · 3.50 m²', (2 * 500 * 31800 / 52800).toFixed(2)],
  ]);
});

test('without a run no price is invented, even with a waste typed in slab mode', async () => {
  await fresh({ wasteOverride: '' });
  assert.deepEqual(await box(), [['Applied waste ratio Run the optimizer first, or type the waste ratio manually.', '—']]);
  await fresh({ wasteOverride: '12' });
  assert.equal(await value('Applied waste ratio'), '12.0%');
  assert.equal(await value('Order total'), undefined, 'no order total without a run');
  await fresh({ mode: 'slab', wasteOverride: '12', slabPrice: '500' });
  const rows = await box();
  assert.equal(rows.length, 1);
  assert.match(rows[0][0], /^Slabs consumed Run the optimizer first/);
});

test('the form stores each input, switches its fields and redraws only the price box while typing', async () => {
  await fresh({ wasteOverride: '20', pricePerM2: '100', cutFee: '10', taxPct: '15', profit: '20' });
  await page.fill('#pr-tax', '0');
  assert.equal(await page.evaluate(() => S.pricing.taxPct), '0');
  assert.equal(await value('Price per m²'), '162.00');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pr-tax', 'the caret stays in the field');
  assert.equal(await page.$('#pr-hand'), null, 'the handling field shows only while handling is on');
  await page.evaluate(() => { delete S.pricing.handlingPct; renderPricing(); });
  await page.check('#pr-hand-on');
  assert.equal(await page.inputValue('#pr-hand'), '5', 'an unset handling shows 5');
  assert.equal(await value('Handling'), '5.0%');
  await page.selectOption('#pr-mode', 'slab');
  assert.deepEqual([await page.$('#pr-wo'), !!(await page.$('#pr-slab'))], [null, true]);
  assert.equal(await page.evaluate(() => S.pricing.mode), 'slab');
  await page.uncheck('#pr-print');
  assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('bvpro_v1')).pricing.printPrices), false);
  assert.equal(await page.evaluate(() => RESULT), null, 'pricing never drops a result');
  assert.deepEqual(page.errors, []);
});
