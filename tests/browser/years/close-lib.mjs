// Helpers of the year close, reopen and view page tests: the desktop page of
// the stock tests (clock held, questions answered, messages kept), with the
// stock file, the orders file and the year folder all in ONE fault harness,
// so a planned fault counts every call of the three, and small documents of
// a shop that worked in the year.
import { openStock } from '../stock/lib.mjs';

export { takeSaid } from '../stock/lib.mjs';

export const STOCK_LIVE = 'stock.bvstock';
export const ORD_LIVE = 'orders.bvorders';
export const ARCH_STOCK = (y) => 'years/stock-' + y + '.bvstock';
export const ARCH_ORD = (y) => 'years/orders-' + y + '.bvorders';

/**
 * The desktop page at `at` (an ISO time; the clock stays held there). In the
 * page: `__shop(year, tag)` the sealed texts of a shop whose numbers belong
 * to `year` (one lot of 5 slabs bought, one open order), and
 * `__useYears(files, fault)` which puts the three stores over one harness
 * with `files` ({path: text}), opens both live files and gives the harness.
 * `hdAsk` answers with a code unless `__noCode` is set; `__hdAskReal` is the page's own box.
 */
export async function openYears(browser, at) {
  const page = await openStock(browser);
  await page.clock.setSystemTime(new Date(at));
  await page.evaluate(() => {
    // The page's own box, for a test that answers it itself.
    window.__hdAskReal = window.__hdAskReal || window.hdAsk;
    window.hdAsk = async (message, options) => {
      (window.__box = window.__box || []).push({ message, options });
      return window.__noCode ? false : '123456';
    };
    window.__shop = (year, tag) => {
      const Stock = Brelvano.Stock;
      const M = OM();
      const now = year + '-06-01T08:00:00Z';
      const doc = Stock.createEmpty({ now, app_version: 't', settings: { actor_name: tag } });
      Stock.addMaterial(doc, { name_ar: 'بلاك جالاكسي', name_en: 'Black Galaxy', kind: 'granite', default_thickness: 2 });
      Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 200, qty_total: 5 }, { now });
      Object.assign(doc.counters, { order_year: year, order_seq: 1, reservation_year: year, reservation_seq: 0 });
      const od = M.createEmpty({ now, app_version: 't', settings: { tag } });
      M.createOrder(od, { customer: 'Hala', m2: 3 }, { now, ref: 'ORD-' + year + '-0001' });
      // A file of today's program: its old reservations were moved long ago.
      od.meta.rsv_migrated_at = now;
      return { stock: Stock.encode(doc), orders: M.encode(od) };
    };
    window.__useYears = async (files, fault) => {
      const M = OM();
      const fx = window.__harness.faultAdapter(files, fault || null);
      window.__gate = () => null;
      const a = fx.adapter;
      const gated = (op) => (path, text) => Promise.resolve(window.__gate(op, path)).then(() => a[op](path, text));
      const over = (paths) => ({ ...a, kind: 'desktop', paths, read: gated('read'), write: gated('write'), list: gated('list'), remove: gated('remove') });
      window.__fx = fx;
      window.__files = fx.files;
      STOCK.store = Brelvano.Stock.createStore(over({ file: 'stock.bvstock', backupsDir: 'backups' }));
      STOCK.adapterKind = 'desktop';
      clearTimeout(ORD.readT);
      Object.assign(ORD, { status: 'idle', data: null, backups: [], kept: [], error: null, viewBk: null, readFail: false,
        view: 'sheet', form: null, store: M.createStore(over({ file: M.FILE_NAME, backupsDir: M.BACKUPS_DIR })) });
      Object.assign(YEARS, { view: null, live: null, list: null, reminded: false, server: null, busy: false, switching: false, docs: {},
        adapter: over({ file: 'stock.bvstock', backupsDir: 'years' }) });
      await stockLoad();
      await ordLoad();
      return fx;
    };
    // The live and archive files a test compares, as texts (undefined: absent).
    window.__disk = () => Object.fromEntries([...__files.entries()].filter(([k]) => !k.startsWith('backups')));
    window.__yearOf = (text) => {
      const r = Brelvano.Stock.decode(text);
      return r.ok ? r.stock.meta.year : null;
    };
  });
  return page;
}
