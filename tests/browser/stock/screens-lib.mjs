// Helpers of the stock tab tests: the built page with a stock file held in
// memory (the fault adapter under the real store), the manager-code box
// answered by the test, and every message the page shows collected.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT } from '../../lib/page-core.mjs';
import { openPage, STANDALONE_URL, holdClock } from '../../lib/browser.mjs';

/** The fault adapter's source, made into one in-page factory. */
const FAULT_SRC = readFileSync(join(ROOT, 'tests/lib/fault-adapter.mjs'), 'utf8').replace(/^export /gm, '');

/** The time every page's held clock starts at. */
export const CLOCK_START = new Date('2026-12-15T12:00:00Z').getTime();

/**
 * The standalone page as the desktop program (a host bridge without a file
 * service: the test puts its own store in place), its timers running only
 * when the test runs the clock on. Messages (alert, confirm) are collected in
 * `page.said` and confirmations answered yes.
 */
export async function openStock(browser, { viewport, timezoneId } = {}) {
  const context = await browser.newContext({ viewport: viewport || { width: 1280, height: 860 }, timezoneId, acceptDownloads: true });
  const page = await context.newPage();
  await page.addInitScript(() => { window.BrelvanoHost = { dialog: {}, core: { invoke: async () => 'test-machine' } }; });
  page.errors = [];
  page.said = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error' && !/Failed to load resource/.test(m.text())) page.errors.push(m.text()); });
  page.on('dialog', async (d) => {
    page.said.push(d.message());
    await d.accept();
  });
  await holdClock(page, CLOCK_START + 1000);
  await page.goto(STANDALONE_URL);
  await page.evaluate(`window.bvTestFault = (function () { ${FAULT_SRC}; return { faultAdapter }; })();`);
  return page;
}

/**
 * Opens a stock document built in the page by `build(Stock, now, shop)` (its text
 * is sent) as the live file, stored through the fault adapter
 * with `fault` planned. The manager-code box answers `code` (false: refused)
 * and records what it asked in `window.__asked`.
 */
export async function useStock(page, build, { fault = null, section = 'lots', lang = 'en', code = '123456', hold = false } = {}) {
  page.said.length = 0;
  await page.evaluate(async ({ build, shopSrc, fault, section, lang, code, hold }) => {
    const Stock = window.Brelvano.Stock;
    modalClose();
    if (!window.BrelvanoHost) window.BrelvanoHost = { dialog: {}, core: { invoke: async () => 'test-machine' } };
    S.lang = lang;
    // eslint-disable-next-line no-new-func
    const shop = new Function('return (' + shopSrc + ');')();
    const doc = new Function('Stock', 'now', 'shop', 'return (' + build + ')(Stock, now, shop);')(Stock, Date.now(), shop);
    const fa = window.bvTestFault.faultAdapter({}, fault);
    // Held writes wait for window.__release(), so a test can click while a save runs.
    let gate = Promise.resolve();
    window.__release = () => {};
    if (hold) gate = new Promise((r) => { window.__release = r; });
    const write = fa.adapter.write;
    fa.adapter.write = (path, text) => gate.then(() => write(path, text));
    window.__files = fa;
    STOCK.store = Stock.createStore(fa.adapter);
    STOCK.status = 'ok';
    STOCK.data = doc;
    STOCK.viewBk = null;
    STOCK.section = section;
    STOCK.ui = {};
    window.__asked = [];
    window.hdAsk = async (message, options) => {
      window.__asked.push({ message, options });
      return code;
    };
    renderAll();
    showTab('stock');
    skRender();
  }, { build: build.toString(), shopSrc: shop.toString(), fault, section, lang, code, hold });
}

/** Plain data of the live document. */
export const liveDoc = (page) => page.evaluate(() => JSON.parse(JSON.stringify(STOCK.data)));

/** Waits until no stock commit is queued or running. */
export const commitsDone = (page) => page.waitForFunction(() => BV_COMMITS.stock === 0);

/** A small shop: Black Galaxy (BG, granite 2 cm) and Carrara (CR, marble 2 cm), no lots. */
export function shop(Stock, now) {
  const doc = Stock.createEmpty({ app_version: 'test', now });
  Stock.addMaterial(doc, { name_ar: 'بلاك جالاكسي', name_en: 'Black Galaxy', kind: 'granite', default_thickness: 2, code: 'BG' });
  Stock.addMaterial(doc, { name_ar: 'كرارا', name_en: 'Carrara', kind: 'marble', default_thickness: 2, code: 'CR' });
  return doc;
}
