// Transfer in parts: stock files, orders files and year archives of any size
// reach the account and come back, whatever the host's limit on one request
// or the server's limit on one stored piece. A long text is uploaded first
// in numbered parts under a fresh transfer id and then named by reference in
// the real request; a text stored in parts is fetched part by part and used
// only when its digest matches. Nothing here writes anything on the device:
// a transfer that stops half way leaves the device as it was, and stored
// parts become a copy on the account only once a request names them.

/** Longest text that travels inline, in characters (1 MiB of text). */
const PART_BYTES = 1048576;
/** The server's limit on one stored piece; inline fall-back only up to this. */
const STOCK_SYNC_MAX = 15728640;
/** Time-out of one part, up or down. */
const SY_PART_MS = 120000;
/** Tries of one part in all, while the last answer was worth a retry. */
const SY_TRIES = 3;

/**
 * Whether a server answer is worth trying again at once: no reply at all,
 * or a server fault.
 * @param {object|null} reply @returns {boolean}
 */
function syRetryable(reply) {
  if (!reply) return true;
  return reply.ok !== true && (reply.reason === 'server_error' || reply.reason === 'server_err');
}

// One request with the three-try rule; no pause between tries.
async function syTry(action, extra, ms) {
  let reply = null;
  for (let i = 0; i < SY_TRIES; i++) {
    reply = await stockSrvCall(action, extra, ms);
    if (!syRetryable(reply)) break;
  }
  return reply;
}

// 12 random bytes as 24 lower-case hex digits, fresh for each text.
function syTransferId() {
  const b = new Uint8Array(12);
  try {
    crypto.getRandomValues(b);
  } catch (e) {
    for (let i = 0; i < b.length; i++) b[i] = Math.floor(Math.random() * 256);
  }
  return bvHex(b);
}

/**
 * Uploads one text for a request member `key` ("stock", "orders").
 * @param {string} key @param {string|null|undefined} text
 * @returns {Promise<object|null>} `{}` for no text; `{[key]: text}` inline;
 * `{[key + "_up"]: {id, n, size, sha}}` once every part is stored; null for
 * no network; `{err: reason}` for a refusal
 */
async function syUp(key, text) {
  if (typeof text !== 'string' || text === '') return {};
  if (text.length <= PART_BYTES) return { [key]: text };
  const id = syTransferId();
  const n = Math.ceil(text.length / PART_BYTES);
  for (let idx = 0; idx < n; idx++) {
    const data = text.slice(idx * PART_BYTES, (idx + 1) * PART_BYTES);
    const reply = await syTry('part_put', { up: id, idx, data }, SY_PART_MS);
    if (reply && reply.ok === true) continue;
    // A server without parts still takes a text up to its one-piece limit.
    if (idx === 0 && reply && reply.reason === 'unknown_action' && text.length <= STOCK_SYNC_MAX) return { [key]: text };
    if (!reply) return null;
    return { err: typeof reply.reason === 'string' && reply.reason ? reply.reason : 'parts_bad' };
  }
  return { [key + '_up']: { id, n, size: enc(text).length, sha: await sha256hex(text) } };
}

/**
 * Fetches a text stored in parts: `action` with `base` and `part` = 0 … n−1
 * and `kind`, the parts joined and checked against the digest.
 * @param {string} action @param {object} base @param {string} kind "stock" or "orders"
 * @param {number} n @param {string} sha 64 hex digits
 * @returns {Promise<string|null|false>} the text; null for no network; false
 * when a part is refused or carries no text, or the digest differs
 */
async function syDown(action, base, kind, n, sha) {
  // A description without a sound part count cannot be fetched.
  if (!Number.isInteger(n) || n < 1) return false;
  const parts = [];
  for (let part = 0; part < n; part++) {
    const reply = await syTry(action, Object.assign({}, base || {}, { part, kind }), SY_PART_MS);
    if (!reply) return null;
    if (reply.ok !== true || typeof reply.data !== 'string') return false;
    parts.push(reply.data);
  }
  const text = parts.join('');
  return (await sha256hex(text)) === String(sha) ? text : false;
}

/**
 * The upload body of the account copy: the stock first, then the orders;
 * the first no-network or refusal ends it. Without an orders text the body
 * has no orders member at all, so the server keeps the orders it has.
 * @param {string} text the stock file's text @param {string|null} [ord] the orders file's text
 * @returns {Promise<{body: object}|{net: true}|{err: string}>}
 */
async function syBody(text, ord) {
  const body = {};
  for (const [key, value] of [['stock', text], ['orders', ord]]) {
    const up = await syUp(key, value);
    if (up === null) return { net: true };
    if (up.err !== undefined) return { err: up.err };
    Object.assign(body, up);
  }
  return { body };
}
