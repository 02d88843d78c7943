// Helpers of the account link's page tests: a stand-in account server, a
// page build that talks to it (its address and public key built in), that
// build served on loopback under the desktop content policy, and a page
// with chosen local storage and host bridge.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, CORE_JS, BUILD } from '../../lib/page-core.mjs';
import { servePage } from '../../lib/browser.mjs';
import { startAccountServer } from '../../server/account-server.mjs';

// Every file of these tests builds its own page against its own server; the
// faces, the same in each, are made once per build tree.
const FONT_CACHE = join(BUILD, 'test-fonts');

/** The stand-in server and a page build against it; `close` ends both. */
export async function accountSite() {
  const srv = await startAccountServer();
  const dir = mkdtempSync(join(tmpdir(), 'bv-account-page-'));
  const r = spawnSync(process.execPath,
    ['tools/build-page.mjs', '--core', CORE_JS, '--out', dir, '--server', srv.url, '--server-key', srv.key.n],
    { cwd: ROOT, encoding: 'utf8', env: { ...process.env, BV_FONT_CACHE: FONT_CACHE } });
  if (r.status !== 0) throw new Error('test page build failed: ' + r.stderr);
  const site = await servePage({ dir, accountServer: srv.url });
  return {
    srv,
    dir,
    url: site.url + 'brelvano-standalone.html',
    async close() {
      await site.close();
      await srv.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * A fresh page. `storage` is put into local storage before any script runs
 * (first load only). With `machineId` the page gets a desktop bridge whose
 * machine_id command answers that text, or throws (`{throws: true}`), or
 * never answers (`{hang: true}`). `clock` installs the page's fake clock.
 */
export async function openAccountPage(browser, url, { storage, machineId, clock } = {}) {
  const context = await browser.newContext();
  if (storage) {
    await context.addInitScript((items) => {
      if (sessionStorage.getItem('acct-seeded')) return;
      sessionStorage.setItem('acct-seeded', '1');
      for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
    }, storage);
  }
  if (machineId !== undefined) {
    await context.addInitScript((id) => {
      const answer = () => {
        if (id && id.throws) throw new Error('no registry');
        if (id && id.hang) return new Promise(() => {});
        return id;
      };
      window.BrelvanoHost = { dialog: {}, core: { invoke: async (cmd) => (cmd === 'machine_id' ? answer() : '') } };
    }, machineId);
  }
  const page = await context.newPage();
  if (clock) await page.clock.install({ time: clock });
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  // Refused and dropped requests are logged by the browser as failed loads.
  page.on('console', (m) => { if (m.type() === 'error' && !/Failed to load resource/.test(m.text())) page.errors.push(m.text()); });
  await page.goto(url);
  return page;
}

/** Polls `probe` until it returns a truthy value (at most `tries` rounds of 50 ms). */
export async function until(probe, { tries = 600 } = {}) {
  for (let i = 0; i < tries; i++) {
    const v = await probe();
    if (v) return v;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('condition not reached');
}
