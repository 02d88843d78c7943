// Arabic with harakat, tanween and shadda in the desktop window, with only
// the DejaVu fonts of a default Debian desktop besides the page's own: each
// marked word sits on the same line as its letters without marks, with its
// marks drawn, never lifted or lowered as a whole, and clear of the letter.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startDisplay, stopDisplay, dejavuProfile, runHost, report } from './lib.mjs';
import { readPng, inkRows } from '../lib/png.mjs';
import { MARK_CASES, MARK_SHEET, markSheets, sheetFaults } from '../lib/mark-ink.mjs';

before(startDisplay);
after(stopDisplay);

// [letters, the same with marks, weight]: tanween after alef and lam-alef,
// kasratan below, shadda with and without fatha, a damma at the word's end.
const PAIRS = [
  ['فورا', 'فوراً', 400], ['هدرا', 'هدراً', 700], ['قليلا', 'قليلاً', 400], ['بواق', 'بواقٍ', 400],
  ['بواق', 'بواقٍ', 700], ['مد', 'مدَّ', 400], ['عدلت', 'عُدّلت', 400], ['كتب', 'كتبُ', 600],
];

/** The row of a word's baseline: the row with the most ink (the letters' joining stroke). */
function baseline(rows) {
  let best = 0;
  rows.forEach((r, i) => { if (r.filter(Boolean).length > rows[best].filter(Boolean).length) best = i; });
  return best;
}

test('each marked Arabic word is drawn on its line, its marks with it', async () => {
  const { profile, shots, env } = dejavuProfile();
  const r = await runHost({ profile, script: 'arabic.js', env: { ...env, BV_TEST_PAIRS: JSON.stringify(PAIRS) } });
  assert.equal(r.failed, 0, report(r));
  assert.ok(r.passed > 0 && r.code === 0, report(r));
  const png = readPng(readFileSync(join(shots, 'arabic.png')));
  const box = (i) => (r.stdout.split('\n').find((l) => l.startsWith('word' + i + ' ')) || '').split(' ').slice(1).map(Number);
  const dark = ([red, g, b]) => red + g + b < 600;
  PAIRS.forEach(([plain, marked], k) => {
    // The line's box, with room above and below for ink a shift would move out of it.
    const [px, py, pw, ph] = box(2 * k);
    const [mx, , mw] = box(2 * k + 1);
    const plainInk = inkRows(png, [px, py - 20, pw, ph + 40], dark);
    const markedInk = inkRows(png, [mx, py - 20, mw, ph + 40], dark);
    const count = (rows) => rows.flat().filter(Boolean).length;
    assert.ok(count(plainInk) > 50, `${plain} is drawn`);
    assert.equal(baseline(markedInk), baseline(plainInk), `${marked} sits on the line of ${plain}`);
    assert.ok(count(markedInk) > count(plainInk), `${marked} shows its marks`);
  });
});

test('every mark on every letter form keeps clear of the letter in the window, regular and bold', async () => {
  const { profile, shots, env } = dejavuProfile();
  const sheets = [400, 700].flatMap((weight) => markSheets(MARK_CASES, { ...MARK_SHEET, weight }));
  const r = await runHost({ profile, script: 'arabic-marks.js', env: { ...env, BV_TEST_SHEETS: JSON.stringify(sheets.map((s) => s.html)) } });
  assert.equal(r.failed, 0, report(r));
  assert.ok(r.passed > 0 && r.code === 0, report(r));
  const faults = sheets.flatMap((sheet, i) => sheetFaults(readPng(readFileSync(join(shots, `marks${i}.png`))), sheet));
  assert.deepEqual(faults, []);
});
