// Orders core: the rule book of an order's life. Stage statuses and the
// state they make, planned days, the automatic archive, reactivation,
// re-cuts and their stock record, the stored plan and its size cap, the
// stock link, cancelling, the reservation move-out, the year close and its
// reopen check, and deletion behind the manager code. Every operation checks
// everything before its first change, so a refusal leaves the document as it
// was.
{
const ORD_NS = ((window.Brelvano = window.Brelvano || {}).Orders = window.Brelvano.Orders || {});

// The document file's helpers, looked up at call time.
const olFail = (code, detail) => ORD_NS.fail(code, detail);
const olIso = (now) => ORD_NS.isoOf(now);
const olTouch = (doc, at) => ORD_NS.touch(doc, at);
const olOrder = (doc, ref) => ORD_NS.orderOrFail(doc, ref);
const olLog = (doc, type, ref, fields, ctx) => ORD_NS.logEv(doc, type, ref, fields, ctx);
const olIsObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const olNum = (v) => (typeof v === 'number' && isFinite(v) ? v : null);

const RECUT_REASONS = Object.freeze(['break', 'measure', 'defect', 'customer']);
const MOVE_OUT_REASONS = Object.freeze(['moved_to_rsv', 'released_before_rsv']);
const LINK_STATES = Object.freeze(['reserved', 'approved', 'released', 'undone']);
const PLAN_BYTES = 3000000;

/** The order's entry for a stage, or a fresh `todo` one without a day. */
function stageOf(order, stageId) {
  const e = order && olIsObj(order.stages) ? order.stages[stageId] : undefined;
  return olIsObj(e) ? e : { status: 'todo', day: null };
}

const olActive = (doc) => ORD_NS.stagesSorted(doc, false);
const olLinkState = (order) => (order && olIsObj(order.link) && order.link.state ? order.link.state : null);
const olIsLine = (st) => (typeof st.capacity_hours === 'number' && st.capacity_hours > 0) || st.load === 'cut';
const olSetEntry = (order, id, entry) => {
  if (!olIsObj(order.stages)) order.stages = {};
  order.stages[id] = entry;
};

function olActiveStageOrFail(doc, stageId) {
  const st = olActive(doc).find((s) => s.id === stageId);
  if (!st) throw olFail('E_ORD_ITEM_NOT_FOUND', stageId);
  return st;
}

function olLiveOrFail(doc, ref) {
  const order = olOrder(doc, ref);
  if (order.archived_at) throw olFail('E_ORD_ARCHIVED', ref);
  return order;
}

/** Ids of the active requirements the order has not ticked, in list order. */
function missingRequirements(doc, order) {
  const req = order && olIsObj(order.requirements) ? order.requirements : {};
  const list = doc && Array.isArray(doc.requirements) ? doc.requirements : [];
  return list.filter((r) => olIsObj(r) && r.active !== false && req[r.id] !== true).map((r) => r.id);
}

/** {state, stage, missing}: archived, done, waiting, queued or active. */
function orderState(doc, order) {
  if (order.archived_at) return { state: 'archived', stage: null, missing: [] };
  const active = olActive(doc);
  const missing = missingRequirements(doc, order);
  const status = (s) => stageOf(order, s.id).status;
  if (active.length && active.every((s) => status(s) === 'done')) return { state: 'done', stage: null, missing };
  if (active.every((s) => status(s) === 'todo'))
    return { state: missing.length ? 'waiting' : 'queued', stage: active.length ? active[0].id : null, missing };
  return { state: 'active', stage: active.find((s) => status(s) !== 'done').id, missing };
}

/** Changes one stage's status; the last `done` archives the order. */
function setStage(doc, ref, stageId, status, ctx) {
  const c = ctx || {};
  const order = olLiveOrFail(doc, ref);
  const st = olActiveStageOrFail(doc, stageId);
  if (!ORD_NS.STATUSES.includes(status)) throw olFail('E_ORD_STATUS', status);
  if (status !== 'todo') {
    if (!String(order.customer === undefined || order.customer === null ? '' : order.customer).trim())
      throw olFail('E_ORD_CUSTOMER', ref);
    const link = olLinkState(order);
    if (link === 'released' || link === 'undone') throw olFail('E_ORD_LINK_CANCELLED', ref + ':' + link);
  }
  const prev = stageOf(order, stageId);
  if (prev.status === status) return { changed: false, order, archived: false };
  const active = olActive(doc);
  let skipped = [];
  if (status !== 'todo') {
    const missing = missingRequirements(doc, order);
    if (missing.length) throw olFail('E_ORD_REQUIREMENTS', missing.join(','));
    // A stage that is `doing` is never passed over: one order may be in two
    // sections at once.
    skipped = active.slice(0, active.indexOf(st)).filter((s) => stageOf(order, s.id).status === 'todo').map((s) => s.id);
    if (skipped.length && !c.confirmSkip) throw olFail('E_ORD_STAGE_SKIP', skipped.join(','));
  }
  const at = olIso(c.now);
  const ctxAt = { ...c, now: at };
  const entry = { status, day: prev.day === undefined ? null : prev.day };
  if (prev.seq !== undefined) entry.seq = prev.seq;
  olSetEntry(order, stageId, entry);
  olLog(doc, 'stage', ref, { stage: stageId, from: prev.status, to: status, skipped: skipped.length ? skipped : undefined }, ctxAt);
  const cut = cutStage(doc);
  if (status === 'done' && order.recut && order.recut.pending && cut && cut.id === stageId) order.recut.pending = false;
  order.updated_at = at;
  let archived = false;
  if (active.length && active.every((s) => stageOf(order, s.id).status === 'done')) {
    order.archived_at = at;
    olLog(doc, 'archived', ref, null, ctxAt);
    archived = true;
  }
  olTouch(doc, at);
  return { changed: true, order, archived };
}

// One more than the highest queue position on that stage and day among the
// other live orders.
function olNextSeq(doc, stageId, day, except, memo) {
  if (memo) return olMemoSeq(doc, stageId, day, except, memo);
  let top = 0;
  for (const o of doc.orders) {
    if (!o || o === except || o.archived_at) continue;
    const e = stageOf(o, stageId);
    if (e.day === day && typeof e.seq === 'number') top = Math.max(top, e.seq);
  }
  return top + 1;
}

/**
 * A batch that plans many orders (the schedule import) gives setStageDay a
 * memo (`ctx.seqMemo`, a Map it keeps for the batch): per stage and day, the
 * orders holding a place there, highest place last, read once from the
 * orders and then kept by the batch's own planning. A holder that no longer
 * holds its place (archived, moved) is dropped when it comes on top, so the
 * answer is the scan's.
 */
function olMemoSeq(doc, stageId, day, except, memo) {
  const key = stageId + '|' + day;
  let held = memo.get(key);
  if (!held || held.orders !== doc.orders) {
    const list = [];
    for (const o of doc.orders) {
      if (!o || o.archived_at) continue;
      const e = stageOf(o, stageId);
      if (e.day === day && typeof e.seq === 'number') list.push({ o, seq: e.seq });
    }
    list.sort((a, b) => a.seq - b.seq);
    held = { orders: doc.orders, list };
    memo.set(key, held);
  }
  const holds = (h) => {
    const e = stageOf(h.o, stageId);
    return !h.o.archived_at && e.day === day && e.seq === h.seq;
  };
  const list = held.list;
  while (list.length && !holds(list[list.length - 1])) list.pop();
  for (let i = list.length - 1; i >= 0; i--) {
    const h = list[i];
    if (h.o === except) continue;
    if (holds(h)) return h.seq + 1;
  }
  return 1;
}

/** The batch's memo learns a place it gave. */
function olMemoHold(memo, doc, stageId, order, entry) {
  if (!memo || entry.day === null || typeof entry.seq !== 'number') return;
  const held = memo.get(stageId + '|' + entry.day);
  if (!held || held.orders !== doc.orders) return;
  const list = held.list;
  let i = list.length;
  while (i > 0 && list[i - 1].seq > entry.seq) i--;
  list.splice(i, 0, { o: order, seq: entry.seq });
}

/** Plans, moves or clears the order's day on a line or the cut column. */
function setStageDay(doc, ref, stageId, day, ctx) {
  const c = ctx || {};
  const order = olLiveOrFail(doc, ref);
  const st = olActiveStageOrFail(doc, stageId);
  if (!olIsLine(st)) throw olFail('E_ORD_NOT_LINE', stageId);
  const want = day === undefined || day === null || String(day).trim() === '' ? null : String(day).trim();
  if (want !== null && !/^\d{4}-\d{2}-\d{2}$/.test(want)) throw olFail('E_ORD_DATE', 'day');
  const at = olIso(c.now);
  const prev = stageOf(order, stageId);
  const before = prev.day === undefined ? null : prev.day;
  const entry = { status: prev.status, day: want };
  if (want !== null) entry.seq = want === before && typeof prev.seq === 'number' ? prev.seq : olNextSeq(doc, stageId, want, order, c.seqMemo);
  olSetEntry(order, stageId, entry);
  olMemoHold(c.seqMemo, doc, stageId, order, entry);
  if (want !== before) olLog(doc, 'day', ref, { stage: stageId, day_from: before, day_to: want }, { ...c, now: at });
  order.updated_at = at;
  olTouch(doc, at);
  return order;
}

/** Ticks or clears one start requirement. */
function setRequirement(doc, ref, reqId, checked, ctx) {
  const c = ctx || {};
  const order = olLiveOrFail(doc, ref);
  if (!ORD_NS.findItem(doc, 'requirements', reqId)) throw olFail('E_ORD_ITEM_NOT_FOUND', reqId);
  const at = olIso(c.now);
  if (!olIsObj(order.requirements)) order.requirements = {};
  if (checked) order.requirements[reqId] = true;
  else delete order.requirements[reqId];
  order.updated_at = at;
  olTouch(doc, at);
  return order;
}

/** Brings an archived order back from the chosen stage. */
function reactivate(doc, ref, stageId, ctx) {
  const c = ctx || {};
  const order = olOrder(doc, ref);
  if (!order.archived_at) throw olFail('E_ORD_NOT_ARCHIVED', ref);
  const st = olActiveStageOrFail(doc, stageId);
  const at = olIso(c.now);
  const active = olActive(doc);
  const k = active.indexOf(st);
  active.forEach((s, i) => {
    const has = olIsObj(order.stages) && olIsObj(order.stages[s.id]);
    if (i === k) {
      const prevDay = has && order.stages[s.id].day !== undefined ? order.stages[s.id].day : null;
      olSetEntry(order, s.id, c.resume ? { status: 'doing', day: prevDay } : { status: 'todo', day: null });
    } else if (i > k) olSetEntry(order, s.id, { status: 'todo', day: null });
    else if (!has) olSetEntry(order, s.id, { status: 'done', day: null });
  });
  order.archived_at = null;
  delete order.cancelled;
  order.reactivations = (typeof order.reactivations === 'number' ? order.reactivations : 0) + 1;
  olLog(doc, 'reactivated', ref, { stage: stageId }, { ...c, now: at });
  order.updated_at = at;
  olTouch(doc, at);
  return order;
}

/** The first active stage, in `sort` order, whose load is `cut`. */
function cutStage(doc) {
  return olActive(doc).find((s) => s.load === 'cut') || null;
}

// Broken pieces of a re-cut: only real sizes and counts.
function olPieces(list) {
  return list.map((p) => ({
    label: p && p.label !== undefined && p.label !== null ? String(p.label) : '',
    w: Number(p && p.w), h: Number(p && p.h), qty: Math.trunc(Number(p && p.qty)),
  })).filter((p) => p.w > 0 && p.h > 0 && p.qty > 0);
}

/** Sends a started or archived order back to the end of the next working day's cut queue. */
function recut(doc, ref, reason, ctx) {
  const c = ctx || {};
  const order = olOrder(doc, ref);
  if (order.cancelled) throw olFail('E_ORD_CANCELLED', ref);
  if (!RECUT_REASONS.includes(reason)) throw olFail('E_ORD_RECUT_REASON', reason);
  const cut = cutStage(doc);
  if (!cut) throw olFail('E_ORD_NO_CUT_LINE');
  const wasArchived = !!order.archived_at;
  if (!wasArchived && stageOf(order, cut.id).status === 'todo') throw olFail('E_ORD_NOT_CUT', ref);
  const at = olIso(c.now);
  // The working day: today or the first later day inside its own week.
  let day = ORD_NS.dayKey(new Date(at));
  for (let i = 0; i < 7 && !ORD_NS.weekDays(doc.settings, day).includes(day); i++) day = ORD_NS.addDays(day, 1);

  const prevDay = stageOf(order, cut.id).day === undefined ? null : stageOf(order, cut.id).day;
  order.archived_at = null;
  const active = olActive(doc);
  const k = active.indexOf(cut);
  active.forEach((s, i) => {
    if (i > k) olSetEntry(order, s.id, { status: 'todo', day: null });
    else if (i < k && !(olIsObj(order.stages) && olIsObj(order.stages[s.id]))) olSetEntry(order, s.id, { status: 'done', day: null });
  });
  olSetEntry(order, cut.id, { status: 'todo', day, seq: olNextSeq(doc, cut.id, day, order) });

  if (!olIsObj(order.recut)) order.recut = { count: 0, reasons: [] };
  if (!Array.isArray(order.recut.reasons)) order.recut.reasons = [];
  order.recut.count = (typeof order.recut.count === 'number' ? order.recut.count : 0) + 1;
  const entry = { at, reason, stage: cut.id, from_archive: wasArchived };
  if (Array.isArray(c.pieces) && c.pieces.length) entry.pieces = olPieces(c.pieces);
  order.recut.reasons.push(entry);
  order.recut.pending = true;
  const ctxAt = { ...c, now: at };
  olLog(doc, 'recut', ref, { stage: cut.id, reason }, ctxAt);
  if (prevDay !== day) olLog(doc, 'day', ref, { stage: cut.id, day_from: prevDay, day_to: day }, ctxAt);
  order.updated_at = at;
  olTouch(doc, at);
  return order;
}

/** Letters counted like spreadsheet columns: 1 A, 26 Z, 27 AA, 703 AAA. */
function recutSubLabel(n) {
  let v = Math.floor(Number(n));
  if (!(v >= 1)) v = 1;
  let s = '';
  while (v > 0) {
    const r = (v - 1) % 26;
    s = String.fromCharCode(65 + r) + s;
    v = (v - 1 - r) / 26;
  }
  return s;
}

/** Records the approved replacement plan on the last re-cut, over any earlier record. */
function recutStock(doc, ref, info, ctx) {
  const c = ctx || {};
  const order = olOrder(doc, ref);
  const reasons = order.recut && Array.isArray(order.recut.reasons) ? order.recut.reasons : [];
  if (!reasons.length) return null;
  const i = info || {};
  const at = olIso(c.now);
  const entry = reasons[reasons.length - 1];
  const count = (v) => (Array.isArray(v) ? v.length : olNum(v) === null ? 0 : v);
  entry.stock = {
    approval_id: i.approval_id === undefined ? null : i.approval_id,
    slabs: olNum(i.slabs) === null ? 0 : i.slabs,
    offcuts: count(i.offcuts),
    at,
    sub: i.sub === undefined || i.sub === null ? '' : String(i.sub),
    lots: olIsObj(i.lots) ? ORD_NS.clone(i.lots) : {},
    offcut_codes: Array.isArray(i.offcut_codes) ? i.offcut_codes.slice() : [],
    pieces: i.pieces === undefined || i.pieces === null ? null : ORD_NS.clone(i.pieces),
  };
  olLog(doc, 'recut_stock', ref, { approval_id: entry.stock.approval_id, slabs: entry.stock.slabs }, { ...c, now: at });
  order.updated_at = at;
  olTouch(doc, at);
  return entry;
}

/** Marks the re-cut records of an undone approval; null when none had it. */
function recutStockUndone(doc, ref, approvalId, ctx) {
  const c = ctx || {};
  const order = olOrder(doc, ref);
  const at = olIso(c.now);
  const reasons = order.recut && Array.isArray(order.recut.reasons) ? order.recut.reasons : [];
  let last = null;
  for (const e of reasons) {
    if (!e || !olIsObj(e.stock) || e.stock.approval_id !== approvalId || e.stock.undone) continue;
    e.stock.undone = true;
    e.stock.undone_at = at;
    last = e;
  }
  if (!last) return null;
  olLog(doc, 'recut_stock_undone', ref, { approval_id: approvalId }, { ...c, now: at });
  order.updated_at = at;
  olTouch(doc, at);
  return last;
}

/** The plan's figures kept beside (and after) its text. */
function olPlanStats(stats) {
  const s = olIsObj(stats) ? stats : {};
  const text = (v) => (typeof v === 'string' ? v : null);
  return {
    cut_m: olNum(s.cut_m) === null ? null : ORD_NS.round2(s.cut_m),
    slabs: olNum(s.slabs), kind: text(s.kind), thickness: olNum(s.thickness), machine: text(s.machine), pieces: olNum(s.pieces),
  };
}

/** Stores (or drops) the approved plan of a live order, then keeps the file under its cap. */
function setPlan(doc, ref, plan, ctx) {
  const c = ctx || {};
  const order = olLiveOrFail(doc, ref);
  const p = plan || {};
  const stats = olPlanStats(p.stats);
  const at = olIso(c.now);
  order.plan_stats = stats;
  if (typeof p.text === 'string' && p.text !== '') {
    order.plan = p.text;
    delete order.plan_trimmed;
  } else delete order.plan;
  order.plan_ref = order.ref;
  order.plan_at = at;
  order.updated_at = at;
  trimPlans(doc, { now: at });
  olTouch(doc, at);
  return order;
}

/**
 * Drops plan texts, archived ones and the oldest first, until all texts
 * together are within PLAN_BYTES (counted in UTF-16 units, as JS lengths).
 * @returns {number} texts dropped
 */
function trimPlans(doc, ctx) {
  const holders = (doc && Array.isArray(doc.orders) ? doc.orders : []).filter((o) => o && typeof o.plan === 'string');
  let total = holders.reduce((n, o) => n + o.plan.length, 0);
  if (total <= PLAN_BYTES) return 0;
  const when = (o) => (typeof o.plan_at === 'string' ? o.plan_at : '');
  holders.sort((a, b) => (!!b.archived_at - !!a.archived_at) || (when(a) < when(b) ? -1 : when(a) > when(b) ? 1 : 0));
  let dropped = 0;
  for (const o of holders) {
    if (total <= PLAN_BYTES) break;
    total -= o.plan.length;
    delete o.plan;
    o.plan_trimmed = true;
    dropped++;
  }
  olTouch(doc, olIso(ctx && ctx.now));
  return dropped;
}

/** The latest stock event of the order; the same state again writes nothing. */
function setLink(doc, ref, state, ctx) {
  const c = ctx || {};
  const order = olOrder(doc, ref);
  if (!LINK_STATES.includes(state)) throw olFail('E_ORD_STATUS', state);
  if (olLinkState(order) === state) return { changed: false, order };
  const at = olIso(c.now);
  order.link = { state, at };
  olLog(doc, 'link', ref, { link: state }, { ...c, now: at });
  olTouch(doc, at);
  return { changed: true, order };
}

/** Archives an order whose reservation was released or approval undone. */
function cancelOrder(doc, ref, ctx) {
  const c = ctx || {};
  const order = olLiveOrFail(doc, ref);
  const link = olLinkState(order);
  if (link !== 'released' && link !== 'undone') throw olFail('E_ORD_NOT_CANCELLABLE', ref + ':' + (link || 'none'));
  const at = olIso(c.now);
  order.cancelled = { at, link };
  order.archived_at = at;
  olLog(doc, 'cancelled', ref, { link }, { ...c, now: at });
  order.updated_at = at;
  olTouch(doc, at);
  return order;
}

function olDeletedOrder(order, at, c) {
  return {
    kind: 'order', ref: order.ref, customer: order.customer === undefined || order.customer === null ? '' : String(order.customer),
    m2: olNum(order.m2) === null ? 0 : order.m2, value: olNum(order.value), at, device: c.device ? String(c.device) : '',
  };
}

function olRemove(doc, order, row) {
  doc.orders.splice(doc.orders.indexOf(order), 1);
  if (!Array.isArray(doc.deleted)) doc.deleted = [];
  doc.deleted.push(row);
}

/** Takes an unstarted order out for the reservation migration; its number stays used. */
function moveOut(doc, ref, reason, ctx) {
  const c = ctx || {};
  const order = olOrder(doc, ref);
  if (!MOVE_OUT_REASONS.includes(reason)) throw olFail('E_ORD_STATUS', reason);
  if (order.archived_at) throw olFail('E_ORD_ARCHIVED', ref);
  if (olActive(doc).some((s) => stageOf(order, s.id).status !== 'todo')) throw olFail('E_ORD_STARTED', ref);
  const at = olIso(c.now);
  const rsv = c.rsv === undefined || c.rsv === null || c.rsv === '' ? null : c.rsv;
  olRemove(doc, order, Object.assign(olDeletedOrder(order, at, c), { reason, rsv }));
  olLog(doc, 'moved_out', ref, { reason, link: rsv === null ? undefined : rsv }, { ...c, now: at });
  olTouch(doc, at);
  return order;
}

function flagReview(doc, ref, reason, ctx) {
  const c = ctx || {};
  const order = olOrder(doc, ref);
  const at = olIso(c.now);
  const why = reason === undefined || reason === null ? '' : String(reason);
  order.review = { reason: why, at };
  olLog(doc, 'review', ref, { reason: why }, { ...c, now: at });
  order.updated_at = at;
  olTouch(doc, at);
  return order;
}

/**
 * The next year's document: lists, counters and settings, the live orders
 * and their history. The source is not touched.
 */
function closeYear(doc, opts) {
  const o = opts || {};
  const at = olIso(o.now);
  const newYear = typeof o.newYear === 'number' ? o.newYear : Number(o.year) + 1;
  const srcMeta = olIsObj(doc.meta) ? doc.meta : {};
  const next = ORD_NS.createEmpty({ now: at, app_version: o.app_version || srcMeta.app_version });
  for (const list of ORD_NS.LISTS) next[list] = ORD_NS.clone(Array.isArray(doc[list]) ? doc[list] : []);
  next.counters = ORD_NS.clone(olIsObj(doc.counters) ? doc.counters : {});
  // The new file's first number is the new year's 0001, whatever the clock says.
  next.counters.order_year = newYear;
  next.counters.order_seq = 0;
  next.settings = ORD_NS.clone(olIsObj(doc.settings) ? doc.settings : next.settings);
  const live = (Array.isArray(doc.orders) ? doc.orders : []).filter((x) => x && !x.archived_at);
  const refs = new Set(live.map((x) => x.ref));
  const map = olIsObj(o.rsvMap) ? o.rsvMap : {};
  next.orders = live.map((x) => {
    const c = ORD_NS.clone(x);
    if (typeof c.rsv_ref === 'string' && Object.prototype.hasOwnProperty.call(map, c.rsv_ref)) {
      c.rsv_ref_carried_from = c.rsv_ref;
      c.rsv_ref = map[c.rsv_ref];
    }
    return c;
  });
  next.log = ORD_NS.clone((Array.isArray(doc.log) ? doc.log : []).filter((r) => r && refs.has(r.ref)));
  next.meta.year = newYear;
  next.meta.opened_from = { year: o.year, at };
  next.meta.legacy_imported_at = srcMeta.legacy_imported_at || at;
  next.meta.rsv_migrated_at = srcMeta.rsv_migrated_at || at;
  const all = Array.isArray(doc.orders) ? doc.orders.length : 0;
  return { next, carried: live.length, archived: all - live.length };
}

/** Whether the file is still what the year close made, so the year may be reopened. */
function reopenDiff(doc, archive) {
  const from = doc && olIsObj(doc.meta) && olIsObj(doc.meta.opened_from) ? doc.meta.opened_from : null;
  if (!from) return { ok: false, why: [{ code: 'not_opened', n: 0 }] };
  const at = String(from.at);
  const why = [];
  const orders = Array.isArray(doc.orders) ? doc.orders : [];
  const later = (t) => typeof t === 'string' && t > at;
  if (archive) {
    const known = new Set((Array.isArray(archive.orders) ? archive.orders : []).map((x) => x && x.ref));
    const n = orders.filter((x) => x && !known.has(x.ref)).length;
    if (n) why.push({ code: 'new', n });
  }
  let changed = orders.filter((x) => x && later(x.updated_at)).length;
  if (!changed) changed = (Array.isArray(doc.log) ? doc.log : []).filter((r) => r && later(r.at)).length;
  if (changed) why.push({ code: 'changed', n: changed });
  const deleted = (Array.isArray(doc.deleted) ? doc.deleted : []).filter((r) => r && later(r.at)).length;
  if (deleted) why.push({ code: 'deleted', n: deleted });
  // The phone links are no part of a year (an archive holds them without
  // their secrets), so they never stand in the way of a reopen.
  const bare = (d) => (olIsObj(d.settings) ? { ...d, settings: { ...d.settings, mgr: undefined } } : d);
  if (archive && [...ORD_NS.LISTS, 'settings'].some((k) => JSON.stringify(bare(doc)[k]) !== JSON.stringify(bare(archive)[k])))
    why.push({ code: 'lists', n: 0 });
  return { ok: why.length === 0, why };
}

/** Removes an order for good (the manager code was asked first); its number stays used. */
function purgeOrder(doc, ref, ctx) {
  const c = ctx || {};
  const order = olOrder(doc, ref);
  const at = olIso(c.now);
  olRemove(doc, order, olDeletedOrder(order, at, c));
  olTouch(doc, at);
  return order;
}

/** Numbers of the orders, live or archived, that use a list item. */
function itemUsers(doc, list, id) {
  if (typeof list !== 'string' || !ORD_NS.LISTS.includes(list)) throw olFail('E_ORD_LIST', list);
  const uses = {
    stages: (o) => olIsObj(o.stages) && Object.prototype.hasOwnProperty.call(o.stages, id),
    requirements: (o) => olIsObj(o.requirements) && o.requirements[id] === true,
    order_types: (o) => o.type_id === id,
    reps: (o) => o.rep_id === id,
  }[list];
  return (Array.isArray(doc.orders) ? doc.orders : []).filter((o) => o && uses(o)).map((o) => o.ref);
}

/** Removes an unused list item; a used one can only be hidden. */
function purgeItem(doc, list, id, ctx) {
  const c = ctx || {};
  const users = itemUsers(doc, list, id);
  const item = ORD_NS.findItem(doc, list, id);
  if (!item) throw olFail('E_ORD_ITEM_NOT_FOUND', id);
  if (users.length) throw olFail('E_ORD_ITEM_IN_USE', users.join(','));
  const at = olIso(c.now);
  const name = String(item.name_ar || '').trim() || String(item.name_en || '').trim();
  doc[list].splice(doc[list].indexOf(item), 1);
  if (!Array.isArray(doc.deleted)) doc.deleted = [];
  doc.deleted.push({ kind: 'item', ref: name + ' · ' + id, list, at, device: c.device ? String(c.device) : '' });
  olTouch(doc, at);
  return item;
}

/** The history rows of one order, in log order. */
function history(doc, ref) {
  return (doc && Array.isArray(doc.log) ? doc.log : []).filter((r) => r && r.ref === ref);
}

Object.assign(ORD_NS, {
  RECUT_REASONS, MOVE_OUT_REASONS, PLAN_BYTES,
  stageOf, missingRequirements, orderState, setStage, setStageDay, setRequirement, reactivate,
  cutStage, recut, recutSubLabel, recutStock, recutStockUndone, setPlan, trimPlans,
  setLink, cancelOrder, moveOut, flagReview, closeYear, reopenDiff, purgeOrder, itemUsers, purgeItem, history,
});
}
