// Saw plan, metrics, price and safety check: the page's face of the core.
// Records go to the core as they are and come back as plain records. JSON
// has no Infinity, so the core writes a figure that is not finite as its JS
// text ("Infinity", "NaN"); these functions turn it back into the number.

/** A figure from the core: its number, or the number its JS text names. */
function bvPlanFigure(v) {
  if (v === 'Infinity') return Infinity;
  if (v === '-Infinity') return -Infinity;
  if (v === 'NaN') return NaN;
  return v;
}

/**
 * Statistics of a run result under the minimum offcut sizes of the moment.
 * A big result may be taken in parts: `before`, the metrics of the slabs
 * ahead of res.layouts, is carried on, and the last part's figures are
 * exactly those of one call over all the slabs.
 * @param {{layouts:object[]}} res @param {object} st settings (minOffcutL, minOffcutW)
 * @param {object} [before] metrics of the slabs that come first
 * @returns {{sheets:number, cleanSheets:number, defSheets:number, used:number, total:number, usable:number,
 *   usableCount:number, offcuts:{sheet:string,no:number,w:number,h:number}[], util:number, dead:number,
 *   wasteRatio:number, perimeter:number, cutLength:number, cutCount:number}}
 */
function metricsOf(res, st, before) {
  const args = { res: { layouts: (res && res.layouts) || [] }, st: st || {} };
  if (before) args.before = before;
  return bvCore('metricsOf', args);
}

/**
 * Safety check of a result's slabs: issue texts, each once; empty when sound.
 * For a part of a result, `first` is the number (from 1) of its first slab in
 * the whole, so the texts name the slabs as one check over all would.
 * @param {object[]} layouts @param {number} [first] @returns {string[]}
 */
function validateAll(layouts, first) {
  const args = { layouts: layouts || [] };
  if (first !== undefined) args.first = first;
  return bvCore('validateAll', args);
}

/**
 * The operator's plan of one slab; `stages` is Infinity when full lines
 * cannot separate the slab. Never changes the layout.
 * @param {{sheet:object, placements:object[]}} L @param {number} kerf @param {number} trim
 * @returns {{stages:number, feasible:boolean, first:string, cuts:{no:number, stage:(number|string), v:boolean,
 *   at:number, a:number, b:number}[], inner:number, kerfClash:boolean, shownStages?:number, order?:string}}
 */
function cutPlan(L, kerf, trim) {
  const plan = bvCore('cutPlan', { L: { sheet: L.sheet, placements: L.placements }, kerf, trim });
  plan.stages = bvPlanFigure(plan.stages);
  return plan;
}

/**
 * Number and total length of a layout's recorded cuts.
 * @param {{cuts:object[]}} L @returns {{count:number, length:number}}
 */
function realCuts(L) {
  return bvCore('realCuts', { L: { sheet: {}, placements: [], cuts: (L && L.cuts) || [] } });
}

/**
 * Price per square metre from the waste ratio of `m` and the pricing inputs.
 * @param {{wasteRatio:number}} m @param {object} pr
 * @returns {{wasteRatio:number, perM2:number, grossed:number, rawNet:number, wasteCost:number,
 *   slabCost?:number, sheets?:number, boughtM2?:number, soldM2?:number}}
 */
function priceOf(m, pr) {
  const r = bvCore('priceOf', { m: { wasteRatio: m && m.wasteRatio }, pr: pr || {} });
  for (const k of Object.keys(r)) r[k] = bvPlanFigure(r[k]);
  return r;
}
