// The stock tab's shell: the section buttons, the row routines every stock
// screen shares, search with paging, the one action dispatcher and the
// listeners for edits made directly in tables. The sections themselves are
// drawn by the files that register them in SK_DRAW; their buttons act through
// SK_ACTS. Changing buttons and fields are drawn only while stockWritable().

/** The sections of the stock tab, in button order; the caption is `sk_` + id. */
const SK_SECTIONS = Object.freeze(['file', 'import', 'materials', 'area', 'lots', 'offcuts', 'reserved', 'orders',
  'reports', 'ledger', 'treat', 'speeds']);

/** Section id → function giving its markup (registered by the section files). */
const SK_DRAW = {};

/** Action → handler(id, button) of the changing and non-form actions. */
const SK_ACTS = {};

/** Actions that only open a form (`{kind: action, id}`). */
const SK_FORM_RE = /-new$|-edit$|^(lot-adjust|lot-scrap|off-fix|off-scrap)$/;

/** The view state of the stock screens, with its members filled in. */
function skUi() {
  if (!STOCK.ui || typeof STOCK.ui !== 'object') STOCK.ui = {};
  const u = STOCK.ui;
  if (u.form === undefined) u.form = null;
  if (!u.q || typeof u.q !== 'object') u.q = {};
  if (!u.page || typeof u.page !== 'object') u.page = {};
  if (u.ledgerQ === undefined) u.ledgerQ = '';
  if (u.ledgerType === undefined) u.ledgerType = '';
  u.showInactive = !!u.showInactive;
  return u;
}

/** @returns {any} the open stock document, or an empty stand-in */
function skDoc() {
  return (STOCK && STOCK.data) || {};
}

/** @returns {boolean} changing buttons and fields are drawn */
function skW() {
  try {
    return !!stockWritable();
  } catch (e) {
    return false;
  }
}

/** A number, 0 when not finite. @param {any} v */
function skN(v) {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
}

/** A material's name in the interface language, or the id when unknown (raw). */
function skMatRaw(id) {
  const m = (skDoc().materials || []).find((x) => x && x.id === id);
  if (!m) return id == null ? '' : String(id);
  return String((isRTL() ? m.name_ar || m.name_en : m.name_en || m.name_ar) || m.id);
}
function skMatName(id) { return escWrap(skMatRaw(id)); }

/** A kind's name: the document's, else the built-in text, else the id (raw). */
function skKindRaw(k) {
  const kind = (skDoc().kinds || []).find((x) => x && x.id === k);
  if (kind) return String((isRTL() ? kind.name_ar || kind.name_en : kind.name_en || kind.name_ar) || k);
  const key = 'sk_kind_' + k;
  return bvOwn(STR.en, key) ? T(key) : (k == null ? '' : String(k));
}
function skKindLabel(k) { return esc(skKindRaw(k)); }

/** Material · thickness · length×width of a lot or offcut; "" when not found (raw). */
function skItemRaw(type, code) {
  const d = skDoc();
  const it = (type === 'lot' ? d.lots : d.offcuts || []);
  const item = (it || []).find((x) => x && x.code === code);
  if (!item) return '';
  return skMatRaw(item.material_id) + ' · ' + item.thickness + ' · ' + item.length + '×' + item.width;
}
/** The same as markup, thickness and size each one left-to-right unit. */
function skItemDesc(type, code) {
  const d = skDoc();
  const item = ((type === 'lot' ? d.lots : d.offcuts) || []).find((x) => x && x.code === code);
  if (!item) return '';
  return skMatName(item.material_id) + ' · ' + ltr(item.thickness) + ' · ' + ltr(item.length + '×' + item.width);
}

/** A stored time as local "YYYY-MM-DD HH:MM". */
function skDate(iso) { return bvTime(iso); }

/** A rounded label; `txt` is escaped here. */
function skTag(txt, color, bg, display = 'inline-block') {
  return '<span style="display:' + display + ';font-size:12px;padding:2px 8px;border-radius:999px;color:' + esc(color) +
    ';background:' + esc(bg) + ';white-space:nowrap">' + esc(txt) + '</span>';
}

const SK_STATUS_COLORS = {
  available: ['#047857', '#ECFDF5'], reserved: ['#075985', '#E0F2FE'],
  consumed: ['#475569', '#F1F5F9'], scrapped: ['#B91C1C', '#FEF2F2'],
};

/** The coloured label of an offcut status. */
function skStatusTag(status) {
  const c = SK_STATUS_COLORS[status] || SK_STATUS_COLORS.consumed;
  const key = 'sk_st_' + status;
  return skTag(bvOwn(STR.en, key) ? T(key) : String(status), c[0], c[1]);
}

/** A movement reason for display (raw): coded reasons translated, the rest as stored. */
function skReason(r) {
  if (r === null || r === undefined) return '';
  const s = String(r);
  if (/^[a-z_]+$/.test(s) && (bvOwn(STR.en, s) || bvOwn(STR.ar, s))) return T(s);
  if (s.startsWith('rsv_to_order:')) return TF('sk_rsnRsvToOrder', { r: s.slice('rsv_to_order:'.length) });
  if (s.startsWith('rsv_migrate:')) return TF('sk_rsnRsvMigrate', { r: s.slice('rsv_migrate:'.length) });
  return s;
}

/** An escaped location, or "—". */
function skLoc(v) {
  return v === null || v === undefined || String(v).trim() === '' ? esc(T('sk_unassigned')) : escWrap(v);
}

/** [kind id, kind name] of the document's kinds. */
function skKinds() {
  const d = skDoc();
  const list = Array.isArray(d.kinds) && d.kinds.length ? d.kinds : STK().DEFAULT_KINDS;
  return list.filter((k) => k && k.id).map((k) => [k.id, skKindRaw(k.id)]);
}

/** [id, name] of the active materials, optionally after "— none —". */
function skMatOpts(includeNone) {
  const out = includeNone ? [['', T('sk_sheetNoMaterial')]] : [];
  for (const m of skDoc().materials || []) if (m && m.active !== false) out.push([m.id, skMatRaw(m.id)]);
  return out;
}

/** The material's default thickness, or 2. */
function skMatThick(id) {
  const m = (skDoc().materials || []).find((x) => x && x.id === id);
  const t = m ? Number(m.default_thickness) : NaN;
  return Number.isFinite(t) && t > 0 ? t : 2;
}

/** The head of a section box: title, note and the add button (writable, no form open). */
function skHead(title, note, addId, addLabel) {
  const add = addId && skW() && !skUi().form
    ? '<div class="toolbar" style="margin-top:8px">' + fieldBtn('', ico('plus') + esc(addLabel), '', 'data-action="' + esc(addId) + '"') + '</div>'
    : '';
  return '<h3>' + esc(title) + '</h3>' + (note ? '<p class="note">' + esc(note) + '</p>' : '') + add;
}

/** A button that acts through skAction. */
function skBtn(action, id, label, cls, extra) {
  return fieldBtn('', label, cls === undefined || cls === null ? 'mini' : cls, 'data-action="' + esc(action) + '"' +
    (id === undefined || id === null ? '' : ' data-id="' + esc(id) + '"') + (extra ? ' ' + extra : ''));
}

/** Rows per page: at least 10, the file's setting, 50 when unset or unreadable. */
function skPageSize() {
  const s = skDoc().settings || {};
  const n = Number(s.page_size);
  return Math.max(10, Number.isFinite(n) && n > 0 ? Math.floor(n) : 50);
}

/**
 * Search and paging of one table: the rows of the current page, the
 * navigation line and the number of matching rows.
 * @param {string} section @param {any[]} rows @param {(row: any) => string} textOf
 * @returns {{rows: any[], nav: string, total: number}}
 */
function skPaged(section, rows, textOf) {
  const widened = bvFilter('stock:search', textOf);
  const tf = typeof widened === 'function' ? widened : textOf;
  const ui = skUi();
  const size = skPageSize();
  const q = String(ui.q[section] || '').trim().toLowerCase();
  const hit = q ? rows.filter((r) => String(tf(r) || '').toLowerCase().includes(q)) : rows.slice();
  const pages = Math.max(1, Math.ceil(hit.length / size));
  const page = Math.min(Math.max(1, Math.floor(Number(ui.page[section])) || 1), pages);
  ui.page[section] = page;
  let nav = '<div class="toolbar sk-nav-line" style="margin:8px 0">' +
    fieldIn('sk-q-' + section, 'search', ui.q[section] || '', 'placeholder="' + esc(T('sk_search')) + '" style="min-width:180px;flex:1 1 180px"') +
    '<span class="sk-found"><bdi>' + hit.length + '</bdi> ' + esc(T('sk_found')) + '</span>';
  if (pages > 1) {
    nav += fieldBtn('', esc(T('sk_prev')), 'mini', 'data-sk-page="' + (page - 1) + '" data-sk-for="' + esc(section) + '"' + (page <= 1 ? ' disabled' : '')) +
      '<span class="sk-pageline">' + esc(T('sk_page')) + ' <bdi>' + page + '</bdi> ' + esc(T('sk_of')) + ' <bdi>' + pages + '</bdi></span>' +
      fieldBtn('', esc(T('sk_next')), 'mini', 'data-sk-page="' + (page + 1) + '" data-sk-for="' + esc(section) + '"' + (page >= pages ? ' disabled' : ''));
  }
  nav += '</div>';
  return { rows: hit.slice((page - 1) * size, page * size), nav, total: hit.length };
}

/** The code guide under every section but the file screen. */
function skLegend() {
  return '<details class="box sk-legend" style="margin-top:12px"><summary>' + esc(T('sk_legend')) + '</summary>' +
    '<p class="note">' + esc(T('sk_legendText')) + '</p></details>';
}

/** Puts the section buttons at the top of a drawn stock tab. @param {HTMLElement} el */
function skNavInject(el) {
  if (!el) return;
  const old = el.querySelector(':scope > .sk-nav');
  if (old) old.remove();
  const cur = STOCK.section || 'file';
  const bar = document.createElement('div');
  bar.className = 'toolbar sk-nav noprint';
  bar.style.margin = '0 0 10px';
  bar.innerHTML = SK_SECTIONS.filter((s) => skCanDraw(s)).map((s) =>
    fieldBtn('', esc(T('sk_' + s)), s === cur ? '' : 'g', 'data-sk-sec="' + esc(s) + '"')).join('');
  el.insertBefore(bar, el.firstChild);
}

/** Whether a section can be drawn in this build (the file screen always can). */
function skCanDraw(s) {
  if (s === 'file' || bvOwn(SK_DRAW, s)) return true;
  const steps = BV_STEPS.get('stock:draw');
  return (s === 'orders' || s === 'reports') && !!steps && steps.has('orders');
}

/** Draws the stock tab through the file screen's drawing when it exists, else this shell alone. */
function skRender() {
  return stockRender();
  return bvRun('stock:draw');
}

/** skRender, only while the stock tab is shown. */
function skRenderIfVisible() {
  return stockRenderIfVisible();
  const v = $('v-stock');
  return v && !v.classList.contains('hide') ? skRender() : undefined;
}

/** Shows a section: the open form closes. @param {string} s */
function skGo(s) {
  STOCK.section = s;
  skUi().form = null;
  bvQuiet(() => skRender());
}

/** Redraws the tab, then puts the focus and caret back into the field with that id. */
function skRedrawKeep(id) {
  const el = $(id);
  const pos = el && typeof el.selectionStart === 'number' ? el.selectionStart : null;
  bvQuiet(() => skRender());
  const again = $(id);
  if (!again) return;
  try {
    again.focus();
    if (pos !== null) again.setSelectionRange(pos, pos);
  } catch (e) { /* some inputs have no caret */ }
}

/**
 * The one dispatcher of the stock screens' buttons.
 * @param {string} action @param {string|null} id @param {HTMLElement|null} button
 */
function skAction(action, id, button) {
  bvRun('stock:action', action, id, button);
  const ui = skUi();
  if (action === 'cancel') {
    ui.form = null;
    bvQuiet(() => skRender());
    return undefined;
  }
  if (bvOwn(SK_ACTS, action)) return SK_ACTS[action](id, button);
  if (SK_FORM_RE.test(action)) {
    ui.form = { kind: action, id: id === undefined ? null : id };
    bvQuiet(() => skRender());
  }
  return undefined;
}

SK_ACTS['go-settings'] = () => {
  skGo('file');
  const box = document.querySelector('#v-stock .stk-settings');
  if (box && typeof box.scrollIntoView === 'function') box.scrollIntoView({ block: 'start' });
};

/** Direct edits in tables: element test → effect(element). Sections add their own. */
const SK_EDITS = [];

/** Redraw after typing in a search field, 250 ms after the last key. */
function skDebounce(slot, id) {
  const ui = skUi();
  clearTimeout(ui[slot]);
  ui[slot] = setTimeout(() => {
    ui[slot] = null;
    skRedrawKeep(id);
  }, 250);
}

// The item form: a kind limits the materials; a material gives its next code,
// its lots and its thickness.
function skFormKind(form) {
  const kind = fieldV('skf-kindf');
  const sel = $('skf-mat');
  if (!sel) return;
  const keep = sel.value;
  const mats = (skDoc().materials || []).filter((m) => m && m.active !== false && (!kind || m.kind === kind));
  sel.innerHTML = mats.map((m) => '<option value="' + esc(m.id) + '"' + (m.id === keep ? ' selected' : '') + '>' +
    esc(skMatRaw(m.id)) + '</option>').join('');
  skFormMat(form);
}

function skFormMat(form) {
  const mat = fieldV('skf-mat');
  const item = form.getAttribute('data-item') || 'lot';
  const next = $('skf-next');
  if (next) next.textContent = mat ? STK().peekItemCode(skDoc(), mat, item) : '';
  const th = $('skf-thick');
  if (th && mat) th.value = String(skMatThick(mat));
  const src = $('skf-srclot');
  if (src) {
    const keep = src.value;
    const lots = (skDoc().lots || []).filter((l) => l && l.active !== false && l.material_id === mat);
    src.innerHTML = '<option value="">—</option>' + lots.map((l) => '<option value="' + esc(l.code) + '"' +
      (l.code === keep ? ' selected' : '') + '>' + esc(l.code) + '</option>').join('');
  }
}

/** Binds the stock tab's one set of listeners (once: the tab element stays, its content is redrawn). */
function skBind(el) {
  if (!el || el.__skBound) return;
  el.__skBound = true;
  el.addEventListener('click', (ev) => {
    const t = ev.target && ev.target.closest ? ev.target : null;
    if (!t) return;
    const sec = t.closest('[data-sk-sec]');
    if (sec && el.contains(sec)) {
      skGo(sec.getAttribute('data-sk-sec'));
      return;
    }
    const pg = t.closest('[data-sk-page]');
    if (pg && pg.closest('.sk-sec')) {
      if (pg.disabled) return;
      skUi().page[pg.getAttribute('data-sk-for')] = Number(pg.getAttribute('data-sk-page'));
      bvQuiet(() => skRender());
      return;
    }
    const a = t.closest('[data-action]');
    // The file screen binds its own action elements.
    if (!a || !a.closest('.sk-sec') || a.disabled) return;
    skAction(a.getAttribute('data-action'), a.getAttribute('data-id'), a);
  });
  el.addEventListener('input', (ev) => {
    const t = ev.target;
    if (!t || !t.id || !t.closest || !t.closest('.sk-sec')) return;
    const ui = skUi();
    if (t.id.startsWith('sk-q-')) {
      const s = t.id.slice(5);
      ui.q[s] = t.value;
      ui.page[s] = 1;
      skDebounce('qTimer', t.id);
    } else if (t.id === 'sk-lq') {
      ui.ledgerQ = t.value;
      skDebounce('lqTimer', t.id);
    }
  });
  // Open blocks stay open across redraws.
  el.addEventListener('toggle', (ev) => {
    const t = ev.target;
    if (t && t.classList && t.classList.contains('sk-kinds') && t.open !== (t.getAttribute('data-open') === '1')) {
      skUi().kindsOpen = t.open;
      t.setAttribute('data-open', t.open ? '1' : '0');
    }
  }, true);
  el.addEventListener('change', (ev) => {
    const t = ev.target;
    if (!t || !t.closest || !t.closest('.sk-sec')) return;
    const ui = skUi();
    const form = t.closest('[data-item]');
    if (t.id === 'skf-kindf' && form) return skFormKind(form);
    if (t.id === 'skf-mat' && form) return skFormMat(form);
    if (t.id === 'sk-inactive') {
      ui.showInactive = !!t.checked;
      return bvQuiet(() => skRender());
    }
    if (t.id === 'sk-lt') {
      ui.ledgerType = t.value;
      return bvQuiet(() => skRender());
    }
    for (const [test, effect] of SK_EDITS) if (test(t)) return effect(t);
    return undefined;
  });
}

/** The stock tab for every section but orders and reports. */
function skDraw() {
  const el = $('v-stock');
  if (!el) return BV_STOP;
  const sec = STOCK.section || 'file';
  if (sec === 'file' || STOCK.status !== 'ok' || !STOCK.data || !bvOwn(SK_DRAW, sec)) {
    stockRenderFile();
    if (STOCK.status === 'ok') skNavInject(el);
    skBind(el);
    return BV_STOP;
  }
  el.innerHTML = '<div class="sk-sec" data-sk="' + esc(sec) + '">' + SK_DRAW[sec]() + skLegend() + '</div>';
  skNavInject(el);
  skBind(el);
  return BV_STOP;
}

bvOn('stock:draw', 'screens', skDraw);
