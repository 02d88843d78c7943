// Symbols in the desktop window on a machine that has no emoji font: the
// page draws the schedule's ❌ with its own mark, while the same character
// left to the system's fonts comes out as an empty box.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';
import { join } from 'node:path';
import { startDisplay, stopDisplay, newProfile, runHost, report } from './lib.mjs';

before(startDisplay);
after(stopDisplay);

/** {width, height, px(x, y) → [r, g, b]} of an 8-bit RGB or RGBA PNG. */
function readPng(bytes) {
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (at < bytes.length) {
    const len = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, '8 bits a channel');
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels && body[12] === 0, 'RGB or RGBA, not interlaced');
    } else if (type === 'IDAT') data.push(body);
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)];
    for (let i = 0; i < stride; i++) {
      const x = raw[y * (stride + 1) + 1 + i];
      const a = i >= channels ? out[y * stride + i - channels] : 0;
      const b = y ? out[(y - 1) * stride + i] : 0;
      const c = y && i >= channels ? out[(y - 1) * stride + i - channels] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const pred = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][f];
      out[y * stride + i] = (x + pred) & 255;
    }
  }
  return { width, height, px: (x, y) => [...out.subarray(y * stride + x * channels, y * stride + x * channels + 3)] };
}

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

test('the schedule\'s cross mark is drawn by the page where the system would draw an empty box', async () => {
  const profile = newProfile();
  const shots = join(profile.dir, 'shots');
  mkdirSync(shots, { recursive: true });
  // Only the DejaVu fonts of a default Debian desktop: no emoji font anywhere.
  const fonts = join(profile.dir, 'fonts.conf');
  writeFileSync(fonts, '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>' +
    '<dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>' + join(profile.dir, 'fc-cache') + '</cachedir></fontconfig>');
  const r = await runHost({ profile, script: 'symbols.js', env: { BV_TEST_SHOTS: shots, FONTCONFIG_FILE: fonts } });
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
