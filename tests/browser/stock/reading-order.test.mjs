// Sizes, signed numbers, codes and dates keep their left-to-right order in
// both languages: read from where the page draws them (a Range around each
// part), since markup that looks right can still draw 180×300 in Arabic.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openStock, useStock, commitsDone } from './screens-lib.mjs';
import { partLefts } from '../../lib/reading-order.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openStock(browser);
  // Runs advance on zero-delay timers: let the clock go.
  await page.clock.resume();
});
after(async () => { await browser.close(); });

const LANGS = ['ar', 'en'];

/** Black Galaxy lot BG-L0001: 5 slabs of 300 × 180. */
function lotShop(Stock, now, shop) {
  const doc = shop(Stock, now);
  Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 180, qty_total: 5 });
  return doc;
}

/** Opens the stock in a language with the page turned to its direction. */
async function openIn(lang, section) {
  await useStock(page, lotShop, { section, lang });
  await page.evaluate(() => { applyLang(); skRender(); });
}

const lefts = (sel, parts) => partLefts(page, sel, parts);

/** Asserts the parts are drawn from left to right, in this order. */
async function readsLeftToRight(sel, parts, what) {
  const xs = await lefts(sel, parts);
  assert.ok(Array.isArray(xs) && xs.every((x) => typeof x === 'number'), `${what}: ${JSON.stringify(xs)}`);
  assert.ok(xs.every((x, i) => i === 0 || x > xs[i - 1]), `${what}: ${parts.join(' ')} drawn at ${xs.join(', ')}`);
}

test('the ledger draws the size length first, the quantity with its sign in front and the date before the time', async () => {
  for (const lang of LANGS) {
    await openIn(lang, 'ledger');
    const row = '.sk-ledger tbody tr:last-child';
    await readsLeftToRight(row + ' td:nth-child(5)', ['300', '180'], lang + ' size');
    await readsLeftToRight(row + ' td:nth-child(6)', ['+', '5'], lang + ' quantity');
    await readsLeftToRight(row + ' td:nth-child(2)', ['2026', ':'], lang + ' date and time');
    await readsLeftToRight(row + ' td:nth-child(4)', ['BG', '0001'], lang + ' code');
  }
  assert.deepEqual(page.errors, []);
});

const piece = { id: 'p1', label: '', w: '290', h: '100', qty: '1', orient: 'auto', shape: 'rect', notchW: '', notchH: '', group: '',
  veinEdge: 'w', veinAlign: 'start' };
const lotType = { id: 'sl1', label: 'BG-L0001', w: 300, h: 180, qty: 5, cost: 0, enabled: true, defects: [],
  stock_ref: { kind: 'lot', code: 'BG-L0001', material_id: 'MAT-001' } };

test('the approval confirmation draws the slab size, the stock minimum and the source slab in order', async () => {
  for (const lang of LANGS) {
    await openIn(lang, 'reserved');
    await page.evaluate(({ piece, lotType }) => {
      S.order = null;
      S.customer = 'هناء';
      S.project = 'Kitchen';
      S.pieces = [piece];
      S.sheets = [lotType];
      S.stockMode = 'stock';
      S.stockModeUser = true;
      S.stockSel = { material_id: 'MAT-001', thickness: 2, lots: {}, offcuts: [] };
      invalidate();
      runCalc();
    }, { piece, lotType });
    await page.waitForFunction(() => !BUSY && RESULT && !RESULT.error);
    assert.equal(await page.evaluate(() => apStartApprove()), true);
    await page.evaluate(() => showTab('result'));
    await readsLeftToRight('#ap-box .ap-deduct li', ['300', '180'], lang + ' lot size');
    await readsLeftToRight('#ap-box .ap-confirm > p.note', ['50', '10'], lang + ' stock minimum');
    await readsLeftToRight('#ap-box table.ap-offs tbody td:nth-child(5)', ['L0001', '#'], lang + ' source slab');
    await readsLeftToRight('#ap-box .ap-rec', ['2026-12', '-15'], lang + ' date');
    await page.click('#ap-back');
  }
  assert.deepEqual(page.errors, []);
});

test('a printed lot label draws its size length first', async () => {
  await page.emulateMedia({ media: 'print' });
  try {
    for (const lang of LANGS) {
      await openIn(lang, 'lots');
      await page.evaluate(() => {
        window.print = () => {};
        lbPrint([lbLot(STOCK.data.lots[0])], 'a4_12');
      });
      await page.waitForFunction(() => !!document.querySelector('#qprint .lbsheet'));
      assert.equal(await page.evaluate(() => document.querySelector('#qprint .lbsheet').dir), lang === 'ar' ? 'rtl' : 'ltr');
      await readsLeftToRight('#qprint .lb .lbln:nth-child(3)', ['300', '180'], lang + ' label size');
      await page.evaluate(() => document.getElementById('qprint').remove());
    }
  } finally {
    await page.emulateMedia({ media: 'screen' });
  }
  assert.deepEqual(page.errors, []);
});

test('message boxes isolate a signed difference and a size pair as one left-to-right unit', async () => {
  await useStock(page, lotShop, { lang: 'ar' });
  await page.locator('tr[data-lot="BG-L0001"] [data-action="lot-adjust"]').click();
  await page.fill('#skf-actual', '7');
  await page.click('.sk-form [data-action="lot-adjust-save"]');
  await commitsDone(page);
  await page.evaluate(() => {
    Brelvano.Stock.addOffcut(STOCK.data, { material_id: 'MAT-001', thickness: 2, length: 100, width: 60 });
    Object.assign(STOCK.data.settings, { offcut_min_length: 120, offcut_min_width: 70 });
    STOCK.section = 'offcuts';
    skRender();
  });
  await page.click('[data-action="off-clean"]');
  await commitsDone(page);
  const [correct, clean] = await page.evaluate(() => window.__asked.map((a) => a.message));
  assert.ok(correct.includes('(\u2066+2\u2069)'), correct);
  assert.ok(clean.includes('\u2066120×70\u2069'), clean);
  assert.deepEqual(page.errors, []);
});
