// The account link's own cryptography as the page calls it: SHA-256 and
// base64url of the core against node's, the RSA check against signatures
// made here with node's crypto, and the signed-reply reader.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createHash } from 'node:crypto';
import { loadPage, ROOT } from '../../lib/page-core.mjs';
import { rsaKey, rsaCases, signText } from '../../lib/rsa-vectors.mjs';

const key = rsaKey();
const config = JSON.parse(readFileSync(join(ROOT, 'tools/build-config.json'), 'utf8'));

/** The core and the signature file, with the build constants a page build would set. */
function pageWith(serverKey) {
  const page = loadPage(['core/seam']);
  page.run(`var BV_SERVER_KEY = ${JSON.stringify(serverKey)}; var BV_HIDE_PREFIX = ${JSON.stringify(config.hideCodePrefix)};`);
  for (const f of ['account/signature', 'account/manager-code'])
    page.run(readFileSync(join(ROOT, 'src', f + '.js'), 'utf8'));
  return page;
}
const page = pageWith(key.n);
const fn = (name) => page.run(name);
const u8 = (buf) => new (page.run('Uint8Array'))(buf);

test('SHA-256 and base64url of the core agree with node for every length across the block edges', () => {
  const sha256 = fn('sha256');
  const toB64u = fn('bytesToB64u');
  const fromB64u = fn('b64uToBytes');
  for (let n = 0; n <= 200; n++) {
    const bytes = Buffer.from(Array.from({ length: n }, (_, i) => (i * 131 + n) & 255));
    assert.equal(Buffer.from(sha256(u8(bytes))).toString('hex'), createHash('sha256').update(bytes).digest('hex'), `${n} bytes`);
    const text = bytes.toString('base64url');
    assert.equal(toB64u(u8(bytes)), text, `${n} bytes`);
    assert.deepEqual(Buffer.from(fromB64u(text)), bytes);
  }
  // Padding and white space are accepted on the way in; a foreign character is a coded refusal.
  assert.deepEqual(Buffer.from(fromB64u(' Zm9v\nYg== ')), Buffer.from('foob'));
  assert.throws(() => fromB64u('Zm9v+g'), { code: 'E_BASE64URL' });
});

test('sha256hex of the web engine and the manager code digest', async () => {
  assert.equal(await fn('sha256hex')('مرحبا'), createHash('sha256').update('مرحبا', 'utf8').digest('hex'));
  assert.equal(fn('hdHash')('482913'), createHash('sha256').update(config.hideCodePrefix + '482913').digest('hex'));
});

test('the RSA check takes exactly the valid signatures of every generated case', () => {
  const rsaVerify = fn('rsaVerify');
  const enc = fn('enc');
  for (const c of rsaCases(key))
    assert.equal(rsaVerify(enc(c.msg), u8(c.sig), u8(key.nBytes), 65537), c.valid, c.name);
  // It answers false, never throws, for anything that is not bytes.
  assert.equal(rsaVerify(undefined, null, 7, 'x'), false);
});

test('a signed reply is read from the signed text alone, and only when the text ends with its signature', () => {
  const srvParse = fn('srvParse');
  const signed = (obj) => {
    const text = JSON.stringify(obj);
    return text.slice(0, -1) + ',"rsig":"' + signText(key, text).toString('base64url') + '"}';
  };
  const good = signed({ ok: true, latest: '1.25.0', notes: [{ id: 1, ta: 'تنبيه' }] });
  assert.equal(JSON.stringify(srvParse(good)), '{"ok":true,"latest":"1.25.0","notes":[{"id":1,"ta":"تنبيه"}]}');
  const sig = good.slice(good.lastIndexOf(',"rsig"'));
  const refused = {
    'a trailing line break': good + '\n',
    'a trailing space': good + ' ',
    'a member after the signature': good.slice(0, -1) + ',"ok":false}',
    'no signature': JSON.stringify({ ok: true }),
    'another text under the signature': '{"ok":false' + sig,
    'a signature one byte short': good.replace(/"rsig":"([^"]+)"/, (m, s) => `"rsig":"${Buffer.from(s, 'base64url').subarray(1).toString('base64url')}"`),
    'a signature one byte long': good.replace(/"rsig":"([^"]+)"/, (m, s) => `"rsig":"AA${s}"`),
    'an empty signature': '{"ok":true,"rsig":""}',
    'a character outside base64url': good.replace(/"rsig":"./, '"rsig":"+'),
    'a signed text that is not JSON': '[1,"rsig":"' + signText(key, '[1}').toString('base64url') + '"}',
    'not text at all': null,
  };
  for (const [name, text] of Object.entries(refused)) assert.equal(srvParse(text), null, name);
  // Without the built-in key nothing verifies.
  assert.equal(pageWith('').run('srvParse')(good), null);
  assert.equal(pageWith(rsaKey().n).run('srvParse')(good), null);
});
