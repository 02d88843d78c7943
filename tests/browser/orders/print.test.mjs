// The printed schedule and week board on A4 landscape: laid out in print
// media at the page's printable width, and printed to PDF, every border of
// the table lies on the paper in both directions, and a table too wide for
// the paper takes a smaller type with every word whole.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../../lib/browser.mjs';
import { readPng } from '../../lib/png.mjs';
import { openOrders, useOrders, oneMaterialStock, twoStages } from './boards-lib.mjs';

// A4 landscape less the schedule print's two 8 mm margins, in CSS pixels.
const WIDTH = Math.floor(((297 - 16) * 96) / 25.4);

let browser, page;
before(async () => {
  browser = await launch();
  page = await openOrders(browser, { faces: true });
});
after(async () => { await browser.close(); });

/**
 * Cutting and Finishing; five orders cut on Tuesday 15 December, each with
 * the given works: the stock file's treatments and ids it does not know.
 */
const shopWith = (works) => `(M, Stock, base) => {
  const doc = base(M);
  M.addItem(doc, 'order_types', { name_ar: 'مطبخ', name_en: 'Kitchen' });
  for (let i = 0; i < 5; i++) {
    const o = M.createOrder(doc, { customer: 'Hala Haddad ' + i, m2: 30, value: 1200, type_id: 'TYP-01', material_name: 'Galaxy black',
      thickness: 2, works: ${JSON.stringify(works)} });
    M.setStageDay(doc, o.ref, 'STG-01', '2026-12-15');
  }
  return doc;
}`;

const FEW = { 'TRT-001': 12.5, 'TRT-002': 3 };
const MANY = Object.fromEntries([...Array.from({ length: 7 }, (_, i) => 'TRT-00' + (i + 1)), 'TRT-0101', 'TRT-0102', 'TRT-0103', 'TRT-0104']
  .map((id, i) => [id, i + 1.5]));

/** Opens the shop with these works in a language and prints a view; the sheet stays in the page until printed. */
async function printed(lang, works, kind) {
  // useOrders builds the document from a function's text.
  await useOrders(page, { toString: () => shopWith(works) }, { lang, adv: true, stock: oneMaterialStock, base: twoStages });
  await page.evaluate((k) => { window.print = () => {}; ordPrint(k); }, kind);
  await page.clock.runFor(100);
}

const clearSheet = () => page.evaluate(() => {
  document.querySelectorAll('#qprint').forEach((el) => el.remove());
  document.body.classList.remove('printing-quote');
});

test('the printed schedule fits the A4 printable width in both directions, set smaller only when its words need it, words whole', async () => {
  await page.setViewportSize({ width: WIDTH, height: 800 });
  try {
    // [language, works of each order, whether the table must be set smaller to fit]
    const cases = [['en', FEW, false], ['ar', FEW, false], ['en', MANY, true], ['ar', MANY, true]];
    for (const [lang, works, smaller] of cases) {
      const label = lang + ' with ' + Object.keys(works).length + ' works';
      await printed(lang, works, 'sheet');
      await page.emulateMedia({ media: 'print' });
      const got = await page.evaluate(() => {
        const sheet = document.querySelector('#qprint .od-print');
        const box = document.getElementById('qprint').getBoundingClientRect();
        const table = sheet.querySelector('table');
        const t = table.getBoundingClientRect();
        // Every word of every head on one line: a word cut into letters spans lines.
        const cut = [];
        for (const th of table.querySelectorAll('th')) {
          const walk = document.createTreeWalker(th, NodeFilter.SHOW_TEXT);
          for (let n = walk.nextNode(); n; n = walk.nextNode()) {
            for (const m of n.data.matchAll(/[^\s-]+/g)) {
              const r = document.createRange();
              r.setStart(n, m.index);
              r.setEnd(n, m.index + m[0].length);
              const tops = new Set([...r.getClientRects()].map((q) => Math.round(q.top)));
              if (tops.size > 1) cut.push(m[0]);
            }
          }
        }
        return { box: [box.left, box.right], table: [t.left, t.right], scroll: document.documentElement.scrollWidth,
          zoom: Number(getComputedStyle(table).zoom), cut };
      });
      // Back to no emulation: an emulated screen would also make the PDF print the screen.
      await page.emulateMedia({ media: null });
      await clearSheet();
      assert.deepEqual(got.box, [0, WIDTH], label);
      assert.ok(got.table[0] >= 0 && got.table[1] <= WIDTH, label + ': table at ' + got.table);
      assert.ok(got.scroll <= WIDTH, label + ': nothing runs past the page');
      assert.equal(got.zoom < 1, smaller, label + ': zoom ' + got.zoom);
      assert.deepEqual(got.cut, [], label + ': words cut across lines');
    }
  } finally {
    await clearSheet();
  }
  assert.deepEqual(page.errors, []);
});

/** Columns of a page picture holding a vertical line at least `min` pixels long. */
function verticalLines(png, min) {
  const out = [];
  for (let x = 0; x < png.width; x++) {
    let run = 0;
    for (let y = 0; y < png.height && run < min; y++) {
      const [r, g, b] = png.px(x, y);
      run = r + g + b < 3 * 240 ? run + 1 : 0;
    }
    if (run >= min) out.push(x);
  }
  return out;
}

test('a wide schedule and week board printed to PDF keep both outer borders on the paper, in both languages', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'bv-print-'));
  // The 8 mm margins of the A4 landscape page at 96 dots to the inch.
  const margin = (8 * 96) / 25.4;
  const pageWidth = (297 * 96) / 25.4;
  try {
    for (const [lang, kind] of [['ar', 'sheet'], ['ar', 'week'], ['en', 'sheet'], ['en', 'week']]) {
      await printed(lang, MANY, kind);
      const file = join(dir, lang + '-' + kind);
      writeFileSync(file + '.pdf', await page.pdf({ preferCSSPageSize: true, printBackground: true }));
      execFileSync('pdftoppm', ['-r', '96', '-png', '-f', '1', '-l', '1', '-singlefile', file + '.pdf', file]);
      // The table's sides are the only long vertical lines: glyphs are far shorter.
      const lines = verticalLines(readPng(readFileSync(file + '.png')), 80);
      const label = lang + ' ' + kind + ': lines at ' + lines.join(' ');
      assert.ok(lines.length >= 2, label);
      assert.ok(Math.abs(lines[0] - margin) <= 2, label);
      assert.ok(Math.abs(lines[lines.length - 1] - (pageWidth - margin)) <= 2, label);
    }
  } finally {
    if (!process.env.KEEP) rmSync(dir, { recursive: true, force: true }); else console.log(dir);
    await clearSheet();
  }
  assert.deepEqual(page.errors, []);
});
