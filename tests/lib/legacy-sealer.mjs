// Seals stock copies the way earlier versions did, for the reader's tests
// only (the program itself never seals). Its labels are its own copy of the
// values those versions used, so a reader that drifted from them fails.
import { webcrypto, randomBytes } from 'node:crypto';

const { subtle } = webcrypto;
const KEY_INFO = 'bv-stock-key-v1';
const TOKEN_INFO = 'bv-stock-token-v1';
const AAD = 'bvstock-aad';
export const MAGIC = 'BVSTOCKE1';
export const PAD = 4096;

const ascii = (t) => Buffer.from(t, 'ascii');
const hkdf = (info) => ({ name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info: ascii(info) });
const base = (secret) => subtle.importKey('raw', Buffer.from(secret, 'base64url'), 'HKDF', false, ['deriveKey', 'deriveBits']);

/** A fresh secret: 32 random bytes as 43 base64url characters. */
export const newSecret = () => randomBytes(32).toString('base64url');

/** The key digest the server keeps beside a copy sealed with `secret`. */
export async function keyTh(secret) {
  const token = Buffer.from(await subtle.deriveBits(hkdf(TOKEN_INFO), await base(secret), 256)).toString('hex');
  return Buffer.from(await subtle.digest('SHA-256', ascii(token))).toString('hex');
}

/**
 * The plain box: 4-byte big-endian length, the UTF-8 text, zero padding to
 * the next multiple of 4096. `length` overrides the stated length and `box`
 * the box size, to make damaged boxes.
 */
export function legacyBox(text, { length, box } = {}) {
  const body = Buffer.from(text, 'utf8');
  const size = box ?? Math.ceil((body.length + 4) / PAD) * PAD;
  const out = Buffer.alloc(size);
  out.writeUInt32BE(length ?? body.length, 0);
  body.copy(out, 4, 0, Math.max(0, Math.min(body.length, size - 4)));
  return out;
}

/** Seals `text` (or a given `plain` box) with `secret`. */
export async function seal(secret, text, { plain } = {}) {
  const iv = randomBytes(12);
  const key = await subtle.deriveKey(hkdf(KEY_INFO), await base(secret), { name: 'AES-GCM', length: 256 }, false, ['encrypt']);
  const box = plain ?? legacyBox(text);
  const ct = Buffer.from(await subtle.encrypt({ name: 'AES-GCM', iv, additionalData: ascii(AAD), tagLength: 128 }, key, box));
  return [MAGIC, Buffer.from(iv).toString('base64url'), ct.toString('base64url')].join('.');
}
