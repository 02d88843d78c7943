// The manager code of an office computer in a build without an account
// server: set on the stock tab's file screen, then every kind of protected
// road through the page's own code box, the box's lock, a change and a
// removal. Only the digest is kept, never the code, and in neither document
// file; nothing leaves the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT } from '../../lib/page-core.mjs';
import { launch, until } from '../../lib/browser.mjs';
import { openYears, takeSaid } from '../years/close-lib.mjs';

const CODE = '482913';
const NEXT = '750316';
const PREFIX = JSON.parse(readFileSync(join(ROOT, 'tools/build-config.json'), 'utf8')).hideCodePrefix;
const digest = (code) => createHash('sha256').update(PREFIX + code).digest('hex');

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

/** Runs `start` (which puts the road's promise in window.__road), answers the code box with `typed`, gives the road's answer. */
async function viaBox(page, start, typed, arg) {
  await page.evaluate(start, arg);
  await page.locator('#hdCode').waitFor();
  await page.fill('#hdCode', typed);
  await page.press('#hdCode', 'Enter');
  return page.evaluate(() => window.__road);
}

/** Presses a button of the file screen's manager code box and types the new code twice. */
async function setBox(page, button, first, second) {
  await page.evaluate(() => { STOCK.section = 'file'; showTab('stock'); stockRender(); });
  await page.click('.hl-box [data-hl="' + button + '"]');
  if (first === undefined) return;
  await page.fill('#hlNew', first);
  await page.fill('#hlAgain', second);
  await page.click('#hdOk');
}

const kept = (page) => page.evaluate(() => localStorage.getItem('bvpro_hide_h'));

test('without a server the manager sets the code on the device, every protected road takes it, and only its digest is kept', async () => {
  const page = await openYears(browser, '2026-12-30T10:00:00Z');
  const requests = [];
  page.on('request', (r) => { if (/^https?:/.test(r.url())) requests.push(r.url()); });
  await page.evaluate(async () => {
    S.lang = 'en';
    window.hdAsk = window.__hdAskReal;
    const shop = __shop(2026, 'live');
    await __useYears({ 'stock.bvstock': shop.stock, 'orders.bvorders': shop.orders });
  });

  // What needs the server is not offered: the manager phone section only says why.
  for (const [lang, why] of [['en', 'This installation has no account server, so manager phone links are off: the phone page and its summary live on the server.'],
    ['ar', 'لا يوجد خادم حساب في هذا التثبيت، فروابط هاتف المدير معطّلة: صفحة الهاتف وملخّصها على الخادم.']]) {
    const box = await page.evaluate((lang) => {
      S.lang = lang;
      ORD.view = 'lists';
      renderAll();
      showTab('orders');
      ordRender();
      const el = document.querySelector('#v-orders .od-mgr');
      return [el.querySelector('.note').textContent, el.querySelectorAll('button').length];
    }, lang);
    assert.deepEqual(box, [why, 0], lang);
  }
  await page.evaluate(() => { S.lang = 'en'; renderAll(); });

  // Before a code: one coded message that says where the code is set.
  assert.equal(await page.evaluate(() => hdAsk('Delete lot?')), false);
  const refusal = 'There is no hide (manager) code on this device yet, and this action needs it. The manager sets the workshop\'s 6-digit code on this device: Stock tab → File → “Manager code”. [ST-49]';
  assert.deepEqual((await takeSaid(page)).said, [refusal]);

  // Typed twice; a mismatch or a code that is not six digits keeps nothing.
  for (const [first, second, said] of [
    [CODE, '482914', 'The two codes are not the same — nothing was changed. [ST-66]'],
    ['12345', '12345', 'The manager code must be exactly 6 digits — nothing was changed. [ST-65]'],
  ]) {
    await setBox(page, 'set', first, second);
    assert.deepEqual((await takeSaid(page)).said, [said], first + ' / ' + second);
    assert.equal(await kept(page), null);
  }
  await setBox(page, 'set', '٤٨٢ ٩١٣', CODE);
  assert.equal(await kept(page), digest(CODE));
  assert.equal(await page.textContent('.hl-box .ok'), 'A manager code is set on this device.');
  await page.evaluate(() => { S.lang = 'ar'; renderAll(); stockRender(); });
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.hl-box h3, .hl-box .ok, .hl-box button')].map((e) => e.textContent)),
    ['كود المدير', 'كود المدير مضبوط على هذا الجهاز.', 'غيّر الكود', 'احذف الكود']);
  await page.evaluate(() => { S.lang = 'en'; renderAll(); });

  // Each kind of protected road once, through the page's own box.
  const yes = (start, arg) => viaBox(page, start, CODE, arg);
  await page.evaluate(() => {
    STOCK.section = 'import';
    skRender();
    const sheets = Brelvano.Xlsx.read(Brelvano.StockImport.buildTemplate(STOCK.data, 'en'));
    const head = sheets[0].rows[0];
    sheets[0].rows = [head, head.map((h) => ({ material: 'Blue Pearl', kind: 'granite', thickness_cm: 2, length_cm: 280, width_cm: 160, qty: 3 })[h] ?? null)];
    sheets[1].rows = [sheets[1].rows[0]];
    return skImportRead(Brelvano.Xlsx.write(sheets), 'count.xlsx');
  });
  assert.ok(await yes(() => { window.__road = SK_ACTS['im-apply'](); }), 'a second import');
  assert.equal(await yes(() => { window.__road = SK_ACTS['im-undo'](STOCK.data.meta.last_import.id).then(() => STOCK.data.meta.last_import.undone); }), true, 'its undo');

  const lot = await page.evaluate(() => STOCK.data.lots[0].code);
  await page.evaluate((code) => {
    S.customer = 'Hana';
    S.project = 'Kitchen';
    S.pieces = [{ id: 'p1', label: '', w: '290', h: '190', qty: '1', orient: 'auto', shape: 'rect', notchW: '', notchH: '', group: '', veinEdge: 'w', veinAlign: 'start' }];
    S.sheets = [{ id: 'sl1', label: code, w: 300, h: 200, qty: 5, cost: 0, enabled: true, defects: [], stock_ref: { kind: 'lot', code, material_id: 'MAT-001' } }];
    S.stockMode = 'stock';
    S.stockModeUser = true;
    S.stockSel = { material_id: 'MAT-001', thickness: 2, lots: {}, offcuts: [] };
    invalidate();
    runCalc();
  }, lot);
  // The run goes on in zero-delay slices: the held clock is run on until it is done.
  await until(async () => {
    await page.clock.runFor(20);
    return page.evaluate(() => !BUSY && !!RESULT);
  }, 'the run');
  assert.equal(await page.evaluate(() => RESULT.error || null), null);
  assert.equal(await page.evaluate(async () => (await apStartApprove()) && apExecute()), true);
  assert.equal(await yes(() => { window.__road = apUndo(); }), true, 'an approval undo');

  assert.equal(await yes((code) => { window.__road = SK_ACTS['lot-del'](code).then(() => Brelvano.Stock.findLot(STOCK.data, code).active); }, lot), false, 'a lot deletion');
  assert.equal(await yes(() => { window.__road = hdDeleteOrder('ORD-2026-0001'); }), true, 'an order deletion');
  await takeSaid(page);
  await yes(() => { window.__road = stockRestore(STOCK.backups[0]); });
  assert.match((await takeSaid(page)).said.at(-1), /kept under “Backups”/, 'a backup restored over the live file');
  assert.equal(await yes(() => { window.__road = yrClose(); }), true, 'a year close');
  await takeSaid(page);

  // Five wrong entries lock the box for a minute.
  for (let i = 0; i < 5; i++) assert.equal(await viaBox(page, () => { window.__road = hdAsk('x'); }, '111111'), false);
  assert.equal(await page.evaluate(() => hdAsk('x')), false);
  assert.match((await takeSaid(page)).said.at(-1), /\[ST-53\]$/);
  await page.clock.fastForward(61000);

  // A change asks the current code first; then only the new one counts.
  await setBox(page, 'set', NEXT, NEXT);
  await page.locator('#hdCode').waitFor();
  await page.fill('#hdCode', CODE);
  await page.press('#hdCode', 'Enter');
  await page.waitForFunction((h) => localStorage.getItem('bvpro_hide_h') === h, digest(NEXT));
  assert.deepEqual(await page.evaluate(({ a, b }) => [hdMatch(a), hdMatch(b)], { a: CODE, b: NEXT }), [false, true]);

  // Removing asks the same way; afterwards the refusal is back.
  await setBox(page, 'remove');
  await page.locator('#hdCode').waitFor();
  await page.fill('#hdCode', NEXT);
  await page.press('#hdCode', 'Enter');
  await page.waitForFunction(() => localStorage.getItem('bvpro_hide_h') === null);
  await takeSaid(page);
  assert.equal(await page.evaluate(() => hdAsk('x')), false);
  assert.deepEqual((await takeSaid(page)).said, [refusal]);

  // Neither code nor digest in any file or stored value; nothing was sent.
  const stored = await page.evaluate(() => [...__files.values()].concat(Object.keys(localStorage).map((k) => localStorage.getItem(k))));
  for (const secret of [CODE, NEXT, digest(CODE), digest(NEXT)]) {
    assert.ok(!stored.some((t) => String(t).includes(secret)), secret);
  }
  assert.deepEqual(requests, []);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
