// The marks (❌ ✓ ⚠ ≥ …) are the page's text, drawn by its own marks face:
// they copy, are found and mirror like any character.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { readPng, inkRows } from '../../lib/png.mjs';
import { openApp } from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(() => browser.close());

/** The settings screen in a language, its note on the offcut sizes found. */
async function settings(lang) {
  const page = await openApp(browser, { saved: { lang } });
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.waitForFunction(() => !document.getElementById('bootPanel'));
  await page.click('.tab[data-t="settings"]');
  await page.waitForFunction(() => [...document.querySelectorAll('#v-settings .note')].some((n) => n.textContent.includes('≥')));
  return page;
}

/** Selects the element's contents, copies them, and answers the selection's text and the clipboard's. */
async function copied(page, selector) {
  await page.evaluate((s) => {
    const sel = getSelection();
    sel.removeAllRanges();
    const r = document.createRange();
    r.selectNodeContents(document.querySelector(s));
    sel.addRange(r);
  }, selector);
  await page.keyboard.press('Control+C');
  return page.evaluate(async () => ({ selection: getSelection().toString(), clipboard: await navigator.clipboard.readText() }));
}

test('a marked line copies with its marks, and the page finds them', async () => {
  const page = await settings('en');
  await page.evaluate(() => {
    const note = [...document.querySelectorAll('#v-settings .note')].find((n) => n.textContent.includes('≥'));
    note.id = 'offNote';
    const line = document.createElement('div');
    line.id = 'marked';
    line.innerHTML = 'Done ✓ ok ⚠ not in section ' + odX('❌') + ' 300×180';
    document.getElementById('v-settings').appendChild(line);
  });
  const note = await copied(page, '#offNote');
  assert.match(note.selection, /long side ≥ 120 and short side ≥ 60 /);
  assert.equal(note.clipboard, note.selection);
  const line = await copied(page, '#marked');
  assert.deepEqual(line, { selection: 'Done ✓ ok ⚠ not in section ❌ 300×180', clipboard: 'Done ✓ ok ⚠ not in section ❌ 300×180' });
  assert.equal(await page.evaluate(() => { getSelection().removeAllRanges(); return window.find('≥ 120'); }), true);
  // The marks face draws them: the cross in its red, bold look.
  const face = await page.evaluate(async () => {
    await document.fonts.load('700 15px "Brelvano Marks"', '❌');
    const x = document.querySelector('#marked .xmark');
    // check() holds for a family no face declares, so the face itself must be there, loaded.
    const marks = [...document.fonts].filter((f) => f.family.replace(/"/g, '') === 'Brelvano Marks');
    return { loaded: marks.some((f) => f.status === 'loaded') && document.fonts.check('15px "Brelvano Marks"', '✓⚠≥'),
      color: getComputedStyle(x).color, weight: getComputedStyle(x).fontWeight };
  });
  assert.deepEqual(face, { loaded: true, color: 'rgb(220, 38, 38)', weight: '700' });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('in Arabic the ≥ is the character itself, drawn mirrored as a right-to-left line needs', async () => {
  const page = await settings('ar');
  const sign = await page.evaluate(() => {
    const note = [...document.querySelectorAll('#v-settings .note')].find((n) => n.textContent.includes('≥'));
    const text = note.firstChild;
    const r = document.createRange();
    r.setStart(text, text.data.indexOf('≥'));
    r.setEnd(text, text.data.indexOf('≥') + 1);
    return { only: note.childNodes.length === 1 && text.nodeType === 3, width: r.getBoundingClientRect().width };
  });
  assert.ok(sign.only, 'no drawing stands in for the character');
  assert.ok(sign.width > 4, 'its own box has width: ' + sign.width);
  // The same sign large, in each direction: the right-to-left one is the other's mirror image.
  await page.evaluate(() => {
    for (const dir of ['rtl', 'ltr']) {
      const s = document.createElement('span');
      s.id = 'sign-' + dir;
      s.dir = dir;
      s.textContent = '≥';
      Object.assign(s.style, { position: 'fixed', top: dir === 'rtl' ? '0' : '200px', left: '0', zIndex: '99999', fontSize: '120px',
        lineHeight: '1', background: '#fff', color: '#000', display: 'inline-block' });
      document.body.appendChild(s);
    }
  });
  const ink = async (id) => {
    const png = readPng(await page.locator('#' + id).screenshot());
    return inkRows(png, [0, 0, png.width, png.height], ([r, g, b]) => r + g + b < 384);
  };
  const rtl = await ink('sign-rtl');
  const ltr = await ink('sign-ltr');
  const differ = (a, b) => a.reduce((n, row, y) => n + row.filter((v, x) => v !== (b[y] || [])[x]).length, 0);
  const flipped = ltr.map((row) => [...row].reverse());
  assert.ok(differ(rtl, flipped) < differ(rtl, ltr) / 3, `mirrored: ${differ(rtl, flipped)} against ${differ(rtl, ltr)}`);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
