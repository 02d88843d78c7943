// Transfer in parts against a stubbed server call: where a text stops
// travelling inline, the three-try rule, the fall-back for a server without
// parts, the digest check of a download, and the upload body.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { loadPage } from '../../lib/page-core.mjs';

const page = loadPage(['core/seam', 'account/signature', 'account/parts']);
const PART = page.run('PART_BYTES');
const MAX = page.run('STOCK_SYNC_MAX');
const sha = (t) => createHash('sha256').update(t, 'utf8').digest('hex');
const plain = (o) => JSON.parse(JSON.stringify(o));

/**
 * Installs a stand-in for the server call. `answer(call, i)` gives the reply
 * for the i-th call (from 0); by default every part is stored. Returns the
 * calls made and the parts stored.
 */
function stub(answer = () => ({ ok: true })) {
  const calls = [];
  page.context.stockSrvCall = async (action, extra, ms) => {
    const call = { action, extra: { ...extra }, ms };
    calls.push(call);
    return answer(call, calls.length - 1);
  };
  return calls;
}

test('PART_BYTES and the one-piece limit are the server\'s numbers', () => {
  assert.deepEqual([PART, MAX], [1048576, 15728640]);
});

test('a text travels inline up to one part, and in consecutive parts past it', async () => {
  const syUp = page.run('syUp');
  for (const [len, n] of [[0, null], [1, 0], [PART, 0], [PART + 1, 2], [3 * PART, 3]]) {
    const text = 'abcdefghij'.repeat(Math.ceil(len / 10) + 1).slice(0, len);
    const calls = stub();
    const r = plain(await syUp('stock', text));
    if (n === null) assert.deepEqual(r, {}, 'an empty text gives nothing');
    else if (n === 0) assert.deepEqual(r, { stock: text }, `${len} characters inline`);
    else {
      const ref = r.stock_up;
      assert.deepEqual(Object.keys(r), ['stock_up']);
      assert.match(ref.id, /^[0-9a-f]{24}$/);
      assert.deepEqual([ref.n, ref.size, ref.sha], [n, len, sha(text)]);
      assert.deepEqual(calls.map((c) => [c.action, c.extra.up, c.extra.idx, c.ms]),
        Array.from({ length: n }, (_, i) => ['part_put', ref.id, i, 120000]));
      assert.deepEqual(calls.map((c) => c.extra.data.length), Array.from({ length: n }, (_, i) => Math.min(PART, len - i * PART)));
      assert.equal(calls.map((c) => c.extra.data).join(''), text);
    }
    if (n === 0) assert.equal(calls.length, 0);
  }
  // Each text gets its own transfer id; the size is the UTF-8 byte count.
  const wide = 'م'.repeat(PART + 1);
  stub();
  const a = (await syUp('orders', wide)).orders_up;
  const b = (await syUp('orders', wide)).orders_up;
  assert.notEqual(a.id, b.id);
  assert.deepEqual([a.n, a.size, a.sha], [2, 2 * (PART + 1), sha(wide)]);
});

test('a part is tried three times in all only while the answer is worth a retry', async () => {
  const syUp = page.run('syUp');
  const text = 'x'.repeat(2 * PART);
  const err = (reason) => ({ ok: false, reason });
  const cases = [
    // name, answers of the calls in order (then stored), expected result, calls made
    ['server_error twice, then stored', [err('server_error'), err('server_error')], 'up', 4],
    ['server_err and no reply, then stored', [err('server_err'), null], 'up', 4],
    ['server_error three times', [err('server_error'), err('server_error'), err('server_error')], { err: 'server_error' }, 3],
    ['no reply three times', [null, null, null], null, 3],
    ['bad_parts is not tried again', [err('bad_parts')], { err: 'bad_parts' }, 1],
    ['a refusal without a reason', [{ ok: false }], { err: 'parts_bad' }, 1],
    ['a reply that is not a success', [{ ok: 'yes' }], { err: 'parts_bad' }, 1],
  ];
  for (const [name, answers, want, count] of cases) {
    const calls = stub((call, i) => (i < answers.length ? answers[i] : { ok: true }));
    const r = await syUp('stock', text);
    if (want === 'up') assert.equal(r.stock_up.n, 2, name);
    else assert.deepEqual(r === null ? null : plain(r), want, name);
    assert.equal(calls.length, count, name);
    assert.ok(calls.slice(0, Math.min(count, 3)).every((c) => c.extra.idx === 0), name + ': retries go to the same part');
  }
});

test('a server without parts takes the text inline up to its one-piece limit, and only when the first part is refused', async () => {
  const syUp = page.run('syUp');
  const unknown = () => ({ ok: false, reason: 'unknown_action' });
  const cases = [
    ['3 MiB', 'a'.repeat(3 * PART), unknown, (t) => ({ stock: t }), 1],
    ['exactly the limit', 'b'.repeat(MAX), unknown, (t) => ({ stock: t }), 1],
    ['16 MiB', 'c'.repeat(16 * PART), unknown, () => ({ err: 'unknown_action' }), 1],
    ['refused on the second part', 'd'.repeat(3 * PART), (c, i) => (i === 0 ? { ok: true } : unknown()), () => ({ err: 'unknown_action' }), 2],
  ];
  for (const [name, text, answer, want, count] of cases) {
    const calls = stub(answer);
    const r = plain(await syUp('stock', text));
    assert.deepEqual(r, want(text), name);
    assert.equal(calls.length, count, name);
  }
});

test('a download joins its parts and is taken only when the digest matches', async () => {
  const syDown = page.run('syDown');
  const parts = ['part one;', 'part two;', 'last'];
  const whole = parts.join('');
  const stored = (call) => ({ ok: true, data: parts[call.extra.part] });
  const cases = [
    ['every part, the right digest', stored, 3, sha(whole), whole, 3],
    ['every part arrived, another digest', stored, 3, sha(whole + ' '), false, 3],
    ['the digest of the parts in another order', (c) => ({ ok: true, data: parts[(c.extra.part + 1) % 3] }), 3, sha(whole), false, 3],
    ['a missing part ends it', (c) => (c.extra.part === 1 ? { ok: false, reason: 'no_part' } : stored(c)), 3, sha(whole), false, 2],
    ['a part without text', (c) => (c.extra.part === 2 ? { ok: true } : stored(c)), 3, sha(whole), false, 3],
    ['server faults are retried', (c, i) => (i < 2 ? { ok: false, reason: 'server_error' } : stored(c)), 3, sha(whole), whole, 5],
    ['no network', (c) => (c.extra.part === 1 ? null : stored(c)), 3, sha(whole), null, 4],
    ['no sound part count', stored, 0, sha(''), false, 0],
  ];
  for (const [name, answer, n, digest, want, count] of cases) {
    const calls = stub(answer);
    assert.equal(await syDown('stock_pull', { version: 'prev', mgr: '482913' }, 'orders', n, digest), want, name);
    assert.equal(calls.length, count, name);
  }
  const calls = stub(stored);
  await syDown('year_pull', { year: 2025 }, 'stock', 3, sha(whole));
  assert.deepEqual(calls.map((c) => [c.action, c.extra, c.ms]), [0, 1, 2].map((part) => ['year_pull', { year: 2025, part, kind: 'stock' }, 120000]));
});

test('the upload body: stock first, then orders, the first failure ends it', async () => {
  const syBody = page.run('syBody');
  const big = 's'.repeat(PART + 10);
  const cases = [
    ['no orders text', 'STOCK', null, () => ({ ok: true }), { body: { stock: 'STOCK' } }, 0],
    ['an empty orders text', 'STOCK', '', () => ({ ok: true }), { body: { stock: 'STOCK' } }, 0],
    ['both inline', 'STOCK', 'ORDERS', () => ({ ok: true }), { body: { stock: 'STOCK', orders: 'ORDERS' } }, 0],
    ['stock in parts, orders inline', big, 'ORDERS', () => ({ ok: true }), 'parts', 2],
    ['no network for the stock', big, big, () => null, { net: true }, 3],
    ['a refused stock part', big, big, () => ({ ok: false, reason: 'too_big' }), { err: 'too_big' }, 1],
    ['a refused orders part', big, big, (c, i) => (i < 2 ? { ok: true } : { ok: false, reason: 'parts_bad' }), { err: 'parts_bad' }, 3],
  ];
  for (const [name, stock, orders, answer, want, count] of cases) {
    const calls = stub(answer);
    const r = plain(await syBody(stock, orders));
    if (want === 'parts') {
      assert.deepEqual(Object.keys(r.body), ['stock_up', 'orders'], name);
      assert.deepEqual([r.body.stock_up.n, r.body.stock_up.sha, r.body.orders], [2, sha(big), 'ORDERS'], name);
    } else assert.deepEqual(r, want, name);
    assert.equal(calls.length, count, name);
  }
});

test('only no reply and server faults are worth a retry', () => {
  const syRetryable = page.run('syRetryable');
  const cases = [[null, true], [undefined, true], [{ ok: false, reason: 'server_error' }, true], [{ ok: false, reason: 'server_err' }, true],
    [{ ok: false, reason: 'bad_parts' }, false], [{ ok: false }, false], [{ ok: true }, false], [{ ok: true, reason: 'server_error' }, false]];
  for (const [reply, want] of cases) assert.equal(syRetryable(reply), want, JSON.stringify(reply));
});
