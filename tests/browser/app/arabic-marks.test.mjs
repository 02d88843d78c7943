// The harakat on the page's Arabic face, drawn large on every letter form
// with a hamza, dots or a tall stem, regular and bold: each mark keeps clear
// of its letter's body, hamza and dots, and the letter stays where it is.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { readPng } from '../../lib/png.mjs';
import { MARK_CASES, MARK_SHEET, markSheets, sheetFaults } from '../../lib/mark-ink.mjs';
import { openApp } from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(() => browser.close());

test('every mark on every letter form keeps clear of the letter, regular and bold', async () => {
  const page = await openApp(browser, { saved: { lang: 'ar' }, viewport: MARK_SHEET });
  const faults = [];
  for (const weight of [400, 700]) {
    for (const sheet of markSheets(MARK_CASES, { ...MARK_SHEET, weight })) {
      const loaded = await page.evaluate(async ([html, weight]) => {
        document.getElementById('markSheet')?.remove();
        document.body.insertAdjacentHTML('beforeend', html);
        const font = `${weight} 96px "IBM Plex Sans Arabic"`;
        await document.fonts.load(font, 'أ');
        return document.fonts.check(font, 'أ');
      }, [sheet.html, weight]);
      assert.ok(loaded, 'the page\'s Arabic face draws the sheet');
      faults.push(...sheetFaults(readPng(await page.screenshot()), sheet));
    }
  }
  assert.deepEqual(faults, []);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
