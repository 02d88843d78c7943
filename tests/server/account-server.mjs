// A stand-in for the workshop's account server, for tests only: loopback,
// started by the tests themselves, every reply signed with a key pair made
// when it starts. It speaks what the program expects (POST of JSON to
// api.php?a=<action>, CORS preflights, {ok:false, reason} refusals) and
// offers a control path, POST /_control {op, ...}, to seed accounts, set the
// manager code, move the clock, inject faults and read the request log.
//
//   const srv = await startAccountServer();
//   srv.url      the api.php address to build the page with
//   srv.key.n    the public modulus (base64url) to build the page with
//   await srv.control('fault', { kind: 'newline' });
//   await srv.close();
//
// Devices: a status call with empty code and secret is granted a new code and
// secret in its reply (first contact); later calls must carry both, or are
// refused with device_auth. Later actions are added to ACTIONS.
//
// The account copy: `part_put` keeps numbered parts under a transfer id;
// they become a copy only when `stock_push` names a complete reference whose
// n, size and sha match (else parts_missing or parts_bad), so a transfer
// that stops half way changes nothing that is served. `stock_pull` without
// `mgr` describes the copy as code_required while the account has a manager
// code; with the code (or without one) it gives each text inline up to one
// part, else its part count and digest, and `part` + `kind` give one part.
//
// Writer rules of `stock_push`: the account copy has one writer, the device
// that uploaded last. `force` replaces the copy whoever wrote it; `force`
// with `expect_at` and `expect_dev` only while the copy is still that one
// (compare-and-swap, else other_writer); no flag (healing) and `auto` only
// from the writer (else other_writer). An automatic upload is refused as
// `shrunk` when the account's stock is larger than SHRINK_FACTOR × the new
// one + SHRINK_SLACK characters (this stand-in's own threshold), and keeps
// the account's orders when they exceed 2 × the new orders + 4096
// (`orders_kept`). A stock text past the limit (default 15 MiB, `seed`
// {limit}) is `too_big`; one that is not a sealed stock file `bad_stock`.
// Each accepted copy becomes the current one, the one before it `prev`, and
// the day's copy; `slot` 1 keeps the day's largest when a smaller one came
// after it; days beyond `keep` are dropped. Wrong manager codes lock the
// copy's download after CODE_TRIES in a row (code_locked).
import { createServer, request } from 'node:http';
import { createHash, randomBytes, sign } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { rsaKey } from '../lib/rsa-vectors.mjs';
import { mgrStandIn } from './mgr-actions.mjs';
import { yearStandIn } from './year-actions.mjs';
import { supportStandIn } from './support-actions.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const CONFIG = JSON.parse(readFileSync(join(ROOT, 'tools/build-config.json'), 'utf8'));

/** Largest request body taken; more is refused unread. */
const MAX_REQUEST = 64 * 1024 * 1024;
/** Longest delay a fault may ask for, so a test can never hang the server. */
const MAX_DELAY = 30000;
/** Entries kept in the request log. */
const MAX_LOG = 2000;

/** One stored part, and one part served (characters); the program's part size. */
const PART_CHARS = 1048576;
/** The limit on one stored piece sent inline (characters). */
const PIECE_MAX = 15728640;
/** An automatic upload is `shrunk` when the account's stock is larger than this × the new one + the slack. */
const SHRINK_FACTOR = 2;
const SHRINK_SLACK = 65536;
/** Wrong manager codes in a row before the download locks, and for how long. */
const CODE_TRIES = 5;
const CODE_LOCK_MS = 600000;

// Faults of the reply as a whole, and faults of the part data: lose_part
// (part_put answers ok but keeps nothing), size_mismatch (a part kept or
// served one character short), reorder (a part read serves the next part),
// wrong_sha (a copy description carries another digest). A fault with
// `part` set matches only the request for that part number (idx or part).
const FAULTS = new Set(['unsigned', 'bad_sig', 'newline', 'after_rsig', 'short_sig', 'long_sig', 'delay', 'drop',
  'device_auth', 'huge', 'reason', 'lose_part', 'size_mismatch', 'reorder', 'wrong_sha']);

const sha256 = (text) => createHash('sha256').update(text, 'utf8').digest('hex');

/** The digest the server keeps of a manager code. */
export function hideDigest(code) {
  return createHash('sha256').update(CONFIG.hideCodePrefix + code, 'utf8').digest('hex');
}

function freshAccount(id) {
  return { id, hide: '', oldHide: false, latest: '', notes: [], backup: null, copy: null, prev: null,
    days: new Map(), keep: 30, years: [], wrong: 0, lockedUntil: 0 };
}

function freshState() {
  return {
    clock: null,              // fixed server time in ms, or null for the real clock
    open: true,               // first contact is granted a device code and secret
    parts: true,              // the server knows part_put
    codeFree: false,          // the copy is served without the manager code
    limit: PIECE_MAX,         // largest stock text taken (characters)
    accounts: new Map([['main', freshAccount('main')]]),
    uploads: new Map(),       // transfer id -> {account, parts: Map idx -> text}
    devices: new Map(),       // code -> {code, sec, account, hw, fp}
    faults: [],               // one-shot faults, first matching wins
    log: [],
    errs: [],
  };
}

export async function startAccountServer({ host = '127.0.0.1' } = {}) {
  const key = rsaKey();
  let st = freshState();
  const timers = new Set();
  const now = () => st.clock ?? Date.now();

  const signedText = (obj) => {
    const text = JSON.stringify(obj);
    const sig = sign('sha256', Buffer.from(text, 'utf8'), key.privateKey);
    return { text, sig };
  };
  const withSig = (text, sig) => text.slice(0, -1) + ',"rsig":"' + sig.toString('base64url') + '"}';

  // The reply text for an answer object under a fault (or none).
  function replyText(obj, fault) {
    const { text, sig } = signedText(obj);
    switch (fault?.kind) {
      case 'unsigned': return text;
      case 'bad_sig': { const s = Buffer.from(sig); s[s.length - 1] ^= 1; return withSig(text, s); }
      case 'newline': return withSig(text, sig) + '\n';
      case 'after_rsig': return withSig(text, sig).slice(0, -1) + ',"extra":true}';
      case 'short_sig': return withSig(text, sig.subarray(1));
      case 'long_sig': return withSig(text, Buffer.concat([Buffer.from([0]), sig]));
      default: return withSig(text, sig);
    }
  }

  const partOf = (body) => (body && typeof body === 'object' ? body.idx ?? body.part : undefined);
  function takeFault(action, body) {
    const i = st.faults.findIndex((f) => (!f.action || f.action === action) && (f.part === null || f.part === partOf(body)));
    if (i < 0) return null;
    const f = st.faults[i];
    if (--f.times <= 0) st.faults.splice(i, 1);
    return f;
  }

  const account = (id) => st.accounts.get(id);
  function device(body) {
    const d = st.devices.get(String(body.code || ''));
    return d && body.sec && d.sec === body.sec ? d : null;
  }

  function statusOf(acc) {
    const r = { ok: true, latest: acc.latest, notes: acc.notes, backup: acc.backup };
    if (acc.hide) {
      if (acc.oldHide) r.hide = acc.hide;
      else r.hide_h = hideDigest(acc.hide);
    }
    return r;
  }

  const ACTIONS = {
    status(body) {
      if (!body.code && !body.sec) {
        if (!st.open || !body.fp) return { ok: false, reason: body.fp ? 'device_auth' : 'no_fp' };
        const d = { code: 'D' + randomBytes(4).toString('hex').toUpperCase(), sec: randomBytes(24).toString('base64url'),
          account: 'main', hw: body.hw, fp: body.fp };
        st.devices.set(d.code, d);
        return { ...statusOf(account(d.account)), code: d.code, sec: d.sec };
      }
      const d = device(body);
      if (!d) return { ok: false, reason: 'device_auth' };
      return statusOf(account(d.account));
    },
    part_put(body, fault) {
      const d = device(body);
      if (!d) return { ok: false, reason: 'device_auth' };
      if (!st.parts) return { ok: false, reason: 'unknown_action' };
      if (typeof body.up !== 'string' || !/^[0-9a-f]{24}$/.test(body.up) || !Number.isInteger(body.idx) || body.idx < 0
        || typeof body.data !== 'string' || body.data.length > PART_CHARS) return { ok: false, reason: 'bad_parts' };
      let up = st.uploads.get(body.up);
      if (!up) st.uploads.set(body.up, (up = { account: d.account, parts: new Map() }));
      if (up.account !== d.account) return { ok: false, reason: 'bad_parts' };
      if (fault?.kind !== 'lose_part') up.parts.set(body.idx, fault?.kind === 'size_mismatch' ? body.data.slice(0, -1) : body.data);
      return { ok: true };
    },
    stock_push(body) {
      const d = device(body);
      if (!d) return { ok: false, reason: 'device_auth' };
      const acc = account(d.account);
      const stock = member(body, 'stock', acc);
      const orders = member(body, 'orders', acc);
      for (const m of [stock, orders]) if (m.reason) return { ok: false, reason: m.reason };
      if (typeof stock.text !== 'string' || !stock.text.startsWith('BVSTOCK1')) return { ok: false, reason: 'bad_stock' };
      if (stock.text.length > st.limit) return { ok: false, reason: 'too_big' };
      const cur = acc.copy;
      const other = { ok: false, reason: 'other_writer', updated_at: cur?.updated_at, device_code: cur?.device_code };
      if (cur && body.force === true && (body.expect_at !== undefined || body.expect_dev !== undefined)) {
        if (body.expect_at !== cur.updated_at || body.expect_dev !== cur.device_code) return other;
      } else if (cur && body.force !== true && cur.device_code !== d.code) return other;
      if (cur && body.auto === true && Buffer.byteLength(cur.stock, 'utf8') > SHRINK_FACTOR * stock.text.length + SHRINK_SLACK)
        return { ok: false, reason: 'shrunk', size: cur.size };
      let ordersText = orders.text === undefined ? cur?.orders ?? null : orders.text;
      let kept = false;
      if (body.auto === true && orders.text !== undefined && cur && typeof cur.orders === 'string'
        && cur.orders.length > 2 * orders.text.length + 4096) {
        ordersText = cur.orders;
        kept = true;
      }
      for (const m of [stock, orders]) if (m.id) st.uploads.delete(m.id);
      accept(acc, copyOf(stock.text, ordersText, d.code, now()));
      return { ok: true, updated_at: acc.copy.updated_at, device_code: d.code, size: acc.copy.size, orders_kept: kept };
    },
    stock_pull(body, fault) {
      const d = device(body);
      if (!d) return { ok: false, reason: 'device_auth' };
      const acc = account(d.account);
      const copy = versionOf(acc, body.version);
      if (!copy) return { ok: false, reason: 'no_stock' };
      const desc = { updated_at: copy.updated_at, device_code: copy.device_code, size: copy.size, orders_size: copy.orders_size,
        sealed: copy.stock.startsWith('BVSTOCKE1.') };
      if (acc.hide && !st.codeFree) {
        if (body.mgr === undefined || body.mgr === '') return { ok: false, reason: 'code_required', ...desc };
        if (now() < acc.lockedUntil) return { ok: false, reason: 'code_locked' };
        if (String(body.mgr) !== acc.hide) {
          if (++acc.wrong >= CODE_TRIES) {
            acc.wrong = 0;
            acc.lockedUntil = now() + CODE_LOCK_MS;
          }
          return { ok: false, reason: 'bad_code' };
        }
        acc.wrong = 0;
      }
      if (body.part !== undefined) return partOfCopy(copy, body, fault);
      const r = { ok: true, ...desc };
      if (copy.key_th) r.key_th = copy.key_th;
      for (const kind of ['stock', 'orders']) {
        const text = copy[kind];
        if (typeof text !== 'string') continue;
        if (text.length <= PART_CHARS) r[kind] = text;
        else {
          r[kind + '_parts'] = Math.ceil(text.length / PART_CHARS);
          r[kind + '_sha'] = sha256(fault?.kind === 'wrong_sha' ? text + ' ' : text);
        }
      }
      return r;
    },
    stock_hist(body) {
      const d = device(body);
      if (!d) return { ok: false, reason: 'device_auth' };
      const acc = account(d.account);
      const days = [];
      for (const [day, e] of [...acc.days].sort((a, b) => (a[0] < b[0] ? 1 : -1))) {
        for (const [slot, c] of [[0, e.last], [1, e.big]]) {
          if (c) days.push({ day, slot, updated_at: c.updated_at, device_code: c.device_code, size: c.size });
        }
      }
      return { ok: true, days, keep: acc.keep };
    },
    year_list(body) {
      const d = device(body);
      if (!d) return { ok: false, reason: 'device_auth' };
      return { ok: true, years: account(d.account).years };
    },
    err(body) {
      st.errs.push({ ec: body.ec, ctx: body.ctx, code: body.code, at: now() });
      return { ok: true };
    },
  };

  // The manager phone's summaries, page check and pull (tests/server/mgr-actions.mjs).
  const mgr = mgrStandIn({ state: () => st, device, now });
  Object.assign(ACTIONS, mgr.actions);

  // A text member of an upload: inline, or the reference to stored parts.
  // The parts are not used up here, so a refused request keeps them.
  function member(body, key, acc) {
    if (typeof body[key] === 'string') return body[key].length > PIECE_MAX ? { reason: 'too_big' } : { text: body[key] };
    const ref = body[key + '_up'];
    if (ref === undefined) return {};
    if (!ref || typeof ref !== 'object' || typeof ref.id !== 'string' || !Number.isInteger(ref.n) || ref.n < 1) return { reason: 'parts_bad' };
    const up = st.uploads.get(ref.id);
    if (!up || up.account !== acc.id) return { reason: 'parts_missing' };
    const pieces = [];
    for (let i = 0; i < ref.n; i++) {
      if (!up.parts.has(i)) return { reason: 'parts_missing' };
      pieces.push(up.parts.get(i));
    }
    const text = pieces.join('');
    if (up.parts.size !== ref.n || Buffer.byteLength(text, 'utf8') !== ref.size || sha256(text) !== ref.sha) return { reason: 'parts_bad' };
    return { text, id: ref.id };
  }

  // Server time as the account keeps it: "YYYY-MM-DD HH:MM:SS.mmm" (UTC);
  // the milliseconds keep two uploads in one second apart.
  const stamp = (ms) => new Date(ms).toISOString().replace('T', ' ').slice(0, 23);

  function copyOf(stock, orders, deviceCode, at, keyTh) {
    const c = { stock, orders, updated_at: stamp(at), device_code: deviceCode,
      size: Buffer.byteLength(stock, 'utf8'), orders_size: orders === null ? 0 : Buffer.byteLength(orders, 'utf8') };
    if (keyTh) c.key_th = keyTh;
    return c;
  }

  // A new current copy: the old one becomes `prev`, and the day keeps it.
  function accept(acc, copy) {
    acc.prev = acc.copy;
    acc.copy = copy;
    acc.backup = { at: copy.updated_at.slice(0, 16), kb: Math.round(copy.size / 1024), dev: copy.device_code };
    const day = copy.updated_at.slice(0, 10);
    const e = acc.days.get(day) || { last: null, big: null };
    if (e.last) {
      const big = e.big && e.big.size >= e.last.size ? e.big : e.last;
      e.big = big.size > copy.size ? big : null;
    }
    e.last = copy;
    acc.days.set(day, e);
    const keepDays = [...acc.days.keys()].sort().reverse().slice(0, acc.keep);
    for (const k of [...acc.days.keys()]) if (!keepDays.includes(k)) acc.days.delete(k);
  }

  function versionOf(acc, version) {
    if (version === undefined || version === '') return acc.copy;
    if (version === 'prev') return acc.prev;
    const m = /^day:(\d{4}-\d{2}-\d{2})(:big)?$/.exec(String(version));
    if (!m) return null;
    const e = acc.days.get(m[1]);
    return (e && (m[2] ? e.big : e.last)) || null;
  }

  function partOfCopy(copy, body, fault) {
    const text = copy[body.kind === 'orders' ? 'orders' : body.kind === 'stock' ? 'stock' : ''];
    if (typeof text !== 'string' || !Number.isInteger(body.part)) return { ok: false, reason: 'no_part' };
    const n = Math.ceil(text.length / PART_CHARS);
    if (n === 0) return { ok: false, reason: 'no_part' };
    const idx = fault?.kind === 'reorder' ? (body.part + 1) % n : body.part;
    if (idx < 0 || idx >= n || fault?.kind === 'lose_part') return { ok: false, reason: 'no_part' };
    const data = text.slice(idx * PART_CHARS, (idx + 1) * PART_CHARS);
    return { ok: true, data: fault?.kind === 'size_mismatch' ? data.slice(0, -1) : data };
  }

  // What the log keeps of a request: never the device secret.
  function logEntry(req, action, body, raw) {
    const safe = body && typeof body === 'object' ? { ...body } : body;
    if (safe && typeof safe === 'object' && 'sec' in safe) safe.sec = safe.sec ? '(set)' : '';
    // Copies and parts are logged by their length only, so the log stays small.
    if (safe && typeof safe === 'object') {
      for (const [k, v] of Object.entries(safe)) if (typeof v === 'string' && v.length > 1024) safe[k] = '(' + v.length + ' chars)';
    }
    return { at: now(), method: req.method, url: req.url, action, origin: req.headers.origin || '',
      type: req.headers['content-type'] || '', body: safe, bytes: raw.length };
  }

  const CONTROL = {
    reset() { st = freshState(); return {}; },
    seed({ account: a = {}, device: d, open, parts, codeFree, limit }) {
      if (parts !== undefined) st.parts = !!parts;
      if (limit !== undefined) st.limit = Number(limit);
      if (codeFree !== undefined) st.codeFree = !!codeFree;
      const acc = account(a.id || 'main') || freshAccount(a.id);
      Object.assign(acc, a);
      st.accounts.set(acc.id, acc);
      if (d) st.devices.set(d.code, { account: acc.id, ...d });
      if (open !== undefined) st.open = !!open;
      return {};
    },
    manager({ code, old = false, account: id = 'main' }) {
      Object.assign(account(id), { hide: String(code || ''), oldHide: !!old });
      return { hide_h: code ? hideDigest(String(code)) : '' };
    },
    clock({ at = null, advance = 0 }) {
      st.clock = at === null && !advance ? null : (at ?? now()) + advance;
      return { now: now() };
    },
    fault({ kind, action = '', times = 1, ms = 0, bytes = 0, reason = '', part = null }) {
      if (!FAULTS.has(kind)) throw new Error('unknown fault ' + kind);
      st.faults.push({ kind, action, times, ms: Math.min(Number(ms) || 0, MAX_DELAY), bytes: Math.min(Number(bytes) || 0, MAX_REQUEST), reason,
        part: part === null ? null : Number(part) });
      return {};
    },
    log() { return { log: st.log, errs: st.errs }; },
    // Drops the faults not yet used, and the log.
    calm() {
      st.faults = [];
      st.log = [];
      return {};
    },
    // The account copy as served, and the parts waiting under transfer ids.
    // With `brief`, each copy's texts are given by their digest only.
    copy({ account: id = 'main', brief = false }) {
      const acc = account(id);
      const out = (c) => (!c || !brief ? c : { ...c, stock: sha256(c.stock), orders: c.orders === null ? null : sha256(c.orders) });
      return { copy: out(acc.copy), prev: out(acc.prev), uploads: [...st.uploads].map(([upId, u]) => ({ id: upId, parts: [...u.parts.keys()] })) };
    },
    // Puts a copy on the account as another device would have uploaded it
    // (a sealed BVSTOCKE1 text with its key_th too).
    put({ account: id = 'main', stock, orders = null, device_code = 'D00000000', key_th = '' }) {
      const acc = account(id);
      accept(acc, copyOf(stock, orders, device_code, now(), key_th));
      return { copy: acc.copy };
    },
    devices() { return { devices: [...st.devices.values()].map(({ sec, ...rest }) => ({ ...rest, hasSec: !!sec })) }; },
  };

  Object.assign(CONTROL, mgr.control);
  // The year archives (tests/server/year-actions.mjs).
  const years = yearStandIn({ state: () => st, device, member });
  Object.assign(ACTIONS, years.actions);
  Object.assign(CONTROL, years.control);
  // Support staff's login, customer list, pull and push (tests/server/support-actions.mjs).
  Object.assign(ACTIONS, supportStandIn({ state: () => st, now, accept, copyOf, control: CONTROL }));

  const cors = {
    'Access-Control-Allow-Origin': '*',
    'Access-Control-Allow-Methods': 'POST, OPTIONS',
    'Access-Control-Allow-Headers': 'Content-Type',
    'Access-Control-Allow-Private-Network': 'true',
  };

  function readBody(req) {
    return new Promise((resolve, reject) => {
      const chunks = [];
      let total = 0;
      req.on('data', (c) => {
        total += c.length;
        if (total > MAX_REQUEST) { reject(new Error('too large')); req.destroy(); return; }
        chunks.push(c);
      });
      req.on('end', () => resolve(Buffer.concat(chunks)));
      req.on('error', reject);
    });
  }

  function later(ms, fn, res) {
    const t = setTimeout(() => { timers.delete(t); fn(); }, ms);
    timers.add(t);
    res.on('close', () => { clearTimeout(t); timers.delete(t); });
  }

  async function onApi(req, res, action) {
    let raw;
    try {
      raw = await readBody(req);
    } catch (e) {
      res.writeHead(413, cors).end();
      return;
    }
    let body = null;
    try { body = JSON.parse(raw.toString('utf8')); } catch (e) { body = null; }
    st.log.push(logEntry(req, action, body, raw));
    if (st.log.length > MAX_LOG) st.log.shift();
    const fault = takeFault(action, body);
    let answer;
    if (!body || typeof body !== 'object') answer = { ok: false, reason: 'bad_request' };
    else if (fault?.kind === 'device_auth') answer = { ok: false, reason: 'device_auth' };
    else if (fault?.kind === 'reason') answer = { ok: false, reason: fault.reason };
    else if (Object.hasOwn(ACTIONS, action)) answer = ACTIONS[action](body, fault);
    else answer = { ok: false, reason: 'unknown_action' };
    if (fault?.kind === 'huge') answer = { ...answer, pad: 'x'.repeat(fault.bytes) };
    const text = mgr.unsigned.has(action) ? JSON.stringify(answer) : replyText(answer, fault);
    const send = () => {
      res.writeHead(200, { ...cors, 'Content-Type': 'application/json; charset=utf-8' });
      // The connection breaks off inside the body (a browser would resend a
      // request whose connection closed before any answer came).
      if (fault?.kind === 'drop') { res.write(text.slice(0, 12), () => req.socket.destroy()); return; }
      // Large replies go in pieces without a declared length.
      for (let i = 0; i < text.length; i += 65536) res.write(text.slice(i, i + 65536));
      res.end();
    };
    if (fault?.kind === 'delay') later(fault.ms, send, res);
    else send();
  }

  async function onControl(req, res) {
    try {
      const { op, ...argsIn } = JSON.parse((await readBody(req)).toString('utf8'));
      if (!Object.hasOwn(CONTROL, op)) throw new Error('unknown control ' + op);
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ ok: true, ...CONTROL[op](argsIn) }));
    } catch (e) {
      res.writeHead(400, { 'Content-Type': 'application/json' }).end(JSON.stringify({ ok: false, error: e.message }));
    }
  }

  const server = createServer((req, res) => {
    const u = new URL(req.url, 'http://x');
    if (req.method === 'OPTIONS') { res.writeHead(204, cors).end(); return; }
    if (req.method === 'POST' && u.pathname === '/api.php') { onApi(req, res, u.searchParams.get('a') || ''); return; }
    if (req.method === 'POST' && u.pathname === '/_control') { onControl(req, res); return; }
    if (mgr.serve(req, res, u.pathname)) return;
    res.writeHead(404, cors).end();
  });
  server.keepAliveTimeout = 1000;
  await new Promise((r) => server.listen(0, host, r));
  const port = server.address().port;
  const base = `http://${host}:${port}`;

  /** Calls the control path over HTTP, as any test process could. */
  function control(op, args = {}) {
    return new Promise((resolve, reject) => {
      const data = JSON.stringify({ op, ...args });
      const r = request(base + '/_control', { method: 'POST', headers: { 'Content-Type': 'application/json' } }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const out = JSON.parse(Buffer.concat(chunks).toString('utf8'));
          if (out.ok) resolve(out);
          else reject(new Error(out.error));
        });
      });
      r.on('error', reject);
      r.end(data);
    });
  }

  return {
    url: base + '/api.php',
    origin: base,
    key: { n: key.n },
    control,
    async close() {
      for (const t of timers) clearTimeout(t);
      timers.clear();
      server.closeAllConnections();
      await new Promise((r) => server.close(r));
    },
  };
}
