// The one road to the workshop's account server: the endpoint, the request
// envelope with the device identity, the signed reply, the cached device
// status and the device's code and secret.
//
// Device identity: a device that has no code and secret asks the `status`
// action with empty `code` and `sec`; the server grants both in that reply
// (`code`, `sec`), and the device asks `status` once more with them, so the
// cached status never holds the secret. Every later request carries them; a
// `device_auth` refusal forgets both, and the next status call asks anew.

const SRV_PRODUCT = 'brelvano-pro';
const SRV_TIMEOUT = 60000;
const SRV_HW_WAIT = 3000;
// Replies larger than this count as no network, so the page never holds an
// unbounded body: account copies, year archives and support copies may be
// large, every other reply is small.
const SRV_REPLY_MAX = 1024 * 1024;
const SRV_COPY_MAX = 64 * 1024 * 1024;
const SRV_COPY_ACTIONS = new Set(['stock_pull', 'year_pull', 'support_pull']);

/**
 * The endpoint, or '' for a build without a server. Only https is used, and
 * plain http only on this machine's loopback (a test build).
 * @param {string} addr @returns {string}
 */
function srvEndpoint(addr) {
  if (typeof addr !== 'string' || !addr) return '';
  try {
    const u = new URL(addr);
    if (u.protocol === 'https:') return addr;
    if (u.protocol === 'http:' && ['127.0.0.1', 'localhost', '[::1]'].includes(u.hostname)) return addr;
  } catch (e) { /* not an address */ }
  return '';
}

/** The account server's api.php, or '' (nothing is ever sent). */
const SRV = srvEndpoint(typeof BV_SERVER === 'string' ? BV_SERVER : '');

/** @param {string} action @returns {string} */
function srvUrl(action) {
  return SRV + (SRV.includes('?') ? '&' : '?') + 'a=' + encodeURIComponent(action);
}

/** The hardware id once computed, else ''. */
let HW = '';
/** The one pending computation of the hardware id. */
let HW_P = null;
/** The phone's own device id, once its bridge gave one. */
let HW_AID = '';

/**
 * @param {string} raw the platform's raw id @returns {string} 64 hex digits
 * of SHA-256 over the fixed salt followed by the id
 */
function hwHex(raw) {
  return bvHex(sha256(enc(BV_HW_SALT + raw)));
}

function hwRandom() {
  const b = new Uint8Array(16);
  try {
    crypto.getRandomValues(b);
  } catch (e) {
    for (let i = 0; i < b.length; i++) b[i] = Math.floor(Math.random() * 256);
  }
  return bvHex(b);
}

/** The browser's id, kept in local storage `bv_hw`; never fails. @returns {string} */
function hwWeb() {
  let raw = ls_get('bv_hw');
  if (typeof raw !== 'string' || !/^[0-9a-f]{32}$/.test(raw)) {
    raw = hwRandom();
    ls_set('bv_hw', raw);
  }
  return 'web:' + hwHex(raw);
}

async function hwCompute() {
  try {
    const kind = envKind();
    if (kind === 'desktop') {
      const raw = String(await bvHost().core.invoke('machine_id')).trim().toLowerCase();
      if (/^[0-9a-f-]{16,64}$/.test(raw)) return 'win:' + hwHex(raw);
    } else if (kind === 'cap' && window.BrelvanoDevice && typeof window.BrelvanoDevice.deviceId === 'function') {
      const raw = String(await window.BrelvanoDevice.deviceId()).trim().toLowerCase();
      if (raw) HW_AID = raw;
      if (/^[0-9a-f]{8,64}$/.test(raw)) return 'and:' + hwHex(raw);
    }
  } catch (e) { /* a missing or failing platform id falls back to the web id */ }
  return hwWeb();
}

/**
 * The hardware id ("win:", "and:" or "web:" and 64 hex digits), computed
 * once per run; every caller shares the one computation.
 * @returns {Promise<string>}
 */
function hwReady() {
  if (!HW_P) HW_P = hwCompute().then((id) => { HW = id; return id; });
  return HW_P;
}

/** Screen sides, smaller first (phones and touch screens turn). */
function devSeedTurn(w, h) {
  return Math.min(w, h) + 'x' + Math.max(w, h);
}

/**
 * Eight device properties joined with "|", free of time and randomness so a
 * reinstallation gives the same text.
 * @returns {string}
 */
function srvFP() {
  const nav = typeof navigator !== 'undefined' ? navigator : {};
  const scr = typeof screen !== 'undefined' ? screen : {};
  const txt = (v) => (v === undefined || v === null ? '' : String(v));
  const kind = envKind();
  const w = Number(scr.width) || 0;
  const h = Number(scr.height) || 0;
  const touch = Number(nav.maxTouchPoints) || 0;
  let zone = '';
  try {
    zone = Intl.DateTimeFormat().resolvedOptions().timeZone || '';
  } catch (e) { /* no zone name */ }
  const turn = kind === 'cap' || (kind === 'web' && touch > 0);
  const fp = [
    txt(nav.platform),
    txt(nav.hardwareConcurrency),
    txt(nav.deviceMemory),
    turn ? devSeedTurn(w, h) : w + 'x' + h,
    txt(scr.colorDepth),
    zone,
    String(touch),
    txt(nav.userAgent).replace(/[0-9._]+/g, '').slice(0, 60),
  ].join('|');
  return kind === 'cap' && HW_AID ? fp + '|aid:' + HW_AID : fp;
}

/**
 * The request envelope, then the call's own fields over it.
 * @param {object} [extra] @returns {object}
 */
function srvBody(extra) {
  const kind = envKind();
  const body = {
    fp: srvFP(),
    hw: HW,
    code: ls_get('bv_code') || '',
    sec: ls_get('bv_sec') || '',
    product: SRV_PRODUCT,
    ver: typeof APP_VERSION === 'string' ? APP_VERSION : '',
    platform: kind === 'desktop' ? 'windows' : kind === 'cap' ? 'android' : 'web',
  };
  return Object.assign(body, extra || {});
}

/**
 * The promise's value, or null when it fails or `ms` passes first.
 * @template T @param {Promise<T>|T} promise @param {number} ms @returns {Promise<T|null>}
 */
function withTimeout(promise, ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), ms);
    Promise.resolve(promise).then(
      (v) => { clearTimeout(timer); resolve(v); },
      () => { clearTimeout(timer); resolve(null); },
    );
  });
}

// The body as text, or null past `max` bytes or when it is not UTF-8.
async function srvReadBody(res, max) {
  const declared = Number(res.headers.get('content-length'));
  if (declared > max) return null;
  const chunks = [];
  let total = 0;
  if (res.body && typeof res.body.getReader === 'function') {
    const reader = res.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > max) {
        reader.cancel().catch(() => {});
        return null;
      }
      chunks.push(value);
    }
  } else {
    const all = new Uint8Array(await res.arrayBuffer());
    if (all.length > max) return null;
    chunks.push(all);
    total = all.length;
  }
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const c of chunks) {
    bytes.set(c, at);
    at += c.length;
  }
  return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
}

/**
 * A verified reply, or null. A verified `device_auth` refusal forgets the
 * device's code and secret and is still returned.
 * @param {string} text @returns {object|null}
 */
function srvReply(text) {
  const reply = srvParse(text);
  if (reply && reply.ok === false && reply.reason === 'device_auth') srvAuthReset();
  return reply;
}

/**
 * One exchange: the verified reply with its text exactly as received, or
 * null for no network. The time-out covers the whole exchange, body too.
 * @returns {Promise<{reply: object, text: string}|null>}
 */
async function srvExchange(action, extra, ms) {
  if (!SRV) return null;
  await withTimeout(hwReady(), SRV_HW_WAIT);
  const ctl = new AbortController();
  const timer = setTimeout(() => ctl.abort(), ms > 0 ? ms : SRV_TIMEOUT);
  try {
    const res = await fetch(srvUrl(action), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(srvBody(extra)),
      signal: ctl.signal,
      cache: 'no-store',
    });
    const text = await srvReadBody(res, SRV_COPY_ACTIONS.has(action) ? SRV_COPY_MAX : SRV_REPLY_MAX);
    if (text === null) return null;
    const reply = srvReply(text);
    return reply ? { reply, text } : null;
  } catch (e) {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Calls an action of the account server.
 * @param {string} action @param {object} [extra] @param {number} [ms] time-out, 60000 by default
 * @returns {Promise<object|null>} the verified reply, or null for no network
 */
async function stockSrvCall(action, extra, ms) {
  const r = await srvExchange(action, extra, ms);
  return r ? r.reply : null;
}

/** Forgets the device code and secret. */
function srvAuthReset() {
  ls_del('bv_code');
  ls_del('bv_sec');
}

/**
 * Keeps a reply's secret when it is new, or when the stored one lives only
 * in memory because storage was full.
 * @param {object} reply
 */
function srvSecretSave(reply) {
  const sec = reply && reply.sec;
  if (typeof sec !== 'string' || !sec) return;
  if (sec !== ls_get('bv_sec') || MEM_ONLY.has('bv_sec')) ls_set('bv_sec', sec);
}

/** Caches a device status reply exactly as received. @param {string} text */
function srvCacheSave(text) {
  ls_set('bv_srv', JSON.stringify({ t: String(text), at: Date.now() }));
}

/**
 * The cached device status reply, its signature checked again on every
 * read; null when missing, unreadable or no longer verified.
 * @returns {object|null}
 */
function srvCacheRead() {
  try {
    const entry = JSON.parse(ls_get('bv_srv') || 'null');
    if (!entry || typeof entry !== 'object' || typeof entry.t !== 'string') return null;
    return srvParse(entry.t);
  } catch (e) {
    return null;
  }
}

const srvGrants = (reply) => !!reply && reply.ok === true && (!!reply.code || !!reply.sec);

/**
 * Asks the device status (latest version, notices, last account copy, the
 * manager code's digest), taking a granted code and secret first; a status
 * without a grant is cached. Null for no network, else the reply.
 * @returns {Promise<object|null>}
 */
async function srvStatus() {
  let r = await srvExchange('status', {}, SRV_TIMEOUT);
  if (r && srvGrants(r.reply)) {
    if (typeof r.reply.code === 'string' && r.reply.code) ls_set('bv_code', r.reply.code);
    srvSecretSave(r.reply);
    r = await srvExchange('status', {}, SRV_TIMEOUT);
    // A second grant in a row is not cached: the cache never holds a secret.
    if (r && srvGrants(r.reply)) return r.reply;
  }
  if (!r) return null;
  if (r.reply.ok === true) {
    srvCacheSave(r.text);
    appBanner();
  }
  return r.reply;
}

// The status is asked once the window has loaded; start-up never waits.
if (typeof window !== 'undefined' && typeof window.addEventListener === 'function' && SRV) {
  window.addEventListener('load', () => { srvStatus(); });
}
