// Storage adapters: a file or folder that cannot be read is never reported
// as missing; short locks pass within the retries; each platform's adapter
// answers the same contract.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadService } from '../../lib/stock-service.mjs';
import { hostStandIn } from '../../lib/host-fs-stand-in.mjs';
import { capacitorStandIn } from '../../lib/capacitor-stand-in.mjs';

const plain = (v) => JSON.parse(JSON.stringify(v ?? null));

/** The service with a desktop host stand-in; `A` is its stock adapter. */
function desktop(files, opts) {
  const svc = loadService({ lang: 'en' });
  const host = hostStandIn(files, opts);
  svc.win.BrelvanoHost = host.BrelvanoHost;
  const A = svc.run('stockAdapter()');
  return { svc, host, A };
}

function phone(files, opts) {
  const svc = loadService({ lang: 'en' });
  const cap = capacitorStandIn(files, opts);
  svc.win.Capacitor = cap.Capacitor;
  const A = svc.run('stockAdapter()');
  return { svc, cap, A };
}

const failure = async (p) => {
  try {
    await p;
  } catch (e) {
    return { code: e.code, path: e.path };
  }
  return 'resolved';
};

test('each environment gets its adapter, and the store takes the adapter\'s kind', () => {
  const kinds = [];
  for (const [env, want] of [['desktop', 'desktop'], ['desktop without files', 'desktop'], ['phone', 'cap'],
    ['phone without its file plugin', 'web'], ['browser', 'web']]) {
    const svc = loadService();
    if (env.startsWith('desktop')) svc.win.BrelvanoHost = hostStandIn({}, { withFs: env === 'desktop' }).BrelvanoHost;
    if (env === 'phone') svc.win.Capacitor = capacitorStandIn().Capacitor;
    if (env === 'phone without its file plugin') svc.win.Capacitor = { isNativePlatform: () => true, Plugins: {} };
    assert.equal(svc.run('STOCK.adapterKind'), 'web', 'before the first use');
    svc.run('stockStore()');
    kinds.push([env, svc.run('STOCK.adapterKind'), svc.run('stockAdapter({file: "orders.bvorders", backupsDir: "backups-orders"}).paths.backupsDir')]);
    assert.equal(svc.run('stockStore() === stockStore()'), true, 'one store per run');
    assert.equal(svc.run('stockAdapter().kind'), want, env);
  }
  assert.deepEqual(kinds.map((k) => k[2]), Array(5).fill('backups-orders'));
  assert.deepEqual(plain(loadService().run('stockAdapter().paths')), { file: 'stock.bvstock', backupsDir: 'backups' });
});

test('desktop first start: nothing exists, and the first write makes the folders', async () => {
  const { host, A, svc } = desktop();
  assert.equal(await A.read('stock.bvstock'), null);
  assert.deepEqual(plain(await A.list('backups')), []);
  await A.write('stock.bvstock', 'S1');
  assert.ok(host.dirs.has('backups'), 'backups folder made');
  assert.equal(host.files.get('stock.bvstock'), 'S1');
  await A.write('backups/stock-20260310-090000.bvstock', 'S0');
  assert.equal(host.calls.filter((c) => c.op === 'mkdir').length, 1, 'the folder is made once per adapter');
  assert.equal(await A.read('stock.bvstock'), 'S1');
  host.dirs.add('backups/sub');
  assert.deepEqual(plain(await A.list('backups')), ['stock-20260310-090000.bvstock'], 'sub-folders left out');
  assert.equal(await A.where(), '/home/shop/.local/share/brelvano');
  assert.deepEqual(plain(svc.waits), []);
});

test('desktop: a short lock passes silently; a long one, or a failing check, is E_READ and never null', async () => {
  const cases = [
    { fail: ['readTextFile', 3], want: 'S', waits: [150, 300, 600] },
    { fail: ['readTextFile', 5], want: { code: 'E_READ', path: 'stock.bvstock' }, waits: [150, 300, 600, 1200] },
    { fail: ['exists', 5], want: { code: 'E_READ', path: 'stock.bvstock' }, waits: [150, 300, 600, 1200] },
    { fail: ['exists', 1], want: 'S', waits: [150] },
  ];
  for (const c of cases) {
    const { host, A, svc } = desktop({ 'stock.bvstock': 'S' });
    host.fail(...c.fail);
    const got = typeof c.want === 'string' ? await A.read('stock.bvstock') : await failure(A.read('stock.bvstock'));
    assert.deepEqual(plain(got), c.want, c.fail.join(' '));
    assert.deepEqual(plain(svc.waits), c.waits, c.fail.join(' '));
  }
  // A folder that exists but cannot be listed, and one whose check fails.
  for (const op of ['readDir', 'exists']) {
    const { host, A } = desktop({ 'backups/stock-20260310-090000.bvstock': 'B' });
    host.fail(op, 5);
    assert.deepEqual(await failure(A.list('backups')), { code: 'E_READ', path: 'backups' }, op);
  }
});

test('desktop writes: retried, failures coded, a failed folder is made again; remove never fails', async () => {
  const { host, A, svc } = desktop();
  host.fail('mkdir', 5);
  assert.deepEqual(await failure(A.write('stock.bvstock', 'S')), { code: 'E_IO', path: undefined }, 'the host\'s own error');
  assert.equal(host.files.has('stock.bvstock'), false);
  host.fail('writeTextFile', 2);
  await A.write('stock.bvstock', null);
  assert.equal(host.files.get('stock.bvstock'), '', 'an absent text is the empty text');
  assert.deepEqual(plain(svc.waits.slice(-2)), [150, 300]);
  host.BrelvanoHost.fs.writeTextFile = () => Promise.reject('disk full');
  assert.deepEqual(await failure(A.write('stock.bvstock', 'S')), { code: 'E_WRITE', path: undefined }, 'a bare text');
  await A.remove('missing.bvstock');
  host.fail('remove', 1);
  await A.remove('stock.bvstock');
  assert.equal(host.files.has('stock.bvstock'), true);
  host.BrelvanoHost.path.appDataDir = () => Promise.reject(new Error('no'));
  assert.equal(await A.where(), null);
});

test('desktop without its file service: the stock file opens as an error the user sees, never browser storage', async () => {
  const { svc } = desktop({}, { withFs: false });
  const st = await svc.run('stockLoad().then((s) => ({ status: s.status, error: s.error, readFail: s.readFail, kind: s.adapterKind }))');
  assert.equal(st.status, 'error');
  assert.equal(st.readFail, false);
  assert.equal(st.kind, 'desktop');
  assert.match(st.error, /file service is not available.*\[ST-99\]$/);
  svc.run('STOCK.status = "ok"; STOCK.data = Brelvano.Stock.createEmpty({})');
  assert.deepEqual(await failure(svc.run('stockSave()')), { code: 'E_HOST_FS', path: undefined });
});

test('phone: a missing file answers at once; other failures are retried; entries of both shapes are listed', async () => {
  for (const missingAs of ['code', 'message']) {
    const { A, svc } = phone({}, { missingAs });
    assert.equal(await A.read('stock.bvstock'), null, missingAs);
    assert.deepEqual(plain(await A.list('backups')), [], missingAs);
    assert.deepEqual(plain(svc.waits), [], 'a first start waits for nothing');
  }
  const { A, cap, svc } = phone({ 'stock.bvstock': 'S' });
  cap.fail('readFile', 2);
  assert.equal(await A.read('stock.bvstock'), 'S');
  assert.deepEqual(plain(svc.waits), [150, 300]);
  cap.fail('readFile', 5);
  assert.deepEqual(await failure(A.read('stock.bvstock')), { code: 'E_READ', path: 'stock.bvstock' });
  // A locked file that turns out missing on a later try.
  cap.fail('readFile', 1);
  assert.equal(await A.read('nothing.bvstock'), null);
  cap.fail('readdir', 5);
  assert.deepEqual(await failure(A.list('backups')), { code: 'E_READ', path: 'backups' });
  await A.write('backups/stock-20260310-090000.bvstock', 'B');
  await A.write('backups/stock-20260310-090001.bvstock', 'C');
  assert.deepEqual(plain(await A.list('backups')).sort(), ['stock-20260310-090000.bvstock', 'stock-20260310-090001.bvstock']);
  cap.fail('writeFile', 5);
  assert.deepEqual(await failure(A.write('stock.bvstock', 'X')), { code: undefined, path: undefined });
  assert.equal(cap.files.get('stock.bvstock'), 'S');
  cap.Capacitor.Plugins.Filesystem.writeFile = () => Promise.reject('no space');
  assert.equal((await failure(A.write('stock.bvstock', 'X'))).code, 'E_WRITE');
  await A.remove('nothing.bvstock');
  await A.remove('stock.bvstock');
  assert.equal(await A.read('stock.bvstock'), null);
});

test('browser without a database: memory for the page\'s life, and a folder lists only its own entries', async () => {
  const svc = loadService();
  const A = svc.run('stockAdapterWeb()');
  assert.equal(A.kind, 'web');
  assert.equal(await A.read('stock.bvstock'), null, 'a key never written is null, not empty text');
  await A.write('stock.bvstock', null);
  assert.equal(await A.read('stock.bvstock'), '');
  await A.write('backups/stock-20260310-090000.bvstock', 'B');
  await A.write('backups-orders/orders-20260310-090000.bvorders', 'O');
  assert.deepEqual(plain(await A.list('backups')), ['stock-20260310-090000.bvstock']);
  assert.deepEqual(plain(await A.list('years')), []);
  await A.remove('backups/stock-20260310-090000.bvstock');
  await A.remove('never.bvstock');
  assert.deepEqual(plain(await A.list('backups')), []);
  // The store over it finds the backups it made.
  const r = await svc.run(`(async () => {
    const store = Brelvano.Stock.createStore(stockAdapterWeb());
    const doc = Brelvano.Stock.createEmpty({});
    await store.save(doc); await store.save(doc);
    return (await store.listBackups()).length;
  })()`);
  assert.equal(r, 1);
});

test('ioRetry: five tries with doubling waits, the last error kept', async () => {
  const svc = loadService();
  const r = await svc.run(`(async () => {
    let n = 0;
    const ok = await ioRetry(() => { if (++n < 4) throw new Error('busy ' + n); return 'done ' + n; });
    let m = 0, last = null;
    try { await ioRetry(async () => { throw new Error('busy ' + ++m); }); } catch (e) { last = e.message; }
    return { ok, m, last, waits: __waits.slice() };
  })()`);
  assert.deepEqual(plain(r), { ok: 'done 4', m: 5, last: 'busy 5', waits: [150, 300, 600, 150, 300, 600, 1200] });
});
