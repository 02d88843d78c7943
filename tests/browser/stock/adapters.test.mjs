// The browser adapter over the page's own indexed database: what it keeps
// survives a reload, folders list only their own entries, and a failing
// transaction is a coded error that names the operation and the key.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, servePage, openPage } from '../../lib/browser.mjs';

let browser;
let server;
before(async () => { browser = await launch(); server = await servePage(); });
after(async () => { await browser.close(); await server.close(); });

test('the indexed database "bvpro-stock" keeps the files across a reload', async () => {
  const page = await openPage(browser, server.url + 'brelvano-standalone.html');
  await page.waitForFunction(() => typeof stockAdapterWeb === 'function');
  const first = await page.evaluate(async () => {
    const A = stockAdapterWeb();
    const never = await A.read('stock.bvstock');
    await A.write('stock.bvstock', 'S1');
    await A.write('backups/stock-20261214-100000.bvstock', 'B1');
    await A.write('backups-orders/orders-20261214-100000.bvorders', 'O1');
    await A.write('empty.bvstock', null);
    await A.remove('never.bvstock');
    const dbs = (await indexedDB.databases()).map((d) => [d.name, d.version]);
    return { never, empty: await A.read('empty.bvstock'), list: await A.list('backups'), dbs };
  });
  assert.deepEqual(first, { never: null, empty: '', list: ['stock-20261214-100000.bvstock'], dbs: [['bvpro-stock', 1]] });
  await page.reload();
  await page.waitForFunction(() => typeof stockAdapterWeb === 'function');
  const again = await page.evaluate(async () => {
    const A = stockAdapterWeb();
    const live = await A.read('stock.bvstock');
    await A.remove('backups/stock-20261214-100000.bvstock');
    return { live, list: await A.list('backups'), orders: await A.list('backups-orders') };
  });
  assert.deepEqual(again, { live: 'S1', list: [], orders: ['orders-20261214-100000.bvorders'] });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a failing write is E_IDB naming the key; a failing read is E_READ after the retries', async () => {
  const page = await openPage(browser, server.url + 'brelvano-standalone.html');
  await page.waitForFunction(() => typeof stockAdapterWeb === 'function');
  const r = await page.evaluate(async () => {
    const waits = [];
    ioSleep = (ms) => { waits.push(ms); return Promise.resolve(); };
    const A = stockAdapterWeb();
    await A.write('stock.bvstock', 'S1');
    const put = IDBObjectStore.prototype.put;
    const get = IDBObjectStore.prototype.get;
    IDBObjectStore.prototype.put = function () { throw new DOMException('disk is full', 'QuotaExceededError'); };
    IDBObjectStore.prototype.get = function () { throw new DOMException('gone', 'UnknownError'); };
    const w = await A.write('stock.bvstock', 'abc').then(() => null, (e) => ({ code: e.code, message: e.message, shown: stockErrText(e) }));
    const rd = await A.read('stock.bvstock').then(() => null, (e) => ({ code: e.code, path: e.path }));
    IDBObjectStore.prototype.put = put;
    IDBObjectStore.prototype.get = get;
    return { w, rd, waits, still: await A.read('stock.bvstock') };
  });
  assert.deepEqual(r.w, {
    code: 'E_IDB',
    message: 'IndexedDB · write · stock.bvstock (3 chars) · QuotaExceededError — disk is full',
    shown: r.w.shown,
  });
  assert.match(r.w.shown, /give support this code: DB-14$/);
  assert.deepEqual(r.rd, { code: 'E_READ', path: 'stock.bvstock' });
  assert.deepEqual(r.waits, [150, 300, 600, 1200]);
  assert.equal(r.still, 'S1');
  await page.context().close();
});
