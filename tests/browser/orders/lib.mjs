// Helpers of the orders file page tests: the standalone page of the stock
// tests (clock held, questions answered, messages kept), with the orders
// file stored through the fault harness, calls that a test can hold at a
// gate, and small documents told apart by a tag.
import { openStock } from '../stock/lib.mjs';

export { takeSaid } from '../stock/lib.mjs';

export const LIVE = 'orders.bvorders';
export const BK_DIR = 'backups-orders';
// Local-time names around the held clock (2026-12-15 09:00 UTC).
export const BK_NEW = BK_DIR + '/orders-20261214-100000.bvorders';
export const BK_OLD = BK_DIR + '/orders-20261213-100000.bvorders';
export const BK_AHEAD = BK_DIR + '/orders-20270301-120000.bvorders';

/**
 * The page, as the desktop program unless `desktop` is false. In the page:
 * `__odoc(tag)` a fresh orders document tagged in its settings, `__otext(tag)`
 * its sealed text, `__otag(text)` the tag of a sealed text (null when it does
 * not open).
 */
export async function openOrders(browser, { desktop = true, viewport } = {}) {
  const page = await openStock(browser, { desktop });
  if (viewport) await page.setViewportSize(viewport);
  await page.evaluate(() => {
    const M = OM();
    window.__odoc = (tag) => M.createEmpty({ now: '2026-12-01T08:00:00Z', app_version: 't', settings: { tag } });
    window.__otext = (tag) => M.encode(__odoc(tag));
    window.__otag = (text) => {
      const r = M.decode(text);
      return r.ok ? r.doc.settings.tag : null;
    };
  });
  return page;
}

/**
 * A fresh orders state over the fault harness. `files`: path → a tag (a
 * tagged document), '' (an empty file) or {text}. `build` (a function of
 * (Orders, Stock) run in the page, returning {path: text}) adds more files.
 * Paths in `__locked` fail every read and listing with E_READ. While
 * `window.__gate(op, path)` returns a promise, that call waits for it. In
 * the page: `__fx` (harness result), `__files`, `__shape()` (the calls so
 * far as "op:live" / "op:bk").
 */
export async function useOrders(page, files, { fault = null, build = null } = {}) {
  await page.evaluate(({ files, fault, build }) => {
    const M = OM();
    const texts = {};
    for (const [k, v] of Object.entries(files)) texts[k] = v === '' ? '' : typeof v === 'string' ? __otext(v) : v.text;
    // eslint-disable-next-line no-new-func
    if (build) Object.assign(texts, new Function('return (' + build + ');')()(M, Brelvano.Stock));
    const fx = window.__harness.faultAdapter(texts, fault, { paths: { file: M.FILE_NAME, backupsDir: M.BACKUPS_DIR } });
    window.__locked = new Set();
    window.__refused = 0;
    window.__gate = () => null;
    const a = fx.adapter;
    const held = (path) => window.__locked.has(path);
    const refuse = (path) => ++window.__refused && Promise.reject(Object.assign(new Error('E_READ: locked ' + path), { code: 'E_READ', path }));
    const at = (op, path, go) => Promise.resolve(window.__gate(op, path)).then(go);
    window.__fx = fx;
    window.__files = fx.files;
    window.__shape = () => fx.calls.map((c) => c.op + ':' + (c.path === M.FILE_NAME ? 'live' : 'bk'));
    clearTimeout(ORD.readT);
    Object.assign(ORD, {
      status: 'idle', data: null, backups: [], kept: [], error: null, stage: null, readFail: false, viewBk: null,
      vanished: false, readT: null, view: 'sheet', form: null, dellog: false,
      store: M.createStore({
        ...a,
        kind: 'desktop',
        read: (path) => at('read', path, () => (held(path) ? refuse(path) : a.read(path))),
        list: (dir) => at('list', dir, () => (held(dir) ? refuse(dir) : a.list(dir))),
        write: (path, text) => at('write', path, () => a.write(path, text)),
      }),
    });
  }, { files, fault, build: build ? build.toString() : null });
}

/** The clock-free view of the orders state a test compares. */
export const ordState = (page) => page.evaluate(() => ({
  status: ORD.status, viewBk: ORD.viewBk, readFail: ORD.readFail, vanished: ORD.vanished,
  error: ORD.error, backups: ORD.backups.slice(), writable: stockWritable(), tag: ORD.data ? ORD.data.settings.tag : null,
}));

/**
 * The page's clock is held, so a condition is awaited round trip by round
 * trip: each evaluate lets the page finish the work the clock released.
 */
export async function until(page, fn, arg) {
  for (let i = 0; i < 200; i++) if (await page.evaluate(fn, arg)) return;
  throw new Error('condition not reached: ' + fn);
}

/** The text of the orders tab, drawn and shown. */
export const tabText = (page) => page.evaluate(() => {
  showTab('orders');
  ordRender();
  return document.getElementById('v-orders').innerText;
});
