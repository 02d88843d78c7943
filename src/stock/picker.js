// Slabs from stock: the slab mode (from stock or typed by hand, never
// mixed), the picker of lots and offcuts, the slab types rebuilt from what is
// ticked (each carrying its stock reference, so the engine is called
// unchanged), and the marks a result from stock gets: its counts, the
// "From stock" box, the stock codes in pattern titles and one common scale
// for slabs of very different sizes.

/** With more pickable offcuts than this, the picker lists the largest first and keeps the rest behind a button. */
const SC_OFF_SHOWN = 12;

/** The tint of the rows of items this order already holds. */
const SC_RSV_TINT = '#E0F2FE';

/** The open stock document, or null while no stock file is open. */
function scDoc() {
  return typeof STOCK !== 'undefined' && STOCK && STOCK.status === 'ok' && STOCK.data ? STOCK.data : null;
}

const scNum = (v) => {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};

/**
 * The project's stock selection, created on first use.
 * @returns {{material_id:string, thickness:(number|null), lots:Object<string,number>, offcuts:string[], kind?:string, showAllOff?:boolean}}
 */
function scEnsureSel() {
  const ok = S.stockSel && typeof S.stockSel === 'object' && !Array.isArray(S.stockSel);
  if (!ok) S.stockSel = { material_id: '', thickness: null, lots: {}, offcuts: [] };
  const sel = S.stockSel;
  if (!sel.lots || typeof sel.lots !== 'object' || Array.isArray(sel.lots)) sel.lots = {};
  if (!Array.isArray(sel.offcuts)) sel.offcuts = [];
  return sel;
}

function scEmptySel() {
  S.stockSel = { material_id: '', thickness: null, lots: {}, offcuts: [] };
  return S.stockSel;
}

/** What this project's order holds in stock: {lots: code → slabs, offcuts: codes}. */
function scHeld() {
  const r = S.order && S.order.reserved && typeof S.order.reserved === 'object' ? S.order.reserved : null;
  const lots = r && r.lots && typeof r.lots === 'object' ? r.lots : {};
  const offcuts = r && Array.isArray(r.offcuts) ? r.offcuts : [];
  return { lots, offcuts };
}

/** Slabs of a lot this order holds, never more than the lot holds reserved in all. */
function scLotHeld(lot) {
  const mine = Math.max(0, Math.floor(scNum(scHeld().lots[lot.code])));
  return Math.min(mine, Math.max(0, scNum(lot.qty_reserved)));
}

/**
 * The slabs of a lot the run may take: the lot's available slabs plus those
 * this order already reserved (they stay pickable after reserving).
 * @param {object} lot @returns {number}
 */
function scLotCap(lot) {
  return Math.max(0, scNum(lot.qty_total) - scNum(lot.qty_reserved) - scNum(lot.qty_consumed)) + scLotHeld(lot);
}

const scLive = (o) => o && typeof o === 'object' && o.voided !== true;
const scActive = (o) => o && o.active !== false;

/** The offcut may enter this order's run: available, or reserved by this very order. */
function scOffOpen(o) {
  return scLive(o) && (o.status === 'available' || (o.status === 'reserved' && scHeld().offcuts.includes(o.code)));
}

/**
 * Anything at all that a run could take from the open stock; what this order
 * reserved counts too, or reserving the last slabs would flip the project to manual.
 */
function scAnyAvail(doc) {
  return (doc.lots || []).some((l) => scLive(l) && scActive(l) && scLotCap(l) > 0) ||
    (doc.offcuts || []).some((o) => scOffOpen(o));
}

/**
 * The slab mode: manual while no stock file is open; the user's choice once
 * he pressed a mode button; else from stock when stock has anything available.
 * @returns {'stock'|'manual'}
 */
function scMode() {
  const doc = scDoc();
  if (!doc) return 'manual';
  if (S.stockModeUser) return S.stockMode === 'stock' ? 'stock' : 'manual';
  S.stockMode = scAnyAvail(doc) ? 'stock' : 'manual';
  return S.stockMode;
}

// Lots and offcuts of a material the run could take; a material whose slabs
// are all reserved by this order stays in the lists, or the picker would lose
// its own choice right after reserving.
function scMatLots(doc, matId) {
  return (doc.lots || []).filter((l) => scLive(l) && scActive(l) && l.material_id === matId && scLotCap(l) > 0);
}
function scMatOffs(doc, matId) {
  return (doc.offcuts || []).filter((o) => o && o.material_id === matId && scOffOpen(o));
}

/** Active materials with something to take, in document order. */
function scMaterials(doc) {
  return (doc.materials || []).filter((m) => m && scActive(m) && (scMatLots(doc, m.id).length || scMatOffs(doc, m.id).length));
}

/** The distinct thicknesses of a material's takeable lots and offcuts, ascending. */
function scThicknesses(doc, matId) {
  const all = scMatLots(doc, matId).concat(scMatOffs(doc, matId)).map((x) => scNum(x.thickness));
  return [...new Set(all)].sort((a, b) => a - b);
}

const scSameThick = (item, sel) => sel.thickness !== null && sel.thickness !== undefined && scNum(item.thickness) === scNum(sel.thickness);

/** Lots of the chosen material and thickness with a cap above zero, in document order. */
function scPickLots(doc, sel) {
  return sel.material_id ? scMatLots(doc, sel.material_id).filter((l) => scSameThick(l, sel)) : [];
}

/** Offcuts of the chosen material and thickness the run may take, in document order. */
function scPickOffs(doc, sel) {
  return sel.material_id ? scMatOffs(doc, sel.material_id).filter((o) => scSameThick(o, sel)) : [];
}

/** A typed quantity as a whole number from 1 to the cap (1 when unreadable). */
function scClampQty(v, cap) {
  const n = parseInt(latinNum(v), 10);
  return Math.max(1, Math.min(cap, Number.isFinite(n) ? n : 1));
}

/** After a material or thickness is chosen: its first thickness when needed, every offcut and every lot at its cap. */
function scPreselect(doc, sel) {
  const th = scThicknesses(doc, sel.material_id);
  if (!th.some((t) => scNum(sel.thickness) === t && sel.thickness !== null)) sel.thickness = th.length ? th[0] : null;
  sel.offcuts = scPickOffs(doc, sel).map((o) => o.code);
  sel.lots = {};
  for (const l of scPickLots(doc, sel)) sel.lots[l.code] = scLotCap(l);
}

/** The ticked quantity of a lot as a whole number (0 when unreadable). */
function scTicked(sel, code) {
  const n = parseInt(sel.lots[code], 10);
  return Number.isFinite(n) ? n : 0;
}

/**
 * Rebuilds the slab types from the selection: ticked offcuts first, then the
 * ticked lots. A type keeps its id and its drawn defects across rebuilds.
 */
function scBuildSheets() {
  const doc = scDoc();
  const sel = scEnsureSel();
  const before = new Map();
  for (const s of S.sheets || []) if (s && s.stock_ref && s.stock_ref.code) before.set(s.stock_ref.kind + '|' + s.stock_ref.code, s);
  const f = UF();
  const row = (item, kind, qty, ref) => {
    const old = before.get(kind + '|' + item.code);
    return {
      id: old ? old.id : uid('s'), label: item.code, w: scNum(item.length) * f, h: scNum(item.width) * f, qty, cost: 0, enabled: true,
      defects: old && Array.isArray(old.defects) ? old.defects : [], material_id: item.material_id, stock_ref: ref,
    };
  };
  const out = [];
  if (doc) {
    for (const o of scPickOffs(doc, sel)) {
      if (!sel.offcuts.includes(o.code)) continue;
      out.push(row(o, 'offcut', 1, { kind: 'offcut', code: o.code, material_id: o.material_id, has_defect: o.has_defect === true }));
    }
    for (const l of scPickLots(doc, sel)) {
      const q = scTicked(sel, l.code);
      if (!(q > 0)) continue;
      out.push(row(l, 'lot', Math.min(q, scLotCap(l)), { kind: 'lot', code: l.code, material_id: l.material_id }));
    }
  }
  S.sheets = out;
  invalidate();
  save();
}

/** The slab type a layout's slab was cut from. */
function scTypeOf(slab) {
  return slab ? (S.sheets || []).find((s) => s && String(s.id) === String(slab.typeId)) : null;
}

/**
 * The stock part of a pattern title, or "" for a slab not from stock.
 * @param {object} slab the layout's slab @param {number} repeat slabs with this pattern @param {number[]} numbers their numbers
 * @returns {string} markup
 */
function scSheetTag(slab, repeat, numbers) {
  const t = scTypeOf(slab);
  const ref = t && t.stock_ref;
  if (!ref || !ref.code) return '';
  const code = ' · <code dir="ltr">' + esc(ref.code) + '</code> · ';
  if (ref.kind === 'offcut') return code + esc(T('sc_offcutTag'));
  if (repeat > 1) return code + '<span class="repbadge">× ' + ltr(repeat) + ' ' + esc(T('slabsN')) + '</span>';
  const no = numbers && numbers.length ? numbers[0] : slab.no;
  return code + esc(T('sk_xSlab')) + ' ' + ltr(no);
}

// ---- The mode bar and the picker ----

function scNote(text) {
  return '<div class="note">' + text + '</div>';
}

function scSizeText(it) {
  return '<bdi dir="ltr" class="k-num">' + esc(it.length + '×' + it.width) + '</bdi>';
}

function scHead(title, n, allAct, noneAct) {
  return '<div class="toolbar" style="display:flex;flex-wrap:wrap;gap:8px;align-items:center;margin-top:10px"><b>' + esc(T(title)) +
    ' (<bdi>' + n + '</bdi>)</b><span style="flex:1"></span>' +
    fieldBtn('', esc(T('sc_all')), 'mini g', 'data-sc="' + allAct + '"') + fieldBtn('', esc(T('sc_none')), 'mini g', 'data-sc="' + noneAct + '"') + '</div>';
}

function scOffTable(list, sel, hiddenN) {
  const held = scHeld().offcuts;
  const rows = list.map((o) => {
    const mine = o.status === 'reserved' && held.includes(o.code);
    const def = o.has_defect === true ? esc(T('sk_yes')) + (String(o.defect_note || '').trim() ? ' · ' + esc(o.defect_note) : '') : esc(T('sk_no'));
    return '<tr data-code="' + esc(o.code) + '"' + (mine ? ' style="background:' + SC_RSV_TINT + '"' : '') + '>' +
      '<td><label class="chk"><input type="checkbox" data-sc-off="' + esc(o.code) + '"' + (sel.offcuts.includes(o.code) ? ' checked' : '') +
      ' aria-label="' + esc(T('sc_allow')) + '"></label></td>' +
      '<td><code dir="ltr">' + esc(o.code) + '</code>' + (mine ? ' <small>' + esc(T('sc_rsvHere')) + '</small>' : '') + '</td>' +
      '<td>' + scSizeText(o) + '</td><td>' + skLoc(o.location) + '</td><td>' + def + '</td></tr>';
  }).join('');
  return '<div class="scroll"><table id="sc-offs"><thead><tr><th>' + [T('sc_allow'), T('sk_code'), T('sk_size'), T('sk_location'),
    T('sk_hasDefect')].map(esc).join('</th><th>') + '</th></tr></thead><tbody>' + rows + '</tbody></table></div>' +
    (hiddenN > 0 ? fieldBtn('', esc(TF('sc_offMore', { n: hiddenN })), 'g', 'data-sc="off-more"') : '');
}

function scLotTable(list, sel) {
  const rows = list.map((l) => {
    const cap = scLotCap(l);
    const on = Object.prototype.hasOwnProperty.call(sel.lots, l.code);
    const mine = scLotHeld(l);
    const qty = on ? scTicked(sel, l.code) : cap;
    return '<tr data-code="' + esc(l.code) + '"' + (mine ? ' style="background:' + SC_RSV_TINT + '"' : '') + '>' +
      '<td><label class="chk"><input type="checkbox" data-sc-lot="' + esc(l.code) + '"' + (on ? ' checked' : '') +
      ' aria-label="' + esc(T('sc_allow')) + '"></label></td>' +
      '<td><code dir="ltr">' + esc(l.code) + '</code>' + (mine ? ' <small><bdi>' + mine + '</bdi> ' + esc(T('sc_rsvHere')) + '</small>' : '') + '</td>' +
      '<td>' + scSizeText(l) + '</td><td><b><bdi>' + cap + '</bdi></b></td>' +
      '<td><input class="wqty" type="number" inputmode="numeric" step="1" min="1" max="' + cap + '" data-sc-qty="' + esc(l.code) +
      '" value="' + esc(qty) + '"' + (on ? '' : ' disabled') + ' aria-label="' + esc(T('sc_allowQty')) + '"></td>' +
      '<td>' + skLoc(l.location) + '</td></tr>';
  }).join('');
  return '<div class="scroll"><table id="sc-lots"><thead><tr><th>' + [T('sc_allow'), T('sk_code'), T('sk_size'), T('sc_available'),
    T('sc_allowQty'), T('sk_location')].map(esc).join('</th><th>') + '</th></tr></thead><tbody>' + rows + '</tbody></table></div>';
}

/** The picker's markup under the mode buttons (stock mode only). */
function scPickerHtml(doc) {
  const sel = scEnsureSel();
  const mats = scMaterials(doc);
  const chosen = (doc.materials || []).find((m) => m && m.id === sel.material_id);
  if (chosen) sel.kind = chosen.kind;
  const kinds = [...new Set(mats.map((m) => m.kind))];
  if (sel.kind && !kinds.includes(sel.kind)) sel.kind = '';
  const shownMats = mats.filter((m) => !sel.kind || m.kind === sel.kind);
  const th = sel.material_id ? scThicknesses(doc, sel.material_id) : [];
  const thOpts = th.map((t) => [t, String(t)]);
  let h = '<div class="grid">' +
    fld(esc(T('sc_kind')), fieldSel('sc-kind', [['', T('sc_pickKind')]].concat(kinds.map((k) => [k, skKindRaw(k)])), sel.kind || '')) +
    fld(esc(T('sc_material')), fieldSel('sc-mat', [['', T('sc_pickMaterial')]].concat(shownMats.map((m) =>
      [m.id, skMatRaw(m.id) + ' (' + (m.code || m.id) + ')'])), sel.material_id || '')) +
    fld(esc(T('sc_thickness')), fieldSel('sc-thick', thOpts, sel.thickness === null || sel.thickness === undefined ? '' : scNum(sel.thickness),
      th.length ? '' : 'disabled')) +
    '</div>' + fieldChk('sc-first', S.settings.remnantsFirst !== false, esc(T('sc_offcutsFirst')));
  if (!sel.material_id) return h;
  const offs = scPickOffs(doc, sel);
  const lots = scPickLots(doc, sel);
  if (!offs.length && !lots.length) return h + scNote(esc(T('sc_noneAvail')));
  if (offs.length) {
    let shown = offs;
    let hidden = 0;
    if (offs.length > SC_OFF_SHOWN && !sel.showAllOff) {
      // Largest first; equal areas keep their document order.
      shown = offs.map((o, i) => [o, i]).sort((a, b) => scNum(b[0].length) * scNum(b[0].width) - scNum(a[0].length) * scNum(a[0].width) || a[1] - b[1])
        .slice(0, SC_OFF_SHOWN).map((x) => x[0]);
      hidden = offs.length - SC_OFF_SHOWN;
    }
    h += scHead('sc_offcuts', offs.length, 'off-all', 'off-none') + scOffTable(shown, sel, hidden);
  }
  if (lots.length) h += scHead('sc_lots', lots.length, 'lot-all', 'lot-none') + scLotTable(lots, sel);
  const nOff = offs.filter((o) => sel.offcuts.includes(o.code)).length;
  let slabs = 0;
  let nLots = 0;
  for (const l of lots) {
    const q = Math.min(scTicked(sel, l.code), scLotCap(l));
    if (q > 0) {
      slabs += q;
      nLots += 1;
    }
  }
  return h + '<div class="note" id="sc-sum"><b>' + esc(T('sc_summary')) + '</b>: ' + esc(TF('sc_offcutsN', { n: nOff })) + ' · ' +
    esc(TF('sc_slabsN', { n: slabs, m: nLots })) + '</div>';
}

/** The mode bar above the slabs table, with the picker in stock mode; the table locked in stock mode. */
function scSheetsStep() {
  const v = $('v-sheets');
  if (!v) return;
  const doc = scDoc();
  const mode = scMode();
  const btn = (act, key, on, dis) => fieldBtn('', esc(T(key)), on ? '' : 'g', 'data-sc="' + act + '"' + (dis ? ' disabled' : '') +
    ' aria-pressed="' + (on ? 'true' : 'false') + '"');
  let h = '<div class="box noprint" id="sc-bar"><div class="toolbar" style="display:flex;flex-wrap:wrap;gap:8px">' +
    btn('mode-stock', 'sc_modeStock', mode === 'stock', !doc) + btn('mode-manual', 'sc_modeManual', mode === 'manual', false) + '</div>' +
    scNote(esc(T(doc ? 'sc_modeNote' : 'sc_noStock')));
  if (doc && mode === 'stock') h += scPickerHtml(doc);
  h += '</div>';
  v.insertAdjacentHTML('afterbegin', h);
  const bar = $('sc-bar');
  scBind(bar);
  if (mode === 'stock') scLockTable(v);
}

function scLockTable(v) {
  const why = T('sc_lockedWhy');
  for (const el of v.querySelectorAll('#st tr[data-id] [data-k]')) {
    const k = el.getAttribute('data-k');
    if (k === 'w' || k === 'h' || k === 'qty' || k === 'material_id') {
      el.disabled = true;
      el.title = why;
    }
  }
  for (const b of v.querySelectorAll('[data-action="addSheet"], [data-action="delType"]')) b.classList.add('hide');
  const table = v.querySelector('#st');
  const wrap = table && table.closest('.scroll');
  if (wrap) wrap.insertAdjacentHTML('beforebegin', '<div class="note" id="sc-locked">' + ico('lock') + ' ' + esc(why) + '</div>');
}

/** The picker changed: the slab types follow it and the screen is drawn again. */
function scRebuild() {
  scBuildSheets();
  renderSheets();
}

async function scToStock() {
  if (scMode() === 'stock') return;
  if (S.sheets.some((s) => num(s.w) > 0) && !(await ask(T('sc_switchBackQ')))) return;
  S.stockMode = 'stock';
  S.stockModeUser = true;
  scRebuild();
}

async function scToManual() {
  if (scMode() === 'manual') return;
  if (S.sheets.some((s) => s.stock_ref) && !(await ask(T('sc_switchQ')))) return;
  S.stockMode = 'manual';
  S.stockModeUser = true;
  S.sheets = S.sheets.filter((s) => !s.stock_ref && num(s.w) > 0);
  if (!S.sheets.length) S.sheets.push(shNewType());
  scEmptySel();
  invalidate();
  save();
  renderSheets();
}

function scBind(bar) {
  if (!bar) return;
  bar.addEventListener('click', (e) => {
    const b = e.target.closest && e.target.closest('button[data-sc]');
    if (!b || b.disabled) return;
    const act = b.getAttribute('data-sc');
    const doc = scDoc();
    const sel = scEnsureSel();
    if (act === 'mode-stock') {
      scToStock();
      return;
    }
    if (act === 'mode-manual') {
      scToManual();
      return;
    }
    if (!doc) return;
    if (act === 'off-more') {
      sel.showAllOff = true;
      save();
      renderSheets();
      return;
    }
    if (act === 'off-all') sel.offcuts = scPickOffs(doc, sel).map((o) => o.code);
    else if (act === 'off-none') sel.offcuts = [];
    else if (act === 'lot-all') {
      sel.lots = {};
      for (const l of scPickLots(doc, sel)) sel.lots[l.code] = scLotCap(l);
    } else if (act === 'lot-none') sel.lots = {};
    else return;
    scRebuild();
  });
  bar.addEventListener('change', (e) => {
    const el = e.target;
    const doc = scDoc();
    if (!doc || !el) return;
    const sel = scEnsureSel();
    if (el.id === 'sc-first') {
      S.settings.remnantsFirst = el.checked;
      invalidate();
      save();
      return;
    }
    if (el.id === 'sc-kind') {
      Object.assign(sel, { kind: el.value, material_id: '', thickness: null, lots: {}, offcuts: [] });
    } else if (el.id === 'sc-mat') {
      Object.assign(sel, { material_id: el.value, thickness: null, lots: {}, offcuts: [] });
      scPreselect(doc, sel);
    } else if (el.id === 'sc-thick') {
      Object.assign(sel, { thickness: el.value === '' ? null : scNum(el.value), lots: {}, offcuts: [] });
      scPreselect(doc, sel);
    } else if (el.hasAttribute('data-sc-off')) {
      const code = el.getAttribute('data-sc-off');
      sel.offcuts = sel.offcuts.filter((c) => c !== code);
      if (el.checked) sel.offcuts.push(code);
    } else if (el.hasAttribute('data-sc-lot')) {
      const code = el.getAttribute('data-sc-lot');
      const lot = scPickLots(doc, sel).find((l) => l.code === code);
      if (el.checked && lot) {
        const input = bar.querySelector('input[data-sc-qty="' + CSS.escape(code) + '"]');
        sel.lots[code] = scClampQty(input ? input.value : '', scLotCap(lot));
      } else {
        delete sel.lots[code];
      }
    } else if (el.hasAttribute('data-sc-qty')) {
      const code = el.getAttribute('data-sc-qty');
      const lot = scPickLots(doc, sel).find((l) => l.code === code);
      if (!lot || !Object.prototype.hasOwnProperty.call(sel.lots, code)) return;
      sel.lots[code] = scClampQty(el.value, scLotCap(lot));
    } else {
      return;
    }
    scRebuild();
  });
}

bvOn('sheets', 'stock-calc', scSheetsStep);

// A stock file that finishes loading while the slabs tab shows redraws it; a
// drawing fault never stops the loading.
bvOn('stock:loaded', 'stock-calc', () => {
  const v = typeof document !== 'undefined' ? $('v-sheets') : null;
  if (v && !v.classList.contains('hide')) bvQuiet(renderSheets);
});

// The slabs screen is drawn afresh each time its tab opens (the stock may
// have changed meanwhile); a drawing fault goes to the error box, never stops the click.
if (typeof document !== 'undefined') {
  const tab = document.querySelector('.tab[data-t="sheets"]');
  if (tab) tab.addEventListener('click', () => { bvQuiet(renderSheets); });
}

// ---- Result marks ----

/** How a result's slabs split: offcuts, defective lot slabs, full lot slabs; the codes used. */
function scUsage(res) {
  const out = { off: 0, def: 0, full: 0, offCodes: [], lots: new Map() };
  for (const L of res.layouts || []) {
    const t = scTypeOf(L.sheet);
    const ref = t && t.stock_ref;
    if (ref && ref.kind === 'offcut') {
      out.off += 1;
      if (!out.offCodes.includes(ref.code)) out.offCodes.push(ref.code);
    } else {
      if (((L.sheet && L.sheet.defects) || []).length) out.def += 1;
      else out.full += 1;
      if (ref && ref.kind === 'lot') out.lots.set(ref.code, (out.lots.get(ref.code) || 0) + 1);
    }
  }
  return out;
}

// Slabs of very different sizes drawn at one scale: each drawing takes the
// share of the width its length has of the longest, never below 35 %, and its
// piece captions keep about 3.5 mm on an 18 cm page.
// A card still to draw holds its slab's frame, so the longest counts already.
function scCommonScale(view, cards) {
  const svgs = [...view.querySelectorAll('.slab svg.sheet')];
  const widthOf = (svg) => (svg.viewBox && svg.viewBox.baseVal ? svg.viewBox.baseVal.width : 0);
  const max = Math.max(0, ...svgs.map(widthOf));
  if (!(max > 0)) return;
  for (const svg of cards ? svgs.filter((s) => cards.some((c) => c.contains(s))) : svgs) {
    const w = widthOf(svg);
    const share = Math.max(0.35, w / max);
    const wrap = svg.closest('.sheetwrap') || svg.parentNode;
    wrap.style.width = Math.round(share * 10000) / 100 + '%';
    wrap.style.marginInline = 'auto';
    const cap = Math.round(w / (51.4 * share) * 100) / 100;
    for (const t of svg.querySelectorAll('text[text-anchor="middle"]')) {
      const fw = t.getAttribute('font-weight');
      if (fw !== '700' && fw !== 'bold') continue;
      if (parseFloat(t.getAttribute('font-size')) > cap) t.setAttribute('font-size', String(cap));
    }
  }
}

function scStatCard(value, key) {
  return '<div class="stat s-main" data-sc-stat="' + key + '"><b><bdi dir="ltr" class="k-num">' + esc(value) + '</bdi></b><span>' + esc(T(key)) + '</span></div>';
}

function scResultStep() {
  const view = $('v-result');
  const res = typeof RESULT !== 'undefined' ? RESULT : null;
  if (!view || !res || res.error || !Array.isArray(res.layouts)) return;
  const fromStock = (S.sheets || []).some((s) => s && s.stock_ref);
  document.body.classList.toggle('stock-run', fromStock);
  view.querySelectorAll('#sc-box').forEach((el) => el.remove());
  if (!fromStock) {
    const sum = view.querySelector('.sumtab');
    const box = '<div class="box" id="sc-box">' + scNote(esc(T('sc_manualTag'))) + '</div>';
    const at = sum && sum.closest('.box');
    if (at) at.insertAdjacentHTML('afterend', box);
    else view.insertAdjacentHTML('beforeend', box);
    return;
  }
  scCommonScale(view);
  const u = scUsage(res);
  const counts = [['sc_slabsUsed', u.full], ['sc_defSlabsUsed', u.def], ['sc_offcutsUsedN', u.off]].filter((c) => c[1] !== 0);
  const firstStat = view.querySelector('.stats > .stat');
  if (firstStat) firstStat.insertAdjacentHTML('afterend', counts.map(([k, n]) => scStatCard(String(n), k)).join(''));
  const firstRow = view.querySelector('.sumtab tbody tr');
  if (firstRow) {
    firstRow.insertAdjacentHTML('afterend', counts.map(([k, n]) => '<tr data-sc-row="' + k + '"><td>' + esc(T(k)) +
      '</td><td><bdi dir="ltr" class="k-num">' + n + '</bdi></td></tr>').join(''));
  }
  const usedOff = new Set(u.offCodes);
  const unused = (S.sheets || []).filter((s) => s.stock_ref && s.stock_ref.kind === 'offcut' && !usedOff.has(s.stock_ref.code))
    .map((s) => s.stock_ref.code);
  const codes = (list) => list.map((c) => '<code dir="ltr">' + esc(c) + '</code>').join(' · ');
  const lotSlabs = [...u.lots.values()].reduce((t, n) => t + n, 0);
  const lotText = [...u.lots].map(([c, n]) => ltr(c + ' × ' + n)).join(' · ');
  const line = (key, body) => '<div class="prow"><span>' + esc(T(key)) + '</span><span>' + body + '</span></div>';
  const box = '<div class="box" id="sc-box"><h3>' + esc(T('sc_resultTitle')) + '</h3>' +
    line('sc_usedOffcuts', '<b><bdi>' + u.offCodes.length + '</bdi></b>' + (u.offCodes.length ? ' · ' + codes(u.offCodes) : '')) +
    line('sc_usedSlabs', '<b><bdi>' + lotSlabs + '</bdi></b>' + (lotText ? ' · ' + lotText : '')) +
    line('sc_unused', unused.length ? codes(unused) : '—') + '</div>';
  const sum = view.querySelector('.sumtab');
  const at = sum && sum.closest('.box');
  if (at) at.insertAdjacentHTML('afterend', box);
  else view.insertAdjacentHTML('beforeend', box);
}

bvOn('result', 'stock-calc', scResultStep);

/** Pattern cards the result screen drew after the rest, as they came into view. @param {Element[]} cards */
function scLateCards(cards) {
  const view = $('v-result');
  if (view && document.body.classList.contains('stock-run')) scCommonScale(view, cards);
}

// Printing a run from stock: cards flow on without forced page breaks, none
// split, the first on a new page; drawings at most 120 mm high.
if (typeof document !== 'undefined' && document.head) {
  const st = document.createElement('style');
  st.id = 'sc-print';
  st.textContent = '@media print{body.stock-run .slab,body.stock-run .slab:nth-child(odd of .slab){break-before:auto;page-break-before:auto;' +
    'break-inside:avoid;page-break-inside:avoid}body.stock-run .slab:nth-child(1 of .slab){break-before:page;page-break-before:always}' +
    'body.stock-run svg.sheet{max-height:120mm}}';
  document.head.appendChild(st);
}
