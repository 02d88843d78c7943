// Slabs screen and the defect editor.
//
// A defect belongs to one numbered slab of a type. The editor shows that slab
// at its true proportions on a 5 cm grid: the operator marks the squares the
// flaw covers, or types a region straight from the tape measure.

const DEF_ZOOMS = [1, 1.5, 2, 3, 4, 6, 8];
/** Cells closer than this to a defect's edge still count as inside it. */
const DEF_TOL = 1e-6;
/** Above this share of the slab the editor asks before storing the defects. */
const DEF_BIG = 0.4;
/** A finger must travel this far (px) before a touch becomes a stroke. */
const DEF_TOUCH_SLOP = 6;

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
  if (typeof skMatOpts !== 'function') return [];
  return skMatOpts(false);
}

/**
 * The editor grid of a slab: full 5 cm cells plus one narrower last column
 * or row where the size is not a multiple of 5 cm.
 * @param {number} W slab length, project unit
 * @param {number} H slab width, project unit
 */
function defGrid(W, H) {
  const G = 5 * UF();
  const axis = (len) => {
    const full = Math.floor(len / G + 1e-9);
    const rest = Math.round((len - full * G) * 1e4) / 1e4;
    const n = full + (rest > 1e-6 ? 1 : 0);
    return { n, full, rest, start: (i) => i * G, size: (i) => (i >= full ? rest : G) };
  };
  const c = axis(W);
  const r = axis(H);
  return {
    G, W, H, cols: c.n, rows: r.n, narrow: c.n > c.full || r.n > r.full,
    cx: c.start, cw: c.size, cy: r.start, ch: r.size,
  };
}

/**
 * Merges the selected grid cells into rectangles: runs of cells per row, each
 * run grown downward over runs with exactly the same columns.
 * @param {Iterable<string>} sel cell names "r,c"
 * @param {number} cols @param {number} rows
 * @param {(c:number)=>number} cx column start @param {(r:number)=>number} cy row start
 * @param {(c:number)=>number} cw column width @param {(r:number)=>number} ch row height
 * @returns {{x:number,y:number,w:number,h:number}[]}
 */
function rectsFromSel(sel, cols, rows, cx, cy, cw, ch) {
  const on = new Uint8Array(cols * rows);
  for (const k of sel) {
    const [r, c] = String(k).split(',').map(Number);
    if (r >= 0 && r < rows && c >= 0 && c < cols) on[r * cols + c] = 1;
  }
  const runs = [];
  const byRow = [];
  for (let r = 0; r < rows; r++) {
    byRow.push([]);
    for (let c = 0; c < cols; c++) {
      if (!on[r * cols + c]) continue;
      const a = c;
      while (c + 1 < cols && on[r * cols + c + 1]) c++;
      const run = { r, a, b: c, taken: false };
      runs.push(run);
      byRow[r].push(run);
    }
  }
  const out = [];
  for (const run of runs) {
    if (run.taken) continue;
    run.taken = true;
    let last = run.r;
    for (;;) {
      const next = (byRow[last + 1] || []).find((o) => !o.taken && o.a === run.a && o.b === run.b);
      if (!next) break;
      next.taken = true;
      last++;
    }
    const x = cx(run.a);
    const y = cy(run.r);
    out.push({ x: r2(x), y: r2(y), w: r2(cx(run.b) + cw(run.b) - x), h: r2(cy(last) + ch(last) - y) });
  }
  return out;
}

/**
 * Splits a slab's stored defects into grid cells and exact regions: a defect
 * that is exactly a set of whole cells opens as those cells, anything else
 * (drawn off the grid, typed, made in the other unit) stays as it was typed.
 */
function defSplit(grid, defects) {
  const sel = new Set();
  const exact = [];
  for (const d of defects) {
    const x = num(d.x), y = num(d.y), w = num(d.w), h = num(d.h);
    const cells = [];
    let area = 0;
    for (let r = 0; r < grid.rows; r++) {
      const y0 = grid.cy(r), y1 = y0 + grid.ch(r);
      if (y0 < y - DEF_TOL || y1 > y + h + DEF_TOL) continue;
      for (let c = 0; c < grid.cols; c++) {
        const x0 = grid.cx(c), x1 = x0 + grid.cw(c);
        if (x0 < x - DEF_TOL || x1 > x + w + DEF_TOL) continue;
        cells.push(r + ',' + c);
        area += (x1 - x0) * (y1 - y0);
      }
    }
    if (cells.length && Math.abs(area - w * h) <= 1e-4) cells.forEach((k) => sel.add(k));
    else exact.push({ x, y, w, h });
  }
  return { sel, exact };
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
    fromStock = typeof scMode === 'function' && scMode() === 'stock';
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

// ---- The defect editor ----

/** Reads a tape-measure field: Arabic-Indic and Persian digits, Arabic marks. */
function defNumOf(text) {
  const t = latinNum(text);
  if (t === '') return NaN;
  const n = Number(t);
  return Number.isFinite(n) ? n : NaN;
}

/**
 * Opens the defect editor for one slab of a type.
 * @param {object} s slab type (SheetRow)
 * @param {number} slabNo the slab's number inside its type
 */
function drawDefect(s, slabNo) {
  const W = num(s.w), H = num(s.h);
  if (!(W > 0 && H > 0)) {
    say(TC('needSheet'));
    return;
  }
  const no = Number.isFinite(slabNo) ? slabNo : 1;
  const grid = defGrid(W, H);
  const mine = (s.defects || []).filter((d) => defSlabNo(d) === no);
  const split = defSplit(grid, mine);
  const ed = {
    s, no, grid, W, H, sel: split.sel, exact: split.exact, zoom: 1,
    ptrs: new Map(), stroke: null, pinch: null, open: true,
  };
  const uf = UF();
  // Margins around the slab hold the ruler; they follow the unit so a
  // millimetre slab looks the same as the same slab in centimetres.
  ed.m = { l: 30 * uf, t: 22 * uf, r: 22 * uf, b: 8 * uf };
  ed.vw = W + ed.m.l + ed.m.r;
  ed.vh = H + ed.m.t + ed.m.b;
  ed.fs = Math.max(W, H) / 52;
  ed.lw = Math.max(W, H) / 900;

  modalTake(() => defClose(ed));
  modalShow(defEditorHTML(ed));
  ed.root = $('modalBody').querySelector('.defed');
  ed.view = $('gview');
  ed.svg = $('gsvg');
  ed.svg.innerHTML = defBaseSVG(ed) + '<g id="gregs"></g>';
  ed.regs = $('gregs');
  defPaint(ed);
  defBind(ed);
}

/** The zoom captions are shared with the pattern drawings; this screen's own words stand in until those exist. */
function defZoomT(key) {
  return Object.prototype.hasOwnProperty.call(STR.en, key) ? T(key) : T('defZ_' + key);
}

function defEditorHTML(ed) {
  const u = esc(UL());
  const cell = (UF() === 10 ? '50' : '5') + ' ' + UL();
  const numIn = (id, key) => `<div class="fld"><label for="${id}">${esc(T(key))}</label>` +
    `<span style="display:flex;align-items:center;gap:5px"><input id="${id}" type="text" inputmode="decimal" ` +
    `autocomplete="off" dir="ltr"><span class="hint">${u}</span></span></div>`;
  // The modal box is centred with a transform, which would pin the
  // full-window editor of a phone inside the box: drop it while the editor shows.
  return '<style>@media (max-width:640px){#modalBox:has(.defed){transform:none;inset:0;width:auto;max-height:none;' +
    'padding:0;border:0;border-radius:0}}</style><div class="defed">' +
    `<h3>${esc(T('defTitle'))}${ed.no} — ${esc(T('defSize'))} <bdi dir="ltr" class="k-num">${shN(ed.W)} × ${shN(ed.H)}</bdi> ${u}</h3>` +
    `<div class="note">${esc(TF('defHint1', { g: cell }))} <b style="color:var(--acc)">${esc(T('defHint2'))}</b> ${esc(T('defHint3'))}` +
    (ed.grid.narrow ? ` <b>${esc(T('defHint4'))}</b>` : '') + ` <b>${esc(T('defTouch'))}</b></div>` +
    '<div class="defbar" style="width:max-content;max-width:100%">' +
    `<button type="button" class="mini ic" data-g="zoomOut" title="${esc(defZoomT('zoomOut'))}" aria-label="${esc(defZoomT('zoomOut'))}">${ico('minus')}</button>` +
    '<span class="zval" id="gzval">100%</span>' +
    `<button type="button" class="mini ic" data-g="zoomIn" title="${esc(defZoomT('zoomIn'))}" aria-label="${esc(defZoomT('zoomIn'))}">${ico('plus')}</button>` +
    `<button type="button" class="mini" data-g="zoomReset">${ico('scan')} ${esc(defZoomT('zoomReset'))}</button></div>` +
    '<div class="gview" id="gview" dir="ltr">' +
    `<svg id="gsvg" xmlns="http://www.w3.org/2000/svg" viewBox="${-ed.m.l} ${-ed.m.t} ${ed.vw} ${ed.vh}" ` +
    'style="width:100%;height:auto;display:block;cursor:crosshair;touch-action:none;user-select:none"></svg></div>' +
    `<div class="defnum" style="display:flex;flex-wrap:wrap;gap:8px 12px;align-items:flex-end;margin-top:10px">` +
    `<div style="flex-basis:100%;font-weight:600">${esc(T('defNumT'))}</div>` +
    numIn('gnx', 'defNumX') + numIn('gny', 'defNumY') + numIn('gnw', 'defNumW') + numIn('gnh', 'defNumH') +
    `<button type="button" class="g" data-g="numAdd">${ico('plus')} ${esc(T('defNumAdd'))}</button></div>` +
    '<div id="gerr" class="warn hide" role="alert"></div>' +
    '<div id="ginfo" class="note"></div>' +
    '<div class="toolbar">' +
    `<button type="button" id="gOk" data-g="apply">${esc(T('ok'))}</button>` +
    `<button type="button" class="g" data-g="clear">${ico('eraser')} ${esc(T('clearAllBtn'))}</button>` +
    `<button type="button" class="g" data-g="cancel">${esc(T('cancel'))}</button></div></div>`;
}

/** The slab, its grid and its ruler: drawn once per opening. */
function defBaseSVG(ed) {
  const th = svgTheme();
  const { W, H, grid, fs, lw } = ed;
  const step = 50 * UF();
  const parts = [];
  parts.push(`<rect x="0" y="0" width="${W}" height="${H}" fill="${th.free}" stroke="${th.edge}" stroke-width="${3 * lw}"/>`);
  let d = '';
  for (let c = 1; c < grid.cols; c++) d += `M${grid.cx(c)} 0V${H}`;
  for (let r = 1; r < grid.rows; r++) d += `M0 ${grid.cy(r)}H${W}`;
  parts.push(`<path d="${d}" stroke="${th.ink}" stroke-width="${lw}" stroke-opacity="0.35" fill="none"/>`);
  const txt = (x, y, s, extra) => `<text x="${x}" y="${y}" font-size="${fs}" fill="${th.ink}" ${extra || ''}>${s}</text>`;
  let rd = '';
  for (let v = step; v <= W * 0.94; v += step) {
    rd += `M${v} ${-fs * 0.45}V${H}`;
    parts.push(txt(v, -fs * 0.7, shN(v), 'text-anchor="middle"'));
  }
  for (let v = step; v <= H * 0.91; v += step) {
    rd += `M${-fs * 0.45} ${v}H${W}`;
    parts.push(txt(-fs * 0.7, v + fs * 0.35, shN(v), 'text-anchor="end"'));
  }
  if (rd) parts.push(`<path d="${rd}" stroke="${th.ink}" stroke-width="${2 * lw}" stroke-opacity="0.45" fill="none"/>`);
  parts.push(txt(-fs * 0.7, -fs * 0.7, '0', 'text-anchor="end"'));
  const acc = `font-weight="bold" fill="${th.acc}"`;
  parts.push(`<text x="${W}" y="${-fs * 0.7}" font-size="${fs}" text-anchor="end" ${acc}>${shN(W)}</text>`);
  parts.push(`<text x="${-fs * 0.7}" y="${H}" font-size="${fs}" text-anchor="end" ${acc}>${shN(H)}</text>`);
  return parts.join('');
}

/** Merged grid regions first, then the exact ones, in the order they are stored. */
function defRegions(ed) {
  const g = ed.grid;
  const cells = rectsFromSel(ed.sel, g.cols, g.rows, g.cx, g.cy, g.cw, g.ch).map((r) => Object.assign(r, { exact: -1 }));
  return cells.concat(ed.exact.map((r, i) => Object.assign({}, r, { exact: i })));
}

function defPaint(ed) {
  const th = svgTheme();
  const { fs, lw } = ed;
  const regs = defRegions(ed);
  ed.regs.innerHTML = regs.map((r, i) => {
    const dash = r.exact >= 0 ? ` stroke-dasharray="${6 * lw} ${4 * lw}"` : '';
    let s = `<rect x="${r.x}" y="${r.y}" width="${r.w}" height="${r.h}" fill="${th.def}" stroke="${th.defS}" stroke-width="${2 * lw}"${dash}/>`;
    const size = Math.min(0.55 * r.h, r.w / 2.2);
    if (size > fs / 2) {
      s += `<text x="${r.x + r.w / 2}" y="${r.y + r.h / 2}" font-size="${size}" text-anchor="middle" dominant-baseline="central" ` +
        `fill="${th.defS}" font-weight="bold">#${i + 1}</text>`;
    }
    return s;
  }).join('');
  defInfo(ed, regs);
}

function defInfo(ed, regs) {
  const box = $('ginfo');
  if (!box) return;
  if (!regs.length) {
    box.textContent = T('defNone');
    return;
  }
  box.innerHTML = `<b>${regs.length} ${esc(T('defRegions'))}:</b> ` + regs.map((r, i) => {
    let s = `<span class="defreg"><b>#${i + 1}</b> <bdi dir="ltr" class="k-num">${esc(T('coordX'))}${shN(r.x)} ${esc(T('coordY'))}${shN(r.y)} ` +
      `(${shN(r.w)}×${shN(r.h)})</bdi>`;
    if (r.exact >= 0) {
      s += ` · ${esc(T('defExact'))} <button type="button" class="mini ic del" data-g="delExact" data-i="${r.exact}" ` +
        `title="${esc(T('delSlabDefects'))}" aria-label="${esc(T('delSlabDefects'))}">${ico('x')}</button>`;
    }
    return s + '</span>';
  }).join(' · ');
}

// ---- Zoom ----

/** The share of the drawing under a point of the frame (px from the frame's corner). */
function defFrac(ed, ax, ay) {
  const v = ed.view;
  return {
    fx: (v.scrollLeft + ax) / Math.max(1, ed.svg.clientWidth),
    fy: (v.scrollTop + ay) / Math.max(1, ed.svg.clientHeight),
  };
}

function defSetZoom(ed, z, ax, ay, frac) {
  const v = ed.view;
  const f = frac || defFrac(ed, ax, ay);
  ed.zoom = Math.min(8, Math.max(1, z));
  ed.svg.style.width = (ed.zoom * 100) + '%';
  $('gzval').textContent = Math.round(ed.zoom * 100) + '%';
  v.scrollLeft = Math.max(0, f.fx * ed.svg.clientWidth - ax);
  v.scrollTop = Math.max(0, f.fy * ed.svg.clientHeight - ay);
}

function defZoomStep(ed, up) {
  const z = ed.zoom;
  const next = up ? (DEF_ZOOMS.find((s) => s > z + 1e-9) || 8)
    : ([...DEF_ZOOMS].reverse().find((s) => s < z - 1e-9) || 1);
  defSetZoom(ed, next, ed.view.clientWidth / 2, ed.view.clientHeight / 2);
}

// ---- Marking with the pointer ----

/** The cell under a pointer, or null outside the slab. */
function defCellAt(ed, clientX, clientY) {
  const b = ed.svg.getBoundingClientRect();
  if (!b.width || !b.height) return null;
  const x = (clientX - b.left) / b.width * ed.vw - ed.m.l;
  const y = (clientY - b.top) / b.height * ed.vh - ed.m.t;
  return defCellOf(ed, x, y);
}

function defCellOf(ed, x, y) {
  const g = ed.grid;
  if (x < 0 || y < 0 || x > ed.W || y > ed.H) return null;
  const c = Math.min(g.cols - 1, Math.floor(x / g.G));
  const r = Math.min(g.rows - 1, Math.floor(y / g.G));
  return r + ',' + c;
}

function defSetCell(ed, cell) {
  if (!cell || !ed.stroke) return;
  if (ed.sel.has(cell) === ed.stroke.mark) return;
  if (ed.stroke.mark) ed.sel.add(cell);
  else ed.sel.delete(cell);
  ed.stroke.dirty = true;
}

function defStartStroke(ed, id, cell) {
  ed.stroke = { id, mark: !ed.sel.has(cell), before: new Set(ed.sel), started: true, last: null };
  defSetCell(ed, cell);
}

/** Sets every cell on the line from the previous pointer position to this one. */
function defStrokeTo(ed, clientX, clientY) {
  const st = ed.stroke;
  const last = st.last || { x: clientX, y: clientY };
  const b = ed.svg.getBoundingClientRect();
  const px = b.width / ed.vw * ed.grid.G;
  const n = Math.max(1, Math.ceil(Math.hypot(clientX - last.x, clientY - last.y) / Math.max(1, px / 2)));
  for (let i = 1; i <= n; i++) {
    defSetCell(ed, defCellAt(ed, last.x + (clientX - last.x) * i / n, last.y + (clientY - last.y) * i / n));
  }
  st.last = { x: clientX, y: clientY };
}

function defFlush(ed) {
  if (ed.stroke && ed.stroke.dirty) {
    ed.stroke.dirty = false;
    defPaint(ed);
  }
}

function defPinchState(ed) {
  const [a, b] = [...ed.ptrs.values()];
  const fr = ed.view.getBoundingClientRect();
  return {
    d: Math.hypot(a.x - b.x, a.y - b.y) || 1,
    mx: (a.x + b.x) / 2 - fr.left,
    my: (a.y + b.y) / 2 - fr.top,
  };
}

function defDown(ed, e) {
  if (ed.ptrs.size >= 2) return;
  ed.ptrs.set(e.pointerId, { x: e.clientX, y: e.clientY, type: e.pointerType });
  try { ed.svg.setPointerCapture(e.pointerId); } catch (_) { /* the pointer may already be gone */ }
  e.preventDefault();
  if (ed.ptrs.size === 2) {
    // A second finger: undo what this stroke marked and move/zoom instead.
    if (ed.stroke && ed.stroke.started) {
      ed.sel = ed.stroke.before;
      defPaint(ed);
    }
    ed.stroke = null;
    const p = defPinchState(ed);
    ed.pinch = { d0: p.d, z0: ed.zoom, frac: defFrac(ed, p.mx, p.my) };
    return;
  }
  const cell = defCellAt(ed, e.clientX, e.clientY);
  if (e.pointerType === 'touch') {
    ed.stroke = { id: e.pointerId, started: false, x0: e.clientX, y0: e.clientY, cell0: cell };
    return;
  }
  if (e.button !== 0 || !cell) return;
  defStartStroke(ed, e.pointerId, cell);
  ed.stroke.last = { x: e.clientX, y: e.clientY };
  defFlush(ed);
}

function defMove(ed, e) {
  const p = ed.ptrs.get(e.pointerId);
  if (!p) return;
  p.x = e.clientX;
  p.y = e.clientY;
  if (ed.pinch && ed.ptrs.size === 2) {
    const q = defPinchState(ed);
    defSetZoom(ed, ed.pinch.z0 * q.d / ed.pinch.d0, q.mx, q.my, ed.pinch.frac);
    return;
  }
  const st = ed.stroke;
  if (!st || st.id !== e.pointerId) return;
  if (!st.started) {
    if (Math.hypot(e.clientX - st.x0, e.clientY - st.y0) < DEF_TOUCH_SLOP) return;
    const first = st.cell0 || defCellAt(ed, e.clientX, e.clientY);
    if (!first) return;
    defStartStroke(ed, e.pointerId, first);
    ed.stroke.last = { x: st.x0, y: st.y0 };
  }
  defStrokeTo(ed, e.clientX, e.clientY);
  defFlush(ed);
}

function defUp(ed, e, cancelled) {
  if (!ed.ptrs.has(e.pointerId)) return;
  ed.ptrs.delete(e.pointerId);
  const st = ed.stroke;
  if (st && st.id === e.pointerId && !st.started && !cancelled && st.cell0) {
    // A tap marks or clears one square.
    defStartStroke(ed, e.pointerId, st.cell0);
    defFlush(ed);
  }
  if (ed.ptrs.size < 2) ed.pinch = null;
  if (st && st.id === e.pointerId) ed.stroke = null;
  if (!ed.ptrs.size) ed.stroke = null;
}

// ---- Wiring and finishing ----

function defBind(ed) {
  const svg = ed.svg;
  svg.addEventListener('pointerdown', (e) => defDown(ed, e));
  svg.addEventListener('pointermove', (e) => defMove(ed, e));
  svg.addEventListener('pointerup', (e) => defUp(ed, e, false));
  svg.addEventListener('pointercancel', (e) => defUp(ed, e, true));
  svg.addEventListener('lostpointercapture', (e) => defUp(ed, e, true));
  ed.view.addEventListener('wheel', (e) => {
    if (!e.ctrlKey) return;
    e.preventDefault();
    const fr = ed.view.getBoundingClientRect();
    defSetZoom(ed, ed.zoom * (e.deltaY < 0 ? 1.25 : 0.8), e.clientX - fr.left, e.clientY - fr.top);
  }, { passive: false });
  ed.root.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && e.target.closest('.defnum')) {
      e.preventDefault();
      defAddNumbers(ed);
    }
  });
  ed.root.addEventListener('click', (e) => {
    const b = e.target.closest('[data-g]');
    if (!b) return;
    const act = b.dataset.g;
    if (act === 'zoomIn') defZoomStep(ed, true);
    else if (act === 'zoomOut') defZoomStep(ed, false);
    else if (act === 'zoomReset') defSetZoom(ed, 1, ed.view.clientWidth / 2, ed.view.clientHeight / 2);
    else if (act === 'numAdd') defAddNumbers(ed);
    else if (act === 'delExact') {
      ed.exact.splice(Number(b.dataset.i), 1);
      defPaint(ed);
    } else if (act === 'clear') {
      ed.sel = new Set();
      ed.exact = [];
      defPaint(ed);
    } else if (act === 'cancel') modalClose();
    else if (act === 'apply') defApply(ed);
  });
}

function defAddNumbers(ed) {
  const ids = ['gnx', 'gny', 'gnw', 'gnh'];
  const [x, y, w, h] = ids.map((id) => defNumOf($(id).value));
  const err = $('gerr');
  const ok = [x, y, w, h].every(Number.isFinite) && x >= 0 && y >= 0 && w > 0 && h > 0 &&
    x + w <= ed.W + 1e-6 && y + h <= ed.H + 1e-6;
  if (!ok) {
    err.textContent = TF('defNumBad', { w: shN(ed.W), h: shN(ed.H), u: UL() });
    err.classList.remove('hide');
    return;
  }
  err.classList.add('hide');
  ed.exact.push({ x, y, w, h });
  ids.forEach((id) => { $(id).value = ''; });
  $('gnx').focus();
  defPaint(ed);
}

async function defApply(ed) {
  const regs = defRegions(ed).map(({ x, y, w, h }) => ({ x, y, w, h }));
  const cover = regs.reduce((t, r) => t + r.w * r.h, 0) / (ed.W * ed.H);
  if (cover > DEF_BIG) {
    const msg = TF('defBig', { p: Math.round(cover * 100) + PCT() }) + '\n\n' + T('defBigQ');
    if (!(await ask(msg))) return;
    if (!ed.open) return;
  }
  const s = ed.s;
  s.defects = (s.defects || []).filter((d) => defSlabNo(d) !== ed.no)
    .concat(regs.map((r) => ({ slabNo: ed.no, x: r.x, y: r.y, w: r.w, h: r.h })));
  modalClose();
  invalidate();
  renderSheets();
  save();
}

/** The editor lost the modal (closed, cancelled or displaced): forget its pointers. */
function defClose(ed) {
  ed.open = false;
  ed.ptrs.clear();
  ed.stroke = null;
  ed.pinch = null;
  const m = $('modal');
  if (m && ed.root && ed.root.isConnected) m.classList.add('hide');
}

// ---- Texts of this screen ----
