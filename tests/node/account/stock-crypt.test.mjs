// The reader of old sealed account copies against copies sealed here the way
// earlier versions did: the format is judged before the secret, and the
// screens' side picks the secret by the server's key digest and never fails.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from '../../lib/page-core.mjs';
import { seal, keyTh, legacyBox, newSecret } from '../../lib/legacy-sealer.mjs';

const page = loadPage(['core/seam', 'account/stock-crypt', 'account/legacy']);
const SC = page.run('window.Brelvano.StockCrypt');
const STOCK = 'BVSTOCK1\n{"hdr":"مخزون ورشة"}\nabc\n';

/** Local storage of the device, and a reader that counts its decryptions. */
let store = {};
let opened = [];
page.context.ls_get = (k) => (Object.hasOwn(store, k) ? store[k] : null);
page.context.SC = () => ({ ...SC, open: (secret, data) => { opened.push(secret); return SC.open(secret, data); } });
const ssOpenLegacy = page.run('ssOpenLegacy');
const ssLegacy = page.run('ssLegacy');

const rejects = (p, code, detail) => assert.rejects(p, (e) => e.code === code && (detail === undefined || e.detail === detail) && e.message.startsWith(code));

test('a sealed copy opens with its secret, and its key digest is the server\'s', async () => {
  assert.equal(SC.MARK, 'BRELVANO_STOCK_CRYPT_V1');
  assert.deepEqual([SC.MAGIC, SC.PAD], ['BVSTOCKE1', 4096]);
  const secret = newSecret();
  for (const text of ['', STOCK, 'x'.repeat(4092), 'x'.repeat(4093)]) {
    const sealed = await seal(secret, text);
    assert.equal(SC.isSealed(sealed), true);
    assert.equal(await SC.open(secret, sealed), text, `${text.length} characters`);
  }
  assert.equal(await SC.th(secret), await keyTh(secret));
  assert.match(await SC.th(secret), /^[0-9a-f]{64}$/);
  assert.deepEqual([SC.isSealed('BVSTOCKE1'), SC.isSealed('BVSTOCK1\n'), SC.isSealed(null)], [false, false, false]);
});

test('the format is judged before the secret: a damaged copy is never called a wrong secret', async () => {
  const secret = newSecret();
  const good = await seal(secret, STOCK);
  const [, iv, ct] = good.split('.');
  const cases = [
    ['another magic', 'BVSTOCKE2.' + iv + '.' + ct, 'E_SC_FORMAT', 'magic'],
    ['a fourth part', good + '.x', 'E_SC_FORMAT', 'magic'],
    ['not a text', 42, 'E_SC_FORMAT', 'magic'],
    ['a character outside base64url', 'BVSTOCKE1.' + iv + '.' + ct.slice(0, -1) + '+', 'E_SC_FORMAT', 'b64'],
    ['white space inside', 'BVSTOCKE1.' + iv + '. ' + ct, 'E_SC_FORMAT', 'b64'],
    ['an 11-byte vector', 'BVSTOCKE1.' + Buffer.alloc(11, 7).toString('base64url') + '.' + ct, 'E_SC_FORMAT', 'iv'],
    ['a ciphertext shorter than its tag', 'BVSTOCKE1.' + iv + '.' + Buffer.alloc(15).toString('base64url'), 'E_SC_FORMAT', 'ct'],
    ['a box shorter than its length field', await seal(secret, '', { plain: Buffer.alloc(3) }), 'E_SC_FORMAT', 'short'],
    ['a stated length past the box', await seal(secret, '', { plain: legacyBox('abc', { length: 4093 }) }), 'E_SC_FORMAT', 'len'],
    ['text that is not UTF-8', await seal(secret, '', { plain: Buffer.from([0, 0, 0, 2, 0xc3, 0x28]) }), 'E_SC_FORMAT', 'utf8'],
    ['a changed ciphertext', 'BVSTOCKE1.' + iv + '.' + (ct[0] === 'A' ? 'B' : 'A') + ct.slice(1), 'E_SC_DECRYPT', undefined],
  ];
  for (const [name, data, code, detail] of cases) await rejects(SC.open(secret, data), code, detail).catch((e) => assert.fail(name + ': ' + e.message));
  // With a damaged vector even a bad secret gets the format error first.
  await rejects(SC.open('short', cases[5][1]), 'E_SC_FORMAT', 'iv');
  for (const bad of ['x'.repeat(42), 'x'.repeat(44), 'x'.repeat(42) + '=', null]) {
    await rejects(SC.open(bad, good), 'E_SC_SECRET');
    await rejects(SC.th(bad), 'E_SC_SECRET');
  }
  await rejects(SC.open(newSecret(), good), 'E_SC_DECRYPT');
  assert.deepEqual([SC.validSecret(secret), SC.validSecret('-_' + secret.slice(2)), SC.validSecret(secret.slice(1))], [true, true, false]);
});

test('a copy without web crypto is refused with its own code', async () => {
  const bare = loadPage(['core/seam', 'account/stock-crypt']);
  bare.context.crypto = undefined;
  const sc = bare.run('window.Brelvano.StockCrypt');
  const secret = newSecret();
  await rejects(sc.open(secret, await seal(secret, STOCK)), 'E_SC_NO_CRYPTO');
});

test('the stock text of a reply: plain as it is, sealed by the secret the key digest names, else null', async () => {
  const [s1, s2, s3] = [newSecret(), newSecret(), newSecret()];
  const by2 = await seal(s2, STOCK);
  const cases = [
    // name, local storage, reply, expected text, secrets decrypted with
    ['no reply', { bv_stocksec: s1 }, null, null, []],
    ['no stock member', { bv_stocksec: s1 }, { ok: true, orders: 'x' }, null, []],
    ['a plain copy, whatever the secrets', { bv_stocksec: 'junk', bv_stocksec_hist: '{' }, { stock: STOCK, key_th: 'ab' }, STOCK, []],
    ['key_th names the second secret', { bv_stocksec: s1, bv_stocksec_hist: JSON.stringify([s2, s3]) }, { stock: by2, key_th: await keyTh(s2) }, STOCK, [s2]],
    ['no key_th: every valid secret in order', { bv_stocksec: s1, bv_stocksec_hist: JSON.stringify(['x'.repeat(42), s3, s2]) }, { stock: by2 }, STOCK, [s1, s3, s2]],
    ['key_th of no secret here', { bv_stocksec: s1, bv_stocksec_hist: JSON.stringify([s2]) }, { stock: by2, key_th: await keyTh(s3) }, null, []],
    ['no secret opens it', { bv_stocksec: s1, bv_stocksec_hist: JSON.stringify([s3]) }, { stock: by2 }, null, [s1, s3]],
    ['a damaged sealed copy', { bv_stocksec: s2 }, { stock: 'BVSTOCKE1.AAAA.' }, null, [s2]],
    ['no secrets at all', {}, { stock: by2 }, null, []],
  ];
  for (const [name, ls, reply, want, tried] of cases) {
    store = ls;
    opened = [];
    assert.equal(await ssOpenLegacy(reply), want, name);
    assert.deepEqual(opened, tried, name);
  }
  // The candidates: the last secret first, valid ones only, each once.
  store = { bv_stocksec: s2, bv_stocksec_hist: JSON.stringify([s1, 'x'.repeat(42), 7, s2, s3]) };
  assert.deepEqual([...ssLegacy()], [s2, s1, s3]);
  store = { bv_stocksec_hist: JSON.stringify({ a: s1 }) };
  assert.deepEqual([...ssLegacy()], []);
});

test('no failure of the reader escapes to the screens', async () => {
  store = { bv_stocksec: newSecret() };
  const saved = page.context.SC;
  page.context.SC = () => { throw new Error('E_MODULE: Brelvano.StockCrypt is not loaded'); };
  try {
    assert.equal(await ssOpenLegacy({ stock: 'BVSTOCKE1.a.b' }), null);
  } finally {
    page.context.SC = saved;
  }
});
