// The manager phone summary: the link secret and what it derives, the sealed
// box the server keeps but cannot read, and the summary of the orders file.
// These exact bytes also open the phone page's script, so the office and the
// phone can never disagree on the format. A pure module: no screen, no
// storage, no texts; it needs only the platform's WebCrypto.
'use strict';
{
const MGS_NS = (window.Brelvano = window.Brelvano || {});

const MARK = 'BRELVANO_MGR_SYNC_V1';
const MAGIC = 'BVENC1';
const PAD = 4096;
const MAX_CHARS = 2097152;
const ROLES = Object.freeze(['manager', 'floor']);
const MGS_TAGS = Object.freeze({ manager: 'm', floor: 'f' });
// HKDF info labels of the cipher key (13 characters) and the pull token
// (15), and the additional data's prefix (10) that binds a box to its role.
const MGS_KEY_INFO = 'bv-mgr-key-v1';
const MGS_TOKEN_INFO = 'bv-mgr-token-v1';
const MGS_AD_PREFIX = 'bv-mgr-v1:';
const MGS_SECRET_BYTES = 32;
const MGS_IV_BYTES = 12;
const MGS_TAG_BYTES = 16;
const MGS_KEEP_DAYS = 14;

/** A coded refusal: message "CODE" or "CODE: detail". */
function mgsFail(code, detail) {
  const d = detail === undefined || detail === null ? null : String(detail);
  const e = new Error(d === null || d === '' ? code : code + ': ' + d);
  e.code = code;
  e.detail = d;
  return e;
}

function mgsRole(role) {
  if (!ROLES.includes(role)) throw mgsFail('E_MGR_ROLE', role);
  return role;
}

function mgsSubtle() {
  const c = typeof crypto !== 'undefined' ? crypto : null;
  if (!c || !c.subtle || typeof c.getRandomValues !== 'function') throw mgsFail('E_MGR_NO_CRYPTO');
  return c.subtle;
}

const MGS_B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
const MGS_B64_RE = /^[A-Za-z0-9_-]*$/;

/** Bytes as base64url without padding. @param {Uint8Array} b */
function b64uOf(b) {
  let out = '';
  for (let i = 0; i < b.length; i += 3) {
    const n = (b[i] << 16) | ((b[i + 1] || 0) << 8) | (b[i + 2] || 0);
    const left = b.length - i;
    out += MGS_B64[(n >> 18) & 63] + MGS_B64[(n >> 12) & 63];
    if (left > 1) out += MGS_B64[(n >> 6) & 63];
    if (left > 2) out += MGS_B64[n & 63];
  }
  return out;
}

/**
 * Strict base64url: its alphabet only, no padding, a length that whole bytes
 * give and unused trailing bits zero, so each byte string has one spelling.
 * Null otherwise. @param {any} text @returns {Uint8Array|null}
 */
function b64uBytes(text) {
  if (typeof text !== 'string' || !MGS_B64_RE.test(text) || text.length % 4 === 1) return null;
  const out = new Uint8Array(Math.floor((text.length * 3) / 4));
  let acc = 0;
  let bits = 0;
  let at = 0;
  for (let i = 0; i < text.length; i++) {
    acc = (acc << 6) | MGS_B64.indexOf(text[i]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[at++] = (acc >> bits) & 255;
    }
    acc &= (1 << bits) - 1;
  }
  return acc === 0 ? out : null;
}

const mgsHex = (bytes) => Array.from(bytes, (x) => x.toString(16).padStart(2, '0')).join('');
const mgsUtf8 = (text) => new TextEncoder().encode(text);

/** 32 random bytes as 43 base64url characters. */
function newSecret() {
  mgsSubtle();
  return b64uOf(crypto.getRandomValues(new Uint8Array(MGS_SECRET_BYTES)));
}

/** "#", the role's tag, "." and the secret: the part of a link no browser sends. */
function fragment(role, secret) {
  return '#' + MGS_TAGS[mgsRole(role)] + '.' + String(secret);
}

/** {role, secret} of a link's fragment, or null. @param {any} hash */
function parseFragment(hash) {
  if (typeof hash !== 'string') return null;
  const h = hash.startsWith('#') ? hash.slice(1) : hash;
  const dot = h.indexOf('.');
  if (dot < 1) return null;
  const tag = h.slice(0, dot);
  const secret = h.slice(dot + 1);
  const role = ROLES.find((r) => MGS_TAGS[r] === tag);
  if (!role || secret.length !== 43 || !MGS_B64_RE.test(secret)) return null;
  return { role, secret };
}

/**
 * The cipher key (encrypt and decrypt only, never exportable), the pull
 * token (64 hex digits) and `th`, the digest of the token that the server keeps.
 * @param {string} secret @returns {Promise<{key: CryptoKey, token: string, th: string}>}
 */
async function derive(secret) {
  const raw = b64uBytes(secret);
  if (!raw || raw.length !== MGS_SECRET_BYTES) throw mgsFail('E_MGR_SECRET');
  const subtle = mgsSubtle();
  const base = await subtle.importKey('raw', raw, 'HKDF', false, ['deriveKey', 'deriveBits']);
  const hkdf = (info) => ({ name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info: mgsUtf8(info) });
  const key = await subtle.deriveKey(hkdf(MGS_KEY_INFO), base, { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
  const token = mgsHex(new Uint8Array(await subtle.deriveBits(hkdf(MGS_TOKEN_INFO), base, 256)));
  const th = mgsHex(new Uint8Array(await subtle.digest('SHA-256', mgsUtf8(token))));
  return { key, token, th };
}

const mgsAd = (role) => mgsUtf8(MGS_AD_PREFIX + role);

/**
 * Seals a summary for a role: MAGIC "." iv "." ciphertext with its tag. The
 * box is padded to whole blocks of PAD so its size hides how many orders it holds.
 * @returns {Promise<{data: string, th: string}>}
 */
async function seal(secret, role, payload) {
  mgsRole(role);
  const json = mgsUtf8(JSON.stringify(payload));
  const box = new Uint8Array(Math.ceil((json.length + 4) / PAD) * PAD);
  new DataView(box.buffer).setUint32(0, json.length, false);
  box.set(json, 4);
  // The sealed length is known before encrypting, so an oversize box costs nothing.
  const chars = MAGIC.length + 2 + Math.ceil((MGS_IV_BYTES * 4) / 3) + Math.ceil(((box.length + MGS_TAG_BYTES) * 4) / 3);
  if (chars > MAX_CHARS) throw mgsFail('E_MGR_TOO_BIG', chars);
  const d = await derive(secret);
  const iv = crypto.getRandomValues(new Uint8Array(MGS_IV_BYTES));
  const ct = new Uint8Array(await mgsSubtle().encrypt({ name: 'AES-GCM', iv, additionalData: mgsAd(role), tagLength: 128 }, d.key, box));
  return { data: MAGIC + '.' + b64uOf(iv) + '.' + b64uOf(ct), th: d.th };
}

/**
 * Opens a sealed summary for a role. The format is judged before the key,
 * so a damaged text is never reported as a wrong link.
 * @returns {Promise<object>} the summary
 */
async function open(secret, role, data) {
  mgsRole(role);
  if (typeof data !== 'string') throw mgsFail('E_MGR_FORMAT', 'magic');
  if (data.length > MAX_CHARS) throw mgsFail('E_MGR_TOO_BIG', data.length);
  const parts = data.split('.');
  if (parts.length !== 3 || parts[0] !== MAGIC) throw mgsFail('E_MGR_FORMAT', 'magic');
  const iv = b64uBytes(parts[1]);
  const ct = b64uBytes(parts[2]);
  if (!iv || !ct) throw mgsFail('E_MGR_FORMAT', 'b64');
  if (iv.length !== MGS_IV_BYTES) throw mgsFail('E_MGR_FORMAT', 'iv');
  if (ct.length < MGS_TAG_BYTES) throw mgsFail('E_MGR_FORMAT', 'ct');
  const d = await derive(secret);
  let box;
  try {
    box = new Uint8Array(await mgsSubtle().decrypt({ name: 'AES-GCM', iv, additionalData: mgsAd(role), tagLength: 128 }, d.key, ct));
  } catch (e) {
    throw mgsFail('E_MGR_DECRYPT');
  }
  if (box.length < 4) throw mgsFail('E_MGR_FORMAT', 'short');
  const len = new DataView(box.buffer, box.byteOffset, box.byteLength).getUint32(0, false);
  if (len > box.length - 4) throw mgsFail('E_MGR_FORMAT', 'len');
  let out;
  try {
    out = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(box.subarray(4, 4 + len)));
  } catch (e) {
    throw mgsFail('E_MGR_FORMAT', 'json');
  }
  if (!out || typeof out !== 'object' || Array.isArray(out) || out.v !== 1 || out.role !== role || !Array.isArray(out.orders))
    throw mgsFail('E_MGR_FORMAT', 'shape');
  return out;
}

const mgsObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const mgsText = (v) => (v === undefined || v === null ? '' : String(v));
const mgsNum = (v) => (typeof v === 'number' && isFinite(v) ? v : null);
const mgsDay = (v) => (typeof v === 'string' && v ? v : null);

function mgsNames(list, id) {
  const it = id && Array.isArray(list) ? list.find((x) => mgsObj(x) && x.id === id) : null;
  return it ? { ar: mgsText(it.name_ar), en: mgsText(it.name_en) } : null;
}

/**
 * The summary of the orders file for a role: live orders and those archived
 * since local midnight fourteen days ago, never cancelled ones. The floor's
 * summary is built without amounts and sales reps (the members are absent).
 * @param {object} doc the orders document @param {string} role @param {{now?: any}} [ctx]
 */
function summary(doc, role, ctx) {
  const OM = MGS_NS.Orders;
  if (!OM || typeof OM.stagesSorted !== 'function' || typeof OM.cutStage !== 'function') throw mgsFail('E_MGR_NO_ORDERS');
  mgsRole(role);
  const now = new Date(ctx && ctx.now !== undefined && ctx.now !== null ? ctx.now : Date.now());
  if (isNaN(now.getTime())) throw mgsFail('E_MGR_DATE', ctx.now);
  // Counted from local midnight, so a morning archive shows all of its last day.
  const since = new Date(now.getFullYear(), now.getMonth(), now.getDate() - MGS_KEEP_DAYS).getTime();
  const settings = mgsObj(doc && doc.settings) ? doc.settings : {};
  const stages = OM.stagesSorted(doc);
  const cut = OM.cutStage(doc);
  const orders = [];
  for (const o of doc && Array.isArray(doc.orders) ? doc.orders : []) {
    if (!mgsObj(o) || o.cancelled) continue;
    if (o.archived_at && !(new Date(o.archived_at).getTime() >= since)) continue;
    const own = mgsObj(o.stages) ? o.stages : {};
    const entry = (id) => (mgsObj(own[id]) ? own[id] : {});
    const st = {};
    for (const s of stages) st[s.id] = ['todo', 'doing', 'done'].includes(entry(s.id).status) ? entry(s.id).status : 'todo';
    const out = {
      ref: mgsText(o.ref),
      shop: mgsText(o.shop_ref),
      customer: mgsText(o.customer),
      material: mgsText(o.material_name),
      th: mgsNum(o.thickness),
      type: mgsNames(doc.order_types, o.type_id),
      m2: mgsNum(o.m2) === null ? 0 : o.m2,
      date: mgsDay(o.date),
      due: mgsDay(o.due_date),
      cut_day: cut ? mgsDay(entry(cut.id).day) : null,
      st,
      link: mgsObj(o.link) && o.link.state ? String(o.link.state) : null,
      recut: mgsObj(o.recut) && o.recut.pending ? 1 : 0,
      archived: o.archived_at ? String(o.archived_at).slice(0, 10) : null,
    };
    if (role === 'manager') {
      out.value = mgsNum(o.value);
      out.rep = mgsNames(doc.reps, o.rep_id);
    }
    orders.push(out);
  }
  return {
    v: 1,
    role,
    generated_at: now.toISOString(),
    week_start: settings.week_start,
    week_days: settings.week_days,
    currency: '',
    stages: stages.map((s) => ({ id: s.id, ar: mgsText(s.name_ar), en: mgsText(s.name_en), cut: !!cut && s.id === cut.id })),
    orders,
  };
}

MGS_NS.MgrSync = Object.freeze({
  MARK, MAGIC, PAD, MAX_CHARS, ROLES,
  newSecret, fragment, parseFragment, derive, seal, open, summary,
  b64uOf, b64uBytes,
});
}
