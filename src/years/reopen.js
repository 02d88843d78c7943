// Reopening a closed year: while the calendar is still inside it and nothing
// happened in the live files since the close, both archives go back in
// place of the new year's files and the archives leave this device. Like a
// close it runs alone, holds both save queues, and puts both live files
// back byte for byte on any failure.

/** The server lists an archive of year `y` (its list holds years or {year} rows). */
function yrOnServer(y) {
  const list = Array.isArray(YEARS.server) ? YEARS.server : [];
  return list.some((r) => Number(r && typeof r === 'object' ? r.year : r) === y);
}

/**
 * Whether the year the live files were opened from may be reopened now:
 * `{ok, y, n, why}`, `why` one of `files`, `noarch`, `late`. Reads the
 * local years as last listed.
 */
function yrCanReopen() {
  const no = (why, y, n) => ({ ok: false, y: y || 0, n: n || 0, why });
  if (!stockWritable() || YEARS.view !== null || !yrBothOpen()) return no('files');
  const meta = STOCK.data.meta || {};
  const y = meta.opened_from ? parseInt(meta.opened_from.year, 10) : NaN;
  if (!(y > 0)) return no('files');
  const n = parseInt(meta.year, 10) || y + 1;
  if (!(Array.isArray(YEARS.list) ? YEARS.list : []).includes(y)) return no('noarch', y, n);
  if (new Date().getFullYear() > y) return no('late', y, n);
  return { ok: true, y, n, why: '' };
}

function yrCantText(c) {
  if (c.why === 'noarch') return TF('yr_reopenNoArch', { y: c.y });
  if (c.why === 'late') return withCode(TF('yr_reopenLate', { y: c.y, n: c.n }), 'yr_reopenLate');
  return stockWritable() ? T('yr_needBoth') : stkNoWriteText('stkReadOnly');
}

/** What happened in the live files since the close, in words; '' when nothing. */
function yrTouched(arch) {
  const why = STK().reopenDiff(STOCK.data, arch.stock).why.concat(OM().reopenDiff(ORD.data, arch.orders).why);
  const seen = new Set();
  const parts = [];
  for (const w of why) {
    if (seen.has(w.code)) continue;
    seen.add(w.code);
    parts.push(TF('yr_rd_' + w.code, { n: w.n }));
  }
  return parts.join(' · ');
}

const yrTouchedText = (y, list) => withCode(TF('yr_reopenTouched', { y, list }), 'yr_reopenTouched');

/** Reopens the year the live files were opened from, after the manager code. */
function yrReopen() {
  return yrOneAtATime(() => yrReopenRun());
}

async function yrReopenRun() {
  await yrList();
  const c = yrCanReopen();
  if (!c.ok) {
    say(yrCantText(c));
    return false;
  }
  const { y, n } = c;
  const arch = await yrReadArchives(y);
  if (!arch.ok) {
    say(arch.msg);
    return false;
  }
  const touched = yrTouched(arch);
  if (touched) {
    say(yrTouchedText(y, touched));
    return false;
  }
  const onServer = yrOnServer(y);
  const q = TF('yr_reopenQ', {
    y, n, mv: (arch.stock.movements || []).length, r: STK().openReservations(arch.stock).length,
    l: OM().activeOrders(arch.orders).length,
  }) + (onServer ? '\n' + TF('yr_reopenSrv', { y }) : '');
  if (!(await hdAsk(q, { title: 'yr_reopenTitle', ok: 'dg_ok', danger: true }))) return false;

  const out = await yrHoldSaves(() => yrReopenHeld(y, n, arch, onServer));
  if (out.refused) {
    say(out.refused);
    return false;
  }
  if (!out.ok) {
    say(yrFailText('yr_reopenFailed', out));
    yrRedrawAll();
    return false;
  }
  yrYearChanged();
  delete YEARS.docs[y];
  delete YEARS.docs[n];
  say(TF('yr_reopened', { y }) + (out.archLeft ? '\n' + T('yr_reopenArchLeft') : ''));
  yrRedrawAll();
  return true;
}

/** The reopen record: when, which year's start was cancelled, and the archive's digest. */
async function yrReopenRecord(n, arch, onServer) {
  let prev = '';
  try {
    const h = await sha256hex(arch.stockText + arch.ordersText);
    if (/^[0-9a-f]{64}$/.test(h)) prev = h;
  } catch (e) { /* the upload then asks the server without it */ }
  return { at: new Date().toISOString(), from_year: n, on_server: !!onServer, device: odDevice(), prev_sha: prev };
}

/**
 * The reopen itself, while no other writer of either file runs. Never
 * rejects: `{ok: true, archLeft}`, `{refused: text}`, or `{ok: false,
 * error, rollback}`.
 */
async function yrReopenHeld(y, n, arch, onServer) {
  const Stock = STK();
  const M = OM();
  let texts = null;
  let touched = false;
  try {
    if (!stockWritable()) throw stkCoded('E_READ_ONLY');
    if (!yrBothOpen()) throw stkCoded('E_NO_DATA');
    // A save that waited in a queue counts as much as one made before.
    const since = yrTouched(arch);
    if (since) return { refused: yrTouchedText(y, since) };
    await stockStore().backupNow();
    await ordStore().backupNow();
    texts = await yrLiveTexts();
    const sDoc = STOCK.data;
    const oDoc = ORD.data;
    const snapS = Stock.clone(sDoc);
    const snapO = M.clone(oDoc);
    const back = Stock.clone(arch.stock);
    back.meta = back.meta && typeof back.meta === 'object' ? back.meta : {};
    back.meta.reopened = (Array.isArray(back.meta.reopened) ? back.meta.reopened : []).concat([await yrReopenRecord(n, arch, onServer)]);
    touched = true;
    stockRevert(back, sDoc);
    try {
      await stockSave();
    } catch (e) {
      stockRevert(snapS, sDoc);
      throw e;
    }
    // The phone links are no part of the year: the live ones stay.
    const orders = M.clone(arch.orders);
    if (oDoc.settings && oDoc.settings.mgr && orders.settings && typeof orders.settings === 'object') orders.settings.mgr = M.clone(oDoc.settings.mgr);
    ordRevert(oDoc, orders);
    try {
      await ordWrite();
    } catch (e) {
      ordRevert(oDoc, snapO);
      stockRevert(snapS, sDoc);
      throw e;
    }
  } catch (error) {
    const rollback = touched ? await yrPutBothBack(texts) : null;
    return { ok: false, error, rollback };
  }
  yrHealRemove(y);
  let archLeft = false;
  for (const name of [yrStockName(y), yrOrdersName(y)]) {
    try {
      await yrAdapter().remove(yrPath(name));
    } catch (e) {
      archLeft = true;
      continue;
    }
    // Removing never reports a failure: a file still there is one.
    try {
      const left = await yrRead(name);
      if (left !== null && left !== undefined) archLeft = true;
    } catch (e) { /* not known to be there */ }
  }
  return { ok: true, archLeft };
}
