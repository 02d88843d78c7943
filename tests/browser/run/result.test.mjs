// The result screen, the printed cut report and the project file, end to
// end through the real engine.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, notWhole, holdClock } from '../../lib/browser.mjs';
import { BUILD } from '../../lib/page-core.mjs';
import { kitchen, piece, slab, openProject, optimize } from './lib.mjs';

// Screenshots for a person to look at, kept with the build tree they show.
const SHOTS = join(BUILD, 'shots');
let browser;
before(async () => { browser = await launch(); mkdirSync(SHOTS, { recursive: true }); });
after(async () => { await browser?.close(); });

const text = (page) => page.textContent('#v-result');

test('without a result the tab says only "Press "Optimize"."', async () => {
  const page = await openProject(browser, kitchen());
  await page.click('.tab[data-t="result"]');
  assert.equal((await text(page)).trim(), 'Press "Optimize".');
  assert.equal(await page.locator('#expPrint, #expProj').count(), 0);
});

test('a run that placed everything: figures, summary and parts list, no warnings', async () => {
  const page = await openProject(browser, kitchen({ customer: 'Ali / Sons', shopRef: 'W-17' }));
  await optimize(page);
  const t = await text(page);
  for (const want of ['Cutting plans', 'Customer: Ali / Sons', 'Workshop no.: W-17', 'Bridge saw — guillotine cuts',
    '3 of 3 part types included', 'Slabs used', 'Utilization', 'Order and cost summary', 'Full parts list', 'Total · 3 types',
    'Export PDF / Print', 'Save project']) assert.ok(t.includes(want), want);
  assert.equal(await page.locator('#v-result .warn').count(), 0);
  assert.equal(await page.locator('#v-result .restbox').count(), 0);
  // Parts list area: 2 × 240 × 62 + 180 × 90 + 4 × 240 × 10 cm² = 5.556 m².
  assert.ok(t.includes('5.56'), 'total area');
  assert.deepEqual(page.errors, []);
});

test('parts that fit no slab and slabs that run out are both told', async () => {
  const page = await openProject(browser, kitchen({
    pieces: [piece('p1', 400, 50, 1, { label: 'Long', orient: 'h' }), piece('p2', 150, 100, 4, { label: 'Top' })],
    sheets: [slab('s1', 330, 160, 1, { defects: [{ slabNo: 1, x: 10, y: 10, w: 5, h: 5 }] })],
  }));
  await optimize(page);
  const t = await text(page);
  assert.match(t, /Parts that fit no slab — not placed/);
  assert.match(t, /Long \(400×50\)/);
  assert.match(t, /Orientation locked: Long — fixed horizontal\. Set it to "Auto"/i);
  assert.match(t, /After trimming \(1 cm each side\)/);
  assert.match(t, /Ran out of slabs before placing all parts/);
  assert.match(t, /The slabs have defects/);
  assert.match(t, /\d+ × Top/);
  assert.match(t, /Slabs with defects/);
  assert.match(t, /Used · defect avoided/);
});

test('in Arabic too, a defect position reads X then its number, then Y then its number, left to right', async () => {
  const page = await openProject(browser, kitchen({
    lang: 'ar', sheets: [slab('s1', 330, 160, 2, { defects: [{ slabNo: 1, x: 40, y: 100, w: 5, h: 5 }] })],
  }));
  await optimize(page);
  // Where each character lands on screen, in the order it is drawn from the left.
  const drawn = await page.evaluate(() => {
    const cell = [...document.querySelectorAll('#v-result .defrow td')].find((td) => td.textContent.includes('='));
    const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
    const chars = [];
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      for (let i = 0; i < n.length; i++) {
        const r = document.createRange();
        r.setStart(n, i);
        r.setEnd(n, i + 1);
        const box = r.getBoundingClientRect();
        if (n.data[i].trim()) chars.push([box.left, n.data[i]]);
      }
    }
    return chars.sort((a, b) => a[0] - b[0]).map((c) => c[1]).join('');
  });
  assert.equal(drawn, 'X=40,Y=100');
});

test('on a 390 px phone a slab with a defect shows its figures and state whole', async () => {
  for (const lang of ['en', 'ar']) {
    const page = await openProject(browser, kitchen({
      lang, sheets: [slab('s1', 330, 160, 2, { defects: [{ slabNo: 1, x: 40, y: 100, w: 7, h: 7 }] })],
    }), { viewport: { width: 390, height: 844 } });
    await optimize(page);
    await page.click('.tab[data-t="result"]');
    assert.equal(await page.locator('#v-result .defrow td').count(), 5);
    assert.deepEqual(await notWhole(page, '#v-result .defrow td'), [], lang);
    await page.context().close();
  }
});

test('ten identical slabs are one pattern card across 10 slabs', async () => {
  const page = await openProject(browser, kitchen({
    pieces: [piece('p1', 100, 50, 10)], sheets: [slab('s1', 100, 50, 10)],
    settings: { ...kitchen().settings, trim: 0, kerf: 0 },
  }));
  await optimize(page);
  const t = await text(page);
  assert.match(t, /1 distinct patterns across 10 slabs — the cards are patterns, not slabs\./);
  assert.match(t, /Pattern 1\/1/);
  assert.equal(await page.locator('#v-result .slab').count(), 1);
  assert.equal(await page.evaluate(() => PAT_COUNT), 1);
});

test('typing a minimum offcut size: figures at once, redraw 500 ms after the last key, caret kept', async () => {
  const page = await openProject(browser, kitchen());
  await optimize(page);
  const before = await page.evaluate(() => ({ w: RESULT.m.wasteRatio, shown: document.querySelector('.stat.s-bad b').textContent }));
  await page.evaluate(() => { document.getElementById('rs-ol').__mark = 1; });
  // The page's timers from here on run only when the test moves the clock.
  await holdClock(page, Date.now() + 1000);
  await page.click('#rs-ol', { clickCount: 3 });
  await page.keyboard.type('150');
  const mid = await page.evaluate(() => ({ w: RESULT.m.wasteRatio, l: RESULT.st.minOffcutL, s: S.settings.minOffcutL,
    shown: document.querySelector('.stat.s-bad b').textContent }));
  assert.equal(mid.l, 150);
  assert.equal(mid.s, '150');
  assert.notEqual(mid.w, before.w, 'a 150 minimum leaves the 147.5 offcut as waste');
  assert.equal(mid.shown, before.shown, 'the screen waits for the last key');
  await page.clock.runFor(500);
  const after = await page.evaluate(() => ({ shown: document.querySelector('.stat.s-bad b').textContent,
    focus: document.activeElement.id, same: document.activeElement.__mark === 1, value: document.activeElement.value,
    count: document.querySelectorAll('#rs-ol').length }));
  assert.notEqual(after.shown, before.shown);
  assert.deepEqual({ ...after, shown: undefined }, { shown: undefined, focus: 'rs-ol', same: true, value: '150', count: 1 });
  await page.keyboard.type('0');
  assert.equal(await page.inputValue('#rs-ol'), '1500');
  assert.ok(await page.evaluate(() => RESULT !== null), 'editing these fields never drops the result');
});

test('the report title and the project file name', async () => {
  const page = await openProject(browser, kitchen());
  const names = await page.evaluate(() => {
    const out = [];
    S.order = { ref: 'ORD-2026-0012', approval: { id: 'APR-0001' } };
    S.customer = 'Ali / Sons';
    S.project = 'Kitchen';
    out.push(reportName());
    S.order = { ref: 'ORD-2026-0013', rsv: 'RSV-2026-0004', reserved: { at: 'x' } };
    S.customer = ' ';
    S.project = 'a:b*c?';
    out.push(reportName());
    S.order = { ref: 'ORD-2026-0014' };
    S.customer = '';
    S.project = '';
    out.push(reportName());
    S.lang = 'ar';
    out.push(reportName());
    return out;
  });
  assert.deepEqual(names, ['ORD-2026-0012 - Ali - Sons - Kitchen - cut-report', 'RSV-2026-0004 - a-b-c- - cut-report', 'cut-report', 'تقرير-القص']);

  await page.clock.setFixedTime(new Date('2026-03-01T00:30:00Z'));
  await page.evaluate(() => { S.project = 'A:B'; S.lang = 'en'; });
  await optimize(page);
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click('#expProj')]);
  assert.equal(dl.suggestedFilename(), 'A-B-2026-03-01.brel');
  const back = await page.evaluate((t) => brelUnpack(t), readFileSync(await dl.path(), 'utf8'));
  assert.equal(back.ok, true);
  assert.equal(back.data.project, 'A:B');
  assert.match(await page.textContent('#expProj'), /Saved/);
});

test('printing after an edit dropped the result prints nothing', async () => {
  const page = await openProject(browser, kitchen());
  await optimize(page);
  await page.evaluate(() => { window.__prints = []; window.print = () => window.__prints.push(document.title); });
  await page.click('#expPrint');
  await page.evaluate(() => { S.pieces[0].w = '200'; invalidate(); });
  await page.evaluate(() => exportReport());
  assert.deepEqual(await page.evaluate(() => window.__prints), ['Ali - Kitchen - cut-report']);
});

test('on the phone shell the report goes to its print bridge, or is kept as a page', async () => {
  const page = await openProject(browser, kitchen({ lang: 'ar' }));
  await optimize(page);
  const sent = await page.evaluate(async () => {
    window.Capacitor = { isNativePlatform: () => true, Plugins: {} };
    const got = [];
    window.BrelvanoPrint = { print: (html, title) => got.push([title, html]) };
    await exportReport();
    return got.map(([title, html]) => ({ title, doc: html.startsWith('<!DOCTYPE html>'), rtl: /<html dir="rtl" lang="ar">/.test(html),
      view: /<div class="wrap"><section id="v-result"[^>]*>.*مخططات القص/s.test(html) }));
  });
  assert.deepEqual(sent, [{ title: 'Ali - Kitchen - تقرير-القص', doc: true, rtl: true, view: true }]);
  const [dl] = await Promise.all([page.waitForEvent('download'), page.evaluate(() => {
    window.BrelvanoPrint = { print: () => { throw new Error('no printer'); } };
    return exportReport();
  })]);
  assert.equal(dl.suggestedFilename(), 'Ali - Kitchen - تقرير-القص.html');
});

test('with printing of prices off, the pricing block is on screen but not on paper', async () => {
  const page = await openProject(browser, kitchen({ pricing: { mode: 'auto', pricePerM2: 75, cutFee: 15, taxPct: 16, profit: 20, printPrices: false } }));
  await optimize(page);
  assert.equal(await page.isVisible('#v-result .pricebox'), true);
  await page.emulateMedia({ media: 'print' });
  assert.equal(await page.isVisible('#v-result .pricebox'), false);
  assert.equal(await page.isVisible('#v-result .exportbar'), false);
  assert.equal(await page.isVisible('#v-result .printhead'), true);
});

for (const lang of ['en', 'ar']) {
  test(`the result screen and the printed report in ${lang === 'en' ? 'English' : 'Arabic'}`, async () => {
    const page = await openProject(browser, kitchen({ lang, customer: lang === 'ar' ? 'علي' : 'Ali' }));
    await optimize(page);
    await page.screenshot({ path: `${SHOTS}/result-${lang}.png`, fullPage: true });
    await page.emulateMedia({ media: 'print' });
    await page.screenshot({ path: `${SHOTS}/report-${lang}.png`, fullPage: true });
    const pdf = await page.pdf({ format: 'A4', printBackground: true });
    const pages = (pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length;
    assert.ok(pages >= 2, 'summary, then the parts list on its own page: ' + pages);
    const t = await text(page);
    assert.ok(t.includes(lang === 'ar' ? 'مخططات القص' : 'Cutting plans'));
    assert.deepEqual(page.errors, []);
  });
}

test('the quotation follows the result on screen, on paper, or both', async () => {
  for (const [withResult, printWithReport, screen, paper] of [[true, false, true, false], [false, true, false, true], [true, true, true, true], [false, false, false, false]]) {
    const quote = { org: 'Stone Co', client: 'Ali', rows: [{ d: 'Counter', u: 'm²', q: '2', p: '100' }], withResult, printWithReport };
    const page = await openProject(browser, kitchen({ quote }));
    await optimize(page);
    const seen = async () => (await page.locator('#v-result .qwrap').count()) > 0 && page.isVisible('#v-result .qwrap .qsheet');
    assert.equal(await seen(), screen, `screen ${withResult} ${printWithReport}`);
    await page.emulateMedia({ media: 'print' });
    assert.equal(await seen(), paper, `paper ${withResult} ${printWithReport}`);
    await page.context().close();
  }
});
