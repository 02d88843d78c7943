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
import { createServer, request } from 'node:http';
import { createHash, randomBytes, sign } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { rsaKey } from '../lib/rsa-vectors.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const CONFIG = JSON.parse(readFileSync(join(ROOT, 'tools/build-config.json'), 'utf8'));

/** Largest request body taken; more is refused unread. */
const MAX_REQUEST = 64 * 1024 * 1024;
/** Longest delay a fault may ask for, so a test can never hang the server. */
const MAX_DELAY = 30000;
/** Entries kept in the request log. */
const MAX_LOG = 2000;

const FAULTS = new Set(['unsigned', 'bad_sig', 'newline', 'after_rsig', 'short_sig', 'long_sig', 'delay', 'drop',
  'device_auth', 'huge', 'reason']);

/** The digest the server keeps of a manager code. */
export function hideDigest(code) {
  return createHash('sha256').update(CONFIG.hideCodePrefix + code, 'utf8').digest('hex');
}

function freshState() {
  return {
    clock: null,              // fixed server time in ms, or null for the real clock
    open: true,               // first contact is granted a device code and secret
    accounts: new Map([['main', { id: 'main', hide: '', oldHide: false, latest: '', notes: [], backup: null }]]),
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

  function takeFault(action) {
    const i = st.faults.findIndex((f) => !f.action || f.action === action);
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
    err(body) {
      st.errs.push({ ec: body.ec, ctx: body.ctx, code: body.code, at: now() });
      return { ok: true };
    },
  };

  // What the log keeps of a request: never the device secret.
  function logEntry(req, action, body, raw) {
    const safe = body && typeof body === 'object' ? { ...body } : body;
    if (safe && typeof safe === 'object' && 'sec' in safe) safe.sec = safe.sec ? '(set)' : '';
    return { at: now(), method: req.method, url: req.url, action, origin: req.headers.origin || '',
      type: req.headers['content-type'] || '', body: safe, bytes: raw.length };
  }

  const CONTROL = {
    reset() { st = freshState(); return {}; },
    seed({ account: a = {}, device: d, open }) {
      const acc = account(a.id || 'main') || { id: a.id, hide: '', oldHide: false, latest: '', notes: [], backup: null };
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
    fault({ kind, action = '', times = 1, ms = 0, bytes = 0, reason = '' }) {
      if (!FAULTS.has(kind)) throw new Error('unknown fault ' + kind);
      st.faults.push({ kind, action, times, ms: Math.min(Number(ms) || 0, MAX_DELAY), bytes: Math.min(Number(bytes) || 0, MAX_REQUEST), reason });
      return {};
    },
    log() { return { log: st.log, errs: st.errs }; },
    devices() { return { devices: [...st.devices.values()].map(({ sec, ...rest }) => ({ ...rest, hasSec: !!sec })) }; },
  };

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
    const fault = takeFault(action);
    let answer;
    if (!body || typeof body !== 'object') answer = { ok: false, reason: 'bad_request' };
    else if (fault?.kind === 'device_auth') answer = { ok: false, reason: 'device_auth' };
    else if (fault?.kind === 'reason') answer = { ok: false, reason: fault.reason };
    else if (Object.hasOwn(ACTIONS, action)) answer = ACTIONS[action](body);
    else answer = { ok: false, reason: 'unknown_action' };
    if (fault?.kind === 'huge') answer = { ...answer, pad: 'x'.repeat(fault.bytes) };
    const text = replyText(answer, fault);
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
