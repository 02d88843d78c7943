// RSA signature cases for the reply check, made with node's crypto: a fresh
// 2048-bit key, valid signatures, and blocks that a padding parser might let
// through (after the categories of Project Wycheproof's PKCS#1 v1.5 tests).
// Run as a script it writes the fixed cases of the native tests:
//   node tests/lib/rsa-vectors.mjs core/crypto/fixtures/rsa-vectors.json
import { generateKeyPairSync, privateEncrypt, createHash, sign, constants } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const SHA256_INFO = Buffer.from('3031300d060960864801650304020105000420', 'hex');
const SHA256_INFO_NO_NULL = Buffer.from('302f300b0609608648016503040201' + '0420', 'hex');
const SHA1_INFO = Buffer.from('3021300906052b0e03021a05000414', 'hex');

/** A key pair; `n` is the modulus as base64url without padding (342 characters). */
export function rsaKey() {
  const { privateKey, publicKey } = generateKeyPairSync('rsa', { modulusLength: 2048, publicExponent: 65537 });
  const n = publicKey.export({ format: 'jwk' }).n;
  return { privateKey, publicKey, n, nBytes: Buffer.from(n, 'base64url') };
}

/** The standard signature of a text's UTF-8 bytes. */
export function signText(key, text) {
  return sign('sha256', Buffer.from(text, 'utf8'), key.privateKey);
}

/** An encoded block of k bytes: 00 01, `ff` bytes of FF, 00, then `tail`, then zeros. */
function block(k, { head = [0x00, 0x01], ff, sep = 0x00, tail }) {
  const em = Buffer.alloc(k, 0);
  Buffer.from(head).copy(em, 0);
  const pad = ff === undefined ? k - head.length - 1 - tail.length : ff;
  em.fill(0xff, head.length, head.length + pad);
  em[head.length + pad] = sep;
  tail.copy(em, head.length + pad + 1);
  return em;
}

/** The raw RSA operation on a block: what the key holder would send for it. */
function rawSign(key, em) {
  return privateEncrypt({ key: key.privateKey, padding: constants.RSA_NO_PADDING }, em);
}

const sha = (alg, text) => createHash(alg).update(Buffer.from(text, 'utf8')).digest();

/**
 * Named cases {name, msg (text), sig (Buffer), valid}. Every invalid one is
 * refused by a check that compares the whole expected block.
 */
export function rsaCases(key) {
  const k = key.nBytes.length;
  const msg = '{"ok":true,"latest":"1.24.12","note":"مرحبا"}';
  const h = sha('sha256', msg);
  const good = Buffer.concat([SHA256_INFO, h]);
  const nBig = BigInt('0x' + key.nBytes.toString('hex'));
  const num = (v) => Buffer.from(v.toString(16).padStart(2 * k, '0'), 'hex');
  // A message whose signature starts with a zero byte, so the same number
  // also fits in 255 bytes.
  let zeroLead = null;
  for (let i = 0; i < 20000 && !zeroLead; i++) {
    const m = msg + ' '.repeat(i % 7) + i;
    const s = signText(key, m);
    if (s[0] === 0) zeroLead = { m, s };
  }
  const valid = signText(key, msg);
  const cases = [
    { name: 'valid', msg, sig: valid, valid: true },
    { name: 'valid, empty message', msg: '', sig: signText(key, ''), valid: true },
    { name: 'valid, raw block built here', msg, sig: rawSign(key, block(k, { tail: good })), valid: true },
    { name: 'wrong hash: signature of another message', msg: msg + ' ', sig: valid, valid: false },
    { name: 'modified padding: block type 02', msg, sig: rawSign(key, block(k, { head: [0x00, 0x02], tail: good })), valid: false },
    { name: 'modified padding: one FF byte changed', msg, sig: rawSign(key, (() => { const b = block(k, { tail: good }); b[40] = 0xfe; return b; })()), valid: false },
    { name: 'modified padding: separator not zero', msg, sig: rawSign(key, block(k, { sep: 0x01, tail: good })), valid: false },
    { name: 'short padding: seven FF bytes, digest early, zeros after', msg, sig: rawSign(key, block(k, { ff: 7, tail: good })), valid: false },
    { name: 'short padding: no FF bytes, junk before the digest info', msg,
      sig: rawSign(key, block(k, { ff: 0, tail: Buffer.concat([Buffer.alloc(k - 3 - good.length, 0x41), good]) })), valid: false },
    { name: 'missing NULL in the digest info', msg, sig: rawSign(key, block(k, { tail: Buffer.concat([SHA256_INFO_NO_NULL, h]) })), valid: false },
    { name: 'wrong hash algorithm: SHA-1 digest info', msg, sig: rawSign(key, block(k, { tail: Buffer.concat([SHA1_INFO, sha('sha1', msg)]) })), valid: false },
    { name: 'digest one bit off', msg, sig: rawSign(key, (() => { const b = block(k, { tail: good }); b[k - 1] ^= 1; return b; })()), valid: false },
    { name: 's = 0', msg, sig: Buffer.alloc(k, 0), valid: false },
    { name: 's = 1', msg, sig: num(1n), valid: false },
    { name: 's = n', msg, sig: num(nBig), valid: false },
    { name: 's = n + valid signature (same value mod n)', msg, sig: null, valid: false },
    { name: '255-byte signature', msg: zeroLead ? zeroLead.m : msg, sig: zeroLead ? zeroLead.s.subarray(1) : valid.subarray(1), valid: false },
    { name: '257-byte signature (zero in front of a valid one)', msg, sig: Buffer.concat([Buffer.from([0]), valid]), valid: false },
    { name: 'empty signature', msg, sig: Buffer.alloc(0), valid: false },
  ];
  // s + n is above n whenever it still fits in k bytes; else drop the case.
  const sPlusN = BigInt('0x' + valid.toString('hex')) + nBig;
  const over = cases.find((c) => c.sig === null);
  if (sPlusN < 1n << BigInt(8 * k)) over.sig = num(sPlusN);
  else cases.splice(cases.indexOf(over), 1);
  if (zeroLead) cases.push({ name: 'valid, signature with a leading zero byte', msg: zeroLead.m, sig: zeroLead.s, valid: true });
  return cases;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const out = process.argv[2];
  if (!out) throw new Error('usage: node tests/lib/rsa-vectors.mjs <out.json>');
  const key = rsaKey();
  const cases = rsaCases(key).map((c) => ({ name: c.name, msg: Buffer.from(c.msg, 'utf8').toString('hex'), sig: c.sig.toString('hex'), valid: c.valid }));
  writeFileSync(out, JSON.stringify({ n: key.nBytes.toString('hex'), e: 65537, cases }, null, 1) + '\n');
}
