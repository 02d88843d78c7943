// Holes in pieces: sink, hob and socket cut-outs. A piece with holes may lie
// over a slab defect that falls inside one of them, so the screen must accept
// exactly the holes the engine packs: the same extent, start and tolerance.

/** Holes editor state: `open` is the id of the piece row whose editor is open. */
const HO = { open: null };

/** The engine's geometric tolerance. */
const HO_EPS = 1e-9;

/** A stored size as the engine reads it (unary conversion). */
function hoN(v) {
  return +v;
}

/** Extent of a hole along the piece's length and across its width. */
function hoExtent(ho) {
  return ho.shape === 'circle' ? [hoN(ho.d), hoN(ho.d)] : [hoN(ho.w), hoN(ho.h)];
}

/**
 * Start of a hole inside a piece of length W: centred along the length, or
 * from the left edge; always from the back edge across the width.
 */
function hoStart(ho, W) {
  const [a] = hoExtent(ho);
  const fl = hoN(ho.fromLeft), fb = hoN(ho.fromBack);
  return [ho.center ? (W - a) / 2 : (Number.isFinite(fl) ? fl : 0), Number.isFinite(fb) ? fb : 0];
}

/**
 * A hole that has a size and lies inside a piece of length W and width H.
 * @param {object} ho @param {number} W @param {number} H @returns {boolean}
 */
function hoValid(ho, W, H) {
  if (!ho) return false;
  const [a, b] = hoExtent(ho);
  if (!(a > 0) || !(b > 0)) return false;
  const [x0, y0] = hoStart(ho, W);
  const e = HO_EPS;
  return x0 >= -e && y0 >= -e && x0 + a <= W + e && y0 + b <= H + e;
}

/** "⌀d" for a circle, "w×h" for a rectangle. */
function hoText(ho) {
  return ho.shape === 'circle' ? '⌀' + ho.d : ho.w + '×' + ho.h;
}

function hoList(row) {
  return row && Array.isArray(row.holes) ? row.holes : [];
}

/** The valid holes of a piece row. */
function hoValidOf(row) {
  const W = num(row.w), H = num(row.h);
  return hoList(row).filter((ho) => hoValid(ho, W, H));
}

/** The texts of a row's valid holes joined by " · " (empty without any). @param {object} row */
function hoSummary(row) {
  return hoValidOf(row).map(hoText).join(' · ');
}

/** A new hole: 60 × 40, 5 from the left and the back, in centimetres times the unit factor. */
function hoNew() {
  const f = UF();
  return { shape: 'rect', w: 60 * f, h: 40 * f, center: false, fromLeft: 5 * f, fromBack: 5 * f };
}

function hoNumIn(rowId, i, k, v, extra) {
  return '<input type="number" inputmode="decimal" step="0.1" class="wnum" data-hk="' + k + '" data-hi="' + i +
    '" data-f="' + esc('ho|' + rowId + '|' + i + '|' + k) + '" value="' + esc(v) + '"' + (extra || '') + '>';
}

/** The holes editor under a piece row. */
function hoEditor(row) {
  const id = row.id;
  const W = num(row.w), H = num(row.h);
  const holes = hoList(row);
  const btn = (act, cls, text, i) => '<button type="button" class="' + cls + '" data-ho="' + act + '"' +
    (i === undefined ? '' : ' data-hi="' + i + '"') + ' data-f="' + esc('ho|' + id + '|' + (i === undefined ? '' : i + '|') + act) +
    '">' + text + '</button>';
  let h = '<div class="box" style="margin:4px 0 8px;white-space:normal">' +
    '<div style="display:flex;flex-wrap:wrap;gap:8px;align-items:center"><b>' + esc(T('ho_title')) + ' — <bdi dir="ltr">' +
    esc(row.w) + ' × ' + esc(row.h) + '</bdi></b><span style="flex:1"></span>' +
    btn('add', 'mini', ico('plus') + esc(T('ho_add'))) + btn('close', 'mini g', esc(T('ho_close'))) + '</div>' +
    '<div class="note">' + esc(T('ho_note')) + '</div>';
  if (!holes.length) return h + '<div class="note">' + esc(T('ho_none')) + '</div></div>';
  h += '<div class="scroll"><table class="hotab"><thead><tr><th class="rn">#</th><th>' + esc(T('ho_shape')) + '</th><th>' +
    esc(T('ho_w')) + ' / ' + esc(T('ho_d')) + '</th><th>' + esc(T('ho_h')) + '</th><th>' + esc(T('ho_fromLeft')) +
    '</th><th>' + esc(T('ho_fromBack')) + '</th><th></th></tr></thead><tbody>';
  holes.forEach((ho, i) => {
    const ok = hoValid(ho, W, H);
    const circle = ho.shape === 'circle';
    // Each cell names its column too: on a phone the row stands as a card without the header.
    const cell = (k) => '<td data-l="' + esc(k) + '">';
    h += '<tr data-hi="' + i + '"' + (ok ? '' : ' class="defrow"') + '><td class="rn">' + (i + 1) + '</td>' +
      cell(T('ho_shape')) + '<select data-hk="shape" data-hi="' + i + '" data-f="' + esc('ho|' + id + '|' + i + '|shape') + '" style="min-width:104px" aria-label="' +
      esc(T('ho_shape')) + '">' + opt('rect', T('ho_rect'), circle ? 'circle' : 'rect') +
      opt('circle', T('ho_circle'), circle ? 'circle' : 'rect') + '</select></td>' +
      cell(T(circle ? 'ho_d' : 'ho_w')) + (circle ? hoNumIn(id, i, 'd', ho.d, ' aria-label="' + esc(T('ho_d')) + '"') :
        hoNumIn(id, i, 'w', ho.w, ' aria-label="' + esc(T('ho_w')) + '"')) + '</td>' +
      (circle ? '<td>—' : cell(T('ho_h')) + hoNumIn(id, i, 'h', ho.h, ' aria-label="' + esc(T('ho_h')) + '"')) + '</td>' +
      cell(T('ho_fromLeft')) + '<div style="display:flex;gap:8px;align-items:center">' +
      hoNumIn(id, i, 'fromLeft', ho.fromLeft, (ho.center ? ' disabled' : '') + ' aria-label="' + esc(T('ho_fromLeft')) + '"') +
      '<label style="display:flex;gap:6px;align-items:center;min-height:44px"><input type="checkbox" data-hk="center" data-hi="' +
      i + '" data-f="' + esc('ho|' + id + '|' + i + '|center') + '"' + (ho.center ? ' checked' : '') + '> ' +
      esc(T('ho_center')) + '</label></div></td>' +
      cell(T('ho_fromBack')) + hoNumIn(id, i, 'fromBack', ho.fromBack, ' aria-label="' + esc(T('ho_fromBack')) + '"') + '</td>' +
      '<td><div style="display:flex;gap:8px;align-items:center">' +
      (ok ? '' : '<span role="alert" style="color:#b91c1c;font-weight:600">' + esc(T('ho_out')) + '</span>') +
      btn('del', 'mini del', esc(T('ho_del')), i) + '</div></td></tr>';
  });
  return h + '</tbody></table></div></div>';
}

/** Wires one holes editor; every change is stored, invalidates the result and redraws the screen. */
function hoBind(tr, row) {
  const id = row.id;
  const holesOf = () => {
    const r = pcRow(id);
    if (!r) return null;
    if (!Array.isArray(r.holes)) r.holes = [];
    return r.holes;
  };
  const done = (soon) => {
    invalidate();
    save();
    if (soon) pcRedrawSoon();
    else renderPieces();
  };
  tr.addEventListener('change', (e) => {
    const el = e.target;
    const k = el.getAttribute && el.getAttribute('data-hk');
    const holes = holesOf();
    const ho = holes && holes[+el.getAttribute('data-hi')];
    if (!k || !ho) return;
    if (k === 'center') {
      ho.center = el.checked;
    } else if (k === 'shape') {
      ho.shape = el.value === 'circle' ? 'circle' : 'rect';
      if (ho.shape === 'circle' && !(hoN(ho.d) > 0)) ho.d = hoN(ho.w) > 0 ? hoN(ho.w) : 10 * UF();
    } else {
      ho[k] = num(el.value);
    }
    done(true);
  });
  tr.addEventListener('click', (e) => {
    const b = e.target.closest && e.target.closest('button[data-ho]');
    if (!b) return;
    const act = b.getAttribute('data-ho');
    if (act === 'close') {
      HO.open = null;
      renderPieces();
      return;
    }
    const holes = holesOf();
    if (!holes) return;
    if (act === 'add') holes.push(hoNew());
    else if (act === 'del') holes.splice(+b.getAttribute('data-hi'), 1);
    else return;
    done(false);
  });
}

bvOn('pieces', 'holes', () => {
  pieceTool({
    key: 'ho',
    state: HO,
    count: (row) => hoValidOf(row).length,
    title: 'ho_title',
    label: 'ho_btn',
    rowClass: 'horow',
    editor: hoEditor,
    bind: hoBind,
  });
});

// Outlines of the holes on a placed piece, under its number so the number stays readable.
bvOn('piece-svg', 'holes', (svg, p, sw, th) => {
  const rects = holeRects(p) || [];
  if (!rects.length) return svg;
  const s = +sw || 1;
  const fill = (th && th.bg) || '#FFFFFF';
  const ink = (th && th.ink) || '#0F172A';
  const look = ' fill="' + esc(fill) + '" fill-opacity="0.55" stroke="' + esc(ink) + '" stroke-width="' + s +
    '" stroke-dasharray="' + 3 * s + ' ' + 2 * s + '"';
  const marks = rects.map((r) => (r.circle ?
    '<circle cx="' + (r.x + r.w / 2) + '" cy="' + (r.y + r.h / 2) + '" r="' + r.d / 2 + '"' + look + '/>' :
    '<rect x="' + r.x + '" y="' + r.y + '" width="' + r.w + '" height="' + r.h + '"' + look + '/>')).join('');
  const at = String(svg).indexOf('<text');
  return at < 0 ? svg + marks : svg.slice(0, at) + marks + svg.slice(at);
});

// One label per placement, in layout order. A vein block's one label names
// the holes of every piece in it, so a sink in a later member is not missed.
bvOn('labels:pieces', 'holes', (list) => {
  if (typeof RESULT === 'undefined' || !RESULT || RESULT.error || !Array.isArray(RESULT.layouts) || !Array.isArray(list)) return list;
  let n = 0;
  for (const lay of RESULT.layouts) {
    for (const p of lay.placements || []) {
      const rec = list[n++];
      const members = (p && p.unit && p.unit.members) || [];
      const sum = members.map((m) => pcRow(m && m.srcId)).map((row) => (row ? hoSummary(row) : '')).filter(Boolean).join(' · ');
      if (rec && sum) rec.lines = (rec.lines || []).concat([T('ho_inLabel') + ': ' + ltrT(sum)]);
    }
  }
  return list;
});

// The holes of this order in the result's statistics (once, however often the result is drawn).
bvOn('result', 'holes', () => {
  const view = $('v-result');
  if (!view) return;
  view.querySelectorAll('[data-stat="holes"]').forEach((el) => el.remove());
  if (typeof RESULT === 'undefined' || !RESULT || RESULT.error || !Array.isArray(RESULT.layouts)) return;
  let holes = 0, over = 0;
  for (const lay of RESULT.layouts) {
    const defects = (lay.sheet && lay.sheet.defects) || [];
    for (const p of lay.placements || []) {
      const rs = holeRects(p) || [];
      holes += rs.length;
      if (rs.length && defects.some((d) => defectInHole(d, rs))) over++;
    }
  }
  const stats = view.querySelector('.stats');
  if (!holes || !stats) return;
  stats.insertAdjacentHTML('beforeend', '<div class="stat s-main" data-stat="holes"><b><bdi>' + holes + '</bdi></b><span>' +
    esc(T('ho_sumHoles')) + (over ? ' · <bdi>' + over + '</bdi> ' + esc(T('ho_overDefect')) : '') + '</span></div>');
});
