// The support side of the stand-in account server: the maker's support staff
// log in with the administration password the test sets, list the customer
// accounts, pull any account's copy (current, "prev", or a sealed one as an
// earlier version left it) and push a corrected copy, which becomes the
// account's current copy from device "SUPPORT" with the old one kept as
// `prev`. Sessions end at their time or by control; any support call then
// answers `no_support`. Wrong passwords lock the login for an hour after
// LOGIN_TRIES in a row (`rate`). Support calls need no device: the token is
// their only access.
//
// Control op `support`: {pass} sets the password, {ttl} the session length
// in ms, {end: true} ends every session; every call answers the sessions'
// count and the login attempts.
import { randomBytes } from 'node:crypto';

const LOGIN_TRIES = 5;
const LOGIN_LOCK_MS = 3600000;
const SESSION_MS = 3600000;

/**
 * @param {{state: () => object, now: () => number, accept: Function, copyOf: Function, control: object}} server
 * `control` receives the op `support`; the actions are returned.
 */
export function supportStandIn({ state, now, accept, copyOf, control }) {
  const sp = () => (state().support ??= { pass: '', ttl: SESSION_MS, wrong: 0, lockedUntil: 0, attempts: 0, sessions: new Map() });

  function session(body) {
    const s = sp().sessions.get(String(body.token || ''));
    if (!s) return null;
    if (now() >= s.exp) {
      sp().sessions.delete(String(body.token));
      return null;
    }
    return s;
  }
  const ended = { ok: false, reason: 'no_support' };
  const accountOf = (id) => state().accounts.get(String(id ?? ''));

  control.support = ({ pass, ttl, end }) => {
    if (pass !== undefined) sp().pass = String(pass);
    if (ttl !== undefined) sp().ttl = Number(ttl);
    if (end) sp().sessions.clear();
    return { sessions: sp().sessions.size, attempts: sp().attempts };
  };

  return {
    support_login(body) {
      const s = sp();
      s.attempts++;
      if (now() < s.lockedUntil) return { ok: false, reason: 'rate' };
      if (!s.pass || body.pass !== s.pass) {
        if (++s.wrong >= LOGIN_TRIES) {
          s.wrong = 0;
          s.lockedUntil = now() + LOGIN_LOCK_MS;
        }
        return { ok: false, reason: 'bad_pass' };
      }
      s.wrong = 0;
      const token = randomBytes(24).toString('hex');
      const exp = now() + s.ttl;
      s.sessions.set(token, { exp });
      return { ok: true, token, expires_at: new Date(exp).toISOString() };
    },
    support_list(body) {
      if (!session(body)) return ended;
      const licenses = [...state().accounts.values()].map((a) => {
        const c = a.copy;
        return { id: a.id, customer: a.customer || a.id, stock_size: c ? c.size : 0, stock_at: c?.updated_at ?? '',
          stock_dev: c?.device_code ?? '', sealed: !!c && c.stock.startsWith('BVSTOCKE1.') };
      });
      return { ok: true, licenses };
    },
    support_pull(body) {
      if (!session(body)) return ended;
      const acc = accountOf(body.license_id);
      if (!acc) return { ok: false, reason: 'not_found' };
      const copy = body.version === 'prev' ? acc.prev : body.version === '' || body.version === undefined ? acc.copy : null;
      if (!copy) return { ok: false, reason: 'no_stock' };
      const r = { ok: true, customer: acc.customer || acc.id, updated_at: copy.updated_at, device_code: copy.device_code, stock: copy.stock };
      if (copy.key_th) r.key_th = copy.key_th;
      return r;
    },
    support_push(body) {
      if (!session(body)) return ended;
      const acc = accountOf(body.license_id);
      if (!acc) return { ok: false, reason: 'not_found' };
      if (typeof body.stock !== 'string' || !body.stock.startsWith('BVSTOCK1')) return { ok: false, reason: 'bad_stock' };
      // The customer's orders are not served to support and stay as they are.
      accept(acc, copyOf(body.stock, acc.copy ? acc.copy.orders : null, 'SUPPORT', now()));
      return { ok: true, updated_at: acc.copy.updated_at, size: acc.copy.size };
    },
    support_logout(body) {
      if (!session(body)) return ended;
      sp().sessions.delete(String(body.token));
      return { ok: true };
    },
  };
}
