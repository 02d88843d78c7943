// Helpers of the manager phone tests: the stand-in account server serving a
// page build's m/ folder beside its api.php, and summaries sealed here with
// the very module the office page uses.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, loadPage } from '../../lib/page-core.mjs';
import { accountSite } from '../account/lib.mjs';

/** The stand-in and a page build against it, its m/ served at srv.origin + '/m/'. */
export async function phoneSite() {
  const site = await accountSite();
  await site.srv.control('mgr', { dir: site.dir });
  return { ...site, phone: site.srv.origin + '/m/index.html' };
}

/** `Brelvano.MgrSync` as the page loads it, in a fresh context. */
export function mgrModule() {
  const page = loadPage([]);
  page.run(readFileSync(join(ROOT, 'src/account/mgr-sync.js'), 'utf8'));
  return page.run('window.Brelvano.MgrSync');
}
