// Symbols in the desktop window on a machine that has no emoji font: the
// schedule's ❌ stays a character and the page's own marks face draws it,
// while the same character left to the system's fonts comes out as an
// empty box.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startDisplay, stopDisplay, dejavuProfile, runHost, report } from './lib.mjs';
import { readPng } from '../lib/png.mjs';

before(startDisplay);
after(stopDisplay);

/** The inked pixels of a box [x, y, w, h]: their bounds, and whether the middle of those bounds is inked. */
function inkOf(png, [x0, y0, w, h], inked) {
  let l = Infinity, t = Infinity, r = -1, b = -1;
  for (let y = y0; y < y0 + h; y++) for (let x = x0; x < x0 + w; x++) {
    if (!inked(png.px(x, y))) continue;
    l = Math.min(l, x); t = Math.min(t, y); r = Math.max(r, x); b = Math.max(b, y);
  }
  if (r < 0) return { any: false, middle: false };
  const cx = Math.round((l + r) / 2), cy = Math.round((t + b) / 2);
  let middle = false;
  for (let y = cy - 3; y <= cy + 3; y++) for (let x = cx - 3; x <= cx + 3; x++) middle = middle || inked(png.px(x, y));
  return { any: true, middle, size: [r - l + 1, b - t + 1] };
}

test('the schedule\'s cross mark is drawn by the page\'s marks face where the system would draw an empty box', async () => {
  const { profile, shots, env } = dejavuProfile();
  const r = await runHost({ profile, script: 'symbols.js', env });
  assert.equal(r.failed, 0, report(r));
  assert.ok(r.passed > 0 && r.code === 0, report(r));
  const box = (key) => (r.stdout.split('\n').find((l) => l.startsWith(key + ' ')) || '').slice(key.length + 1).split(' ').map(Number);
  const png = readPng(readFileSync(join(shots, 'symbols.png')));
  // The mark is red on the cell's light red; the raw character is near black on white.
  const mark = inkOf(png, box('mark'), ([r, g]) => r > 150 && g < 140);
  const raw = inkOf(png, box('raw'), ([r, g, b]) => r + g + b < 300);
  assert.ok(mark.any && mark.middle, 'the mark is a cross, inked where its strokes meet: ' + JSON.stringify(mark));
  assert.ok(mark.size[0] > 40 && mark.size[1] > 40, 'the cross is drawn at the text size: ' + JSON.stringify(mark));
  assert.ok(!raw.middle, 'the same character from the system fonts is hollow or missing: ' + JSON.stringify(raw));
});
