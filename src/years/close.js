// Closing a year: both live files copied byte for byte into the year's two
// archives (the orders file without its phone link secrets, which are no
// part of the year and must not reach the server with it), then replaced by
// the new year's documents. A close rewrites the
// two files the whole shop works from, so it runs alone, holds both save
// queues, and on any failure writes both live files back exactly as they
// were read. An archive this attempt wrote is taken away again only while
// the live files still equal it: otherwise it is the one whole copy of the
// year.

/** Movements that are work of the year (opening balances and holds are not). */
const YR_WORK_MOVES = Object.freeze(['consume', 'purchase', 'import', 'scrap']);
const YR_HEAL_KEY = 'bvpro_heal';

/** A failure in the shop's words, orders codes included. */
function yrErrText(e) {
  return ordErrText(e);
}

/** Both live files are open and read from disk: no backup and no other file on screen. */
function yrBothOpen() {
  const ord = stkOrd();
  return !stkSwapped() && STOCK.status === 'ok' && !!STOCK.data && !STOCK.viewBk &&
    !!ord && ord.status === 'ok' && !!ord.data && !ord.viewBk;
}

/** A failed close or reopen in the shop's words, with the failed put-back when there was one. */
function yrFailText(key, out) {
  return TF(key, { e: yrErrText(out.error) }) +
    (out.rollback ? '\n' + TF('yr_rollbackFailed', { e: yrErrText(out.rollback) }) : '');
}

/** The year a close of data year `y` starts: never one the calendar has passed. */
function yrNewYear(y) {
  return Math.max(y + 1, new Date().getFullYear());
}

/** The stock file was opened again by a reopen of its year. */
function yrWasReopened(doc) {
  const r = doc && doc.meta ? doc.meta.reopened : null;
  return Array.isArray(r) && r.length > 0;
}

/** The year holds work: an order number used, or a movement of real work. */
function yrHasWork(doc) {
  if (STK().yearCounter(doc.counters, 'order').seq > 0) return true;
  return (doc.movements || []).some((m) => m && YR_WORK_MOVES.includes(m.type));
}

// ---- the heal mark: closed years whose archive the account does not have yet ----

function yrHealYears(text) {
  return String(text || '').split(',').map((s) => parseInt(s, 10)).filter((y) => y > 0);
}

/** Adds `y` to the mark; gives the mark as it stood. */
function yrHealAdd(y) {
  const old = ls_get(YR_HEAL_KEY);
  const years = yrHealYears(old).filter((x) => x !== y);
  years.push(y);
  ls_set(YR_HEAL_KEY, years.join(','));
  return old;
}

function yrHealRemove(y) {
  const years = yrHealYears(ls_get(YR_HEAL_KEY)).filter((x) => x !== y);
  if (years.length) ls_set(YR_HEAL_KEY, years.join(','));
  else ls_del(YR_HEAL_KEY);
}

function yrHealPut(old) {
  if (old === null || old === undefined) ls_del(YR_HEAL_KEY);
  else ls_set(YR_HEAL_KEY, old);
}

// ---- files ----

/** One file of the year folder; null when it is not there. */
function yrRead(name) {
  return yrAdapter().read(yrPath(name));
}

/** Writes an archive and reads it back; any difference stops the close. */
async function yrWriteArchive(name, text) {
  const a = yrAdapter();
  const path = yrPath(name);
  await a.write(path, text);
  if ((await a.read(path)) !== text) throw stkCoded('E_YEAR_VERIFY', name);
}

async function yrRemoveArchives(names) {
  for (const name of names) {
    try {
      await yrAdapter().remove(yrPath(name));
    } catch (e) { /* what stays is a true copy of the year */ }
  }
}

/** An orders file text without the phone link secrets (the same text when it holds none). */
function yrBareOrders(text) {
  return ordMgBareText(text);
}

/** Both live files as they are on disk; a missing or empty one cannot be archived. */
async function yrLiveTexts() {
  const out = {};
  for (const [k, store] of [['stock', stockStore()], ['orders', ordStore()]]) {
    const text = await store.adapter.read(store.paths.file);
    if (typeof text !== 'string' || text === '') throw stkCoded('E_YEAR_SOURCE', store.paths.file);
    out[k] = text;
  }
  return out;
}

async function yrLiveIs(store, text) {
  try {
    return (await store.adapter.read(store.paths.file)) === text;
  } catch (e) {
    return false;
  }
}

/**
 * Puts a live file back to exactly `text` (a backup first, then the write
 * read back and decoded) unless it already reads so. The very bytes go
 * back, not a new save of the same document, so a failed year action
 * leaves the file as it was found.
 */
async function yrPutBack(store, text) {
  if (await yrLiveIs(store, text)) return;
  await store.importText(text, { confirmed: true });
}

/**
 * After a failure that may have written the live files: both back as read;
 * the first failure of that is the rollback error, or null.
 */
async function yrPutBothBack(texts) {
  let err = null;
  for (const [store, text] of [[stockStore(), texts.stock], [ordStore(), texts.orders]]) {
    try {
      await yrPutBack(store, text);
    } catch (e) {
      if (!err) err = e;
    }
  }
  return err;
}

/**
 * Both archives of year `y`, read and decoded: `{ok: true, stock, orders,
 * stockText, ordersText}` or `{ok: false, msg}` with the text to show.
 */
async function yrReadArchives(y) {
  let texts;
  try {
    texts = await yrReadPair(y);
  } catch (e) {
    return { ok: false, msg: T('stkErr') + ': ' + stockErrText(e) };
  }
  const out = { ok: true };
  for (const [k, decode] of [['stock', (t) => STK().decode(t)], ['orders', (t) => OM().decode(t)]]) {
    const r = texts[k] !== null ? decode(texts[k]) : null;
    if (!r || !r.ok) return { ok: false, msg: T('stkCorrupt') };
    out[k] = stkDocOf(r);
    out[k + 'Text'] = texts[k];
  }
  return out;
}

/** After a close, reopen or download: the lists are read again, the tabs drawn. */
function yrRedrawAll() {
  stkRedraw();
  ordRedraw();
  bvQuiet(() => {
    if (typeof RESULT !== 'undefined' && RESULT) renderResult();
  });
  bvQuiet(() => stkCall('syBanner'));
}

/**
 * The live files now start another year: the project's current order
 * belonged to the other one, and the stock section and year list shown are
 * the old files'.
 */
function yrYearChanged() {
  bvQuiet(() => {
    if (typeof S !== 'undefined' && S) {
      S.order = null;
      save();
    }
  });
  STOCK.section = 'file';
  YEARS.list = null;
}

/** A server is configured for this build. */
function yrServerOn() {
  return typeof SRV !== 'undefined' && !!SRV;
}

// ---- closing ----

/** Closes the data year after the manager code; false when it did not close. */
function yrClose() {
  return yrOneAtATime(() => yrCloseRun());
}

async function yrCloseRun() {
  if (!stockWritable()) {
    say(stkNoWriteText('stkReadOnly'));
    return false;
  }
  if (!yrBothOpen()) {
    say(T('yr_needBoth'));
    return false;
  }
  const Stock = STK();
  const y = yrDataYear();
  const n = yrNewYear(y);
  const reopened = yrWasReopened(STOCK.data);
  if (!reopened && (await yrList()).includes(y)) {
    say(TF('yr_exists', { y }));
    return false;
  }
  // A second close right after a close would wipe the new year's ledger.
  if (!yrHasWork(STOCK.data)) {
    say(TF('yr_empty', { y }));
    return false;
  }
  const refs = OM().activeOrders(ORD.data).map((o) => o.ref);
  const moved = Stock.closeYear(STOCK.data, { year: y, newYear: n, liveRefs: refs, app_version: stkVersion() }).moved;
  const q = TF('yr_closeQ', { y, n, s: moved.slabs, o: moved.offcuts, r: moved.reservations.length, l: refs.length });
  if (!(await hdAsk(q, { title: 'yr_closeTitle', ok: 'dg_ok', danger: true }))) return false;

  const out = await yrHoldSaves(() => yrCloseHeld(y, n, reopened));
  if (out.exists) {
    say(TF('yr_exists', { y }));
    return false;
  }
  if (!out.ok) {
    say(yrFailText('yr_failed', out));
    yrRedrawAll();
    return false;
  }
  yrYearChanged();
  YEARS.docs = {};
  say(TF('yr_closed', { y, n, s: out.moved.slabs, o: out.moved.offcuts, r: out.moved.reservations.length, l: out.carried }));
  yrRedrawAll();
  yrUploadClosed(y, reopened);
  return true;
}

/**
 * The close itself, while no other writer of either file runs. Never
 * rejects: `{ok: true, moved, carried}`, `{exists: true}`, or `{ok: false,
 * error, rollback}`.
 */
async function yrCloseHeld(y, n, reopened) {
  const Stock = STK();
  const M = OM();
  const written = [];
  let texts = null;
  let touched = false;
  let healSet = false;
  let heal0 = null;
  try {
    // The wait may have let a queued save change or close either file.
    if (!stockWritable()) throw stkCoded('E_READ_ONLY');
    if (!yrBothOpen()) throw stkCoded('E_NO_DATA');
    await stockStore().backupNow();
    await ordStore().backupNow();
    texts = await yrLiveTexts();
    if (!reopened) {
      // A read that fails is never taken for a missing archive.
      for (const name of [yrStockName(y), yrOrdersName(y)]) {
        const there = await yrRead(name);
        if (there !== null && there !== undefined) return { ok: false, exists: true };
      }
    }
    for (const [name, text] of [[yrStockName(y), texts.stock], [yrOrdersName(y), yrBareOrders(texts.orders)]]) {
      written.push(name);
      await yrWriteArchive(name, text);
    }
    const sDoc = STOCK.data;
    const oDoc = ORD.data;
    const refs = M.activeOrders(oDoc).map((o) => o.ref);
    const built = Stock.closeYear(sDoc, { year: y, newYear: n, liveRefs: refs, app_version: stkVersion() });
    const rsvMap = {};
    for (const p of built.moved.reservations) rsvMap[p.from] = p.to;
    const orders = M.closeYear(oDoc, { year: y, newYear: n, app_version: stkVersion(), rsvMap });
    const snapS = Stock.clone(sDoc);
    const snapO = M.clone(oDoc);
    // Before the saves: no upload may replace the account's full-year copy
    // before the archive is there.
    heal0 = yrHealAdd(y);
    healSet = true;
    touched = true;
    stockRevert(built.next, sDoc);
    try {
      await stockSave();
    } catch (e) {
      stockRevert(snapS, sDoc);
      throw e;
    }
    ordRevert(oDoc, orders.next);
    try {
      await ordWrite();
    } catch (e) {
      ordRevert(oDoc, snapO);
      stockRevert(snapS, sDoc);
      throw e;
    }
    return { ok: true, moved: built.moved, carried: orders.carried };
  } catch (error) {
    if (healSet) yrHealPut(heal0);
    const rollback = touched ? await yrPutBothBack(texts) : null;
    if (written.length && !rollback && (await yrLiveIs(stockStore(), texts.stock)) && (await yrLiveIs(ordStore(), texts.orders)))
      await yrRemoveArchives(written);
    return { ok: false, error, rollback };
  }
}

/** The closed year's archive to the account, quietly; a failure leaves the list's "Upload" button. */
function yrUploadClosed(y, reopened) {
  if (!yrServerOn()) return;
  Promise.resolve()
    .then(() => yrPush(y, true, reopened))
    .then((r) => {
      if (!r || r.ok !== true) return;
      say(r.already ? TF('yr_uploadedAlready', { y }) : TF('yr_uploaded', { y, kb: Math.max(1, Math.round((Number(r.size) || 0) / 1024)) }));
      yrRedrawAll();
    })
    .catch(() => { /* the list offers the upload */ });
}
