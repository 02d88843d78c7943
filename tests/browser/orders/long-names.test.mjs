// A customer and a material typed as one word longer than any column, in
// both languages: the schedule, the week board and the day board keep every
// column, day and load cell in view at 1366 and 1024 px, the long word
// wrapping inside its own cell; their prints keep their normal type with
// every other word whole; the schedule's import preview stays in the window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { LONG } from '../../lib/long-name.mjs';
import { openOrders, useOrders, oneMaterialStock, twoStages } from './boards-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openOrders(browser, { faces: true });
});
after(async () => { await browser.close(); });

/** Cutting (the line, 8 h) and Finishing; three orders cut on Tuesday 15, the second with the long name as customer, material and note. */
const shopWith = (name) => `(M, Stock, base) => {
  const doc = base(M);
  M.addItem(doc, 'order_types', { name_ar: 'مطبخ', name_en: 'Kitchen' });
  for (const [customer, material] of [['Hala Haddad', 'Galaxy black'], [${JSON.stringify(name)}, ${JSON.stringify(name)}], ['Omar', 'Carrara']]) {
    const o = M.createOrder(doc, { customer, m2: 12, value: 1200, type_id: 'TYP-01', material_name: material, thickness: 2,
      board_note: customer === 'Omar' ? '' : customer, works: { 'TRT-001': 12.5 } });
    M.setStageDay(doc, o.ref, 'STG-01', '2026-12-15');
  }
  return doc;
}`;

const VIEWS = [['sheet', 'table.od-sheet'], ['board', 'table.od-board'], ['day', 'table.od-day']];

/** What of a view's table is drawn outside its frame, what is cut inside its cell, and how far the page runs past the window. */
async function fit(sel) {
  return page.evaluate((sel) => {
    const table = document.querySelector('#v-orders ' + sel);
    const frame = table.closest('.od-scroll').getBoundingClientRect();
    const out = [...table.querySelectorAll('thead th, tfoot th, button')].filter((el) => {
      const r = el.getBoundingClientRect();
      return r.width > 0 && (r.left < frame.left - 1 || r.right > frame.right + 1);
    }).map((el) => el.textContent.trim().slice(0, 20));
    const clipped = [...table.querySelectorAll('th,td')].filter((c) => c.scrollWidth > c.clientWidth + 1).map((c) => c.textContent.trim().slice(0, 20));
    return { out, clipped, page: document.documentElement.scrollWidth - innerWidth, width: table.getBoundingClientRect().width };
  }, sel);
}

test('a long name leaves every column, day, load cell and button of the three views where a short one does, all in view at 1366 px, in both languages', async () => {
  for (const width of [1366, 1024]) {
    await page.setViewportSize({ width, height: 768 });
    for (const lang of ['en', 'ar']) {
      for (const [view, sel] of VIEWS) {
        const where = width + ' ' + lang + ' ' + view;
        const seen = [];
        // The same shop with a short name first: what it keeps in view, the long name must keep too.
        for (const name of ['Ali', LONG[lang]]) {
          await useOrders(page, { toString: () => shopWith(name) }, { lang, view, adv: true, stock: oneMaterialStock, base: twoStages });
          seen.push(await fit(sel));
        }
        const [short, long] = seen;
        if (width === 1366) assert.deepEqual(short.out, [], where + ': out of view with a short name');
        assert.deepEqual(long.out.filter((x) => !short.out.includes(x)), [], where + ': out of view');
        assert.deepEqual(long.clipped, [], where + ': cut inside its cell');
        assert.ok(long.page <= 0, where + ': the page runs ' + long.page + ' px past the window');
      }
    }
  }
  assert.deepEqual(page.errors, []);
});

test('the three prints keep their type beside a long name, every other word whole, in both languages', async () => {
  // A4 less the margins, in CSS pixels: landscape 8 mm for the schedule and the week, portrait 10 mm for the day.
  const widths = { sheet: Math.floor(((297 - 16) * 96) / 25.4), week: Math.floor(((297 - 16) * 96) / 25.4), day: Math.floor(((210 - 20) * 96) / 25.4) };
  for (const lang of ['en', 'ar']) {
    for (const kind of ['sheet', 'week', 'day']) {
      await page.setViewportSize({ width: widths[kind], height: 800 });
      await useOrders(page, { toString: () => shopWith(LONG[lang]) }, { lang, adv: true, stock: oneMaterialStock, base: twoStages });
      await page.evaluate((k) => { ORD.day = '2026-12-15'; window.print = () => {}; ordPrint(k); }, kind);
      await page.clock.runFor(100);
      await page.emulateMedia({ media: 'print' });
      const got = await page.evaluate((long) => {
        const table = document.querySelector('#qprint .od-print table');
        const t = table.getBoundingClientRect();
        const cut = [];
        const walk = document.createTreeWalker(table, NodeFilter.SHOW_TEXT);
        for (let n = walk.nextNode(); n; n = walk.nextNode()) {
          for (const m of n.data.matchAll(/[^\s-]+/g)) {
            if (m[0] === long) continue;
            const r = document.createRange();
            r.setStart(n, m.index);
            r.setEnd(n, m.index + m[0].length);
            if (new Set([...r.getClientRects()].map((q) => Math.round(q.top))).size > 1) cut.push(m[0]);
          }
        }
        const longCell = [...table.querySelectorAll('.bv-long')].length;
        return { zoom: Number(getComputedStyle(table).zoom), pt: (parseFloat(getComputedStyle(table.querySelector('td')).fontSize) * 72) / 96,
          right: t.right, left: t.left, cut, longCell };
      }, LONG[lang]);
      await page.emulateMedia({ media: null });
      await page.evaluate(() => { document.querySelectorAll('#qprint').forEach((el) => el.remove()); document.body.classList.remove('printing-quote'); });
      const where = lang + ' ' + kind;
      assert.equal(got.zoom, 1, where + ': printed at its own type');
      assert.ok(got.longCell > 0, where + ': the long name is in the print');
      assert.ok(got.pt >= 8.4, where + ': table text at ' + got.pt + ' pt');
      assert.ok(got.left >= 0 && got.right <= widths[kind] + 0.5, where + ': table at ' + [got.left, got.right]);
      assert.deepEqual(got.cut, [], where + ': words cut across lines');
    }
  }
  assert.deepEqual(page.errors, []);
});

/** The import preview of the shop's own schedule workbook with this name, read into an empty file: what of it lies out of view. */
async function preview(lang, name) {
  await useOrders(page, { toString: () => shopWith(name) }, { lang, stock: oneMaterialStock, base: twoStages });
  const bytes = await page.evaluate(() => Array.from(XL().write([odSheetBook()])));
  await useOrders(page, twoStages, { lang, view: 'lists', adv: true, stock: oneMaterialStock });
  await page.evaluate(() => { ORD.imp = null; ORD.impUndo = null; ordRender(); });
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.locator('#v-orders [data-od="impPick"]').click()]);
  await chooser.setFiles({ name: name + '.xlsx', mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
  await page.locator('#v-orders table.od-imp-rows').waitFor();
  return page.evaluate(() => {
    const box = document.querySelector('#v-orders .od-imp').getBoundingClientRect();
    const t = document.querySelector('#v-orders table.od-imp-rows');
    const frame = t.closest('.od-scroll').getBoundingClientRect();
    const heads = [...t.querySelectorAll('thead th')].filter((th) => {
      const r = th.getBoundingClientRect();
      return r.left < frame.left - 1 || r.right > frame.right + 1;
    }).map((th) => th.textContent);
    return { heads, rows: t.querySelectorAll('tbody tr').length, inside: box.left >= 0 && box.right <= innerWidth,
      page: document.documentElement.scrollWidth - innerWidth };
  });
}

test('the schedule import preview of a long name keeps the columns a short one does and stays in the window, all in view at 1366 px, in both languages', async () => {
  for (const width of [1366, 1024]) {
    await page.setViewportSize({ width, height: 768 });
    for (const lang of ['en', 'ar']) {
      const where = width + ' ' + lang;
      const short = await preview(lang, 'Ali');
      const got = await preview(lang, LONG[lang]);
      if (width === 1366) assert.deepEqual(short.heads, [], where + ': columns out of view with a short name');
      assert.equal(got.rows, 3, where);
      assert.deepEqual(got.heads.filter((x) => !short.heads.includes(x)), [], where + ': columns out of view');
      assert.ok(got.inside && got.page <= 0, where + ': the preview runs ' + got.page + ' px past the window');
    }
  }
  assert.deepEqual(page.errors, []);
});
