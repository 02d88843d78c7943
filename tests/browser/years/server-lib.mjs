// Helpers of the year archive tests: the office desktop against the stand-in
// server (tests/browser/account), its year folder held in the fault harness
// so a test can plant a fault, and small archives told apart by a tag.
import { openDesk } from '../account/copy-lib.mjs';

export { MGR, useFiles, marks, takeSaid, requests, useDeskSite } from '../account/copy-lib.mjs';
export { accountSite, until } from '../account/lib.mjs';

/**
 * The desktop page with the year helpers:
 *   __years(fault, files)  a fresh year folder ({name: text}) with `fault` planned; year state cleared
 *   __archive(y, tag, {pad, prevSha, at})  {stock, orders} texts of a closed year
 *   __putYear(y, pair)  writes both files through the year adapter
 *   __yearFiles()  the year folder as {name: text}
 *   __tagOf(text)  the tag of a stock text (copy-lib)
 */
export async function openYears(browser, site) {
  const page = await openDesk(browser, site);
  await page.evaluate(() => {
    window.__years = (fault = null, files = {}) => {
      const seeded = Object.fromEntries(Object.entries(files).map(([n, t]) => ['years/' + n, t]));
      const fx = window.__harness.faultAdapter(seeded, fault, { paths: { file: 'stock.bvstock', backupsDir: 'years' } });
      window.__yfx = fx;
      Object.assign(YEARS, { adapter: fx.adapter, list: null, server: null, busy: false, docs: {}, view: null });
    };
    window.__archive = (y, tag, { pad = 0, prevSha = null, at = y + 1 + '-01-03T10:00:00.000Z' } = {}) => {
      const st = __doc(tag, pad);
      if (prevSha !== null) st.meta.reopened = [{ at, from_year: y + 1, on_server: true, device: 'desktop', prev_sha: prevSha }];
      const od = Brelvano.Orders.createEmpty({ now: y + '-02-01T08:00:00Z', app_version: 't' });
      return { stock: Brelvano.Stock.encode(st), orders: Brelvano.Orders.encode(od) };
    };
    window.__putYear = async (y, pair) => {
      await yrAdapter().write(yrPath(yrStockName(y)), pair.stock);
      await yrAdapter().write(yrPath(yrOrdersName(y)), pair.orders);
    };
    window.__yearFiles = () => Object.fromEntries([...window.__yfx.files].filter(([k]) => k.startsWith('years/'))
      .map(([k, v]) => [k.slice(6), v]));
    window.__sha = (text) => sha256hex(text);
  });
  return page;
}
