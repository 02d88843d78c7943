// Year archives on the workshop's account: a closed year's two archive files
// go up once, so that a device that lost its disk, or another device, can
// fetch them and view the past year. The server keeps each year once; only a
// year reopened on the device that holds the server's exact archive may
// replace it. A download never writes over an archive this device already
// has, and never leaves half an archive behind.

/** Time-outs of the year calls: the list, and an upload or download of a whole year. */
const YR_LIST_MS = 60000;
const YR_MOVE_MS = 180000;

/** The server list asked and not answered yet, shared by every caller. */
let YSV_LISTING = null;

// A year number as the archive names hold it.
const ysvYear = (y) => Number.isInteger(Number(y)) && Number(y) >= 1000 && Number(y) <= 9999;

// Redraws the two tabs whose years list shows the transfer buttons.
function ysvRedraw() {
  stkRedraw();
  ordRedraw();
}


/**
 * The years the server holds, newest first (also kept in `YEARS.server`), or
 * null without a server or when the server could not be asked. While the
 * request runs `YEARS.server` is an empty list; after a failure it stays
 * empty, so a list that redraws on every answer does not ask again at once.
 * @returns {Promise<number[]|null>}
 */
function yrServerList() {
  if (!SRV) return Promise.resolve(null);
  if (YSV_LISTING) return YSV_LISTING;
  YEARS.server = [];
  YSV_LISTING = (async () => {
    try {
      const r = await stockSrvCall('year_list', {}, YR_LIST_MS);
      if (!r || r.ok !== true) return null;
      const years = [...new Set((Array.isArray(r.years) ? r.years : []).map((e) => Number(e && e.year))
        .filter((y) => Number.isInteger(y) && y > 0))].sort((a, b) => b - a);
      YEARS.server = years;
      return years;
    } catch (e) {
      return null;
    } finally {
      YSV_LISTING = null;
    }
  })();
  return YSV_LISTING;
}

// The reopen record's digest the server must still hold for a replacement.
function ysvPrevSha(stockText) {
  const r = STK().decode(stockText);
  const list = r && r.ok && r.stock && r.stock.meta && Array.isArray(r.stock.meta.reopened) ? r.stock.meta.reopened : [];
  const last = list.length ? list[list.length - 1] : null;
  return last && typeof last.prev_sha === 'string' && /^[0-9a-f]{64}$/.test(last.prev_sha) ? last.prev_sha : '';
}

/**
 * The orders archive of `y` as it may go to the server. One closed by an
 * earlier version may still hold the phone link secrets: it is written here
 * without them first (and read back), so the archive on this device stays
 * the very text the server keeps and a later reopen names it exactly.
 */
async function ysvBareArchive(y, text) {
  const bare = yrBareOrders(text);
  if (bare === text) return text;
  const a = yrAdapter();
  const path = yrPath(yrOrdersName(y));
  try {
    await a.write(path, bare);
    if ((await a.read(path)) !== bare) throw stkCoded('E_YEAR_VERIFY', yrOrdersName(y));
  } catch (e) {
    // The archive is the year's one whole copy: the old text goes back.
    try {
      if ((await a.read(path)) !== text) await a.write(path, text);
    } catch (err) { /* the first failure is the one to report */ }
    throw e;
  }
  return bare;
}

async function ysvPushRun(y, quiet, replace) {
  const fail = (e, out) => {
    if (!quiet) say(TF('yr_uploadFail', { y, e }));
    return Object.assign({ ok: false }, out);
  };
  let pair;
  try {
    pair = await yrReadPair(y);
  } catch (e) {
    return fail(stockErrText(e), { code: 'read' });
  }
  if (pair.stock === null || pair.orders === null) return fail(TC('sy_noYear'), { code: 'no_year' });
  try {
    pair.orders = await ysvBareArchive(y, pair.orders);
  } catch (e) {
    return fail(stockErrText(e), { code: 'read' });
  }
  const prev_sha = replace ? ysvPrevSha(pair.stock) : '';
  const b = await syBody(pair.stock, pair.orders);
  if (b.net) return fail(TC('sy_noNet'), { code: 'no_net' });
  if (b.err !== undefined) return fail(syReason(b.err), { reason: b.err });
  const r = await stockSrvCall('year_push', Object.assign({ year: y, replace: replace ? 1 : 0, prev_sha }, b.body), YR_MOVE_MS);
  if (!r) return fail(TC('sy_noNet'), { code: 'no_net' });
  if (r.ok !== true) {
    const reason = typeof r.reason === 'string' ? r.reason : '';
    return fail(syReason(reason), { reason });
  }
  YEARS.server = null;
  const already = r.already === true;
  const size = Number(r.size) || pair.stock.length + pair.orders.length;
  if (!quiet) say(already ? TF('yr_uploadedAlready', { y }) : TF('yr_uploaded', { y, kb: syKb(size) }));
  return { ok: true, already, size };
}

/**
 * Uploads the archive of year `y`. `quiet` shows no message at all;
 * `replace` asks the server to replace its archive of a year reopened here.
 * @param {number} y @param {boolean} [quiet] @param {boolean} [replace]
 * @returns {Promise<{ok: true, already: boolean, size: number}|{ok: false, reason: string}|{ok: false, code: string}>}
 * `reason`: the server refused (final); `code`: busy, read, no_year or
 * no_net, a local cause that may pass by itself
 */
async function yrPush(y, quiet, replace) {
  if (!ysvYear(y)) return { ok: false, code: 'no_year' };
  if (YEARS.busy) return { ok: false, code: 'busy' };
  YEARS.busy = true;
  ysvRedraw();
  try {
    return await ysvPushRun(Number(y), !!quiet, !!replace);
  } catch (e) {
    if (!quiet) say(TF('yr_uploadFail', { y, e: stockErrText(e) }));
    return { ok: false, code: 'read' };
  } finally {
    YEARS.busy = false;
    ysvRedraw();
  }
}

// Both texts of a year_pull answer: inline, or fetched in parts; null / false as syDown.
async function ysvPullTexts(full, base) {
  const out = {};
  for (const kind of ['stock', 'orders']) {
    const n = full[kind + '_parts'];
    if (n !== undefined) {
      const text = await syDown('year_pull', base, kind, Number(n), full[kind + '_sha']);
      if (text === null || text === false) return text;
      out[kind] = text;
    } else if (typeof full[kind] === 'string') out[kind] = full[kind];
  }
  return out;
}

/**
 * Writes both archive files of `y` and reads them back. Any failure removes
 * what this attempt wrote (the files were not there before): half an archive
 * would block every later download and show in the lists and reports.
 */
async function ysvStore(y, texts) {
  const a = yrAdapter();
  const files = [[yrPath(yrStockName(y)), texts.stock], [yrPath(yrOrdersName(y)), texts.orders]];
  const written = [];
  try {
    for (const [path, text] of files) {
      written.push(path);
      await a.write(path, text);
    }
    for (const [path, text] of files) {
      if ((await a.read(path)) !== text) throw stkCoded('E_YEAR_VERIFY');
    }
  } catch (e) {
    for (const path of written) {
      try {
        await a.remove(path);
      } catch (err) { /* the first failure is the one to report */ }
    }
    throw e;
  }
}

async function ysvPullRun(y) {
  const fail = (e) => {
    say(TF('yr_downloadFail', { y, e }));
    return false;
  };
  const base = { year: y };
  let full = await stockSrvCall('year_pull', base, YR_MOVE_MS);
  if (!full) return fail(TC('sy_noNet'));
  if (full.ok !== true && full.reason === 'code_required') {
    const code = await hdAsk(TF('yr_pullCodeQ', { y }), { title: 'yr_pullCodeT', ok: 'sy_pullOk', danger: false });
    if (!code) return false;
    base.mgr = code;
    full = await stockSrvCall('year_pull', base, YR_MOVE_MS);
    if (!full) return fail(TC('sy_noNet'));
  }
  if (full.ok !== true) return fail(syReason(full.reason));
  const texts = await ysvPullTexts(full, base);
  if (texts === null) return fail(TC('sy_noNet'));
  if (texts === false) return fail(syReason('parts_bad'));
  const st = typeof texts.stock === 'string' ? STK().decode(texts.stock) : null;
  const od = typeof texts.orders === 'string' ? OM().decode(texts.orders) : null;
  if (!st || !st.ok || !od || !od.ok) return fail(TC('sy_badYearFiles'));
  let here;
  try {
    here = await yrReadPair(y);
  } catch (e) {
    return fail(stockErrText(e));
  }
  if (here.stock !== null || here.orders !== null) {
    say(TF('yr_haveLocal', { y }));
    return false;
  }
  try {
    await ysvStore(y, texts);
  } catch (e) {
    return fail(stockErrText(e));
  }
  YEARS.list = null;
  delete YEARS.docs[y];
  say(TF('yr_downloaded', { y }));
  return true;
}

/**
 * Downloads the archive of year `y` from the server into the year folder,
 * asking the manager code when the server demands it. Allowed on every
 * device; never writes over an archive this device has.
 * @param {number} y @returns {Promise<boolean>} true once both files are stored
 */
async function yrPull(y) {
  if (!ysvYear(y) || YEARS.busy) return false;
  YEARS.busy = true;
  ysvRedraw();
  const year = Number(y);
  try {
    return await ysvPullRun(year);
  } catch (e) {
    say(TF('yr_downloadFail', { y: year, e: stockErrText(e) }));
    return false;
  } finally {
    YEARS.busy = false;
    ysvRedraw();
  }
}
