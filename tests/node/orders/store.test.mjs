// The orders file store: the stock module's store with the orders codec,
// run through a short fault harness. Each fault kind is placed at call
// k = 1, 2, … of each operation until the operation completes without
// reaching it; whatever happens, the next load opens the last save reported
// as done (or the one in flight), or the damaged-file road offers a backup
// of it, earlier backups stay byte for byte, and a refused save leaves the
// document as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inZones, workshop, plain } from './kit.mjs';
import { faultAdapter, FAULT_KINDS } from '../../lib/fault-adapter.mjs';

inZones(import.meta.url, ({ OM }) => {
  const PATHS = { file: 'orders.bvorders', backupsDir: 'backups-orders' };
  const LIVE = PATHS.file;
  const NOW = new Date(2026, 2, 10, 15, 30, 0);
  const newStore = (adapter) => OM.createStore(adapter, { now: () => new Date(NOW) });
  const canon = (v) => JSON.stringify(v, (k, x) => (x && typeof x === 'object' && !Array.isArray(x)
    ? Object.fromEntries(Object.keys(x).sort().map((key) => [key, x[key]])) : x));
  const docOfText = (text) => {
    const r = OM.decode(text);
    return r.ok ? canon(plain(r.doc)) : null;
  };
  const makeDoc = (customer) => {
    const { doc, order } = workshop(OM);
    order({ customer, notes: 'مطبخ', m2: 3.25 });
    return plain(doc);
  };
  const damage = (text) => {
    const [l1, l2, l3] = text.split('\n');
    return [l1, l2, (l3[0] === 'A' ? 'B' : 'A') + l3.slice(1), ''].join('\n');
  };

  const D0 = makeDoc('first');
  const BACKUP = 'orders-20260310-140000.bvorders';
  const LIVES = { 'no file': undefined, 'valid file': OM.encode(D0), 'corrupt file': damage(OM.encode(D0)) };
  const STATES = [];
  for (const [live, text] of Object.entries(LIVES))
    for (const withBackup of [false, true]) {
      const files = new Map();
      if (text !== undefined) files.set(LIVE, text);
      if (withBackup) files.set(PATHS.backupsDir + '/' + BACKUP, OM.encode(makeDoc('backup')));
      STATES.push({ name: live + (withBackup ? ', 1 backup' : ', no backup'), files, live: text });
    }

  const stamped = (d) => ({ ...d, meta: { ...d.meta, updated_at: NOW.toISOString(), app_version: '9.9.9' } });
  const D1 = makeDoc('second');
  const D2 = OM.encode(makeDoc('third'));
  const OPS = [
    { name: 'load', writes: undefined, run: (s) => s.load() },
    { name: 'save', writes: canon(stamped(D1)), doc: D1, run: (s, d) => s.save(d, '9.9.9') },
    { name: 'save of an invalid document', doc: { schema: 3, meta: {} }, refused: 'E_ENCODE_INVALID', run: (s, d) => s.save(d, '9.9.9') },
    { name: 'importText', writes: docOfText(D2), run: (s) => s.importText(D2, { confirmed: true }) },
  ];

  async function runOnce(st, op, fault) {
    const f = faultAdapter(st.files, fault, { paths: PATHS });
    const d = op.doc ? structuredClone(op.doc) : undefined;
    const before = JSON.stringify(d);
    let out;
    try {
      out = { ok: true, value: await op.run(newStore(f.adapter), d) };
    } catch (error) {
      out = { ok: false, error };
    }
    return { f, out, d, before };
  }

  async function check(st, op, { f, out, d, before }, label) {
    if (!out.ok && d) assert.equal(JSON.stringify(d), before, label + ': a failed save leaves the document as it was');
    if (!f.state.dead && !f.state.reached && op.refused) assert.equal(out.error && out.error.code, op.refused, label);
    for (const [path, text] of st.files) if (path !== LIVE) assert.equal(f.files.get(path), text, label + ': ' + path + ' unchanged');
    for (const path of f.files.keys()) {
      if (path === LIVE || st.files.has(path)) continue;
      assert.match(path, /^backups-orders\/orders-20260310-153000(-\d+)?\.bvorders$/, label + ': only a new backup is a new file');
    }
    if (op.writes === undefined) {
      assert.equal(f.files.get(LIVE), st.live, label + ': live file untouched');
      return;
    }
    const prev = st.live ? docOfText(st.live) : null;
    const next = await newStore(faultAdapter(f.files, null, { paths: PATHS }).adapter).load();
    if (out.ok) {
      assert.ok(next.ok, label + ': reported done, so the next load opens it');
      assert.equal(canon(plain(next.doc)), op.writes, label + ': the next load opens what was saved');
    } else if (next.ok) {
      assert.ok([prev, op.writes].includes(canon(plain(next.doc))), label + ': the last done save or the completed write');
    } else if (next.missing) {
      assert.equal(st.live, undefined, label + ': a file that existed is never lost');
    } else if (prev) {
      const offered = next.backups.map((n) => docOfText(f.files.get(PATHS.backupsDir + '/' + n)));
      assert.ok(offered.includes(prev), label + ': a damaged file comes with a backup of the last save');
    }
  }

  test('the orders file store keeps the workshop\'s data through every fault of a short run', async (t) => {
    let cases = 0;
    for (const st of STATES)
      for (const op of OPS) {
        await check(st, op, await runOnce(st, op, null), `${st.name} / ${op.name} / no fault`);
        cases++;
        for (const kind of FAULT_KINDS)
          for (let k = 1; ; k++) {
            const run = await runOnce(st, op, { kind, at: k });
            if (!run.f.state.reached) break;
            await check(st, op, run, `${st.name} / ${op.name} / ${kind} at ${k}`);
            cases++;
          }
      }
    t.diagnostic(`fault cases run: ${cases}`);
  });

  test('a save names its backup after the orders file and opens again as it was', async () => {
    const f = faultAdapter(new Map([[LIVE, OM.encode(D0)]]), null, { paths: PATHS });
    const store = newStore(f.adapter);
    const doc = structuredClone(D1);
    const r = await store.save(doc, '9.9.9');
    assert.equal(r.backup.name, 'orders-20260310-153000.bvorders');
    assert.deepEqual(await store.listBackups(), ['orders-20260310-153000.bvorders']);
    const back = await store.load();
    assert.equal(back.ok, true);
    assert.deepEqual(plain(back.doc), doc);
    assert.equal(doc.meta.app_version, '9.9.9');
    const mem = OM.memoryAdapter();
    assert.deepEqual(plain(mem.paths), PATHS);
    await OM.createStore(mem).save(structuredClone(D0));
    assert.deepEqual(plain(OM.decode(mem.read(LIVE)).doc.orders), D0.orders);
  });
});
