// The calculation run: checks of the order, the engine's slab and piece
// definitions from the typed text, the variants worth comparing, the
// optimizer driven in slices of about 70 ms from zero-delay timers (so the
// page stays live and the same button stops it), and the run result that
// every later screen reads.

/** The run in progress (its variants, optimizer and best result so far), or null. */
let CALC_RUN = null;

/** The two minimum offcut settings. */
const CALC_MINOFF_KEYS = ['minOffcutL', 'minOffcutW'];

/**
 * The project's minimum offcut length or width as stored; a project saved
 * before these sizes existed reads the defaults, never 0 (0 would count
 * every leftover as usable and understate waste and price).
 * @param {'minOffcutL'|'minOffcutW'} key @returns {any}
 */
function calcMinOff(key) {
  const v = S.settings ? S.settings[key] : undefined;
  return v === undefined || v === null ? DEF.settings[key] : v;
}

/** @param {object} s slab type @returns {boolean} the type enters a run */
function calcSheetIn(s) {
  return !!s && !!s.enabled && num(s.w) > 0 && wholeQty(s.qty) > 0;
}

/** Whether the project takes its slabs from stock; a failure asking counts as no. @returns {boolean} */
function calcFromStock() {
  try {
    return scMode() === 'stock';
  } catch (e) {
    return false;
  }
}

/**
 * The slab types of the slab mode: from stock only those taken from stock.
 * A typed type an older or hand-edited project still holds waits for manual
 * mode: the slabs tab hides it, so the plan never cuts it either (never mixed).
 * @returns {object[]}
 */
function calcModeSheets() {
  const fromStock = calcFromStock();
  return (S.sheets || []).filter((s) => !fromStock || !!s.stock_ref);
}

/** The slab types a run takes: those of the mode that enter (calcSheetIn). @returns {object[]} */
function calcRunSheets() {
  return calcModeSheets().filter(calcSheetIn);
}

/** @param {object[]} vp valid piece rows @returns {object} a new RUNINFO record */
function calcRunInfo(vp) {
  const shown = new Set(calcModeSheets());
  return {
    types: vp.length,
    all: allValid().length,
    qty: vp.reduce((t, p) => t + wholeQty(p.qty), 0),
    zeroQty: zeroQtyRows().length,
    zeroSheets: zeroSheetRows().filter((s) => shown.has(s)).length,
  };
}

/** The engine settings of a run, lengths as numbers. @returns {object} */
function calcSettings() {
  const st = Object.assign({}, S.settings);
  st.kerf = num(st.kerf);
  st.trim = num(st.trim);
  st.minOffcutL = num(calcMinOff('minOffcutL'));
  st.minOffcutW = num(calcMinOff('minOffcutW'));
  // A waterjet has no stages: whatever the saw setting says stays out of the engine.
  st.maxStages = isJet() ? 0 : wholeQty(st.maxStages);
  return st;
}

// A notch counts as typed when either side reads other than 0.
function calcNotchTyped(p) {
  return num(p.notchW) !== 0 || num(p.notchH) !== 0;
}

function calcNotchOk(p) {
  const nw = num(p.notchW);
  const nh = num(p.notchH);
  return nw > 0 && nh > 0 && nw < num(p.w) && nh < num(p.h);
}

// A run past the core's bounds would freeze the page or overflow the
// drawings' numbers; the page checks them first to name the row at fault.

/** The first length of the run past `max`, either way, as {tab, p}, or null; unreadable text reads as 0. */
function calcLongField(vp, max) {
  const tooLong = (v) => Math.abs(num(v)) > max;
  const st = S.settings;
  if (['kerf', 'trim', 'minOffcutL', 'minOffcutW'].some((k) => tooLong(k.startsWith('min') ? calcMinOff(k) : st[k])))
    return { tab: 'settings', p: T('settings') };
  for (const p of vp) {
    const lens = [p.w, p.h, p.notchW, p.notchH];
    for (const h of Array.isArray(p.holes) ? p.holes : []) if (h) lens.push(h.w, h.h, h.d, h.fromLeft, h.fromBack);
    if (lens.some(tooLong)) return { tab: 'pieces', p: calcRowName(p) };
  }
  for (const s of calcRunSheets()) {
    const lens = [s.w, s.h];
    for (const d of Array.isArray(s.defects) ? s.defects : []) if (d) lens.push(d.x, d.y, d.w, d.h);
    if (num(s.h) < 0 || lens.some(tooLong)) return { tab: 'sheets', p: sheetLbl(s) };
  }
  return null;
}

function calcRowName(p) {
  return String(p.label == null ? '' : p.label).trim() ? p.label : p.w + '×' + p.h;
}

function calcRefuse(message, tab) {
  say(message);
  showTab(tab);
  return null;
}

/** The valid piece rows, or null after a coded message. @returns {object[]|null} */
function calcPrecheck() {
  const vp = validPieces();
  if (!vp.length) return calcRefuse(TC('needParts'), 'pieces');
  const bad = vp.find((p) => p.shape === 'L' && calcNotchTyped(p) && !calcNotchOk(p));
  if (bad) return calcRefuse(withCode(TF('badNotch', { p: calcRowName(bad) }), 'badNotch'), 'pieces');
  const wide = (s) => num(s.h) > 0;
  if (!S.sheets.some((s) => calcSheetIn(s) && wide(s))) return calcRefuse(TC('noValidSheet'), 'sheets');
  const stockMode = calcFromStock();
  if (stockMode && !S.sheets.some((s) => s.stock_ref)) return calcRefuse(TC('sc_pickStockFirst'), 'sheets');
  // From stock, typed types kept for manual mode do not count.
  if (stockMode && !calcRunSheets().some(wide)) return calcRefuse(TC('noValidSheet'), 'sheets');
  // The field's min="0" does not stop a typed minus sign.
  if (num(S.settings.kerf) < 0 || num(S.settings.trim) < 0) return calcRefuse(TC('calcNegCut'), 'settings');
  const lim = runLimits();
  const long = calcLongField(vp, lim.maxLength);
  if (long) return calcRefuse(withCode(TF('calcTooLong', { p: long.p, max: lim.maxLength.toLocaleString('en') }), 'calcTooLong'), long.tab);
  if (vp.reduce((t, p) => t + wholeQty(p.qty), 0) > lim.maxUnits)
    return calcRefuse(withCode(TF('calcTooMany', { n: lim.maxUnits.toLocaleString('en') }), 'calcTooMany'), 'pieces');
  if (calcRunSheets().reduce((t, s) => t + wholeQty(s.qty), 0) > lim.maxSlabs)
    return calcRefuse(withCode(TF('calcTooManySlabs', { n: lim.maxSlabs.toLocaleString('en') }), 'calcTooManySlabs'), 'sheets');
  return vp;
}

/** Slab definitions of the types a run takes. @returns {object[]} */
function calcSheetDefs() {
  return calcRunSheets().map((s) => Object.assign({}, s, {
    label: sheetLbl(s), w: num(s.w), h: num(s.h), qty: wholeQty(s.qty),
    defects: (s.defects || []).filter((d) => num(d.w) > 0 && num(d.h) > 0).map((d) => ({
      slabNo: wholeQty(d.slabNo) || 1, x: num(d.x), y: num(d.y), w: num(d.w), h: num(d.h),
    })),
  }));
}

/** Piece definitions of the valid rows. @param {object[]} vp @returns {object[]} */
function calcPieceDefs(vp) {
  return vp.map((p) => {
    const d = Object.assign({}, p, { w: num(p.w), h: num(p.h), notchW: num(p.notchW), notchH: num(p.notchH), qty: wholeQty(p.qty) });
    // An L without a notch is a plain rectangle to the saw.
    if (d.shape === 'L' && !calcNotchTyped(p)) d.shape = 'rect';
    return d;
  });
}

/**
 * The variants of a run as [defects first, holes first] pairs: 1 to 4.
 * @param {object[]} sheets @param {object[]} pieces @returns {Array<[boolean, (boolean|string)]>}
 */
function calcVariants(sheets, pieces) {
  const D = S.settings.defectsFirst !== false;
  const anyDefect = sheets.some((s) => s.defects.length > 0);
  const out = anyDefect && D ? [[true, false], [false, false]] : [[D, false]];
  if (anyDefect && pieces.some((p) => Array.isArray(p.holes) && p.holes.length > 0)) out.push([D, true], [D, 'rev']);
  return out;
}

/**
 * Pieces a result left out: every piece of an unplaced or oversize unit
 * counts, so a vein block of three counts three.
 * @param {object} res @returns {number}
 */
function calcLeftOut(res) {
  const count = (u) => {
    if (u && Array.isArray(u.members)) return u.members.length;
    // Rows carrying a remaining quantity (the stock run's leftovers).
    return u && u.qty !== undefined ? Math.max(1, wholeQty(u.qty)) : 1;
  };
  return [...(res.unplaced || []), ...(res.oversize || [])].reduce((t, u) => t + count(u), 0);
}

/**
 * True when variant result `a` beats `b`: fewer pieces left out, then fewer
 * clean slabs, then more defective slabs, then more usable offcut area.
 * @param {object} a @param {object} b @returns {boolean}
 */
function calcBetter(a, b) {
  const la = calcLeftOut(a);
  const lb = calcLeftOut(b);
  if (la !== lb) return la < lb;
  if (a.m.cleanSheets !== b.m.cleanSheets) return a.m.cleanSheets < b.m.cleanSheets;
  if (a.m.defSheets !== b.m.defSheets) return a.m.defSheets > b.m.defSheets;
  return a.m.usable > b.m.usable;
}

// What the result screen says when the core refuses or fails: a coded
// dictionary message, never the core's own text (that goes to the console).
function calcErrText(e) {
  if (typeof console !== 'undefined') console.error(e);
  return TC(e && e.code === 'E_ENGINE_INPUT' ? 'calcBadInput' : 'calcFailed');
}

/** The run button as idle (play, "Optimize") or running (stop, "Stop"). */
function calcButton(running) {
  const go = $('goBtn');
  if (!go) return;
  go.innerHTML = running ? ico('square') + esc(T('stop')) : ico('play') + esc(T('calc'));
  go.classList.toggle('stop', running);
}

function calcProgress(show, frac, text) {
  const box = $('prog');
  if (box) box.classList.toggle('hide', !show);
  const bar = $('progBar');
  if (bar) bar.style.transform = 'scaleX(' + (show ? Math.max(0, Math.min(1, frac)) : 0) + ')';
  const txt = $('progTxt');
  if (txt) txt.textContent = show ? text || '' : '';
}

function calcVariantSt(run, i) {
  const [d, h] = run.variants[i];
  return Object.assign({}, run.st, { defectsFirst: d, holesFirst: h });
}

/**
 * The run button's press: offered to the "calc" steps first (the stock
 * two-pass run), else the ordinary run.
 * @param {HTMLElement} [btn] @returns {any}
 */
function runCalc(btn) {
  const took = bvTake('calc', btn);
  if (took) return took.v;
  return runCalcBase(btn);
}

/**
 * Checks the order and puts the page into a run: the checked pieces' values,
 * or null when a check refused (it has said why). Every kind of run starts here.
 */
function calcBegin() {
  const vp = calcPrecheck();
  if (!vp) return null;
  // An old project gets its default minimum sizes stored, so the drawings,
  // exports and tables read the same limits as the run.
  for (const k of CALC_MINOFF_KEYS) S.settings[k] = calcMinOff(k);
  RUNINFO = calcRunInfo(vp);
  RESULT = null;
  BUSY = true;
  STOP = false;
  CALC_STALE = false;
  calcButton(true);
  calcProgress(true, 0, '');
  bvQuiet(renderResult);
  return vp;
}

/**
 * The ordinary run; a press while one is going asks it to stop.
 * @param {HTMLElement} [btn] @param {object} [over] engine settings for this run only
 */
function runCalcBase(btn, over) {
  if (BUSY) {
    STOP = true;
    return;
  }
  const vp = calcBegin();
  if (!vp) return;
  const st = Object.assign(calcSettings(), over || {});
  const sheets = calcSheetDefs();
  const pieces = calcPieceDefs(vp);
  const run = { st, sheets, pieces, variants: calcVariants(sheets, pieces), idx: 0, opt: null, best: null, t0: Date.now() };
  CALC_RUN = run;
  try {
    run.opt = createOptimizer(pieces, sheets, calcVariantSt(run, 0));
  } catch (e) {
    finish(null, calcErrText(e));
    return;
  }
  calcTick(run);
}

// One slice of engine work; the next one waits for a zero-delay timer, which
// a test's clock can hold to stop a run at a known point.
function calcTick(run) {
  if (run !== CALC_RUN) return;
  let r;
  try {
    r = run.opt.step(BV_SLICE_MS);
  } catch (e) {
    run.opt.free();
    finish(null, calcErrText(e));
    return;
  }
  if (STOP || (r && r.done)) {
    // The variant's end is work of its own: this task already did a step.
    setTimeout(() => calcVariantDone(run), 0);
    return;
  }
  const n = run.variants.length;
  let text = (r ? r.sheets : 0) + ' ' + T('progSheets');
  if (n > 1) text += ' · ' + T('progPath') + ' ' + (run.idx + 1) + ' ' + T('progOf') + ' ' + n;
  calcProgress(true, (run.idx + (r ? num(r.progress) : 0)) / n, text);
  setTimeout(() => calcTick(run), 0);
}

// A run's end (metrics, the safety check, the saw plans the drawings read)
// is done a few slabs per core call and one slice per task, so a result of
// hundreds of slabs never holds the page in one long task.
const CALC_END_SLABS = 25;

/**
 * Calls `part()` until it returns true, in tasks of one slice each
 * (the first one too: the caller's task has had its share), then `done()`.
 * An exception ends the run with its text as error.
 */
function calcInParts(run, part, done) {
  const go = () => {
    if (run !== CALC_RUN) return;
    try {
      const end = Date.now() + BV_SLICE_MS;
      while (!part()) {
        if (Date.now() >= end) {
          setTimeout(go, 0);
          return;
        }
      }
      done();
    } catch (e) {
      finish(null, calcErrText(e));
    }
  };
  setTimeout(go, 0);
}

/** One part of the metrics of `res` after another; true when res.m is whole. */
function calcMetricsParts(res) {
  const layouts = res.layouts || [];
  let at = 0;
  let m = null;
  return () => {
    const part = layouts.slice(at, at + CALC_END_SLABS);
    m = metricsOf({ layouts: part }, res.st, m);
    at += part.length;
    if (at < layouts.length) return false;
    res.m = m;
    return true;
  };
}

/** One part of the safety check after another, each text once; true when res.issues is whole. */
function calcCheckParts(res) {
  const layouts = res.layouts || [];
  const issues = [];
  let at = 0;
  return () => {
    const part = layouts.slice(at, at + CALC_END_SLABS);
    for (const t of validateAll(part, at + 1)) if (!issues.includes(t)) issues.push(t);
    at += part.length;
    if (at < layouts.length) return false;
    res.issues = issues;
    return true;
  };
}

/** The saw plans of a few slabs after another, ready for the result screen. */
function calcPlanParts(res) {
  const layouts = res.layouts || [];
  let at = 0;
  return () => {
    const end = Math.min(layouts.length, at + 5);
    for (; at < end; at++) drPlanAhead(layouts[at]);
    return at >= layouts.length;
  };
}

// The variant in progress is finalized, measured and compared; the next one
// starts, or the winner is checked and finished.
function calcVariantDone(run) {
  if (run !== CALC_RUN) return;
  let res;
  try {
    res = run.opt.finalize();
    run.opt = null;
    res.st = calcVariantSt(run, run.idx);
  } catch (e) {
    finish(null, calcErrText(e));
    return;
  }
  calcInParts(run, calcMetricsParts(res), () => calcCompared(run, res));
}

function calcCompared(run, res) {
  if (!run.best || calcBetter(res, run.best)) run.best = res;
  run.idx += 1;
  if (!STOP && run.idx < run.variants.length) {
    run.opt = createOptimizer(run.pieces, run.sheets, calcVariantSt(run, run.idx));
    setTimeout(() => calcTick(run), 0);
    return;
  }
  const win = run.best;
  calcInParts(run, calcCheckParts(win), () => {
    win.ms = Date.now() - run.t0;
    win.comparedVariants = run.idx;
    calcInParts(run, calcPlanParts(win), () => setTimeout(() => {
      if (run !== CALC_RUN) return;
      drawsWithTheme(() => finish(win));
    }, 0));
  });
}

/**
 * Ends a run: the result is kept and shown, or dropped when the inputs
 * changed meanwhile (a plan for old inputs is never shown nor reserved).
 * @param {object|null} res @param {string} [err]
 */
function finish(res, err) {
  BUSY = false;
  CALC_RUN = null;
  calcButton(false);
  calcProgress(false);
  if (CALC_STALE) {
    CALC_STALE = false;
    RESULT = null;
    renderResult();
    if (!STOP) say(T('calcStale'));
    return;
  }
  RESULT = err ? { error: err } : res;
  showTab('result');
  bvQuiet(priceOut);
}

/**
 * The result's minimum offcut sizes follow the project's; metrics again.
 * @returns {boolean} false without a usable result
 */
function minMetrics() {
  if (!RESULT || RESULT.error || !RESULT.layouts) return false;
  RESULT.st = Object.assign({}, RESULT.st, {
    minOffcutL: num(calcMinOff('minOffcutL')), minOffcutW: num(calcMinOff('minOffcutW')),
  });
  RESULT.m = metricsOf(RESULT, RESULT.st);
  return true;
}

/** minMetrics, then the result screen and the price box redrawn. */
function recalcMetrics() {
  minMetrics();
  renderResult();
  priceOut();
}

if (typeof document !== 'undefined' && document.getElementById('goBtn')) {
  const go = document.getElementById('goBtn');
  go.addEventListener('click', () => runCalc(go));
}
