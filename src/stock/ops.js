// Stock operations for orders: the movement wrappers, manual corrections,
// the reversal of an approval, the order records and the reservation
// records kept in the stock file, and deleting an order with its stock.
// Every quantity change is one ledger movement; nothing here edits a row.
(function () {
  'use strict';
  const STK_NS = ((window.Brelvano = window.Brelvano || {}).Stock = window.Brelvano.Stock || {});

  const HARD_REASONS = ['broken', 'count', 'worker', 'purchase_missed', 'other'];
  const RSV_STATUS = ['open', 'approved', 'released'];
  /** Snapshots kept in the order log, in UTF-16 units of their text. */
  const SNAPSHOTS_BYTES = 3000000;
  const SNAPSHOTS_KEPT = 120;
  const ORDERS_DETAILED = 400;
  const CLOSED_RSV_KEPT = 300;
  const STALE_DAYS_DEFAULT = 30;

  function coded(code, detail) {
    const err = new Error(detail == null ? code : code + ': ' + detail);
    err.code = code;
    err.detail = detail == null ? null : String(detail);
    return err;
  }

  /** ISO time of a caller's `now` (text, Date or milliseconds), else the clock. */
  function isoOf(now) {
    if (now == null || now === '') return new Date().toISOString();
    if (typeof now === 'number' || Object.prototype.toString.call(now) === '[object Date]') return new Date(now).toISOString();
    return String(now);
  }

  const isUndoMark = (id) => typeof id === 'string' && (id.endsWith('-UNDO') || id.endsWith('-REV'));

  function findLotIn(doc, code) {
    return (doc.lots || []).find((l) => l.code === code) || null;
  }

  function findOffcutIn(doc, code) {
    return (doc.offcuts || []).find((o) => o.code === code) || null;
  }

  const lotFree = (lot) => (lot.qty_total || 0) - (lot.qty_reserved || 0) - (lot.qty_consumed || 0);

  /** Deep copies of the named members; `meta` always comes along (seal, update time). */
  function takeSnapshot(doc, keys) {
    const snap = {};
    for (const k of [...keys, 'meta']) snap[k] = Object.prototype.hasOwnProperty.call(doc, k) ? JSON.parse(JSON.stringify(doc[k])) : undefined;
    return snap;
  }

  function putSnapshot(doc, snap) {
    for (const k of Object.keys(snap)) {
      if (snap[k] === undefined) delete doc[k];
      else doc[k] = snap[k];
    }
  }

  /** Runs `work` on the document; any throw puts the snapshot back first. */
  function allOrNothing(doc, keys, work) {
    const snap = takeSnapshot(doc, keys);
    try {
      return work();
    } catch (e) {
      putSnapshot(doc, snap);
      throw e;
    }
  }

  // ---- Movement wrappers ---------------------------------------------------

  function orderMove(type) {
    return function (doc, itemType, code, qty, ctx) {
      const c = ctx || {};
      const mv = {
        type, item_type: itemType, item_code: code, qty: itemType === 'offcut' ? 1 : qty,
        order_ref: c.order_ref == null ? null : c.order_ref,
        approval_id: c.approval_id == null ? null : c.approval_id,
        actor: c.actor, reason: c.reason == null ? null : c.reason, now: c.now,
      };
      if (type === 'consume' && itemType === 'lot') mv.from_reserved = c.from_reserved;
      return STK_NS.applyMovement(doc, mv);
    };
  }

  /** @type {(doc:object, itemType:string, code:string, qty:number, ctx?:object) => object} */
  const reserve = orderMove('reserve');
  const unreserve = orderMove('unreserve');
  const consume = orderMove('consume');
  // A plain return goes to the free stock: no `to_reserved`, no target.
  const unconsume = orderMove('unconsume');

  function adjust(doc, itemType, code, qty, reason, ctx) {
    const c = ctx || {};
    return STK_NS.applyMovement(doc, {
      type: 'adjust', item_type: itemType, item_code: code, qty: itemType === 'offcut' ? 0 : qty, reason,
      target_status: c.target_status, order_ref: c.order_ref == null ? null : c.order_ref, actor: c.actor, now: c.now,
    });
  }

  function scrap(doc, itemType, code, qty, reason, ctx) {
    const c = ctx || {};
    return STK_NS.applyMovement(doc, {
      type: 'scrap', item_type: itemType, item_code: code, qty: itemType === 'offcut' ? 1 : qty, reason,
      order_ref: c.order_ref == null ? null : c.order_ref, actor: c.actor, now: c.now,
    });
  }

  // ---- Manual corrections --------------------------------------------------

  const noteOf = (req) => (req && typeof req.note === 'string' ? req.note.trim() : '');

  /**
   * Checks a manager's correction ("this is what is really there") before
   * anything is asked. Never throws.
   * @returns {{ok:false, key:string, reserved?:number} | {ok:true, before:any, after:any, diff:number}}
   */
  function hardEditCheck(doc, req) {
    const r = req || {};
    if (!HARD_REASONS.includes(r.reason) || (r.reason === 'other' && !noteOf(r))) return { ok: false, key: 'E_HARD_REASON' };
    if (r.item_type === 'lot') {
      const lot = findLotIn(doc, r.code);
      if (!lot) return { ok: false, key: 'E_ITEM_NOT_FOUND' };
      if (!Number.isInteger(r.actual) || r.actual < 0) return { ok: false, key: 'E_QTY_INT' };
      // A reservation is released first, never corrected away.
      if (r.actual < (lot.qty_reserved || 0)) return { ok: false, key: 'E_HARD_RESERVED', reserved: lot.qty_reserved };
      const before = (lot.qty_total || 0) - (lot.qty_consumed || 0);
      return { ok: true, before, after: r.actual, diff: r.actual - before };
    }
    if (r.item_type === 'offcut') {
      const off = findOffcutIn(doc, r.code);
      if (!off || off.voided) return { ok: false, key: 'E_ITEM_NOT_FOUND' };
      if (off.status === 'reserved') return { ok: false, key: 'E_HARD_RESERVED' };
      if (r.status !== 'available' && r.status !== 'scrapped') return { ok: false, key: 'E_OFFCUT_TARGET_STATUS' };
      return { ok: true, before: off.status, after: r.status, diff: off.status === r.status ? 0 : 1 };
    }
    return { ok: false, key: 'E_ITEM_TYPE' };
  }

  /** Writes the correction as one "adjust" row holding the difference. */
  function hardEdit(doc, req, ctx) {
    const check = hardEditCheck(doc, req);
    if (!check.ok) throw coded(check.key, req && req.code);
    if (check.diff === 0) throw coded('E_HARD_NOCHANGE', req.code);
    const note = noteOf(req);
    const reason = 'hard_edit:' + req.reason + (note ? ' · ' + note : '');
    const c = ctx || {};
    return STK_NS.applyMovement(doc, {
      type: 'adjust', item_type: req.item_type, item_code: req.code,
      qty: req.item_type === 'lot' ? check.diff : 0,
      target_status: req.item_type === 'offcut' ? check.after : undefined,
      reason, order_ref: null, approval_id: null, actor: c.actor, now: c.now,
    });
  }

  /** Every manual correction, newest first. */
  function hardEdits(doc) {
    return (doc.movements || [])
      .filter((m) => m.type === 'adjust' && typeof m.reason === 'string' && m.reason.startsWith('hard_edit:'))
      .reverse();
  }

  // ---- Approvals -------------------------------------------------------------

  function newApprovalId(doc) {
    return STK_NS.nextCode(doc, 'approval');
  }

  /** True once a reversal of the approval exists ("-REV" is the mark of older files). */
  function isApprovalUndone(doc, approvalId) {
    const undo = approvalId + '-UNDO';
    const rev = approvalId + '-REV';
    return (doc.movements || []).some((m) => m.approval_id === undo || m.approval_id === rev);
  }

  /** The last row that took an offcut out of stock, for naming its order. */
  function lastConsumeOf(doc, code) {
    const rows = doc.movements || [];
    for (let i = rows.length - 1; i >= 0; i--) {
      const m = rows[i];
      if (m.item_type === 'offcut' && m.item_code === code && (m.type === 'consume' || m.type === 'offcut_out')) return m;
    }
    return null;
  }

  function lastReserveOf(doc, code) {
    const rows = doc.movements || [];
    for (let i = rows.length - 1; i >= 0; i--) {
      const m = rows[i];
      if (m.item_type === 'offcut' && m.item_code === code && m.type === 'reserve') return m;
    }
    return null;
  }

  const UNDO_KEYS = ['movements', 'lots', 'offcuts', 'materials', 'counters'];

  /**
   * Reverses an approval once, all or nothing: its offcuts are voided, its
   * other movements answered newest first, and the reservations it released
   * taken again as far as they are still free.
   * @returns {object[]} the movements written, in order
   */
  function undoApproval(doc, approvalId, ctx) {
    const own = (doc.movements || []).filter((m) => m.approval_id === approvalId);
    if (!approvalId || own.length === 0) throw coded('E_APPROVAL_NOT_FOUND', approvalId);
    if (isApprovalUndone(doc, approvalId)) throw coded('E_ALREADY_UNDONE', approvalId);
    return allOrNothing(doc, UNDO_KEYS, () => {
      const generated = (doc.offcuts || []).filter((o) => o.approval_id === approvalId);
      const used = generated.filter((o) => o.status === 'consumed');
      if (used.length) {
        throw coded('E_UNDO_BLOCKED_OFFCUT', used.map((o) => {
          const row = lastConsumeOf(doc, o.code);
          return o.code + (row && row.order_ref ? ' (' + row.order_ref + ')' : '');
        }).join(', '));
      }
      const c = ctx || {};
      const base = { reason: (c.reason || 'undo') + ' ' + approvalId, approval_id: approvalId + '-UNDO', actor: c.actor, now: c.now };
      const made = [];
      const write = (mv) => made.push(STK_NS.applyMovement(doc, { ...base, ...mv }));

      const generatedCodes = new Set(generated.map((o) => o.code));
      for (const off of generated) {
        if (off.status === 'reserved') {
          const held = lastReserveOf(doc, off.code);
          write({ type: 'unreserve', item_type: 'offcut', item_code: off.code, qty: 1, order_ref: held ? held.order_ref : null });
        }
        if (off.status !== 'scrapped') {
          write({ type: 'adjust', item_type: 'offcut', item_code: off.code, qty: 0, target_status: 'scrapped', order_ref: null });
        }
        off.voided = true;
      }

      const released = [];
      for (let i = own.length - 1; i >= 0; i--) {
        const row = own[i];
        // The approval's own new offcuts were settled above.
        if (row.item_type === 'offcut' && generatedCodes.has(row.item_code)) continue;
        const item = { item_type: row.item_type, item_code: row.item_code, order_ref: row.order_ref == null ? null : row.order_ref };
        const qty = row.item_type === 'lot' ? Math.abs(row.qty) : 1;
        if (row.type === 'consume') {
          if (row.item_type === 'lot') write({ ...item, type: 'unconsume', qty, to_reserved: row.from_reserved || 0 });
          else write({ ...item, type: 'unconsume', qty, target_status: row.qty_before === 0 ? 'reserved' : 'available' });
        } else if (row.type === 'unconsume') {
          write({ ...item, type: 'consume', qty, from_reserved: row.item_type === 'lot' ? row.to_reserved || 0 : undefined });
        } else if (row.type === 'reserve') {
          write({ ...item, type: 'unreserve', qty });
        } else if (row.type === 'unreserve') {
          released.push(row);
        }
      }

      // What another order took in the meantime is not taken back.
      for (const row of released) {
        const item = { item_type: row.item_type, item_code: row.item_code, order_ref: row.order_ref == null ? null : row.order_ref };
        if (row.item_type === 'lot') {
          const lot = findLotIn(doc, row.item_code);
          const q = lot ? Math.min(Math.abs(row.qty), lotFree(lot)) : 0;
          if (q > 0) write({ ...item, type: 'reserve', qty: q });
        } else {
          const off = findOffcutIn(doc, row.item_code);
          if (off && !off.voided && off.status === 'available') write({ ...item, type: 'reserve', qty: 1 });
        }
      }
      return made;
    });
  }

  /** What an undo's own movements put back into the reservation of `orderRef`. */
  function undoneReservation(made, orderRef) {
    const lots = {};
    const offcuts = [];
    for (const m of made || []) {
      if (m.order_ref !== orderRef) continue;
      if (m.item_type === 'lot') {
        const n = m.type === 'reserve' ? m.qty : m.type === 'unconsume' ? m.to_reserved || 0 : 0;
        if (n > 0) lots[m.item_code] = (lots[m.item_code] || 0) + n;
      } else if (m.item_type === 'offcut') {
        const back = m.type === 'reserve' || (m.type === 'unconsume' && m.to_status === 'reserved');
        if (back && !offcuts.includes(m.item_code)) offcuts.push(m.item_code);
      }
    }
    return { lots, offcuts };
  }

  /**
   * What an order or reservation holds now, read from the ledger.
   * @returns {{lots: Object<string, number>, offcuts: string[]}}
   */
  function orderReservation(doc, ref) {
    const sums = new Map();
    const lastReserve = new Map();
    for (const m of doc.movements || []) {
      if (m.item_type === 'offcut') {
        if (m.type === 'reserve') lastReserve.set(m.item_code, m.order_ref);
        continue;
      }
      if (m.item_type !== 'lot' || m.order_ref !== ref) continue;
      const q = Math.abs(Number(m.qty) || 0);
      const d = m.type === 'reserve' ? q
        : m.type === 'unreserve' ? -q
          : m.type === 'consume' ? -(m.from_reserved || 0)
            : m.type === 'unconsume' ? m.to_reserved || 0 : 0;
      sums.set(m.item_code, (sums.get(m.item_code) || 0) + d);
    }
    const lots = {};
    for (const [code, n] of sums) {
      const lot = findLotIn(doc, code);
      const held = Math.max(0, Math.min(n, lot ? lot.qty_reserved || 0 : 0));
      if (held > 0) lots[code] = held;
    }
    const offcuts = (doc.offcuts || [])
      .filter((o) => o.status === 'reserved' && !o.voided && lastReserve.get(o.code) === ref)
      .map((o) => o.code);
    return { lots, offcuts };
  }

  // ---- Order log ---------------------------------------------------------------

  /** Lays the caller's members over a record; `now` is never stored. */
  function layOver(rec, from) {
    for (const k of Object.keys(from)) if (k !== 'now' && from[k] !== undefined) rec[k] = from[k];
  }

  const hasSnapshot = (r) => r.snapshot != null;
  const snapshotSize = (r) => (typeof r.snapshot === 'string' ? r.snapshot.length : JSON.stringify(r.snapshot).length);

  function trimOrderLog(list) {
    const stamp = (r) => (typeof r.updated_at === 'string' ? r.updated_at : '');
    list.sort((a, b) => (stamp(a) < stamp(b) ? -1 : stamp(a) > stamp(b) ? 1 : 0));
    const withSnap = list.filter(hasSnapshot);
    let total = withSnap.reduce((s, r) => s + snapshotSize(r), 0);
    let kept = withSnap.length;
    for (const r of withSnap) {
      if (kept <= SNAPSHOTS_KEPT && total <= SNAPSHOTS_BYTES) break;
      total -= snapshotSize(r);
      kept -= 1;
      delete r.snapshot;
      r.snapshot_trimmed = true;
    }
    // Summaries, edge work and created offcuts stay: reports and the orders list read them.
    for (let i = 0; i < list.length - ORDERS_DETAILED; i++) {
      const r = list[i];
      if (r.lots !== undefined || r.offcut_codes !== undefined) {
        delete r.lots;
        delete r.offcut_codes;
        r.lightened = true;
      }
    }
  }

  /** Writes or updates the stock file's record of an order. */
  function upsertOrderLog(doc, rec) {
    if (!rec || !rec.ref) throw coded('E_ORDER_REF', null);
    const now = isoOf(rec.now);
    if (!Array.isArray(doc.orders)) doc.orders = [];
    const i = doc.orders.findIndex((r) => r.ref === rec.ref);
    const old = i >= 0 ? doc.orders[i] : null;
    const next = old ? { ...old } : { ref: rec.ref, created_at: now };
    layOver(next, rec);
    next.updated_at = now;
    if (rec.snapshot == null && old && old.snapshot != null) next.snapshot = old.snapshot;
    if (next.status === 'approved') {
      // Stamped once: a later write of an approved order (a re-cut next month)
      // keeps the month of its approval.
      next.approved_at = (old && old.status === 'approved' && old.approved_at) || rec.approved_at || next.updated_at;
    } else {
      delete next.approved_at;
    }
    if (i >= 0) doc.orders[i] = next;
    else doc.orders.push(next);
    trimOrderLog(doc.orders);
    if (doc.meta) doc.meta.updated_at = now;
    return next;
  }

  function findOrderLog(doc, ref) {
    return (doc.orders || []).find((r) => r.ref === ref) || null;
  }

  function deleteOrder(doc, ref) {
    const i = (doc.orders || []).findIndex((r) => r.ref === ref);
    if (i < 0) throw coded('E_ORDER_NOT_FOUND', ref);
    doc.orders.splice(i, 1);
    return true;
  }

  // ---- Reservations ------------------------------------------------------------

  function upsertReservation(doc, rec) {
    if (!rec || !rec.ref) throw coded('E_RSV_REF', null);
    if (rec.status !== undefined && !RSV_STATUS.includes(rec.status)) throw coded('E_RSV_STATUS', String(rec.status));
    const now = isoOf(rec.now);
    if (!Array.isArray(doc.reservations)) doc.reservations = [];
    const list = doc.reservations;
    const i = list.findIndex((r) => r.ref === rec.ref);
    const old = i >= 0 ? list[i] : null;
    const next = old ? { ...old } : { ref: rec.ref, status: 'open', created_at: now };
    layOver(next, rec);
    next.updated_at = now;
    if (rec.snapshot == null && old && old.snapshot != null) next.snapshot = old.snapshot;
    if (next.status !== 'open') {
      delete next.snapshot;
      if (!next.closed_at) next.closed_at = next.updated_at;
    } else {
      delete next.closed_at;
    }
    if (i >= 0) list[i] = next;
    else list.push(next);
    const closed = list.filter((r) => r.status !== 'open');
    if (closed.length > CLOSED_RSV_KEPT) {
      const when = (r) => String(r.closed_at || r.updated_at || '');
      const oldest = closed.slice().sort((a, b) => (when(a) < when(b) ? -1 : when(a) > when(b) ? 1 : 0));
      const drop = new Set(oldest.slice(0, closed.length - CLOSED_RSV_KEPT));
      doc.reservations = list.filter((r) => !drop.has(r));
    }
    if (doc.meta) doc.meta.updated_at = now;
    return next;
  }

  function findReservation(doc, ref) {
    return (doc.reservations || []).find((r) => r.ref === ref) || null;
  }

  function openReservations(doc) {
    return (doc.reservations || []).filter((r) => r.status === 'open');
  }

  /** Local wall-clock parts, for counting days the way the workshop's calendar does. */
  function localParts(t) {
    const d = new Date(t);
    return {
      day: Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()) / 86400000,
      clock: ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 + d.getMilliseconds(),
    };
  }

  /**
   * Whole local days elapsed since the record was made: a day counts once
   * the local clock passes the hour of creation again, so a 23- or 25-hour
   * day at a clock change is still one day. Never below 0.
   * @param {{created_at?:string, updated_at?:string}} rec @param {any} [now] @returns {number}
   */
  function reservationAge(rec, now) {
    const from = Date.parse((rec && (rec.created_at || rec.updated_at)) || '');
    const to = Date.parse(isoOf(now));
    if (Number.isNaN(from) || Number.isNaN(to) || to <= from) return 0;
    const a = localParts(from);
    const b = localParts(to);
    const days = b.day - a.day - (b.clock < a.clock ? 1 : 0);
    return Math.max(0, days);
  }

  /**
   * The one staleness rule of every screen: stale from the day after the
   * setting's count (the 31st day by default). Screens that date a hold by
   * its latest "reserve" row pass `{created_at: row.datetime}`.
   */
  function reservationStale(doc, rec, now) {
    const set = doc && doc.settings && Number(doc.settings.reservation_stale_days);
    const limit = set > 0 ? set : STALE_DAYS_DEFAULT;
    return reservationAge(rec, now) > limit;
  }

  /** RSV references that the approvals turned into orders, in ledger order. */
  function reservationsOfApprovals(doc, approvalIds) {
    const ids = new Set(approvalIds || []);
    const out = [];
    for (const m of doc.movements || []) {
      if (m.type === 'unreserve' && ids.has(m.approval_id) && typeof m.order_ref === 'string'
        && m.order_ref.startsWith('RSV-') && !out.includes(m.order_ref)) out.push(m.order_ref);
    }
    return out;
  }

  // ---- Deleting an order with its stock --------------------------------------

  const DELETE_KEYS = ['movements', 'lots', 'offcuts', 'materials', 'counters', 'orders', 'reservations', 'deleted_log'];

  /** Unreserves everything `ref` still holds; returns what was released. */
  function releaseAll(doc, ref, base) {
    const held = orderReservation(doc, ref);
    for (const [code, n] of Object.entries(held.lots)) unreserve(doc, 'lot', code, n, { ...base, order_ref: ref });
    for (const code of held.offcuts) unreserve(doc, 'offcut', code, 1, { ...base, order_ref: ref });
    return held;
  }

  /**
   * Deletes an order and everything it did to stock, all or nothing: its
   * approvals undone, its holds and those of the reservations it came from
   * released, its record dropped and the deletion logged.
   */
  function deleteOrderWithStock(doc, ref, ctx) {
    const c = ctx || {};
    return allOrNothing(doc, DELETE_KEYS, () => {
      const now = isoOf(c.now);
      const reason = c.reason || 'hd_reason';
      const base = { reason, actor: c.actor, now };
      const approvals = [];
      for (const m of doc.movements || []) {
        const id = m.approval_id;
        if (m.order_ref === ref && id && !isUndoMark(id) && !approvals.includes(id)) approvals.push(id);
      }
      const undone = [];
      for (const id of approvals) {
        if (isApprovalUndone(doc, id)) continue;
        undoApproval(doc, id, { actor: c.actor, reason, now });
        undone.push(id);
      }
      const released = releaseAll(doc, ref, base);
      const reservations = reservationsOfApprovals(doc, approvals);
      for (const rsv of reservations) {
        releaseAll(doc, rsv, base);
        if (findReservation(doc, rsv)) upsertReservation(doc, { ref: rsv, status: 'released', released_by: 'delete:' + ref, now });
      }
      const record = findOrderLog(doc, ref);
      const heldSomething = Object.keys(released.lots).length > 0 || released.offcuts.length > 0;
      if (!record && approvals.length === 0 && !heldSomething) throw coded('E_ORDER_NOT_FOUND', ref);
      if (record) deleteOrder(doc, ref);
      if (!Array.isArray(doc.deleted_log)) doc.deleted_log = [];
      doc.deleted_log.push({
        kind: 'order', ref, customer: (record && record.customer) || '', at: now, device: c.device || '',
        undone, released, reservations,
      });
      if (doc.meta) doc.meta.updated_at = now;
      return { undone, released, reservations, record: !!record };
    });
  }

  Object.assign(STK_NS, {
    HARD_REASONS: HARD_REASONS.slice(), RSV_STATUS: RSV_STATUS.slice(), SNAPSHOTS_BYTES,
    reserve, unreserve, consume, unconsume, adjust, scrap,
    hardEditCheck, hardEdit, hardEdits,
    newApprovalId, undoApproval, isApprovalUndone, undoneReservation, orderReservation,
    upsertOrderLog, findOrderLog, deleteOrder, deleteOrderWithStock,
    upsertReservation, findReservation, openReservations, reservationAge, reservationStale, reservationsOfApprovals,
  });
})();
