// Pricing screen.
//
// The formula is the engine's; this screen bounds the typed inputs, takes the
// slab-mode figures from the run, decides the waste ratio a customer pays for
// and adds handling on top. The result screen and the order summary price
// through the same three functions, so every screen shows the same price.

/** Accepted range of each bounded pricing input, with its label key. */
const PR_RANGE = {
  pricePerM2: { lo: 0, hi: Infinity, label: 'rawPrice' },
  cutFee: { lo: 0, hi: Infinity, label: 'cutFee' },
  slabPrice: { lo: 0, hi: Infinity, label: 'slabPrice' },
  taxPct: { lo: 0, hi: 100, label: 'tax' },
  profit: { lo: 0, hi: Infinity, label: 'profit' },
  handlingPct: { lo: 0, hi: 100, label: 'handling' },
  wasteOverride: { lo: 0, hi: 90, label: 'wasteOv' },
};

/** Handling shown (and charged) while the project never stored a percentage. */
const PR_HANDLING_DEFAULT = 5;

function prInputs() {
  if (!S.pricing || typeof S.pricing !== 'object') S.pricing = {};
  return S.pricing;
}

/** The run result when it holds metrics, else null. */
function prResult() {
  const r = typeof RESULT === 'undefined' ? null : RESULT;
  return r && !r.error && r.m ? r : null;
}

function prSlabMode() {
  return prInputs().mode === 'slab';
}

/**
 * The pricing inputs ready for priceOf: out-of-range values replaced by their
 * bound (listed in _bad), and in slab mode the figures of the current run.
 * @returns {object}
 */
function pricingArgs() {
  const pr = Object.assign({}, prInputs());
  const bad = [];
  for (const k of Object.keys(PR_RANGE)) {
    const v = pr[k];
    if (v === '' || v == null) continue;
    const { lo, hi, label } = PR_RANGE[k];
    const read = parseFloat(String(v));
    const used = Number.isFinite(read) ? Math.min(hi, Math.max(lo, read)) : lo;
    if (used !== read) {
      pr[k] = String(used);
      bad.push({ k, label, v: used });
    }
  }
  pr._bad = bad;
  const res = prResult();
  if (pr.mode === 'slab' && res) {
    const lays = res.layouts || [];
    const areas = lays.map((L) => num(L.sheet && L.sheet.w) * num(L.sheet && L.sheet.h));
    const mean = areas.length ? areas.reduce((t, a) => t + a, 0) / areas.length : 0;
    pr._sheets = res.m.sheets;
    pr._sheetM2 = M2(mean);
    pr._soldM2 = M2(res.m.used);
    // The typed price is that of the largest slab in the run; offcuts and
    // smaller slabs cost in proportion to their area.
    const largest = Math.max(0, ...areas);
    if (num(pr.slabPrice) > 0 && lays.length && largest > 0) pr.slabPrice = num(pr.slabPrice) * mean / largest;
  }
  return pr;
}

/**
 * The waste ratio a customer is charged: dead stone over the stone used,
 * leaving out usable offcuts, which go back to stock with their value.
 * @param {object} m Metrics
 * @returns {number}
 */
function priceWaste(m) {
  if (!m) return 0;
  const base = m.total - m.usable;
  if (base > 0) return (m.total - m.used - m.usable) / base;
  return m.wasteRatio || 0;
}

function prHandlingPct(args) {
  return args.handlingPct == null ? PR_HANDLING_DEFAULT : num(args.handlingPct);
}

/**
 * The engine's price with the handling percentage added on top.
 * @param {{wasteRatio:number}} metrics
 * @param {object} args from pricingArgs()
 * @returns {object} PriceResult (+ handling, perM2Base)
 */
function priceOfUI(metrics, args) {
  const r = priceOf(metrics, args);
  const pct = prHandlingPct(args);
  if (args.handlingOn && pct > 0) {
    r.handling = pct / 100;
    r.perM2Base = r.perM2;
    r.perM2 = r.perM2 * (1 + r.handling);
  }
  return r;
}

const prF2 = (v) => (Number.isFinite(+v) ? (+v).toFixed(2) : '0.00');
const prNoPct = (t) => String(t).replace(/\s*[%٪]\s*$/, '');

function prRow(label, value, cls, hint) {
  return `<div class="prow${cls ? ' ' + cls : ''}"><span>${label}${hint ? ` <span class="hint">${hint}</span>` : ''}</span>` +
    `<b class="k-num">${value}</b></div>`;
}

/** Redraws the price box from the current inputs and run result. */
function priceOut() {
  const box = $('prOut');
  if (!box) return;
  const pr = prInputs();
  const res = prResult();
  const slab = prSlabMode();
  // By slab, the price comes from the slabs a run consumed; a typed waste
  // ratio cannot stand in for them, so without a run there is no price.
  const manual = !slab && pr.wasteOverride != null && String(pr.wasteOverride) !== '';
  if (!res && !manual) {
    box.innerHTML = prRow(esc(T(slab ? 'slabsUsed' : 'wasteUsed')), '—', '', esc(T(slab ? 'needRunSlab' : 'needRun')));
    return;
  }
  const args = pricingArgs();
  const waste = manual ? num(args.wasteOverride) / 100 : priceWaste(res.m);
  const p = priceOfUI({ wasteRatio: waste }, args);
  const rows = [];
  if (slab) {
    rows.push(prRow(esc(T('slabsUsed')), String(num(p.sheets))));
    rows.push(prRow(esc(T('boughtM2')), prF2(p.boughtM2) + ' ' + esc(UA())));
    rows.push(prRow(esc(T('soldM2')), prF2(p.soldM2) + ' ' + esc(UA())));
    rows.push(prRow(esc(T('slabCostRow')), prF2(p.slabCost)));
  } else {
    const src = manual ? T('manualW') : T('fromRun') + ' · ' + T('wasteOfStone');
    rows.push(prRow(esc(T('wasteUsed')), (p.wasteRatio * 100).toFixed(1) + PCT(), '', esc(src)));
  }
  if (pr.rawInclTax) rows.push(prRow(esc(T('rawNet')), prF2(p.rawNet)));
  rows.push(prRow(esc(T('wasteVal')), prF2(p.wasteCost)));
  if (p.handling) rows.push(prRow(esc(prNoPct(T('handling'))), (p.handling * 100).toFixed(1) + PCT()));
  for (const b of args._bad) {
    rows.push(`<div class="prow prbad" role="alert" style="justify-content:flex-start;align-items:center;color:var(--dngTxt)">` +
      `${ico('triangle-alert', 16)}<span>${esc(TF('prBad', { v: b.v, f: prNoPct(T(b.label)) }))}</span></div>`);
  }
  rows.push(prRow(esc(T('pricePerM2')), prF2(p.perM2), 'big'));
  if (res) {
    const area = M2(res.m.used);
    rows.push(prRow(esc(T('orderTotal')) + ' · <bdi dir="ltr" class="k-num">' + area.toFixed(2) + '</bdi> ' + esc(UA()),
      prF2(p.perM2 * area), 'big'));
  }
  box.innerHTML = rows.join('');
}

function prNumFld(id, key, labelKey, step, extra) {
  const v = prInputs()[key];
  return fld(esc(T(labelKey)), `<input id="${id}" type="number" inputmode="decimal" step="${step}" min="0" ` +
    `value="${esc(v == null ? '' : v)}"${extra || ''}>`);
}

function prChk(id, on, label) {
  return `<label class="chk"><input type="checkbox" id="${id}"${on ? ' checked' : ''}> <span>${label}</span></label>`;
}

/** Draws the pricing form into v-pricing and fills the price box. */
function renderPricing() {
  const v = $('v-pricing');
  if (!v) return;
  const pr = prInputs();
  const slab = prSlabMode();
  const modeSel = `<select id="pr-mode">` +
    [['auto', 'prModeAuto'], ['slab', 'prModeSlab']].map(([val, key]) =>
      `<option value="${val}"${(slab ? 'slab' : 'auto') === val ? ' selected' : ''}>${esc(T(key))}</option>`).join('') +
    '</select>';
  const hand = pr.handlingPct == null ? PR_HANDLING_DEFAULT : pr.handlingPct;
  const hint = (key) => `<div class="hint">${esc(T(key))}</div>`;
  v.innerHTML = '<div class="box">' +
    `<div style="max-width:520px;margin-bottom:13px">${fld(esc(T('prMode')), modeSel)}</div>` +
    '<div class="grid">' +
    prNumFld('pr-raw', 'pricePerM2', 'rawPrice', '0.01') +
    prNumFld('pr-cut', 'cutFee', 'cutFee', '0.01') +
    prNumFld('pr-tax', 'taxPct', 'tax', '0.1', ' max="100"') +
    prNumFld('pr-pro', 'profit', 'profit', '0.01') +
    (slab
      ? fld(esc(T('slabPrice')), `<input id="pr-slab" type="number" inputmode="decimal" step="0.01" min="0" ` +
        `placeholder="${esc(T('wasteAuto'))}" value="${esc(pr.slabPrice == null ? '' : pr.slabPrice)}">` + hint('slabPriceHint'))
      : fld(esc(T('wasteOv')), `<input id="pr-wo" type="number" inputmode="decimal" step="0.1" min="0" max="90" ` +
        `placeholder="${esc(T('wasteAuto'))}" value="${esc(pr.wasteOverride == null ? '' : pr.wasteOverride)}">` + hint('wasteHint'))) +
    fld(esc(T('handling')), '<div>' + prChk('pr-hand-on', !!pr.handlingOn, esc(T('handlingOn'))) + '</div>' +
      (pr.handlingOn ? `<input id="pr-hand" type="number" inputmode="decimal" step="0.5" min="0" max="100" value="${esc(hand)}">` : '')) +
    '</div>' +
    prChk('pr-incl', !!pr.rawInclTax, esc(T('rawIncl'))) +
    prChk('pr-print', pr.printPrices !== false, esc(T('printPrices'))) +
    '</div><div class="box pricebox" id="prOut" aria-live="polite"></div>';
  prBind(v);
  priceOut();
}

function prResultRedraw() {
  bvQuiet(renderResult);
}

/** Fields typed on every keystroke: they touch only the price box. */
const PR_TYPED = { 'pr-raw': 'pricePerM2', 'pr-cut': 'cutFee', 'pr-tax': 'taxPct', 'pr-pro': 'profit', 'pr-hand': 'handlingPct', 'pr-wo': 'wasteOverride' };
const PR_SWITCH = { 'pr-incl': 'rawInclTax', 'pr-hand-on': 'handlingOn' };

// Bound once per view element, however often the screen is redrawn.
let PR_BOUND = null;

function prBind(v) {
  if (PR_BOUND === v) return;
  PR_BOUND = v;
  v.addEventListener('input', (e) => {
    const id = e.target.id;
    const pr = prInputs();
    if (PR_TYPED[id]) {
      pr[PR_TYPED[id]] = e.target.value;
      save();
      priceOut();
    } else if (id === 'pr-slab') {
      pr.slabPrice = e.target.value;
      save();
      priceOut();
      prResultRedraw();
    }
  });
  v.addEventListener('change', (e) => {
    const id = e.target.id;
    const pr = prInputs();
    if (id === 'pr-mode') {
      pr.mode = e.target.value;
    } else if (PR_SWITCH[id]) {
      pr[PR_SWITCH[id]] = e.target.checked;
    } else if (id === 'pr-print') {
      pr.printPrices = e.target.checked;
      save();
      prResultRedraw();
      return;
    } else return;
    save();
    renderPricing();
    prResultRedraw();
    const again = $(id);
    if (again) again.focus();
  });
}

// ---- Texts of this screen ----
