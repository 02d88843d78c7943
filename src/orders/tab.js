// The orders tab's shell: the heading, what the file's state says (loading,
// none, vanished, unreadable, damaged), the row of view buttons and the view
// area the views draw into, the backups list, the one set of listeners and
// the wiring into the page. The views themselves register here:
//   ORD_VIEWS[name] = () => markup     the view drawn under the buttons
//   ORD_ACTS[action] = (el, ev) => …   a click on an element with data-od="action"
//   ORD_EDITS[action] = (el, ev) => …  a change of an element with data-od-edit="action"
//   ORD_AFTER.push((root) => …)        runs after every draw (focus, extra listeners)
// A view button is shown once its view is drawn by some file.

/** View name → its drawing (markup); the files that draw the views fill it. */
const ORD_VIEWS = {};
/** Action → click handler (element, event) for elements with data-od. */
const ORD_ACTS = {};
/** Action → change handler (element, event) for elements with data-od-edit. */
const ORD_EDITS = {};
/** Functions run with the tab's element after every draw. */
const ORD_AFTER = [];

/** The view buttons in their order: [view, caption key, advanced only]. */
const ORD_VIEW_BTNS = Object.freeze([
  ['sheet', 'od_sheet', false], ['summary', 'od_summary', false], ['archive', 'od_archive', false],
  ['lists', 'od_lists', false], ['board', 'od_board', true], ['day', 'od_dayView', true], ['years', 'od_years', false],
]);

/** @returns {boolean} the orders tab is the one on screen */
function ordShown() {
  const v = $('v-orders');
  return !!v && !v.classList.contains('hide');
}

/** Draws the orders tab only while it is shown. */
function ordRenderIfVisible() {
  if (ordShown()) ordRender();
}

/** A view that can be drawn now: registered, and an advanced one only with advanced views on. */
function ordViewOn(view) {
  const b = ORD_VIEW_BTNS.find((x) => x[0] === view);
  return !!b && bvOwn(ORD_VIEWS, view) && (!b[2] || ORD.adv);
}

/** The view drawn: the current one when it can be, else the schedule. */
function ordViewNow() {
  return ordViewOn(ORD.view) ? ORD.view : 'sheet';
}

function ordNote(html) {
  return '<div class="note">' + html + '</div>';
}

/** The latest real-dated backup of the orders file, as "YYYY-MM-DD HH:MM". */
function ordLatestLabel() {
  const list = stkBkRealFirst(ORD.backups || []);
  return list.length ? stkBkLabel(list[0]) : '';
}

/** "YYYY-MM-DD HH:MM:SS" of an orders backup name, or the name. */
function ordBkStamp(name) {
  const m = /(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})/.exec(String(name));
  return m ? m[1] + '-' + m[2] + '-' + m[3] + ' ' + m[4] + ':' + m[5] + ':' + m[6] : String(name);
}

/** The backups list (settings view, damaged and vanished screens). */
function ordBackupsHtml() {
  const list = ORD.backups || [];
  const kept = ORD.kept || [];
  const w = stockWritable();
  const gate = dgOrdGate();
  const btn = (name, danger) => (w ? fieldBtn('', esc(T('od_restore')), danger ? 'danger' : 'mini',
    'data-od="restore" data-name="' + esc(name) + '"') : '');
  let h = '<div class="box od-backups"><h3>' + esc(T('od_backups')) + ' (' + list.length + ')</h3>' +
    ordNote(esc(T('od_backupsNote')));
  if (gate && list.length) h += stkRed('<b>' + esc(T('dg_hint')) + '</b>');
  h += list.map((name) => '<div class="toolbar od-bk"><span dir="ltr" style="font-variant-numeric:tabular-nums">' +
    esc(ordBkStamp(name)) + '</span>' +
    (stkBkFuture(name) ? '<small style="color:var(--warnTxt)">⚠ ' + esc(T('stkBkFuture')) + '</small>' : '') +
    btn(name, gate) + '</div>').join('');
  if (kept.length) {
    h += '<h4>' + esc(T('stkKept')) + '</h4>' + kept.map((name) => '<div class="toolbar od-bk"><span dir="ltr">' +
      esc(stkBkLabel(name)) + '</span>' + btn(name, false) + '</div>').join('');
  }
  return h + '</div>';
}

/** The row of view buttons, the current one highlighted. */
function ordViewsRow() {
  const cur = ordViewNow();
  return '<div class="toolbar od-views noprint">' + ORD_VIEW_BTNS.filter(([v]) => ordViewOn(v)).map(([v, key]) =>
    fieldBtn('', esc(T(key)), v === cur ? '' : 'g', 'data-od="view" data-view="' + esc(v) + '"' +
      (v === cur ? ' aria-pressed="true"' : ''))).join('') + '</div>';
}

/** The markup of the whole tab for the file's state. */
function ordTabHtml() {
  const w = stockWritable();
  let h = '<div class="box od-tab"><h2>' + esc(T('orders')) + '</h2>';
  if (!w) {
    const view = stkViewing() ? stkCall('syViewBkText') || stockErrText(stkCoded('E_READ_ONLY')) : '';
    h += stkAmber(esc(view || stkNoWriteText('od_readOnly')));
  }
  const st = ORD.status;
  const create = w ? '<div class="toolbar">' + fieldBtn('odCreate', esc(T('od_create')), '') + '</div>' : '';
  if (st === 'idle' || st === 'loading') {
    h += ordNote('…');
  } else if (st === 'none' && ORD.vanished) {
    h += stkRed('<b>' + esc(TF('od_vanished', { n: ORD.backups.length, at: ltrT(ordLatestLabel()) })) + '</b>');
    h += ordBackupsHtml() + create;
  } else if (st === 'error' && ORD.readFail) {
    h += stkRed('<b>' + esc(T('od_readFail')) + '</b><br><small>' + esc(ORD.error || '') + '</small>');
    h += '<div class="toolbar">' + fieldBtn('odRetry', esc(T('stkRetry')), '') + '</div>';
  } else if (st === 'none') {
    h += ordNote(esc(T('od_none')));
    if (w) {
      const sd = ordStockDoc();
      h += ordNote(esc(TF('od_createNote', { n: sd && Array.isArray(sd.orders) ? sd.orders.length : 0 }))) + create;
    }
  } else if (st === 'corrupt') {
    h += stkRed('<b>' + esc(T('od_corrupt')) + '</b><br>' + esc(T('od_corruptWhy')) + '<br><small>' +
      esc(T('stkCorruptStage')) + ': <bdi dir="ltr">' + esc(ORD.stage || '—') + ' · ' + esc(ORD.error || '—') + '</bdi></small>');
    h += ordBackupsHtml();
  } else if (!ORD.data) {
    h += stkRed(esc(T('stkErr') + ': ' + (ORD.error || '')));
  } else {
    const view = ordViewNow();
    h += ordViewsRow() + '<div class="od-view" data-view="' + esc(view) + '">' +
      (bvOwn(ORD_VIEWS, view) ? ORD_VIEWS[view]() : '') + '</div>';
  }
  return h + '</div>';
}

/** Draws the tab, binds it, then runs the "orders-screen" steps. */
function ordRender() {
  const v = $('v-orders');
  if (!v) return;
  ordStyleOnce();
  v.innerHTML = ordTabHtml();
  ordBind(v);
  for (const f of ORD_AFTER) bvQuiet(() => f(v));
  bvRun('orders-screen');
}

/** Runs a tab action; a failure is told as a coded message, never the full-window error box. */
function ordAct(fn) {
  return Promise.resolve()
    .then(fn)
    .catch((e) => say(T('stkErr') + ': ' + ordErrText(e)));
}

/** Switches the view; an order form with unsaved changes asks first. */
async function ordGoView(view) {
  if (ordFormDirty() && !(await ask(T('od_formDirtyQ')))) return false;
  if (view === 'archive' && ORD.view !== 'archive') {
    ORD.q = '';
    ORD.page = 1;
  }
  ORD.view = view;
  ORD.form = null;
  ORD.recut = null;
  ORD.dellog = false;
  ordRender();
  return true;
}

ORD_ACTS.view = (el) => ordGoView(el.getAttribute('data-view'));
ORD_ACTS.restore = (el) => ordRestore(el.getAttribute('data-name'));

/**
 * The tab's listeners, once on its element (the content is redrawn, the
 * element stays): clicks and changes dispatched by their data attributes,
 * the create and retry buttons by id.
 */
function ordBind(v) {
  if (v.__odBound) return;
  v.__odBound = true;
  v.addEventListener('click', (ev) => {
    const t = ev.target && ev.target.closest ? ev.target : null;
    if (!t) return;
    if (t.closest('#odCreate')) {
      const b = $('odCreate');
      if (!b || b.disabled) return;
      b.disabled = true;
      ordAct(ordCreateFile).then(ordRedraw);
      return;
    }
    if (t.closest('#odRetry')) {
      ordAct(() => ordLoad());
      return;
    }
    const a = t.closest('[data-od]');
    if (!a || !v.contains(a) || a.disabled) return;
    const name = a.getAttribute('data-od');
    if (bvOwn(ORD_ACTS, name)) ordAct(() => ORD_ACTS[name](a, ev));
  });
  v.addEventListener('change', (ev) => {
    const t = ev.target && ev.target.closest ? ev.target.closest('[data-od-edit]') : null;
    if (!t || !v.contains(t)) return;
    const name = t.getAttribute('data-od-edit');
    if (bvOwn(ORD_EDITS, name)) ordAct(() => ORD_EDITS[name](t, ev));
  });
}

/** The tab's small style block: scrolling tables, late rows, board cells, tags in print. */
function ordStyleOnce() {
  if (typeof document === 'undefined' || !document.head || $('odStyle')) return;
  const st = document.createElement('style');
  st.id = 'odStyle';
  st.textContent = '.od-scroll{max-height:70vh;overflow:auto}' +
    '.od-late>td:first-child,.od-late>th:first-child{border-inline-start:4px solid #B91C1C}' +
    '.od-board td,.od-board th{padding:4px 6px}' +
    // An import preview shows names as the workbook has them: a customer or material typed without a
    // space wraps in its own cell (the fifth and sixth columns), a word that fits 6em stays whole.
    '.od-imp-rows td{white-space:normal}.od-imp-rows td:nth-child(5),.od-imp-rows td:nth-child(6){overflow-wrap:anywhere;min-width:6em}' +
    // Its tags run inline with the text: three blocks of their own in each of fifty rows were a third of
    // the time the page took to lay the preview out.
    '.od-imp-rows .od-tag,.od-imp-rows .od-pill{display:inline!important}' +
    '.od-tag{-webkit-print-color-adjust:exact;print-color-adjust:exact}';
  document.head.appendChild(st);
}

/** Ties the orders tab into the page; runs once when the page script loads. */
function ordWire() {
  if (typeof document === 'undefined' || !document.addEventListener) return;
  ordStyleOnce();
  const tab = document.querySelector('.tab[data-t="orders"]');
  // The tab's own handler already redraws a loaded file.
  if (tab) tab.addEventListener('click', () => {
    if (ORD.status === 'idle') ordAct(() => ordLoad());
  });
  bvOn('all', 'orders', () => {
    try {
      if (ORD.status !== 'idle') ordRenderIfVisible();
    } catch (e) { /* a language switch never fails on the orders tab */ }
  });
  const start = () => setTimeout(() => {
    if (ORD.status !== 'idle') return;
    ordLoad().then(() => {
      // The result's production box knows the file now.
      if (typeof RESULT !== 'undefined' && RESULT) bvQuiet(renderResult);
    }, () => {});
  }, 0);
  if (document.readyState === 'complete') start();
  else window.addEventListener('load', start);
}

ordWire();
