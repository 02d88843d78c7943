// Helpers of the live stock file page tests: the standalone page with its
// clock held, questions answered and messages recorded, and the store's
// fault harness running inside the page over files the test seeds.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT } from '../../lib/page-core.mjs';
import { openApp } from '../app/lib.mjs';

// The fault harness as a plain script: its exports become one object.
const HARNESS = readFileSync(join(ROOT, 'tests/lib/fault-adapter.mjs'), 'utf8').replace(/^export /gm, '');

/**
 * The page with the clock held. `desktop` gives the page a host bridge (no
 * file service: the test puts its own store in place), so the device may
 * write. Every question is answered with `window.__answer` (default yes) and
 * recorded in `__asked`; every message in `__said`.
 */
export async function openStock(browser, { desktop = true, url } = {}) {
  const page = await openApp(browser, {
    clock: true,
    url,
    onPage: (p) => p.addInitScript(({ desktop, harness }) => {
      window.__said = [];
      window.__asked = [];
      window.__answer = true;
      window.alert = (m) => { window.__said.push(String(m)); };
      window.confirm = (m) => { window.__asked.push(String(m)); return window.__answer; };
      if (desktop) window.BrelvanoHost = { dialog: {}, core: { invoke: async () => 'test-machine' } };
      window.__harness = new Function(harness + '\nreturn { faultAdapter, LOCK_CALLS, CRASH };')();
    }, { desktop, harness: HARNESS }),
  });
  await page.waitForFunction(() => typeof stockLoad === 'function' && !!window.Brelvano.Stock);
  await page.evaluate(() => {
    // A document told apart by its recorder name; texts sealed as saved.
    window.__doc = (tag) => Brelvano.Stock.createEmpty({ now: '2026-12-01T08:00:00Z', app_version: 't', settings: { actor_name: tag } });
    window.__text = (tag) => Brelvano.Stock.encode(__doc(tag));
    window.__tagOf = (text) => {
      const r = Brelvano.Stock.decode(text);
      return r.ok ? r.stock.settings.actor_name : null;
    };
  });
  return page;
}

/**
 * Puts a store over the fault harness in place of the environment's, with
 * `files` ({path: document tag, or '' for an empty file}) and the fault. Paths in `window.__locked` fail
 * every read and listing with E_READ while they are there (a file held by
 * another program), counted in `__refused`. In the page: `__fx` (harness result), `__files`.
 */
export async function useFiles(page, files, fault = null) {
  await page.evaluate(({ files, fault }) => {
    // Values are document tags, sealed here; '' stays an empty file.
    const texts = Object.fromEntries(Object.entries(files).map(([k, v]) => [k, v === '' ? '' : __text(v)]));
    const fx = window.__harness.faultAdapter(texts, fault);
    window.__locked = new Set();
    window.__refused = 0;
    const a = fx.adapter;
    const held = (path) => window.__locked.has(path);
    const refuse = (path) => ++window.__refused && Promise.reject(Object.assign(new Error('E_READ: locked ' + path), { code: 'E_READ', path }));
    const adapter = {
      ...a,
      kind: 'desktop',
      read: (path) => (held(path) ? refuse(path) : a.read(path)),
      list: (dir) => (held(dir) ? refuse(dir) : a.list(dir)),
    };
    window.__fx = fx;
    window.__files = fx.files;
    STOCK.store = Brelvano.Stock.createStore(adapter);
    STOCK.adapterKind = 'desktop';
  }, { files, fault });
}

/** The clock-free view of the stock state a test compares. */
export const stockState = (page) => page.evaluate(() => ({
  status: STOCK.status, viewBk: STOCK.viewBk, readFail: STOCK.readFail, vanished: STOCK.vanished,
  wasEmpty: STOCK.wasEmpty, error: STOCK.error, backups: STOCK.backups.slice(), writable: stockWritable(),
}));

/** Messages and questions so far, then cleared. */
export const takeSaid = (page) => page.evaluate(() => {
  const out = { said: window.__said.slice(), asked: window.__asked.slice() };
  window.__said.length = 0;
  window.__asked.length = 0;
  return out;
});
