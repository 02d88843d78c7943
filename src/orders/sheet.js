// Orders core: the one model behind the schedule sheet, its print and its
// workbook, and the rows and day loads of the week board. The screen, the
// print and the export all draw from these, so what the floor sees on screen
// is what it prints and what the import reads back.
{
const ORD_NS = ((window.Brelvano = window.Brelvano || {}).Orders = window.Brelvano.Orders || {});

const osIsObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const osNum = (v) => (typeof v === 'number' && isFinite(v) ? v : 0);

/**
 * The schedule sheet: active stages, the cut stage and the anchored week's
 * working days (none without a cut stage), the live orders by cut day (none
 * last) then number, the work columns (stock treatments in stock order, then
 * unknown ids) and the totals, each rounded to two decimals.
 * @param {any} doc @param {{treatments?: any[], anchor?: string}} [opts]
 */
function sheetModel(doc, opts) {
  const o = opts || {};
  const r2 = ORD_NS.stockModule('round2').round2;
  const stages = ORD_NS.stagesSorted(doc, false);
  const cut = ORD_NS.cutStage(doc);
  const days = cut ? ORD_NS.weekDays(doc && doc.settings, o.anchor) : [];
  const cutDay = (order) => {
    const d = cut ? ORD_NS.stageOf(order, cut.id).day : null;
    return typeof d === 'string' && d ? d : null;
  };
  const rows = ORD_NS.activeOrders(doc).map((order) => ({ order, k: { day: cutDay(order) || '9999', ref: ORD_NS.refNumber(order.ref) } }))
    .sort((a, b) => (a.k.day < b.k.day ? -1 : a.k.day > b.k.day ? 1 : a.k.ref - b.k.ref)).map((x) => x.order);

  const used = new Set();
  for (const order of rows) for (const [id, q] of Object.entries(osIsObj(order.works) ? order.works : {})) if (osNum(q) > 0) used.add(id);
  const treatments = (Array.isArray(o.treatments) ? o.treatments : []).filter((t) => osIsObj(t) && typeof t.id === 'string');
  const works = treatments.filter((t) => used.has(t.id)).map((t) => t.id);
  for (const id of used) if (!works.includes(id)) works.push(id);

  let m2 = 0;
  let value = 0;
  let hasValue = false;
  const perDay = Object.fromEntries(days.map((d) => [d, 0]));
  const perWork = Object.fromEntries(works.map((w) => [w, 0]));
  for (const order of rows) {
    m2 += osNum(order.m2);
    if (typeof order.value === 'number' && isFinite(order.value)) {
      value += order.value;
      hasValue = true;
    }
    const d = cutDay(order);
    if (d && Object.prototype.hasOwnProperty.call(perDay, d)) perDay[d] += osNum(order.m2);
    for (const w of works) perWork[w] += osNum(order.works && order.works[w]);
  }
  for (const d of days) perDay[d] = r2(perDay[d]);
  for (const w of works) perWork[w] = r2(perWork[w]);
  return {
    stages, cut, days, rows, works, cutDay,
    totals: { m2: r2(m2), value: r2(value), hasValue, days: perDay, works: perWork },
  };
}

/**
 * The week board's rows (live orders through the filters, in board order)
 * and, when a line is given, the day loads of that line over every order, so
 * a filter never hides load from the capacity.
 * @param {any} doc
 * @param {{stage?: string, type?: string, rep?: string, group?: boolean, line?: string, anchor?: string,
 *   minutes?: object, ctx?: object}} [opts]
 */
function boardModel(doc, opts) {
  const o = opts || {};
  const days = ORD_NS.weekDays(doc && doc.settings, o.anchor);
  const keep = (order) => (!o.stage || ORD_NS.orderState(doc, order).stage === o.stage) &&
    (!o.type || order.type_id === o.type) && (!o.rep || order.rep_id === o.rep);
  const rows = ORD_NS.sortBoard(ORD_NS.activeOrders(doc).filter(keep), { group: !!o.group });
  const loads = {};
  if (o.line) for (const d of days) loads[d] = ORD_NS.dayLoad(doc, o.line, d, o.minutes, o.ctx);
  return { days, rows, loads };
}

/** Stages with a daily capacity: the production lines a board can plan. */
function lines(doc) {
  return ORD_NS.stagesSorted(doc, false).filter((s) => typeof s.capacity_hours === 'number' && s.capacity_hours > 0);
}

/** The chosen line when it is one, else the first line, else null. */
function lineOf(doc, chosen) {
  const all = lines(doc);
  return all.find((s) => s.id === chosen) || all[0] || null;
}

Object.assign(ORD_NS, { sheetModel, boardModel, lines, lineOf });
}
