// The manager code box against the stand-in account server: what matches,
// the one-minute lock after five wrong entries (on the page's clock), the
// hidden entrance in the project name (which never counts), and a device
// without a code.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT } from '../../lib/page-core.mjs';
import { launch } from '../../lib/browser.mjs';
import { accountSite, openAccountPage, until } from '../account/lib.mjs';

const CODE = '482913';
const START = new Date('2026-12-15T09:00:00Z').getTime();

let browser;
let site;
before(async () => {
  browser = await launch();
  site = await accountSite();
});
after(async () => {
  await site?.close();
  await browser?.close();
});

/** A page whose device holds the server's digest of the code; alerts are collected in page.said. */
async function managedPage(code = CODE) {
  await site.srv.control('reset');
  await site.srv.control('manager', { code });
  const page = await openAccountPage(browser, site.url, { clock: START });
  page.said = [];
  page.on('dialog', (d) => {
    page.said.push(d.message());
    d.accept().catch(() => {});
  });
  await until(() => page.evaluate(() => !!localStorage.getItem('bv_srv')));
  // From here the page's clock moves only when the test moves it, so the
  // minute's lock is measured on that clock alone, however slow the machine.
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(now + 30000);
  return page;
}

/** Opens the box, types `typed` and confirms (or cancels with null); the box's answer. */
async function answer(page, typed, options) {
  await page.evaluate((o) => { window.__hd = hdAsk('Delete lot BG-L0001?', o); }, options);
  // A box that opens when none should is an answer of its own, not a wait.
  if (typed === undefined) return page.evaluate(() => ($('modal').classList.contains('hide') ? window.__hd : 'box shown'));
  await page.locator('#hdCode').waitFor();
  if (typed === null) await page.click('#hdNo');
  else {
    await page.fill('#hdCode', typed);
    await page.press('#hdCode', 'Enter');
  }
  return page.evaluate(() => window.__hd);
}

const modalOpen = (page) => page.evaluate(() => !$('modal').classList.contains('hide'));

test('the code box answers the digits of the right code, however typed, and false for anything else', async () => {
  const page = await managedPage();
  const field = await (async () => {
    await page.evaluate(() => { window.__hd = hdAsk('x'); });
    const attrs = await page.locator('#hdCode').evaluate((el) =>
      [el.type, el.inputMode, el.autocomplete, el.maxLength, el.dir, el === document.activeElement, el.offsetHeight >= 44]);
    await page.click('#hdNo');
    return attrs;
  })();
  assert.deepEqual(field, ['password', 'numeric', 'off', 12, 'ltr', true, true]);
  const cases = [
    ['ASCII digits', CODE, CODE],
    ['Arabic-Indic digits', '٤٨٢٩١٣', CODE],
    ['spaces around and inside', ' 482 913 ', CODE],
    ['seven digits', CODE + '0', false],
    ['cancelled', null, false],
  ];
  for (const [name, typed, want] of cases) {
    page.said.length = 0;
    assert.equal(await answer(page, typed), want, name);
    assert.equal(await modalOpen(page), false, name + ': the box is closed');
    if (want === false && typed !== null) assert.match(page.said.join('\n'), /\[ST-52\]/, name);
  }
  await page.context().close();
});

test('five wrong entries in a row lock the box for 60 s; the 61st second opens it again', async () => {
  const page = await managedPage();
  // Four wrong and a right one: the count starts again.
  for (let i = 0; i < 4; i++) assert.equal(await answer(page, '111111'), false);
  assert.equal(await answer(page, CODE), CODE);
  for (let i = 0; i < 5; i++) assert.equal(await answer(page, '111111'), false);
  page.said.length = 0;
  assert.equal(await answer(page, undefined), false, 'locked: answered without the box');
  assert.equal(await modalOpen(page), false);
  assert.match(page.said.join('\n'), /\[ST-53\]/);

  await page.clock.fastForward(59000);
  assert.equal(await answer(page, undefined), false, 'still locked at 59 s');
  await page.clock.fastForward(2000);
  assert.equal(await answer(page, CODE), CODE, 'open again after 61 s');
  await page.context().close();
});

test('names full of digits typed key by key never count as wrong codes; the code typed as the name acts even while the box is locked, and is never kept', async () => {
  const page = await managedPage();
  const stored = () => page.evaluate(() => [S.project, JSON.parse(localStorage.getItem('bvpro_v1')).project]);
  // Each passes through states of exactly six digits while typed.
  for (const name of ['Order 2026-0101', 'Tel 0551234567', 'Job 778899', 'Villa 222222', 'Plot 123 456', 'Lot 654 321 b']) {
    await page.fill('#projName', '');
    await page.type('#projName', name);
    assert.equal(await page.inputValue('#projName'), name);
  }
  assert.deepEqual(await stored(), ['Lot 654 321 b', 'Lot 654 321 b']);
  assert.equal(await page.evaluate(() => stockHidden()), false);
  assert.equal(await answer(page, CODE), CODE, 'the box still opens and takes the code');

  for (let i = 0; i < 5; i++) assert.equal(await answer(page, '111111'), false);
  assert.equal(await answer(page, undefined), false, 'the box is locked');
  const seen = [];
  await page.fill('#projName', '');
  for (const key of CODE) {
    await page.type('#projName', key);
    seen.push((await stored())[1]);
  }
  assert.equal(await page.inputValue('#projName'), '');
  assert.deepEqual(await stored(), ['', '']);
  assert.ok(!seen.includes(CODE), 'the code never reached storage: ' + seen);
  assert.equal(await page.evaluate(() => stockHidden()), true);
  await page.context().close();
});

test('the right six digits as the project name hide the stock tab and empty the name; again they show it', async () => {
  const page = await managedPage();
  const tabHidden = () => page.evaluate(() => document.querySelector('.tab[data-t="stock"]').classList.contains('hide'));
  await page.fill('#projName', '٤٨٢ ٩١٣');
  assert.equal(await page.inputValue('#projName'), '');
  assert.deepEqual(await page.evaluate(() => [S.project, localStorage.getItem('bvpro_stockhide'), JSON.parse(localStorage.getItem('bvpro_v1')).project]),
    ['', '1', '']);
  assert.equal(await tabHidden(), true);
  await page.fill('#projName', CODE);
  assert.equal(await tabHidden(), false);
  assert.equal(await page.evaluate(() => localStorage.getItem('bvpro_stockhide')), null);
  await page.context().close();
});

test('without a code on the device every protected action is refused with ST-49 and no box', async () => {
  const page = await managedPage('');
  assert.equal(await page.evaluate(() => stockHideCode()), '');
  assert.equal(await answer(page, undefined), false);
  assert.equal(await modalOpen(page), false);
  // A build with a server still promises the code once the device connects.
  assert.deepEqual(page.said, ['There is no hide code on this device. This action needs the hide (manager) code; the code arrives once this device connects to the account server. [ST-49]']);
  await page.context().close();
});

test('a build with a server takes the code only from the signed reply: a digest kept on the device is never read, and none is offered', async () => {
  await site.srv.control('reset');
  await site.srv.control('manager', { code: CODE });
  const prefix = JSON.parse(readFileSync(join(ROOT, 'tools/build-config.json'), 'utf8')).hideCodePrefix;
  const local = createHash('sha256').update(prefix + '111111').digest('hex');
  // The office computer (a host bridge): it may write stock.
  const page = await openAccountPage(browser, site.url, { storage: { bvpro_hide_h: local }, machineId: '0123456789abcdef0123' });
  await until(() => page.evaluate(() => !!localStorage.getItem('bv_srv')));
  const got = await page.evaluate(async (code) => [stockWritable(), stockHideCode(), hdMatch('111111'), hdMatch(code), await hdLocalSet('222222')], CODE);
  assert.deepEqual(got, [true, '#', false, true, false]);
  assert.equal(await page.evaluate(() => localStorage.getItem('bvpro_hide_h')), local);
  await page.evaluate(() => { showTab('stock'); stockRender(); });
  assert.deepEqual([await page.locator('.stk-file').count(), await page.locator('.hl-box').count()], [1, 0]);
  await page.context().close();
});
