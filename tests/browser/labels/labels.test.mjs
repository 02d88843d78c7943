// Labels in the page: printed through the page's stand-alone sheet (pages
// counted in the PDF the print engine makes, a printed Code 128 symbol read
// back by zbarimg), the result's button and the dialog, and the approval
// box's button.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../../lib/browser.mjs';
import { LONG } from '../../lib/long-name.mjs';
import { openProject, kitchen, piece, slab, optimize } from '../run/lib.mjs';
import { partLefts } from '../../lib/reading-order.mjs';

let browser, dir;
before(async () => {
  browser = await launch();
  dir = mkdtempSync(join(tmpdir(), 'bv-labels-'));
});
after(async () => {
  rmSync(dir, { recursive: true, force: true });
  await browser.close();
});

/** The page sizes of a PDF in millimetres, one [w, h] per page. */
const pdfSizes = (buf) => [...buf.toString('latin1').matchAll(/\/Type\s*\/Page(?![s\w])[\s\S]*?\/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]/g)]
  .map((m) => [Math.round((Number(m[1]) * 25.4) / 72), Math.round((Number(m[2]) * 25.4) / 72)]);

/** Prints `labels` on `layout` with the page's print call held; the sheet stays in the page. */
async function printSheet(page, labels, layout) {
  await page.evaluate(([l, lay]) => {
    window.print = () => {};
    lbPrint(l, lay);
  }, [labels, layout]);
  await page.waitForFunction(() => !!document.querySelector('#qprint .lbsheet'));
}

const codes = (n) => Array.from({ length: n }, (_, i) => ({ code: 'BG-L' + String(i + 1).padStart(4, '0'), lines: ['Black Galaxy · 2 cm', '310 × 170'] }));

test('labels print one A4 page per table and one 50 × 30 mm page per thermal label, and a printed symbol reads back', async () => {
  const page = await openProject(browser, kitchen(), { viewport: { width: 1000, height: 900 } });
  const cases = [['a4_12', 13, [[210, 297], [210, 297]]], ['a4_8', 8, [[210, 297]]], ['thermal', 3, [[50, 30], [50, 30], [50, 30]]]];
  for (const [layout, n, sizes] of cases) {
    await printSheet(page, codes(n), layout);
    assert.deepEqual(pdfSizes(await page.pdf({ preferCSSPageSize: true })), sizes, `${n} on ${layout}`);
    assert.equal(await page.evaluate(() => localStorage.getItem('bvpro_labels')), layout);
  }
  // The printed symbol of the second label of a 50 × 30 mm sheet, photographed at four device pixels per CSS pixel.
  const shot = await browser.newContext({ viewport: { width: 1000, height: 900 }, deviceScaleFactor: 4 });
  const p2 = await shot.newPage();
  await p2.goto(page.url());
  await printSheet(p2, [{ code: 'BG-L0001', lines: [] }, { code: 'ORD-2026-0001', lines: ['x'] }], 'a4_50x30');
  await p2.emulateMedia({ media: 'print' });
  const file = join(dir, 'printed.png');
  writeFileSync(file, await p2.locator('#qprint .lb').nth(1).screenshot());
  const read = execFileSync('zbarimg', ['-q', '--raw', '-Sdisable', '-Scode128.enable', file], { encoding: 'utf8' }).trim();
  assert.equal(read, 'ORD-2026-0001');
  await shot.close();
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a code prints on one line inside its label and a value keeps its unit, on every layout in both languages', async () => {
  const page = await openProject(browser, kitchen(), { viewport: { width: 1000, height: 900 } });
  await page.emulateMedia({ media: 'print' });
  for (const lang of ['en', 'ar']) {
    for (const layout of await page.evaluate(() => LB_LAYOUTS)) {
      const cm = await page.evaluate((lang) => { S.lang = lang; return T('lb_cm'); }, lang);
      await printSheet(page, [{ code: 'ORD-2026-0001-012', lines: ['Black Galaxy Premium Extra · 2 ' + cm,
        'Order: ORD-2026-0001 · from a long customer name', '300 × 180'] }], layout);
      const got = await page.evaluate(() => {
        const lb = document.querySelector('#qprint .lb');
        const box = lb.getBoundingClientRect();
        const oneLine = (el) => new Set([...el.getClientRects()].map((r) => Math.round(r.bottom))).size === 1;
        const code = lb.querySelector('.lbcode span');
        const c = code.getBoundingClientRect();
        return { code: oneLine(code) && c.left >= box.left - 0.5 && c.right <= box.right + 0.5,
          kept: [...lb.querySelectorAll('.lbnw')].filter((s) => s.getClientRects().length).map((s) => [s.textContent, oneLine(s)]) };
      });
      const where = lang + ' ' + layout;
      assert.ok(got.code, where + ': the code on one line inside the label');
      assert.ok(got.kept.some(([text]) => text === '2 ' + cm) && got.kept.every(([, one]) => one), where + ' ' + JSON.stringify(got.kept));
    }
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the result\'s labels button opens the dialog; it counts, switches layout, and prints or closes', async () => {
  const pieces = Array.from({ length: 12 }, (_, i) => piece('p' + i, 40 + i, 30, 1));
  const page = await openProject(browser, kitchen({ shopRef: 'ws-77', customer: 'Noor', pieces, sheets: [slab('s1', 330, 160, 3)] }));
  await optimize(page);
  await page.evaluate(() => showTab('result'));
  const btn = page.locator('#lbPiecesBtn');
  assert.equal(await btn.count(), 1);
  assert.equal(await page.evaluate(() => document.getElementById('lbPiecesBtn').parentElement.nextElementSibling.classList.contains('stats')), true);
  assert.ok((await btn.boundingBox()).height >= 44);

  await btn.click();
  const total = () => page.locator('#lbTotal').innerText();
  assert.equal(await total(), 'Total: 12 labels');
  // No stock open: the offcuts group is empty and cannot be ticked.
  assert.deepEqual(await page.locator('#lbDlg input[data-g]').evaluateAll((els) => els.map((e) => [e.checked, e.disabled])), [[true, false], [false, true]]);
  await page.locator('#lbDlg input[data-g="0"]').uncheck();
  assert.equal(await total(), 'Total: 0 labels');
  await page.click('#lbAll');
  assert.equal(await total(), 'Total: 12 labels');
  assert.equal(await page.locator('#lbThermal').isHidden(), true);
  await page.selectOption('#lbLay', 'thermal');
  assert.equal(await page.locator('#lbThermal').isVisible(), true);
  await page.selectOption('#lbLay', 'a4_24');
  assert.equal(await page.locator('#lbThermal').isHidden(), true);

  // Escape closes and prints nothing; the layout chosen is kept for the run but stored only by a print.
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#lbDlg').count(), 0);
  assert.equal(await page.locator('#qprint').count(), 0);
  assert.equal(await page.evaluate(() => [LB.layout, localStorage.getItem('bvpro_labels')].join()), 'a4_24,');

  // Nothing ticked: nothing to print.
  await btn.click();
  await page.locator('#lbDlg input[data-g="0"]').uncheck();
  await page.click('#lbGo');
  assert.deepEqual(page.messages, ['Nothing to print.']);
  assert.equal(await page.locator('#qprint').count(), 0);

  await page.evaluate(() => { window.print = () => {}; });
  await btn.click();
  await page.selectOption('#lbLay', 'a4_12');
  await page.click('#lbGo');
  await page.waitForFunction(() => !!document.querySelector('#qprint .lbsheet'));
  const sheet = await page.evaluate(() => [...document.querySelectorAll('#qprint .lb')]
    .map((l) => [...l.querySelectorAll('.lbcode, .lbln')].map((e) => e.textContent)));
  assert.deepEqual(sheet.map((l) => l[0]), Array.from({ length: 12 }, (_, i) => 'WS-77-' + String(i + 1).padStart(3, '0')));
  assert.ok(sheet[2].includes('Piece 3 of 12'), sheet[2].join('|'));
  assert.equal(await page.evaluate(() => document.querySelectorAll('#qprint .lbtab').length), 1);
  assert.equal(await page.evaluate(() => localStorage.getItem('bvpro_labels')), 'a4_12');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the approval box\'s labels button is enabled for an approved order and offers its three groups', async () => {
  const page = await openProject(browser, kitchen());
  await optimize(page);
  const state = await page.evaluate(() => {
    showTab('result');
    S.order = { ref: 'ORD-2026-0003', rsv: '', reserved: null, approval: { id: 'APR-0001', created: ['BG-R0001'], lots: { 'BG-L0001': 2 } } };
    const soon = T('ap_labelsSoon');
    document.getElementById('v-result').insertAdjacentHTML('beforeend',
      '<div id="ap-box"><button type="button" class="g" disabled title="' + esc(soon) + '">Print labels</button>' +
      '<button type="button" disabled title="other">Undo</button></div>');
    bvRun('result');
    const [b, other] = document.querySelectorAll('#ap-box button');
    return { disabled: b.disabled, title: b.hasAttribute('title'), g: b.classList.contains('g'), other: other.disabled };
  });
  assert.deepEqual(state, { disabled: false, title: false, g: false, other: true });
  await page.click('#ap-box button:first-child');
  const groups = await page.locator('#lbDlg label.lbgrp').allTextContents();
  assert.deepEqual(groups.map((g) => g.replace(/\s+/g, ' ').trim()), ['Order pieces 7', 'Offcuts going back to stock 0', 'Lots used 0']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a printed piece label draws its size in the order the lot label beside it does, in both languages', async () => {
  for (const lang of ['ar', 'en']) {
    const page = await openProject(browser, kitchen({ lang, pieces: [piece('p1', 120, 60, 1), piece('p2', 245, 10, 1)] }),
      { viewport: { width: 1000, height: 900 } });
    await optimize(page);
    await page.evaluate(() => {
      window.print = () => {};
      lbPrint([...lbPieces(), { code: 'BG-L0001', lines: ['Black Galaxy · 2 cm', lbSize(300, 180)] }], 'a4_12');
    });
    await page.waitForFunction(() => !!document.querySelector('#qprint .lbsheet'));
    await page.emulateMedia({ media: 'print' });
    const got = [];
    for (const [i, [a, b]] of [['120', '60'], ['245', '10'], ['300', '180']].entries()) {
      // The line holding both numbers, then where each is drawn.
      await page.evaluate(([i, a, b]) => [...document.querySelectorAll('#qprint .lbln')]
        .find((l) => l.textContent.includes(a) && l.textContent.includes(b))?.setAttribute('data-pair', i), [i, a, b]);
      const [x, y] = await partLefts(page, '#qprint [data-pair="' + i + '"]', [a, b]);
      got.push(x < y);
    }
    await page.emulateMedia({ media: null });
    assert.deepEqual(got, [true, true, true], lang + ': length drawn before width, as on the lot label');
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});


test('a long name keeps every label line to one line and every printed Code 128 whole and readable, on every layout in both languages', async () => {
  // Photographed at four device pixels per CSS pixel, as a printer sees it.
  const first = await openProject(browser, kitchen());
  const context = await browser.newContext({ viewport: { width: 1000, height: 900 }, deviceScaleFactor: 4 });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(first.url());
  for (const lang of ['en', 'ar']) {
    const labels = await page.evaluate(([lang, name]) => {
      S.lang = lang;
      applyLang();
      const piece = (n, name) => ({ code: 'WS-77-00' + n, lines: [T('lb_size') + ': 120 × 60', T('lb_piece') + ' ' + n + ' ' + T('lb_of') + ' 2',
        T('lb_customer') + ': ' + name, T('lb_order') + ': ' + name, T('lb_material') + ': ' + name + ' · 2 ' + T('lb_cm')],
      blank: T('lb_slab') + ': 1 · ' + T('lb_rack') + ': ' + name });
      // The same label with a short name beside it: its symbol is the height a symbol of that code has.
      return [piece(1, 'Ali'), piece(2, name)];
    }, [lang, LONG[lang]]);
    for (const layout of await page.evaluate(() => LB_LAYOUTS)) {
      const where = lang + ' ' + layout;
      await printSheet(page, labels, layout);
      await page.emulateMedia({ media: 'print' });
      const got = await page.evaluate(() => {
        const [short, lb] = document.querySelectorAll('#qprint .lb');
        const box = lb.getBoundingClientRect();
        const pad = parseFloat(getComputedStyle(lb).paddingBottom);
        const lines = [...lb.querySelectorAll('.lbcode,.lbln,.lbblank')].filter((el) => el.getClientRects().length)
          .map((el) => el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight));
        const svg = lb.querySelector('.lbbar svg').getBoundingClientRect();
        const qr = lb.querySelector('.lbqr svg');
        return { lines, inside: svg.bottom <= box.bottom - pad + 0.5 && svg.left >= box.left - 0.5 && svg.right <= box.right + 0.5,
          bar: [svg.height, short.querySelector('.lbbar svg').getBoundingClientRect().height],
          qr: qr ? [qr.getBoundingClientRect().height, short.querySelector('.lbqr svg').getBoundingClientRect().height] : [0, 0] };
      });
      assert.ok(got.lines.length >= 3 && got.lines.every((n) => n < 1.6), where + ': one line each, ' + got.lines);
      assert.ok(got.inside, where + ': the symbol inside the label');
      assert.ok(got.bar[0] > 20 && Math.abs(got.bar[0] - got.bar[1]) < 0.5, where + ': symbol heights ' + got.bar);
      assert.ok(Math.abs(got.qr[0] - got.qr[1]) < 0.5, where + ': QR sizes ' + got.qr);
      if (layout === 'a4_24' || layout === 'a4_50x30') {
        const file = join(dir, 'long-' + where.replace(' ', '-') + '.png');
        writeFileSync(file, await page.locator('#qprint .lb').nth(1).screenshot());
        const read = execFileSync('zbarimg', ['-q', '--raw', '-Sdisable', '-Scode128.enable', file], { encoding: 'utf8' }).trim();
        assert.equal(read, 'WS-77-002', where + ': the piece Code 128 reads back');
      }
      await page.emulateMedia({ media: null });
    }
  }
  assert.deepEqual(page.errors, []);
  await context.close();
  await first.context().close();
});

test('an Arabic label line keeps a thickness beside its unit after a Latin name', async () => {
  const page = await openProject(browser, kitchen({ lang: 'ar' }), { viewport: { width: 1000, height: 900 } });
  await page.evaluate(() => { S.lang = 'ar'; applyLang(); });
  await printSheet(page, [{ code: 'CO-R0001', lines: ['Calacatta Oro · 2 سم', '120 × 60'] }], 'a4_12');
  await page.emulateMedia({ media: 'print' });
  // Right to left: the name first, then the thickness, then its unit.
  const [name, n, unit] = await partLefts(page, '#qprint .lbln', ['Calacatta', '2', 'سم']);
  await page.emulateMedia({ media: null });
  assert.ok(unit < n && n < name, 'drawn from the right: name, 2, سم; got ' + [name, n, unit]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
