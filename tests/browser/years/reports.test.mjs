// Period reports across a year close, on the built page: 2025 closed on
// 3 January 2026, a range from December to January counts the archive up to
// the close and the live files after it, reads the archive once, and leaves
// an unreadable archive out with one message.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openStock, useStock } from '../stock/screens-lib.mjs';

let browser;
let page;
before(async () => {
  browser = await launch();
  page = await openStock(browser);
});
after(async () => { await browser.close(); });

const CLOSE = '2026-01-03T10:00:00.000Z';

/**
 * The 2025 files and the live 2026 files the close made of them. Slabs and
 * square metres are powers of two, so every total tells which rows it holds;
 * the archive holds a row dated after the close and the live files one dated
 * before it, both to be left out by the cut.
 */
function closedShop(Stock, now, shop) {
  const Orders = window.Brelvano.Orders;
  const old = shop(Stock, '2025-11-01T08:00:00.000Z');
  Stock.addLot(old, { material_id: 'MAT-001', thickness: 2, length: 300, width: 200, qty_total: 64 }, { now: '2025-11-01T08:00:00.000Z' });
  const use = (doc, n, at) => Stock.consume(doc, 'lot', 'BG-L0001', n, { order_ref: 'ORD-1', now: at });
  use(old, 16, '2025-11-20T09:00:00.000Z');
  use(old, 2, '2025-12-10T09:00:00.000Z');
  use(old, 1, '2026-01-02T09:00:00.000Z');
  const oldOrd = Orders.createEmpty({ now: '2025-11-01T08:00:00.000Z', app_version: 't' });
  const arch = (doc, m2, at) => Object.assign(Orders.createOrder(doc, { customer: 'Hala', m2 }, { now: '2025-11-02T08:00:00.000Z' }), { archived_at: at });
  arch(oldOrd, 1, '2025-12-20T10:00:00.000Z');
  arch(oldOrd, 2, '2026-01-02T10:00:00.000Z');
  const live = Stock.closeYear(old, { year: 2025, newYear: 2026, now: '2026-01-03T10:00:00.000Z', app_version: 't' }).next;
  const liveOrd = Orders.closeYear(oldOrd, { year: 2025, newYear: 2026, now: '2026-01-03T10:00:00.000Z', app_version: 't' }).next;
  use(old, 8, '2026-01-05T09:00:00.000Z');
  arch(oldOrd, 4, '2026-01-05T10:00:00.000Z');
  use(live, 4, '2026-01-10T09:00:00.000Z');
  use(live, 32, '2026-01-02T12:00:00.000Z');
  arch(liveOrd, 8, '2026-01-15T10:00:00.000Z');
  arch(liveOrd, 16, '2026-01-02T12:00:00.000Z');
  window.__closed = { stock: Stock.encode(old), orders: Orders.encode(oldOrd), liveOrd };
  return live;
}

/**
 * The closed shop on the page: the live files open, the 2025 archive in the
 * year folder (`orders` replaces its orders text). With `hold` the year
 * folder answers only after `window.__yrRelease()`.
 */
async function useClosed({ orders = null, hold = false } = {}) {
  await page.evaluate(() => Object.assign(OR, { period: 'this', from: '', to: '' }));
  await useStock(page, closedShop, { section: 'reports' });
  await page.evaluate(async ([orders, hold]) => {
    const fx = window.bvTestFault.faultAdapter({
      'years/stock-2025.bvstock': __closed.stock, 'years/orders-2025.bvorders': orders || __closed.orders,
    }, null, { paths: { file: 'stock.bvstock', backupsDir: 'years' } });
    let gate = Promise.resolve();
    window.__yrRelease = () => {};
    if (hold) gate = new Promise((r) => { window.__yrRelease = r; });
    for (const op of ['read', 'list']) {
      const real = fx.adapter[op];
      fx.adapter[op] = (path) => gate.then(() => real(path));
    }
    window.__yfx = fx;
    Object.assign(YEARS, { adapter: fx.adapter, list: null, docs: {}, view: null });
    YRP.failedAt = 0;
    Object.assign(ORD, { status: 'ok', data: __closed.liveOrd, viewBk: null });
    document.querySelectorAll('.bv-flash').forEach((f) => f.remove());
  }, [orders, hold]);
}

/** A report once the list and the archives it needs are read, as the screens get it after their redraws. */
const settled = (kind, from, to) => page.evaluate(async ([kind, from, to]) => {
  for (let i = 0; i < 3 && yrReportPending(from, to); i++) {
    yrReport(kind, from, to);
    await (YRP.listing || YRP.loading);
  }
  const r = yrReport(kind, from, to);
  return r && JSON.parse(JSON.stringify(r));
}, [kind, from, to]);

const archiveReads = () => page.evaluate(() => __yfx.calls.filter((c) => c.op === 'read').map((c) => c.path));

test('December to January counts the archive up to the close and the live files after it, reading the archive once', async () => {
  await useClosed();
  const stock = await settled('stock', '2025-12-01', '2026-01-31');
  assert.deepEqual([stock.slabsConsumed, stock.m2Consumed, stock.years], [2 + 1 + 4, 42, [2025]]);
  const orders = await settled('orders', '2025-12-01', '2026-01-31');
  assert.deepEqual([orders.count, orders.m2, orders.years], [3, 1 + 2 + 8, [2025]]);
  // Each file alone, cut at the close.
  assert.equal((await settled('stock', '2025-12-01', '2025-12-31')).slabsConsumed, 2);
  assert.equal((await settled('stock', null, null)).slabsConsumed, 16 + 2 + 1 + 4);
  assert.deepEqual(await archiveReads(), ['years/stock-2025.bvstock', 'years/orders-2025.bvorders']);

  // The stock reports screen and the orders report show the merged figures and the years they hold.
  await page.evaluate(() => {
    Object.assign(OR, { period: 'custom', from: '2025-12-01', to: '2026-01-31' });
    ORD.rp = { from: '2025-12-01', to: '2026-01-31' };
    skRender();
  });
  assert.equal(await page.locator('.rp-fig[data-k="rp_slabs"] b').textContent(), '7');
  assert.match(await page.locator('.rp-years').textContent(), /^Includes the year archives: 2025 — /);
  const od = await page.evaluate(() => odReportHtml(ORD.data));
  assert.match(od, /Includes the year archives: 2025/);
  assert.doesNotMatch(od, /rp-loading/);
  assert.equal((await archiveReads()).length, 2, 'no second read in the same run');
  await page.evaluate(() => Object.assign(OR, { period: 'this', from: '', to: '' }));
  assert.deepEqual(page.errors, []);
});

test('while the archives load the screens say so, and redraw with the merged figures once they are read', async () => {
  await useClosed({ hold: true });
  await page.evaluate(() => {
    Object.assign(OR, { period: 'custom', from: '2025-12-01', to: '2026-01-31' });
    ORD.rp = { from: '2025-12-01', to: '2026-01-31' };
    skRender();
  });
  assert.equal(await page.locator('.rp-loading').textContent(), 'Loading the past-year archives for this range…');
  assert.match(await page.evaluate(() => odReportHtml(ORD.data)), /Loading the past-year archives for this range…/);
  await page.evaluate(() => window.__yrRelease());
  await page.locator('.rp-years').waitFor();
  assert.equal(await page.locator('.rp-loading').count(), 0);
  assert.equal(await page.locator('.rp-fig[data-k="rp_slabs"] b').textContent(), '7');
  await page.evaluate(() => Object.assign(OR, { period: 'this', from: '', to: '' }));
});

test('the years a range needs: closed local years inside it, none while a year is on view', async () => {
  await useClosed();
  const cases = [
    // [local years, view, from, to, wanted]
    [[2026, 2025, 2024, 2022], null, '2025-06-01', '2026-01-31', [2025]],
    [[2026, 2025, 2024, 2022], null, null, '2024-12-31', [2022, 2024]],
    [[2026, 2025, 2024, 2022], null, '2023-01-01', null, [2024, 2025]],
    [[2025], null, '2026-02-01', '2026-02-28', []],
    [null, null, '2025-12-01', '2026-01-31', null],
    [[2025, 2024], 2024, '2024-01-01', '2026-01-31', []],
  ];
  for (const [list, view, from, to, want] of cases) {
    const got = await page.evaluate(([list, view, from, to]) => {
      Object.assign(YEARS, { list, view, docs: {} });
      const years = yrReportYears(from, to);
      YEARS.view = null;
      return years;
    }, [list, view, from, to]);
    assert.deepEqual(got, want, `${JSON.stringify(list)} ${view} ${from} → ${to}`);
  }
  // A range inside the live year merges nothing: the live report alone.
  await useClosed();
  assert.equal(await settled('stock', '2026-02-01', '2026-02-28'), null);
  assert.deepEqual(await archiveReads(), []);
});

test('an unreadable archive is left out of the report with one message in the run', async () => {
  await useClosed({ orders: 'BVORDERS1 not an orders file' });
  assert.equal(await settled('stock', '2025-12-01', '2026-01-31'), null, 'the live report alone');
  const flashes = () => page.evaluate(() => [...document.querySelectorAll('.bv-flash')].map((f) => f.textContent));
  assert.deepEqual(await flashes(), ['The 2025 archive could not be read, so it is left out of the period report.']);
  const reads = (await archiveReads()).length;
  assert.equal(await settled('orders', '2025-12-01', '2026-01-31'), null);
  assert.equal(await page.evaluate(() => yrReportPending('2025-12-01', '2026-01-31')), false);
  assert.deepEqual([(await flashes()).length, (await archiveReads()).length], [1, reads]);
  assert.deepEqual(page.errors, []);
});

test('a year folder that cannot be listed ends the loading note and is not asked again at every drawing', async () => {
  await useClosed();
  await page.evaluate(() => {
    __yfx.adapter.list = () => { __yfx.calls.push({ op: 'list' }); return Promise.reject(Object.assign(new Error('E_READ'), { code: 'E_READ' })); };
    Object.assign(OR, { period: 'custom', from: '2025-12-01', to: '2026-01-31' });
    skRender();
  });
  await page.waitForFunction(() => !YRP.listing);
  assert.equal(await page.locator('.rp-loading').count(), 0);
  await page.evaluate(() => { skRender(); skRender(); });
  assert.equal(await page.evaluate(() => __yfx.calls.filter((c) => c.op === 'list').length), 1);
  assert.equal(await page.locator('.rp-fig[data-k="rp_slabs"] b').count(), 1, 'the live report stands');
  await page.evaluate(() => Object.assign(OR, { period: 'this', from: '', to: '' }));
  assert.deepEqual(page.errors, []);
});
