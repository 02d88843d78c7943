// The stock file screen: each state of the file in both languages at phone
// width, an open file's counts, ledger health and corrections, the settings
// form (a failed save keeps the old settings), the backups list, the red box
// in front of a restore, and the redraw after a language switch.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openStock, takeSaid } from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// Backup names in local time around the page's held clock (2026-12-15 09:00 UTC).
const BK_OLD = 'stock-20261210-080000.bvstock';
const BK_NEW = 'stock-20261214-170000.bvstock';
const BK_AHEAD = 'stock-20270301-120000.bvstock';

/** The stock tab shown, the state put in place as the live file left it, the screen drawn. */
async function drawState(page, state, lang) {
  await page.evaluate(({ state, lang }) => {
    S.lang = lang;
    applyLang();
    Object.assign(STOCK, { status: 'idle', data: null, error: null, stage: null, backups: [], kept: [], vanished: false,
      wasEmpty: false, readFail: false, viewBk: null, wherePath: null }, state);
    if (state.data === 'shop') STOCK.data = __shop();
    // The state is in place before the tab opens, so opening it loads nothing.
    showTab('stock');
    stockRender();
  }, { state, lang });
}

/** The screen as the test reads it: its text, the button texts, and whether it fits the width. */
// The file screen's own words; the account-copy box inside it has tests of its own.
const screen = (page) => page.evaluate(() => {
  const v = $('v-stock');
  const box = v.querySelector('.sy-box');
  return {
    text: box ? v.innerText.replace(box.innerText, '') : v.innerText,
    buttons: [...v.querySelectorAll('button')].filter((b) => b.offsetParent).map((b) => b.textContent.trim()),
    fits: document.documentElement.scrollWidth <= window.innerWidth,
  };
});

// A time in a text is one left-to-right unit (isolated in Arabic), as the screen draws it.
const T = (page, key, values) => page.evaluate(([k, v]) => (v ? TF(k, v.at ? { ...v, at: ltrT(v.at) } : v) : T(k)), [key, values]);

async function shopPage(opts) {
  const page = await openStock(browser, opts);
  await page.evaluate(() => {
    const K = Brelvano.Stock;
    // Two materials (one no longer used), two lots (one closed), two offcuts, two corrections.
    window.__shop = () => {
      const now = '2026-12-10T08:00:00Z';
      const doc = K.createEmpty({ now, app_version: '1.30.0' });
      K.addMaterial(doc, { name_ar: 'بلاك جالاكسي', name_en: 'Black Galaxy', kind: 'granite', default_thickness: 2 });
      K.addMaterial(doc, { name_ar: 'كرارا', name_en: 'Carrara', kind: 'marble', default_thickness: 2 });
      doc.materials[1].active = false;
      const lot = K.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 310, width: 170, qty_total: 12 }, { now });
      const closed = K.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 160, qty_total: 3 }, { now });
      K.findLot(doc, closed.code || closed).active = false;
      K.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 120, width: 60 }, { now });
      K.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 100, width: 50 }, { now });
      const [a, b] = doc.offcuts.map((o) => o.code);
      K.hardEdit(doc, { item_type: 'lot', code: doc.lots[0].code, actual: 10, reason: 'broken' }, { actor: 'Sami', now: '2026-12-11T10:00:00Z' });
      K.hardEdit(doc, { item_type: 'offcut', code: b, status: 'scrapped', reason: 'other', note: 'cracked' }, { actor: 'Lina', now: '2026-12-12T10:00:00Z' });
      void lot; void a;
      return doc;
    };
  });
  return page;
}

test('each state of the file offers its own way out, in English and Arabic, at phone width', async () => {
  const page = await shopPage();
  await page.setViewportSize({ width: 390, height: 844 });
  const states = [
    ['no file yet', { status: 'none' }, ['stkNone', 'stkCreate', 'stkImport'], ['stkRestore', 'stkEmptyRec']],
    ['an empty record', { status: 'none', wasEmpty: true }, ['stkNone', 'stkEmptyRec', 'stkCreate'], []],
    ['vanished, a clock ran ahead once', { status: 'none', vanished: true, backups: [BK_AHEAD, BK_NEW, BK_OLD] },
      [['stkVanished', { n: 3, at: '2026-12-14 17:00' }], 'stkRestore', 'stkBkFuture', 'stkCreate', 'stkImport'], ['stkNone']],
    ['corrupt', { status: 'corrupt', stage: 'seal', error: 'E_LEDGER_SEAL', backups: [BK_OLD] },
      ['stkCorrupt', 'stkCorruptWhy', 'stkRestore', 'stkImport'], ['stkCreate']],
    ['corrupt without backups', { status: 'corrupt', stage: 'magic', error: 'E_MAGIC' }, ['stkNoBackups', 'stkImport'], ['stkCreate']],
    ['unreadable', { status: 'error', readFail: true, error: 'locked', backups: [BK_NEW] },
      ['stkReadFail', ['stkReadBackups', { n: 1, at: '2026-12-14 17:00' }], 'stkRetry'], ['stkCreate', 'stkImport']],
    ['another failure', { status: 'error', error: 'E_MODULE' }, ['stkRefresh'], ['stkCreate', 'stkRetry']],
    ['open', { status: 'ok', data: 'shop', backups: [BK_NEW] }, ['stkOk', 'stkExport', 'sk_exportXlsx', 'sk_settings', 'stkSaveSettings'], ['stkCreate']],
  ];
  for (const lang of ['en', 'ar']) {
    for (const [name, state, shows, hides] of states) {
      await drawState(page, state, lang);
      const s = await screen(page);
      const label = `${lang} · ${name}`;
      assert.ok(s.text.includes(await T(page, 'stkTitle')), label);
      for (const k of shows) {
        const want = Array.isArray(k) ? await T(page, ...k) : await T(page, k);
        assert.ok(s.text.includes(want) || s.buttons.includes(want), `${label}: shows ${k}\n${s.text}`);
      }
      for (const k of hides) assert.ok(!s.text.includes(await T(page, k)), `${label}: no ${k}`);
      assert.ok(s.fits, `${label}: fits 390 px`);
    }
  }
  // The corrupt screen names the stage and the code.
  await drawState(page, { status: 'corrupt', stage: 'seal', error: 'E_LEDGER_SEAL' }, 'en');
  assert.match((await screen(page)).text, /seal · E_LEDGER_SEAL/);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('an open file shows its counts, ledger health and corrections; a broken chain turns the line red', async () => {
  const page = await shopPage();
  await drawState(page, { status: 'ok', data: 'shop' }, 'en');
  const stats = await page.$$eval('#v-stock .stat', (els) => els.map((e) => [e.querySelector('span').textContent, e.querySelector('b').textContent]));
  assert.deepEqual(Object.fromEntries(stats.slice(0, 5)),
    { Materials: '1', Lots: '1', 'Slabs available': '10', Offcuts: '1', Movements: '6' });
  assert.deepEqual(stats.slice(6), [['File version', '1.30.0']]);
  const health = () => page.$eval('#v-stock .stk-health', (e) => [e.innerText.trim(), e.firstElementChild.className]);
  assert.deepEqual(await health(), ['Ledger chain intact · Balances match the ledger', 'ok']);
  const log = await page.$eval('#v-stock .stk-hardlog', (e) => [e.open, e.querySelector('summary').textContent,
    [...e.querySelectorAll('tbody tr')].map((r) => [...r.cells].slice(1).map((c) => c.textContent))]);
  assert.equal(log[0], false, 'the corrections log starts closed');
  assert.match(log[1], /Corrections log\s·\s2/);
  assert.deepEqual(log[2].map((r) => r.slice(1)), [['1→0', 'Other (write a note) · cracked', 'Lina'], ['-2', 'Breakage', 'Sami']]);

  // A row edited by hand: the chain and the replay both say so.
  await page.evaluate(() => {
    STOCK.data.movements.find((m) => m.item_type === 'lot').qty += 1;
    stockRender();
  });
  assert.deepEqual(await health(), ['Ledger chain broken — a row was deleted or edited · Balances do not match the ledger', 'warn']);
  await page.context().close();
});

test('settings are read back as the form says, and a failed save leaves the old settings in memory', async () => {
  const page = await shopPage();
  await drawState(page, { status: 'ok', data: 'shop' }, 'en');
  const set = async (values) => {
    for (const [id, v] of Object.entries(values)) await page.fill('#' + id, v);
  };
  await page.evaluate(() => { window.__saves = 0; window.stockSave = async () => { window.__saves++; return { ok: true }; }; });
  await set({ stkSetMinL: '60', stkSetMinW: '-3', stkSetActor: '  Omar ', stkSetStale: '', stkSetLoad: '5', stkSetHandle: '', stkSetPage: '0' });
  await page.uncheck('#stkSetHide');
  await page.click('#stkSaveSet');
  await page.waitForFunction(() => window.__saves === 1);
  const saved = await page.evaluate(() => STOCK.data.settings);
  assert.deepEqual(
    [saved.offcut_min_length, saved.offcut_min_width, saved.actor_name, saved.reservation_stale_days, saved.slab_load_minutes,
      saved.piece_handling_minutes, saved.page_size, saved.hide_below_min],
    [60, 10, 'Omar', 30, 5, 0, 50, false]);

  // The save fails: memory keeps what is on disk, and the failure is told with its code.
  await page.evaluate(() => {
    window.stockSave = async () => { throw Object.assign(new Error('E_WRITE_VERIFY'), { code: 'E_WRITE_VERIFY' }); };
  });
  await set({ stkSetMinL: '80', stkSetActor: 'Nobody' });
  await page.click('#stkSaveSet');
  await page.waitForFunction(() => window.__said.length > 0);
  const after = await page.evaluate(() => [STOCK.data.settings.offcut_min_length, STOCK.data.settings.actor_name, $('stkSetMinL').value]);
  assert.deepEqual(after, [60, 'Omar', '60']);
  assert.match((await takeSaid(page)).said[0], /^Error: .*\[DB-11\]$/);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a read-only device shows the file without any way to change it, backups still listed', async () => {
  const page = await shopPage({ desktop: false });
  await drawState(page, { status: 'ok', data: 'shop', backups: [BK_NEW], kept: ['kept-' + BK_OLD] }, 'en');
  const s = await screen(page);
  assert.ok(s.text.includes(await T(page, 'stkReadOnly')));
  assert.ok(!s.buttons.includes('Save settings'));
  assert.deepEqual(await page.$$eval('#v-stock .stk-settings input', (els) => els.every((e) => e.disabled)), true);
  assert.equal(await page.$$eval('#v-stock [data-stk-restore]', (els) => els.length), 2, 'a backup and a permanent copy');
  assert.ok(s.text.includes('2026-12-14 17:00:00') && s.text.includes('2026-12-10 08:00'));
  assert.ok(!s.text.includes(await T(page, 'dg_hint')), 'no danger gate on a read-only device');
  await page.context().close();
});

test('restoring over a non-empty file asks in the red box, comparing the backup with the live file', async () => {
  const page = await shopPage();
  await page.evaluate(() => { window.stockHideInfo = () => ({ code: '482913' }); });
  await drawState(page, { status: 'ok', data: 'shop', backups: [BK_OLD] }, 'en');
  assert.ok((await screen(page)).text.includes(await T(page, 'dg_hint')));
  assert.equal(await page.$eval('#v-stock [data-stk-restore]', (b) => b.className), 'danger');
  await page.click('#v-stock [data-stk-restore]');
  await page.locator('#hdCode').waitFor();
  const box = await page.$eval('#modalBody', (m) => [m.querySelector('h3').textContent, m.querySelector('.bv-askmsg').textContent,
    m.querySelector('#hdOk').textContent, m.querySelector('#hdOk').className]);
  assert.equal(box[0], 'Warning: this action can ruin the entire stock');
  const local = await page.evaluate(() => bvTime('2026-12-12T10:00:00Z'));
  // The backup is from the 10th, 08:00 local; three movements came after it.
  const lost = await page.evaluate((at) => dgCompare(dgBackupTime(at)), BK_OLD);
  assert.equal(box[1], [
    'Old backup: 2026-12-10 08:00.',
    `Your live file: last change ${local} · 6 movements.`, 'Restoring replaces your whole file with this backup.',
    `This copy is ${lost.days} days older than your file — ${lost.lost} movements recorded after it will be lost.`,
    'A backup of your current file is taken before replacing it; restore it from “Backups”.'].join('\n'));
  assert.ok(lost.days >= 1 && lost.lost >= 2, JSON.stringify(lost));
  assert.deepEqual(box.slice(2), ['Proceed with the manager code', 'danger']);
  await page.click('#hdNo');
  await page.context().close();
});

test('switching the language with the stock tab open redraws it in the new language', async () => {
  const page = await shopPage();
  await drawState(page, { status: 'none' }, 'en');
  assert.ok((await screen(page)).text.includes('No stock file yet.'));
  await page.click('#langBtn');
  const s = await screen(page);
  assert.ok(s.text.includes('لا يوجد ملف مخزون بعد.'), s.text);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the file opens by itself after the window loaded; the tab button opens it first when pressed before; a hidden tab stays hidden', async () => {
  const page = await openStock(browser);
  // Start-up never waits for the file: it is opened by a zero-delay timer after load.
  assert.equal(await page.evaluate(() => STOCK.status), 'idle');
  await page.clock.runFor(10);
  await page.waitForFunction(() => STOCK.status !== 'idle');

  const early = await openStock(browser);
  await early.click('.tab[data-t="stock"]');
  assert.notEqual(await early.evaluate(() => STOCK.status), 'idle');
  await early.evaluate(() => localStorage.setItem('bvpro_stockhide', '1'));
  await early.reload();
  await early.waitForFunction(() => typeof stockLoad === 'function');
  assert.equal(await early.evaluate(() => document.querySelector('.tab[data-t="stock"]').classList.contains('hide')), true);
  assert.deepEqual([...page.errors, ...early.errors], []);
  await page.context().close();
  await early.context().close();
});

test('a build without an account server says so in the account box, offers no transfer, and says where the manager sets the code', async () => {
  const page = await shopPage();
  const texts = {
    en: ['This installation has no account server, so there is no copy on an account: nothing is uploaded or downloaded, and the stock and orders files stay on this device only.',
      'There is no hide (manager) code on this device yet, and this action needs it. The manager sets the workshop\'s 6-digit code on this device: Stock tab → File → “Manager code”. [ST-49]'],
    ar: ['لا يوجد خادم حساب في هذا التثبيت، فلا نسخة في أي حساب: لا يُرفع شيء ولا يُنزَّل، ويبقى ملفا المخزون والطلبيات على هذا الجهاز وحده.',
      'لا يوجد كود إخفاء (كود المدير) على هذا الجهاز بعد، وهذه العملية تحتاجه. يضع المدير كود الورشة من ٦ أرقام على هذا الجهاز: تبويب المخزون ← الملف ← «كود المدير». [ST-49]'],
  };
  for (const [lang, [box, refusal]] of Object.entries(texts)) {
    for (const state of [{ status: 'ok', data: 'shop' }, { status: 'none' }, { status: 'corrupt', stage: 'magic', error: 'E_MAGIC' }]) {
      await drawState(page, state, lang);
      const got = await page.$eval('#v-stock .sy-box', (b) => [b.querySelector('.note').textContent, b.querySelectorAll('button').length]);
      assert.deepEqual(got, [box, 0], lang + ' · ' + state.status);
    }
    await takeSaid(page);
    assert.equal(await page.evaluate(() => hdAsk('Delete lot BG-L0001?')), false);
    assert.deepEqual((await takeSaid(page)).said, [refusal], lang);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
