// The account server's signature on its replies, checked by the program's
// own SHA-256, base64url and RSA in the core, so the check works wherever
// the page runs, also from a file opened from disk without web crypto.

/** The reply signature key: the modulus as 342 base64url characters, e 65537. */
const SRVPUB = Object.freeze({ n: typeof BV_SERVER_KEY === 'string' ? BV_SERVER_KEY : '', e: 65537 });
/** Size of the modulus and so of every signature, in bytes. */
const SRV_SIG_BYTES = 256;

/**
 * UTF-8 bytes of a text.
 * @param {string} text @returns {Uint8Array}
 */
function enc(text) {
  return new TextEncoder().encode(String(text));
}

/** @param {Uint8Array} bytes @returns {string} lower-case hexadecimal */
function bvHex(bytes) {
  let out = '';
  for (let i = 0; i < bytes.length; i++) out += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
  return out;
}

/**
 * SHA-256 by the program's own code.
 * @param {Uint8Array} bytes @returns {Uint8Array} 32 bytes
 */
function sha256(bytes) {
  return bvCoreBytes('sha256', null, bytes).bytes;
}

/**
 * SHA-256 of a text's UTF-8 bytes by the web engine, for large transfers;
 * where the engine offers no digest (a plain http page) the core's is used.
 * @param {string} text @returns {Promise<string>} 64 lower-case hex digits
 */
async function sha256hex(text) {
  const subtle = typeof crypto !== 'undefined' && crypto.subtle;
  if (subtle) return bvHex(new Uint8Array(await subtle.digest('SHA-256', enc(text))));
  return bvHex(sha256(enc(text)));
}

/**
 * Bytes of a base64url text; padding may be missing and white space is
 * ignored. A character outside the alphabet throws E_BASE64URL.
 * @param {string} text @returns {Uint8Array}
 */
function b64uToBytes(text) {
  return bvCoreBytes('b64uDecode', { text: String(text) }).bytes;
}

/** @param {Uint8Array} bytes @returns {string} base64url without padding */
function bytesToB64u(bytes) {
  return bvCoreBytes('b64uEncode', null, bytes).value;
}

/**
 * RSASSA-PKCS1-v1_5 with SHA-256: whether `sig` signs `msg` under the key.
 * Never throws.
 * @param {Uint8Array} msg @param {Uint8Array} sig @param {Uint8Array} mod
 * @param {number} e @returns {boolean}
 */
function rsaVerify(msg, sig, mod, e) {
  try {
    const all = new Uint8Array(msg.length + sig.length + mod.length);
    all.set(msg, 0);
    all.set(sig, msg.length);
    all.set(mod, msg.length + sig.length);
    return bvCoreBytes('rsaVerify', { sigLen: sig.length, modLen: mod.length, e }, all).value === true;
  } catch (err) {
    return false;
  }
}

let SRV_KEY_BYTES = null;

// The built-in modulus, decoded once; null when the build carries none.
function srvKeyBytes() {
  if (SRV_KEY_BYTES === null) {
    let bytes = new Uint8Array(0);
    try {
      if (SRVPUB.n.length === 342) bytes = b64uToBytes(SRVPUB.n);
    } catch (e) {
      // Not decoded this time (the core not ready yet): nothing verifies now,
      // and the next call tries again rather than keeping the failure.
      return null;
    }
    SRV_KEY_BYTES = bytes.length === SRV_SIG_BYTES ? bytes : new Uint8Array(0);
  }
  return SRV_KEY_BYTES.length ? SRV_KEY_BYTES : null;
}

const SRV_SIG_MARK = ',"rsig":"';

/**
 * The object of a signed server reply, or null. The text must end with
 * `,"rsig":"<base64url>"}` and nothing after it; the signed text is
 * everything before `,"rsig"` closed with one `}`, and only that text is
 * parsed, so nothing written after the signature reaches the program.
 * @param {string} text @returns {object|null}
 */
function srvParse(text) {
  try {
    if (typeof text !== 'string') return null;
    const at = text.lastIndexOf(SRV_SIG_MARK);
    if (at < 0) return null;
    const tail = text.slice(at + SRV_SIG_MARK.length);
    if (!/^[A-Za-z0-9_-]+"\}$/.test(tail)) return null;
    const key = srvKeyBytes();
    if (!key) return null;
    const sig = b64uToBytes(tail.slice(0, -2));
    // A signature of the wrong size is refused before any arithmetic.
    if (sig.length !== key.length) return null;
    const signed = text.slice(0, at) + '}';
    if (!rsaVerify(enc(signed), sig, key, SRVPUB.e)) return null;
    const obj = JSON.parse(signed);
    return obj && typeof obj === 'object' && !Array.isArray(obj) ? obj : null;
  } catch (e) {
    return null;
  }
}
