// The defect editor: one numbered slab of a type at its true proportions on
// a 5 cm grid. The operator marks the squares a flaw covers, or types a
// region straight from the tape measure.

const DEF_ZOOMS = [1, 1.5, 2, 3, 4, 6, 8];
/** Cells closer than this to a defect's edge still count as inside it. */
const DEF_TOL = 1e-6;
/** Above this share of the slab the editor asks before storing the defects. */
const DEF_BIG = 0.4;
/** A finger must travel this far (px) before a touch becomes a stroke. */
const DEF_TOUCH_SLOP = 6;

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
