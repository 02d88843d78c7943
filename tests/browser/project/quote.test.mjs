// Quotation sheet, on the built page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, STANDALONE_URL } from '../../lib/browser.mjs';

let browser, page;
let asked = [];

before(async () => {
  browser = await launch();
  page = await openPage(browser, STANDALONE_URL);
  page.on('dialog', async (d) => {
    asked.push(d.message());
    await (d.type() === 'confirm' ? d.accept() : d.dismiss());
  });
});
after(async () => { await browser.close(); });

/** A fresh project in `lang` with the quotation `quote` laid over the defaults, the quote tab open. */
async function fresh(quote = {}, { lang = 'en', customer = '' } = {}) {
  asked = [];
  await page.evaluate(({ quote, lang, customer }) => {
    modalClose();
    S = freshState();
    S.lang = lang;
    S.customer = customer;
    Object.assign(S.quote, quote);
    renderAll();
    showTab('quote');
  }, { quote, lang, customer });
}

const figures = () => page.evaluate(() => ({
  sub: document.getElementById('q-sub').textContent,
  disc: document.getElementById('q-dval').textContent,
  total: document.getElementById('q-tot').textContent,
}));

const ROWS = [{ d: 'Kitchen top', u: 'm²', q: '2', p: '25' }, { d: 'Sink cut-out', u: 'piece', q: '3', p: '10' }];

test('totals: the discount as an amount or a percentage, in Western or Arabic digits', async () => {
  const cases = [
    { discount: '10%', disc: '8.00', total: '72.00' },
    { discount: '١٠٪', disc: '8.00', total: '72.00' },
    { discount: '10 %', disc: '8.00', total: '72.00' },
    { discount: '100', disc: '80.00', total: '0.00' },
    { discount: '١٢٫٥', disc: '12.50', total: '67.50' },
    { discount: '', disc: '0.00', total: '80.00' },
    { discount: 'abc', disc: '0.00', total: '80.00' },
    // A discount below zero would raise the total behind a hidden row: none.
    { discount: '-10', disc: '0.00', total: '80.00' },
    { discount: '-10%', disc: '0.00', total: '80.00' },
  ];
  for (const c of cases) {
    await fresh({ rows: ROWS, discount: c.discount });
    assert.deepEqual(await figures(), { sub: '80.00', disc: c.disc, total: c.total }, `discount "${c.discount}"`);
  }
});

test('typing refreshes the figures in place and keeps the caret in its field', async () => {
  await fresh({ rows: [{ d: '', u: '', q: '', p: '' }] });
  await page.fill('#qt [data-i="0"][data-k="q"]', '-2');
  await page.fill('#qt [data-i="0"][data-k="p"]', '40');
  assert.equal(await page.textContent('#qt [data-line="0"]'), '0.00', 'a negative quantity counts as 0');
  await page.fill('#qt [data-i="0"][data-k="q"]', '2');
  await page.focus('#q-disc');
  await page.keyboard.type('10%');
  assert.deepEqual(await figures(), { sub: '80.00', disc: '8.00', total: '72.00' });
  assert.equal(await page.evaluate(() => document.activeElement.id), 'q-disc');
  assert.deepEqual(await page.evaluate(() => ({ q: S.quote.rows[0].q, disc: S.quote.discount, saved: JSON.parse(localStorage.getItem('bvpro_v1')).quote.discount })),
    { q: '2', disc: '10%', saved: '10%' });
});

test('the client follows the customer until someone types a client', async () => {
  await fresh({}, { customer: 'A' });
  assert.equal(await page.inputValue('#q-client'), 'A');
  assert.match(await page.evaluate(() => quoteHTML()), /Client name:<\/b> <bdi>A<\/bdi>/);
  await page.evaluate(() => { S.customer = 'B'; });
  await page.evaluate(() => showTab('quote'));
  assert.equal(await page.inputValue('#q-client'), 'B');
  await page.fill('#q-client', 'C');
  await page.evaluate(() => { S.customer = 'D'; showTab('quote'); });
  assert.equal(await page.inputValue('#q-client'), 'C');
  assert.equal(await page.evaluate(() => S.quote.clientAuto), false);
});

test('rows: add, delete, and the last delete leaves one empty row', async () => {
  await fresh({ rows: [{ d: 'a', u: '', q: '1', p: '1' }] });
  await page.click('[data-action=addRow]');
  assert.equal(await page.evaluate(() => S.quote.rows.length), 2);
  await page.click('#qt [data-action=delRow][data-i="0"]');
  await page.click('#qt [data-action=delRow][data-i="0"]');
  assert.deepEqual(await page.evaluate(() => S.quote.rows), [{ d: '', u: '', q: '', p: '' }]);
  await page.click('[data-action=reset]');
  assert.deepEqual(asked, ['The whole quotation will be cleared — rows, logo and notes.\n\nAre you sure?']);
  assert.equal(await page.evaluate(() => S.quote.rows.length), 3);
});

test('the logo is scaled to at most 400 px wide with its proportions; a bad file keeps the old logo', async () => {
  const cases = [{ w: 1600, h: 400, want: [400, 100] }, { w: 300, h: 120, want: [300, 120] }];
  for (const c of cases) {
    await fresh();
    const got = await page.evaluate(async ({ w, h }) => {
      const cv = document.createElement('canvas');
      cv.width = w;
      cv.height = h;
      cv.getContext('2d').fillRect(0, 0, w / 2, h / 2);
      const blob = await new Promise((r) => cv.toBlob(r, 'image/png'));
      await qLoadLogo(new File([blob], 'logo.png', { type: 'image/png' }));
      const img = new Image();
      img.src = S.quote.logo;
      await img.decode();
      return [img.naturalWidth, img.naturalHeight, S.quote.logo.slice(0, 22)];
    }, c);
    assert.deepEqual(got, [...c.want, 'data:image/png;base64,']);
    assert.ok(await page.$('#v-quote img.qlogo'), 'the screen shows the logo');
  }
  const kept = await page.evaluate(() => S.quote.logo);
  const ok = await page.evaluate(() => qLoadLogo(new File(['not an image'], 'x.png', { type: 'image/png' })));
  assert.equal(ok, false);
  assert.equal(await page.evaluate(() => S.quote.logo), kept);
  assert.deepEqual(asked, ['The image could not be read. [PR-02]']);
});

test('the printed sheet: facts, only filled rows, discount row, notes, signatures, escaped text', async () => {
  await fresh({
    org: 'Stone & Co <b>', client: 'Ali', no: 'Q-7', date: '2026-12-01', discount: '10%', notes: 'Line one\nLine <two>',
    rows: [...ROWS, { d: '', u: 'm²', q: '', p: '' }, { d: '   ', u: '', q: '0', p: '0' }],
  });
  const html = await page.evaluate(() => quoteHTML());
  assert.ok(html.includes('<div class="qorg">Stone &amp; Co &lt;b&gt;</div><div class="qdoc">Quotation</div>'));
  assert.ok(html.includes('<b>Client name:</b> <bdi>Ali</bdi>') && html.includes('<b>Quote no.:</b> <bdi dir="ltr">Q-7</bdi>') &&
    html.includes('<b>Date:</b> <bdi dir="ltr">2026-12-01</bdi>'));
  assert.equal((html.match(/<tr>/g) || []).length, 3, 'header and the two filled rows; a row with only a unit is left off');
  assert.ok(html.includes('<td class="k-num">25.00</td><td class="k-num">50.00</td>'));
  assert.ok(html.includes('<span>Discount</span><b class="k-num">-8.00</b>'));
  assert.ok(html.includes('Line one<br>Line &lt;two&gt;'));
  assert.ok(html.includes('Client signature') && html.includes('Signature and stamp') && html.includes('Prepared with Brelvano Pro'));

  await fresh({ rows: ROWS, showBrand: false, discount: '0' });
  const plain = await page.evaluate(() => quoteHTML());
  const today = await page.evaluate(() => qToday());
  assert.ok(plain.includes(`<b>Date:</b> <bdi dir="ltr">${today}</bdi>`), 'no date set: today');
  assert.ok(!plain.includes('Discount') && !plain.includes('Prepared with') && !plain.includes('qnotes') && !plain.includes('Client name'));
});

test('printing puts the sheet alone on the page under the file name, in Arabic too', async () => {
  for (const [lang, title, doc] of [['en', 'quotation', 'Quotation'], ['ar', 'عرض-سعر', 'عرض سعر']]) {
    await fresh({ rows: ROWS, org: 'Workshop' }, { lang });
    await page.evaluate(() => {
      const seen = {};
      const print = window.print;
      window.print = () => {
        seen.title = document.title;
        seen.sheet = document.querySelectorAll('#qprint .qsheet').length;
        seen.body = document.body.classList.contains('printing-quote');
        window.print = print;
        // The print ends a moment later, as the engine's does.
        setTimeout(() => {
          window.dispatchEvent(new Event('afterprint'));
          seen.left = document.querySelectorAll('#qprint').length;
          seen.titleAfter = document.title;
          seen.doc = quoteDoc();
          window.__printed = seen;
        }, 0);
      };
      window.__printed = null;
      document.querySelector('#v-quote [data-action=print]').click();
    });
    // The sheet waits for the page to draw it; the print may come late on a busy machine.
    const got = await (await page.waitForFunction(() => window.__printed)).jsonValue();
    assert.equal(got.title, title);
    assert.deepEqual([got.sheet, got.body, got.left], [1, true, 0]);
    assert.ok(!got.titleAfter.startsWith(title));
    assert.ok(got.doc.startsWith(`<!DOCTYPE html><html lang="${lang}" dir="${lang === 'ar' ? 'rtl' : 'ltr'}">`));
    assert.ok(got.doc.includes('<title>Workshop</title>') && got.doc.includes('class="quoteonly"') && got.doc.includes(doc));
  }
  assert.deepEqual(page.errors, []);
});

test('on a 390 px phone every quotation figure shows whole, and a wide table scrolls instead of cutting', async () => {
  const phone = await openPage(browser, STANDALONE_URL, { viewport: { width: 390, height: 800 } });
  for (const lang of ['en', 'ar']) {
    const bad = await phone.evaluate((lang) => {
      S = freshState();
      S.lang = lang;
      Object.assign(S.quote, { rows: [{ d: 'Kitchen top', u: 'm²', q: '5.91', p: '1250.5' }] });
      renderAll();
      showTab('quote');
      const out = [];
      for (const el of document.querySelectorAll('#v-quote input:not([type=checkbox]):not([type=file]), #qt td')) {
        if (el.scrollWidth > el.clientWidth + 1) out.push(['cut', el.dataset.k || el.id || el.className]);
        const b = el.getBoundingClientRect();
        const scroller = el.closest('.scroll');
        if ((b.right > innerWidth + 0.5 || b.left < -0.5) && !(scroller && scroller.scrollWidth > scroller.clientWidth))
          out.push(['off screen', el.dataset.k || el.id || el.className]);
      }
      return out;
    }, lang);
    assert.deepEqual(bad, [], lang);
  }
  await phone.context().close();
});
