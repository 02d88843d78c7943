// Prints from the desktop window come out on their sheet's own paper: the
// engine there lays a print out on the print box's paper, so without the
// sheet's paper a schedule printed upright and labels came out shrunk and
// shifted off the label sheet, the roll's labels one to an A4 page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startDisplay, stopDisplay, newProfile, runHost, report } from './lib.mjs';

before(startDisplay);
after(stopDisplay);

/** The pages of a PDF, each [width, height] in whole millimetres. */
const pageSizes = (file) => [...readFileSync(file, 'latin1').matchAll(/\/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]/g)]
  .map((m) => [Math.round((Number(m[1]) * 25.4) / 72), Math.round((Number(m[2]) * 25.4) / 72)]);

/** Where a word's left edge lies on the first page, in mm from the paper's left edge. */
function wordLeft(file, word) {
  const html = execFileSync('pdftotext', ['-bbox', '-f', '1', '-l', '1', file, '-'], { encoding: 'utf8' });
  const m = new RegExp('<word xMin="([\\d.]+)"[^>]*>' + word + '</word>').exec(html);
  return m ? (Number(m[1]) * 25.4) / 72 : NaN;
}

// [print, its pages in mm, the second label's code from the paper's left edge (A4 padding 6 + one label 66 + its padding 4)].
const CASES = [
  ['sheet', [[297, 210]]],
  ['day', [[210, 297]]],
  ['labels:a4_12', [[210, 297]], 76],
  ['labels:thermal', [[50, 30], [50, 30], [50, 30]]],
];

test('the schedule prints landscape, the day board upright, labels at their true size on A4 and one to a 50 x 30 mm page on the roll', async () => {
  const profile = newProfile();
  const dir = join(profile.dir, 'prints');
  mkdirSync(dir, { recursive: true });
  const r = await runHost({ profile, script: 'print-paper.js', env: { BV_TEST_PRINT_DIR: dir, BV_TEST_PRINTS: JSON.stringify(CASES.map((c) => c[0])) } });
  assert.equal(r.failed, 0, report(r));
  assert.ok(r.passed === CASES.length && r.code === 0, report(r));
  CASES.forEach(([what, pages, left], i) => {
    const file = join(dir, `print-${i + 1}.pdf`);
    assert.deepEqual(pageSizes(file), pages, what + ': pages');
    if (left !== undefined) assert.ok(Math.abs(wordLeft(file, 'BG-L0002') - left) < 1, what + ': second label at ' + wordLeft(file, 'BG-L0002') + ' mm');
  });
  // A printer's view of the roll: every label's Code 128 reads back.
  execFileSync('pdftoppm', ['-r', '300', '-png', join(dir, 'print-4.pdf'), join(dir, 'roll')]);
  const codes = [1, 2, 3].map((n) => execFileSync('zbarimg', ['-q', '--raw', '-Sdisable', '-Scode128.enable', join(dir, `roll-${n}.png`)], { encoding: 'utf8' }).trim());
  assert.deepEqual(codes, ['BG-L0001', 'BG-L0002', 'BG-L0003']);
});
