// The stock tab's drawing and its file screen: where the file lives, whether
// it opened, the ways out when it did not (restore, import, download,
// create), counts and ledger health of an open file, the corrections log,
// the stock settings that travel inside the file, and the backups. Also the
// wiring of the stock tab into the page.

bvStr({
  en: {
    stkTitle: 'Stock file',
    stkWhere: 'Storage location',
    stkWhereDesktop: 'The desktop program\'s data folder',
    stkWhereCap: 'App data folder on Android',
    stkWhereWeb: 'Browser storage (IndexedDB)',
    stkVanished: 'The stock file is not in its place, and this device has {n} backups of it — the latest {at}. Restore the latest backup from the list below and nothing is lost.',
    stkImport: 'Import stock',
    stkCreate: 'Create stock file',
    stkCreating: 'Creating…',
    stkNone: 'No stock file yet.',
    stkEmptyRec: 'An empty stock record was found on this device — no data in it. Download from the server or import a file.',
    sy_backup: 'Your account holds a copy from {at} ({kb} KB) from device {dev}.',
    sy_restoreBtn: 'Restore it',
    stkCorrupt: 'Stock file is corrupt',
    stkCorruptWhy: 'Integrity check failed. Stock will never open empty — choose a backup to restore.',
    stkCorruptStage: 'Stage where the check failed',
    stkReadFail: 'The stock file could not be read — it was not touched and nothing was written over it. Another program may be using it right now (OneDrive sync or antivirus). The app retries by itself every few seconds, or close it and press “Try again”. Do not create a new file.',
    stkReadBackups: 'This device has {n} backups of the stock file, the latest {at} — untouched.',
    stkRetry: 'Try again',
    stkRefresh: 'Refresh',
    stkOk: 'Stock is open',
    sk_next1: 'Next: {a} — add a stone (e.g. Carrara marble), then {b} for your lots. Or {c} if your stocktake is in a file.',
    sk_nextStep: 'Next: {a} → add your stone, then {b} → add a lot. Or {c} for a full stocktake at once.',
    sk_nextMat: 'Materials',
    sk_nextLots: 'Slab stock',
    sk_nextXl: 'Import Excel',
    stkMaterials: 'Materials',
    stkLotsN: 'Lots',
    stkSlabsAvail: 'Slabs available',
    stkOffcuts: 'Offcuts',
    stkMoves: 'Movements',
    stkUpdated: 'Last update',
    stkVersion: 'File version',
    stkLedgerOk: 'Ledger chain intact',
    stkLedgerBad: 'Ledger chain broken — a row was deleted or edited',
    stkBalanceOk: 'Balances match the ledger',
    stkBalanceBad: 'Balances do not match the ledger',
    sk_hardLog: 'Corrections log',
    sk_hardLogNote: 'Every manual correction under the manager code: when · what · how much · why · who. Read this first on any complaint.',
    sk_hardLogNone: 'No manual corrections.',
    sk_hlWhen: 'When',
    sk_hlItem: 'Item',
    sk_hlChange: 'Change',
    sk_hlWhy: 'Reason',
    sk_hlWho: 'By',
    stkExport: 'Export stock',
    sk_exportXlsx: 'Download stock to Excel',
    sk_settings: 'Stock settings',
    sk_setMinNote: 'Entry threshold for stock only — independent of the "offcut minimum" in general settings that drives the optimizer. Every offcut above it is kept, used or not.',
    sk_setMinL: 'Smallest offcut kept in stock — length (cm)',
    sk_setMinW: 'Smallest offcut kept in stock — width (cm)',
    sk_setActor: 'Recorder name (optional — shown in the ledger)',
    sk_setStale: 'Stale reservation age (days)',
    sk_setLoad: 'Slab loading time (min)',
    sk_setHandle: 'Piece handling time (min)',
    sk_setPage: 'Rows per page',
    sk_hideBelowMin: 'Hide offcuts below the threshold on the approval screen and print no labels for them',
    stkSaveSettings: 'Save settings',
    sk_setSaved: 'Settings saved',
    stkBackups: 'Backups',
    stkBackupsKeep: 'A backup is taken before every write. Kept automatically: the last {n}, one per hour for the last {h} hours, and one per day for the last {d} days.',
    stkNoBackups: 'No backups exist. The only option is importing a previously exported file.',
    stkBkFuture: 'dated after the device clock now — the device clock is or was wrong, so it is not necessarily the latest',
    stkRestore: 'Restore',
    stkKept: 'Permanent copies (kept before a new file — never deleted)',
  },
  ar: {
    stkTitle: 'ملف المخزون',
    stkWhere: 'مكان التخزين',
    stkWhereDesktop: 'مجلد بيانات برنامج سطح المكتب',
    stkWhereCap: 'مجلد بيانات التطبيق على أندرويد',
    stkWhereWeb: 'تخزين المتصفح (IndexedDB)',
    stkVanished: 'ملف المخزون ليس في مكانه، وعلى هذا الجهاز {n} نسخة احتياطية منه — آخرها {at}. استعد آخر نسخة من القائمة أدناه ولن يضيع شيء.',
    stkImport: 'استيراد المخزون',
    stkCreate: 'إنشاء ملف المخزون',
    stkCreating: 'جارٍ الإنشاء…',
    stkNone: 'لا يوجد ملف مخزون بعد.',
    stkEmptyRec: 'وُجد على هذا الجهاز سجلّ مخزون فارغ — لا بيانات فيه. نزّل من الخادم أو استورد ملفاً.',
    sy_backup: 'في حسابك نسخة من {at} ({kb} KB) من الجهاز {dev}.',
    sy_restoreBtn: 'استعدها',
    stkCorrupt: 'ملف المخزون تالف',
    stkCorruptWhy: 'فشل فحص السلامة. المخزون لا يُفتح فارغاً أبداً — اختر نسخة احتياطية لاستعادتها.',
    stkCorruptStage: 'المرحلة التي فشل عندها الفحص',
    stkReadFail: 'تعذّرت قراءة ملف المخزون — لم يُمسّ ولم يُكتب فوقه شيء. قد يكون برنامج آخر يستعمله الآن (مزامنة OneDrive أو مضاد الفيروسات). يعيد التطبيق المحاولة وحده كل بضع ثوانٍ، أو أغلق ذلك البرنامج واضغط «حاول مجدداً». لا تنشئ ملفاً جديداً.',
    stkReadBackups: 'على هذا الجهاز {n} نسخة احتياطية من ملف المخزون، آخرها {at} — لم تُمسّ.',
    stkRetry: 'حاول مجدداً',
    stkRefresh: 'تحديث',
    stkOk: 'المخزون مفتوح',
    sk_next1: 'التالي: {a} — أضف حجراً (مثل رخام كرارا)، ثم {b} لدفعاتك. أو {c} إن كان جردك في ملف.',
    sk_nextStep: 'التالي: {a} ← أضف حجرك، ثم {b} ← أضف دفعة. أو {c} لجرد كامل دفعة واحدة.',
    sk_nextMat: 'المواد',
    sk_nextLots: 'رصيد الألواح',
    sk_nextXl: 'استيراد إكسل',
    stkMaterials: 'المواد',
    stkLotsN: 'الدفعات',
    stkSlabsAvail: 'الألواح المتاحة',
    stkOffcuts: 'البواقي',
    stkMoves: 'الحركات',
    stkUpdated: 'آخر تحديث',
    stkVersion: 'إصدار الملف',
    stkLedgerOk: 'سلسلة السجلّ سليمة',
    stkLedgerBad: 'سلسلة السجلّ مكسورة — حُذف سطر أو عُدّل',
    stkBalanceOk: 'الأرصدة مطابقة للسجلّ',
    stkBalanceBad: 'الأرصدة لا تطابق السجلّ',
    sk_hardLog: 'سجلّ التصحيحات',
    sk_hardLogNote: 'كل تصحيح يدوي بكود المدير: متى · ماذا · كم · لماذا · من. اقرأ هذا أولاً عند أي شكوى.',
    sk_hardLogNone: 'لا تصحيحات يدوية.',
    sk_hlWhen: 'متى',
    sk_hlItem: 'الصنف',
    sk_hlChange: 'التغيير',
    sk_hlWhy: 'السبب',
    sk_hlWho: 'بواسطة',
    stkExport: 'تصدير المخزون',
    sk_exportXlsx: 'تنزيل المخزون إلى إكسل',
    sk_settings: 'إعدادات المخزون',
    sk_setMinNote: 'حدّ الدخول إلى المخزون فقط — مستقل عن «الحدّ الأدنى للبواقي» في الإعدادات العامة الذي يوجّه الحساب. كل باقٍ فوقه يُحفظ، استُعمل أم لا.',
    sk_setMinL: 'أصغر باقٍ يُحفظ في المخزون — الطول (سم)',
    sk_setMinW: 'أصغر باقٍ يُحفظ في المخزون — العرض (سم)',
    sk_setActor: 'اسم المسجِّل (اختياري — يظهر في السجلّ)',
    sk_setStale: 'عمر الحجز القديم (أيام)',
    sk_setLoad: 'زمن تحميل اللوح (دقيقة)',
    sk_setHandle: 'زمن مناولة القطعة (دقيقة)',
    sk_setPage: 'صفوف في الصفحة',
    sk_hideBelowMin: 'أخفِ البواقي التي تحت الحدّ في شاشة الاعتماد ولا تطبع لها ملصقات',
    stkSaveSettings: 'احفظ الإعدادات',
    sk_setSaved: 'حُفظت الإعدادات',
    stkBackups: 'النسخ الاحتياطية',
    stkBackupsKeep: 'تُؤخذ نسخة احتياطية قبل كل كتابة. يُحتفظ تلقائياً بآخر {n}، وبنسخة لكل ساعة في آخر {h} ساعة، وبنسخة لكل يوم في آخر {d} يوماً.',
    stkNoBackups: 'لا توجد نسخ احتياطية. الخيار الوحيد استيراد ملف صُدّر سابقاً.',
    stkBkFuture: 'تاريخها بعد ساعة الجهاز الآن — ساعة الجهاز خاطئة أو كانت خاطئة، فليست بالضرورة الأحدث',
    stkRestore: 'استعادة',
    stkKept: 'نسخ دائمة (حُفظت قبل ملف جديد — لا تُحذف أبداً)',
  },
});

// ---- Drawing the tab ---------------------------------------------------------

/** Draws the stock tab: a section step takes it, else the file screen. */
function stockRender() {
  if (!$('v-stock')) return;
  bvRun('stock:before');
  if (!bvRun('stock:draw')) stockRenderFile();
  bvRun('stock:after');
}

/** @returns {boolean} the stock tab is the one on screen */
function stkShown() {
  const v = $('v-stock');
  return !!v && !v.classList.contains('hide');
}

/** Redraws the stock tab only while it is shown. */
function stockRenderIfVisible() {
  if (stkShown()) stockRender();
}

/** The file screen into the stock tab. */
function stockRenderFile() {
  const v = $('v-stock');
  if (!v) return;
  v.innerHTML = stkFileHtml();
  stkFileBind(v);
}

// Note boxes: red, green, amber and plain.
function stkRed(html) {
  return '<div class="warn" style="display:block">' + html + '</div>';
}
function stkGreen(html) {
  return '<div class="ok" style="display:block">' + html + '</div>';
}
function stkAmber(html) {
  return '<div class="warn" style="display:block;background:var(--warnBg);border-color:var(--warnBrd);color:var(--warnTxt)">' +
    html + '</div>';
}

/** A dictionary text with {a}, {b}, {c} as the bold words of the next step. */
function stkNextHtml(key) {
  const b = (k) => '<b>' + esc(T(k)) + '</b>';
  return fill(esc(T(key)), { a: b('sk_nextMat'), b: b('sk_nextLots'), c: b('sk_nextXl') });
}

function stkBtn(id, key, cls, extra) {
  return fieldBtn(id, esc(T(key)), cls, extra);
}

/** The account-copy box, when the account link draws one. */
function stkSyncBox() {
  return bvQuiet(stockSyncHtml) || '';
}

/** Label of the latest backup that is not dated ahead of the clock. */
function stkLatestLabel() {
  const list = stkBkRealFirst(STOCK.backups || []);
  return list.length ? stkBkLabel(list[0]) : '';
}

/** The account copy that the device status reports, when it reports one. */
function stkAccountCopy() {
  let r = null;
  try { r = srvCacheRead(); } catch (e) { r = null; }
  const b = r && r.backup;
  return b && typeof b === 'object' && b.at ? b : null;
}

function stkFileHtml() {
  const w = stockWritable();
  const kind = STOCK.adapterKind;
  const where = kind === 'desktop' ? 'stkWhereDesktop' : kind === 'cap' ? 'stkWhereCap' : 'stkWhereWeb';
  let h = '<div class="box stk-file"><h2>' + esc(T('stkTitle')) + '</h2>' +
    '<div class="note" style="margin-top:0">' + esc(T('stkWhere')) + ': ' + esc(T(where)) +
    (STOCK.wherePath ? ' <code dir="ltr" style="word-break:break-all">' + esc(STOCK.wherePath) + '</code>' : '') + '</div>';
  if (!w) {
    // A backup on view says so; the account link words it when it is in the page.
    const view = stkViewing() ? stkCall('syViewBkText') || stockErrText(stkCoded('E_READ_ONLY')) : '';
    h += stkAmber(esc(view || stkNoWriteText('stkReadOnly')));
  }
  const n = (STOCK.backups || []).length;
  const st = STOCK.status;
  if (st === 'ok' && STOCK.data) {
    h += stkOpenHtml(STOCK.data, w);
  } else if (st === 'none' && STOCK.vanished) {
    h += stkRed('<b>' + esc(TF('stkVanished', { n, at: ltrT(stkLatestLabel()) })) + '</b>');
    h += stockBackupsHtml(true);
    h += '<div class="toolbar">' + stkBtn('stkImportBtn', 'stkImport', 'g') + (w ? stkBtn('stkCreateBtn', 'stkCreate', 'g') : '') + '</div>';
    h += stkSyncBox();
  } else if (st === 'none') {
    h += '<div class="note">' + esc(T('stkNone')) + '</div>';
    if (STOCK.wasEmpty) h += stkAmber(esc(T('stkEmptyRec')));
    const copy = w ? stkAccountCopy() : null;
    if (copy) {
      h += stkGreen(esc(TF('sy_backup', { at: ltrT(copy.at), kb: copy.kb, dev: copy.dev })) + ' ' +
        stkBtn('sy-restore', 'sy_restoreBtn', 'mini'));
    }
    h += '<div class="toolbar">' + (w ? stkBtn('stkCreateBtn', 'stkCreate', '') : '') + stkBtn('stkImportBtn', 'stkImport', 'g') + '</div>';
    h += stkSyncBox();
  } else if (st === 'corrupt') {
    h += stkRed('<b>' + esc(T('stkCorrupt')) + '</b><br>' + esc(T('stkCorruptWhy')) + '<br><small>' +
      esc(T('stkCorruptStage')) + ': <bdi dir="ltr">' + esc(STOCK.stage || '—') + ' · ' + esc(STOCK.error || '—') + '</bdi></small>');
    h += stockBackupsHtml(true);
    h += '<div class="toolbar">' + stkBtn('stkImportBtn', 'stkImport', 'g') + '</div>';
    h += stkSyncBox();
  } else if (st === 'error' && STOCK.readFail) {
    h += stkRed('<b>' + esc(T('stkReadFail')) + '</b><br><small>' + esc(STOCK.error || '') + '</small>');
    if (n) h += '<div class="note">' + esc(TF('stkReadBackups', { n, at: ltrT(stkLatestLabel()) })) + '</div>';
    h += '<div class="toolbar">' + stkBtn('stkRetryBtn', 'stkRetry', '') + '</div>';
  } else if (st === 'error') {
    h += stkRed(esc(T('stkErr') + ': ' + (STOCK.error || '')));
    h += '<div class="toolbar">' + stkBtn('stkRefreshBtn', 'stkRefresh', '') + '</div>';
  } else {
    h += '<div class="note">…</div>';
  }
  return h + '</div>';
}

/** The counts of an open file, the same items its lists show. */
function stkCounts(doc) {
  const S0 = STK();
  const live = (x) => x && x.active !== false;
  const lots = (doc.lots || []).filter(live);
  return {
    materials: (doc.materials || []).filter(live).length,
    lots: lots.length,
    slabs: lots.reduce((sum, l) => sum + Math.max(0, S0.lotAvailable(l) || 0), 0),
    offcuts: (doc.offcuts || []).filter((o) => o && !o.voided && (o.status === 'available' || o.status === 'reserved')).length,
    moves: (doc.movements || []).length,
  };
}

/** Ledger health: the chain and the replayed balances; a replay that refuses is a mismatch. */
function stkHealth(doc) {
  const S0 = STK();
  const chain = S0.verifyLedger(doc).ok;
  let balances = false;
  try {
    balances = S0.recomputeFromLedger(doc).ok;
  } catch (e) {
    balances = false;
  }
  return { chain, balances };
}

function stkOpenHtml(doc, w) {
  const c = stkCounts(doc);
  const health = stkHealth(doc);
  const noMaterial = !(doc.materials || []).length;
  const meta = doc.meta || {};
  const stat = (key, value) => '<div class="stat"><b>' + esc(value) + '</b><span>' + esc(T(key)) + '</span></div>';
  let h = stkGreen('<b>' + esc(T('stkOk')) + '</b>');
  if (noMaterial) h += stkAmber(stkNextHtml('sk_next1'));
  h += '<div class="stats">' + stat('stkMaterials', c.materials) + stat('stkLotsN', c.lots) + stat('stkSlabsAvail', c.slabs) +
    stat('stkOffcuts', c.offcuts) + stat('stkMoves', c.moves) +
    '<div class="stat"><b style="font-size:14px;font-variant-numeric:tabular-nums" dir="ltr">' + esc(bvTime(meta.updated_at) || '—') +
    '</b><span>' + esc(T('stkUpdated')) + '</span></div>' +
    '<div class="stat"><b style="font-size:14px" dir="ltr">' + esc(meta.app_version || '—') + '</b><span>' + esc(T('stkVersion')) + '</span></div></div>';
  const line = esc(T(health.chain ? 'stkLedgerOk' : 'stkLedgerBad')) + ' · ' + esc(T(health.balances ? 'stkBalanceOk' : 'stkBalanceBad'));
  h += '<div class="stk-health">' + (health.chain ? stkGreen(line) : stkRed(line)) + '</div>';
  h += stkHardLogHtml(doc);
  h += '<div class="toolbar">' + stkBtn('stkExportBtn', 'stkExport', 'g') + stkBtn('stkImportBtn', 'stkImport', 'g') +
    stkBtn('stkXlsxBtn', 'sk_exportXlsx', 'g') + stkBtn('stkRefreshBtn', 'stkRefresh', 'g') + '</div>';
  if (noMaterial) h += stkGreen(stkNextHtml('sk_nextStep'));
  h += stkSyncBox();
  h += stockSettingsHtml(w);
  h += stockBackupsHtml(false);
  return h;
}

/** A correction's reason after "hard_edit:", its first part through the dictionary when it has a text there. */
function stkHardReason(reason) {
  const r = String(reason || '').replace(/^hard_edit:/, '');
  const at = r.indexOf(' · ');
  const first = at < 0 ? r : r.slice(0, at);
  const rest = at < 0 ? '' : r.slice(at);
  const key = 'sk_hr_' + first;
  return (Object.prototype.hasOwnProperty.call(STR.ar, key) ? T(key) : first) + rest;
}

function stkHardLogHtml(doc) {
  const all = STK().hardEdits(doc);
  let h = '<details class="box stk-hardlog"><summary><b>' + esc(T('sk_hardLog')) + '</b>&nbsp;·&nbsp;' + all.length + '</summary>' +
    '<div class="note">' + esc(T('sk_hardLogNote')) + '</div>';
  if (!all.length) return h + '<div class="note">' + esc(T('sk_hardLogNone')) + '</div></details>';
  const rows = all.slice(0, 50).map((m) => {
    const change = m.item_type === 'lot' ? (m.qty > 0 ? '+' : '') + m.qty : m.qty_before + '→' + m.qty_after;
    return '<tr><td dir="ltr">' + esc(bvTime(m.datetime)) + '</td><td dir="ltr">' + esc(m.item_code) + '</td><td dir="ltr">' +
      esc(change) + '</td><td>' + esc(stkHardReason(m.reason)) + '</td><td>' + esc(m.actor || '') + '</td></tr>';
  }).join('');
  return h + '<div class="sk-scroll"><table><thead><tr><th>' + esc(T('sk_hlWhen')) + '</th><th>' + esc(T('sk_hlItem')) + '</th><th>' +
    esc(T('sk_hlChange')) + '</th><th>' + esc(T('sk_hlWhy')) + '</th><th>' + esc(T('sk_hlWho')) + '</th></tr></thead><tbody>' +
    rows + '</tbody></table></div></details>';
}

// ---- Stock settings ----------------------------------------------------------

/** Field id → [settings field, dictionary key, kind]. */
const STK_SET_FIELDS = [
  ['stkSetMinL', 'offcut_min_length', 'sk_setMinL', 'positive'],
  ['stkSetMinW', 'offcut_min_width', 'sk_setMinW', 'positive'],
  ['stkSetActor', 'actor_name', 'sk_setActor', 'text'],
  ['stkSetStale', 'reservation_stale_days', 'sk_setStale', 'positive'],
  ['stkSetLoad', 'slab_load_minutes', 'sk_setLoad', 'positive'],
  ['stkSetHandle', 'piece_handling_minutes', 'sk_setHandle', 'zero'],
  ['stkSetPage', 'page_size', 'sk_setPage', 'page'],
];

/** @param {boolean} [writable] @returns {string} the stock settings section */
function stockSettingsHtml(writable) {
  const w = writable === undefined ? stockWritable() : writable;
  const s = (STOCK.data && STOCK.data.settings) || {};
  const off = w ? '' : ' disabled';
  let h = '<details class="box stk-settings" open><summary><b>' + esc(T('sk_settings')) + '</b></summary>' +
    '<div class="note">' + esc(T('sk_setMinNote')) + '</div><div class="grid">';
  for (const [id, field, key, kind] of STK_SET_FIELDS) {
    const v = kind === 'page' && !(Number(s[field]) > 0) ? 50 : s[field];
    h += fld(esc(T(key)), fieldIn(id, kind === 'text' ? 'text' : 'number', v === undefined || v === null ? '' : v, off.trim()));
  }
  h += '</div>' + fieldChk('stkSetHide', s.hide_below_min !== false, esc(T('sk_hideBelowMin'))).replace('<input', '<input' + off);
  if (w) h += '<div class="toolbar">' + stkBtn('stkSaveSet', 'stkSaveSettings', '') + '</div>';
  return h + '</details>';
}

/** The settings as the form reads them, over the old ones (a bad number keeps the old value). */
function stkSettingsRead(old) {
  const next = Object.assign({}, old);
  for (const [id, field, , kind] of STK_SET_FIELDS) {
    const raw = String(fieldV(id));
    if (kind === 'text') {
      next[field] = raw.trim();
      continue;
    }
    const t = latinNum(raw);
    const n = t === '' ? NaN : Number(t);
    if (kind === 'positive') next[field] = Number.isFinite(n) && n > 0 ? n : old[field];
    else if (kind === 'zero') next[field] = Number.isFinite(n) ? n : 0;
    else next[field] = Number.isFinite(n) && n > 0 ? n : 50;
  }
  next.hide_below_min = !!fieldV('stkSetHide');
  return next;
}

/**
 * Saves the settings form. A failed save puts the old settings back in the
 * same object, so memory never holds settings that are not on disk.
 * @returns {Promise<boolean>}
 */
async function stkSaveSettings() {
  const doc = STOCK.data;
  if (!doc || !stockWritable()) return false;
  const settings = doc.settings && typeof doc.settings === 'object' ? doc.settings : (doc.settings = {});
  const before = STK().clone(settings);
  Object.assign(settings, stkSettingsRead(settings));
  let ok = false;
  try {
    await stockSave();
    ok = true;
  } catch (e) {
    for (const k of Object.keys(settings)) delete settings[k];
    Object.assign(settings, before);
    say(T('stkErr') + ': ' + stockErrText(e));
  }
  stockRender();
  if (ok) sayFlash(T('sk_setSaved'));
  return ok;
}

// ---- Backups -----------------------------------------------------------------

/** A backup name's time as "YYYY-MM-DD HH:MM:SS", or the name itself. */
function stkBkStamp(name) {
  const m = /^stock-(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})/.exec(String(name));
  return m ? m[1] + '-' + m[2] + '-' + m[3] + ' ' + m[4] + ':' + m[5] + ':' + m[6] : String(name);
}

/** @param {boolean} forRestore the file is missing or corrupt: restoring is the way out */
function stockBackupsHtml(forRestore) {
  const list = STOCK.backups || [];
  const kept = STOCK.kept || [];
  const S0 = STK();
  let h = '<div class="box stk-backups"><h3>' + esc(T('stkBackups')) + ' (' + list.length + ')</h3>' +
    '<div class="note">' + esc(TF('stkBackupsKeep', { n: S0.BACKUP_KEEP, h: S0.BACKUP_HOURS, d: S0.BACKUP_DAYS })) + '</div>';
  const restoreBtn = (name, gate) => fieldBtn('', esc(T('stkRestore')), gate ? 'danger' : 'mini', 'data-stk-restore="' + esc(name) + '"');
  const keptHtml = () => !kept.length ? '' : '<h4>' + esc(T('stkKept')) + '</h4>' + kept.map((name) =>
    '<div class="toolbar stk-bk"><span dir="ltr">' + esc(stkBkLabel(name)) + '</span>' + restoreBtn(name, false) + '</div>').join('');
  if (!list.length) {
    if (forRestore) h += stkRed(esc(T('stkNoBackups')));
    return h + keptHtml() + '</div>';
  }
  const gate = dgGate();
  if (gate) h += stkRed('<b>' + esc(T('dg_hint')) + '</b>');
  h += list.map((name) => '<div class="toolbar stk-bk"><span dir="ltr" style="font-variant-numeric:tabular-nums">' +
    esc(stkBkStamp(name)) + '</span>' +
    (stkBkFuture(name) ? '<small style="color:var(--warnTxt)">⚠ ' + esc(T('stkBkFuture')) + '</small>' : '') +
    restoreBtn(name, gate) + '</div>').join('');
  return h + keptHtml() + '</div>';
}

// ---- Buttons -----------------------------------------------------------------

/** Runs a file action; a failure is shown as a coded message, never the full-window error box. */
function stkAct(fn) {
  return Promise.resolve()
    .then(fn)
    .catch((e) => say(T('stkErr') + ': ' + stockErrText(e)));
}

function stkFileBind(v) {
  const on = (id, fn) => {
    const el = $(id);
    if (el) el.addEventListener('click', fn);
  };
  const create = $('stkCreateBtn');
  if (create) create.addEventListener('click', async () => {
    create.disabled = true;
    create.textContent = T('stkCreating');
    try {
      await stockCreate();
    } catch (e) {
      say(T('stkErr') + ': ' + stockErrText(e));
      bvQuiet(stockRender);
    }
  });
  on('stkImportBtn', () => stkAct(stockImportPick));
  on('stkExportBtn', () => stkAct(stockExport));
  on('stkXlsxBtn', () => stkAct(() => (skExportXlsx())));
  on('stkRefreshBtn', () => stkAct(() => stockLoad()));
  on('stkRetryBtn', () => stkAct(() => stockLoad()));
  on('stkSaveSet', () => stkAct(stkSaveSettings));
  // The account box's buttons, once the account link draws it.
  const pull = (prev) => () => stkAct(() => (stockPull(prev)));
  on('sy-push', () => stkAct(() => (stockPush(false))));
  on('sy-pull', pull(false));
  on('sy-prev', pull(true));
  on('sy-restore', pull(false));
  on('sy-hist-load', () => stkAct(() => (syHistLoad(false))));
  v.querySelectorAll('[data-sy-day]').forEach((b) => b.addEventListener('click', pull({ day: b.getAttribute('data-sy-day') })));
  v.querySelectorAll('[data-stk-restore]').forEach((b) =>
    b.addEventListener('click', () => stkAct(() => stockRestore(b.getAttribute('data-stk-restore')))));
  bvQuiet(() => skBind(v));
}

// ---- Wiring ------------------------------------------------------------------

/** Stock tables scroll inside their box, at most 65% of the window, header row fixed. */
function stkStyleOnce() {
  if (typeof document === 'undefined' || !document.head || $('stkStyle')) return;
  const st = document.createElement('style');
  st.id = 'stkStyle';
  st.textContent = '.sk-scroll{max-height:65vh;overflow:auto}' +
    '.sk-scroll thead th{position:sticky;top:0;z-index:1;background:var(--surf)}';
  document.head.appendChild(st);
}

/** Opens the stock file when nothing was tried yet. */
function stkOpenOnce() {
  if (STOCK.status === 'idle') stockLoad();
}

/** Ties the stock tab into the page; runs once when the page script loads. */
function stockWire() {
  if (typeof document === 'undefined' || !document.addEventListener) return;
  stkStyleOnce();
  stockApplyHidden();
  // The hidden entrance: the manager code typed as the project name. Caught
  // before the name field's own handler, so the code is never saved as the name.
  document.addEventListener('input', (ev) => {
    const el = ev.target;
    if (!el || el.id !== 'projName' || !hdEntrance(el.value)) return;
    el.value = '';
    S.project = '';
    save();
    stockToggleHidden();
  }, true);
  const start = () => setTimeout(() => bvQuiet(stkOpenOnce), 0);
  if (document.readyState === 'complete') start();
  else window.addEventListener('load', start);
  const tab = document.querySelector('.tab[data-t="stock"]');
  // The tab's own handler already redraws an open file.
  if (tab) tab.addEventListener('click', () => {
    if (STOCK.status === 'idle') bvQuiet(stockLoad);
    else if (STOCK.status !== 'ok') bvQuiet(stockRender);
  });
  bvOn('all', 'stock', () => {
    try {
      if (STOCK.status !== 'idle') stockRenderIfVisible();
    } catch (e) { /* a language switch never fails on the stock tab */ }
  });
}

stockWire();
