// Reopening a closed year: while the calendar is still inside it and nothing
// happened in the live files since the close, both archives go back in
// place of the new year's files and the archives leave this device. Like a
// close it runs alone, holds both save queues, and puts both live files
// back byte for byte on any failure.

bvStr({
  en: {
    yr_reopen: 'Reopen year {y}',
    yr_reopenTitle: 'Reopen the year — manager code',
    yr_reopenNote: 'Available while we are still inside {y}; from 1/1/{n} its archive is final.',
    yr_reopenQ: 'Reopen year {y} and cancel the start of {n}?\n' +
      '· Stock and orders return exactly as they were at closing: {mv} ledger movements · {r} open reservations with their old numbers · {l} live orders\n' +
      '· The {y} archive is deleted from this device after a backup of the current files\n' +
      '· From 1/1/{n} reopening is no longer possible',
    yr_reopenSrv: '· On the server: the {y} archive is replaced at its next closing',
    yr_reopened: 'Year {y} reopened: stock and orders are as they were at closing. The {y} archive was deleted from this device.',
    yr_reopenLate: 'The {y} archive is final: year {n} has started on the calendar, so it cannot be reopened.',
    yr_reopenTouched: 'Year {y} cannot be reopened: since its closing the live file has: {list}. "As it was" would not be true — the archive stays.',
    yr_reopenFailed: 'The year was not reopened: {e}',
    yr_reopenNoArch: 'No {y} archive on this device.',
    yr_reopenArchLeft: 'The year was reopened but its archive could not be deleted from this device — the next closing replaces it.',
    yr_rd_movements: '{n} stock movements',
    yr_rd_orders: '{n} orders approved',
    yr_rd_reservations: '{n} new reservations',
    yr_rd_items: '{n} lots or offcuts edited',
    yr_rd_new: '{n} new orders',
    yr_rd_changed: '{n} orders changed',
    yr_rd_deleted: '{n} orders deleted',
    yr_rd_lists: 'changes in lists or settings',
    yr_rd_not_opened: 'the file did not start from a closing',
    yr_rd_year_mismatch: 'the archive is not the closed year',
  },
  ar: {
    yr_reopen: 'إعادة فتح السنة {y}',
    yr_reopenTitle: 'إعادة فتح السنة — كود المدير',
    yr_reopenNote: 'متاحة ما دمنا داخل {y}؛ من 1/1/{n} يصبح أرشيفها نهائياً.',
    yr_reopenQ: 'إعادة فتح السنة {y} وإلغاء بدء {n}؟\n' +
      '· يعود المخزون والطلبيات تماماً كما كانا عند الإقفال: {mv} حركة في السجلّ · {r} حجزاً مفتوحاً بأرقامها القديمة · {l} طلبية جارية\n' +
      '· يُحذف أرشيف {y} من هذا الجهاز بعد نسخة احتياطية من الملفات الحالية\n' +
      '· من 1/1/{n} لا تعود إعادة الفتح ممكنة',
    yr_reopenSrv: '· على الخادم: يُستبدل أرشيف {y} عند إقفالها القادم',
    yr_reopened: 'أُعيد فتح السنة {y}: المخزون والطلبيات كما كانا عند الإقفال. حُذف أرشيف {y} من هذا الجهاز.',
    yr_reopenLate: 'أرشيف {y} نهائي: بدأت السنة {n} في التقويم، فلا يمكن إعادة فتحه.',
    yr_reopenTouched: 'لا يمكن إعادة فتح السنة {y}: منذ إقفالها صار في الملف الحيّ: {list}. «كما كان» لن يكون صحيحاً — يبقى الأرشيف.',
    yr_reopenFailed: 'لم يُعَد فتح السنة: {e}',
    yr_reopenNoArch: 'لا أرشيف للسنة {y} على هذا الجهاز.',
    yr_reopenArchLeft: 'أُعيد فتح السنة لكن تعذّر حذف أرشيفها من هذا الجهاز — الإقفال القادم يستبدله.',
    yr_rd_movements: '{n} حركة مخزون',
    yr_rd_orders: '{n} طلبية معتمدة',
    yr_rd_reservations: '{n} حجز جديد',
    yr_rd_items: '{n} دفعة أو بقيّة عُدّلت',
    yr_rd_new: '{n} طلبية جديدة',
    yr_rd_changed: '{n} طلبية تغيّرت',
    yr_rd_deleted: '{n} طلبية حُذفت',
    yr_rd_lists: 'تغييرات في القوائم أو الإعدادات',
    yr_rd_not_opened: 'الملف لم يبدأ من إقفال',
    yr_rd_year_mismatch: 'الأرشيف ليس للسنة المُقفلة',
  },
});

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
