// The Years box, the past-years list in both tabs, and viewing a closed
// year: read only on the same screens, nothing written, and the live files
// back whole. Files live in one fault harness; the page's clock is held.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openYears, takeSaid } from './close-lib.mjs';
import { until } from '../orders/lib.mjs';
import { sealShapeless } from '../../lib/shapeless.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const stockTab = (page) => page.evaluate(() => {
  showTab('stock');
  stockRender();
  return document.getElementById('v-stock').innerText;
});
const click = (page, selector, text) => page.evaluate(({ selector, text }) => {
  const el = [...document.querySelectorAll(selector)].find((b) => b.textContent.trim() === text);
  if (!el) throw new Error('no button ' + text);
  el.click();
}, { selector, text });

test('the Years box offers the close, the reopen and the closed year; a view writes nothing and refuses every save', async () => {
  const page = await openYears(browser, '2026-12-30T10:00:00Z');
  await page.evaluate(async () => {
    S.lang = 'en';
    const shop = __shop(2026, 'old');
    await __useYears({ 'stock.bvstock': shop.stock, 'orders.bvorders': shop.orders });
    await yrClose();
    showTab('stock');
    stockRender();
  });
  await until(page, () => !!document.querySelector('#v-stock .stk-years .yr-row'));
  const box = await page.evaluate(() => document.querySelector('#v-stock .stk-years').innerText);
  for (const line of ['Close year 2027', 'Reopen year 2026', 'Available while we are still inside 2026; from 1/1/2027 its archive is final.',
    'Stock · Orders · on this device only']) assert.ok(box.includes(line), line + ' in ' + box);
  assert.equal(await page.evaluate(() => document.querySelector('#v-stock [data-yr="reopen"]').className), 'danger');

  const live = await page.evaluate(() => {
    window.__live = { stock: STOCK.data, orders: ORD.data };
    window.__calls0 = __fx.calls.length;
    return STOCK.data.meta.year;
  });
  assert.equal(live, 2027);
  await takeSaid(page);
  await click(page, '#v-stock .yr-row button', 'View');
  await until(page, () => YEARS.view === 2026 && !YEARS.switching);
  const seen = await page.evaluate(async () => {
    const refusal = (p) => Promise.resolve().then(p).then(() => 'done', (e) => e.code || String(e));
    const out = {
      writable: stockWritable(), actor: STOCK.data.settings.actor_name, ordView: ORD.view, ordYear: ORD.data.meta.year,
      stockSave: await refusal(() => stockSave()),
      ordSave: await refusal(() => ordSave()),
      skCommit: await skCommit((Stock, doc) => { doc.settings.actor_name = 'changed'; }),
      ordCommit: await ordCommit((M, doc) => { doc.settings.tag = 'changed'; }),
    };
    // Import and download replace the live file past the save queue.
    await stockImportText(Brelvano.Stock.encode(Brelvano.Stock.createEmpty({ app_version: 't', settings: { actor_name: 'imported' } })));
    out.pulled = await stockPull(false);
    out.actorAfter = STOCK.data.settings.actor_name;
    out.tab = document.getElementById('v-stock').innerText;
    showTab('orders');
    ordRender();
    out.orders = document.getElementById('v-orders').innerText;
    out.closeBtn = !!document.querySelector('#v-stock [data-yr="close"]');
    out.touched = __fx.calls.slice(__calls0).filter((c) => c.op === 'write' || c.op === 'remove').map((c) => c.path);
    return out;
  });
  assert.deepEqual({ ...seen, tab: undefined, orders: undefined }, {
    writable: false, actor: 'old', ordView: 'archive', ordYear: undefined, stockSave: 'E_READ_ONLY', ordSave: 'E_READ_ONLY',
    skCommit: null, ordCommit: null, tab: undefined, orders: undefined, closeBtn: false, touched: [], pulled: false, actorAfter: 'old',
  });
  const banner = 'You are viewing year 2026 — read only. No reservation, approval or saving here.';
  assert.ok(seen.tab.startsWith(banner), seen.tab.slice(0, 120));
  assert.ok(seen.orders.startsWith(banner), seen.orders.slice(0, 120));
  // Every refusal and note says a past year is on view, none that this device may not write.
  const { said } = await takeSaid(page);
  const device = await page.evaluate(() => [T('stkReadOnly'), T('od_readOnly'), stockErrText(stkCoded('E_READ_ONLY'))]);
  assert.ok(said.length > 0 && said.every((m) => m.includes(banner)), JSON.stringify(said));
  assert.equal(device[2], banner + ' [DB-16]');
  for (const text of [device[0], device[1], 'Android']) {
    assert.ok(!seen.tab.includes(text) && !seen.orders.includes(text), text);
  }

  await click(page, '#v-orders .yr-banner button', 'Back to the current year');
  const back = await page.evaluate(() => ({
    view: YEARS.view, writable: stockWritable(), same: STOCK.data === __live.stock && ORD.data === __live.orders,
    year: STOCK.data.meta.year, ordView: ORD.view, banner: !!document.querySelector('.yr-banner'),
  }));
  assert.deepEqual(back, { view: null, writable: true, same: true, year: 2027, ordView: 'sheet', banner: false });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the orders tab lists the past years; the Arabic box speaks Arabic', async () => {
  const page = await openYears(browser, '2026-12-30T10:00:00Z');
  await page.evaluate(async () => {
    S.lang = 'ar';
    const shop = __shop(2026, 'old');
    await __useYears({ 'stock.bvstock': shop.stock, 'orders.bvorders': shop.orders });
    YEARS.list = null;
    showTab('orders');
    ORD.view = 'years';
    ordRender();
  });
  // Before any close: no closed year, and the data year is never listed.
  await until(page, () => Array.isArray(YEARS.list));
  assert.match(await page.evaluate(() => document.getElementById('od-years-host').innerText), /لا سنوات مُقفلة بعد\./);
  await page.evaluate(() => yrClose());
  const text = await page.evaluate(() => {
    ordRender();
    return document.getElementById('od-years-host').innerText;
  });
  await until(page, () => !!document.querySelector('#od-years-host .yr-row'));
  const row = await page.evaluate(() => document.querySelector('#od-years-host .yr-row').innerText);
  assert.match(text + row, /2026/);
  assert.match(row, /المخزون · الطلبيات · على هذا الجهاز فقط/);
  const tab = await stockTab(page);
  assert.match(tab, /السنوات/);
  assert.match(tab, /إقفال السنة 2027/);
  assert.match(tab, /إعادة فتح السنة 2026/);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a year the calendar left without an archive is named once a run, whatever the openings', async () => {
  const page = await openYears(browser, '2027-01-12T10:00:00Z');
  const said = await page.evaluate(async () => {
    S.lang = 'en';
    const shop = __shop(2025, 'old');
    await __useYears({ 'stock.bvstock': shop.stock, 'orders.bvorders': shop.orders });
    await stockLoad();
    await stockLoad(true);
    return __said.slice();
  });
  assert.deepEqual(said, ['Year 2025 is not closed yet and you are in 2027. When its work is done: Stock → File → "Close year".']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('an archive sealed over rows that are no records is not put on view, and the live files stay on screen', async () => {
  const page = await openYears(browser, '2026-12-30T10:00:00Z');
  const shapeless = await page.evaluate(sealShapeless);
  const out = await page.evaluate(async (bad) => {
    S.lang = 'en';
    const shop = __shop(2026, 'live');
    const past = __shop(2025, 'past');
    await __useYears({ 'stock.bvstock': shop.stock, 'orders.bvorders': shop.orders,
      'years/stock-2025.bvstock': bad, 'years/orders-2025.bvorders': past.orders });
    const held = { stock: STOCK.data, orders: ORD.data };
    const files = JSON.stringify(__disk());
    __said.length = 0;
    const shown = await yrView(2025);
    showTab('stock');
    stockRender();
    return { shown, view: YEARS.view, same: STOCK.data === held.stock && ORD.data === held.orders,
      actor: STOCK.data.settings.actor_name, files: JSON.stringify(__disk()) === files, said: __said.slice() };
  }, shapeless);
  assert.deepEqual({ ...out, said: undefined }, { shown: false, view: null, same: true, actor: 'live', files: true, said: undefined });
  assert.equal(out.said.length, 1);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
