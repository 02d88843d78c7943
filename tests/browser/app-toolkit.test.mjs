// The page toolkit as screens use it: escaping, numbers, times, fields,
// colours, coded errors, the quiet drawing call and one-sheet printing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../lib/browser.mjs';
import { openApp } from './app-lib.mjs';

let browser;
let page;
before(async () => {
  browser = await launch();
  // Three hours ahead of UTC, no summer time.
  page = await openApp(browser, { timezoneId: 'Asia/Riyadh' });
});
after(async () => { await browser.close(); });

test('esc, num, latinNum and bvTime over their edge cases', async () => {
  const cases = [
    ['esc', `a&b<c>d"e'f ع`, 'a&amp;b&lt;c&gt;d&quot;e&#39;f ع'],
    ['esc', 0, '0'],
    ['esc', null, ''],
    ['esc', undefined, ''],
    ['esc', '&amp;', '&amp;amp;'],
    ['num', '', 0],
    ['num', 'abc', 0],
    ['num', null, 0],
    ['num', '2.5 cm', 2.5],
    ['num', '12abc', 12],
    ['num', 'Infinity', 0],
    ['num', -3, -3],
    ['latinNum', '١٢٫٥', '12.5'],
    ['latinNum', '١٬٢٠٠', '1200'],
    ['latinNum', '۳,۵', '3.5'],
    ['latinNum', '  ٤٥ ', '45'],
    ['latinNum', null, ''],
    ['bvTime', '', ''],
    ['bvTime', null, ''],
    ['bvTime', 'not a time', 'not a time'],
    ['bvTime', '2026-03-05T09:44:00Z', '2026-03-05 12:44'],
    ['bvTime', '2026-12-31T22:05:09.123Z', '2027-01-01 01:05'],
  ];
  const got = await page.evaluate((list) => list.map(([f, v]) => window[f](v)), cases);
  assert.deepEqual(got, cases.map((c) => c[2]));
});

test('field builders: escaped values, touch size, selection compared as text', async () => {
  const r = await page.evaluate(() => {
    const host = document.createElement('div');
    host.innerHTML = fieldIn('fa', 'number', '12.5', 'class="wnum"') + fieldIn('fe', 'text', '"><b>x') + fieldIn('fb', 'text', null, 'style="width:50px"') +
      fieldSel('fs', [[1, 'one'], ['2', '<two>'], [3, 'three']], 2) + fieldChk('fc', true, 'Tick') +
      fieldBtn('', 'Go', '') + fld('Name', fieldIn('fd', 'text', 'v'));
    document.body.appendChild(host);
    const out = {
      a: [host.querySelector('#fe').value + '|' + host.querySelector('#fa').value, host.querySelector('#fa').getAttribute('inputmode'), host.querySelector('#fa').getAttribute('step'),
        host.querySelector('#fa').className, host.querySelector('b') === null],
      b: [host.querySelector('#fb').value, host.querySelector('#fb').style.width, host.querySelector('#fb').style.minHeight],
      sel: [host.querySelector('#fs').value, host.querySelector('#fs').options[1].text, host.querySelector('#fs').style.minHeight],
      chk: [fieldV('fc'), host.querySelector('#fc').closest('label').style.minHeight],
      btn: [host.querySelector('button').type, host.querySelector('button').hasAttribute('id'), host.querySelector('button').hasAttribute('class')],
      fld: host.querySelector('.fld > label').textContent,
      v: [fieldV('fd'), fieldV('nothing-here')],
    };
    host.remove();
    return out;
  });
  assert.deepEqual(r, {
    a: ['"><b>x|12.5', 'decimal', 'any', 'wnum', true],
    b: ['', '50px', '44px'],
    sel: ['2', '<two>', '44px'],
    chk: [true, '44px'],
    btn: ['button', false, false],
    fld: 'Name',
    v: ['v', ''],
  });
});

test('colours, icons, theme and module accessors', async () => {
  const r = await page.evaluate(() => {
    let moduleErr = null;
    try { bvModule('NoSuchModule'); } catch (e) { moduleErr = [e.code, e.message]; }
    const stockMark = STK().MARK;
    const e1 = bvErr('E_X');
    const e2 = bvErr('', 'Finished text');
    const svg = ico('circle-check', 16);
    const host = document.createElement('div');
    host.innerHTML = svg;
    return {
      colour: [colorFor('p12_k3x9'), colorFor('p12_k3x9'), colorFor('')],
      pal: PAL.length,
      moduleErr,
      stockMark,
      errs: [e1.code, e1.message, e2.code, e2.message],
      ico: [host.firstChild.getAttribute('viewBox'), host.firstChild.getAttribute('stroke'), host.firstChild.style.width,
        host.firstChild.childElementCount > 0, ico('no-such-icon').includes('></svg>')],
      theme: [svgTheme().acc, svgTheme().bg, Object.keys(svgTheme()).length],
    };
  });
  // h over "p12_k3x9" by the rule (h*31+c) mod 9973, then mod 12.
  let h = 0;
  for (const ch of 'p12_k3x9') h = (h * 31 + ch.charCodeAt(0)) % 9973;
  const pal = ['#5EA8C9', '#C98F5E', '#8FA35E', '#A35E8F', '#5EC9A8', '#C95E5E', '#7A8FC9', '#C9B45E', '#5E7AC9', '#9C5EC9', '#C9A85E', '#5EC97A'];
  assert.deepEqual(r.colour, [pal[h % 12], pal[h % 12], pal[0]]);
  assert.equal(r.pal, 12);
  assert.deepEqual(r.moduleErr, ['E_MODULE', 'Brelvano.NoSuchModule is not loaded']);
  assert.equal(r.stockMark, 'BRELVANO_STOCK_MODULE_V1');
  assert.deepEqual(r.errs, ['E_X', 'E_X', '', 'Finished text']);
  assert.deepEqual(r.ico, ['0 0 24 24', 'currentColor', '16px', true, true]);
  assert.deepEqual(r.theme, ['#059669', '#F8FAFC', 18]);
});

test('bvQuiet returns the value, and on a throw shows the error box and returns nothing', async () => {
  const r = await page.evaluate(() => {
    const ok = bvQuiet(() => 7);
    const bad = bvQuiet(() => { throw new Error('box <b>fault</b>'); });
    const bar = document.getElementById('errBar');
    const out = { ok, bad, text: bar.textContent, markup: !!bar.querySelector('b') };
    bar.click();
    return out;
  });
  assert.equal(r.ok, 7);
  assert.equal(r.bad, undefined);
  assert.match(r.text, /box <b>fault<\/b>/);
  assert.match(r.text, /at /, 'with its stack');
  assert.equal(r.markup, false);
});

test('two sheets printed in quick succession: one sheet, one print, and the page as it was after', async () => {
  const r = await page.evaluate(async () => {
    const own = document.title;
    const prints = [];
    // The engine's print: note what is on paper, then the after-print event.
    window.print = () => {
      prints.push([document.title, document.body.classList.contains('printing-quote'),
        [...document.querySelectorAll('#qprint')].map((q) => q.textContent)]);
      setTimeout(() => window.dispatchEvent(new Event('afterprint')), 20);
    };
    bvPrintSheet('first', () => '<div class="qsheet">one</div>', () => '');
    bvPrintSheet('second', () => '<div class="qsheet">two</div>', () => '');
    const during = document.querySelectorAll('#qprint').length;
    const hidden = getComputedStyle(document.getElementById('qprint')).display;
    await new Promise((res) => setTimeout(res, 250));
    return { own, prints, during, hidden, after: [document.title, document.querySelectorAll('#qprint').length,
      document.body.classList.contains('printing-quote'), BV_TITLE0] };
  });
  assert.equal(r.during, 1);
  assert.equal(r.hidden, 'none', 'never visible on screen');
  assert.deepEqual(r.prints, [['second', true, ['two']]]);
  assert.deepEqual(r.after, [r.own, 0, false, null]);
});

test('a print that cannot start removes its sheet at once and keeps the title', async () => {
  const r = await page.evaluate(async () => {
    const own = document.title;
    window.print = () => { throw new Error('no printer'); };
    let failedSheet = false;
    try { bvPrintSheet('x', () => { throw new Error('bad sheet'); }, () => ''); } catch (e) { failedSheet = true; }
    const afterBadSheet = document.querySelectorAll('#qprint').length;
    bvPrintSheet('y', () => '<div>y</div>', () => '');
    await new Promise((res) => setTimeout(res, 120));
    return [failedSheet, afterBadSheet, document.querySelectorAll('#qprint').length,
      document.body.classList.contains('printing-quote'), document.title === own, bvPrintTitled('z')];
  });
  assert.deepEqual(r, [true, 0, 0, false, true, false]);
});
