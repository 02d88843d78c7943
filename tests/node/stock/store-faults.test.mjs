// Fault injection over every call of every store operation: for each start
// state, each operation and each fault kind, the fault is placed at call
// k = 1, 2, … of its kind until the operation completes without reaching it.
// Every case must keep the shop's data: the last save reported as done (or
// the one in flight, when it completed) is what the next load opens, or the
// damaged-file road offers a backup that decodes to it; backups that existed
// stay byte for byte unless retention meant to prune them; a refused
// operation leaves the document and the files as they were; success is
// reported only after the read-back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadStock } from '../../lib/stock-page.mjs';
import { faultAdapter, FAULT_KINDS } from '../../lib/fault-adapter.mjs';

const { STK } = loadStock();

// The stock file itself: the store's default codec and real stock documents.
const codec = { encode: STK.encode, decode: STK.decode, prefix: 'stock', ext: '.bvstock' };
const makeDoc = (v) => STK.createEmpty({ now: new Date(Date.UTC(2026, 0, 1)), app_version: 'v' + v,
  settings: { actor_name: 'رخام ' + v } });

const LIVE = 'stock.bvstock';
const DIR = 'backups';
const NOW = new Date(2026, 2, 10, 15, 30, 0);
const APP_VERSION = '9.9.9';
const newStore = (adapter) => STK.createStore(adapter, { now: () => new Date(NOW) });
const docOfText = (text) => {
  const r = codec.decode(text);
  return r.ok ? canon(r.stock) : null;
};
const canon = (v) => JSON.stringify(v, (k, x) => (x && typeof x === 'object' && !Array.isArray(x)
  ? Object.fromEntries(Object.keys(x).sort().map((key) => [key, x[key]])) : x));
const damage = (text) => {
  const [l1, l2, l3] = text.split('\n');
  return [l1, l2, (l3[0] === 'A' ? 'B' : 'A') + l3.slice(1), ''].join('\n');
};

// ---- start states
const D0 = makeDoc(0);
const LIVE_TEXTS = { 'no file': undefined, 'empty file': '', 'valid file': codec.encode(D0), 'corrupt file': damage(codec.encode(D0)) };
const at = (h, m, s = 0) => STK.backupName(new Date(2026, 2, 10, h, m, s));
const BACKUP_SETS = {
  '0 backups': [],
  '1 backup': [at(14, 0)],
  '30 backups': Array.from({ length: 30 }, (_, i) => at(14, i)),
};
const backupTexts = new Map();
const backupText = (name) => {
  if (!backupTexts.has(name)) backupTexts.set(name, codec.encode(makeDoc('backup ' + name)));
  return backupTexts.get(name);
};

function state(liveName, setName, extra = {}) {
  const files = new Map();
  if (LIVE_TEXTS[liveName] !== undefined) files.set(LIVE, LIVE_TEXTS[liveName]);
  for (const n of [...BACKUP_SETS[setName], ...(extra.names || [])]) files.set(DIR + '/' + n, backupText(n));
  return { name: `${liveName}, ${setName}${extra.label || ''}`, files, live: LIVE_TEXTS[liveName] };
}

const STATES = [];
for (const liveName of Object.keys(LIVE_TEXTS)) for (const setName of Object.keys(BACKUP_SETS)) STATES.push(state(liveName, setName));
STATES.push(state('valid file', '1 backup', { label: ', a kept copy', names: ['kept-' + at(9, 0)] }));
STATES.push(state('corrupt file', '0 backups', { label: ', a kept copy', names: ['kept-' + at(9, 0)] }));
STATES.push(state('valid file', '0 backups', { label: ', a backup made this second', names: [STK.backupName(NOW)] }));
STATES.push(state('valid file', '1 backup', { label: ', a backup dated ahead', names: [STK.backupName(new Date(2027, 5, 1, 12, 0, 0))] }));

// ---- operations
// writes: the document the live file must hold once the operation is done.
// effects "none": the operation never changes a file.
const stamped = (d) => ({ ...d, meta: { ...d.meta, updated_at: NOW.toISOString(), app_version: APP_VERSION } });
function operations(st) {
  const names = STK.sortBackups([...st.files.keys()].filter((p) => p.startsWith(DIR + '/')).map((p) => p.slice(DIR.length + 1)));
  const kept = [...st.files.keys()].map((p) => p.slice(DIR.length + 1)).filter((n) => n.startsWith('kept-'));
  const D1 = makeDoc(1);
  const D2 = codec.encode(makeDoc(2));
  const ops = [
    { name: 'load', effects: 'none', run: (s) => s.load() },
    { name: 'listBackups', effects: 'none', run: (s) => s.listBackups() },
    { name: 'listKept', effects: 'none', run: (s) => s.listKept() },
    { name: 'exportText', effects: 'none', run: async (s) => s.exportText(makeDoc(1)) },
    { name: 'save', writes: canon(stamped(D1)), doc: D1, run: (s, d) => s.save(d, { app_version: APP_VERSION }) },
    { name: 'save of an invalid document', effects: 'backup', doc: { schema: 3, meta: {} }, refused: 'E_ENCODE_INVALID',
      run: (s, d) => s.save(d, { app_version: APP_VERSION }) },
    { name: 'backupNow', effects: 'backup', run: (s) => s.backupNow() },
    { name: 'prune', effects: 'prune', run: (s) => s.prune() },
    { name: 'restore with a folder part', effects: 'none', noCalls: true, refused: 'E_BACKUP_NAME',
      run: (s) => s.restore('x/' + at(14, 0)) },
    { name: 'importText', writes: docOfText(D2), run: (s) => s.importText(D2, { confirmed: true }) },
    { name: 'importText unconfirmed', effects: 'none', refused: 'E_IMPORT_NOT_CONFIRMED', run: (s) => s.importText(D2) },
    { name: 'importText of a damaged file', effects: 'none', refused: 'E_IMPORT_INVALID', run: (s) => s.importText(damage(D2), { confirmed: true }) },
  ];
  for (const n of [...names.slice(0, 1), ...kept])
    ops.push({ name: 'restore ' + n, writes: docOfText(st.files.get(DIR + '/' + n)), run: (s) => s.restore(n) });
  return ops;
}

// The name the store gives a backup made now, and what retention may then remove.
function backupPlan(st, op) {
  const names = [...st.files.keys()].filter((p) => p.startsWith(DIR + '/')).map((p) => p.slice(DIR.length + 1));
  let made = STK.backupName(NOW);
  for (let dup = 1; names.includes(made); dup++) made = STK.backupName(NOW, dup);
  const prunable = op.effects === 'prune' ? STK.backupsToPrune(names)
    : op.effects === 'none' ? [] : STK.backupsToPrune([...names, made], { made });
  return { made, prunable: new Set(prunable) };
}

const SINGLE_SHOT = new Set(['failOnce', 'tear0', 'tear1', 'tearHalf', 'tearAllButOne', 'flipBit', 'truncate']);

async function checkCase(st, op, f, out, label) {
  const after = f.files;
  const crashed = f.state.dead;
  const writer = op.writes !== undefined;
  const done = out.ok && writer;

  if (op.noCalls) assert.equal(f.calls.length, 0, label + ': no call before the name check');
  if (op.effects === 'none') {
    assert.deepEqual(after, st.files, label + ': no file changes');
  }
  if (!crashed && !f.state.reached && op.refused) assert.equal(out.error && out.error.code, op.refused, label);
  if (!out.ok && op.doc) assert.equal(JSON.stringify(op.docAfter), JSON.stringify(op.docBefore), label + ': document unchanged');

  // Backups that existed stay byte for byte, unless retention meant to remove them; kept copies always stay.
  const plan = backupPlan(st, op);
  for (const [path, text] of st.files) {
    if (path === LIVE) continue;
    const n = path.slice(DIR.length + 1);
    if (after.has(path)) assert.equal(after.get(path), text, label + ': ' + n + ' unchanged');
    else assert.ok(plan.prunable.has(n), label + ': ' + n + ' removed without retention');
  }
  for (const [path, text] of after) {
    if (path === LIVE || st.files.has(path)) continue;
    assert.equal(path, DIR + '/' + plan.made, label + ': only the new backup is a new file');
    // An unverified backup is removed again; only a crash can leave one torn.
    // A read that changed a free-text header character still copies the document.
    if (!crashed) assert.ok(text === st.live || (docOfText(text) && docOfText(text) === docOfText(st.live)),
      label + ': the new backup copies the live file');
  }

  if (!writer) {
    assert.equal(after.get(LIVE), st.live, label + ': live file untouched');
    return 1;
  }
  if (!out.ok && SINGLE_SHOT.has(f.fault.kind))
    assert.equal(after.get(LIVE), st.live, label + ': a refused write leaves the live file as it was');

  // What the next load opens.
  const prev = st.live ? docOfText(st.live) : null;
  const next = await newStore(faultAdapter(after).adapter).load();
  if (done) {
    assert.ok(next.ok, label + ': reported done, so the next load opens it');
    assert.equal(canon(next.doc), op.writes, label + ': the next load opens what was saved');
    // Success only after the read-back of the live file, and only after a
    // backup of the previous content was written and read back.
    const lastWrite = f.calls.findLastIndex((c) => c.op === 'write' && c.path === LIVE);
    assert.ok(f.calls.slice(lastWrite + 1).some((c) => c.op === 'read' && c.path === LIVE), label + ': read back');
    if (st.live) {
      const firstLive = f.calls.findIndex((c) => c.op === 'write' && c.path === LIVE);
      const bk = f.calls.findIndex((c) => c.op === 'write' && c.path !== LIVE && c.text === st.live);
      assert.ok(bk >= 0 && bk < firstLive, label + ': backup before the write');
      assert.ok(f.calls.slice(bk + 1, firstLive).some((c) => c.op === 'read' && c.path === f.calls[bk].path), label + ': backup read back');
    }
  } else if (next.ok) {
    assert.ok([prev, op.writes].includes(canon(next.doc)), label + ': the next load opens the last done or the completed write');
  } else if (next.missing) {
    assert.equal(st.live, undefined, label + ': a file that existed is never lost');
  } else if (prev) {
    const offered = next.backups.map((n) => docOfText(after.get(DIR + '/' + n)));
    assert.ok(offered.includes(prev), label + ': a damaged file comes with a backup of the last save');
  }
  return 1;
}

async function runOnce(st, op, fault) {
  const f = faultAdapter(st.files, fault);
  f.fault = fault || { kind: 'none' };
  const d = op.doc ? structuredClone(op.doc) : undefined;
  op.docBefore = d && structuredClone(d);
  op.docAfter = d;
  let out;
  try {
    out = { ok: true, value: await op.run(newStore(f.adapter), d) };
  } catch (error) {
    out = { ok: false, error };
  }
  return { f, out };
}

test('no fault at any call of any store operation loses or falsifies data', async (t) => {
  let cases = 0;
  for (const st of STATES) {
    for (const op of operations(st)) {
      const clean = await runOnce(st, op, null);
      cases += await checkCase(st, op, clean.f, clean.out, `${st.name} / ${op.name} / no fault`);
      for (const kind of FAULT_KINDS) {
        for (let k = 1; ; k++) {
          const { f, out } = await runOnce(st, op, { kind, at: k });
          if (!f.state.reached) break;
          cases += await checkCase(st, op, f, out, `${st.name} / ${op.name} / ${kind} at ${k}`);
        }
      }
    }
  }
  t.diagnostic(`fault cases run: ${cases}`);
  console.log(`store fault harness: ${cases} cases over ${STATES.length} start states`);
});
