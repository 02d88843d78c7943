// Edge work: each of a piece's four edges may get a treatment from the stock
// file's list (polished, bevelled, laminated …), drawn as a coloured line on
// the patterns and priced per linear metre, holes by a per-piece treatment.
// The total stands apart from the price per m²; it is kept with the order
// record at approval and summed over a period in the stock reports.

/** Edges editor state: `open` is the id of the piece row whose editor is open. */
const ED = { open: null };

/** The four edges; front and back run along the length, right and left along the width. */
const ED_SIDES = Object.freeze(['front', 'back', 'right', 'left']);
const ED_SIDE_KEY = Object.freeze({ front: 'ed_front', back: 'ed_back', right: 'ed_right', left: 'ed_left' });

/** The colours of the treatments, in turn by their place in the list. */
const ED_COLORS = Object.freeze(['#0284C7', '#B45309', '#7C3AED', '#059669', '#DB2777', '#0F766E']);

const edR2 = (v) => Math.round(v * 100) / 100;

/** The open stock document, or null. */
function edDoc() {
  return typeof STOCK !== 'undefined' && STOCK && STOCK.status === 'ok' && STOCK.data ? STOCK.data : null;
}

/** The treatments on offer: the open stock file's, unless switched off, in table order. */
function edTreats() {
  const doc = edDoc();
  return doc && Array.isArray(doc.treatments) ? doc.treatments.filter((t) => t && typeof t === 'object' && t.active !== false) : [];
}

/** A treatment's name in the interface language. */
function edName(t) {
  const ar = t.name_ar == null ? '' : String(t.name_ar);
  const en = t.name_en == null ? '' : String(t.name_en);
  return isRTL() ? ar || en : en || ar;
}

/** The colour of a treatment by its place among those offered (the first colour when not found). */
function edColor(id, offered) {
  const i = (offered || edTreats()).findIndex((t) => t.id === id);
  return ED_COLORS[Math.max(0, i) % ED_COLORS.length];
}

const edUnit = (t) => (t && t.unit === 'piece' ? 'piece' : 'linear_m');

/** The row's edges record (absent members mean no treatment). */
function edEdges(row) {
  return row && row.edges && typeof row.edges === 'object' ? row.edges : {};
}

/** A treatment priced per piece, or named for holes in either language, prices the holes. */
function edIsHoleTreat(t) {
  if (edUnit(t) === 'piece') return true;
  const name = ((t.name_ar == null ? '' : t.name_ar) + ' ' + (t.name_en == null ? '' : t.name_en)).toLowerCase();
  const words = (String(STR.ar.ed_holeWords) + '|' + String(STR.en.ed_holeWords)).toLowerCase().split('|').filter(Boolean);
  return words.some((w) => name.includes(w));
}

/**
 * The edge work of the current project: metres per treatment and their
 * values, the holes of the order and the total, rounded to 2 decimals.
 * @returns {{byTreat:Object<string,object>, holes:number, total:number}}
 */
function edSummary() {
  const offered = edTreats();
  const byId = new Map(offered.map((t) => [t.id, t]));
  const byTreat = {};
  const entry = (t, unit) => {
    if (!byTreat[t.id]) {
      byTreat[t.id] = { id: t.id, name_ar: t.name_ar, name_en: t.name_en, name: edName(t), unit: unit || edUnit(t), qty: 0, price: num(t.price), value: 0 };
    }
    return byTreat[t.id];
  };
  const f = 100 * UF();
  let holes = 0;
  for (const row of S.pieces || []) {
    if (!row || isOff(row) || !(num(row.w) > 0 && num(row.h) > 0) || !(wholeQty(row.qty) > 0)) continue;
    const q = wholeQty(row.qty);
    const edges = edEdges(row);
    for (const side of ED_SIDES) {
      const t = byId.get(edges[side]);
      if (!t) continue;
      const metres = (side === 'front' || side === 'back' ? num(row.w) : num(row.h)) * q / f;
      const e = entry(t);
      e.qty += metres;
      e.value += metres * e.price;
    }
    holes += hoValidOf(row).length * q;
  }
  if (holes > 0) {
    const t = offered.find(edIsHoleTreat);
    if (t) {
      const e = entry(t, 'piece');
      e.unit = 'piece';
      e.qty += holes;
      e.value += holes * e.price;
    }
  }
  let total = 0;
  for (const e of Object.values(byTreat)) {
    e.qty = edR2(e.qty);
    e.value = edR2(e.value);
    total += e.value;
  }
  return { byTreat, holes, total: edR2(total) };
}

// ---- The row tool and its editor ----

function edOptions(offered) {
  return '<option value="">' + esc(T('ed_none')) + '</option>' + offered.map((t) => '<option value="' + esc(t.id) + '">' +
    esc(edName(t) + (num(t.price) !== 0 ? ' · ' + num(t.price) : '')) + '</option>').join('');
}

/** The edges editor under a piece row. */
function edEditor(row) {
  const offered = edTreats();
  let h = '<div class="box" style="margin:4px 0 8px;white-space:normal">' +
    '<div style="display:flex;flex-wrap:wrap;gap:8px;align-items:center"><b>' + esc(T('ed_title')) + ' — <bdi dir="ltr">' +
    esc(row.w) + ' × ' + esc(row.h) + '</bdi></b><span style="flex:1"></span>' +
    '<button type="button" class="mini g" data-ed="close">' + esc(T('ho_close')) + '</button></div>';
  if (!offered.length) return h + '<div class="note">' + esc(T('ed_noStock')) + '</div></div>';
  const edges = edEdges(row);
  const selStyle = 'height:38px;min-width:140px;max-width:230px;width:auto';
  h += '<div style="display:flex;flex-wrap:wrap;gap:10px;margin-top:8px">';
  for (const side of ED_SIDES) {
    const len = side === 'front' || side === 'back' ? row.w : row.h;
    h += '<div class="fld" style="flex:0 1 auto"><label>' + esc(T(ED_SIDE_KEY[side])) + ' · <bdi dir="ltr" class="k-num">' + esc(len) + '</bdi></label>' +
      '<span style="display:flex;gap:6px;align-items:center"><select data-ed-side="' + side + '" style="' + selStyle + '" aria-label="' +
      esc(T(ED_SIDE_KEY[side])) + '">' + edOptions(offered) + '</select>' +
      (edges[side] ? '<button type="button" class="mini g" data-ed="clear" data-side="' + side + '" title="' + esc(T('ed_clear')) +
        '" aria-label="' + esc(T('ed_clear')) + '">✕</button>' : '') + '</span></div>';
  }
  h += '</div><div style="display:flex;flex-wrap:wrap;gap:8px;align-items:center;margin-top:8px"><span>' + esc(T('ed_allLbl')) + '</span>' +
    '<select data-ed-all style="' + selStyle + '" aria-label="' + esc(T('ed_allLbl')) + '">' + edOptions(offered) + '</select>' +
    '<button type="button" class="mini" data-ed="all">' + esc(T('ed_all')) + '</button>' +
    '<button type="button" class="mini g" data-ed="clearAll">' + esc(T('ed_clearAll')) + '</button></div>' +
    '<div class="note">' + esc(T('ed_note')) + '</div></div>';
  return h;
}

/** Wires one edges editor; the current choices are set on the selects here, never written into the markup. */
function edBind(tr, row) {
  const id = row.id;
  const edges = edEdges(row);
  for (const sel of tr.querySelectorAll('select[data-ed-side]')) {
    const v = edges[sel.getAttribute('data-ed-side')];
    sel.value = v == null ? '' : String(v);
    if (sel.selectedIndex < 0) sel.value = '';
  }
  const rowEdges = () => {
    const r = pcRow(id);
    if (!r) return null;
    if (!r.edges || typeof r.edges !== 'object') r.edges = {};
    return r.edges;
  };
  const done = () => {
    invalidate();
    save();
    renderPieces();
  };
  const setAll = (v) => {
    const e = rowEdges();
    if (!e) return;
    for (const side of ED_SIDES) {
      if (v) e[side] = v;
      else delete e[side];
    }
    done();
  };
  tr.addEventListener('change', (ev) => {
    const el = ev.target;
    const side = el && el.getAttribute && el.getAttribute('data-ed-side');
    if (!side) return;
    const e = rowEdges();
    if (!e) return;
    if (el.value) e[side] = el.value;
    else delete e[side];
    done();
  });
  tr.addEventListener('click', (ev) => {
    const b = ev.target.closest && ev.target.closest('button[data-ed]');
    if (!b) return;
    const act = b.getAttribute('data-ed');
    if (act === 'close') {
      ED.open = null;
      renderPieces();
    } else if (act === 'clear') {
      const e = rowEdges();
      if (!e) return;
      delete e[b.getAttribute('data-side')];
      done();
    } else if (act === 'all') {
      const all = tr.querySelector('select[data-ed-all]');
      setAll(all ? all.value : '');
    } else if (act === 'clearAll') {
      setAll('');
    }
  });
}

bvOn('pieces', 'edges', () => {
  pieceTool({
    key: 'ed',
    state: ED,
    count: (row) => ED_SIDES.filter((s) => edEdges(row)[s]).length,
    title: 'ed_title',
    label: 'ed_btn',
    rowClass: 'edrow',
    editor: edEditor,
    bind: edBind,
  });
});

// Treated edges as coloured lines on top of the placed piece. A piece turned
// in the layout has its edges turned with it: front on the left, back on the
// right, left at the top, right at the bottom.
bvOn('piece-svg', 'edges', (svg, p, sw) => {
  const m = p && p.unit && Array.isArray(p.unit.members) ? p.unit.members[0] : null;
  const row = m ? pcRow(m.srcId) : null;
  const edges = edEdges(row);
  if (!row || !ED_SIDES.some((s) => edges[s])) return svg;
  const offered = edTreats();
  const x0 = num(p.x), y0 = num(p.y), x1 = x0 + num(p.w), y1 = y0 + num(p.h);
  const at = p.rot ? { front: 'left', back: 'right', left: 'top', right: 'bottom' } : { front: 'bottom', back: 'top', left: 'left', right: 'right' };
  const line = { top: [x0, y0, x1, y0], bottom: [x0, y1, x1, y1], left: [x0, y0, x0, y1], right: [x1, y0, x1, y1] };
  const w = 3.5 * (+sw || 1);
  let out = '';
  for (const side of ED_SIDES) {
    if (!offered.some((t) => t.id === edges[side])) continue;
    const [a, b, c, d] = line[at[side]];
    out += '<line class="ed-line" data-side="' + side + '" x1="' + a + '" y1="' + b + '" x2="' + c + '" y2="' + d + '" stroke="' +
      esc(edColor(edges[side], offered)) + '" stroke-width="' + w + '" stroke-linecap="butt" stroke-opacity="0.95"/>';
  }
  return svg + out;
});

const edMoney = (v) => (num(v) === 0 ? '—' : num(v).toFixed(2));
const edUnitText = (unit) => T(unit === 'piece' ? 'rp_unit_pc' : 'rp_unit_m');

// The edge-work table under the result; the summary stays with the result.
bvOn('result', 'edges', () => {
  const view = $('v-result');
  const res = typeof RESULT !== 'undefined' ? RESULT : null;
  if (!view || !res || res.error || !Array.isArray(res.layouts) || view.querySelector('.ed-box')) return;
  const sum = edSummary();
  res.edgeWork = sum;
  const entries = Object.values(sum.byTreat);
  if (!entries.length && !sum.holes) return;
  const offered = edTreats();
  const rows = entries.map((e) => '<tr data-treat="' + esc(e.id) + '"><td>' + (e.unit === 'piece' ? '' : '<i style="display:inline-block;width:14px;height:4px;' +
    'vertical-align:middle;margin-inline-end:6px;background:' + esc(edColor(e.id, offered)) + '"></i>') + esc(e.name) + '</td>' +
    '<td><bdi dir="ltr" class="k-num">' + e.qty.toFixed(2) + '</bdi></td><td>' + esc(edUnitText(e.unit)) + '</td>' +
    '<td><bdi dir="ltr" class="k-num">' + edMoney(e.price) + '</bdi></td><td><bdi dir="ltr" class="k-num">' + edMoney(e.value) + '</bdi></td></tr>').join('');
  view.insertAdjacentHTML('beforeend', '<div class="box ed-box"><h3>' + esc(T('ed_summary')) + '</h3><div class="scroll"><table><thead><tr><th>' +
    [T('ed_treatment'), T('ed_qty'), T('rp_tUnit'), T('ed_perM'), T('ed_value')].map(esc).join('</th><th>') + '</th></tr></thead><tbody>' + rows +
    '</tbody><tfoot><tr><td colspan="4"><b>' + esc(T('ed_total')) + '</b></td><td><b><bdi dir="ltr" class="k-num">' + sum.total.toFixed(2) +
    '</bdi></b></td></tr></tfoot></table></div>' + (offered.length ? '' : '<div class="note">' + esc(T('ed_noStock')) + '</div>') + '</div>');
});

// The order record keeps the edge work as it stood at approval; the caller's own fields win.
bvOn('record:before', 'edges', (ctx) => {
  if (!ctx || typeof ctx !== 'object') return;
  const sum = edSummary();
  const byTreat = Object.values(sum.byTreat).map((e) => ({
    id: e.id, name_ar: e.name_ar, name_en: e.name_en, unit: e.unit, qty: e.qty, price: e.price, value: e.value,
  }));
  ctx.extra = Object.assign({ edge_work: { byTreat, holes: sum.holes, total: sum.total } }, ctx.extra || {});
});

// ---- Edge work of a period in the stock reports ----

/** A local day "YYYY-MM-DD" as the time of its first or last millisecond; null bound = open. */
function edDayBound(day, end) {
  if (!day) return end ? Infinity : -Infinity;
  const t = new Date(String(day) + (end ? 'T23:59:59.999' : 'T00:00:00')).getTime();
  return Number.isNaN(t) ? (end ? Infinity : -Infinity) : t;
}

/**
 * The edge work of the approved orders of a period, per treatment, largest value first.
 * @param {string|null} from @param {string|null} to local days
 * @returns {{id:string, name:string, unit:string, qty:number, value:number}[]|null} null without a stock document
 */
function edPeriod(from, to) {
  const doc = edDoc();
  if (!doc) return null;
  const lo = edDayBound(from, false);
  const hi = edDayBound(to, true);
  const live = new Map(edTreats().map((t) => [t.id, t]));
  const sums = new Map();
  for (const r of doc.orders || []) {
    if (!r || r.status !== 'approved' || !r.edge_work || !Array.isArray(r.edge_work.byTreat)) continue;
    const at = Date.parse(r.approved_at || r.updated_at || r.created_at || '');
    if (Number.isNaN(at) || at < lo || at > hi) continue;
    for (const e of r.edge_work.byTreat) {
      if (!e || e.id == null) continue;
      const key = String(e.id);
      if (!sums.has(key)) {
        const t = live.get(e.id);
        const saved = isRTL() ? e.name_ar || e.name_en : e.name_en || e.name_ar;
        sums.set(key, { id: key, name: t ? edName(t) : String(saved || e.name || key), unit: e.unit === 'piece' ? 'piece' : 'linear_m', qty: 0, value: 0 });
      }
      const s = sums.get(key);
      s.qty += num(e.qty);
      s.value += num(e.value);
    }
  }
  return [...sums.values()].map((s) => Object.assign(s, { qty: edR2(s.qty), value: edR2(s.value) })).sort((a, b) => b.value - a.value);
}

function edPeriodOf(from, to) {
  if ((from === undefined || to === undefined)) [from, to] = rpRange();
  return edPeriod(from, to);
}

bvOn('report:html', 'edges', (html, rep, from, to) => {
  const list = edPeriodOf(from, to);
  if (!list || !list.length) return html;
  const total = edR2(list.reduce((t, s) => t + s.value, 0));
  const table = '<h4>' + esc(T('rp_byTreat')) + '</h4><div class="scroll"><table class="rp-treats"><thead><tr><th>' +
    [T('rp_tName'), T('rp_tQty'), T('rp_tUnit'), T('rp_tValue')].map(esc).join('</th><th>') + '</th></tr></thead><tbody>' +
    list.map((s) => '<tr><td>' + esc(s.name) + '</td><td><bdi>' + s.qty.toFixed(2) + '</bdi></td><td>' + esc(edUnitText(s.unit)) +
      '</td><td><bdi>' + s.value.toFixed(2) + '</bdi></td></tr>').join('') +
    '</tbody><tfoot><tr><td colspan="3"><b>' + esc(T('ed_total')) + '</b></td><td><b><bdi>' + total.toFixed(2) + '</bdi></b></td></tr></tfoot></table></div>';
  const text = typeof html === 'string' ? html : '';
  // Just before the block holding the export button, taken literally; at the end when the markup has none.
  const btn = Math.max(text.indexOf('rp-xlsx'), text.indexOf('rp-export'));
  const at = btn < 0 ? -1 : text.lastIndexOf('<div', btn);
  return at < 0 ? text + table : text.slice(0, at) + table + text.slice(at);
});

bvOn('report:sheets', 'edges', (sheets, rep, from, to) => {
  const list = edPeriodOf(from, to);
  if (!list || !list.length || !Array.isArray(sheets)) return sheets;
  const sheet = {
    name: T('rp_byTreat').slice(0, 31), widths: [24, 12, 10, 14], rtl: isRTL(),
    rows: [[T('rp_tName'), T('rp_tQty'), T('rp_tUnit'), T('rp_tValue')]].concat(list.map((s) => [s.name, s.qty, edUnitText(s.unit), s.value])),
  };
  const out = sheets.slice();
  out.splice(Math.max(0, out.length - 1), 0, sheet);
  return out;
});
