// Period reports across years: a range that reaches into closed years reads
// those years' archives from disk (once per run) and merges their reports
// with the live file's. Each file counts only from the close that started
// it until the close that ended it, so a day around a close is never
// counted twice. Loading runs in the background and redraws the reports.

/** The report's background reads: the local list and the archives under way, and when a listing last failed. */
const YRP = { listing: null, failedAt: 0, loading: null };
/** After a failed listing, reports take no local years for this long before asking again. */
const YRP_LIST_AGAIN_MS = 60000;

// The year a range's day falls in; an open end is unbounded.
const yrpYearOf = (day, open) => {
  const m = /^(\d{4})-/.exec(String(day || ''));
  return m ? parseInt(m[1], 10) : open;
};

/** The ISO time a file's year started at (its close), or null. */
function yrpOpenedAt(doc) {
  const at = doc && doc.meta && doc.meta.opened_from ? doc.meta.opened_from.at : null;
  return typeof at === 'string' && !Number.isNaN(Date.parse(at)) ? at : null;
}

// Redraws the two report screens when shown.
function yrpRedraw() {
  stkRedraw();
  ordRedraw();
}

/**
 * The closed years a report of the range needs, ascending: none while a year
 * is on view (it reports alone), null while the local list is not read.
 * @param {string|null} [from] @param {string|null} [to] @returns {number[]|null}
 */
function yrReportYears(from, to) {
  if (YEARS.view !== null && YEARS.view !== undefined) return [];
  let list = YEARS.list;
  if (!Array.isArray(list)) {
    if (!YRP.failedAt || Date.now() - YRP.failedAt >= YRP_LIST_AGAIN_MS) return null;
    list = [];
  }
  const lo = yrpYearOf(from, -Infinity);
  const hi = yrpYearOf(to, Infinity);
  const data = yrDataYear();
  return list.filter((y) => y >= lo && y <= hi && y < data && !(YEARS.docs[y] && YEARS.docs[y].bad))
    .slice().sort((a, b) => a - b);
}

// Reads the local list, then redraws. A listing that fails counts as no
// years for a minute, so the screens neither wait for ever nor redraw and
// ask again in a loop.
function yrpReadList() {
  if (YRP.listing) return;
  YRP.listing = yrList().catch(() => null).then(() => {
    YRP.listing = null;
    YRP.failedAt = Array.isArray(YEARS.list) ? 0 : Date.now();
    yrpRedraw();
  });
}

// Reads and decodes both archives of a year; any failure marks it unreadable.
async function yrpLoadYear(y) {
  const arch = await yrReadArchives(y);
  return arch.ok ? { stock: arch.stock, orders: arch.orders } : { bad: true };
}

// Loads the years not loaded yet, one run at a time, then redraws; an
// unreadable year is said once, after the redraw so the message stays.
function yrpLoad(years) {
  if (YRP.loading) return;
  const bad = [];
  YRP.loading = (async () => {
    for (const y of years) {
      if (YEARS.docs[y]) continue;
      const got = await yrpLoadYear(y);
      YEARS.docs[y] = got;
      if (got.bad) bad.push(y);
    }
  })().catch(() => {}).finally(() => {
    YRP.loading = null;
    yrpRedraw();
    for (const y of bad) sayFlash(TF('yr_reportBad', { y }), 'wait');
  });
}

/**
 * True while a closed year the range needs (or the local list) is still
 * being read.
 * @param {string|null} [from] @param {string|null} [to] @returns {boolean}
 */
function yrReportPending(from, to) {
  if (YRP.listing) return true;
  const years = yrReportYears(from, to);
  if (years === null) return true;
  return years.some((y) => !YEARS.docs[y]);
}

/**
 * The period report of `kind` ("stock" or "orders") merged over the closed
 * years in the range and the live file, or null when there is nothing to
 * merge or the archives are still loading (the loading starts here).
 * @param {'stock'|'orders'} kind @param {string|null} [from] @param {string|null} [to]
 * @returns {object|null} the merged report; `years` lists the closed years in it
 */
function yrReport(kind, from, to) {
  const live = kind === 'orders' ? (ordLiveDoc()) : stockLiveData();
  if (!live) return null;
  let years = yrReportYears(from, to);
  if (years === null) {
    yrpReadList();
    return null;
  }
  if (!years.length) return null;
  if (years.some((y) => !YEARS.docs[y])) {
    yrpLoad(years);
    return null;
  }
  years = years.filter((y) => !YEARS.docs[y].bad);
  if (!years.length) return null;
  const M = kind === 'orders' ? OM() : STK();
  const docs = years.map((y) => YEARS.docs[y][kind]);
  const cut = (doc, next) => {
    const o = {};
    const since = yrpOpenedAt(doc);
    const until = yrpOpenedAt(next);
    if (since) o.sinceISO = since;
    if (until) o.untilISO = until;
    return o;
  };
  let merged = null;
  years.forEach((y, i) => {
    const rep = M.periodReport(docs[i], from || null, to || null, cut(docs[i], i + 1 < docs.length ? docs[i + 1] : live));
    rep.years = [y];
    merged = merged ? M.mergeReports(merged, rep) : rep;
  });
  const own = M.periodReport(live, from || null, to || null, cut(live, null));
  own.years = [];
  return M.mergeReports(merged, own);
}
