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
