// Year close: the new year's stock document built from the closed one
// (which is never changed), and the check that a close may still be taken
// back because nothing happened in the new file since.
(function () {
  'use strict';
  const STK_NS = ((window.Brelvano = window.Brelvano || {}).Stock = window.Brelvano.Stock || {});

  const copy = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

  function isoOf(now) {
    if (now == null || now === '') return new Date().toISOString();
    if (typeof now === 'number' || Object.prototype.toString.call(now) === '[object Date]') return new Date(now).toISOString();
    return String(now);
  }

  const onHand = (lot) => (lot.qty_total || 0) - (lot.qty_consumed || 0);

  /** Order references in the order their first hold was written, with its time. */
  function holders(doc) {
    const first = new Map();
    for (const m of doc.movements || []) {
      if (m.type === 'reserve' && typeof m.order_ref === 'string' && m.order_ref && !first.has(m.order_ref)) first.set(m.order_ref, m.datetime);
    }
    return first;
  }

  /** The fields a reservations list shows, taken from the order record of a hold. */
  function summaryOf(doc, ref) {
    const rec = (doc.orders || []).find((o) => o.ref === ref);
    const out = {};
    if (!rec) return out;
    for (const k of ['customer', 'project', 'shop_ref', 'material_id', 'material_name', 'thickness']) {
      if (rec[k] !== undefined) out[k] = copy(rec[k]);
    }
    return out;
  }

  /**
   * Builds the new year's stock document.
   * @param {object} doc the closed year's document (left unchanged)
   * @param {{year:number, newYear:number, liveRefs?:string[]|Set<string>, now?:any, actor?:string, app_version?:string}} opts
   * @returns {{next:object, moved:{lots:number, slabs:number, offcuts:number, reservations:{from:string,to:string}[], orders:number}}}
   */
  function closeYear(doc, opts) {
    const o = opts || {};
    const year = o.year;
    const newYear = o.newYear;
    const clockISO = isoOf(o.now);
    const clock = new Date(clockISO);
    // A close on the evening of 31 December opens the new year's first morning.
    const openISO = clock.getFullYear() < newYear ? new Date(newYear, 0, 1, 8, 0, 0, 0).toISOString() : clockISO;
    const next = STK_NS.createEmpty({
      now: clockISO,
      app_version: o.app_version || (doc.meta && doc.meta.app_version) || undefined,
      seed_treatments: false,
      seed_speeds: false,
    });
    next.kinds = copy(doc.kinds);
    next.materials = copy(doc.materials || []);
    next.treatments = copy(doc.treatments || []);
    next.speeds = copy(doc.speeds || []);
    next.settings = copy(doc.settings);
    next.app_settings = doc.app_settings == null ? null : copy(doc.app_settings);
    next.counters = copy(doc.counters || {});
    next.counters.movement = 0;
    next.counters.order_year = newYear;
    next.counters.order_seq = 0;
    next.counters.reservation_year = newYear;
    next.counters.reservation_seq = 0;

    const move = { reason: 'year_open:' + year, actor: o.actor, now: openISO, order_ref: null, approval_id: null };
    const moved = { lots: 0, slabs: 0, offcuts: 0, reservations: [], orders: 0 };
    // Slabs each lot may hold again: never more than it held in the closed year.
    const budget = new Map();

    for (const lot of doc.lots || []) {
      const q = onHand(lot);
      if (q <= 0) continue;
      const c = copy(lot);
      c.qty_total = 0;
      c.qty_reserved = 0;
      c.qty_consumed = 0;
      c.active = true;
      next.lots.push(c);
      STK_NS.applyMovement(next, { ...move, type: 'opening', item_type: 'lot', item_code: c.code, qty: q });
      budget.set(c.code, Math.min(lot.qty_reserved || 0, q));
      moved.lots += 1;
      moved.slabs += q;
    }
    const passed = new Set(next.lots.map((l) => l.code));
    for (const off of doc.offcuts || []) {
      if (off.voided || (off.status !== 'available' && off.status !== 'reserved')) continue;
      const c = copy(off);
      c.status = 'available';
      c.approval_id = null;
      // An approval in the new year must never look for a lot that is not there.
      if (c.source_lot && !passed.has(c.source_lot)) {
        c.source_lot_archived = c.source_lot;
        c.source_lot = null;
      }
      next.offcuts.push(c);
      STK_NS.applyMovement(next, { ...move, type: 'opening', item_type: 'offcut', item_code: c.code, qty: 1 });
      moved.offcuts += 1;
    }
    const carriedOffcuts = new Set(next.offcuts.map((x) => x.code));

    /**
     * Holds `from`'s slabs again under a new reservation number and files
     * `record` under it; a hold with nothing left to carry is skipped unless
     * `always` (an open reservation passes even when empty).
     */
    const carry = (from, record, always) => {
      const held = STK_NS.orderReservation(doc, from);
      const lots = [];
      for (const [code, n] of Object.entries(held.lots)) {
        const q = passed.has(code) ? Math.min(n, budget.get(code) || 0) : 0;
        if (q > 0) lots.push([code, q]);
      }
      const offs = held.offcuts.filter((code) => carriedOffcuts.has(code));
      if (!always && lots.length === 0 && offs.length === 0) return;
      const to = STK_NS.nextCode(next, 'reservation', openISO);
      for (const [code, q] of lots) {
        budget.set(code, budget.get(code) - q);
        STK_NS.applyMovement(next, { ...move, type: 'reserve', item_type: 'lot', item_code: code, qty: q, order_ref: to });
      }
      for (const code of offs) {
        STK_NS.applyMovement(next, { ...move, type: 'reserve', item_type: 'offcut', item_code: code, qty: 1, order_ref: to });
      }
      const rec = copy(record);
      rec.ref = to;
      rec.carried_from = from;
      rec.carried_year = year;
      rec.updated_at = clockISO;
      next.reservations.push(rec);
      moved.reservations.push({ from, to });
    };

    const carriedRefs = new Set();
    for (const r of doc.reservations || []) {
      if (r.status !== 'open') continue;
      carry(r.ref, r, true);
      carriedRefs.add(r.ref);
    }
    // Slabs still held under an order number (older files reserved that way,
    // and an undone approval gives its slabs back to the order) would come
    // out as free stock; they stay held, as reservations of the new year.
    for (const [ref, since] of holders(doc)) {
      if (carriedRefs.has(ref)) continue;
      const old = (doc.reservations || []).find((r) => r.ref === ref);
      const base = old ? copy(old) : { ...summaryOf(doc, ref), created_at: since || clockISO };
      base.status = 'open';
      delete base.closed_at;
      if (!ref.startsWith('RSV-')) base.legacy_ref = ref;
      carry(ref, base, false);
    }

    const renumbered = new Map(moved.reservations.map((p) => [p.from, p.to]));
    const live = new Set(o.liveRefs || []);
    for (const rec of doc.orders || []) {
      if (!live.has(rec.ref)) continue;
      const c = copy(rec);
      if (c.rsv_ref && renumbered.has(c.rsv_ref)) {
        c.rsv_carried_from = c.rsv_ref;
        c.rsv_ref = renumbered.get(c.rsv_ref);
      }
      next.orders.push(c);
      moved.orders += 1;
    }

    next.meta.year = newYear;
    next.meta.opened_from = { year, at: clockISO };
    return { next, moved };
  }

  /** Structural equality of JSON values: member order never matters. */
  function sameJson(a, b) {
    if (a === b) return true;
    if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
    if (Array.isArray(a) !== Array.isArray(b)) return false;
    if (Array.isArray(a)) return a.length === b.length && a.every((x, i) => sameJson(x, b[i]));
    const ka = Object.keys(a).filter((k) => a[k] !== undefined);
    const kb = Object.keys(b).filter((k) => b[k] !== undefined);
    return ka.length === kb.length && ka.every((k) => Object.prototype.hasOwnProperty.call(b, k) && sameJson(a[k], b[k]));
  }

  /**
   * Whether the live file still holds nothing but what the close put there.
   * @param {object} doc the live file opened by a close @param {object} [archive] the closed year
   * @returns {{ok:boolean, why:{code:string, n:number}[]}}
   */
  function reopenDiff(doc, archive) {
    const from = doc.meta && doc.meta.opened_from;
    if (!from) return { ok: false, why: [{ code: 'not_opened', n: 0 }] };
    // The first year's file was never opened by a close and states no year.
    const archYear = archive && archive.meta ? archive.meta.year : undefined;
    if (archive && archYear !== undefined && archYear !== from.year) return { ok: false, why: [{ code: 'year_mismatch', n: 0 }] };
    const why = [];
    const carried = new Set((doc.reservations || []).filter((r) => r.carried_from).map((r) => r.ref));
    const moves = (doc.movements || []).filter((m) => m.type !== 'opening' && !(m.type === 'reserve' && carried.has(m.order_ref))).length;
    if (moves > 0) why.push({ code: 'movements', n: moves });
    const orderSeq = Number((doc.counters || {}).order_seq) || 0;
    if (orderSeq > 0) why.push({ code: 'orders', n: orderSeq });
    const fresh = (doc.reservations || []).filter((r) => !r.carried_from).length;
    if (fresh > 0) why.push({ code: 'reservations', n: fresh });
    if (archive) {
      const lists = ['kinds', 'materials', 'treatments', 'speeds', 'settings'].some((k) => {
        const empty = k === 'treatments' || k === 'speeds' ? [] : undefined;
        const a = doc[k] === undefined ? empty : doc[k];
        const b = archive[k] === undefined ? empty : archive[k];
        return !sameJson(a, b);
      });
      if (lists) why.push({ code: 'lists', n: 0 });
      const archLots = new Map((archive.lots || []).map((l) => [l.code, l]));
      const archOffs = new Map((archive.offcuts || []).map((x) => [x.code, x]));
      let items = 0;
      for (const l of doc.lots || []) {
        const a = archLots.get(l.code);
        if (!a || a.length !== l.length || a.width !== l.width || a.thickness !== l.thickness || a.material_id !== l.material_id) items += 1;
      }
      for (const x of doc.offcuts || []) {
        const a = archOffs.get(x.code);
        if (!a || a.length !== x.length || a.width !== x.width) items += 1;
      }
      if (items > 0) why.push({ code: 'items', n: items });
    }
    return { ok: why.length === 0, why };
  }

  STK_NS.closeYear = closeYear;
  STK_NS.reopenDiff = reopenDiff;
})();
