import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { loadStock } from '../../lib/stock-page.mjs';
import { faultAdapter } from '../../lib/fault-adapter.mjs';

const { STK } = loadStock();

// A small file kind standing in for the stock document, so the store is
// tested apart from the stock rules.
const kind = STK.envelope('BVTEST1', {
  validate: (d) => ({ ok: !!d && d.schema === 1 && Array.isArray(d.items), errors: [{ code: 'E_TEST' }] }),
  migrate: () => [],
  counts: (d) => ({ items: d.items.length }),
});
const codec = { ...kind, prefix: 'stock', ext: '.bvstock' };
const NOW = new Date(2026, 2, 10, 15, 30, 0); // local time
const clock = () => new Date(NOW);
const doc = (n) => ({ schema: 1, items: Array.from({ length: n }, (_, i) => 'slab ' + i), meta: { app_version: 'old' } });
const store = (adapter, opts = {}) => STK.createStore(adapter, { codec, now: clock, ...opts });
const name = (y, mo, d, h, mi = 0, s = 0, dup = 0) => STK.backupName(new Date(y, mo - 1, d, h, mi, s), dup);
// Values made inside the page's context are compared through their JSON.
const plain = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));
const same = (actual, expected, msg) => assert.deepStrictEqual(plain(actual), plain(expected), msg);
const rejects = (promise, code, detail) => assert.rejects(promise, (e) => {
  assert.equal(e.code, code);
  if (detail !== undefined) assert.equal(e.detail, detail);
  return true;
});

test('backup names carry local time, a second backup in one second sorts first', () => {
  assert.equal(name(2026, 3, 10, 9, 5, 7), 'stock-20260310-090507.bvstock');
  assert.equal(STK.backupName(new Date(2026, 0, 2, 3, 4, 5), 2, 'orders', '.bvorders'), 'orders-20260102-030405-2.bvorders');
  const names = ['stock-20260310-090507.bvstock', 'stock-20260310-090507-1.bvstock', 'stock-20260310-090507-10.bvstock',
    'stock-20260311-000000.bvstock', 'kept-stock-20260312-000000.bvstock', 'x/stock-20260312-000000.bvstock',
    'stock-20260312-000000.bvstock.tmp', 'orders-20260312-000000.bvorders', 'notes.txt'];
  same(STK.sortBackups(names), ['stock-20260311-000000.bvstock', 'stock-20260310-090507-10.bvstock',
    'stock-20260310-090507-1.bvstock', 'stock-20260310-090507.bvstock']);
});

// Graded retention, counted from the newest backup of each segment.
test('retention keeps the newest, one an hour and one a day, segment by segment', () => {
  const hourly = (n) => Array.from({ length: n }, (_, i) => STK.backupName(new Date(2026, 2, 10, 15 - i, 0, 0)));
  const within = (mins, y = 2026, mo = 3, d = 10, h = 14) => Array.from({ length: mins }, (_, i) => name(y, mo, d, h, i));
  const group = (d) => within(12, 2026, 3, d, 10); // 12 backups in one hour of day d of March
  const ahead = name(2027, 6, 1, 12);
  const cases = [
    { what: '30 in one hour keep the 10 newest', names: within(30), made: name(2026, 3, 10, 14, 29), removed: 20, kept: 10 },
    { what: '72 hourly backups up to 15:00 keep 27', names: hourly(72), made: name(2026, 3, 10, 15), kept: 27 },
    { what: 'a backup dated a year ahead stays', names: [ahead, ...within(30)], made: name(2026, 3, 10, 14, 29), kept: 11,
      stays: [ahead] },
    { what: 'before a 20-day pause the older backups keep their own grades',
      names: [...within(12, 2026, 3, 30), ...group(10)], kept: 20 },
    { what: 'a fourth segment goes whole', names: [...within(12, 2026, 3, 30), ...group(10), ...within(12, 2026, 2, 18), ...within(12, 2026, 1, 29)],
      kept: 30, gone: within(12, 2026, 1, 29) },
    { what: 'a listing without the new backup removes nothing', names: within(30), made: name(2026, 3, 10, 15), kept: 30 },
  ];
  for (const c of cases) {
    const removed = STK.backupsToPrune([...c.names, 'kept-' + c.names[0], 'notes.txt'], { made: c.made });
    assert.equal(c.names.length - removed.length, c.kept, c.what);
    same(removed, STK.sortBackups(removed), c.what + ': newest first');
    for (const n of c.stays || []) assert.ok(!removed.includes(n), c.what);
    for (const n of c.gone || []) assert.ok(removed.includes(n), c.what);
    if (c.removed) same(removed, within(30).slice(0, 20).reverse(), c.what + ': the oldest go');
  }
  // Within the 72 hourly ones: 25 from the last 24 hours and the newest of the two older days.
  const kept = new Set(hourly(72));
  for (const n of STK.backupsToPrune(hourly(72))) kept.delete(n);
  assert.ok(kept.has(name(2026, 3, 8, 23)) && kept.has(name(2026, 3, 7, 23)) && kept.has(name(2026, 3, 9, 15)));
  assert.ok(!kept.has(name(2026, 3, 9, 14)));
  assert.equal(STK.backupsToPrune(within(30), { keep: 3, keepHours: 0, keepDays: 0 }).length, 27);
});

test('the first save writes no backup; each later one backs up the file before it', async () => {
  const mem = STK.memoryAdapter({});
  const s = store(mem);
  const d1 = doc(1);
  const first = await s.save(d1, { app_version: '2.0' });
  same(first.backup, { made: false, reason: 'no_existing_file' });
  assert.equal(first.bytes, mem.read('stock.bvstock').length);
  same(d1.meta, { app_version: '2.0', updated_at: NOW.toISOString() });
  const live1 = mem.read('stock.bvstock');

  const second = await s.save(doc(2));
  const third = await s.save(doc(3));
  assert.equal(second.backup.name, 'stock-20260310-153000.bvstock');
  assert.equal(second.backup.path, 'backups/stock-20260310-153000.bvstock');
  assert.equal(third.backup.name, 'stock-20260310-153000-1.bvstock');
  same(await s.listBackups(), ['stock-20260310-153000-1.bvstock', 'stock-20260310-153000.bvstock']);
  assert.equal(mem.read('backups/stock-20260310-153000.bvstock'), live1);
  const loaded = await s.load();
  same([loaded.ok, loaded.missing, loaded.doc.items.length, loaded.migrated], [true, false, 3, []]);
  assert.equal(loaded.stock, loaded.doc);
  assert.equal(kind.decode(s.exportText(loaded.doc)).doc.items.length, 3);
});

test('a save that fails leaves the document and the live file as they were', async () => {
  const live = kind.encode(doc(1));
  const cases = [
    { what: 'backup reads back different', fault: { kind: 'flipBit', at: 2 }, code: 'E_BACKUP_VERIFY',
      detail: 'stock-20260310-153000.bvstock' },
    { what: 'live file reads back cut short', fault: { kind: 'truncate', at: 3 }, code: 'E_WRITE_VERIFY', decodeCode: true },
    { what: 'live file written torn', fault: { kind: 'tearHalf', at: 2 }, code: 'E_WRITE_VERIFY', decodeCode: true },
    { what: 'the write itself fails', fault: { kind: 'failOnce', at: 7 }, code: 'E_WRITE' },
    { what: 'the file cannot be read', fault: { kind: 'failOnce', at: 1 }, code: 'E_READ' },
    { what: 'the document is invalid', fault: null, code: 'E_ENCODE_INVALID', bad: true },
  ];
  for (const c of cases) {
    const f = faultAdapter({ 'stock.bvstock': live }, c.fault);
    const d = c.bad ? { schema: 2, meta: {} } : doc(5);
    const before = JSON.stringify(d);
    await rejects(store(f.adapter).save(d), c.code, c.detail);
    // The write check names the decode code that refused the read-back.
    if (c.decodeCode) assert.match((await store(faultAdapter({ 'stock.bvstock': live }, c.fault).adapter).save(doc(5))
      .catch((e) => e)).detail, /^E_[A-Z0-9_]+$/);
    assert.equal(JSON.stringify(d), before, c.what + ': document unchanged');
    assert.equal(f.files.get('stock.bvstock'), live, c.what + ': live file unchanged');
    const backups = [...f.files.keys()].filter((k) => k.startsWith('backups/'));
    // A backup that did not verify is removed again; a verified one stays.
    for (const b of backups) assert.equal(f.files.get(b), live, c.what);
    if (c.code === 'E_BACKUP_VERIFY' || c.code === 'E_READ') assert.equal(backups.length, 0, c.what);
  }
});

test('load tells a missing file from a damaged one and from one that cannot be read', async () => {
  const backups = { 'backups/stock-20260309-100000.bvstock': kind.encode(doc(1)), 'backups/stock-20260310-100000.bvstock': 'x' };
  same(await store(STK.memoryAdapter({})).load(),
    { ok: false, missing: true, error: 'E_NO_FILE', stock: null, backups: [] });
  const good = kind.encode(doc(2));
  const [l1, l2, l3] = good.split('\n');
  for (const [what, text, error, stage] of [
    ['empty file', '', 'E_EMPTY', 'read'],
    ['damaged payload', [l1, l2, (l3[0] === 'A' ? 'B' : 'A') + l3.slice(1), ''].join('\n'), 'E_CIPHER_CORRUPT', 'cipher'],
  ]) {
    const r = await store(STK.memoryAdapter({ 'stock.bvstock': text, ...backups })).load();
    same([r.ok, r.missing, r.error, r.stage, r.stock], [false, false, error, stage, null], what);
    same(r.backups, ['stock-20260310-100000.bvstock', 'stock-20260309-100000.bvstock'], what);
    assert.ok('errors' in r && 'header' in r, what);
  }
  const unreadable = faultAdapter({ 'stock.bvstock': good }, { kind: 'failOnce', at: 1 });
  await rejects(store(unreadable.adapter).load(), 'E_READ');
  const ok = await store(STK.memoryAdapter({ 'stock.bvstock': good })).load();
  assert.equal(ok.header.counts.items, 2);
});

test('restore and import back up the live file first and refuse bad input untouched', async () => {
  const older = kind.encode(doc(1));
  const live = kind.encode(doc(2));
  const seed = {
    'stock.bvstock': live,
    'backups/stock-20260301-100000.bvstock': older,
    'backups/kept-stock-20260201-100000.bvstock': kind.encode(doc(7)),
    'backups/stock-20260302-100000.bvstock': 'damaged',
  };
  const mem = STK.memoryAdapter(seed);
  const s = store(mem);
  const r = await s.restore('stock-20260301-100000.bvstock');
  same([r.ok, r.doc.items.length, r.stock, r.from], [true, 1, r.doc, 'stock-20260301-100000.bvstock']);
  assert.equal(mem.read('stock.bvstock'), older);
  assert.equal(mem.read('backups/stock-20260310-153000.bvstock'), live);
  assert.equal((await s.restore('kept-stock-20260201-100000.bvstock')).doc.items.length, 7);
  same(await s.listKept(), ['kept-stock-20260201-100000.bvstock']);
  assert.ok(!(await s.listBackups()).some((n) => n.startsWith('kept-')));

  const refusals = [
    ['restore with a folder part', (t) => t.restore('x/stock-20260301-100000.bvstock'), 'E_BACKUP_NAME', 'x/stock-20260301-100000.bvstock', 0],
    ['restore of another name', (t) => t.restore('../stock.bvstock'), 'E_BACKUP_NAME', '../stock.bvstock', 0],
    ['restore of a damaged backup', (t) => t.restore('stock-20260302-100000.bvstock'), 'E_BACKUP_CORRUPT', 'E_MAGIC', 1],
    ['restore of a missing backup', (t) => t.restore('stock-20260303-100000.bvstock'), 'E_BACKUP_CORRUPT', 'E_EMPTY', 1],
    ['import without confirmation', (t) => t.importText(older), 'E_IMPORT_NOT_CONFIRMED', null, 0],
    ['import of a damaged file', (t) => t.importText('BVTEST1\n', { confirmed: true }), 'E_IMPORT_INVALID', 'E_HEADER', 0],
  ];
  for (const [what, op, code, detail, reads] of refusals) {
    const f = faultAdapter(seed);
    await rejects(op(store(f.adapter)), code, detail);
    same(f.calls.map((c) => c.op), Array(reads).fill('read'), what + ': calls');
    assert.deepEqual(f.files, new Map(Object.entries(seed)), what);
  }
  const imp = await store(STK.memoryAdapter(seed)).importText(older, { confirmed: true });
  same([imp.ok, imp.doc.items.length, imp.backup.made], [true, 1, true]);
});

test('names and retention read the same under other time zones', { skip: !!process.env.BV_TZ_CHILD }, () => {
  const file = fileURLToPath(import.meta.url);
  // The child reports on its own, not through this runner.
  const { NODE_TEST_CONTEXT, ...env } = process.env;
  for (const TZ of ['America/Santiago', 'Asia/Riyadh']) {
    // A failing test makes the child exit non-zero, which throws here.
    const out = execFileSync(process.execPath, ['--test', '--test-reporter=tap', file],
      { env: { ...env, TZ, BV_TZ_CHILD: '1' }, encoding: 'utf8' });
    assert.match(out, /# pass 6\n# fail 0\n/m, TZ);
  }
});
