// The stock tab's drawing and its file screen: where the file lives, whether
// it opened, the ways out when it did not (restore, import, download,
// create), counts and ledger health of an open file, the corrections log,
// the stock settings that travel inside the file, and the backups. Also the
// wiring of the stock tab into the page.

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
