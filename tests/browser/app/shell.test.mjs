// Start-up of the page: boot panel, error trap, footer, skeleton and tabs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, PAGE_DIR, STANDALONE_URL } from '../../lib/browser.mjs';
import { watchFirstFrame, firstFrameMoves, startSettled } from '../../lib/first-frame.mjs';
import { openApp, changedPage, savedProject } from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const bootText = (page) => page.evaluate(() => document.getElementById('bootMsg')?.innerText ?? null);

test('a first start with empty storage ends with the footer and no boot panel, and never shows the stuck lines', async () => {
  const page = await openApp(browser, { clock: true });
  assert.equal(await page.textContent('#appfoot'), 'Brelvano Pro 1.24.11');
  assert.equal(await page.$('#bootPanel'), null);
  assert.equal(await page.$('#errBar'), null);
  const shell = await page.evaluate(() => ({
    tabs: [...document.querySelectorAll('nav .tab')].map((b) => b.dataset.t + (b.classList.contains('on') ? '*' : '')),
    visible: [...document.querySelectorAll('[id^="v-"]')].filter((v) => !v.classList.contains('hide')).map((v) => v.id),
    bars: ['appBar', 'prog'].map((id) => document.getElementById(id).className),
    go: document.getElementById('goBtn').className,
    modal: document.getElementById('modal').className,
    title: document.title,
  }));
  assert.deepEqual(shell.tabs, ['pieces*', 'sheets', 'pricing', 'quote', 'stock', 'orders', 'settings', 'result']);
  assert.deepEqual(shell.visible, ['v-pieces']);
  assert.deepEqual(shell.bars, ['appbar hide noprint', 'box hide noprint']);
  assert.equal(shell.go, 'go');
  assert.equal(shell.modal, 'hide');
  await page.clock.runFor(4300);
  assert.ok(!(await page.textContent('body')).includes('Loading stopped here.'));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a drawing error at start keeps the boot lines, adds the failure line as text, and shows the error box', async () => {
  // The message carries markup: it must reach both the panel and the box as text.
  const url = changedPage('draw-fails', 'renderFoot = function () { throw new Error("foot <img src=x> broke"); };');
  // English on a first start with empty storage; Arabic from a saved Arabic project.
  for (const lang of ['en', 'ar']) {
    // The clock is held so the 4 s watchdog cannot fire before the lines are read.
    const page = await openApp(browser, { url, saved: lang === 'ar' ? savedProject('ar') : undefined, clock: true });
    assert.ok(await page.$('#bootPanel'), 'the boot panel stays');
    const lines = (await bootText(page)).split('\n').map((l) => l.trim()).filter(Boolean);
    assert.equal(lines[0], 'Loading…');
    assert.equal(lines[1], lang === 'en' ? '1 · Page loaded' : '١ · الصفحة حُمّلت');
    assert.ok(lines.indexOf('٣ · تحميل البيانات المحفوظة') > 1);
    assert.ok(lines.indexOf('٤ · رسم الشاشات') > lines.indexOf('٣ · تحميل البيانات المحفوظة'));
    assert.equal(lines.at(-1), 'فشل رسم الشاشات: foot <img src=x> broke');
    assert.equal(await page.$('#bootMsg img'), null, 'no markup from the message');
    const box = await page.evaluate(() => {
      const b = document.getElementById('errBar');
      return { text: b.textContent, dir: b.getAttribute('dir'), img: !!b.querySelector('img') };
    });
    assert.equal(box.img, false);
    if (lang === 'en') {
      assert.equal(box.dir, 'ltr');
      assert.match(box.text, /^⚠ Application error:\n.*foot <img src=x> broke\nLine: \d+ Column: \d+\nrenderFoot · src\/app\/start\.js\n1\.24\.11 · bv-[0-9a-f]{12}\n\n\(tap to hide this message\)$/);
    } else {
      assert.equal(box.dir, 'rtl');
      assert.match(box.text, /^⚠ خطأ في التطبيق:\n.*foot <img src=x> broke\nالسطر: \d+ العمود: \d+\nrenderFoot · src\/app\/start\.js\n1\.24\.11 · bv-[0-9a-f]{12}\n\n\(اضغط لإخفاء الرسالة\)$/);
    }
    // The failure stops loading: 4 s on, the panel says so, and not before.
    await page.clock.runFor(3900);
    assert.equal((await bootText(page)).split('\n').map((l) => l.trim()).filter(Boolean).at(-1), lines.at(-1));
    await page.clock.runFor(200);
    const stuck = (await bootText(page)).split('\n').map((l) => l.trim()).slice(-2);
    assert.deepEqual(stuck, lang === 'en'
      ? ['Loading stopped here.', 'Copy these lines and send them.']
      : ['توقّف التحميل هنا.', 'انسخ هذه الأسطر وأرسلها.']);
    await page.click('#errBar');
    assert.equal(await page.isVisible('#errBar'), false, 'a click hides the box');
    await page.context().close();
  }
});

test('an unreadable saved project starts a new one and says so once', async () => {
  const said = [];
  const page = await openApp(browser, { saved: '{"lang":"en", broken', clock: true,
    onPage: (p) => p.on('dialog', (d) => { said.push(d.message()); d.dismiss(); }) });
  assert.deepEqual(said, [], 'told after the start, not during it');
  // Every timer of the first ten seconds has run: the message came once.
  await page.clock.runFor(10000);
  assert.equal(await page.$('#bootPanel'), null);
  assert.deepEqual(said, ['The project saved on this device could not be read, so a new project was opened. ' +
    'A copy of the old one is kept as it was — contact support if you need it.']);
  assert.equal(await page.evaluate(() => localStorage.getItem('bvpro_v1_bad')), '{"lang":"en", broken');
  await page.context().close();
});

test('a rejected promise nobody handles reaches the error box', async () => {
  const page = await openApp(browser);
  await page.evaluate(() => { Promise.reject(new Error('late fault')); });
  await page.waitForSelector('#errBar');
  assert.match(await page.textContent('#errBar'), /Rejected promise: late fault/);
  await page.context().close();
});

test('tabs show one view; stock and orders widen the page; showTab acts as the click', async () => {
  const page = await openApp(browser);
  const state = () => page.evaluate(() => ({
    on: [...document.querySelectorAll('.tab.on')].map((b) => b.dataset.t),
    shown: [...document.querySelectorAll('[id^="v-"]')].filter((v) => !v.classList.contains('hide')).map((v) => v.id),
    wide: document.querySelector('.wrap').classList.contains('wide'),
  }));
  await page.click('.tab[data-t="stock"]');
  assert.deepEqual(await state(), { on: ['stock'], shown: ['v-stock'], wide: true });
  await page.evaluate(() => showTab('settings'));
  assert.deepEqual(await state(), { on: ['settings'], shown: ['v-settings'], wide: false });
  await page.click('.tab[data-t="orders"]');
  assert.deepEqual(await state(), { on: ['orders'], shown: ['v-orders'], wide: true });
  await page.click('.tab[data-t="pieces"]');
  assert.deepEqual(await state(), { on: ['pieces'], shown: ['v-pieces'], wide: false });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// The screens not on view are drawn after the first frame; what they show
// must be what a drawing at start would have shown.
test('hidden screens are drawn soon after the start, or at the first tab opened, exactly as a full drawing draws them', async () => {
  const HIDDEN = ['sheets', 'pricing', 'quote', 'settings', 'result'];
  const views = (page) => page.evaluate((ids) => ids.map((v) => document.getElementById('v-' + v).innerHTML), HIDDEN);
  const redrawn = (page) => page.evaluate(async (ids) => {
    renderAllBase();
    await Promise.resolve();
    return ids.map((v) => document.getElementById('v-' + v).innerHTML);
  }, HIDDEN);
  for (const saved of [undefined, savedProject('ar')]) {
    const page = await openApp(browser, { saved });
    await page.waitForFunction((ids) => ids.every((v) => document.getElementById('v-' + v).childElementCount > 0), HIDDEN);
    const drawn = await views(page);
    assert.deepEqual(await redrawn(page), drawn);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
  // A frame and a load that never come: the first tab opened draws them all.
  const url = changedPage('held-draws', 'bvDrawHeldSoon = function () {};');
  const page = await openApp(browser, { url, saved: savedProject('ar'), held: true });
  assert.deepEqual((await views(page)).map((h) => h.length), HIDDEN.map(() => 0), 'held back at start');
  await page.click('.tab[data-t="pricing"]');
  const drawn = await views(page);
  assert.ok(drawn.every((h) => h.length > 0));
  assert.deepEqual(await redrawn(page), drawn);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the first screen is painted in the page\'s faces and nothing on it moves after, in both documents and languages', async () => {
  const docs = [STANDALONE_URL, pathToFileURL(join(PAGE_DIR, 'index.html')).href];
  for (const url of docs) {
    for (const [saved, width] of [[undefined, 1280], [savedProject('ar'), 1280], [savedProject('ar'), 1024]]) {
      const page = await openApp(browser, { url, saved, viewport: { width, height: 860 }, held: true, onPage: (p) => p.addInitScript(watchFirstFrame) });
      await page.waitForFunction(startSettled);
      // Two frames more: whatever the start's last task changed is laid out.
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const got = await page.evaluate(firstFrameMoves);
      const what = `${url.split('/').pop()} ${saved ? 'Arabic' : 'English'} at ${width} px`;
      assert.ok(got.first > 20, `${what}: ${got.first} boxes on the first screen`);
      assert.deepEqual({ faced: got.faced, moved: got.moved, count: got.now }, { faced: true, moved: [], count: got.first }, what);
      assert.equal(got.shifts, 0, `${what}: layout shift ${got.shifts} (${got.shifted.join(', ')})`);
      assert.deepEqual(page.errors, []);
      await page.context().close();
    }
  }
});

test('a start, empty or with a saved Arabic project, uses nothing the browser reports as deprecated', async () => {
  // Such a report reads where the script stands, and for the page script at
  // start that means parsing all of it once more.
  const watch = () => {
    const seen = (window.__reports = []);
    const note = (list) => { for (const r of list) seen.push(r.type + ' ' + r.body.id); };
    const obs = new ReportingObserver(note, { types: ['deprecation', 'intervention'], buffered: true });
    obs.observe();
    window.__reportsNow = () => (note(obs.takeRecords()), seen);
  };
  for (const saved of [undefined, savedProject('ar')]) {
    const page = await openApp(browser, { saved, onPage: (p) => p.addInitScript(watch) });
    await page.waitForSelector('#bootPanel', { state: 'detached' });
    const reports = await page.evaluate(() => window.__reportsNow());
    assert.deepEqual(reports, []);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test('every tab, the run and language buttons are at least 44 px high, also on a phone-width window', async () => {
  for (const viewport of [{ width: 1280, height: 860 }, { width: 380, height: 700 }]) {
    const page = await openApp(browser, { viewport });
    const low = await page.evaluate(() => [...document.querySelectorAll('nav button, #langBtn')]
      .map((b) => [b.dataset.t || b.id, b.getBoundingClientRect().height]).filter(([, h]) => h < 44));
    assert.deepEqual(low, [], `at ${viewport.width} px`);
    await page.context().close();
  }
});
