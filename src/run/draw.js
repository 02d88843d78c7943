// Slab drawings, the cut-order list and cut counts. Each distinct pattern
// of a result becomes a card: title, figures, the slab drawn at true
// proportions (offcuts, waste, defects, pieces and, on a bridge saw, the
// operator's numbered cuts), a legend and the list the operator cuts by.
// Drawings are SVG in the project unit; one stroke unit (slab length / 300)
// scales every line, badge and hatch to the slab.

// The operator plan of a layout is worked out once and read by the card,
// its figures, the list and the result totals alike.
const DR_PLANS = new WeakMap();

// Hatch patterns need ids unique in the page, even when a card is drawn twice.
let DR_SEQ = 0;

const DR_STAGE_COLORS = { 1: '#DC2626', 2: '#2563EB' };
const DR_GREY = '#6B7280';
const DR_VIOLET = '#7C3AED';

// Numbers written into markup: rounded so the text stays short; the drawing is never finer than this.
function drN(v) {
  const n = +v;
  return Number.isFinite(n) ? String(Math.round(n * 10000) / 10000) : '0';
}

function drSaw() {
  return !(isJet());
}

/**
 * The operator's plan of a slab under the project's kerf and trim, kept
 * with the layout so every reader sees the same numbers.
 * @param {object} L layout @returns {object} CutPlan
 */
function drPlan(L) {
  const kerf = num(S.settings.kerf);
  const trim = num(S.settings.trim);
  const key = kerf + '|' + trim;
  const got = DR_PLANS.get(L);
  if (got && got.key === key) return got.plan;
  const plan = cutPlan(L, kerf, trim);
  DR_PLANS.set(L, { key, plan });
  return plan;
}

/**
 * Cut count and length of one slab: the operator plan's cuts on a bridge
 * saw, otherwise (waterjet, or no plan cuts) the engine's recorded cuts.
 * @param {object} L layout @returns {{n:number, len:number}}
 */
function cutStats(L) {
  if (drSaw()) {
    const P = drPlan(L);
    if (P && P.cuts && P.cuts.length) {
      let len = 0;
      for (const c of P.cuts) len += c.b - c.a;
      return { n: P.cuts.length, len };
    }
  }
  const r = realCuts(L);
  return { n: r.count, len: r.length };
}

/**
 * Cut count and length of a whole result: the one source for the card,
 * the summary and the orders board. @param {object} res @returns {{n:number, len:number}}
 */
function cutTotals(res) {
  let n = 0;
  let len = 0;
  for (const L of (res && res.layouts) || []) {
    const c = cutStats(L);
    n += c.n;
    len += c.len;
  }
  return { n, len };
}

/** @param {object} P CutPlan @returns {string} the stage warning of a plan */
function stageText(P) {
  if (P.kerfClash) return T('stgClash');
  if (!P.feasible) return T('stgNo');
  if (P.stages > 2) return TF('stgWarn', { n: P.stages });
  if (P.stages === 2) return T('stg2');
  if (P.stages === 1) return T('stg1');
  return T('stg0');
}

function drPlanWarn(P) {
  return !!(P && (P.kerfClash || !P.feasible));
}

// Lengths in the list: one decimal, a whole number without ".0", then the unit.
function drLen(v) {
  return (+v).toFixed(1).replace(/\.0$/, '') + ' ' + UL();
}

function drCutLine(c, s) {
  const along = c.v ? s.w < s.h : s.w >= s.h;
  const pos = TF(c.v ? 'planLeft' : 'planTop', { x: drLen(c.at) });
  return '<li><b>' + esc(c.no) + '</b> · ' + esc(T(along ? 'planAlong' : 'planAcross')) + ' · <bdi>' + esc(pos) +
    '</bdi> · <bdi>' + esc(TF('planLen', { l: drLen(c.b - c.a) })) + '</bdi></li>';
}

function drCutGroup(head, cuts, s) {
  if (!cuts.length) return '';
  // The cut's own number leads each line, so the list adds none of its own.
  return '<h4>' + esc(head) + '</h4><ul style="list-style:none;padding-inline-start:0">' + cuts.map((c) => drCutLine(c, s)).join('') + '</ul>';
}

/**
 * The operator's cut-order list: closed on screen, and left out of print
 * unless the project asks for it.
 * @param {object} P CutPlan @param {object} s the slab (Sheet) @returns {string}
 */
function planHTML(P, s) {
  const cuts = (P && P.cuts) || [];
  const of = (st) => cuts.filter((c) => c.stage === st);
  const printed = S.settings.hidePlanPrint === false;
  let body = drCutGroup(T('planEdge'), of(0), s);
  if (P.order === 'saw') {
    const one = of(1);
    const two = of(2);
    body += drCutGroup(T('planStage1'), one, s);
    if (one.length && two.length) body += '<p class="note">' + esc(T('planSep')) + '</p>';
    body += drCutGroup(T('planInside'), two, s);
  } else {
    let top = 0;
    for (const c of cuts) if (typeof c.stage === 'number' && c.stage > top) top = c.stage;
    for (let k = 1; k <= top; k++) {
      if (k > 1) body += '<p class="note">' + esc(T('planSep')) + '</p>';
      body += drCutGroup(TF('planStage', { n: k }) + ' — ' + T(k === 1 ? 'planStage1' : 'planStageN'), of(k), s);
    }
    body += drCutGroup(T('planTrim'), of('t'), s);
  }
  const warn = drPlanWarn(P) ? ' — <span class="stgtag warn">' + esc(stageText(P)) + '</span>' : '';
  return '<details class="cutplan' + (printed ? '' : ' noprint') + '"><summary>' + esc(T('planT')) + ' · ' +
    esc(TF('planN', { n: cuts.length })) + warn + '</summary>' + body + '</details>';
}

// The slab position of each member of a placement: a turned unit swaps
// every member's sizes and offsets.
function drMembers(p) {
  const u = p.unit || {};
  return (u.members || []).map((m) => ({
    m,
    x: p.x + (p.rot ? num(m.oy) : num(m.ox)),
    y: p.y + (p.rot ? num(m.ox) : num(m.oy)),
    w: p.rot ? num(m.h) : num(m.w),
    h: p.rot ? num(m.w) : num(m.h),
  }));
}

// An L member's notch on the slab, each side limited to the drawn size.
function drNotch(d, rot) {
  const m = d.m;
  if (m.shape !== 'L') return null;
  const nw = Math.min(Math.max(num(rot ? m.notchH : m.notchW), 0), d.w);
  const nh = Math.min(Math.max(num(rot ? m.notchW : m.notchH), 0), d.h);
  return nw > 1e-9 && nh > 1e-9 ? { nw, nh, left: !!rot } : null;
}

// The caption's area beside a piece's holes rather than over a sink: of the
// bands left, right, above and below each hole that no hole touches, the one
// giving the largest caption; the whole area when no hole is in it, or when
// no band holds a readable caption.
function drClearOfHoles(area, p, m, readable, size) {
  if (!(m.holes || []).length) return area;
  // A vein block's other members' holes lie outside this member's area.
  const holes = holeRects(p) || [];
  const x1 = area.x + area.w;
  const y1 = area.y + area.h;
  const meets = (a, h) => a.x < h.x + h.w - 1e-9 && h.x < a.x + a.w - 1e-9 && a.y < h.y + h.h - 1e-9 && h.y < a.y + a.h - 1e-9;
  if (!holes.some((h) => meets(area, h))) return area;
  let best = null;
  for (const h of holes) {
    const bands = [
      { x: area.x, y: area.y, w: h.x - area.x, h: area.h },
      { x: h.x + h.w, y: area.y, w: x1 - h.x - h.w, h: area.h },
      { x: area.x, y: area.y, w: area.w, h: h.y - area.y },
      { x: area.x, y: h.y + h.h, w: area.w, h: y1 - h.y - h.h },
    ];
    for (const b of bands) {
      if (!(b.w > 0 && b.h > 0) || holes.some((o) => meets(b, o)) || !readable(b)) continue;
      if (!best || size(b) > size(best)) best = b;
    }
  }
  return best || area;
}

// The piece row's note (its location), shortened to fit under the size.
function drNoteOf(m) {
  const row = pcRow(m.srcId);
  const raw = row ? row.note : m.note;
  const note = String(raw == null ? '' : raw).trim();
  return note.length > 14 ? note.slice(0, 13) + '…' : note;
}

// A caption's advance per character as a share of its font size (the
// drawing font's digits and "×" take 0.6 em, bold or not), and the share of
// its area's length it may fill: a narrow strip's size then stays inside
// the strip, smaller, and is left out once too small to read.
const DR_CHAR_EM = 0.6;
const DR_FILL = 0.9;

// The largest font size at which `text` fills at most DR_FILL of `len`.
function drFit(len, text) {
  return (DR_FILL * len) / (DR_CHAR_EM * Math.max(1, text.length));
}

function drText(x, y, size, fill, text, extra) {
  return '<text x="' + drN(x) + '" y="' + drN(y) + '" font-size="' + drN(size) + '" fill="' + esc(fill) +
    '" text-anchor="middle" dominant-baseline="central"' + (extra || '') + '>' + esc(text) + '</text>';
}

/**
 * One placed unit drawn member by member: fill, outline, size label, note,
 * and for a vein block its outline and vein line.
 * @param {object} p placement @param {number} sw stroke unit @param {object} theme svgTheme()
 * @returns {string}
 */
function pieceSVGBase(p, sw, theme) {
  const th = theme || svgTheme();
  let shapes = '';
  let texts = '';
  for (const d of drMembers(p)) {
    const m = d.m;
    const look = ' fill="' + esc(colorFor(m.srcId)) + '" fill-opacity="0.88" stroke="' + esc(th.ink) + '" stroke-width="' + drN(sw) + '"';
    const n = drNotch(d, p.rot);
    let area = { x: d.x, y: d.y, w: d.w, h: d.h };
    if (m.shape === 'circle') {
      shapes += '<ellipse cx="' + drN(d.x + d.w / 2) + '" cy="' + drN(d.y + d.h / 2) + '" rx="' + drN(d.w / 2) + '" ry="' + drN(d.h / 2) + '"' + look + '/>';
      area = { x: d.x + d.w * 0.14, y: d.y + d.h * 0.14, w: d.w * 0.72, h: d.h * 0.72 };
    } else if (n) {
      const x0 = d.x;
      const y0 = d.y;
      const x1 = d.x + d.w;
      const y1 = d.y + d.h;
      const pts = n.left ?
        [[x0, y0], [x1, y0], [x1, y1], [x0 + n.nw, y1], [x0 + n.nw, y1 - n.nh], [x0, y1 - n.nh]] :
        [[x0, y0], [x1, y0], [x1, y1 - n.nh], [x1 - n.nw, y1 - n.nh], [x1 - n.nw, y1], [x0, y1]];
      shapes += '<polygon points="' + pts.map((q) => drN(q[0]) + ',' + drN(q[1])).join(' ') + '"' + look + '/>';
      area = { x: d.x, y: d.y, w: d.w, h: d.h - n.nh };
    } else {
      shapes += '<rect x="' + drN(d.x) + '" y="' + drN(d.y) + '" width="' + drN(d.w) + '" height="' + drN(d.h) + '"' + look + '/>';
    }
    const label = m.w + '×' + m.h;
    const note = drNoteOf(m);
    const size = (a) => {
      const g = Math.min(0.42 * a.h, drFit(a.w, label));
      return note ? Math.min(g, 0.3 * a.h) : g;
    };
    area = drClearOfHoles(area, p, m, (a) => size(a) > 2.2 * sw, size);
    const f = size(area);
    if (!(f > 2.2 * sw)) continue;
    const cx = area.x + area.w / 2;
    const cy = area.y + area.h / 2;
    const f2 = note ? Math.min(0.72 * f, drFit(area.w, note)) : 0;
    if (note && f2 > 1.4 * sw) {
      texts += drText(cx, cy - 0.55 * f, f, th.ink, label, ' font-weight="700"');
      texts += drText(cx, cy + 0.95 * f2, f2, th.ink, note, ' fill-opacity="0.85"');
    } else {
      texts += drText(cx, cy, f, th.ink, label, ' font-weight="700"');
    }
  }
  const u = p.unit || {};
  if (u.kind === 'group') {
    shapes += '<rect x="' + drN(p.x) + '" y="' + drN(p.y) + '" width="' + drN(p.w) + '" height="' + drN(p.h) +
      '" fill="none" stroke="' + esc(th.acc) + '" stroke-width="' + drN(2.5 * sw) + '"/>';
    const vertical = (u.veinEdge || 'w') === 'w' ? !p.rot : !!p.rot;
    const line = vertical ?
      [p.x + p.w / 2, p.y, p.x + p.w / 2, p.y + p.h] : [p.x, p.y + p.h / 2, p.x + p.w, p.y + p.h / 2];
    shapes += '<line x1="' + drN(line[0]) + '" y1="' + drN(line[1]) + '" x2="' + drN(line[2]) + '" y2="' + drN(line[3]) +
      '" stroke="' + esc(th.acc) + '" stroke-width="' + drN(sw) + '" stroke-dasharray="' + drN(3 * sw) + ' ' + drN(3 * sw) +
      '" stroke-opacity="0.85"/>';
  }
  return '<g class="pc">' + shapes + texts + '</g>';
}

/**
 * One placed piece with what holes and edge work add to it.
 * @param {object} p placement @param {number} sw @param {object} theme @returns {string}
 */
function pieceSVG(p, sw, theme) {
  return bvFilter('piece-svg', pieceSVGBase(p, sw, theme), p, sw, theme);
}

function drUsable(r) {
  const minL = num(calcMinOff('minOffcutL'));
  const minW = num(calcMinOff('minOffcutW'));
  return Math.max(r.w, r.h) >= minL - 1e-9 && Math.min(r.w, r.h) >= minW - 1e-9;
}

/**
 * A storable offcut's size as text: the longer side first, one decimal each.
 * @param {number} w @param {number} h @returns {[string, string]}
 */
function offcutSize(w, h) {
  const f = (v) => (Number.isFinite(+v) ? (+v).toFixed(1) : (0).toFixed(1));
  return [f(Math.max(+w, +h)), f(Math.min(+w, +h))];
}

function drFree(r, usable, sw, th, hatch) {
  let out = '<rect x="' + drN(r.x) + '" y="' + drN(r.y) + '" width="' + drN(r.w) + '" height="' + drN(r.h) + '" fill="' +
    (usable ? esc(th.off) : 'url(#' + hatch + ')') + '" stroke="' + esc(usable ? th.offS : th.wasteS) + '" stroke-width="' + drN(sw) + '"/>';
  const label = (+r.w).toFixed(0) + '×' + (+r.h).toFixed(0);
  const short = Math.min(r.w, r.h);
  const cx = r.x + r.w / 2;
  const cy = r.y + r.h / 2;
  if (usable) {
    // Written as the offcut table writes it, so both name the same offcut.
    const size = offcutSize(r.w, r.h).join('×');
    if (r.w > 25 && r.h > 12) out += drText(cx, cy, Math.min(0.2 * short, r.w / (0.6 * size.length)), th.offT, size);
  } else if (r.w > 20 && r.h > 10) {
    if (r.h >= 0.55 * r.w || short > 18) {
      const f = 0.17 * short;
      out += drText(cx, cy - 0.62 * f, f, th.wasteT, T('wasteWord'), ' font-weight="700"');
      out += drText(cx, cy + 0.72 * f, 0.92 * f, th.wasteT, label);
    } else {
      out += drText(cx, cy, 0.2 * short, th.wasteT, label);
    }
  }
  return out;
}

function drDefect(d, sw, th, opacity) {
  const x1 = d.x + d.w;
  const y1 = d.y + d.h;
  const st = '" stroke="' + esc(th.defS) + '" stroke-width="' + drN(2 * sw) + '"/>';
  return '<g class="df" opacity="' + opacity + '"><rect x="' + drN(d.x) + '" y="' + drN(d.y) + '" width="' + drN(d.w) + '" height="' + drN(d.h) +
    '" fill="' + esc(th.def) + '" stroke="none"/>' +
    '<line x1="' + drN(d.x) + '" y1="' + drN(d.y) + '" x2="' + drN(x1) + '" y2="' + drN(y1) + st +
    '<line x1="' + drN(x1) + '" y1="' + drN(d.y) + '" x2="' + drN(d.x) + '" y2="' + drN(y1) + st + '</g>';
}

function drCuts(P, sw) {
  let lines = '';
  let badges = '';
  for (const c of (P && P.cuts) || []) {
    const trim = c.stage === 0 || c.stage === 't';
    const color = trim ? DR_GREY : DR_STAGE_COLORS[c.stage] || DR_VIOLET;
    const width = c.stage === 1 ? 1.8 * sw : trim ? 0.8 * sw : 1.3 * sw;
    const xy = c.v ? [c.at, c.a, c.at, c.b] : [c.a, c.at, c.b, c.at];
    lines += '<line class="cut" data-stage="' + esc(c.stage) + '" x1="' + drN(xy[0]) + '" y1="' + drN(xy[1]) + '" x2="' + drN(xy[2]) +
      '" y2="' + drN(xy[3]) + '" stroke="' + color + '" stroke-width="' + drN(width) + '"' +
      (trim ? ' stroke-dasharray="' + drN(4 * sw) + ' ' + drN(3 * sw) + '"' : '') + '/>';
    if (c.stage === 0) continue;
    const r = 4.2 * sw;
    const cx = c.v ? c.at : c.a + 1.4 * r;
    const cy = c.v ? c.a + 1.4 * r : c.at;
    badges += '<g class="cutno"><circle cx="' + drN(cx) + '" cy="' + drN(cy) + '" r="' + drN(r) + '" fill="' + color + '"/>' +
      drText(cx, cy, 1.15 * r, '#FFFFFF', c.no, ' font-weight="700"') + '</g>';
  }
  return lines + badges;
}

// Stone and offcut figures of one slab.
function drFigures(L) {
  const s = L.sheet;
  let used = 0;
  for (const p of L.placements || []) used += placedArea(p);
  let offN = 0;
  let offA = 0;
  for (const r of L.free || []) {
    if (!drUsable(r)) continue;
    offN++;
    offA += r.w * r.h;
  }
  const area = s.w * s.h;
  return { used, util: area > 0 ? used / area : 0, offN, offA, waste: area - used - offA };
}

function drLegend(L) {
  const seen = new Map();
  for (const p of L.placements || []) {
    const ms = (p.unit && p.unit.members) || [];
    if (!ms.length) continue;
    const labels = ms.map((m) => String(m.label == null ? '' : m.label));
    const text = labels.join(' + ');
    if (!seen.has(text)) seen.set(text, { color: colorFor(ms[0].srcId), labels, n: 0 });
    seen.get(text).n++;
  }
  let out = '';
  // Each label isolated: an untyped one is its size ("300×60"), which keeps
  // its length first in Arabic too.
  for (const e of seen.values()) {
    out += '<span><i style="background:' + esc(e.color) + '"></i><span class="lgd">' + e.labels.map(bidiRuns).join(' + ') +
      '</span> × <bdi>' + e.n + '</bdi></span>';
  }
  out += '<span><i class="lg-off"></i>' + esc(T('lgOff')) + '</span><span><i class="lg-waste"></i>' + esc(T('lgWaste')) + '</span>';
  if ((L.sheet.defects || []).length) out += '<span><i class="lg-def"></i>' + esc(T('lgDef')) + '</span>';
  return '<div class="legend">' + out + '</div>';
}

function drTitle(L, idx, nums, P) {
  const s = L.sheet;
  const count = typeof PAT_COUNT === 'number' && PAT_COUNT > 0 ? PAT_COUNT : idx + 1;
  let head = '<b>' + esc(T('pattern')) + ' <bdi>' + (idx + 1) + '/' + count + '</bdi> — ' + esc(T('size')) + ' <bdi dir="ltr">' +
    esc(s.w + '×' + s.h) + '</bdi></b>';
  const tag = scSheetTag(s, nums.length, nums);
  if (tag) head += ' ' + tag;
  else if (nums.length > 1) head += ' <span class="repbadge">× ' + nums.length + ' ' + esc(T('slabsN')) + '</span>';
  else head += ' · ' + esc(T('inStock')) + ' <bdi>' + esc(nums[0] !== undefined ? nums[0] : s.no) + '</bdi>';
  const nd = (s.defects || []).length;
  if (nd) head += ' · <span style="color:var(--dngTxt)"><bdi>' + nd + '</bdi> ' + esc(T('hasDefects')) + '</span>';
  if (drPlanWarn(P)) head += ' · <span class="stgtag warn">' + esc(stageText(P)) + '</span>';
  let out = '<div class="slabhead"><div>' + head + '</div></div>';
  if (nums.length > 1) out += '<div class="slabnos">' + esc(T('inStock')) + ': <bdi>' + esc(nums.join(' · ')) + '</bdi></div>';
  return out;
}

function drStats(L, fig) {
  const c = cutStats(L);
  const st = (label, value) => '<span class="sstat">' + esc(label) + ' <b><bdi dir="ltr">' + esc(value) + '</bdi></b></span>';
  let off = String(fig.offN);
  if (fig.offN) off += ' · ' + M2(fig.offA).toFixed(2) + ' ' + UA();
  return '<div class="slabstats">' +
    st(T('util'), (fig.util * 100).toFixed(1) + PCT()) +
    st(T('partsCount'), String((L.placements || []).length)) +
    st(T('cutCount'), String(c.n)) +
    st(T(drSaw() ? 'cutPath' : 'cutLenJet'), ML(c.len).toFixed(1) + ' ' + UM()) +
    st(T('slabWaste'), M2(fig.waste).toFixed(2) + ' ' + UA()) +
    st(T('slabOffcuts'), off) + '</div>';
}

/**
 * The card of pattern `idx` (from 0) for layout `L`, cut on the slabs `nums`.
 * @param {object} L layout @param {number} idx @param {number[]} nums @returns {string}
 */
function slabHTML(L, idx, nums) {
  const s = L.sheet;
  const list = nums && nums.length ? nums : [s.no];
  const sw = s.w / 300;
  const th = DR_THEME || svgTheme();
  const saw = drSaw();
  const P = saw ? drPlan(L) : null;
  const fig = drFigures(L);
  const hatch = 'bvhatch' + ++DR_SEQ;
  const t = 14 * sw;
  let svg = '<svg class="sheet" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ' + drN(s.w) + ' ' + drN(s.h) +
    '" preserveAspectRatio="xMidYMid meet" role="img"><defs><pattern id="' + hatch + '" patternUnits="userSpaceOnUse" width="' + drN(t) +
    '" height="' + drN(t) + '" patternTransform="rotate(45)"><rect width="' + drN(t) + '" height="' + drN(t) + '" fill="' + esc(th.free) +
    '"/><line x1="0" y1="0" x2="0" y2="' + drN(t) + '" stroke="' + esc(th.hatch) + '" stroke-width="' + drN(3 * sw) + '"/></pattern></defs>' +
    '<rect x="0" y="0" width="' + drN(s.w) + '" height="' + drN(s.h) + '" fill="' + esc(th.bg) + '" stroke="' + esc(th.edge) + '" stroke-width="' + drN(sw) + '"/>';
  for (const r of L.free || []) svg += drFree(r, drUsable(r), sw, th, hatch);
  for (const d of s.defects || []) svg += drDefect(d, sw, th, 0.85);
  for (const p of L.placements || []) svg += pieceSVG(p, sw, th);
  if ((s.defects || []).length) {
    for (const p of L.placements || []) {
      const ms = (p.unit && p.unit.members) || [];
      if (!ms.some((m) => m && (m.holes || []).length)) continue;
      const holes = holeRects(p);
      if (!holes.length) continue;
      for (const d of s.defects) if (defectInHole(d, holes)) svg += drDefect(d, sw, th, 0.95);
    }
  }
  if (saw && P) svg += drCuts(P, sw);
  svg += '</svg>';
  const zoom = '<div class="zoomctl noprint">' +
    '<button type="button" class="bare" data-zoom="out" title="' + esc(T('zoomOut')) + '" aria-label="' + esc(T('zoomOut')) + '">' + ico('minus') + '</button>' +
    '<span class="zval">100%</span>' +
    '<button type="button" class="bare" data-zoom="in" title="' + esc(T('zoomIn')) + '" aria-label="' + esc(T('zoomIn')) + '">' + ico('plus') + '</button>' +
    '<button type="button" class="bare" data-zoom="fit" title="' + esc(T('zoomReset')) + '" aria-label="' + esc(T('zoomReset')) + '">' + ico('scan') + '</button></div>';
  return '<div class="slab" data-pattern="' + idx + '">' + drTitle(L, idx, list, P) + drStats(L, fig) +
    '<div class="sheetwrap" data-z="1">' + zoom + '<div class="sheetview">' + svg + '</div></div>' + drLegend(L) +
    (P && P.cuts && P.cuts.length ? planHTML(P, s) : '') + '</div>';
}

/** The next zoom step in (`dir` 1) or out (-1), within 1 to 6, to 2 decimals. */
function drZoomStep(z, dir) {
  let next;
  if (dir > 0) next = Math.min(6, z + (z < 2 ? 0.25 : 0.5));
  else next = Math.max(1, z - (z <= 2 ? 0.25 : 0.5));
  return Math.round(next * 100) / 100;
}

/**
 * Shows a card's drawing at zoom z: the drawing z times its frame's width.
 * @param {Element} wrap the card's sheetwrap @param {number} z
 */
function applyZoom(wrap, z) {
  if (!wrap) return;
  const v = Math.round(Math.min(6, Math.max(1, +z || 1)) * 100) / 100;
  wrap.setAttribute('data-z', String(v));
  const svg = wrap.querySelector('svg.sheet');
  if (svg) svg.style.width = v * 100 + '%';
  const val = wrap.querySelector('.zval');
  if (val) val.textContent = Math.round(v * 100) + '%';
  const view = wrap.querySelector('.sheetview');
  if (view) view.classList.toggle('zoomed', v > 1);
}

/**
 * Binds the zoom controls and Ctrl + wheel of every card inside `root`
 * (the result view), once per view: the cards are redrawn, the view stays.
 * @param {Element} [root]
 */
function bindZoom(root) {
  const view = root || $('v-result');
  if (!view || view.__bvZoom) return;
  view.__bvZoom = true;
  view.addEventListener('click', (ev) => {
    const b = ev.target && ev.target.closest ? ev.target.closest('[data-zoom]') : null;
    if (!b || !view.contains(b)) return;
    const wrap = b.closest('.sheetwrap');
    if (!wrap) return;
    const z = +wrap.getAttribute('data-z') || 1;
    const how = b.getAttribute('data-zoom');
    applyZoom(wrap, how === 'fit' ? 1 : drZoomStep(z, how === 'in' ? 1 : -1));
  });
  view.addEventListener('wheel', (ev) => {
    if (!ev.ctrlKey) return;
    const frame = ev.target && ev.target.closest ? ev.target.closest('.sheetview') : null;
    const wrap = frame && frame.closest('.sheetwrap');
    if (!wrap) return;
    ev.preventDefault();
    const z = +wrap.getAttribute('data-z') || 1;
    applyZoom(wrap, Math.round(Math.min(6, Math.max(1, z + (ev.deltaY < 0 ? 0.25 : -0.25))) * 100) / 100);
  }, { passive: false });
}
