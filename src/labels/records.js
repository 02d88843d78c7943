// Label records: one small record per physical thing that gets a label (a
// lot, an offcut on its rack, each cut piece, the offcuts an order sends back,
// a material), built when a print button is pressed from the current
// result, order and stock document. Nothing of them is stored.
//
// LabelRecord: {code, lines, blank?} — `code` printed big (and as symbols
// when scannable), `lines` in order of importance (empty ones are dropped
// when drawing, small layouts keep only the first), `blank` a line under a
// dashed rule for writing by hand.

/** Codes a reader can scan: capitals, digits and hyphens, at least three, no leading hyphen. */
const LB_SCAN = /^[A-Z0-9][A-Z0-9-]{2,}$/;
/** The rack line of an item with no place yet, to be filled in by hand. */
const LB_RACK_BLANK = '_'.repeat(11);

/** @param {any} code @returns {boolean} whether the code gets symbols */
function lbScannable(code) {
  return typeof code === 'string' && LB_SCAN.test(code);
}

const lbText = (v) => (v === undefined || v === null ? '' : String(v));

/** The open stock document, or null while the stock file is not open. */
function lbStock() {
  return typeof STOCK !== 'undefined' && STOCK && STOCK.status === 'ok' && STOCK.data ? STOCK.data : null;
}

// A record's name in the current language, the other language's when empty.
function lbName(rec) {
  if (!rec) return '';
  const [a, b] = bvLang() === 'ar' ? ['name_ar', 'name_en'] : ['name_en', 'name_ar'];
  return lbText(rec[a]).trim() || lbText(rec[b]).trim();
}

/**
 * The material's name in the current language, empty when unknown.
 * @param {string} id @returns {string}
 */
function lbMat(id) {
  const doc = lbStock();
  if (!doc || !id) return '';
  try {
    return lbName(STK().findMaterial(doc, id));
  } catch (e) {
    return '';
  }
}

// "Material · 2 cm"
function lbMatLine(materialId, thickness) {
  return lbMat(materialId) + ' · ' + lbText(thickness) + ' ' + T('lb_cm');
}

// One left-to-right unit, so Arabic labels keep the length first.
const lbSize = (l, w) => ltrT(lbText(l) + ' × ' + lbText(w));

/** @param {object} lot a lot of the stock document @returns {object} its label */
function lbLot(lot) {
  const block = lbText(lot.block_ref).trim() ? T('lb_block') + ' ' + lbText(lot.block_ref).trim() + ' · ' : '';
  return {
    code: lbText(lot.code),
    lines: [lbMatLine(lot.material_id, lot.thickness), lbSize(lot.length, lot.width), block + lbText(lot.location).trim(),
      T('lb_origQty') + ': ' + lbText(lot.qty_total)],
  };
}

/** @param {object} off an offcut of the stock document @returns {object} its label */
function lbOffcut(off) {
  const from = lbText(off.source_order).trim() ? T('lb_from') + ' ' + lbText(off.source_order).trim() : '';
  const block = lbText(off.block_ref).trim() ? ' · ' + T('lb_block') + ' ' + lbText(off.block_ref).trim() : '';
  const loc = lbText(off.location).trim();
  return {
    code: lbText(off.code),
    lines: [lbMatLine(off.material_id, off.thickness), lbSize(off.length, off.width), from + block],
    blank: T('lb_rack') + ': ' + (loc || LB_RACK_BLANK),
  };
}

/**
 * The label of a material: its code, its name, its kind and default thickness.
 * @param {object} mat a material of the stock document @returns {object}
 */
function lbMaterial(mat) {
  const doc = lbStock();
  let kind = null;
  try {
    kind = doc ? STK().findKind(doc, mat.kind) : null;
  } catch (e) { kind = null; }
  return {
    code: lbText(mat.code),
    lines: [lbName(mat), lbName(kind) + ' · ' + lbText(mat.default_thickness) + ' ' + T('lb_cm')],
    blank: T('bc_material'),
  };
}

// Latin letters, digits and hyphens only; counts only with a letter or digit.
function lbReduce(text) {
  const r = lbText(text).replace(/[^A-Za-z0-9-]/g, '');
  return /[A-Za-z0-9]/.test(r) ? r : '';
}

/**
 * Four digits that stay the same for the same project name, customer and
 * number of pieces: h = h × 31 + each UTF-16 unit, kept to signed 32 bits.
 * @param {string} text @returns {string}
 */
function lbTmpDigits(text) {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return String(Math.abs(h) % 10000).padStart(4, '0');
}

/**
 * The base of the piece codes: the shop reference (upper-cased), else the
 * order number (as it stands), else "TMP" and four digits. The shop
 * reference goes first so a piece keeps its code once the order is numbered.
 * @param {number} total placements of the result @returns {string}
 */
function lbPieceBase(total) {
  const shop = lbReduce(S.shopRef).toUpperCase();
  if (shop) return shop;
  const ord = lbReduce(S.order && S.order.ref);
  if (ord) return ord;
  return 'TMP' + lbTmpDigits(lbText(S.project) + lbText(S.customer) + String(total));
}

/**
 * One label per placement of the current result, in layout order, counted
 * 1 … total across all layouts. A vein block gets one label, of its first piece.
 * @returns {object[]}
 */
function lbPiecesBase() {
  const res = typeof RESULT !== 'undefined' ? RESULT : null;
  if (!res || res.error || !Array.isArray(res.layouts)) return [];
  const total = res.layouts.reduce((n, L) => n + ((L && L.placements) || []).length, 0);
  const base = lbPieceBase(total);
  const customer = lbText(S.customer).trim();
  const shopRef = lbText(S.shopRef).trim();
  const sel = S.stockSel;
  const matLine = sel && sel.material_id
    ? T('lb_material') + ': ' + lbMat(sel.material_id) + (sel.thickness === null || sel.thickness === undefined || sel.thickness === ''
      ? '' : ' · ' + lbText(sel.thickness) + ' ' + T('lb_cm'))
    : '';
  const rows = Array.isArray(S.pieces) ? S.pieces : [];
  const out = [];
  let n = 0;
  res.layouts.forEach((L, li) => {
    for (const p of (L && L.placements) || []) {
      n += 1;
      const m = (p.unit && Array.isArray(p.unit.members) && p.unit.members[0]) || null;
      const row = m ? rows.find((r) => r && r.id === m.srcId) : null;
      const hasSize = m && m.w > 0 && m.h > 0;
      const note = row ? lbText(row.note).trim() : '';
      out.push({
        code: base + '-' + String(n).padStart(3, '0'),
        lines: [
          T('lb_size') + ': ' + (hasSize ? lbSize(m.w, m.h) : lbSize(p.w, p.h)),
          note ? T('lb_place') + ': ' + note : '',
          T('lb_piece') + ' ' + n + ' ' + T('lb_of') + ' ' + total,
          customer ? T('lb_customer') + ': ' + customer : '',
          shopRef ? T('lb_order') + ': ' + shopRef : '',
          matLine,
        ].filter((x) => x !== ''),
        blank: T('lb_slab') + ': ' + (li + 1) + ' · ' + T('lb_rack') + ': ___',
      });
    }
  });
  return out;
}

/** The piece labels after the steps that add to them (the holes line). @returns {object[]} */
function lbPieces() {
  return bvFilter('labels:pieces', lbPiecesBase());
}

/** An offcut under the stock minimum while the stock hides such offcuts. */
function lbBelowMin(off) {
  const doc = lbStock();
  if (!doc) return false;
  const s = doc.settings || {};
  if (s.hide_below_min === false) return false;
  return !STK().offcutMeetsMinimum(doc, Number(off.length), Number(off.width));
}

/**
 * The offcuts the current order sends back to stock: after approval the
 * created offcuts still in stock, before it the predicted ones (no code yet).
 * @returns {object[]}
 */
function lbOffcutsBack() {
  const doc = lbStock();
  if (!doc) return [];
  const order = S.order || null;
  if (order && order.approval && Array.isArray(order.approval.created)) {
    return order.approval.created
      .map((code) => STK().findOffcut(doc, code))
      .filter((off) => off && !lbBelowMin(off))
      .map(lbOffcut);
  }
  // The approval that predicts offcuts comes with the stock screens; until then there are none.
  if (typeof apPredictedOffcuts !== 'function') return [];
  const ref = order && lbText(order.ref).trim();
  return (apPredictedOffcuts() || []).map((p) => ({
    code: T('lb_codeOnApprove'),
    lines: [lbMatLine(p.material_id, p.thickness), lbSize(p.length, p.width),
      T('lb_from') + ' ' + lbText(p.from) + (ref ? ' · ' + ref : '')],
    blank: T('lb_rack') + ': ' + LB_RACK_BLANK,
  }));
}
