// The settings view of the orders tab: the switch for the advanced views,
// the four lists the workshop fills (status columns, start conditions,
// order types, sales reps), the schedule days, the backups list and the
// deletion log behind the manager code. Every change is a commit of the
// orders file; one name is enough for a list item, the other copies it.

/** Sections later files draw inside the settings view, at their places: import, manager. */
const ORD_SET_SECTIONS = { import: null, manager: null };

/** The weekdays in the order the list shows them: Saturday first. */
const ORD_WEEK_ORDER = Object.freeze([6, 0, 1, 2, 3, 4, 5]);

function ordSetSection(slot) {
  const f = ORD_SET_SECTIONS[slot];
  return typeof f === 'function' ? bvQuiet(f) || '' : '';
}

/** A list item's name in the interface language, or the other one. */
function ordNameOf(it) {
  const ar = String((it && it.name_ar) || '').trim();
  const en = String((it && it.name_en) || '').trim();
  return isRTL() ? ar || en : en || ar;
}

/** The rows of one list in the order the view shows them. */
function ordListRows(doc, list) {
  return list === 'stages' ? OM().stagesSorted(doc, true) : (doc[list] || []).filter((x) => x && typeof x === 'object');
}

/** The editable cells of a row (an item, or the add row when `it` is null). */
function ordItemCells(list, it, off) {
  const v = (k) => (it && it[k] !== undefined && it[k] !== null ? it[k] : '');
  let h = '<td>' + fieldIn('', 'text', v('name_ar'), 'class="od-f-ar" dir="rtl"' + off) + '</td>' +
    '<td>' + fieldIn('', 'text', v('name_en'), 'class="od-f-en" dir="ltr" placeholder="' + esc(T('od_onePH')) + '"' + off) + '</td>';
  if (list === 'stages') {
    h += '<td>' + fieldIn('', 'text', v('owner'), 'class="od-f-owner"' + off) + '</td>';
    if (ORD.adv) {
      h += '<td>' + fieldIn('', 'number', v('capacity_hours'), 'class="od-f-cap" min="0"' + off) + '</td>' +
        '<td>' + fieldSel('', [['cut', T('od_load_cut')], ['works', T('od_load_works')]], it ? it.load : 'works', 'class="od-f-load"' + off) + '</td>';
    }
  }
  return h;
}

function ordListHtml(doc, list, w) {
  const off = w ? '' : ' disabled';
  const stages = list === 'stages';
  const rows = ordListRows(doc, list);
  let h = '<div class="box od-list" data-list="' + esc(list) + '"><h3>' + esc(T('od_list_' + list)) + '</h3>' +
    ordNote(odX(esc(T('od_note_' + list))));
  if (stages && ORD.adv) h += ordNote(esc(T('od_capacityNote')));
  const heads = ['od_col_ar', 'od_col_en'].concat(stages ? ['od_col_owner'] : [], stages && ORD.adv ? ['od_col_cap', 'od_load'] : [], ['od_col_status']);
  h += '<div class="od-scroll"><table><thead><tr>' + heads.map((k) => '<th>' + esc(T(k)) + '</th>').join('') +
    (w ? '<th></th>' : '') + '</tr></thead><tbody>';
  const btn = (act, key, cls, extra) => fieldBtn('', esc(T(key)), cls || 'mini', 'data-od="' + act + '"' + (extra || ''));
  rows.forEach((it, i) => {
    const hidden = it.active === false;
    h += '<tr data-list="' + esc(list) + '" data-item="' + esc(it.id) + '"' + (hidden ? ' style="opacity:.55"' : '') + '>' +
      ordItemCells(list, it, off) + '<td>' + esc(T(hidden ? 'od_hidden' : 'od_shown')) + '</td>';
    if (w) {
      h += '<td class="toolbar">' + btn('itemSave', 'od_rowSave', 'mini') + btn('itemToggle', hidden ? 'od_enable' : 'od_disable', 'g') +
        btn('itemDelete', 'hd_delete', 'mini del') +
        (stages ? btn('itemMove', 'od_up', 'g', ' data-dir="-1"' + (i === 0 ? ' disabled' : '')) +
          btn('itemMove', 'od_down', 'g', ' data-dir="1"' + (i === rows.length - 1 ? ' disabled' : '')) : '') + '</td>';
    }
    h += '</tr>';
  });
  if (w) {
    h += '<tr data-list="' + esc(list) + '" data-add="1">' + ordItemCells(list, null, '') + '<td></td><td class="toolbar">' +
      btn('itemAdd', 'od_add', '') + '</td></tr>';
  }
  return h + '</tbody></table></div></div>';
}

function ordDaysHtml(doc, w) {
  const s = doc.settings || {};
  const dis = w ? '' : ' disabled';
  let h = '<div class="box od-days"><h3>' + esc(T('od_settings')) + '</h3>' + ordNote(esc(T('od_settingsNote'))) + '<div class="grid">' +
    fld(esc(T('od_weekStart')), fieldSel('odWeekStart', ORD_WEEK_ORDER.map((d) => [d, T('od_wd' + d)]), s.week_start, dis.trim())) +
    fld(esc(T('od_weekDays')), fieldIn('odWeekDays', 'number', s.week_days, 'min="1" max="7"' + dis));
  if (ORD.adv) h += fld(esc(T('od_cutFactor')), fieldIn('odCutFactor', 'number', s.cut_min_per_m2, 'min="0"' + dis));
  h += '</div>';
  if (w) h += '<div class="toolbar">' + fieldBtn('', esc(T('od_setSave')), '', 'data-od="daysSave"') + '</div>';
  return h + '</div>';
}

/** The kind's word of a deletion row; a row without kind is a list item. */
function ordDelKind(kind) {
  const k = kind === 'order' || kind === 'lot' || kind === 'offcut' ? kind : 'item';
  return T('hd_kind_' + k);
}

/** The deletion log: the orders file's rows first, one per kind and reference, newest first. */
function ordDelRows() {
  const seen = new Set();
  const out = [];
  const add = (rows) => {
    for (const r of Array.isArray(rows) ? rows : []) {
      if (!r || typeof r !== 'object') continue;
      const key = (r.kind || 'item') + '|' + String(r.ref);
      if (seen.has(key)) continue;
      seen.add(key);
      out.push(r);
    }
  };
  add(ORD.data && ORD.data.deleted);
  const sd = ordStockDoc();
  add(sd && sd.deleted_log);
  const t = (r) => String(r.at || '');
  return out.map((r, i) => ({ r, i })).sort((a, b) => (t(a.r) < t(b.r) ? 1 : t(a.r) > t(b.r) ? -1 : a.i - b.i)).map((x) => x.r);
}

function ordDelLogHtml() {
  let h = '<div class="box od-dellog"><h3>' + esc(T('hd_log')) + '</h3>' + ordNote(esc(T('hd_logNote')));
  if (!ORD.dellog) return h + '<div class="toolbar">' + fieldBtn('', esc(T('hd_log')), 'g', 'data-od="dellog"') + '</div></div>';
  const rows = ordDelRows();
  if (!rows.length) return h + ordNote(esc(T('hd_logNone'))) + '</div>';
  h += '<div class="od-scroll"><table class="od-dellog-t"><thead><tr>' + ['hd_col_kind', 'hd_col_what', 'hd_col_at', 'hd_col_device']
    .map((k) => '<th>' + esc(T(k)) + '</th>').join('') + '</tr></thead><tbody>';
  for (const r of rows) {
    h += '<tr><td>' + esc(ordDelKind(r.kind)) + '</td><td>' + ltr(r.ref) + (r.customer ? ' · ' + esc(r.customer) : '') +
      '</td><td dir="ltr">' + esc(bvTime(r.at)) + '</td><td>' + esc(r.device || '') + '</td></tr>';
  }
  return h + '</tbody></table></div></div>';
}

/** The settings view, top to bottom. */
function ordSettingsHtml() {
  const doc = ORD.data;
  const w = stockWritable();
  let h = '<div class="od-settings">' + ordNote(esc(T('od_set_intro'))) +
    '<div class="box">' + fieldChk('odAdv', ORD.adv, esc(T('od_adv'))).replace('<input', '<input data-od-edit="adv"') +
    (ORD.adv ? ordNote(esc(T('od_advNote'))) : '') + '</div>';
  for (const list of OM().LISTS) h += ordListHtml(doc, list, w);
  h += '<div class="box od-works"><h3>' + esc(T('od_works')) + '</h3>' + ordNote(esc(T('od_worksNote'))) + '</div>';
  h += ordDaysHtml(doc, w);
  if (ORD.adv) h += ordSetSection('import');
  h += ordSetSection('manager');
  h += ordBackupsHtml();
  h += ordDelLogHtml();
  return h + '</div>';
}

ORD_VIEWS.lists = ordSettingsHtml;

// ---- handlers ----

/** The row's two names, each filling the other when empty. */
function ordRowNames(row) {
  const get = (cls) => {
    const el = row.querySelector('.' + cls);
    return el ? String(el.value).trim() : '';
  };
  const ar = get('od-f-ar');
  const en = get('od-f-en');
  return { name_ar: ar || en, name_en: en || ar };
}

/** The stage fields of a row that are drawn; absent fields are left out. */
function ordRowStage(row) {
  const out = {};
  const owner = row.querySelector('.od-f-owner');
  if (owner) out.owner = owner.value;
  const cap = row.querySelector('.od-f-cap');
  if (cap) out.capacity_hours = latinNum(cap.value);
  const load = row.querySelector('.od-f-load');
  if (load) out.load = load.value;
  return out;
}

const ordRowOf = (el) => el.closest('tr[data-list]');

ORD_EDITS.adv = (el) => {
  ORD.adv = !!el.checked;
  ls_set(ORD_ADV_KEY, ORD.adv ? '1' : '0');
  if (!ORD.adv && (ORD.view === 'board' || ORD.view === 'day')) ORD.view = 'lists';
  ordRender();
};

ORD_ACTS.itemAdd = (el) => {
  const row = ordRowOf(el);
  const list = row.getAttribute('data-list');
  const fields = Object.assign(ordRowNames(row), list === 'stages' ? ordRowStage(row) : {});
  return ordCommit((M, d) => {
    if (list === 'stages' && !ORD.adv) fields.load = M.cutStage(d) ? 'works' : 'cut';
    return M.addItem(d, list, fields, { device: odDevice() });
  });
};

ORD_ACTS.itemSave = (el) => {
  const row = ordRowOf(el);
  const list = row.getAttribute('data-list');
  const patch = Object.assign(ordRowNames(row), list === 'stages' ? ordRowStage(row) : {});
  return ordCommit((M, d) => M.updateItem(d, list, row.getAttribute('data-item'), patch));
};

ORD_ACTS.itemToggle = (el) => {
  const row = ordRowOf(el);
  const list = row.getAttribute('data-list');
  const id = row.getAttribute('data-item');
  return ordCommit((M, d) => {
    const it = M.findItem(d, list, id);
    return M.updateItem(d, list, id, { active: !(it && it.active !== false) });
  });
};

ORD_ACTS.itemMove = (el) => {
  const id = ordRowOf(el).getAttribute('data-item');
  const dir = Number(el.getAttribute('data-dir')) < 0 ? -1 : 1;
  return ordCommit((M, d) => M.moveStage(d, id, dir));
};

ORD_ACTS.itemDelete = async (el) => {
  const row = ordRowOf(el);
  const list = row.getAttribute('data-list');
  const id = row.getAttribute('data-item');
  const M = OM();
  const it = M.findItem(ORD.data, list, id);
  if (!it) return null;
  const name = ordNameOf(it);
  // A used item is refused before the code is asked: it can only be hidden.
  const users = M.itemUsers(ORD.data, list, id);
  if (users.length) {
    await say(TF('hd_inUse', { n: name, refs: ordRefList(users, 8) }) + codeTail(ERRC_ORD.E_ORD_ITEM_IN_USE));
    return null;
  }
  if (!(await hdAsk(TF('hd_qItem', { n: name }), {}))) return null;
  return ordCommit((M2, d) => M2.purgeItem(d, list, id, { device: odDevice() }));
};

/** The schedule days as the form reads them, over the stored settings. */
function ordDaysRead(s) {
  const start = Number(fieldV('odWeekStart'));
  const days = Math.round(Number(latinNum(fieldV('odWeekDays'))));
  const out = {
    week_start: Number.isInteger(start) && start >= 0 && start <= 6 ? start : 6,
    week_days: Number.isFinite(days) && days >= 1 && days <= 7 ? days : 6,
  };
  const cut = $('odCutFactor') ? Number(latinNum(fieldV('odCutFactor'))) : NaN;
  out.cut_min_per_m2 = Number.isFinite(cut) && cut > 0 ? cut : s.cut_min_per_m2;
  return out;
}

ORD_ACTS.daysSave = () => {
  const next = ordDaysRead((ORD.data && ORD.data.settings) || {});
  return ordCommit((M, d) => {
    if (!d.settings || typeof d.settings !== 'object') d.settings = {};
    Object.assign(d.settings, next);
    M.touch(d, M.isoOf());
    return true;
  }, T('od_setSaved'));
};

ORD_ACTS.dellog = async () => {
  if (!(await hdAsk(T('hd_logQ'), { title: 'hd_logTitle', ok: 'dg_ok', danger: false }))) return;
  ORD.dellog = true;
  ordRender();
};
