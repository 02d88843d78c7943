import { test } from 'node:test';
import assert from 'node:assert/strict';
import { crc32 } from 'node:zlib';
import { loadStock, plain, shopDoc, refuses, NOW } from './lib.mjs';

const { STK } = loadStock();
const LATER = '2026-03-11T10:00:00.000Z';
const mv = (type, code, qty, extra = {}) => ({ type, item_type: 'lot', item_code: code, qty, now: LATER, ...extra });
const quantities = (lot) => [lot.qty_total, lot.qty_reserved, lot.qty_consumed, STK.lotAvailable(lot)];

/** The shop document with one offcut BG-R0001 from the lot. */
function withOffcut() {
  const doc = shopDoc(STK);
  STK.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 160, width: 80, source_lot: 'BG-L0001' }, { now: NOW });
  return doc;
}
const offMv = (type, extra = {}) => ({ type, item_type: 'offcut', item_code: 'BG-R0001', now: LATER, ...extra });

test('a purchase enters a new lot with one row of every member in order', () => {
  const doc = shopDoc(STK, { qty: 12 });
  const row = doc.movements[0];
  assert.deepEqual(Object.keys(row), ['id', 'datetime', 'type', 'item_type', 'item_code', 'qty', 'qty_before', 'qty_after',
    'order_ref', 'reason', 'approval_id', 'actor', 'hash']);
  assert.deepEqual([row.id, row.datetime, row.type, row.qty, row.qty_before, row.qty_after], [1, NOW, 'purchase', 12, 0, 12]);
  assert.match(row.hash, /^[0-9a-f]{16}$/);
  assert.deepEqual(quantities(doc.lots[0]), [12, 0, 0, 12]);
  assert.deepEqual([doc.counters.movement, doc.meta.ledger_seal, doc.meta.updated_at], [1, row.hash, NOW]);
});

test('reserving 3 and consuming 5 of them with 3 from the reservation leaves 7 free', () => {
  const doc = shopDoc(STK);
  STK.applyMovement(doc, mv('reserve', 'BG-L0001', 3, { order_ref: 'RSV-2026-0001' }));
  const row = STK.applyMovement(doc, mv('consume', 'BG-L0001', 5, { from_reserved: 3, order_ref: 'ORD-2026-0001' }));
  assert.deepEqual(quantities(doc.lots[0]), [12, 0, 5, 7]);
  assert.deepEqual([row.qty, row.qty_before, row.qty_after, row.from_reserved, row.order_ref], [5, 9, 7, 3, 'ORD-2026-0001']);
  assert.equal(STK.verifyLedger(doc).ok, true);
});

test('lot rules: the share of a cut taken from the reservation, and what a return gives back', () => {
  const cases = [
    // [name, movements after a 12-slab purchase, total/reserved/consumed/available]
    ['consume takes the held slabs by default', [mv('reserve', 'BG-L0001', 3), mv('consume', 'BG-L0001', 5)], [12, 0, 5, 7]],
    ['consume of fewer than held', [mv('reserve', 'BG-L0001', 6), mv('consume', 'BG-L0001', 2)], [12, 4, 2, 6]],
    ['consume from the free slabs only', [mv('reserve', 'BG-L0001', 3), mv('consume', 'BG-L0001', 5, { from_reserved: 0 })], [12, 3, 5, 4]],
    ['unconsume to free stock', [mv('consume', 'BG-L0001', 5), mv('unconsume', 'BG-L0001', 2)], [12, 0, 3, 9]],
    ['unconsume back into the hold', [mv('reserve', 'BG-L0001', 3), mv('consume', 'BG-L0001', 3, { from_reserved: 2 }),
      mv('unconsume', 'BG-L0001', 3, { to_reserved: 2 })], [12, 3, 0, 9]],
    ['adjust down, scrap, adjust by 0', [mv('adjust', 'BG-L0001', -2, { reason: 'count' }), mv('scrap', 'BG-L0001', 1, { reason: 'broken' }),
      mv('adjust', 'BG-L0001', 0, { reason: 'checked' })], [9, 0, 0, 9]],
    ['import and opening add to a lot', [mv('import', 'BG-L0001', 4), mv('opening', 'BG-L0001', 1)], [17, 0, 0, 17]],
  ];
  for (const [name, rows, want] of cases) {
    const doc = shopDoc(STK);
    for (const r of rows) STK.applyMovement(doc, r);
    assert.deepEqual(quantities(doc.lots[0]), want, name);
    assert.equal(STK.recomputeFromLedger(doc).ok, true, name + ' replays');
  }
  const doc = shopDoc(STK);
  STK.applyMovement(doc, mv('reserve', 'BG-L0001', 3));
  const c = STK.applyMovement(doc, mv('consume', 'BG-L0001', 5));
  assert.equal(c.from_reserved, 3);
  const u = STK.applyMovement(doc, mv('unconsume', 'BG-L0001', 1));
  assert.equal(u.to_reserved, 0);
  assert.equal('to_reserved' in c || 'from_reserved' in u || 'to_status' in c, false);
});

test('refused movements change neither the item, nor the counters, nor the ledger', () => {
  const doc = withOffcut();
  STK.applyMovement(doc, mv('reserve', 'BG-L0001', 2));
  const cases = [
    ['unknown type', { type: 'gift', item_type: 'lot', item_code: 'BG-L0001', qty: 1 }, 'E_MOVE_TYPE', 'gift'],
    ['unknown item type', { type: 'reserve', item_type: 'slab', item_code: 'BG-L0001', qty: 1 }, 'E_ITEM_TYPE'],
    ['adjust without a reason', mv('adjust', 'BG-L0001', 1, { reason: '  ' }), 'E_REASON_REQUIRED', 'adjust'],
    ['scrap without a reason', mv('scrap', 'BG-L0001', 1), 'E_REASON_REQUIRED', 'scrap'],
    ['no such lot', mv('reserve', 'BG-L0009', 1), 'E_ITEM_NOT_FOUND', 'BG-L0009'],
    ['half a slab', mv('reserve', 'BG-L0001', 1.5), 'E_QTY_INT', '1.5'],
    ['a quantity as text', mv('reserve', 'BG-L0001', '2'), 'E_QTY_INT', '2'],
    ['reserve nothing', mv('reserve', 'BG-L0001', 0), 'E_QTY_POSITIVE', 'reserve'],
    ['purchase a negative count', mv('purchase', 'BG-L0001', -3), 'E_QTY_POSITIVE', 'purchase'],
    ['offcut type on a lot', mv('offcut_in', 'BG-L0001', 1), 'E_MOVE_TYPE_ITEM', 'offcut_in/lot'],
    ['consume 13 of 12', mv('consume', 'BG-L0001', 13), 'E_NEGATIVE_AVAILABLE', 'BG-L0001'],
    ['reserve past what is free', mv('reserve', 'BG-L0001', 11), 'E_NEGATIVE_AVAILABLE', 'BG-L0001'],
    ['from the hold more than cut', mv('consume', 'BG-L0001', 1, { from_reserved: 2 }), 'E_UNCONSUME_SPLIT', 'BG-L0001'],
    ['unconsume 5 with 6 back to the hold', mv('unconsume', 'BG-L0001', 5, { to_reserved: 6 }), 'E_UNCONSUME_SPLIT', 'BG-L0001'],
    ['unconsume what was never cut', mv('unconsume', 'BG-L0001', 1), 'E_NEGATIVE_CONSUMED', 'BG-L0001'],
    ['release more than held', mv('unreserve', 'BG-L0001', 3), 'E_NEGATIVE_RESERVED', 'BG-L0001'],
    ['scrap past the total', mv('scrap', 'BG-L0001', 13, { reason: 'flood' }), 'E_NEGATIVE_TOTAL', 'BG-L0001'],
    ['adjust under the hold', mv('adjust', 'BG-L0001', -11, { reason: 'count' }), 'E_NEGATIVE_AVAILABLE', 'BG-L0001'],
    ['purchase on an offcut', offMv('purchase'), 'E_MOVE_TYPE_ITEM', 'purchase/offcut'],
    ['release a free offcut', offMv('unreserve'), 'E_OFFCUT_TRANSITION', 'BG-R0001 available→unreserve'],
    ['adjust an offcut without a target', offMv('adjust', { reason: 'count' }), 'E_OFFCUT_TARGET_STATUS', 'undefined'],
    ['adjust an offcut to a made-up status', offMv('adjust', { reason: 'count', target_status: 'lost' }), 'E_OFFCUT_TARGET_STATUS', 'lost'],
    ['an invalid time', mv('reserve', 'BG-L0001', 1, { now: 'yesterday' }), 'E_TIME', 'yesterday'],
  ];
  for (const [name, m, code, detail] of cases) {
    const before = JSON.stringify(doc);
    assert.throws(() => STK.applyMovement(doc, m), (e) => {
      assert.equal(e.code, code, name + ': ' + e.message);
      if (detail !== undefined) assert.equal(e.detail, detail, name);
      return true;
    });
    assert.equal(JSON.stringify(doc), before, name + ' changed the document');
  }
});

test('offcut movements follow the status transitions', () => {
  const doc = withOffcut();
  const off = doc.offcuts[0];
  const steps = [
    // [movement, status after, qty, qty_before, qty_after, to_status]
    [offMv('reserve', { order_ref: 'ORD-2026-0002' }), 'reserved', -1, 1, 0, undefined],
    [offMv('consume'), 'consumed', 0, 0, 0, undefined],
    [offMv('unconsume', { target_status: 'reserved' }), 'reserved', 0, 0, 0, 'reserved'],
    [offMv('unreserve'), 'available', 1, 0, 1, undefined],
    [offMv('offcut_out'), 'consumed', -1, 1, 0, undefined],
    [offMv('unconsume'), 'available', 1, 0, 1, 'available'],
    [offMv('adjust', { reason: 'found broken', target_status: 'scrapped' }), 'scrapped', -1, 1, 0, 'scrapped'],
    [offMv('adjust', { reason: 'it was fine', target_status: 'available' }), 'available', 1, 0, 1, 'available'],
    [offMv('scrap', { reason: 'dropped', qty: 7 }), 'scrapped', -1, 1, 0, undefined],
  ];
  for (const [m, status, qty, before, after, toStatus] of steps) {
    const row = STK.applyMovement(doc, m);
    assert.deepEqual([off.status, row.qty, row.qty_before, row.qty_after, row.to_status], [status, qty, before, after, toStatus], m.type);
  }
  refuses(assert, () => STK.applyMovement(doc, offMv('reserve')), 'E_OFFCUT_TRANSITION', 'BG-R0001 scrapped→reserve');
  refuses(assert, () => STK.applyMovement(doc, offMv('unconsume', { target_status: 'scrapped' })), 'E_OFFCUT_TRANSITION');
  STK.applyMovement(doc, offMv('adjust', { reason: 'x', target_status: 'consumed' }));
  refuses(assert, () => STK.applyMovement(doc, offMv('unconsume', { target_status: 'scrapped' })), 'E_OFFCUT_TARGET_STATUS', 'scrapped');
  assert.equal(STK.verifyLedger(doc).ok && STK.recomputeFromLedger(doc).ok, true);
});

test('the actor is the caller\'s, else the stock setting, else null', () => {
  const doc = shopDoc(STK);
  assert.equal(doc.movements[0].actor, null);
  doc.settings.actor_name = 'Samir';
  assert.equal(STK.applyMovement(doc, mv('reserve', 'BG-L0001', 1)).actor, 'Samir');
  assert.equal(STK.applyMovement(doc, mv('reserve', 'BG-L0001', 1, { actor: 'Huda', reason: ' rush ' })).actor, 'Huda');
  assert.equal(doc.movements.at(-1).reason, 'rush');
});

// The chain hash computed here from its definition, independently of the
// module and the core: FNV-1a and CRC-32 of the UTF-8 bytes, mixed with the
// fixed chain seed. Every stock file ever written depends on these values.
const CHAIN_SEED = 0x5b2d;
const FIRST_SEAL = 'BVLEDG1';
function fnv1a(bytes) {
  let h = 0x811c9dc5;
  for (const b of bytes) h = Math.imul(h ^ b, 0x01000193) >>> 0;
  return h;
}
function chainHash(text) {
  const bytes = Buffer.from(text, 'utf8');
  const hex = (v) => (v >>> 0).toString(16).padStart(8, '0');
  return hex(fnv1a(bytes) ^ CHAIN_SEED) + hex(crc32(bytes) ^ (CHAIN_SEED << 13));
}

test('canonical row text and chain hash are fixed for every file', () => {
  assert.equal(STK.FIRST_SEAL, FIRST_SEAL);
  const row = {
    hash: 'ignored', to_status: 'reserved', type: 'unconsume', reason: 'quote " back\\slash\n\t\u0001 ظهر', qty_before: 0,
    qty_after: 0, qty: 0, order_ref: null, item_type: 'offcut', item_code: 'BG-R0007', id: 12, datetime: LATER,
    approval_id: 'APR-0003-UNDO', actor: 'حسن', extra: 'not hashed',
  };
  const text = '{"actor":"حسن","approval_id":"APR-0003-UNDO","datetime":"2026-03-11T10:00:00.000Z","id":12,' +
    '"item_code":"BG-R0007","item_type":"offcut","order_ref":null,"qty":0,"qty_after":0,"qty_before":0,' +
    '"reason":"quote \\" back\\\\slash\\n\\t\\u0001 ظهر","to_status":"reserved","type":"unconsume"}';
  assert.equal(STK.canonical({ ...row, hash: undefined, extra: undefined }), text);
  assert.equal(STK.rowHash('abc', row), chainHash('abc|' + text));
  for (const t of ['', 'a', 'ظهر 😀', 'x'.repeat(5000)]) assert.equal(STK.textHash(t), chainHash(t), t.slice(0, 10));
  assert.equal(STK.canonical({ b: [1, { d: 2, c: null }], a: 'x', z: undefined }), '{"a":"x","b":[1,{"c":null,"d":2}]}');

  const doc = shopDoc(STK);
  const first = doc.movements[0];
  assert.equal(first.hash, chainHash(FIRST_SEAL + '|' + STK.canonical({ ...first, hash: undefined })));
  const second = STK.applyMovement(doc, mv('reserve', 'BG-L0001', 2));
  assert.equal(second.hash, chainHash(first.hash + '|' + STK.canonical({ ...second, hash: undefined })));
});

/** A ledger of five rows on the shop document. */
function fiveRows() {
  const doc = shopDoc(STK);
  STK.applyMovement(doc, mv('reserve', 'BG-L0001', 3));
  STK.applyMovement(doc, mv('consume', 'BG-L0001', 2));
  STK.applyMovement(doc, mv('unreserve', 'BG-L0001', 1));
  STK.applyMovement(doc, mv('scrap', 'BG-L0001', 1, { reason: 'cracked' }));
  return doc;
}
const problems = (doc) => plain(STK.verifyLedger(doc).problems);

test('the ledger check finds an edited, a removed or a reordered row', () => {
  const edited = fiveRows();
  edited.movements[2].qty = 3;
  assert.deepEqual(problems(edited), [{ index: 2, code: 'E_LEDGER_HASH', id: 3 }]);

  const lastGone = fiveRows();
  lastGone.movements.pop();
  assert.deepEqual(problems(lastGone), [{ index: -1, code: 'E_LEDGER_SEAL' }]);

  const middleGone = fiveRows();
  middleGone.movements.splice(1, 1);
  assert.deepEqual(problems(middleGone), [
    { index: 1, code: 'E_LEDGER_SEQUENCE', got: 3, expected: 2 },
    { index: 1, code: 'E_LEDGER_HASH', id: 3 },
    { index: 2, code: 'E_LEDGER_SEQUENCE', got: 4, expected: 3 },
    { index: 3, code: 'E_LEDGER_SEQUENCE', got: 5, expected: 4 },
  ]);

  const swapped = fiveRows();
  const [a, b] = swapped.movements.splice(2, 2);
  swapped.movements.splice(2, 0, b, a);
  assert.deepEqual(problems(swapped).map((p) => p.code), ['E_LEDGER_SEQUENCE', 'E_LEDGER_HASH', 'E_LEDGER_SEQUENCE', 'E_LEDGER_HASH',
    'E_LEDGER_HASH']);

  const empty = STK.createEmpty({ now: NOW });
  assert.deepEqual(plain(STK.verifyLedger(empty)), { ok: true, problems: [] });
  empty.meta.ledger_seal = '0123456789abcdef';
  assert.deepEqual(problems(empty), [{ index: -1, code: 'E_LEDGER_SEAL' }]);
  assert.deepEqual(plain(STK.verifyLedger(null)).ok, false);
});

// The fifteen hashed members of a row, read as the chain's rule reads them.
const SEED_KEYS = ['id', 'datetime', 'type', 'item_type', 'item_code', 'qty', 'qty_before', 'qty_after', 'order_ref', 'reason',
  'approval_id', 'actor', 'from_reserved', 'to_reserved', 'to_status'];
const seedOf = (r) => Object.fromEntries(r !== null && typeof r === 'object' ? SEED_KEYS.map((k) => [k, r[k]]) : []);

test('the ledger check hashes every row exactly as the rule writes it, odd rows and odd stored hashes too', () => {
  // [row, its stored hash is kept as it is (else the rule's own)]
  const fixture = [
    [{ id: 1, datetime: NOW, type: 'adjust', item_type: 'lot', item_code: 'BG-L0001', qty: -0, qty_before: 1e21, qty_after: 0.1,
      order_ref: null, reason: 'كسر 😀 "q" \\ \u0000\u001f\u007f\u2028 \ud800 x', approval_id: 'APR-2026-0001', actor: 'حسن',
      extra: { not: 'hashed' } }],
    [{ id: 2, type: 'reserve', actor: { b: [2, { d: 1, c: 'x' }], a: null, '\ue000': 1, '😀': 2 }, reason: undefined, from_reserved: 3 }],
    [{ id: 3, type: 'scrap', hash: 12345 }, true],
    [{ id: 4, type: 'after a number' }],
    [null, true],
    [{ id: 6, type: 'after null' }],
    [{ id: 7, type: 'no hash' }, true],
    ['not a row', true],
    [{ id: 9, type: 'after no hash', to_status: 'reserved', to_reserved: 2 }],
    [{ id: 10, type: 'odd seal', hash: 'bad\ud800seal"\\' }, true],
    [{ id: 11, type: 'after an odd seal' }],
    [[1, 2], true],
    [{ id: 13, type: 'last', qty: 1 }],
  ];
  const doc = STK.createEmpty({ now: NOW });
  doc.movements = fixture.map(([row]) => row);
  let seal = FIRST_SEAL;
  for (const [row, kept] of fixture) {
    if (!kept) row.hash = chainHash(seal + '|' + STK.canonical(seedOf(row)));
    seal = String(row && row.hash);
  }
  doc.meta.ledger_seal = seal;
  const hashProblems = plain(STK.verifyLedger(doc).problems).filter((p) => p.code !== 'E_LEDGER_SEQUENCE');
  assert.deepEqual(hashProblems.map((p) => [p.index, p.code]), [2, 4, 6, 7, 9, 11].map((i) => [i, 'E_LEDGER_HASH']));
  // One movement written on top chains to them as the check does.
  doc.lots.push({ code: 'BG-L0001', qty_total: 5, qty_reserved: 0, qty_consumed: 0 });
  const row = STK.applyMovement(doc, mv('adjust', 'BG-L0001', 1, { reason: 'عدّ' }));
  assert.equal(row.hash, chainHash(seal + '|' + STK.canonical(seedOf(row))));
});

test('a ledger of flat rows is hashed exactly as the rule writes it, whatever the texts and numbers hold', () => {
  const odd = 'كسر 😀 "q" \\ \u0000\u001f\u007f\u2028 \ud800 x';
  const rows = [
    { id: 1, datetime: NOW, type: 'adjust', item_type: 'lot', item_code: 'BG-L0001', qty: -0, qty_before: 1e21, qty_after: 0.1,
      order_ref: null, reason: odd, approval_id: 'APR-2026-0001', actor: 'حسن', extra: 'not hashed' },
    { id: 2, type: 'reserve', actor: odd, reason: undefined, from_reserved: 3, qty: NaN, qty_after: -Infinity, to_status: true },
    { id: 3, type: 'scrap', hash: 12345, qty_before: false, reason: 'a/b\'c' },
    Object.assign(Object.create(null), { id: 4, type: 'after a number hash', actor: 'حسن', to_reserved: 1.5e-7 }),
    { id: 5, type: 'no hash', hash: undefined },
    { id: 6, type: 'after no hash', actor: odd },
  ];
  // Rows 2 and 4 keep a stored hash that is no chain hash (their own check fails; the next row chains to it).
  const keep = new Set([2, 4]);
  const hashProblems = (v) => plain(v.problems).map((p) => [p.index, p.code]);
  let seal = FIRST_SEAL;
  for (const [i, row] of rows.entries()) {
    if (!keep.has(i)) row.hash = chainHash(seal + '|' + STK.canonical(seedOf(row)));
    seal = String(row.hash);
  }
  const doc = STK.createEmpty({ now: NOW });
  doc.movements = rows;
  doc.meta.ledger_seal = seal;
  assert.deepEqual(hashProblems(STK.verifyLedger(doc)), [[2, 'E_LEDGER_HASH'], [4, 'E_LEDGER_HASH']]);
  // An edited text or number: that row fails, the rows after still chain to its stored hash.
  for (const [i, edit] of [[0, (r) => (r.reason = odd + '!')], [3, (r) => (r.to_reserved = 1.5e-8)], [5, (r) => (r.actor = 'حسين')]]) {
    const copy = rows.map((r) => Object.assign(Object.getPrototypeOf(r) ? {} : Object.create(null), r));
    edit(copy[i]);
    const want = [...keep, i].sort().map((k) => [k, 'E_LEDGER_HASH']);
    assert.deepEqual(hashProblems(STK.verifyLedger({ ...doc, movements: copy })), want);
  }
});

test('replaying the ledger finds stored numbers that no row explains', () => {
  const doc = withOffcut();
  STK.applyMovement(doc, mv('reserve', 'BG-L0001', 4));
  assert.deepEqual(plain(STK.recomputeFromLedger(doc)), { ok: true, mismatches: [] });
  doc.offcuts[0].status = 'scrapped';
  doc.lots[0].qty_reserved = 1;
  doc.offcuts.push({ code: 'BG-R0099', material_id: 'MAT-001', status: 'available' });
  doc.movements.push({ id: 99, type: 'reserve', item_type: 'lot', item_code: 'BG-L0404', qty: 1 });
  assert.deepEqual(plain(STK.recomputeFromLedger(doc).mismatches), [
    { code: 'BG-L0404', reason: 'E_LEDGER_ORPHAN' },
    { code: 'BG-L0001', field: 'qty_reserved', stored: 1, ledger: 4 },
    { code: 'BG-R0001', field: 'status', stored: 'scrapped', ledger: 'available' },
    { code: 'BG-R0099', reason: 'E_LEDGER_ORPHAN', field: 'no_movement' },
  ]);
  const broken = shopDoc(STK);
  broken.movements.push({ id: 2, type: 'consume', item_type: 'lot', item_code: 'BG-L0001', qty: 20 });
  refuses(assert, () => STK.recomputeFromLedger(broken), 'E_NEGATIVE_AVAILABLE', 'BG-L0001');
});

test('rows written before the status member existed replay without error', () => {
  // An older file: offcut "adjust" and "unconsume" rows without to_status,
  // consume rows without from_reserved.
  const doc = withOffcut();
  STK.applyMovement(doc, mv('reserve', 'BG-L0001', 2));
  STK.applyMovement(doc, mv('consume', 'BG-L0001', 3));
  STK.applyMovement(doc, offMv('reserve'));
  STK.applyMovement(doc, offMv('consume'));
  STK.applyMovement(doc, offMv('unconsume', { target_status: 'reserved' }));
  for (const r of doc.movements) {
    delete r.to_status;
    delete r.from_reserved;
  }
  assert.deepEqual(plain(STK.recomputeFromLedger(doc)), { ok: true, mismatches: [] });
  assert.deepEqual(quantities(doc.lots[0]), [12, 0, 3, 9]);
  STK.applyMovement(doc, offMv('adjust', { reason: 'old', target_status: 'consumed' }));
  delete doc.movements.at(-1).to_status;
  // The last row leaves the status undetermined: it is not compared.
  doc.offcuts[0].status = 'scrapped';
  assert.deepEqual(plain(STK.recomputeFromLedger(doc)), { ok: true, mismatches: [] });
});

test('a long ledger is checked a run of rows at a time, each run chained to the stored hash before it', () => {
  const doc = shopDoc(STK);
  // The check in steps cuts the ledger into runs (16,384 is a cut); the
  // check in one go must find the very same problems.
  const stepped = (d) => {
    const it = STK.verifyLedgerSteps(d);
    let r = it.next();
    let yields = 0;
    for (; !r.done; r = it.next()) yields++;
    assert.ok(yields > 0, 'the check in steps yields');
    return plain(r.value.problems);
  };
  const both = (d) => {
    const got = problems(d);
    assert.deepEqual(stepped(d), got);
    return got;
  };
  for (let i = 0; i < 16400; i++) STK.applyMovement(doc, mv('adjust', 'BG-L0001', i % 2 ? -1 : 1, { reason: 'count' }));
  assert.deepEqual(both(doc), []);
  assert.equal(plain(STK.validate(doc)).ok, true);
  // Rows on both sides of the cut, and the first and the last row: one problem each.
  for (const i of [0, 16383, 16384, doc.movements.length - 1]) {
    const r = doc.movements[i];
    const was = r.qty;
    r.qty = 7;
    assert.deepEqual(both(doc), [{ index: i, code: 'E_LEDGER_HASH', id: i + 1 }], 'row ' + i);
    r.qty = was;
  }
  const [a, b] = doc.movements.splice(16383, 2);
  doc.movements.splice(16383, 0, b, a);
  assert.deepEqual(both(doc).map((p) => [p.index, p.code]), [[16383, 'E_LEDGER_SEQUENCE'], [16383, 'E_LEDGER_HASH'],
    [16384, 'E_LEDGER_SEQUENCE'], [16384, 'E_LEDGER_HASH'], [16385, 'E_LEDGER_HASH']]);
});
