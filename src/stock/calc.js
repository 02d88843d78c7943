// The run from stock. The optimizer's own slab order empties a small offcut
// to save a slab, the opposite of what a shop wants, so with "offcuts first"
// and both offcuts and lot slabs ticked the engine runs twice, unchanged:
// the offcuts alone with every piece, then the lot slabs, largest first, with
// what is left; the two results become one. Lots alone run once, largest first.

/** The bar's share of pass 1 (offcuts); pass 2 (lots) fills the rest. */
const SC_PASS1_SHARE = 0.4;

const scRefKind = (s) => (s && s.stock_ref ? s.stock_ref.kind : '');

/**
 * The best finalized engine result of one pass over the variants, stepped in
 * slices from zero-delay timers; a stop ends it after the variant in progress.
 * Every optimizer is released, whether it ends, stops or fails.
 * @param {object[]} pieces @param {object[]} slabs @param {object} settings
 * @param {(frac:number, sheets:number)=>void} [onProgress]
 * @returns {Promise<object>}
 */
function scRunOnce(pieces, slabs, settings, onProgress) {
  return new Promise((resolve, reject) => {
    const D = settings.defectsFirst !== false;
    const anyDefect = slabs.some((s) => Array.isArray(s.defects) && s.defects.length > 0);
    const variants = anyDefect && D ? [[true, false], [false, false]] : [[D, false]];
    if (anyDefect && pieces.some((p) => Array.isArray(p.holes) && p.holes.length > 0)) variants.push([D, true], [D, 'rev']);
    const stOf = (i) => Object.assign({}, settings, { defectsFirst: variants[i][0], holesFirst: variants[i][1] });
    let idx = 0;
    let opt = null;
    let best = null;
    const fail = (e) => {
      const o = opt;
      opt = null;
      if (o) {
        try { o.free(); } catch (e2) { /* the core may be gone with the fault */ }
      }
      reject(e);
    };
    const tick = () => {
      try {
        if (!opt) opt = createOptimizer(pieces, slabs, stOf(idx));
        const r = opt.step(BV_SLICE_MS);
        const done = STOP || (r && r.done);
        if (onProgress) onProgress((idx + (done ? 1 : num(r && r.progress))) / variants.length, r ? num(r.sheets) : 0);
        if (done) {
          const o = opt;
          opt = null;
          // finalize frees the optimizer, also when it fails.
          const res = o.finalize();
          res.st = stOf(idx);
          res.m = metricsOf(res, res.st);
          if (!best || calcBetter(res, best)) best = res;
          idx += 1;
          if (STOP || idx >= variants.length) {
            best.comparedVariants = variants.length;
            resolve(best);
            return;
          }
        }
      } catch (e) {
        fail(e);
        return;
      }
      setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
  });
}

/**
 * The pieces with their quantities reduced by what the result placed; only
 * those still above zero.
 * @param {object[]} pieces @param {object} result @returns {object[]}
 */
function scRemaining(pieces, result) {
  const used = new Map();
  const add = (k) => used.set(String(k), (used.get(String(k)) || 0) + 1);
  for (const L of (result && result.layouts) || []) {
    for (const p of (L && L.placements) || []) {
      const u = (p && p.unit) || {};
      if (Array.isArray(u.members) && u.members.length) for (const m of u.members) add(m.srcId);
      else add(u.typeKey);
    }
  }
  const out = [];
  for (const p of pieces) {
    const q = Math.max(0, wholeQty(p.qty) - (used.get(String(p.id)) || 0));
    if (q > 0) out.push(Object.assign({}, p, { qty: q }));
  }
  return out;
}

/** Distinct cutting patterns of a list of layouts, by the pieces each holds. */
function scPatterns(layouts) {
  const keys = new Set();
  for (const L of layouts) keys.add(((L && L.placements) || []).map((p) => String(p.unit && p.unit.typeKey)).sort().join(','));
  return keys.size;
}

/** The two passes as one run result. */
function scMerge(st, r1, r2, rest, t0) {
  const layouts = (r1.layouts || []).concat(r2 ? r2.layouts || [] : []);
  const last = r2 || r1;
  const mst = Object.assign({}, st, { defectsFirst: last.st ? last.st.defectsFirst : st.defectsFirst });
  if (r2) mst.remnantsFirst = false;
  const res = {
    layouts,
    unplaced: r2 ? r2.unplaced || [] : rest,
    oversize: r2 ? r2.oversize || [] : [],
    eliminated: num(r1.eliminated) + (r2 ? num(r2.eliminated) : 0),
    patterns: scPatterns(layouts),
    st: mst,
    comparedVariants: Math.max(1, num(r1.comparedVariants)) + (r2 ? Math.max(1, num(r2.comparedVariants)) : 0),
    twoPass: true,
  };
  res.m = metricsOf(res, mst);
  res.issues = validateAll(layouts);
  res.ms = Date.now() - t0;
  return res;
}

/** Pass 1 over the offcuts with every piece, pass 2 over the lots with the rest. */
async function scTwoPass(vp) {
  const t0 = Date.now();
  const st = calcSettings();
  const defs = calcSheetDefs();
  const offSlabs = defs.filter((s) => scRefKind(s) === 'offcut');
  const lotSlabs = defs.filter((s) => scRefKind(s) !== 'offcut');
  const pieces = calcPieceDefs(vp);
  const progress = (from, share, tag) => (frac, sheets) => calcProgress(true, from + share * frac,
    sheets + ' ' + T('sheetsN') + ' · ' + T(tag));
  try {
    const r1 = await scRunOnce(pieces, offSlabs, st, progress(0, SC_PASS1_SHARE, 'sc_offcutTag'));
    const rest = scRemaining(pieces, r1);
    let r2 = null;
    // Opening the small lot slabs first would waste stone: the real offcuts were used in pass 1.
    if (rest.length && !STOP) {
      r2 = await scRunOnce(rest, lotSlabs, Object.assign({}, st, { remnantsFirst: false }),
        progress(SC_PASS1_SHARE, 1 - SC_PASS1_SHARE, 'sc_lotTag'));
    }
    finish(scMerge(st, r1, r2, rest, t0));
  } catch (e) {
    finish(null, calcErrText(e));
  }
}

/**
 * The Optimize press from stock: true when this step took it, nothing when
 * the ordinary run goes on.
 * @param {HTMLElement} [btn] @returns {true|undefined}
 */
function scCalcStep(btn) {
  let mode = 'manual';
  try {
    mode = scMode();
  } catch (e) {
    mode = 'manual';
  }
  const entering = calcRunSheets();
  const hasOff = entering.some((s) => scRefKind(s) === 'offcut');
  const hasLot = entering.some((s) => scRefKind(s) === 'lot');
  if (!(mode === 'stock' && S.settings.remnantsFirst !== false && hasOff && hasLot)) {
    if (Object.prototype.hasOwnProperty.call(S, '_manualMin')) {
      delete S._manualMin;
      save();
    }
    if (mode === 'stock' && scDoc() && !hasOff) {
      // Lots alone: the largest slabs first, for this run only.
      runCalcBase(btn, { remnantsFirst: false });
      return true;
    }
    return undefined;
  }
  if (BUSY) {
    STOP = true;
    return true;
  }
  const vp = calcBegin();
  if (!vp) return true;
  scTwoPass(vp);
  return true;
}

bvOn('calc', 'stock-calc', scCalcStep);
