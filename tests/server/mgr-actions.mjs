// The manager phone side of the stand-in account server: the sealed
// summaries it keeps (one per account and role, with its th and the device
// that uploaded it), the page digest check, the phone's unsigned pull, and
// the build's m/ folder served beside api.php.
//
// Control op `mgr`: {dir} names the page build whose m/ is served; {page}
// serves it as built ('build'), with an added script ('changed') or not at
// all ('missing'); {put: {role, th, data, device_code}} stores a summary as
// another device would have; every call answers the stored boxes.
import { createHash } from 'node:crypto';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';

const MGR_ROLES = ['manager', 'floor'];
const MGR_FILES = { 'index.html': 'text/html; charset=utf-8', 'manifest.webmanifest': 'application/manifest+json', 'icon-256.png': 'image/png' };
const MGR_MAX_CHARS = 2097152;
/** What a changed page adds: a script its content policy does not name. */
export const ADDED_SCRIPT = '<script>window.__bvmAdded = true;</script>';

const sha256 = (data) => createHash('sha256').update(data).digest('hex');
const HEX64 = /^[0-9a-f]{64}$/;

/**
 * @param {{state: () => object, device: (body: object) => object|null, now: () => number}} server
 */
export function mgrStandIn({ state, device, now }) {
  let dir = '';
  const mgr = () => (state().mgr ??= { boxes: new Map(), page: 'build' });
  const keyOf = (account, role) => account + '\n' + role;

  /** The bytes served for a file of m/, or null for none. */
  function fileBytes(name) {
    if (!dir || !Object.hasOwn(MGR_FILES, name)) return null;
    if (mgr().page === 'missing') return null;
    const path = join(dir, 'm', name);
    if (!existsSync(path)) return null;
    const bytes = readFileSync(path);
    if (name !== 'index.html' || mgr().page !== 'changed') return bytes;
    return Buffer.from(bytes.toString('utf8').replace('</body>', ADDED_SCRIPT + '\n</body>'), 'utf8');
  }

  const boxes = () => [...mgr().boxes].map(([k, b]) => ({ account: k.split('\n')[0], role: k.split('\n')[1], ...b }));

  const actions = {
    mgr_page(body) {
      if (!device(body)) return { ok: false, reason: 'device_auth' };
      const page = fileBytes('index.html');
      return page ? { ok: true, sha: sha256(page) } : { ok: false, reason: 'not_found' };
    },
    mgr_push(body) {
      const d = device(body);
      if (!d) return { ok: false, reason: 'device_auth' };
      if (!MGR_ROLES.includes(body.role) || typeof body.th !== 'string' || !HEX64.test(body.th) || typeof body.data !== 'string'
        || !body.data.startsWith('BVENC1.') || body.data.length > MGR_MAX_CHARS) return { ok: false, reason: 'bad_request' };
      const key = keyOf(d.account, body.role);
      const was = mgr().boxes.get(key);
      if (was && was.device_code !== d.code && body.force !== true) return { ok: false, reason: 'other_writer', device_code: was.device_code };
      const updated_at = new Date(now()).toISOString();
      mgr().boxes.set(key, { th: body.th, data: body.data, device_code: d.code, updated_at });
      return { ok: true, updated_at };
    },
    // No device envelope: the phone sends its token alone, and the reply is not signed.
    mgr_pull(body) {
      if (typeof body.token !== 'string' || !HEX64.test(body.token)) return { ok: false, reason: 'not_found' };
      const th = sha256(Buffer.from(body.token, 'utf8'));
      for (const b of mgr().boxes.values()) if (b.th === th) return { ok: true, data: b.data };
      return { ok: false, reason: 'not_found' };
    },
  };

  const control = {
    mgr({ dir: d, page, put }) {
      if (d !== undefined) dir = String(d);
      if (page !== undefined) {
        if (!['build', 'changed', 'missing'].includes(page)) throw new Error('unknown page mode ' + page);
        mgr().page = page;
      }
      if (put) {
        const { role, th, data, device_code = 'D00000000', account = 'main' } = put;
        mgr().boxes.set(keyOf(account, role), { th, data, device_code, updated_at: new Date(now()).toISOString() });
      }
      return { boxes: boxes() };
    },
  };

  /** Serves GET /m/… from the page build; false when the path is not one of its files. */
  function serve(req, res, pathname) {
    if (req.method !== 'GET' || !pathname.startsWith('/m/')) return false;
    const name = pathname === '/m/' ? 'index.html' : pathname.slice(3);
    const bytes = fileBytes(name);
    if (!bytes) res.writeHead(404).end();
    else res.writeHead(200, { 'Content-Type': MGR_FILES[name], 'Cache-Control': 'no-store' }).end(bytes);
    return true;
  }

  return { actions, control, serve, unsigned: new Set(['mgr_pull']) };
}
