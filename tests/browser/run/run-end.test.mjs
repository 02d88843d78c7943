// The end of a big run in steps: the figures and the safety check are those
// of one call over all slabs, and the cards and parts-list rows drawn as
// they come into view (or all at once for a print) are those drawn at once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { kitchen, piece, slab, openProject, optimize } from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// 320 different pieces on about 45 slabs: more rows and placed pieces than
// the screen draws at first.
function facade() {
  const pieces = [];
  for (let i = 0; i < 320; i++) pieces.push(piece('f' + i, 20 + ((i * 37) % 131), 10 + ((i * 53) % 71), 1, { label: 'F' + i }));
  const base = kitchen();
  return kitchen({ pieces, sheets: [slab('s1', 320, 160, 80)], settings: { ...base.settings, cutDir: 'length' } });
}

// In the page: the result's figures and checks against one call each, and
// every card as drawing it at once gives it (read back through the page's
// own parser; hatch ids are numbered per drawing, and a print opens the
// cut-order lists).
function compare() {
  const plain = (html) => html.replace(/bvhatch\d+/g, 'bvhatch').replace(/ open=""/g, '');
  const cards = [...document.querySelectorAll('#v-result .slab')].map((c) => plain(c.outerHTML));
  const parsed = (html) => {
    const box = document.createElement('div');
    box.innerHTML = html;
    return box.firstElementChild.outerHTML;
  };
  const want = rsPatterns(RESULT).map((g, i) => plain(parsed(slabHTML(g.L, i, g.nums))));
  const rows = [...document.querySelectorAll('#v-result .box.pagestart tbody tr')];
  return {
    metrics: JSON.stringify(RESULT.m) === JSON.stringify(metricsOf(RESULT, RESULT.st)),
    issues: JSON.stringify(RESULT.issues) === JSON.stringify(validateAll(RESULT.layouts)),
    cards: cards.length === want.length && cards.every((c, i) => c === want[i]),
    rows: rows.map((r) => r.cells[0].textContent).join(','),
    late: document.querySelectorAll('#v-result [data-late], #v-result tr.rs-late').length,
  };
}
const allRows = Array.from({ length: 320 }, (_, i) => String(i + 1)).join(',') + ',Total · 320 types';

test('a big result shows the figures of one call, and its late cards and rows as they come into view', async () => {
  const page = await openProject(browser, facade());
  await optimize(page);
  const first = await page.evaluate(() => ({
    late: document.querySelectorAll('#v-result .slab[data-late]').length,
    rows: document.querySelectorAll('#v-result .box.pagestart tbody tr').length,
  }));
  assert.ok(first.late > 0, 'cards far below the window wait');
  assert.ok(first.rows < 321, 'rows far below the window wait');
  await scrollAll(page);
  const got = await page.evaluate(compare);
  assert.deepEqual(got, { metrics: true, issues: true, cards: true, rows: allRows, late: 0 });
  assert.deepEqual(page.errors, []);
});

/** Scrolls to whatever still waits until nothing does. */
async function scrollAll(page) {
  for (let k = 0; k < 400; k++) {
    const left = await page.evaluate(() => {
      const next = document.querySelector('#v-result tr.rs-late, #v-result .slab[data-late]');
      if (next) next.scrollIntoView();
      return !!next;
    });
    if (!left) break;
    await page.waitForFunction(() => {
      const next = document.querySelector('#v-result tr.rs-late, #v-result .slab[data-late]');
      if (!next) return true;
      const r = next.getBoundingClientRect();
      return r.top > innerHeight || r.bottom < 0;
    });
  }
}

test('a print and a saved report hold every card and row of a big result at once', async () => {
  const page = await openProject(browser, facade());
  await optimize(page);
  const saved = await page.evaluate(() => {
    const html = reportHtml();
    return { cards: (html.match(/class="slab"/g) || []).length, late: html.includes('data-late') || html.includes('rs-late') };
  });
  assert.equal(saved.late, false);
  await page.evaluate(() => renderResult());
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  const got = await page.evaluate(compare);
  assert.deepEqual(got, { metrics: true, issues: true, cards: true, rows: allRows, late: 0 });
  assert.equal(saved.cards, await page.locator('#v-result .slab').count());
  assert.deepEqual(page.errors, []);
});

test('after a print the cards and rows it drew below the window wait again, and come back as drawn at once', async () => {
  const page = await openProject(browser, facade());
  await optimize(page);
  await page.evaluate(() => window.scrollTo(0, 0));
  const before = await page.evaluate(() => document.querySelectorAll('#v-result .slab:not([data-late])').length);
  await page.evaluate(() => {
    window.dispatchEvent(new Event('beforeprint'));
    window.dispatchEvent(new Event('afterprint'));
  });
  // Put back a slice per task: done once rows and cards are watched again.
  await page.waitForFunction(() => RS_LATE && RS_LATE.observer && DR_LATE && DR_LATE.observer && !DR_LATE.undraw);
  const back = await page.evaluate(() => ({
    cards: document.querySelectorAll('#v-result .slab:not([data-late])').length,
    rows: document.querySelectorAll('#v-result .box.pagestart tbody tr').length,
  }));
  assert.ok(back.cards <= before + 2 && back.rows < 321, `drawn again only near the window: ${JSON.stringify(back)}`);
  // A second print holds everything again; after it, scrolling draws what waits as before.
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  assert.deepEqual(await page.evaluate(compare), { metrics: true, issues: true, cards: true, rows: allRows, late: 0 });
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  await page.waitForFunction(() => RS_LATE && RS_LATE.observer && DR_LATE && DR_LATE.observer && !DR_LATE.undraw);
  await scrollAll(page);
  assert.deepEqual(await page.evaluate(compare), { metrics: true, issues: true, cards: true, rows: allRows, late: 0 });
  assert.deepEqual(page.errors, []);
});
