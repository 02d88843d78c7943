// Result screen. The same markup is the printed cut report: a print
// header, statistics, warnings, the safety check, the summary with the
// price, the parts list, the offcut table and one card per distinct
// cutting pattern. Screen-only parts carry the not-printed style.

/** Number of distinct cutting patterns of the result on screen (the cards' titles read it). */
let PAT_COUNT = 0;

// The redraw after typing a minimum offcut size waits for the last key.
let RS_MIN_TIMER = null;

// A long parts list shows its first rows with the screen and the others as
// the list's end comes near the window (a table of thousands of rows takes
// the page longer to lay out than all the rest); a print shows them all.
const RS_NOW_ROWS = 120;
const RS_MORE_ROWS = 200;
// The rows of the list on screen still to show, and what watches its end.
let RS_LATE = null;

const rsF = (v, d) => (Number.isFinite(+v) ? (+v).toFixed(d) : (0).toFixed(d));
const rsM2 = (area, d) => rsF(M2(area), d === undefined ? 2 : d);
const rsPct = (ratio) => rsF(ratio * 100, 1) + PCT();
const rsNum = (text) => '<bdi dir="ltr" class="k-num">' + esc(text) + '</bdi>';

/** The cut count and length of the result, from the one source the cards use. */
function rsCuts(res) {
  const t = cutTotals(res);
  return { n: num(t && t.n), len: num(t && t.len) };
  return { n: num(res.m.cutCount), len: num(res.m.cutLength) };
}

function rsUnitName(u) {
  if (u && Array.isArray(u.members) && u.members.length) return u.members.map((m) => m.label).join('+');
  if (u && String(u.label == null ? '' : u.label).trim()) return String(u.label);
  return (u ? u.w : '') + '×' + (u ? u.h : '');
}

function rsHeader(res) {
  const org = (S.brand && S.brand.org) || (S.brand && S.brand.app) || 'Brelvano Pro';
  const f = [];
  if (String(S.project || '').trim()) f.push('<span>' + esc(S.project) + '</span>');
  if (String(S.customer || '').trim()) f.push('<span>' + esc(T('customer')) + ': ' + esc(S.customer) + '</span>');
  if (String(S.shopRef || '').trim()) f.push('<span>' + esc(T('shopRef')) + ': <bdi dir="ltr">' + esc(S.shopRef) + '</bdi></span>');
  if (S.order && S.order.ref) f.push('<span><code dir="ltr">' + esc(S.order.ref) + '</code></span>');
  f.push('<span><bdi>' + esc(new Date().toLocaleDateString(isRTL() ? 'ar-EG' : 'en-GB')) + '</bdi></span>');
  f.push('<span>' + esc(T(isJet() ? 'modeJet' : 'modeSaw')) + '</span>');
  if (RUNINFO) f.push('<span>' + esc(TF('ranWith', { a: RUNINFO.types, b: RUNINFO.all })) + '</span>');
  return '<div class="printhead"><div><div>' + esc(org) + '</div><div>' + esc(T('cutPlans')) + '</div></div>' +
    '<div>' + f.join('') + '</div></div>';
}

function rsRunNotes() {
  if (!RUNINFO) return '';
  const line = (text) => '<div class="runinfo noprint">' + ico('triangle-alert') + '<span>' + esc(text) + '</span></div>';
  let out = '';
  if (RUNINFO.zeroQty > 0) out += line(TF('zeroQtyNote', { n: RUNINFO.zeroQty }));
  if (RUNINFO.zeroSheets > 0) out += line(TF('zeroSheetNote', { n: RUNINFO.zeroSheets }));
  if (RUNINFO.all > RUNINFO.types) {
    out += '<div class="patline noprint">' + esc(TF('ranWith', { a: RUNINFO.types, b: RUNINFO.all })) + ' · ' +
      '<span class="offcount">' + esc(String(RUNINFO.all - RUNINFO.types)) + ' ' + esc(T('offCount')) + '</span></div>';
  }
  return out;
}

function rsStats(res) {
  const m = res.m;
  const cuts = rsCuts(res);
  const card = (cls, value, caption) => '<div class="stat ' + cls + '"><b>' + rsNum(value) + '</b><span>' + esc(caption) + '</span></div>';
  let out = card('s-main', String(m.sheets), T('usedSheets'));
  if (m.defSheets > 0) out += card('s-def', m.cleanSheets + ' + ' + m.defSheets, T('cleanDef'));
  out += card('s-good', rsPct(m.util), T('util'));
  out += card('s-bad', rsPct(m.wasteRatio), T('wasteRatio'));
  out += card('s-off', String(m.usableCount), T('usableCount'));
  out += card('', rsF(ML(m.perimeter), 0) + ' ' + UM(), T('perimeter'));
  out += card('', String(cuts.n), T('cutCount'));
  out += card('', rsF(ML(cuts.len), 0) + ' ' + UM(), T(isJet() ? 'cutLenJet' : 'cutPath'));
  return '<div class="stats">' + out + '</div>';
}

function rsExportBar() {
  const b = (id, icon, key) => '<button type="button" id="' + id + '" class="expbtn">' + icon + esc(T(key)) + '</button>';
  return '<div class="exportbar noprint">' +
    b('expPrint', ico('printer'), 'exportPdf') + b('expCsv', ico('sheet'), 'exportCsv') +
    b('expDxf', ico('layers'), 'exportDxf') + b('expProj', ico('save'), 'saveProj') +
    '<span class="hint" style="align-self:center">' + esc(T('plansBelow')) + '</span></div>' +
    '<div class="printtip noprint">' + ico('printer') + ' ' + esc(T('printTip')) + '</div>';
}

function rsOversize(res) {
  const list = res.oversize || [];
  if (!list.length) return '';
  const names = [];
  const pinned = [];
  const rotOk = S.settings.allowRotation !== false;
  for (const u of list) {
    const name = rsUnitName(u) + ' (' + u.w + '×' + u.h + ')';
    if (!names.includes(name)) names.push(name);
    let pin = '';
    if (u.kind === 'group') pin = rsUnitName(u) + ' — ' + T('pinGroup');
    else if (rotOk && u.members && u.members[0] && (u.members[0].orient === 'h' || u.members[0].orient === 'v'))
      pin = rsUnitName(u) + ' — ' + T('pinFixed') + ' ' + T(u.members[0].orient === 'h' ? 'horiz' : 'vert');
    if (pin && !pinned.includes(pin)) pinned.push(pin);
  }
  return '<div class="warn">' + ico('triangle-alert') + '<div><b>' + esc(T('oversizeWarn')) + '</b>' +
    '<div class="wd">' + esc(names.join(' · ')) + '</div>' +
    (pinned.length ? '<div class="wd">' + esc(T('pinned')) + ': ' + esc(pinned.join(' · ')) + '. ' + esc(T('pinHint')) + '</div>' : '') +
    '<div class="wd">' + esc(TF('trimSmall', { t: S.settings.trim + ' ' + UL() })) + '</div></div></div>';
}

function rsUnplaced(res) {
  const list = res.unplaced || [];
  if (!list.length) return '';
  const counts = new Map();
  for (const u of list) {
    const name = rsUnitName(u);
    const n = u && !Array.isArray(u.members) && u.qty !== undefined ? Math.max(1, wholeQty(u.qty)) : 1;
    counts.set(name, (counts.get(name) || 0) + n);
  }
  const defects = rsShownSheets().some((s) => (s.defects || []).some((d) => num(d.w) > 0 && num(d.h) > 0));
  const lines = [...counts].map(([name, n]) => '<div>' + rsNum(String(n)) + ' × ' + esc(name) + '</div>').join('');
  return '<div class="warn">' + ico('triangle-alert') + '<div><b>' + esc(T('outOfSlabs')) + '</b>' +
    '<div class="wd">' + rsNum(String(list.length)) + ' ' + esc(T('piecesN')) + ' ' + esc(T('addSlabs')) + '</div>' +
    (defects ? '<div class="wd">' + esc(T('unplacedDefects')) + '</div>' : '') + '</div></div>' +
    '<div class="restbox">' + lines + '</div>';
}

function rsSafety(res) {
  const issues = res.issues || [];
  if (issues.length) return '<div class="warn">' + ico('triangle-alert') + '<div><b>' + esc(T('safetyFail')) + '</b> ' + esc(issues.join(' · ')) + '</div></div>';
  return '<div class="ok">' + ico('circle-check') + '<div>' + esc(T('safetyOk')) + '</div></div>';
}

function rsDefUsed(res) {
  if (!(res.m.defSheets > 0)) return '';
  const text = fill(esc(T('defUsedNote')), { d: '<b>' + res.m.defSheets + '</b>', c: '<b>' + res.m.cleanSheets + '</b>' });
  return '<div class="ok">' + ico('circle-check') + '<div>' + text + (res.comparedVariants > 1 ? esc(T('defCompared')) : '') + '</div></div>';
}

function rsMinBox() {
  const field = (id, key, value) => fld(esc(T(key)), '<input id="' + id + '" type="number" inputmode="decimal" step="0.1" min="0" value="' +
    esc(value) + '">');
  return '<div class="box noprint" id="rs-min"><div class="grid">' +
    field('rs-ol', 'minL', calcMinOff('minOffcutL')) + field('rs-ow', 'minW', calcMinOff('minOffcutW')) +
    '</div><div class="note">' + esc(T('minOffcutNote')) + '</div></div>';
}

function rsSummary(res) {
  const m = res.m;
  const cuts = rsCuts(res);
  const row = (label, value, cls) => '<tr><td>' + label + '</td><td' + (cls ? ' class="' + cls + '"' : '') + '>' + value + '</td></tr>';
  let slabs = rsNum(String(m.sheets));
  if (m.defSheets > 0) slabs += ' (' + rsNum(String(m.cleanSheets)) + ' ' + esc(T('sumClean')) + ' + ' + rsNum(String(m.defSheets)) + ' ' + esc(T('sumDef')) + ')';
  const rows = [
    row(esc(T('usedSheets')), slabs),
    row(esc(T('sheetsArea')), rsNum(rsM2(m.total)) + ' ' + esc(UA())),
    row(esc(T('producedArea')), rsNum(rsM2(m.used)) + ' ' + esc(UA()) + ' (' + rsNum(rsPct(m.util)) + ')'),
    row(esc(T('storable')), rsNum(rsM2(m.usable)) + ' ' + esc(UA()) + ' · ' + rsNum(String(m.usableCount)) + ' · ' + esc(T('notWaste'))),
    row('<b>' + esc(T('realWaste')) + '</b>', '<b>' + rsNum(rsM2(m.dead)) + ' ' + esc(UA()) + ' = ' + rsNum(rsPct(m.wasteRatio)) + '</b>', 'hi'),
    row(esc(T('cutCount')), rsNum(String(cuts.n))),
    row(esc(T(isJet() ? 'cutLenJet' : 'cutPath')), rsNum(rsF(ML(cuts.len), 1)) + ' ' + esc(UM())),
    row(esc(T('perimeter')), rsNum(rsF(ML(m.perimeter), 1)) + ' ' + esc(UM())),
  ];
  return '<div class="box"><h3>' + esc(T('summary')) + '</h3><table class="sumtab"><tbody>' + rows.join('') + '</tbody></table></div>';
}

function rsPricing(res) {
  const args = pricingArgs();
  const p = priceOfUI({ wasteRatio: priceWaste(res.m) }, args);
  const noPct = (t) => String(t).replace(/\s*[%٪]\s*$/, '');
  const row = (label, value, cls) => '<div class="prow' + (cls ? ' ' + cls : '') + '"><span>' + label + '</span><b class="k-num">' + value + '</b></div>';
  const rows = [row(esc(T('rawPrice')), rsF(num(args.pricePerM2), 2))];
  if (args.mode === 'slab') {
    rows.push(row(esc(T('slabsUsed')), esc(String(num(p.sheets)))));
    rows.push(row(esc(T('boughtM2')), rsF(p.boughtM2, 2) + ' ' + esc(UA())));
    rows.push(row(esc(T('slabCostRow')), rsF(p.slabCost, 2)));
  } else {
    const manual = args.wasteOverride != null && String(args.wasteOverride) !== '';
    rows.push(row(esc(T('wasteUsed')), rsPct(p.wasteRatio) + ' (' + esc(T(manual ? 'manualW' : 'fromRun')) + ')'));
    rows.push(row(esc(T('wasteVal')), rsF(p.wasteCost, 2)));
  }
  rows.push(row(esc(T('cutFee')), rsF(num(args.cutFee), 2)));
  rows.push(row(esc(noPct(T('tax'))), esc(String(num(args.taxPct))) + PCT()));
  rows.push(row(esc(noPct(T('profit'))), esc(String(num(args.profit))) + PCT()));
  if (args.handlingOn && p.handling) rows.push(row(esc(noPct(T('handling'))), rsF(p.handling * 100, 1) + PCT()));
  rows.push(row('<b>' + esc(T('pricePerM2')) + '</b>', rsF(p.perM2, 2), 'big'));
  const area = M2(res.m.used);
  rows.push(row(esc(T('orderTotal')) + ' · ' + rsNum(rsF(area, 2)) + ' ' + esc(UA()), '<b>' + rsF(p.perM2 * area, 2) + '</b>', 'big'));
  const hide = S.pricing && S.pricing.printPrices === false;
  return '<div class="box pricebox' + (hide ? ' noprint' : '') + '"><h3>' + esc(T('pricing')) + '</h3>' + rows.join('') + '</div>';
}

/** Slab types whose defects the result speaks of: the enabled ones of the slab mode. @returns {object[]} */
function rsShownSheets() {
  return calcModeSheets().filter((s) => s.enabled);
}

function rsDefectTable(res) {
  const rows = [];
  for (const s of rsShownSheets()) {
    for (const d of s.defects || []) {
      if (!(num(d.w) > 0 && num(d.h) > 0)) continue;
      const no = wholeQty(d.slabNo) || 1;
      const used = (res.layouts || []).some((L) => L.sheet && L.sheet.typeId === s.id && L.sheet.no === no);
      rows.push('<tr class="defrow"><td>' + rsNum(s.w + '×' + s.h) + '</td><td>' + esc(T('no')) + ' ' + rsNum(String(no)) + '</td>' +
        // One left-to-right run, so an Arabic row keeps "X=40, Y=100" in that order.
        '<td>' + rsNum(T('csvX') + '=' + d.x + ', ' + T('csvY') + '=' + d.y) + '</td>' +
        '<td>' + rsNum(d.w + '×' + d.h) + '</td>' +
        // The state may wrap, so a phone shows it whole beside the figures.
        '<td style="white-space:normal">' + (used ? '<b style="color:var(--okTxt)">' + esc(T('defAvoided')) + '</b>' : esc(T('notUsed'))) + '</td></tr>');
    }
  }
  if (!rows.length) return '';
  return '<div class="box"><h3>' + esc(T('defectSheets')) + '</h3><div class="scroll"><table><tbody>' + rows.join('') + '</tbody></table></div></div>';
}

function rsPartsList() {
  const vp = validPieces();
  const rot = S.settings.allowRotation !== false;
  const anyL = vp.some((p) => p.shape === 'L');
  const anyVein = vp.some((p) => String(p.group == null ? '' : p.group).trim() !== '');
  let head = '<th>#</th><th>' + esc(T('length')) + '</th><th>' + esc(T('width')) + '</th><th>' + esc(T('qty')) + '</th><th>' + esc(T('shape')) + '</th>';
  if (rot) head += '<th>' + esc(T('dir')) + '</th>';
  if (anyL) head += '<th>' + esc(T('notchL')) + '</th><th>' + esc(T('notchW')) + '</th>';
  if (anyVein) head += '<th>' + esc(T('vein')) + '</th>';
  head += '<th>' + esc(UA()) + '</th>';
  let qty = 0;
  let area = 0;
  const rows = vp.map((p, i) => {
    const w = num(p.w);
    const h = num(p.h);
    const q = wholeQty(p.qty);
    const notch = p.shape === 'L' ? Math.min(Math.max(num(p.notchW), 0), w) * Math.min(Math.max(num(p.notchH), 0), h) : 0;
    const a = (w * h - notch) * q;
    qty += q;
    area += a;
    const shape = p.shape === 'circle' ? 'circle' : p.shape === 'L' ? 'lshape' : 'rect';
    let tr = '<tr><td class="rn">' + (i + 1) + '</td><td>' + rsNum(p.w) + '</td><td>' + rsNum(p.h) + '</td><td><b>' + rsNum(String(q)) + '</b></td>' +
      '<td>' + esc(T(shape)) + '</td>';
    if (rot) tr += '<td>' + esc(T(p.orient === 'h' ? 'horiz' : p.orient === 'v' ? 'vert' : 'auto')) + '</td>';
    if (anyL) tr += p.shape === 'L' ? '<td>' + rsNum(p.notchW) + '</td><td>' + rsNum(p.notchH) + '</td>' : '<td>—</td><td>—</td>';
    if (anyVein) tr += '<td>' + (String(p.group == null ? '' : p.group).trim() ? esc(p.group) : '—') + '</td>';
    return tr + '<td>' + rsNum(rsM2(a, 3)) + '</td></tr>';
  });
  let body = rows.slice(0, RS_NOW_ROWS).join('');
  if (rows.length > RS_NOW_ROWS) {
    RS_LATE = { rows, at: RS_NOW_ROWS, observer: null };
    body += '<tr class="rs-late" aria-hidden="true"></tr>';
  }
  const span = 3 + (rot ? 1 : 0) + (anyL ? 2 : 0) + (anyVein ? 1 : 0);
  const total = '<tr><td colspan="3"><b>' + esc(T('total')) + ' · ' + vp.length + ' ' + esc(T('typesN')) + '</b></td>' +
    '<td><b>' + rsNum(String(qty)) + '</b></td><td colspan="' + (span - 2) + '"></td><td><b>' + rsNum(rsM2(area, 2)) + '</b></td></tr>';
  return '<div class="box pagestart"><h3>' + esc(T('allParts')) + '</h3><div class="scroll"><table><thead><tr>' + head +
    '</tr></thead><tbody>' + body + total + '</tbody></table></div></div>';
}

function rsLateStop() {
  if (RS_LATE && RS_LATE.observer) RS_LATE.observer.disconnect();
  RS_LATE = null;
}

// Puts the next `count` rows of the list before its end marker.
function rsMoreRows(count) {
  const late = RS_LATE;
  const mark = late && $('v-result') ? $('v-result').querySelector('tr.rs-late') : null;
  if (!mark) return rsLateStop();
  const to = Math.min(late.rows.length, late.at + count);
  mark.insertAdjacentHTML('beforebegin', late.rows.slice(late.at, to).join(''));
  late.at = to;
  if (to < late.rows.length) return mark;
  mark.remove();
  rsLateStop();
  return null;
}

// Watches the end of the list and shows more rows while it is near the window.
function rsWatchRows() {
  const late = RS_LATE;
  const view = $('v-result');
  const mark = view ? view.querySelector('tr.rs-late') : null;
  if (!late || !mark) return;
  if (typeof IntersectionObserver !== 'function') {
    rsAllRows();
    return;
  }
  late.observer = new IntersectionObserver((entries) => {
    if (RS_LATE !== late || !entries.some((e) => e.isIntersecting)) return;
    const next = rsMoreRows(RS_MORE_ROWS);
    // Still near the window: watching it anew reports it again.
    if (next) {
      late.observer.unobserve(next);
      late.observer.observe(next);
    }
  }, { rootMargin: '1500px 0px' });
  late.observer.observe(mark);
}

/** Shows every row of the parts list still waiting (a print, a saved report). */
function rsAllRows() {
  if (RS_LATE) rsMoreRows(RS_LATE.rows.length);
}

// The parts list the last print showed whole: its rows, how many the screen showed before, its table body.
let RS_PRINTED = null;

function rsPrintRows() {
  const late = RS_LATE;
  const mark = late && $('v-result') ? $('v-result').querySelector('tr.rs-late') : null;
  RS_PRINTED = mark ? { rows: late.rows, from: late.at, body: mark.parentNode } : null;
  rsAllRows();
}

/**
 * After a print, the rows it showed away from the window wait again, taken
 * off a slice of time per task: a list of thousands of rows makes each
 * later switch of tabs slow.
 */
function rsUnprintRows() {
  const p = RS_PRINTED;
  RS_PRINTED = null;
  if (!p || RS_LATE || !p.body.isConnected) return;
  const trs = p.body.rows;
  // The list's rows are the first rows.length rows of its body; the total row follows.
  if (trs.length < p.rows.length + 1) return;
  const shown = !$('v-result').classList.contains('hide');
  const edge = (window.innerHeight || 0) + 1500;
  // The first printed row below the window and its margin: it and those after it wait again.
  let keep = p.from;
  if (shown) {
    let lo = p.from;
    let hi = p.rows.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (trs[mid].getBoundingClientRect().top > edge) hi = mid;
      else lo = mid + 1;
    }
    keep = lo;
  }
  if (keep >= p.rows.length) return;
  // Taken off from the end, so the list is at each moment its first rows
  // and the mark of those waiting (a print in between shows them all again).
  const mark = document.createElement('tr');
  mark.className = 'rs-late';
  mark.setAttribute('aria-hidden', 'true');
  trs[p.rows.length].before(mark);
  const late = { rows: p.rows, at: p.rows.length, observer: null };
  RS_LATE = late;
  const step = () => {
    if (RS_LATE !== late || !mark.isConnected) return;
    const end = Date.now() + BV_SLICE_MS;
    while (late.at > keep && Date.now() < end) {
      mark.previousElementSibling.remove();
      late.at--;
    }
    if (late.at > keep) setTimeout(step, 0);
    else rsWatchRows();
  };
  setTimeout(step, 0);
}

function rsOffcuts(res) {
  const list = (res.m.offcuts || []).slice().sort((a, b) => b.w * b.h - a.w * a.h);
  if (!list.length) return '';
  const rows = list.map((o) => '<tr><td><bdi>' + esc(o.sheet) + '</bdi> ' + esc(T('no')) + ' ' + rsNum(String(o.no)) + '</td>' +
    '<td>' + offcutSize(o.w, o.h).map(rsNum).join('</td><td>') + '</td>' +
    '<td>' + rsNum(rsM2(o.w * o.h)) + '</td></tr>').join('');
  return '<div class="box"><h3>' + esc(T('storableOffcuts')) + '</h3><div class="scroll"><table><thead><tr><th></th><th>' +
    esc(T('length')) + '</th><th>' + esc(T('width')) + '</th><th>' + esc(UA()) + '</th></tr></thead><tbody>' + rows + '</tbody></table></div></div>';
}

/**
 * Slabs grouped by their cutting pattern (size, placements, defects), in
 * the order first met. @param {object} res @returns {{L:object, nums:number[]}[]}
 */
function rsPatterns(res) {
  const f2 = (v) => rsF(v, 2);
  const groups = new Map();
  for (const L of res.layouts || []) {
    const pl = (L.placements || []).map((p) => [p.unit && p.unit.typeKey, f2(p.x), f2(p.y), f2(p.w), f2(p.h)].join(',')).sort();
    const df = ((L.sheet && L.sheet.defects) || []).map((d) => [f2(d.x), f2(d.y), f2(d.w), f2(d.h)].join(','));
    const sig = JSON.stringify([f2(L.sheet.w), f2(L.sheet.h), pl, df]);
    if (!groups.has(sig)) groups.set(sig, { L, nums: [] });
    groups.get(sig).nums.push(L.sheet.no);
  }
  return [...groups.values()];
}

function rsPatternCards(res) {
  const groups = rsPatterns(res);
  PAT_COUNT = groups.length;
  const slabs = (res.layouts || []).length;
  // Under a parts list cut short the cards start thousands of pixels down:
  // past the first, none is drawn before it comes near the window.
  const now = RS_LATE ? 0 : undefined;
  const cards = patternCards(groups, now);
  return '<div class="patline noprint">' + ico('layers') + '<span>' + esc(TF('patternsNote', { p: groups.length, s: slabs })) + '</span></div>' + cards;
}

function rsQuote() {
  const q = S.quote || {};
  if (!(q.withResult || q.printWithReport)) return '';
  const cls = q.withResult && !q.printWithReport ? ' noprint' : !q.withResult ? ' printonly' : '';
  return '<div class="qwrap' + cls + '">' + quoteHTML() + '</div>';
}

/** Draws the result tab from RESULT and the project. */
function renderResultBase() {
  const v = $('v-result');
  if (!v) return;
  // No card or row of an earlier drawing waits to be drawn any more.
  patternCards([]);
  rsLateStop();
  const res = RESULT;
  if (!res) {
    v.innerHTML = '<div class="box note">' + esc(T('pressCalc')) + '</div>';
    return;
  }
  if (res.error) {
    v.innerHTML = '<div class="warn">' + ico('triangle-alert') + '<div>' + esc(T('errOccurred')) + ' ' + esc(res.error) + '</div></div>';
    return;
  }
  v.innerHTML = rsHeader(res) + rsRunNotes() + rsStats(res) + rsExportBar() + rsOversize(res) + rsUnplaced(res) +
    rsSafety(res) + rsDefUsed(res) + rsMinBox() + rsSummary(res) + rsPricing(res) + rsDefectTable(res) +
    rsPartsList() + rsOffcuts(res) + rsPatternCards(res) + rsQuote();
  rsBind(v);
  rsWatchRows();
  watchCards(v);
}

/** The result screen, then the steps that add to it. */
function renderResult() {
  renderResultBase();
  bvRun('result');
}

// Typing a minimum size: the figures follow at once; the redraw waits for
// the last key and puts the very field back so the caret stays.
function rsMinInput(el, key) {
  S.settings[key] = el.value;
  save();
  minMetrics();
  clearTimeout(RS_MIN_TIMER);
  RS_MIN_TIMER = setTimeout(() => {
    RS_MIN_TIMER = null;
    const act = document.activeElement;
    const id = act && (act.id === 'rs-ol' || act.id === 'rs-ow') ? act.id : null;
    recalcMetrics();
    if (!id) return;
    const fresh = $(id);
    if (fresh && fresh !== act) {
      fresh.replaceWith(act);
      act.focus();
    }
  }, 500);
}

function rsBind(v) {
  const ol = $('rs-ol');
  const ow = $('rs-ow');
  if (ol) ol.addEventListener('input', () => rsMinInput(ol, 'minOffcutL'));
  if (ow) ow.addEventListener('input', () => rsMinInput(ow, 'minOffcutW'));
  const on = (id, fn) => {
    const b = $(id);
    if (b) b.addEventListener('click', () => { if (typeof fn === 'function') fn(); });
  };
  on('expPrint', exportReport);
  on('expCsv', exportCsv);
  on('expDxf', exportDxf);
  on('expProj', saveProject);
  bindZoom(v);
}

// A printed report holds the whole parts list.
if (typeof window !== 'undefined' && window.addEventListener) {
  window.addEventListener('beforeprint', rsPrintRows);
  window.addEventListener('afterprint', rsUnprintRows);
}
