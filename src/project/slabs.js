// Slabs screen: the slab types of the project, their counts, prices and
// stock ties, and the lines of the numbered slabs that carry defects (a
// defect belongs to one numbered slab of a type).

/** A number as the screen shows it: at most 2 decimals, no trailing zeros. */
function shN(v) {
  const n = Math.round((+v || 0) * 100) / 100;
  return String(Object.is(n, -0) ? 0 : n);
}

const r2 = (v) => Math.round(v * 100) / 100;

/** The slab number a defect belongs to; an unreadable one counts as slab 1. */
function defSlabNo(d) {
  const n = parseInt(d && d.slabNo, 10);
  return Number.isFinite(n) ? n : 1;
}

/** The whole count of a slab type (0 when unreadable). */
function shCount(s) {
  const n = parseInt(s.qty, 10);
  return Number.isFinite(n) ? n : 0;
}

function shNewType() {
  return { id: uid('s'), label: '', w: 330 * UF(), h: 160 * UF(), qty: 1, cost: 0, enabled: true, defects: [] };
}

/** [id, name] pairs of the stock materials a slab type can be tied to. */
function shMaterials() {
  if (typeof STOCK === 'undefined' || !STOCK || STOCK.status !== 'ok') return [];
  return skMatOpts(false);
}

// ---- The slabs screen ----

function shTools(s) {
  return '<td class="rowbtns">' +
    `<button type="button" class="mini" data-action="defect" data-id="${esc(s.id)}">${ico('grid-3x3')} ${esc(T('defectSlab'))}</button>` +
    `<button type="button" class="mini ic del" data-action="delType" data-id="${esc(s.id)}" title="${esc(T('delType'))}" aria-label="${esc(T('delType'))}">${ico('trash-2')}</button>` +
    '</td>';
}

function shRow(s, mats) {
  const id = esc(s.id);
  const cur = s.material_id == null ? '' : String(s.material_id);
  const opts = [['', T('sk_sheetNoMaterial')]].concat(mats)
    .map(([v, l]) => `<option value="${esc(v)}"${String(v) === cur ? ' selected' : ''}>${esc(l)}</option>`).join('');
  return `<tr data-id="${id}">` +
    `<td><select data-k="material_id" aria-label="${esc(T('sk_sheetMaterial'))}">${opts}</select></td>` +
    `<td><input class="wnum" type="number" inputmode="decimal" step="0.1" min="0" data-k="w" value="${esc(s.w)}" aria-label="${esc(T('length'))}"></td>` +
    `<td><input class="wnum" type="number" inputmode="decimal" step="0.1" min="0" data-k="h" value="${esc(s.h)}" aria-label="${esc(T('width'))}"></td>` +
    `<td><input class="wqty" type="number" inputmode="numeric" step="1" min="1" data-k="qty" value="${esc(s.qty)}" aria-label="${esc(T('count'))}"></td>` +
    `<td><label class="chk"><input type="checkbox" data-k="enabled"${s.enabled ? ' checked' : ''} aria-label="${esc(T('available'))}"></label></td>` +
    shTools(s) + '</tr>';
}

/** One line per slab number of a type that carries defects. */
function shDefectRows(s) {
  const bySlab = new Map();
  for (const d of s.defects || []) {
    const n = defSlabNo(d);
    if (!bySlab.has(n)) bySlab.set(n, []);
    bySlab.get(n).push(d);
  }
  return [...bySlab.keys()].sort((a, b) => a - b).map((n) => {
    const list = bySlab.get(n);
    const area = list.reduce((t, d) => t + num(d.w) * num(d.h), 0);
    const sizes = list.map((d) => shN(num(d.w)) + '×' + shN(num(d.h))).join(T('listSep'));
    const id = esc(s.id);
    return `<tr class="defrow"><td colspan="5" style="white-space:normal">↳ ${esc(T('slabNo'))} <bdi dir="ltr" class="k-num">${n}</bdi> — ` +
      `<bdi dir="ltr" class="k-num">${list.length}</bdi> ${esc(T('defectAreas'))} · <bdi dir="ltr" class="k-num">${M2(area).toFixed(3)}</bdi> ${esc(UA())} ` +
      `(<bdi dir="ltr" class="k-num">${esc(sizes)}</bdi>)</td><td class="rowbtns">` +
      `<button type="button" class="mini" data-action="editDraw" data-id="${id}" data-no="${n}">${ico('pencil')} ${esc(T('editDraw'))}</button>` +
      `<button type="button" class="mini ic del" data-action="delSlab" data-id="${id}" data-no="${n}" title="${esc(T('delSlabDefects'))}" aria-label="${esc(T('delSlabDefects'))}">${ico('trash-2')}</button>` +
      '</td></tr>';
  }).join('');
}

/**
 * The slab types on screen: from stock, only those taken from stock, so a
 * typed size waiting for manual mode never shows as slabs to cut.
 * @returns {object[]}
 */
function shShown() {
  let fromStock = false;
  try {
    fromStock = scMode() === 'stock';
  } catch (e) {
    fromStock = false;
  }
  return fromStock ? S.sheets.filter((s) => s && s.stock_ref) : S.sheets;
}

function shSummary(shown) {
  let slabs = 0, area = 0;
  for (const s of shown) {
    if (!s.enabled) continue;
    const q = shCount(s);
    slabs += q;
    area += num(s.w) * num(s.h) * q;
  }
  let html = `<div class="sum"><b class="k-num">${slabs}</b> ${esc(T('availSlab'))} · <b class="k-num">${M2(area).toFixed(2)}</b> ${esc(UA())}</div>`;
  const zero = zeroSheetRows().filter((s) => shown.includes(s)).length;
  if (zero) html += `<div class="warn">${ico('triangle-alert')}<div>${esc(TF('zeroSheetNote', { n: zero }))}</div></div>`;
  return html;
}

/** Draws the slabs screen into v-sheets, then lets later files add to it. */
function renderSheets() {
  const v = $('v-sheets');
  if (!v) return;
  if (!Array.isArray(S.sheets)) S.sheets = [];
  const mats = shMaterials();
  const shown = shShown();
  const u = esc(UL());
  v.innerHTML = '<div class="box"><div class="scroll"><table id="st"><thead><tr>' +
    `<th>${esc(T('sk_sheetMaterial'))}</th><th>${esc(T('length'))} (${u})</th><th>${esc(T('width'))} (${u})</th>` +
    `<th>${esc(T('count'))}</th><th>${esc(T('available'))}</th><th></th></tr></thead><tbody>` +
    shown.map((s) => shRow(s, mats) + shDefectRows(s)).join('') +
    '</tbody></table></div>' +
    `<button type="button" class="g add" data-action="addSheet">${ico('plus')} ${esc(T('addSheet'))}</button>` +
    shSummary(shown) +
    `<div class="note"><b>${esc(T('defNote'))}</b> ${esc(T('defNote2'))}</div></div>`;
  shBind(v);
  bvRun('sheets');
}

function shFind(id) {
  return S.sheets.find((s) => String(s.id) === String(id));
}

// The view element outlives its drawings: its delegated handlers are bound once,
// or a click would run once per earlier drawing (two defect prompts).
let SH_BOUND = null;

function shBind(v) {
  if (SH_BOUND === v) return;
  SH_BOUND = v;
  const edit = (e) => {
    const el = e.target;
    const k = el.dataset && el.dataset.k;
    const tr = el.closest && el.closest('tr[data-id]');
    if (!k || !tr) return;
    const s = shFind(tr.dataset.id);
    if (!s) return;
    if (k === 'enabled') s.enabled = el.checked;
    else s[k] = el.value;
    if (k === 'w' || k === 'h') s.label = lblOf(s);
    invalidate();
    save();
  };
  // Typing changes the row in place; the table is never redrawn under the caret.
  v.addEventListener('input', (e) => { if (e.target.type !== 'checkbox' && e.target.tagName !== 'SELECT') edit(e); });
  v.addEventListener('change', (e) => { if (e.target.type === 'checkbox' || e.target.tagName === 'SELECT') edit(e); });
  v.addEventListener('click', (e) => {
    const b = e.target.closest && e.target.closest('button[data-action]');
    if (!b || !v.contains(b)) return;
    const act = b.dataset.action;
    if (act === 'addSheet') {
      S.sheets.push(shNewType());
      invalidate();
      renderSheets();
      save();
      return;
    }
    const s = shFind(b.dataset.id);
    if (!s) return;
    const no = parseInt(b.dataset.no, 10);
    if (act === 'delType') {
      S.sheets = S.sheets.filter((o) => o !== s);
      invalidate();
      renderSheets();
      save();
    } else if (act === 'defect') {
      shAskSlab(s);
    } else if (act === 'editDraw') {
      drawDefect(s, no);
    } else if (act === 'delSlab') {
      s.defects = (s.defects || []).filter((d) => defSlabNo(d) !== no);
      invalidate();
      renderSheets();
      save();
    }
  });
}

/** "Slab with defect": asks which slab of the type, proposing the first clean one. */
async function shAskSlab(s) {
  if (!(num(s.w) > 0 && num(s.h) > 0)) {
    say(TC('needSheet'));
    return;
  }
  const q = Math.max(1, shCount(s));
  const used = new Set((s.defects || []).map(defSlabNo));
  let prop = 1;
  while (used.has(prop) && prop < q) prop++;
  const ans = await askText(T('defSlabNo') + ' (1–' + q + '):', String(prop));
  if (ans == null) return;
  let n = parseInt(latinNum(ans), 10);
  if (!Number.isFinite(n)) n = 1;
  drawDefect(s, Math.min(q, Math.max(1, n)));
}

// ---- Texts of this screen ----
