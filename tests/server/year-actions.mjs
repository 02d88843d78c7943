// The year archives side of the stand-in account server: each account keeps
// a closed year's two files once. `year_push` of a year already kept answers
// `already` and changes nothing; with `replace` 1 it replaces the kept
// archive only when `prev_sha` (SHA-256 of the kept stock text followed by
// its orders text) names exactly that archive, else `year_stale`. `year_pull`
// asks for the manager code (`code_required`, then `bad_code`) while the
// account has one and the archive holds prices — this stand-in takes every
// archive as holding prices unless it was put with `prices: false` — and
// serves each text inline up to one part, else its part count and digest,
// and `part` + `kind` give one part, as the account copy does.
//
// Control op `year`: {put: {year, stock, orders, prices}} stores an archive
// as another device would have; {drop: year} forgets one; every call answers
// the kept years as {year, size, sha, stock, orders} (texts by digest).
import { createHash } from 'node:crypto';

const PART_CHARS = 1048576;
const PIECE_MAX = 15728640;

const sha256 = (text) => createHash('sha256').update(text, 'utf8').digest('hex');
const sizeOf = (a) => Buffer.byteLength(a.stock, 'utf8') + Buffer.byteLength(a.orders, 'utf8');
const yearOf = (v) => (Number.isInteger(v) && v >= 1900 && v <= 9999 ? v : null);

/**
 * @param {{state: () => object, device: (body: object) => object|null, member: Function}} server
 * `member(body, key, acc)` reads an inline text or its stored parts, as `stock_push` does
 */
export function yearStandIn({ state, device, member }) {
  const kept = (acc) => (acc.yearFiles ??= new Map());
  const accountOf = (d) => state().accounts.get(d.account);
  const listOf = (acc) => [...kept(acc)].sort((a, b) => a[0] - b[0]).map(([year, a]) => ({ year, size: sizeOf(a) }));

  function part(text, body) {
    if (typeof text !== 'string' || !Number.isInteger(body.part)) return { ok: false, reason: 'no_part' };
    const n = Math.ceil(text.length / PART_CHARS);
    if (body.part < 0 || body.part >= n) return { ok: false, reason: 'no_part' };
    return { ok: true, data: text.slice(body.part * PART_CHARS, (body.part + 1) * PART_CHARS) };
  }

  const actions = {
    year_list(body) {
      const d = device(body);
      if (!d) return { ok: false, reason: 'device_auth' };
      return { ok: true, years: listOf(accountOf(d)) };
    },
    year_push(body) {
      const d = device(body);
      if (!d) return { ok: false, reason: 'device_auth' };
      const acc = accountOf(d);
      const year = yearOf(body.year);
      if (year === null) return { ok: false, reason: 'bad_year' };
      const stock = member(body, 'stock', acc);
      const orders = member(body, 'orders', acc);
      for (const m of [stock, orders]) if (m.reason) return { ok: false, reason: m.reason };
      if (typeof stock.text !== 'string' || !stock.text.startsWith('BVSTOCK1') || typeof orders.text !== 'string'
        || !orders.text.startsWith('BVORDERS1')) return { ok: false, reason: 'bad_year_files' };
      const was = kept(acc).get(year);
      if (was && body.replace !== 1) return { ok: true, already: true, size: sizeOf(was) };
      if (was && body.prev_sha !== sha256(was.stock + was.orders)) return { ok: false, reason: 'year_stale' };
      for (const m of [stock, orders]) if (m.id) state().uploads.delete(m.id);
      const a = { stock: stock.text, orders: orders.text, prices: true };
      kept(acc).set(year, a);
      return { ok: true, already: false, size: sizeOf(a) };
    },
    year_pull(body) {
      const d = device(body);
      if (!d) return { ok: false, reason: 'device_auth' };
      const acc = accountOf(d);
      const year = yearOf(body.year);
      if (year === null) return { ok: false, reason: 'bad_year' };
      const a = kept(acc).get(year);
      if (!a) return { ok: false, reason: 'no_year' };
      if (a.prices && acc.hide && !state().codeFree) {
        if (body.mgr === undefined || body.mgr === '') return { ok: false, reason: 'code_required' };
        if (String(body.mgr) !== acc.hide) return { ok: false, reason: 'bad_code' };
      }
      if (body.part !== undefined) return part(a[body.kind === 'orders' ? 'orders' : body.kind === 'stock' ? 'stock' : ''], body);
      const r = { ok: true, year, size: sizeOf(a) };
      for (const kind of ['stock', 'orders']) {
        const text = a[kind];
        if (text.length <= PART_CHARS) r[kind] = text;
        else {
          r[kind + '_parts'] = Math.ceil(text.length / PART_CHARS);
          r[kind + '_sha'] = sha256(text);
        }
      }
      return r;
    },
  };

  const control = {
    year({ account: id = 'main', put, drop }) {
      const acc = state().accounts.get(id);
      if (put) {
        const { year, stock, orders, prices = true } = put;
        if (yearOf(year) === null || typeof stock !== 'string' || typeof orders !== 'string' || stock.length + orders.length > 2 * PIECE_MAX)
          throw new Error('bad year archive');
        kept(acc).set(year, { stock, orders, prices: !!prices });
      }
      if (drop !== undefined) kept(acc).delete(drop);
      return { years: [...kept(acc)].sort((a, b) => a[0] - b[0]).map(([year, a]) => ({ year, size: sizeOf(a),
        sha: sha256(a.stock + a.orders), stock: sha256(a.stock), orders: sha256(a.orders) })) };
    },
  };

  return { actions, control };
}
