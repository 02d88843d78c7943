// Helpers of the account-copy tests: the page as the office desktop against
// the stand-in server, its clock held, its stock file in the fault harness
// (the real store above it), questions answered from a list, messages and the
// manager-code box recorded.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT } from '../../lib/page-core.mjs';
import { before, after } from 'node:test';
import { launch } from '../../lib/browser.mjs';
import { accountSite, until } from './lib.mjs';

export const MGR = '482913';
/** The time every page's held clock starts at. */
export const START = new Date('2026-12-15T09:00:00Z').getTime();

const HARNESS = readFileSync(join(ROOT, 'tests/lib/fault-adapter.mjs'), 'utf8').replace(/^export /gm, '');

/**
 * The desktop page, its device known to the server and its status cached.
 * Every confirm answers the next of `window.__answers` (default yes) and is
 * recorded in `__asked`; alerts go to `__said`; the manager-code box answers
 * `window.__code` (false: cancelled) and records its message in `__codeAsked`.
 */
export async function openDesk(browser, site) {
  const context = await browser.newContext();
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.addInitScript((harness) => {
    window.BrelvanoHost = { dialog: {}, core: { invoke: async (cmd) => (cmd === 'machine_id' ? '0123456789abcdef0123' : '') } };
    window.__said = [];
    window.__asked = [];
    window.__answers = [];
    window.alert = (m) => { window.__said.push(String(m)); };
    window.confirm = (m) => { window.__asked.push(String(m)); return window.__answers.length ? window.__answers.shift() : true; };
    window.__harness = new Function(harness + '\nreturn { faultAdapter };')();
  }, HARNESS);
  await page.clock.install({ time: START });
  await page.clock.pauseAt(START + 1000);
  await page.goto(site.url);
  await until(() => page.evaluate(() => !!localStorage.getItem('bv_srv')));
  await page.evaluate((mgr) => {
    window.__code = mgr;
    window.__codeAsked = [];
    window.hdAsk = async (message, options) => {
      window.__codeAsked.push({ message, options });
      return window.__code;
    };
    // A stock document told apart by its recorder name; `pad` characters make it travel in parts.
    window.__doc = (tag, pad = 0) => {
      const d = Brelvano.Stock.createEmpty({ now: '2026-12-01T08:00:00Z', app_version: 't', settings: { actor_name: tag } });
      if (pad) d.pad = 'x'.repeat(pad);
      return d;
    };
    window.__text = (tag, pad) => Brelvano.Stock.encode(__doc(tag, pad));
    window.__tagOf = (text) => {
      const r = Brelvano.Stock.decode(text);
      return r.ok ? r.stock.settings.actor_name : null;
    };
  }, MGR);
  return page;
}

/**
 * One browser, the stand-in server with the manager code and one page made
 * by `open(browser, site)` for all tests of a file, closed after them;
 * `got(site, page)` hands the two to the file.
 */
export function useDeskSite(open, got) {
  let browser, site, page;
  before(async () => {
    browser = await launch();
    site = await accountSite();
    await site.srv.control('manager', { code: MGR });
    page = await open(browser, site);
    got(site, page);
  });
  after(async () => {
    await page?.context().close();
    await site?.close();
    await browser?.close();
  });
}

/**
 * Opens `files` ({path: text, or {ref} for window.__T[ref]}) as the live stock file and its backups through
 * the fault harness with `fault` planned; the marks and the copy's state
 * start clean, with no upload armed.
 */
export async function useFiles(page, files, fault = null, marks = {}) {
  await page.evaluate(async ({ files, fault, marks }) => {
    for (const k of Object.keys(localStorage)) if (k.startsWith('bvpro_')) localStorage.removeItem(k);
    for (const [k, v] of Object.entries(marks)) localStorage.setItem(k, v);
    // A value {ref} names a text the page already holds in window.__T.
    const texts = Object.fromEntries(Object.entries(files).map(([k, v]) => [k, v && typeof v === 'object' ? window.__T[v.ref] : v]));
    const fx = window.__harness.faultAdapter(texts, fault);
    window.__fx = fx;
    STOCK.store = Brelvano.Stock.createStore({ ...fx.adapter, kind: 'desktop' });
    STOCK.adapterKind = 'desktop';
    STOCK.viewBk = null;
    clearTimeout(STOCK.sync.autoT);
    Object.assign(STOCK.sync, { busy: false, asking: false, autoErr: '', autoT: null, hist: null, last: null });
    await stockLoad();
    clearTimeout(STOCK.sync.autoT);
    STOCK.sync.autoT = null;
    window.__said.length = 0;
    window.__asked.length = 0;
    window.__codeAsked.length = 0;
  }, { files, fault, marks });
}

/** The local files as {path: text}. */
export const localFiles = (page) => page.evaluate(() => Object.fromEntries(window.__fx.files));

/** The marks of the account copy in local storage. */
export const marks = (page) => page.evaluate(() => Object.fromEntries(Object.keys(localStorage)
  .filter((k) => k.startsWith('bvpro_') && k !== 'bvpro_v1').map((k) => [k, localStorage.getItem(k)])));

/** Messages and questions so far, then cleared. */
export const takeSaid = (page) => page.evaluate(() => {
  const out = { said: window.__said.slice(), asked: window.__asked.slice(), code: window.__codeAsked.length };
  window.__said.length = 0;
  window.__asked.length = 0;
  window.__codeAsked.length = 0;
  return out;
});

/** The device code the server gave this page. */
export const deviceCode = (page) => page.evaluate(() => localStorage.getItem('bv_code'));

/** Requests the stand-in logged for `action`, in order. */
export async function requests(site, action) {
  return (await site.srv.control('log')).log.filter((e) => e.action === action);
}
