// The reader of old sealed account copies. Earlier versions sealed the stock
// copy on the account with a random per-device secret; such a copy may still
// be on the server until this version's first upload replaces it. This
// module only opens them, with a secret an earlier version left on the
// device. It never seals anything.
//
// Sealed copy: "BVSTOCKE1" "." iv "." ciphertext, both in base64url without
// padding; iv 12 bytes, ciphertext with its 16-byte AES-GCM tag appended.
// Inside: a 4-byte big-endian length of the UTF-8 stock text, the text, zero
// bytes up to the next multiple of 4096 (so the size does not tell the rows).
// Key and token come from the secret's 32 raw bytes by HKDF-SHA-256 (RFC
// 5869) with an empty salt and the info labels below; the server keeps
// th = SHA-256(token hex) beside the copy as key_th, so the device can pick
// the right secret before decrypting.
{
const SC_NS = (window.Brelvano = window.Brelvano || {});

const MARK = 'BRELVANO_STOCK_CRYPT_V1';
const MAGIC = 'BVSTOCKE1';
/** Box size step of the plain text inside, in bytes. */
const PAD = 4096;
// Fixed by the earlier versions that sealed; a copy sealed under other
// values does not open.
/** HKDF info of the AES-256-GCM key (15 ASCII characters). */
const SC_KEY_INFO = 'bv-stock-key-v1';
/** HKDF info of the token whose digest the server keeps (17 ASCII characters). */
const SC_TOKEN_INFO = 'bv-stock-token-v1';
/** Additional authenticated data of the cipher (11 ASCII characters). */
const SC_AAD = 'bvstock-aad';
const SC_IV_BYTES = 12;
const SC_TAG_BYTES = 16;
const SC_B64U = /^[A-Za-z0-9_-]*$/;

function scErr(code, detail) {
  const e = new Error(detail == null || detail === '' ? code : code + ': ' + detail);
  e.code = code;
  e.detail = detail == null ? null : detail;
  return e;
}

const scAscii = (text) => new TextEncoder().encode(text);

/** A secret: exactly 43 characters of the base64url alphabet (32 bytes). */
function validSecret(text) {
  return typeof text === 'string' && /^[A-Za-z0-9_-]{43}$/.test(text);
}

/** A text that begins with the magic and a dot. */
function isSealed(data) {
  return typeof data === 'string' && data.startsWith(MAGIC + '.');
}

// Base64url without white space or padding; anything else is a damaged copy.
function scB64(text) {
  if (!SC_B64U.test(text)) throw scErr('E_SC_FORMAT', 'b64');
  try {
    return bvCoreBytes('b64uDecode', { text }).bytes;
  } catch (e) {
    throw scErr('E_SC_FORMAT', 'b64');
  }
}

function scSubtle() {
  const subtle = typeof crypto !== 'undefined' && crypto && crypto.subtle;
  if (!subtle) throw scErr('E_SC_NO_CRYPTO', 'no web crypto');
  return subtle;
}

async function scHkdf(secret) {
  if (!validSecret(secret)) throw scErr('E_SC_SECRET', 'not a 43-character secret');
  const subtle = scSubtle();
  const raw = bvCoreBytes('b64uDecode', { text: secret }).bytes;
  try {
    return { subtle, base: await subtle.importKey('raw', raw, 'HKDF', false, ['deriveKey', 'deriveBits']) };
  } catch (e) {
    throw scErr('E_SC_NO_CRYPTO', 'no HKDF');
  }
}

const scParams = (info) => ({ name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info: scAscii(info) });

const scHex = (bytes) => Array.from(bytes, (b) => (b < 16 ? '0' : '') + b.toString(16)).join('');

/**
 * The digest the server keeps beside a copy sealed with this secret.
 * @param {string} secret @returns {Promise<string>} 64 lower-case hex digits
 */
async function th(secret) {
  const { subtle, base } = await scHkdf(secret);
  try {
    const token = scHex(new Uint8Array(await subtle.deriveBits(scParams(SC_TOKEN_INFO), base, 256)));
    return scHex(new Uint8Array(await subtle.digest('SHA-256', scAscii(token))));
  } catch (e) {
    throw scErr('E_SC_NO_CRYPTO', 'no HKDF');
  }
}

/**
 * Opens a sealed copy. The format is checked before any decryption, so a
 * damaged text is never reported as a wrong secret.
 * @param {string} secret @param {string} data
 * @returns {Promise<string>} the stock text
 */
async function open(secret, data) {
  const parts = typeof data === 'string' ? data.split('.') : [];
  if (parts.length !== 3 || parts[0] !== MAGIC) throw scErr('E_SC_FORMAT', 'magic');
  const iv = scB64(parts[1]);
  const ct = scB64(parts[2]);
  if (iv.length !== SC_IV_BYTES) throw scErr('E_SC_FORMAT', 'iv');
  if (ct.length < SC_TAG_BYTES) throw scErr('E_SC_FORMAT', 'ct');
  const { subtle, base } = await scHkdf(secret);
  let key;
  try {
    key = await subtle.deriveKey(scParams(SC_KEY_INFO), base, { name: 'AES-GCM', length: 256 }, false, ['decrypt']);
  } catch (e) {
    throw scErr('E_SC_NO_CRYPTO', 'no AES-GCM');
  }
  let box;
  try {
    box = new Uint8Array(await subtle.decrypt({ name: 'AES-GCM', iv, additionalData: scAscii(SC_AAD), tagLength: 128 }, key, ct));
  } catch (e) {
    throw scErr('E_SC_DECRYPT', 'wrong secret or damaged copy');
  }
  if (box.length < 4) throw scErr('E_SC_FORMAT', 'short');
  const len = ((box[0] << 24) >>> 0) + (box[1] << 16) + (box[2] << 8) + box[3];
  if (len > box.length - 4) throw scErr('E_SC_FORMAT', 'len');
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(box.subarray(4, 4 + len));
  } catch (e) {
    throw scErr('E_SC_FORMAT', 'utf8');
  }
}

SC_NS.StockCrypt = Object.freeze({ MARK, MAGIC, PAD, validSecret, isSealed, th, open });
}
