// The one-time move of old reserved orders off the schedule. Orders files
// written before reservations had their own numbers hold live orders whose
// link is "reserved" or "released": a reservation is not an order, so what
// such an order still holds in stock moves under a new RSV number and the
// row leaves the schedule. The stock file is written first and the orders
// file second; the reservation's legacy_ref tells a later run that the stock
// side of an order is done, and only the orders save sets the file's mark,
// so an interruption at any write loses nothing and reserves nothing twice.

/** The migration in this run of the program: done (ran, or found done), running. */
const RSV_MIG = { done: false, running: false };

const rsvSleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** True when a stock or orders value is present. */
const rsvHas = (v) => v !== undefined && v !== null && v !== '';

/**
 * What the migration does to each old order: `move` (with `rsv` when the
 * stock side is already done), `drop` or `flag`.
 * @returns {{move: {ref: string, rsv: string|null}[], drop: string[], flag: string[]}}
 */
function rsvMigPlan(M, od, Stock, sd) {
  const out = { move: [], drop: [], flag: [] };
  const stages = M.stagesSorted(od, false);
  for (const o of od.orders || []) {
    const link = o && !o.archived_at && o.link ? o.link.state : '';
    if (link !== 'reserved' && link !== 'released') continue;
    const started = stages.some((s) => M.stageOf(o, s.id).status !== 'todo');
    if (started) {
      if (link === 'reserved' && !o.review) out.flag.push(o.ref);
      continue;
    }
    if (link === 'released') {
      out.drop.push(o.ref);
      continue;
    }
    const done = (sd.reservations || []).find((r) => r && r.legacy_ref === o.ref);
    if (done) {
      out.move.push({ ref: o.ref, rsv: done.ref });
      continue;
    }
    const held = Stock.orderReservation(sd, o.ref);
    if (Object.keys(held.lots).length || held.offcuts.length) out.move.push({ ref: o.ref, rsv: null });
    else out.drop.push(o.ref);
  }
  return out;
}

/** Moves what an old order holds under a new reservation number, with its record. @returns {string} the RSV number */
function rsvMoveStock(Stock, sd, o) {
  const ref = o.ref;
  const rsv = Stock.nextCode(sd, 'reservation');
  const held = Stock.orderReservation(sd, ref);
  const actor = skActor() || undefined;
  const out = { order_ref: ref, actor, reason: 'rsv_migrate:' + rsv };
  const inn = { order_ref: rsv, actor, reason: 'rsv_migrate:' + ref };
  for (const [code, n] of Object.entries(held.lots)) {
    Stock.unreserve(sd, 'lot', code, n, out);
    Stock.reserve(sd, 'lot', code, n, inn);
  }
  for (const code of held.offcuts) {
    Stock.unreserve(sd, 'offcut', code, 1, out);
    Stock.reserve(sd, 'offcut', code, 1, inn);
  }
  const rec = Stock.findOrderLog(sd, ref);
  const from = (k, alt) => (rec && rsvHas(rec[k]) ? rec[k] : alt);
  const stats = o.plan_stats && typeof o.plan_stats === 'object' ? o.plan_stats : {};
  const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
  let snapshot = from('snapshot', null);
  if (!rsvHas(snapshot) && typeof o.plan === 'string' && o.plan && o.plan.length <= ORD_PLAN_MAX) snapshot = o.plan;
  Stock.upsertReservation(sd, {
    ref: rsv, status: 'open', legacy_ref: ref,
    customer: from('customer', apTxt(o.customer)), project: from('project', apTxt(o.notes)), shop_ref: from('shop_ref', apTxt(o.shop_ref)),
    material_id: from('material_id', o.material_id || null), material_name: from('material_name', apTxt(o.material_name)),
    thickness: from('thickness', num(o.thickness)), pieces: from('pieces', num(stats.pieces) === null ? 0 : stats.pieces),
    m2: from('m2', num(o.m2)), total: from('total', num(o.value)), created_at: from('created_at', o.created_at || undefined),
    slabs: apSlabsOf(held.lots), offcuts_used: held.offcuts.length, lots: Object.assign({}, held.lots), offcut_codes: held.offcuts.slice(),
    snapshot: rsvHas(snapshot) ? snapshot : undefined,
  });
  if (rec) Stock.upsertOrderLog(sd, { ref, status: 'moved', moved_to: rsv });
  return rsv;
}

/**
 * Runs the migration once per orders file in this run of the program, on
 * the desktop, with both files open. @returns {Promise<object|null>} what it did, or null
 */
async function rsvMigrate() {
  if (RSV_MIG.running || RSV_MIG.done || envKind() !== 'desktop') return null;
  RSV_MIG.running = true;
  try {
    for (let i = 0; i < 100 && (STOCK.status === 'idle' || STOCK.status === 'loading'); i++) await rsvSleep(100);
    // Not marked done: a later load of the files tries again.
    if (STOCK.status !== 'ok' || !STOCK.data || !ordOpenDoc() || !stockWritable()) return null;
    RSV_MIG.done = true;
    if (ORD.data.meta && ORD.data.meta.rsv_migrated_at) return null;
    const M = OM();
    const plan = rsvMigPlan(M, ORD.data, STK(), STOCK.data);
    const todo = plan.move.filter((m) => !m.rsv);
    if (todo.length) {
      try {
        await stockChange((Stock, sd) => {
          for (const m of todo) {
            const o = M.findOrder(ORD.data, m.ref);
            if (o) m.rsv = rsvMoveStock(Stock, sd, o);
          }
        });
      } catch (e) {
        for (const m of todo) m.rsv = null;
        bvQuiet(() => say(T('stkErr') + ': ' + stockErrText(e)));
        return null;
      }
    }
    try {
      await ordChange((_, doc) => {
        if (doc !== ordOpenDoc()) throw stkCoded('E_NO_DATA');
        const device = odDevice();
        for (const m of plan.move) if (m.rsv) M.moveOut(doc, m.ref, 'moved_to_rsv', { rsv: m.rsv, device });
        for (const ref of plan.drop) M.moveOut(doc, ref, 'released_before_rsv', { device });
        for (const ref of plan.flag) M.flagReview(doc, ref, 'reserved_started', { device });
        if (!doc.meta || typeof doc.meta !== 'object') doc.meta = {};
        doc.meta.rsv_migrated_at = new Date().toISOString();
      });
    } catch (e) {
      ordRedraw();
      bvQuiet(() => say(ordErrText(e)));
      return null;
    }
    const n = plan.move.filter((m) => m.rsv).length;
    const m = plan.drop.length;
    const k = plan.flag.length;
    if (n || m || k) {
      let msg = TF('od_rsvMigrated', { n, m });
      if (k) msg += ' ' + TF('od_rsvMigratedReview', { k });
      bvQuiet(() => say(msg));
      ordRedraw();
      bvQuiet(() => skRenderIfVisible());
    }
    return { moved: n, dropped: m, flagged: k };
  } finally {
    RSV_MIG.running = false;
  }
}

/**
 * The migration as started after a load, a creation or a restore of the
 * orders file (`again`: a restore allows it to run again); never rejects.
 * @param {boolean} [again] @returns {Promise<object|null>}
 */
async function rsvMigrateSafe(again) {
  if (again === true && !RSV_MIG.running) RSV_MIG.done = false;
  try {
    return await rsvMigrate();
  } catch (e) {
    bvQuiet(() => say(ordErrText(e)));
    return null;
  }
}
