// The whole page as a workshop meets it: a first start, every tab in both
// languages on a wide and a phone-width window, and screens that stay right
// after being redrawn many times.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, until, STANDALONE_URL } from '../../lib/browser.mjs';

const TABS = ['pieces', 'sheets', 'pricing', 'quote', 'settings', 'result', 'stock', 'orders'];

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

/**
 * Texts on screen that are dictionary keys, or look like one (a key that T
 * did not find comes back as itself): visible text and the tooltips,
 * placeholders and labels of visible elements.
 */
function rawKeysShown() {
  const keys = new Set([...Object.keys(STR.en), ...Object.keys(STR.ar)]);
  const keyLike = /^([a-z]+[A-Z][A-Za-z0-9]*|[a-z]{2,3}_[A-Za-z0-9_]+)$/;
  const shown = (el) => el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  const found = new Set();
  const look = (s) => {
    const t = String(s || '').trim();
    if (t && ((keys.has(t) && STR.en[t] !== t) || keyLike.test(t))) found.add(t);
  };
  const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode()) {
    const p = n.parentElement;
    if (p && !['SCRIPT', 'STYLE'].includes(p.tagName) && shown(p)) look(n.nodeValue);
  }
  for (const el of document.body.querySelectorAll('[title],[placeholder],[aria-label]')) {
    if (shown(el)) for (const a of ['title', 'placeholder', 'aria-label']) look(el.getAttribute(a));
  }
  return [...found];
}

test('both languages hold the same keys, none of them empty', async () => {
  const page = await openPage(browser, STANDALONE_URL);
  const d = await page.evaluate(() => {
    const ar = Object.keys(STR.ar), en = Object.keys(STR.en);
    return {
      onlyAr: ar.filter((k) => !(k in STR.en)), onlyEn: en.filter((k) => !(k in STR.ar)),
      empty: ar.filter((k) => !STR.ar[k]).concat(en.filter((k) => !STR.en[k])),
    };
  });
  assert.deepEqual(d, { onlyAr: [], onlyEn: [], empty: [] });
  await page.context().close();
});

for (const viewport of [{ width: 1280, height: 860 }, { width: 390, height: 844 }]) {
  test(`first start, then every tab in English and Arabic at ${viewport.width} px, with and without a result`, async () => {
    const page = await openPage(browser, STANDALONE_URL, { viewport });
    const start = await page.evaluate(() => ({
      boot: !!document.getElementById('bootPanel'), foot: document.getElementById('appfoot').textContent.trim(),
      lang: S.lang, dir: document.documentElement.dir,
    }));
    assert.deepEqual(start, { boot: false, foot: 'Brelvano Pro 1.24.11', lang: 'en', dir: 'ltr' });
    // English and Arabic on the empty project, then Arabic again with a result.
    for (const [lang, withResult] of [['en', false], ['ar', false], ['ar', true]]) {
      if (lang !== await page.evaluate(() => S.lang)) await page.click('#langBtn');
      assert.equal(await page.evaluate(() => document.documentElement.dir), lang === 'ar' ? 'rtl' : 'ltr');
      if (withResult) {
        await page.click('.tab[data-t="pieces"]');
        const cells = page.locator('#v-pieces tbody tr').first().locator('input');
        for (const [i, v] of ['120', '60', '2'].entries()) await cells.nth(i).fill(v);
        await page.click('#goBtn');
        await page.waitForFunction(() => typeof RESULT !== 'undefined' && RESULT && !BUSY);
      }
      for (const t of TABS) {
        await page.click(`.tab[data-t="${t}"]`);
        const state = await page.evaluate((t) => ({
          shown: !document.getElementById('v-' + t).classList.contains('hide'),
          others: [...document.querySelectorAll('[id^="v-"]')].filter((v) => v.id !== 'v-' + t && !v.classList.contains('hide')).map((v) => v.id),
          caption: document.querySelector(`.tab[data-t="${t}"]`).textContent,
        }), t);
        assert.deepEqual({ shown: state.shown, others: state.others }, { shown: true, others: [] }, `${lang} ${t}`);
        assert.equal(state.caption, await page.evaluate((k) => STR[S.lang][k], t));
        assert.deepEqual(await page.evaluate(rawKeysShown), [], `raw keys on ${lang} ${t}${withResult ? ' with a result' : ''}`);
      }
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
}

test('screens redrawn many times still answer a click or a keystroke once', async () => {
  const page = await openPage(browser, STANDALONE_URL);
  const asked = [];
  page.on('dialog', async (d) => { asked.push(d.type()); await d.dismiss(); });
  for (let i = 0; i < 3; i++) {
    await page.click('#langBtn');
    for (const t of ['sheets', 'pricing', 'quote']) await page.click(`.tab[data-t="${t}"]`);
  }
  await page.click('.tab[data-t="sheets"]');
  await page.click('#v-sheets [data-action="defect"]');
  await page.click('.tab[data-t="quote"]');
  await page.click('#v-quote [data-action="reset"]');
  await until(() => asked.length >= 2, 'both boxes shown');
  assert.deepEqual(asked, ['prompt', 'confirm']);
  await page.click('.tab[data-t="pricing"]');
  await page.evaluate(() => {
    const real = priceOut;
    window.PRICE_DRAWS = 0;
    priceOut = (...a) => { window.PRICE_DRAWS++; return real(...a); };
  });
  await page.fill('#pr-raw', '80');
  assert.equal(await page.evaluate(() => [window.PRICE_DRAWS, S.pricing.pricePerM2].join()), '1,80');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
