// The live stock file's helpers shared with the orders file and the year
// files: backup names, the write policy, and putting content back into the
// object that screens hold.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadService } from '../../lib/stock-service.mjs';
import { hostStandIn } from '../../lib/host-fs-stand-in.mjs';

const plain = (v) => JSON.parse(JSON.stringify(v ?? null));

test('backup names: labels, future-dated ones, and "the latest" meaning the latest real one', () => {
  const svc = loadService();
  svc.run('Date.now = () => new Date(2026, 11, 15, 9, 0, 0).getTime()');
  const labels = [
    ['stock-20261214-100512.bvstock', '2026-12-14 10:05'],
    ['kept-stock-20261214-100512-2.bvstock', '2026-12-14 10:05'],
    ['orders-20261201-000000.bvorders', '2026-12-01 00:00'],
    ['notes.txt', 'notes.txt'],
  ];
  for (const [name, want] of labels) assert.equal(svc.run(`stkBkLabel(${JSON.stringify(name)})`), want, name);
  const future = [
    ['stock-20261216-090000.bvstock', false], // exactly one day ahead
    ['stock-20261216-090001.bvstock', true],
    ['kept-stock-20270301-120000.bvstock', true],
    ['stock-20261215-080000.bvstock', false],
    ['notes.txt', false],
  ];
  for (const [name, want] of future) assert.equal(svc.run(`stkBkFuture(${JSON.stringify(name)})`), want, name);
  const list = ['stock-20270301-120000.bvstock', 'stock-20261216-090001.bvstock', 'stock-20261214-100000.bvstock', 'stock-20261213-100000.bvstock'];
  assert.deepEqual(plain(svc.run(`stkBkRealFirst(${JSON.stringify(list)})`)),
    [list[2], list[3], list[0], list[1]]);
});

test('stockRevert and stkSwap put content into the object screens hold', () => {
  const svc = loadService();
  const r = svc.run(`(() => {
    const held = { a: 1, gone: true };
    STOCK.data = held;
    stockRevert({ a: 0, b: [1] });
    const revertSame = STOCK.data === held && JSON.stringify(held);
    const other = { x: 1 };
    stockRevert({ x: 2 }, other);
    STOCK.data = null;
    const snap = { fresh: 1 };
    stockRevert(snap);
    const noneOpen = STOCK.data === snap;
    const X = { data: held };
    stkSwap(X, { c: 3 });
    const swapSame = X.data === held && JSON.stringify(held);
    const Y = { data: null };
    const doc = { d: 4 };
    stkSwap(Y, doc);
    return { revertSame, other: other.x, noneOpen, swapSame, into: Y.data === doc };
  })()`);
  assert.deepEqual(plain(r), { revertSame: '{"a":0,"b":[1]}', other: 2, noneOpen: true, swapSame: '{"c":3}', into: true });
});

test('who may write: only the desktop, never during a backup view, and the extension point has the last word', () => {
  const svc = loadService();
  assert.equal(svc.run('stockWritable()'), false, 'browser');
  svc.win.BrelvanoHost = hostStandIn().BrelvanoHost;
  assert.equal(svc.run('stockWritable()'), true, 'desktop');
  svc.run('STOCK.viewBk = { mem: true }');
  assert.equal(svc.run('stockWritable()'), false, 'backup view');
  svc.run('STOCK.viewBk = null; globalThis.__yearOnView = false; bvOn("stock:writable", "years", () => (__yearOnView ? false : undefined))');
  assert.equal(svc.run('stockWritable()'), true, 'no answer from the step');
  svc.run('__yearOnView = true');
  assert.equal(svc.run('stockWritable()'), false, 'a closed year on view');
});

test('a file migrated from an older form is saved once at opening, on a writing device', async () => {
  const svc = loadService();
  const host = hostStandIn();
  svc.win.BrelvanoHost = host.BrelvanoHost;
  const st = await svc.run(`(async () => {
    const store = stockStore();
    const real = store.load;
    let n = 0;
    store.load = async () => { const r = await real(); if (r.ok) r.migrated = ['x']; return r; };
    await store.adapter.write('stock.bvstock', Brelvano.Stock.encode(Brelvano.Stock.createEmpty({ app_version: 'old' })));
    const loaded = [];
    bvOn('stock:loaded', 'years', () => { loaded.push(STOCK.status); });
    await stockLoad();
    return { status: STOCK.status, loaded, backups: STOCK.backups.length, where: STOCK.wherePath };
  })()`);
  assert.deepEqual(plain(st), { status: 'ok', loaded: ['ok'], backups: 1, where: '/home/shop/.local/share/brelvano' });
  assert.ok(host.files.get('stock.bvstock').length > 0);
});
