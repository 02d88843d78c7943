// Orders core: the planning views and reports every board and print of the
// orders tab shows. Day queues, the hours an order puts on a line, day loads
// against capacity, the board's order, the working days of a week, the live
// summary, the archive search and the period report. All computed from the
// document; only moving an order within its day changes anything.
// Days are local calendar days, stepped as calendar days: a day on which
// summer time starts or ends is still one day.
{
const ORD_NS = ((window.Brelvano = window.Brelvano || {}).Orders = window.Brelvano.Orders || {});

const ovFail = (code, detail) => ORD_NS.fail(code, detail);
const ovIsObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const ovNum = (v) => (typeof v === 'number' && isFinite(v) ? v : 0);
const ovOrders = (doc) => (doc && Array.isArray(doc.orders) ? doc.orders : []);
const ovEntry = (o, id) => ORD_NS.stageOf(o, id);
const OV_DAY_RE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** Two decimals, halves up: the stock core's one rounding of sums. */
function round2(x) {
  return ORD_NS.stockModule('round2').round2(x);
}

// The rounding looked up once for a whole view, not once per sum.
const ovRound = () => ORD_NS.stockModule('round2').round2;

// Sorts by a key computed once per item (order numbers are parsed, not
// compared as text), then by `cmp` on ties.
function ovSortBy(list, key, cmp) {
  return list.map((o) => ({ o, k: key(o) })).sort((a, b) => cmp(a, b)).map((x) => x.o);
}

// A day text as a UTC calendar date, or null. UTC has no summer time, so
// steps and differences on it are whole calendar days.
function ovUtc(day) {
  const m = typeof day === 'string' ? OV_DAY_RE.exec(day) : null;
  if (!m) return null;
  const t = Date.UTC(+m[1], +m[2] - 1, +m[3]);
  return isNaN(t) ? null : new Date(t);
}

const ovKey = (d) => d.toISOString().slice(0, 10);

/** The day `n` calendar days after (or before) a day text. */
function addDays(day, n) {
  const d = ovUtc(day);
  if (!d) return null;
  return ovKey(new Date(Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate() + n)));
}

/** Whole calendar days from one day text to another (negative when before). */
function dayDiff(from, to) {
  const a = ovUtc(from);
  const b = ovUtc(to);
  return a && b ? Math.round((b.getTime() - a.getTime()) / 86400000) : null;
}

function activeOrders(doc) {
  return ovOrders(doc).filter((o) => o && !o.archived_at);
}

// Queue order: numbered positions first, then by order number.
function ovQueueSort(list, stageId) {
  const key = (o) => {
    const seq = ovEntry(o, stageId).seq;
    return { seq: typeof seq === 'number' ? seq : null, ref: ORD_NS.refNumber(o.ref) };
  };
  return ovSortBy(list, key, (a, b) => {
    const na = a.k.seq !== null;
    const nb = b.k.seq !== null;
    if (na !== nb) return na ? -1 : 1;
    if (na && a.k.seq !== b.k.seq) return a.k.seq - b.k.seq;
    return a.k.ref - b.k.ref;
  });
}

/** Live orders planned on the stage and day, in queue order. */
function dayQueue(doc, stageId, day) {
  return ovQueueSort(activeOrders(doc).filter((o) => ovEntry(o, stageId).day === day), stageId);
}

/** Swaps the order with its neighbour in the day's queue; false at either end. */
function moveInDay(doc, ref, stageId, dir, ctx) {
  const order = ORD_NS.orderOrFail(doc, ref);
  if (order.archived_at) throw ovFail('E_ORD_ARCHIVED', ref);
  const day = ovEntry(order, stageId).day;
  if (typeof day !== 'string' || !day) throw ovFail('E_ORD_DATE', 'day');
  const queue = dayQueue(doc, stageId, day);
  const i = queue.indexOf(order);
  const j = i + (dir < 0 ? -1 : 1);
  if (j < 0 || j >= queue.length) return false;
  const at = ORD_NS.isoOf(ctx && ctx.now);
  [queue[i], queue[j]] = [queue[j], queue[i]];
  queue.forEach((o, k) => {
    o.stages[stageId].seq = k + 1;
  });
  order.updated_at = at;
  ORD_NS.touch(doc, at);
  return true;
}

/**
 * Hours the order puts on a stage: exact from its plan on the cut line when
 * a cutting speed is known, else estimated from its square metres; on other
 * lines from its works. A treatment without minutes is listed as missing,
 * never counted as nothing.
 */
function orderHours(doc, order, stage, minutes, ctx) {
  const st = typeof stage === 'string' ? ORD_NS.findItem(doc, 'stages', stage) : stage;
  if (!ovIsObj(st)) return { hours: 0, estimated: false, missing: [], fromPlan: false };
  const c = ctx || {};
  if (st.load === 'cut') {
    const ps = ovIsObj(order.plan_stats) ? order.plan_stats : null;
    if (ps && typeof ps.cut_m === 'number' && isFinite(ps.cut_m) && typeof c.speedFor === 'function') {
      const speed = c.speedFor(ps.kind, ps.thickness, ps.machine);
      if (typeof speed === 'number' && isFinite(speed) && speed > 0) {
        const min = ps.cut_m / speed + ovNum(ps.slabs) * ovNum(c.slabLoadMin);
        return { hours: round2(min / 60), estimated: false, missing: [], fromPlan: true };
      }
    }
    const s = doc && ovIsObj(doc.settings) ? doc.settings.cut_min_per_m2 : undefined;
    const perM2 = typeof s === 'number' && isFinite(s) && s > 0 ? s : 12;
    return { hours: round2((ovNum(order.m2) * perM2) / 60), estimated: true, missing: [], fromPlan: false };
  }
  const mins = ovIsObj(minutes) ? minutes : {};
  const missing = [];
  let total = 0;
  for (const [id, qty] of Object.entries(ovIsObj(order.works) ? order.works : {})) {
    const m = Object.prototype.hasOwnProperty.call(mins, id) ? mins[id] : undefined;
    if (typeof m === 'number' && isFinite(m) && m >= 0) total += ovNum(qty) * m;
    else missing.push(id);
  }
  return { hours: round2(total / 60), estimated: missing.length > 0, missing, fromPlan: false };
}

/**
 * The load of one day on a line: its live queue plus the archived orders
 * that were worked that day (not cancelled ones), against the capacity.
 */
function dayLoad(doc, stageId, day, minutes, ctx) {
  const st = ORD_NS.findItem(doc, 'stages', stageId);
  if (!st) return { hours: 0, capacity: null, over: false, estimated: false, missing: [], m2: 0, count: 0 };
  const r2 = ovRound();
  let hours = 0;
  let m2 = 0;
  let count = 0;
  let estimated = false;
  const missing = new Set();
  // One pass: the live queue and the archived orders worked that day.
  for (const o of ovOrders(doc)) {
    const e = o && ovIsObj(o.stages) ? o.stages[stageId] : undefined;
    if (!ovIsObj(e) || e.day !== day) continue;
    if (o.archived_at) {
      if (o.cancelled) continue;
    } else count++;
    const h = orderHours(doc, o, st, minutes, ctx);
    hours += h.hours;
    if (h.estimated) estimated = true;
    for (const id of h.missing) missing.add(id);
    m2 += ovNum(o.m2);
  }
  hours = r2(hours);
  const capacity = typeof st.capacity_hours === 'number' && isFinite(st.capacity_hours) ? st.capacity_hours : null;
  return { hours, capacity, over: capacity !== null && hours > capacity, estimated, missing: [...missing], m2: r2(m2), count };
}

/** Material (name, else id) and thickness: the board's grouping text. */
function groupKey(order) {
  const mat = order.material_name || order.material_id || '';
  return mat + '|' + (order.thickness === undefined || order.thickness === null ? '' : String(order.thickness));
}

const ovText = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

/** A sorted copy: by group when asked, then due date (none last), then number. */
function sortBoard(orders, opts) {
  const group = !!(opts && opts.group);
  const key = (o) => ({
    g: group ? groupKey(o) : '',
    due: typeof o.due_date === 'string' && o.due_date ? o.due_date : '9999',
    ref: ORD_NS.refNumber(o.ref),
  });
  return ovSortBy(Array.isArray(orders) ? orders.slice() : [], key, (a, b) =>
    ovText(a.k.g, b.k.g) || ovText(a.k.due, b.k.due) || a.k.ref - b.k.ref);
}

/** The working days of the week that holds the anchor (today when unreadable). */
function weekDays(settings, anchor) {
  const s = ovIsObj(settings) ? settings : {};
  let day = typeof anchor === 'string' ? (ovUtc(anchor) ? anchor : null) : anchor && typeof anchor === 'object' ? ORD_NS.dayKey(anchor) : null;
  if (!day) day = ORD_NS.dayKey(new Date());
  const start = typeof s.week_start === 'number' && isFinite(s.week_start) ? Math.floor(s.week_start) : 6;
  const n = typeof s.week_days === 'number' && s.week_days > 0 ? Math.min(7, Math.floor(s.week_days) || 1) : 6;
  const back = (((ovUtc(day).getUTCDay() - start) % 7) + 7) % 7;
  const first = addDays(day, -back);
  const out = [];
  for (let i = 0; i < n; i++) out.push(addDays(first, i));
  return out;
}

/** The live summary board over the given orders (the live ones by default). */
function summary(doc, orders, ctx) {
  const r2 = ovRound();
  const list = Array.isArray(orders) ? orders : activeOrders(doc);
  const active = ORD_NS.stagesSorted(doc, false);
  const dated = active.filter((st) => (typeof st.capacity_hours === 'number' && st.capacity_hours > 0) || st.load === 'cut');
  const out = {
    count: list.length, m2: 0, value: 0, finished: 0, inProgress: 0, notStarted: 0,
    stages: {}, dayLoad: {}, works: {}, reps: {}, types: {}, late: 0,
  };
  for (const st of active) out.stages[st.id] = { todo: 0, doing: 0, done: 0 };
  for (const st of dated) out.dayLoad[st.id] = {};
  const today = ORD_NS.dayKey(new Date(ORD_NS.isoOf(ctx && ctx.now)));
  const addDayLoad = (o) => {
    for (const st of dated) {
      const day = ovEntry(o, st.id).day;
      if (typeof day === 'string' && day) {
        const by = out.dayLoad[st.id];
        by[day] = r2((by[day] || 0) + ovNum(o.m2));
      }
    }
  };
  let m2 = 0;
  let value = 0;
  for (const o of list) {
    m2 += ovNum(o.m2);
    value += ovNum(o.value);
    let done = 0;
    let todo = 0;
    for (const st of active) {
      const status = ovEntry(o, st.id).status;
      if (status === 'done') done++;
      else if (status === 'todo') todo++;
      if (out.stages[st.id][status] !== undefined) out.stages[st.id][status]++;
    }
    if (active.length && done === active.length) out.finished++;
    else if (todo === active.length) out.notStarted++;
    else out.inProgress++;
    addDayLoad(o);
    for (const [id, q] of Object.entries(ovIsObj(o.works) ? o.works : {})) out.works[id] = r2((out.works[id] || 0) + ovNum(q));
    const rep = o.rep_id || '';
    const type = o.type_id || '';
    out.reps[rep] = (out.reps[rep] || 0) + 1;
    out.types[type] = (out.types[type] || 0) + 1;
    if (!o.archived_at && typeof o.due_date === 'string' && o.due_date && o.due_date < today) out.late++;
  }
  // What was cut on a day stays on that day after archiving; an archived
  // order that was passed in is already counted.
  const given = new Set(list);
  for (const o of ovOrders(doc)) if (o && o.archived_at && !o.cancelled && !given.has(o)) addDayLoad(o);
  out.m2 = r2(m2);
  out.value = r2(value);
  return out;
}

// Arabic-Indic digits as Western ones, every other character dropped: the
// stock core's one rule.
const ovDigitsFn = () => ORD_NS.stockModule('digitsOnly').digitsOnly;

/** Orders matching the filter, newest number first. */
function search(doc, filter) {
  const f = filter || {};
  const q = String(f.q === undefined || f.q === null ? '' : f.q).trim().toLowerCase();
  const digits = ovDigitsFn();
  const qDigits = q ? digits(q) : '';
  const byPhone = qDigits.length >= 3;
  const out = ovOrders(doc).filter((o) => {
    if (!o) return false;
    if (f.archived === true && !o.archived_at) return false;
    if (f.archived === false && o.archived_at) return false;
    if (f.from && !(typeof o.date === 'string' && o.date >= f.from)) return false;
    if (f.to && !(typeof o.date === 'string' && o.date <= f.to)) return false;
    for (const k of ['rep_id', 'type_id', 'material_id']) if (f[k] !== undefined && f[k] !== null && f[k] !== '' && o[k] !== f[k]) return false;
    if (!q) return true;
    const text = [o.ref, o.shop_ref, o.customer, o.phone, o.material_name, o.notes, o.board_note]
      .map((v) => (v === undefined || v === null ? '' : String(v))).join(' ').toLowerCase();
    return text.includes(q) || (byPhone && digits(o.phone).includes(qDigits));
  });
  return ovSortBy(out, (o) => ORD_NS.refNumber(o.ref), (a, b) => b.k - a.k);
}

const ovRow = () => ({ count: 0, m2: 0, value: 0 });

function ovAddTo(map, key, count, m2, value) {
  const r = map[key] || (map[key] = ovRow());
  r.count += count;
  r.m2 = round2(r.m2 + m2);
  r.value = round2(r.value + value);
}

/** What was archived in a period; days are local, both ends inclusive. */
function periodReport(doc, from, to, opts) {
  const o = opts || {};
  const rep = {
    from: from || null, to: to || null, count: 0, cancelled: 0, m2: 0, value: 0,
    byMaterial: {}, byType: {}, byRep: {}, recuts: 0, recutReasons: {}, avgDays: null, late: 0, daysSum: 0, daysN: 0,
  };
  let m2 = 0;
  let value = 0;
  for (const x of ovOrders(doc)) {
    if (!x || typeof x.archived_at !== 'string' || !x.archived_at) continue;
    if (o.sinceISO && x.archived_at < o.sinceISO) continue;
    if (o.untilISO && !(x.archived_at < o.untilISO)) continue;
    const day = ORD_NS.dayKey(x.archived_at);
    if (!day || (from && day < from) || (to && day > to)) continue;
    if (x.cancelled) {
      rep.cancelled++;
      continue;
    }
    rep.count++;
    const xm2 = ovNum(x.m2);
    const xv = ovNum(x.value);
    m2 += xm2;
    value += xv;
    ovAddTo(rep.byMaterial, x.material_name || x.material_id || '', 1, xm2, xv);
    ovAddTo(rep.byType, x.type_id || '', 1, xm2, xv);
    ovAddTo(rep.byRep, x.rep_id || '', 1, xm2, xv);
    const rc = ovIsObj(x.recut) ? x.recut : {};
    rep.recuts += ovNum(rc.count);
    for (const e of Array.isArray(rc.reasons) ? rc.reasons : [])
      if (e && e.reason) rep.recutReasons[e.reason] = (rep.recutReasons[e.reason] || 0) + 1;
    const days = dayDiff(x.date, day);
    if (days !== null) {
      rep.daysSum += Math.max(0, days);
      rep.daysN++;
    }
    if (typeof x.due_date === 'string' && x.due_date && x.due_date < day) rep.late++;
  }
  rep.m2 = round2(m2);
  rep.value = round2(value);
  rep.avgDays = rep.daysN ? round2(rep.daysSum / rep.daysN) : null;
  return rep;
}

/** Two reports as one; the average comes from the summed days, never from the two averages. */
function mergeReports(a, b) {
  const ra = a || {};
  const rb = b || {};
  const sum = (k) => ovNum(ra[k]) + ovNum(rb[k]);
  const out = {
    from: ra.from === undefined ? null : ra.from, to: ra.to === undefined ? null : ra.to,
    count: sum('count'), cancelled: sum('cancelled'), m2: round2(sum('m2')), value: round2(sum('value')),
    byMaterial: {}, byType: {}, byRep: {}, recuts: sum('recuts'), recutReasons: {}, avgDays: null,
    late: sum('late'), daysSum: sum('daysSum'), daysN: sum('daysN'),
    years: [...(Array.isArray(ra.years) ? ra.years : []), ...(Array.isArray(rb.years) ? rb.years : [])],
  };
  for (const k of ['byMaterial', 'byType', 'byRep'])
    for (const r of [ra, rb])
      for (const [key, row] of Object.entries(ovIsObj(r[k]) ? r[k] : {}))
        ovAddTo(out[k], key, ovNum(row && row.count), ovNum(row && row.m2), ovNum(row && row.value));
  for (const r of [ra, rb])
    for (const [key, n] of Object.entries(ovIsObj(r.recutReasons) ? r.recutReasons : {}))
      out.recutReasons[key] = (out.recutReasons[key] || 0) + ovNum(n);
  out.avgDays = out.daysN ? round2(out.daysSum / out.daysN) : null;
  return out;
}

Object.assign(ORD_NS, {
  round2, addDays, dayDiff, activeOrders, dayQueue, moveInDay, orderHours, dayLoad, groupKey, sortBoard, weekDays,
  summary, search, periodReport, mergeReports,
});
}
