// The account copy's health where the workshop sees it: the bar above every
// screen when the copy stopped or saves have not reached the account for
// days (or when a live file is shown from its backup), and the account-copy
// box of the stock File screen with the daily copies kept on the account.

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
