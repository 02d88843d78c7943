// The account copy's health where the workshop sees it: the bar above every
// screen when the copy stopped or saves have not reached the account for
// days (or when a live file is shown from its backup), and the account-copy
// box of the stock File screen with the daily copies kept on the account.

bvStr({
  en: {
    sy_title: 'Sync via server',
    sy_noServer: 'This installation has no account server, so there is no copy on an account: nothing is uploaded or downloaded, and the stock and orders files stay on this device only.',
    sy_note: 'The office computer uploads the stock file to your account on the server; other devices download it read-only. The server stores the file without reading it.',
    sy_autoNote: 'Backup to your account is automatic: after every save on the office computer the stock and orders are uploaded silently (two minutes later). Downloading with the manager code restores both.',
    sy_autoLast: 'Last copy on your account (automatic)',
    sy_last: 'Last upload on server',
    sy_fromDevice: 'from device',
    sy_autoErr: 'Automatic backup did not run: {why}',
    sy_autoOther: 'Another device uploaded last — press "Upload to server" once to become the writer.',
    sy_shrunk: 'The copy on your account is much larger than this one — press "Upload to server" to confirm replacing it.',
    sy_histTitle: 'Daily copies on your account',
    sy_histLoad: 'Show daily copies',
    sy_histNote: 'The last copy of each day — and its largest, if a smaller file was uploaded after it — stays on your account for the last {n} days with an upload. If a wrong file was uploaded, download a copy from before it.',
    sy_histNone: 'No daily copies yet — they are kept from the first upload.',
    sy_histPull: 'Download this',
    sy_histBig: 'Largest that day',
    sb_other: 'Backup to your account has stopped: another device uploaded last, so automatic upload from this device is refused. The stock file is on this device only.',
    sb_shrunk: 'Backup to your account has stopped: your account holds a much larger file. If this device is new, restore your copy from "Stock file"; if you are sure, upload.',
    sb_big: 'Backup to your account has stopped: the file is larger than the server limit. The stock file is on this device only.',
    sb_year: 'Backup to your account has stopped: the closed year archive has not reached the server, so it cannot replace the full-year file on your account. The stock file is on this device only.',
    sb_orders: 'The orders on your account are much larger than the orders file on this device, so they were not replaced. If you are sure the orders file here is right, upload.',
    sb_stale: 'Stock saved here since {at} has not reached your account. The stock file is on this device only.',
    sb_go: 'Upload now',
    sb_viewBk: '{f} cannot be read right now — the app shows its latest backup ({at}) for viewing and calculating from stock; nothing was touched. Saving comes back by itself once the file can be read (the app retries every few seconds).',
    sb_viewMem: '{f} cannot be read right now — the app shows what it last read from it in this session, for viewing and calculating from stock; nothing was touched. Saving comes back by itself once the file can be read (the app retries every few seconds).',
    sb_fStock: 'The stock file',
    sb_fOrders: 'The orders file',
  },
  ar: {
    sy_title: 'المزامنة عبر الخادم',
    sy_noServer: 'لا يوجد خادم حساب في هذا التثبيت، فلا نسخة في أي حساب: لا يُرفع شيء ولا يُنزَّل، ويبقى ملفا المخزون والطلبيات على هذا الجهاز وحده.',
    sy_note: 'حاسوب المكتب يرفع ملف المخزون إلى حسابك على الخادم؛ والأجهزة الأخرى تنزّله للقراءة فقط. يحفظ الخادم الملف دون أن يقرأه.',
    sy_autoNote: 'النسخ إلى حسابك تلقائي: بعد كل حفظ على كمبيوتر المكتب يُرفع المخزون والطلبيات بصمت (بعد دقيقتين). التنزيل برمز المدير يستعيدهما معاً.',
    sy_autoLast: 'آخر نسخة في حسابك (تلقائية)',
    sy_last: 'آخر رفع على الخادم',
    sy_fromDevice: 'من الجهاز',
    sy_autoErr: 'النسخ التلقائي لم يعمل: {why}',
    sy_autoOther: 'جهاز آخر رفع آخر نسخة — اضغط «رفع إلى الخادم» مرة واحدة ليصبح هذا الجهاز هو الكاتب.',
    sy_shrunk: 'النسخة في حسابك أكبر بكثير من هذه — اضغط «رفع إلى الخادم» لتأكيد استبدالها.',
    sy_histTitle: 'النسخ اليومية في حسابك',
    sy_histLoad: 'اعرض النسخ اليومية',
    sy_histNote: 'آخر نسخة من كل يوم — وأكبرها إن رُفع بعدها ملف أصغر — تبقى في حسابك لآخر {n} يوماً فيها رفع. إن رُفع ملف خاطئ فنزّل نسخة من قبله.',
    sy_histNone: 'لا توجد نسخ يومية بعد — تُحفظ من أول رفع.',
    sy_histPull: 'نزّل هذه',
    sy_histBig: 'الأكبر في ذلك اليوم',
    sb_other: 'توقّف النسخ إلى حسابك: جهاز آخر رفع آخر نسخة، فالرفع التلقائي من هذا الجهاز مرفوض. ملف المخزون على هذا الجهاز وحده.',
    sb_shrunk: 'توقّف النسخ إلى حسابك: في حسابك ملف أكبر بكثير. إن كان هذا الجهاز جديداً فاستعد نسختك من «ملف المخزون»؛ وإن كنت متأكداً فارفع.',
    sb_big: 'توقّف النسخ إلى حسابك: الملف أكبر من حدّ الخادم. ملف المخزون على هذا الجهاز وحده.',
    sb_year: 'توقّف النسخ إلى حسابك: أرشيف السنة المغلقة لم يصل إلى الخادم، فلا يمكن أن يحلّ محلّ ملف السنة الكاملة في حسابك. ملف المخزون على هذا الجهاز وحده.',
    sb_orders: 'الطلبيات في حسابك أكبر بكثير من ملف الطلبيات على هذا الجهاز، فلم تُستبدل. إن كنت متأكداً أن ملف الطلبيات هنا صحيح فارفع.',
    sb_stale: 'المخزون المحفوظ هنا منذ {at} لم يصل إلى حسابك. ملف المخزون على هذا الجهاز وحده.',
    sb_go: 'ارفع الآن',
    sb_viewBk: 'لا يمكن قراءة {f} الآن — يعرض البرنامج آخر نسخة احتياطية منه ({at}) للاطلاع والحساب من المخزون؛ لم يُمسّ شيء. يعود الحفظ وحده حين تمكن قراءة الملف (يعيد البرنامج المحاولة كل بضع ثوانٍ).',
    sb_viewMem: 'لا يمكن قراءة {f} الآن — يعرض البرنامج ما قرأه منه آخر مرة في هذه الجلسة للاطلاع والحساب من المخزون؛ لم يُمسّ شيء. يعود الحفظ وحده حين تمكن قراءة الملف (يعيد البرنامج المحاولة كل بضع ثوانٍ).',
    sb_fStock: 'ملف المخزون',
    sb_fOrders: 'ملف الطلبيات',
  },
});

/** Stop reason → the bar's text. */
const SB_TEXT = Object.freeze({
  other_writer: 'sb_other', shrunk: 'sb_shrunk', too_big: 'sb_big', year_archive: 'sb_year', orders_kept: 'sb_orders',
});

/** The words of a live file shown from its backup, or ''. @returns {string} */
function syViewBkText() {
  const ord = stkOrd();
  const pick = STOCK.viewBk ? [STOCK.viewBk, 'sb_fStock'] : ord && ord.viewBk ? [ord.viewBk, 'sb_fOrders'] : null;
  if (!pick) return '';
  const [view, f] = pick;
  if (view.mem) return TF('sb_viewMem', { f: T(f) });
  return TF('sb_viewBk', { f: T(f), at: ltrT(stkBkLabel(view.name)) });
}

// The bar's button "Upload now": opens the stock file when needed, else
// shows the stock tab when it still cannot be opened.
async function syBarGo() {
  if (STOCK.status !== 'ok' || !STOCK.data) await stockLoad();
  if (STOCK.status !== 'ok' || !STOCK.data) showTab('stock');
  else await stockPush(false);
  syBanner();
}

async function syBarRetry() {
  const ord = stkOrd();
  if (STOCK.viewBk) await stockLoad(true);
  else if (ord && ord.viewBk) await ordLoad(true);
  syBanner();
}

function syBarHtml() {
  const view = stkViewing() ? syViewBkText() : '';
  if (view) return '<span>' + esc(view) + '</span>' + fieldBtn('syBarRetry', esc(T('stkRetry')), 'mini');
  if (!syOn()) return '';
  const unsent = ls_get(SY_K.unsynced);
  const why = ls_get(SY_K.err);
  let key = bvOwn(SB_TEXT, why) ? SB_TEXT[why] : '';
  if (!key && unsent && Date.now() - Date.parse(unsent) > SY_STALE_MS) key = 'sb_stale';
  if (!key) return '';
  const go = key === 'sb_big' ? '' : fieldBtn('syBarGo', esc(T('sb_go')), 'mini');
  return '<span>' + esc(TF(key, { at: ltrT(bvTime(unsent) || '—') })) + '</span>' + go;
}

/** Draws or hides the account-copy bar right after the general top bar. */
function syBanner() {
  if (typeof document === 'undefined' || !document.body) return;
  const html = syBarHtml();
  let bar = $('syBar');
  if (!html) {
    if (bar) {
      bar.className = 'appbar hide noprint';
      bar.innerHTML = '';
    }
    return;
  }
  if (!bar) {
    bar = document.createElement('div');
    bar.id = 'syBar';
    const top = $('appBar');
    if (top && top.parentNode) top.parentNode.insertBefore(bar, top.nextSibling);
    else document.body.insertBefore(bar, document.body.firstChild);
  }
  bar.className = 'appbar warn2 noprint';
  bar.setAttribute('role', 'status');
  bar.innerHTML = ico('triangle-alert') + html;
  const go = $('syBarGo');
  if (go) go.addEventListener('click', () => { syBarGo().catch(() => {}); });
  const retry = $('syBarRetry');
  if (retry) retry.addEventListener('click', () => { syBarRetry().catch(() => {}); });
}

// Why the last automatic upload did not run, in the box's words.
function syAutoWhy(why) {
  if (why === 'shrunk') return TC('sy_shrunk');
  if (why === 'other_writer') return T('sy_autoOther');
  if (why === 'no_net') return T('sy_noNet');
  if (bvOwn(SY_REASON, why)) return T(SY_REASON[why]);
  return String(why);
}

function syHistHtml(gate) {
  const hist = STOCK.sync.hist;
  let h = '<details class="sy-hist"' + (hist ? ' open' : '') + '><summary>' + esc(T('sy_histTitle')) + '</summary>';
  if (!hist) return h + '<div class="toolbar">' + fieldBtn('sy-hist-load', esc(T('sy_histLoad')), 'g') + '</div></details>';
  h += '<div class="note">' + esc(TF('sy_histNote', { n: hist.keep })) + '</div>';
  if (!hist.days.length) return h + '<div class="note">' + esc(T('sy_histNone')) + '</div></details>';
  const busy = STOCK.sync.busy || STOCK.sync.asking;
  for (const d of hist.days) {
    const big = Number(d.slot) === 1;
    const key = String(d.day) + (big ? ':big' : '');
    h += '<div class="sy-day" style="display:flex;gap:8px;align-items:center;flex-wrap:wrap">' +
      '<bdi dir="ltr">' + esc(d.day) + '</bdi>' + (big ? '<small>' + esc(T('sy_histBig')) + '</small>' : '') +
      '<bdi dir="ltr">' + esc(String(d.updated_at || '').slice(11, 16)) + '</bdi>' +
      '<bdi dir="ltr">' + esc(d.device_code || '—') + '</bdi>' +
      '<bdi dir="ltr">' + esc(syKb(d.size)) + ' KB</bdi>' +
      fieldBtn('', esc(T('sy_histPull')), gate ? 'mini danger' : 'mini', 'data-sy-day="' + esc(key) + '"' + (busy ? ' disabled' : '')) +
      '</div>';
  }
  return h + '</details>';
}

/** The account-copy box of the stock File screen. @returns {string} */
function stockSyncHtml() {
  const taken = bvTake('stock:sync');
  if (taken) return String(taken.v);
  // A build without a server has no account to copy to: say so, offer no transfer.
  if (!SRV) return '<div class="box sy-box"><h3>' + esc(T('sy_title')) + '</h3><div class="note sy-noserver">' + esc(T('sy_noServer')) + '</div></div>';
  const sync = STOCK.sync;
  const w = stockWritable();
  const gate = !!dgGate();
  const busy = sync.busy || sync.asking;
  let h = '<div class="box sy-box"><h3>' + esc(T('sy_title')) + '</h3><div class="note">' + esc(T('sy_note')) + '</div>';
  if (w) h += '<div class="note">' + esc(T('sy_autoNote')) + '</div>';
  const last = sync.last;
  if (last && last.at) {
    h += '<div class="note sy-last">' + esc(T(last.auto ? 'sy_autoLast' : 'sy_last')) + ': <bdi dir="ltr">' + esc(syAtLocal(last.at)) +
      '</bdi> · ' + esc(T('sy_fromDevice')) + ' <bdi dir="ltr">' + esc(last.dev || '—') + '</bdi> · <bdi dir="ltr">' +
      esc(syKb(last.size)) + ' KB</bdi></div>';
  }
  if (w && sync.autoErr) {
    h += '<div class="warn sy-autoerr" style="display:block;background:var(--warnBg);border-color:var(--warnBrd);color:var(--warnTxt)">' +
      esc(TF('sy_autoErr', { why: syAutoWhy(sync.autoErr) })) + '</div>';
  }
  const dis = busy ? ' disabled' : '';
  const pullCls = gate ? 'danger' : 'g';
  h += '<div class="toolbar">';
  if (w && STOCK.status === 'ok' && STOCK.data) h += fieldBtn('sy-push', esc(T(busy ? 'sy_pushing' : 'sy_push')), '', dis.trim());
  h += fieldBtn('sy-pull', esc(T(busy ? 'sy_pulling' : 'sy_pull')), pullCls, dis.trim());
  if (w) h += fieldBtn('sy-prev', esc(T('sy_pullPrev')), pullCls, dis.trim());
  h += '</div>' + syHistHtml(gate);
  if (gate) h += '<div class="warn" style="display:block">' + esc(T('dg_hint')) + '</div>';
  return bvFilter('stock:sync-html', h + '</div>');
}

/**
 * Fetches the daily copies kept on the account. `quiet`: no message on failure.
 * @param {boolean} [quiet] @returns {Promise<boolean>}
 */
async function syHistLoad(quiet) {
  const r = await stockSrvCall('stock_hist', {}, SY_DESC_MS);
  if (!r || r.ok !== true) {
    if (!quiet) say(syFail(r));
    return false;
  }
  STOCK.sync.hist = { days: Array.isArray(r.days) ? r.days : [], keep: Number(r.keep) > 0 ? Number(r.keep) : 30 };
  stkRedraw();
  return true;
}
