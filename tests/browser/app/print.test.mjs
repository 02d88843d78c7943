// The print template: what reaches paper, and how patterns share pages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { launch } from '../../lib/browser.mjs';
import { openApp } from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const pdfPages = (buf) => (buf.toString('latin1').match(/\/Type\s*\/Page(?![s\w])/g) || []).length;

test('five patterns print on three pages after the summary: two, two, one', async () => {
  const page = await openApp(browser);
  const pages = async (cards) => {
    await page.evaluate((n) => {
      showTab('result');
      const v = document.getElementById('v-result');
      v.innerHTML = '<div class="stats"><div class="stat"><b>1</b>x</div></div><div class="box">summary</div>' +
        Array.from({ length: n }, (_, i) => '<div class="slab"><div class="slabhead">pattern ' + (i + 1) + '</div>' +
          '<svg class="sheet" viewBox="0 0 330 160"><rect width="330" height="160" fill="#eee"/></svg></div>').join('');
    }, cards);
    return pdfPages(await page.pdf({ format: 'A4' }));
  };
  assert.equal(await pages(0), 1);
  assert.equal(await pages(5), 4);
  assert.equal(await pages(2), 2);
  await page.context().close();
});

test('on paper: no bars, tabs, header, export or row buttons; a pending stand-alone sheet prints alone', async () => {
  const page = await openApp(browser);
  await page.evaluate(() => {
    document.getElementById('appBar').classList.remove('hide');
    document.getElementById('v-pieces').insertAdjacentHTML('beforeend',
      '<div class="exportbar" id="xb"><button class="expbtn">x</button></div><table><tr><td class="rowbtns" id="rb">b</td></tr></table>' +
      '<div class="printhead" id="ph"><div><span>Org</span><span>Title</span></div></div>');
  });
  await page.emulateMedia({ media: 'print' });
  const shown = () => page.evaluate(() => Object.fromEntries(['appBar', 'xb', 'rb', 'ph', 'appfoot', 'langBtn', 'goBtn']
    .map((id) => [id, getComputedStyle(document.getElementById(id)).display !== 'none'])
    .concat([['header', getComputedStyle(document.querySelector('header')).display !== 'none'],
      ['nav', getComputedStyle(document.querySelector('nav')).display !== 'none'],
      ['wrap', getComputedStyle(document.querySelector('.wrap')).display !== 'none'],
      ['qprint', !!document.getElementById('qprint') && getComputedStyle(document.getElementById('qprint')).display !== 'none']])));
  assert.deepEqual(await shown(), { appBar: false, xb: false, rb: false, ph: true, appfoot: false, langBtn: false, goBtn: false,
    header: false, nav: false, wrap: true, qprint: false });
  await page.evaluate(() => {
    window.print = () => {};
    bvPrintSheet('sheet', () => '<div class="qsheet">sheet</div>', () => '');
  });
  const during = await shown();
  assert.equal(during.wrap, false, 'the screen behind the sheet never prints');
  assert.equal(during.qprint, true);
  await page.context().close();
});

test('a report printed while a save\'s flash is on screen carries no flash, no progress and no dialog on any page, in both languages', async () => {
  const page = await openApp(browser);
  for (const lang of ['en', 'ar']) {
    await page.evaluate((lang) => {
      S.lang = lang;
      applyLang();
      showTab('result');
      const v = document.getElementById('v-result');
      v.innerHTML = '<div class="box">summary</div>' + Array.from({ length: 5 }, (_, i) => '<div class="slab"><div class="slabhead">pattern ' + (i + 1) +
        '</div><svg class="sheet" viewBox="0 0 330 160"><rect width="330" height="160" fill="#eee"/></svg></div>').join('') +
        '<div class="toolbar bv-progress"><progress max="1" value="0.5"></progress><span>Working 50%</span></div>' +
        '<div class="box" role="dialog">Question box</div>';
      // Two saves in a row, as a DXF and a CSV saved one after the other.
      sayFlash(T('saved'));
      sayFlash(T('saved'));
    }, lang);
    const saved = await page.evaluate(() => T('saved'));
    assert.equal(await page.locator('.bv-flash').count(), 2, lang + ': the flashes are on screen');
    const text = execFileSync('pdftotext', ['-', '-'], { input: await page.pdf({ format: 'A4' }), encoding: 'utf8' });
    assert.ok(text.includes('pattern 5'), lang + ': the report printed');
    for (const gone of [saved, 'Working', 'Question box']) assert.ok(!text.includes(gone), lang + ': "' + gone + '" on paper');
    await page.emulateMedia({ media: 'print' });
    const drawn = await page.$$eval('.bv-flash,.bv-progress,[role=dialog]', (els) => els.filter((el) => el.getClientRects().length).length);
    await page.emulateMedia({ media: null });
    assert.equal(drawn, 0, lang + ': drawn in print');
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
