// Numbering of the backups made within one clock second, and the bounded
// search for a free name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadStock } from '../../lib/stock-page.mjs';
import { faultAdapter } from '../../lib/fault-adapter.mjs';

const { STK } = loadStock();

// A small file kind whose version is its number of items.
const kind = STK.envelope('BVTEST1', {
  validate: (d) => ({ ok: !!d && d.schema === 1 && Array.isArray(d.items), errors: [{ code: 'E_TEST' }] }),
  migrate: () => [],
  counts: (d) => ({ items: d.items.length }),
});
const clock = () => new Date(2026, 2, 10, 15, 30, 0); // local time, never moving
const version = (v) => ({ schema: 1, items: Array.from({ length: v }, (_, i) => 'slab ' + i), meta: {} });
const versionOf = (text) => kind.decode(text).doc.items.length;

test('thirteen saves in one second keep the ten newest versions, the latest sorted first', async () => {
  for (const [prefix, ext] of [['stock', '.bvstock'], ['orders', '.bvorders']]) {
    const mem = STK.memoryAdapter({});
    const store = STK.createStore(mem, { codec: { ...kind, prefix, ext }, now: clock });
    const made = [];
    for (let v = 1; v <= 13; v++) made.push((await store.save(version(v))).backup.name);
    // Each number is above every number of the second already there.
    assert.deepEqual(made.slice(1, 4), [`${prefix}-20260310-153000${ext}`, `${prefix}-20260310-153000-1${ext}`,
      `${prefix}-20260310-153000-2${ext}`], prefix);
    assert.equal(made[12], `${prefix}-20260310-153000-11${ext}`, prefix);
    const kept = await store.listBackups();
    assert.equal(kept[0], made[12], prefix + ': the latest backup sorts first');
    assert.deepEqual([...kept].map((n) => versionOf(mem.read('backups/' + n))), [12, 11, 10, 9, 8, 7, 6, 5, 4, 3], prefix);
  }
});

test('storage that answers every backup name as present gets a coded refusal and keeps the live file', async () => {
  const live = kind.encode(version(1));
  const f = faultAdapter({ 'stock.bvstock': live });
  let asked = 0;
  // Bounded here only so that an endless search fails the test instead of hanging it.
  const read = (path) => (!path.startsWith('backups/') ? f.adapter.read(path)
    : ++asked > 100000 ? Promise.reject(Object.assign(new Error('endless'), { code: 'E_TEST_ENDLESS' })) : Promise.resolve('taken'));
  const store = STK.createStore({ ...f.adapter, read }, { codec: { ...kind, prefix: 'stock', ext: '.bvstock' }, now: clock });
  await assert.rejects(store.save(version(2)), (e) => {
    assert.equal(e.code, 'E_BACKUP_NAME_TAKEN');
    assert.match(e.detail, /^stock-20260310-153000-\d+\.bvstock$/);
    return true;
  });
  assert.equal(f.files.get('stock.bvstock'), live);
  assert.deepEqual(f.calls.filter((c) => c.op === 'write'), [], 'nothing written');
});
