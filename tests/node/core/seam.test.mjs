import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, nativeCall } from '../../lib/page-core.mjs';

const page = loadPage(['core/seam']);
const bvCore = page.run('bvCore');
const bvCoreBytes = page.run('bvCoreBytes');

test('a core call answers with the value the browser itself computes', () => {
  const values = [2.5, 0.5, 1.005, -0.001, 123.456, 1e21, 99.995, 0.000001, 186.3, 1234.5];
  for (const x of values)
    for (const digits of [0, 1, 2, 3])
      assert.equal(bvCore('jsToFixed', { x, digits }), x.toFixed(digits), `${x}.toFixed(${digits})`);
  for (const x of [0.1 + 0.2, 1e21, 1e-7, 5e-324, -0, 2 ** 53, 1 / 3])
    assert.equal(bvCore('jsNumberText', { x }), String(x));
  for (const v of ['12', ' 0x1A ', '', '1e', '90,5', true, null, []]) {
    const want = +v;
    const got = bvCore('jsNumber', { v });
    assert.equal(typeof got === 'string' ? Number(got) : got, want, JSON.stringify(v));
  }
  assert.equal(bvCore('utf16Length', { text: 'سلام 😀' }), 'سلام 😀'.length);
});

test('a refusal crosses as an Error with its code and detail', () => {
  assert.throws(() => bvCore('jsToFixed', { x: 1, digits: 101 }), (e) => {
    assert.ok(e instanceof page.run('Error'));
    assert.equal(e.code, 'E_RANGE');
    assert.equal(e.detail, 'toFixed digits must be 0..100');
    assert.equal(e.message, 'E_RANGE: toFixed digits must be 0..100');
    return true;
  });
  assert.throws(() => bvCore('noSuchOp', {}), { code: 'E_SEAM_OP', message: 'E_SEAM_OP: noSuchOp' });
  // The core stays usable after a refusal.
  assert.equal(bvCore('jsToFixed', { x: 2.5, digits: 0 }), '3');
});

test('bytes travel through core memory in both directions', () => {
  const input = new Uint8Array(300000).map((_, i) => (i * 7) & 255);
  const { value, bytes } = bvCoreBytes('echo', { n: 1 }, input);
  assert.equal(JSON.stringify(value), '{"n":1}');
  assert.equal(bytes.length, input.length);
  assert.ok(bytes.every((b, i) => b === input[i]));
  assert.equal(bvCoreBytes('echo', null).bytes.length, 0);
});

test('texts and pieces cross as the UTF-8 bytes TextEncoder makes, across slices and growth', () => {
  const same = (got, text, what) => assert.ok(Buffer.from(got).equals(Buffer.from(new TextEncoder().encode(text))), what);
  const long = 'a'.repeat(32767);
  const texts = {
    empty: '', ascii: 'abc', arabic: 'رخام ٠٧٩', emoji: '😀x', bom: '\ufeff{}',
    'lone high at the end': 'ab\ud800', 'lone low first': '\udc00x', 'high before a letter': 'a\ud800b',
    'pair across a slice': long + '😀b', 'lone high at a slice end': long + '\ud800', 'lone high before a slice': long + '\ud800b',
    'two-byte text past the first space': 'ع'.repeat(70000), 'four-byte text past it': '😀'.repeat(40000),
  };
  for (const [what, text] of Object.entries(texts)) same(bvCoreBytes('echo', null, text).bytes, text, what);
  // A writer mixes texts and bytes; the answer can be read where it lies.
  const pieces = ['{"a":', '"رخام"', ',"b":[', '1'.repeat(100000), ']}'];
  const got = bvCoreBytes('echo', null, (sink) => {
    for (const p of pieces.slice(0, 2)) sink.text(p);
    sink.bytes(new TextEncoder().encode(pieces[2]));
    for (const p of pieces.slice(3)) sink.text(p);
  }, (view) => new TextDecoder().decode(view));
  assert.equal(got.bytes, pieces.join(''));
  // An error of the writer itself passes as it is and leaves the core working.
  assert.throws(() => bvCoreBytes('echo', null, () => JSON.stringify({ n: 1n })), { name: 'TypeError' });
  assert.equal(bvCore('jsToFixed', { x: 2.5, digits: 0 }), '3');
});

test('native and WebAssembly cores give the same reply text', () => {
  const page2 = loadPage(['core/seam']);
  const wasmText = (name, args) => {
    try {
      return JSON.stringify({ ok: true, value: page2.run('bvCore')(name, args) });
    } catch (e) {
      return JSON.stringify({ ok: false, code: e.code, detail: e.detail });
    }
  };
  const calls = [
    ['jsToFixed', { x: 2.345, digits: 2 }],
    ['jsNumberText', { x: 0.1 + 0.7 }],
    ['echo', { b: [1.5, 'x', { z: null }], a: 1e21 }],
    ['jsToFixed', { digits: 2 }],
  ];
  for (const [name, args] of calls) assert.equal(wasmText(name, args), nativeCall(name, args), name);
});

test('bad input is refused at the seam with its code, and the core goes on working', () => {
  const p2 = loadPage(['core/seam', 'core/search']);
  const call = p2.run('bvCore');
  const sheets = [{ id: 's', w: 330, h: 160, qty: 30, enabled: true }];
  const piece = (o) => [Object.assign({ id: 'p', w: 50, h: 40, qty: 1 }, o)];
  const nested = (n) => JSON.parse('['.repeat(n) + ']'.repeat(n));
  const cases = [
    ['a billion copies', 'optimizerCreate', { pieces: piece({ qty: 1e9 }), sheets, st: {} }, 'E_ENGINE_INPUT'],
    ['5,001 copies', 'optimizerCreate', { pieces: piece({ qty: 5001 }), sheets, st: {} }, 'E_ENGINE_INPUT'],
    ['a billion slabs', 'optimizerCreate', { pieces: piece({}), sheets: [{ ...sheets[0], qty: 1e9 }], st: {} }, 'E_ENGINE_INPUT'],
    ['negative kerf', 'optimizerCreate', { pieces: piece({}), sheets, st: { kerf: -0.5 } }, 'E_ENGINE_INPUT'],
    ['negative trim', 'optimizerCreate', { pieces: piece({}), sheets, st: { trim: -20 } }, 'E_ENGINE_INPUT'],
    ['-50 × 40 piece', 'optimizerCreate', { pieces: piece({ w: -50 }), sheets, st: {} }, 'E_ENGINE_INPUT'],
    ['0 × 0 piece', 'optimizerCreate', { pieces: piece({ w: 0, h: 0 }), sheets, st: {} }, 'E_ENGINE_INPUT'],
    ['1e16 piece', 'optimizerCreate', { pieces: piece({ w: 1e16 }), sheets, st: {} }, 'E_ENGINE_INPUT'],
    ['1e300 slab', 'optimizerCreate', { pieces: piece({}), sheets: [{ ...sheets[0], w: 1e300 }], st: {} }, 'E_ENGINE_INPUT'],
    ['units of a billion copies', 'buildUnits', { pieceDefs: piece({ qty: 1e9 }) }, 'E_ENGINE_INPUT'],
    ['pool of a billion slabs', 'buildPool', { sheetDefs: [{ ...sheets[0], qty: 1e9 }] }, 'E_ENGINE_INPUT'],
    ['nesting 101 deep', 'echo', nested(101), 'E_JSON_DEPTH'],
    ['nesting 1,000 deep', 'echo', nested(1000), 'E_JSON_DEPTH'],
  ];
  for (const [name, op, args, code] of cases) {
    assert.throws(() => call(op, args), { code }, name);
    assert.equal(nativeCall(op, args).includes(`"code":"${code}"`), true, name + ' (native)');
  }
  // A lone surrogate (old saved text) reaches the core as U+FFFD, never as a parse error.
  assert.deepEqual({ ...call('echo', { label: 'a\uD800b\uDC00\uD83D\uDE00' }) }, { label: 'a\uFFFDb\uFFFD\uD83D\uDE00' });
  const opt = p2.run('createOptimizer')(piece({ label: 'x\uDBFF', qty: 3 }), sheets, { kerf: 0.5 });
  while (!opt.step(70).done);
  assert.equal(opt.finalize().layouts.length, 1);
});

test('a thousand failing calls keep core memory flat, and the next call works', () => {
  const p2 = loadPage(['core/seam']);
  const call = p2.run('bvCore');
  const heap = () => p2.run('BV_CORE.HEAPU8.length');
  call('echo', { warm: 1 });
  const before = heap();
  const deep = JSON.parse('['.repeat(3000) + ']'.repeat(3000));
  for (let i = 0; i < 1000; i++) assert.throws(() => call('echo', deep), { code: 'E_JSON_DEPTH' });
  for (let i = 0; i < 200; i++) assert.throws(() => call('optimizerCreate', { pieces: [{ id: 'a', w: 5, h: 5, qty: 1e9 }], sheets: [], st: {} }), { code: 'E_ENGINE_INPUT' });
  assert.equal(heap(), before);
  assert.equal(call('jsToFixed', { x: 2.5, digits: 0 }), '3');
});

test('a call that dies inside the core leaves a working core behind, and the dead core\'s handles void', () => {
  const p2 = loadPage(['core/seam', 'core/search']);
  const call = p2.run('bvCore');
  const gen = p2.run('bvCoreGen');
  const opt = p2.run('createOptimizer')([{ id: 'a', w: 50, h: 40, qty: 2 }], [{ id: 's', w: 330, h: 160, qty: 2, enabled: true }], {});
  const first = gen();
  // What a trap inside the module looks like from the page (stack exhausted,
  // memory that cannot grow): an engine error in place of a reply.
  for (const fault of [new RangeError('Maximum call stack size exceeded'), new (p2.run('WebAssembly.RuntimeError'))('unreachable')]) {
    p2.run('BV_CORE')._bv_call = () => { throw fault; };
    assert.throws(() => call('echo', { a: 1 }), { code: 'E_CORE_FAULT' });
    assert.equal(call('jsToFixed', { x: 1.25, digits: 1 }), '1.3');
  }
  assert.equal(gen(), first + 2, 'each fault got a new core');
  // The optimizer of the dead core is gone; its handle is void, never another's.
  const other = p2.run('createOptimizer')([{ id: 'b', w: 50, h: 40, qty: 1 }], [{ id: 's', w: 330, h: 160, qty: 1, enabled: true }], {});
  assert.throws(() => opt.step(70), { code: 'E_HANDLE' });
  assert.doesNotThrow(() => opt.free());
  while (!other.step(70).done);
  assert.equal(other.finalize().layouts.length, 1);
});
