// Barcode symbols as a shop's reader sees them: drawn by the page at their
// printed size, photographed large by headless Chromium and decoded by an
// independent reader (zbarimg), never by our own code.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, STANDALONE_URL } from '../../lib/browser.mjs';

let browser, page, dir;
before(async () => {
  browser = await launch();
  // Four device pixels per CSS pixel: a 0.33 mm module is about five pixels wide.
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 }, deviceScaleFactor: 4 });
  page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(STANDALONE_URL);
  dir = mkdtempSync(join(tmpdir(), 'bv-symbols-'));
});
after(async () => {
  rmSync(dir, { recursive: true, force: true });
  await browser.close();
});

/** Shows `markup` on white with room around it and returns what zbarimg reads ("" for nothing). */
async function read(markup, name) {
  await page.evaluate((m) => {
    document.getElementById('bv-sym')?.remove();
    const box = document.createElement('div');
    box.id = 'bv-sym';
    // Through the style object: the page's content policy refuses style attributes.
    Object.assign(box.style, { position: 'fixed', insetBlockStart: '0', insetInlineStart: '0', zIndex: '99999',
      background: '#fff', padding: '10mm', lineHeight: '0' });
    box.innerHTML = m;
    document.body.appendChild(box);
  }, markup);
  const file = join(dir, name + '.png');
  writeFileSync(file, await page.locator('#bv-sym').screenshot());
  try {
    return execFileSync('zbarimg', ['-q', '--raw', file], { encoding: 'utf8' }).replace(/\n$/, '');
  } catch (e) {
    if (e.status === 4) return ''; // zbarimg found no symbol
    throw e;
  }
}

test('a reader decodes each Code 128 symbol at its printed size as the same text', async () => {
  for (const [text, opts] of [['BG-L0001', undefined], ['ORD-2026-0001', { height: 11 }], ['GR', { height: 6 }]]) {
    const svg = await page.evaluate(([t, o]) => BC128.svg(t, o), [text, opts]);
    assert.match(svg, /^<svg /, text);
    assert.equal(await read(svg, 'c128-' + text), text);
  }
  assert.deepEqual(page.errors, []);
});

test('Code 128 draws no symbol for a text a set-B reader cannot get back, and keeps the standard table', async () => {
  const out = await page.evaluate(() => ({
    refused: ['BG-ب1', 'A\tB', 'A\x7fB', 'É'].map((t) => BC128.svg(t)),
    empty: BC128.svg(''),
    widths: BC128.svg('BG-L0001').match(/width="[\d.]+mm"/)[0],
    count: BC128.patterns.length,
    start: BC128.patterns[104],
    stop: BC128.patterns[106],
    frozen: Object.isFrozen(BC128.patterns),
  }));
  assert.deepEqual(out.refused, ['', '', '', '']);
  assert.match(out.empty, /width="18.15mm"/, 'start, check and stop: 35 modules and 20 of quiet zone');
  assert.equal(out.empty.match(/<rect /g).length, 10);
  assert.equal(out.widths, 'width="47.19mm"');
  assert.deepEqual([out.count, out.start, out.stop, out.frozen], [107, '211214', '2331112', true]);
});

test('a reader decodes the QR Codes of a label code and of a 100-character link', async () => {
  const link = 'https://shop.example/link?device=' + 'A1B2C3D4'.repeat(8) + '&c=';
  assert.equal(link.length, 100);
  for (const [text, size] of [['WS-77-001', 20], [link, 45]]) {
    const svg = await page.evaluate(([t, s]) => bcQrSvg(t, s), [text, size]);
    assert.match(svg, new RegExp('width="' + size + 'mm" height="' + size + 'mm"'));
    assert.equal(await read(svg, 'qr-' + text.length), text);
  }
  assert.deepEqual(page.errors, []);
});

test('a three-character QR Code is 21 modules wide and a text too long for any version gives no symbol', async () => {
  const out = await page.evaluate(() => {
    const svg = bcQrSvg('AB1', 20);
    const xs = [...svg.matchAll(/<rect x="([\d.]+)" y="([\d.]+)" width="([\d.]+)" height="([\d.]+)"/g)];
    return {
      svg: svg.slice(0, svg.indexOf('<rect')),
      sides: [...new Set(xs.map((m) => m[3] + 'x' + m[4]))],
      columns: new Set(xs.map((m) => m[1])).size,
      maxX: Math.max(...xs.map((m) => Number(m[1]))),
      long: bcQrSvg('x'.repeat(2400), 20),
    };
  });
  assert.equal(out.svg, '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20" width="20mm" height="20mm"><g fill="#000">');
  assert.deepEqual(out.sides, ['0.962x0.962'], 'cells of 20 / 21 mm and 0.01 mm overlap');
  assert.equal(out.maxX, 19.048, 'the right-hand finder starts at column 20');
  assert.ok(out.columns <= 21);
  assert.equal(out.long, '');
});
