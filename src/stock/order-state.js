// The project's order when its slabs come from stock: the order and
// reservation numbers, what the plan uses, the records the stock file keeps
// of it, reserving and releasing, and "New order". A reservation (RSV) only
// holds slabs; an order (ORD) exists from the approval on. What either holds
// is always read from the ledger, never from the project's own copy. Every
// change of the stock document goes through the one writer lock
// (stockChange): snapshot, change, save, and the snapshot back on failure.

/** This program run: a random base-36 text and the start time in ms. */
const SESSION_ID = Math.random().toString(36).slice(2, 10) + Date.now();

/**
 * Approval screen state (memory only): the stage ('idle' or 'confirm'), the
 * predicted offcuts and common location of the confirmation, and the text of
 * the last refusal, shown in the order box until the next input change.
 */
const AP = { stage: 'idle', offcuts: [], locAll: '', blocked: '' };

/** One reservation, release, execution or undo at a time. */
let AP_BUSY = false;

/** Longest project text kept with an order or reservation record. */
const AP_SNAPSHOT_MAX = 400000;

/** Steps to run once the stock change under way is saved (the orders board's link). */
let AP_AFTER = null;

/** The order number being taken and saved, while it is. */
let AP_REF_WAIT = null;

/** @returns {object} S.order, created when missing */
function apEnsureOrder() {
  if (!S.order || typeof S.order !== 'object') S.order = { ref: '', rsv: '', reserved: null, approval: null };
  return S.order;
}

const apTxt = (v) => (v === null || v === undefined ? '' : String(v));
const apR2 = (v) => Math.round(Number(v) * 100) / 100;

/** The customer, the workshop number and every counted piece row as typed. @returns {string} */
function apFingerprint() {
  const rows = (S.pieces || []).filter((p) => p && num(p.w) > 0 && num(p.h) > 0 && wholeQty(p.qty) > 0)
    .map((p) => apTxt(p.w) + 'x' + apTxt(p.h) + 'x' + apTxt(p.qty)).sort();
  return apTxt(S.customer) + '|' + apTxt(S.shopRef) + '|' + rows.join(';');
}

/** The open orders document, when the orders file service is in the page. */
function apOrdersDoc() {
  const ord = stkOrd();
  return ord && ord.data && typeof ord.data === 'object' ? ord.data : null;
}

/** True when the order's number belongs to another order (pieces or customer changed since). */
function apRefStale(order) {
  const o = order || {};
  if (!o.ref || o.rsv || o.reserved || o.approval) return false;
  if (o.fp === apFingerprint()) return false;
  const doc = STOCK.data;
  if (doc && (doc.orders || []).some((r) => r && r.ref === o.ref)) return true;
  const od = apOrdersDoc();
  return !!(od && Array.isArray(od.orders) && od.orders.some((r) => r && r.ref === o.ref));
}

/** The number the order's slabs are reserved under: the RSV number, else (older files) the order number. */
function apRsvOwner(order) {
  const o = order || {};
  return o.rsv || o.ref || '';
}

/** Drops a stale order number, except on a recut plan, which keeps its order's number. */
function apDropStale(order) {
  if (!order.recut && apRefStale(order)) {
    order.ref = '';
    delete order.fp;
  }
}

/** The slab type of a layout, from the project's slab types. */
function apTypeOf(layout) {
  const id = layout && layout.sheet ? layout.sheet.typeId : undefined;
  return (S.sheets || []).find((s) => s && s.id === id) || null;
}

/**
 * What the result takes from stock: lot code → slabs, and the offcut codes.
 * Reservation and approval take exactly this, never the ticked selection.
 * @returns {{lots: Object<string, number>, offcuts: string[]}}
 */
function apUsage() {
  const lots = {};
  const offcuts = [];
  const res = RESULT;
  if (!res || res.error) return { lots, offcuts };
  for (const L of res.layouts || []) {
    const t = apTypeOf(L);
    const r = t && t.stock_ref;
    if (!r || !r.code) continue;
    if (r.kind === 'offcut') {
      if (!offcuts.includes(r.code)) offcuts.push(r.code);
    } else lots[r.code] = (lots[r.code] || 0) + 1;
  }
  return { lots, offcuts };
}

const apSlabsOf = (lots) => Object.values(lots || {}).reduce((t, n) => t + (Number(n) || 0), 0);

/** Number of placements of the result. */
function apPlaced() {
  return (RESULT && !RESULT.error ? RESULT.layouts || [] : []).reduce((t, L) => t + (L.placements || []).length, 0);
}

/** True when some slab type of the project comes from stock. */
function apFromStock() {
  return (S.sheets || []).some((s) => s && s.stock_ref && s.stock_ref.code);
}

/** The project state as kept with a record: no logo, the given order copied in. */
function apSnapshotState(order) {
  const st = JSON.parse(JSON.stringify(S));
  if (st.quote && typeof st.quote === 'object') st.quote.logo = '';
  st.order = order ? JSON.parse(JSON.stringify(order)) : null;
  return st;
}

// The packed project for a record, or the mark that it was too large to keep.
function apSnapshotFields(order) {
  let text = null;
  try {
    text = brelPack(apSnapshotState(order));
  } catch (e) {
    text = null;
  }
  return typeof text === 'string' && text.length <= AP_SNAPSHOT_MAX ? { snapshot: text } : { snapshot_skipped: true };
}

function apMatName(id) {
  const m = ((STOCK.data && STOCK.data.materials) || []).find((x) => x && x.id === id);
  if (!m) return '';
  return String((isRTL() ? m.name_ar || m.name_en : m.name_en || m.name_ar) || '');
}

/** The order's figures kept with its records. */
function apOrderSummary() {
  const vp = validPieces();
  const sel = S.stockSel || {};
  const out = {
    material_name: sel.material_id ? apMatName(sel.material_id) : '',
    types: vp.length,
    qty: vp.reduce((t, p) => t + wholeQty(p.qty), 0),
    m2: null, price_per_m2: null, total: null,
    pricing_mode: S.pricing && S.pricing.mode === 'slab' ? 'slab' : 'auto',
    quote_total: null,
  };
  const res = RESULT;
  if (res && !res.error && res.m) {
    const area = M2(res.m.used);
    const p = priceOfUI({ wasteRatio: priceWaste(res.m) }, pricingArgs());
    out.m2 = apR2(area);
    out.price_per_m2 = apR2(p.perM2);
    out.total = apR2(p.perM2 * area);
  }
  if (qSubtotal() > 0) out.quote_total = apR2(qTotal());
  return out;
}

/** The fields a reservation record and an order record share. */
function apPlanFields(usage, prev) {
  const sel = S.stockSel || {};
  const pick = (own, k) => (apTxt(own).trim() ? own : (prev && prev[k]) || apTxt(own));
  const th = Number(sel.thickness);
  const res = RESULT;
  return {
    project: pick(S.project, 'project'), customer: pick(S.customer, 'customer'), shop_ref: pick(S.shopRef, 'shop_ref'),
    material_id: sel.material_id || null, thickness: Number.isFinite(th) && th > 0 ? th : null,
    pieces: apPlaced(), slabs: apSlabsOf(usage.lots), offcuts_used: usage.offcuts.length,
    lots: Object.assign({}, usage.lots), offcut_codes: usage.offcuts.slice(),
    waste_pct: res && !res.error && res.m && Number.isFinite(res.m.wasteRatio) ? Math.round(res.m.wasteRatio * 1000) / 10 : null,
  };
}

/**
 * Writes the stock file's record of the project's order; nothing without an
 * order number. @returns {object|null} the record written
 */
function apOrderRecordBase(status, extra) {
  const order = S.order;
  const doc = STOCK.data;
  if (!order || !order.ref || !doc) return null;
  const Stock = STK();
  const x = extra || {};
  if (order.recut) return apRecutRecord(Stock, doc, order, status, x);
  if (status === 'released' || status === 'undone') return Stock.upsertOrderLog(doc, Object.assign({ ref: order.ref, status }, x));
  const usage = apUsage();
  const prev = order.rsv ? Stock.findReservation(doc, order.rsv) : null;
  const rec = Object.assign({ ref: order.ref, status }, apPlanFields(usage, prev), {
    rsv_ref: order.rsv && order.rsv !== order.ref ? order.rsv : null,
    approval_id: x.approval_id || (order.approval && order.approval.id) || null,
    offcuts_created: Array.isArray(x.created) ? x.created.slice() : [],
    off_plan: !!x.offPlan,
  }, apOrderSummary(), apSnapshotFields(order), x);
  return Stock.upsertOrderLog(doc, rec);
}

/**
 * The re-cut's letter: the one already recorded for the approval, else the
 * orders module's letter for the next entry.
 * @param {object[]} recuts the order record's entries @param {string|null} approvalId @returns {string}
 */
function apRecutLetter(recuts, approvalId) {
  const list = Array.isArray(recuts) ? recuts : [];
  const known = approvalId ? list.find((e) => e && e.approval_id === approvalId && e.sub) : null;
  if (known) return known.sub;
  const OMod = window.Brelvano && window.Brelvano.Orders;
  return OMod && typeof OMod.recutSubLabel === 'function' ? OMod.recutSubLabel(list.length + 1) : String(list.length + 1);
}

// A replacement plan for broken pieces adds its stock use to its order's record.
function apRecutRecord(Stock, doc, order, status, x) {
  const rec = Stock.findOrderLog(doc, order.ref);
  if (!rec) return null;
  const recuts = Array.isArray(rec.recuts) ? rec.recuts.map((e) => Object.assign({}, e)) : [];
  if (status === 'approved') {
    const usage = apUsage();
    const id = x.approval_id || (order.approval && order.approval.id) || null;
    const sub = apRecutLetter(recuts, id);
    const entry = {
      approval_id: id, at: new Date().toISOString(), sub, slabs: apSlabsOf(usage.lots), offcuts_used: usage.offcuts.length,
      lots: Object.assign({}, usage.lots), offcut_codes: usage.offcuts.slice(),
      offcuts_created: Array.isArray(x.created) ? x.created.slice() : [], pieces: (order.recut.pieces || []).slice(),
    };
    recuts.push(entry);
    return Stock.upsertOrderLog(doc, { ref: order.ref, status: 'approved', recuts,
      slabs: (Number(rec.slabs) || 0) + entry.slabs, offcuts_used: (Number(rec.offcuts_used) || 0) + entry.offcuts_used });
  }
  if (status === 'undone') {
    const e = recuts.find((r) => r.approval_id === x.undone_approval && !r.undone);
    if (!e) return rec;
    e.undone = true;
    return Stock.upsertOrderLog(doc, { ref: order.ref, recuts,
      slabs: Math.max(0, (Number(rec.slabs) || 0) - (Number(e.slabs) || 0)),
      offcuts_used: Math.max(0, (Number(rec.offcuts_used) || 0) - (Number(e.offcuts_used) || 0)) });
  }
  return rec;
}

/**
 * The order record with the steps around it: "record:before" may change
 * ctx.extra; "record:after" (the orders board's link) runs only once the
 * stock change it belongs to is saved, so a failed save never leaves the
 * orders board showing what the stock file does not hold.
 * @param {string} status @param {object} [extra] @returns {object|null}
 */
function apOrderRecord(status, extra) {
  const ctx = { status, extra: Object.assign({}, extra || {}), args: [status, extra] };
  bvRun('record:before', ctx);
  const record = apOrderRecordBase(status, ctx.extra);
  const after = () => bvRun('record:after', ctx, record);
  if (AP_AFTER) AP_AFTER.push(after);
  else bvQuiet(after);
  return record;
}

/**
 * The reservation record of the project's reservation: a full record while
 * open, else only the status and the given fields.
 * @param {string} status @param {object} [extra] @returns {object|null}
 */
function apRsvRecord(status, extra) {
  const order = S.order;
  const doc = STOCK.data;
  if (!order || !order.rsv || !doc) return null;
  const Stock = STK();
  const x = extra || {};
  if (status !== 'open') {
    if (!Stock.findReservation(doc, order.rsv)) return null;
    return Stock.upsertReservation(doc, Object.assign({ ref: order.rsv, status }, x));
  }
  // Kept without its hold: a reopened plan reads what still stands from the ledger.
  const kept = Object.assign({}, order, { reserved: null, approval: null });
  const rec = Object.assign({ ref: order.rsv, status: 'open' }, apPlanFields(apUsage(), Stock.findReservation(doc, order.rsv)),
    apOrderSummary(), apSnapshotFields(kept), x);
  return Stock.upsertReservation(doc, rec);
}

/**
 * One stock change of this file's flows under the writer lock; the steps
 * that must follow the saved file run after the save, and never after a
 * failure. Rejects with the failure (the document is back as it was).
 * @template T @param {(Stock: any, doc: any) => T} fn @returns {Promise<T>}
 */
async function apChange(fn) {
  const after = [];
  const outer = AP_AFTER;
  let out;
  try {
    out = await stockChange((Stock, doc) => {
      AP_AFTER = after;
      try {
        return fn(Stock, doc);
      } finally {
        AP_AFTER = outer;
      }
    });
  } catch (e) {
    after.length = 0;
    throw e;
  }
  for (const f of after) bvQuiet(f);
  return out;
}

/** "Error: " and the stock error text. */
function apErrText(e) {
  return T('stkErr') + ': ' + stockErrText(e);
}

/** Redraws the result screen; a drawing fault never stops the action around it. */
function apRedraw() {
  bvQuiet(() => { renderResult(); });
}

/** A refusal: shown, held as the order box's red line, and the result redrawn. */
function apRefuse(text) {
  AP.blocked = text;
  say(text);
  apRedraw();
  return false;
}

/** A customer is required before any number is taken. @returns {boolean} */
function apNeedCustomer() {
  if (apTxt(S.customer).trim()) return true;
  apRefuse(TC('ap_needCustomer'));
  bvQuiet(() => {
    showTab('pieces');
    const f = $('custName');
    if (f) f.focus();
  });
  return false;
}

/** No piece of the result may be left out. @returns {boolean} */
function apUnplaced() {
  const n = RESULT && !RESULT.error ? calcLeftOut(RESULT) : 0;
  if (n > 0) return apRefuse(withCode(TF('ap_unplaced', { n }), 'ap_unplaced'));
  return true;
}

/**
 * The next order number when the order has none (a stale one is dropped
 * first). The stock file's order counters are first brought up to the
 * orders file's, and the number is shown and kept only once the stock file
 * holding the raised counter is saved: a failed save takes it back, so it
 * can never be given to another order after a restart.
 * @returns {Promise<string>} the number, or '' after a failure (shown)
 */
async function apEnsureRef() {
  // A second press while the number is being saved waits for the same number.
  if (AP_REF_WAIT) return AP_REF_WAIT;
  AP_REF_WAIT = apEnsureRefNow();
  try {
    return await AP_REF_WAIT;
  } finally {
    AP_REF_WAIT = null;
  }
}

async function apEnsureRefNow() {
  const order = apEnsureOrder();
  apDropStale(order);
  if (!order.ref) {
    let ref;
    try {
      ref = await apChange((Stock, doc) => {
        apRaiseOrderCounters(Stock, doc);
        return Stock.nextCode(doc, 'order');
      });
    } catch (e) {
      say(apErrText(e));
      return '';
    }
    const o = apEnsureOrder();
    o.ref = ref;
    save();
  }
  S.order.fp = apFingerprint();
  save();
  return S.order.ref;
}

// One order sequence for two files: the stock file never issues a number at
// or below the orders file's counter.
function apRaiseOrderCounters(Stock, doc) {
  const od = apOrdersDoc();
  const oc = od && od.counters;
  if (!oc || typeof oc !== 'object') return;
  if (!doc.counters || typeof doc.counters !== 'object') doc.counters = {};
  const c = doc.counters;
  const n = (v) => (Number.isFinite(Number(v)) ? Math.floor(Number(v)) : 0);
  if (n(oc.order) > n(c.order)) c.order = n(oc.order);
  const mine = Stock.yearCounter(c, 'order');
  const later = Stock.counterMax(mine, Stock.yearCounter(oc, 'order'));
  if (later.year !== mine.year || later.seq !== mine.seq) Stock.setYearCounter(c, 'order', later);
}

/**
 * The reservation number, taken in the stock document under change when
 * there is none (a stale order number dropped first). @param {any} doc @returns {string}
 */
function apEnsureRsv(doc) {
  const order = apEnsureOrder();
  apDropStale(order);
  if (!order.rsv) order.rsv = STK().nextCode(doc || STOCK.data, 'reservation');
  order.fp = apFingerprint();
  save();
  return order.rsv;
}

/** Shows a coded message; answers false, for the guards. @param {string} key @returns {false} */
function apSay(key) {
  say(TC(key));
  return false;
}

/** The refusal of a device, or of a past year on view, that may not write; false. */
function apSayReadOnly() {
  say(stkNoWriteText('ap_readOnly', true));
  return false;
}

/** Guard of reserve and approve: a result with at least one piece placed. */
function apHasPlaced() {
  return apPlaced() > 0 || apSay('ap_nothingPlaced');
}

/** The order box's Reserve. @returns {Promise<boolean>} */
async function apReserve() {
  if (AP_BUSY) return false;
  AP_BUSY = true;
  try {
    if (!stockWritable()) return apSayReadOnly();
    if (S.order && S.order.recut) return apSay('ap_recutNoReserve');
    if (STOCK.status !== 'ok' || !STOCK.data) return apSay('ap_needStock');
    if (!RESULT || RESULT.error) return apSay('ap_needResult');
    if (!apHasPlaced()) return false;
    if (!apNeedCustomer() || !apUnplaced()) return false;
    AP.blocked = '';
    if (!(await ask(TF('ap_reserveQ', { ref: apTxt(S.customer).trim() })))) return false;
    const usage = apUsage();
    const actor = skActor() || undefined;
    try {
      await apChange((Stock, doc) => {
        const rsv = apEnsureRsv(doc);
        for (const [code, n] of Object.entries(usage.lots)) {
          const lot = Stock.findLot(doc, code);
          const a = lot ? Stock.lotAvailable(lot) : 0;
          if (a < n) throw bvErr('', TF('ap_short', { c: code, a, n }));
          Stock.reserve(doc, 'lot', code, n, { order_ref: rsv, actor });
        }
        for (const code of usage.offcuts) Stock.reserve(doc, 'offcut', code, 1, { order_ref: rsv, actor });
        S.order.reserved = { at: new Date().toISOString(), lots: Object.assign({}, usage.lots), offcuts: usage.offcuts.slice() };
        save();
        apRsvRecord('open');
      });
    } catch (e) {
      if (S.order) {
        S.order.rsv = '';
        S.order.reserved = null;
        save();
      }
      say(e && e.code === '' ? e.message : apErrText(e));
      apRedraw();
      return false;
    }
    say(TF('ap_reservedDone', { ref: S.order.rsv }));
    apRedraw();
    bvQuiet(() => { renderSheets(); });
    return true;
  } finally {
    AP_BUSY = false;
  }
}

/**
 * Unreserves what the owner holds, read from the ledger; only when the
 * ledger shows no lots (or no offcuts) at all for the owner does the hint
 * (the project's own copy) stand in, each lot bounded by its reserved
 * count. Then the owner's record is marked released and the file saved.
 * @param {string} owner @param {{lots?: object, offcuts?: string[]}|null} [hint] @returns {Promise<boolean>}
 */
async function apReleaseOwner(owner, hint) {
  if (!owner) return false;
  const actor = skActor() || undefined;
  try {
    await apChange((Stock, doc) => {
      const held = Stock.orderReservation(doc, owner);
      let lots = held.lots;
      let offcuts = held.offcuts;
      if (!Object.keys(lots).length && hint && hint.lots) lots = hint.lots;
      if (!offcuts.length && hint && Array.isArray(hint.offcuts)) offcuts = hint.offcuts;
      for (const [code, n] of Object.entries(lots)) {
        const lot = Stock.findLot(doc, code);
        const q = Math.min(Math.floor(Number(n)) || 0, lot ? lot.qty_reserved || 0 : 0);
        if (q > 0) Stock.unreserve(doc, 'lot', code, q, { order_ref: owner, actor });
      }
      for (const code of offcuts) {
        const off = Stock.findOffcut(doc, code);
        if (off && off.status === 'reserved' && !off.voided) Stock.unreserve(doc, 'offcut', code, 1, { order_ref: owner, actor });
      }
      if (owner.startsWith('RSV-')) {
        if (Stock.findReservation(doc, owner)) Stock.upsertReservation(doc, { ref: owner, status: 'released' });
      } else if (S.order && S.order.ref === owner) {
        apOrderRecord('released');
      } else if (Stock.findOrderLog(doc, owner)) {
        Stock.upsertOrderLog(doc, { ref: owner, status: 'released' });
      }
    });
    return true;
  } catch (e) {
    say(apErrText(e));
    return false;
  }
}

/** The order box's Release. @param {boolean} [silent] @returns {Promise<boolean>} */
async function apRelease(silent) {
  if (AP_BUSY) return false;
  AP_BUSY = true;
  try {
    return await apReleaseInner(silent);
  } finally {
    AP_BUSY = false;
  }
}

// The release itself, also called by an undo that already holds the busy flag.
async function apReleaseInner(silent) {
  const order = S.order;
  if (!order || !order.reserved) return false;
  const owner = apRsvOwner(order);
  if (!owner) return false;
  if (!silent && !(await ask(TF('ap_releaseQ', { ref: owner })))) return false;
  if (!(await apReleaseOwner(owner, order.reserved))) return false;
  S.order = null;
  save();
  if (!silent) say(TF('ap_releasedDone', { ref: owner }));
  apRedraw();
  bvQuiet(() => { renderSheets(); });
  return true;
}

/**
 * Release from the reservations list. @param {string} rsvRef @param {boolean} [silent]
 * @returns {Promise<boolean>}
 */
async function apReleaseRsv(rsvRef, silent) {
  if (AP_BUSY) return false;
  AP_BUSY = true;
  try {
    if (!stockWritable()) {
      apSayReadOnly();
      return false;
    }
    if (!silent && !(await ask(TF('ap_releaseQ', { ref: rsvRef })))) return false;
    if (!(await apReleaseOwner(rsvRef, null))) return false;
    if (S.order && S.order.rsv === rsvRef && !S.order.approval) {
      S.order = null;
      save();
    }
    if (!silent) say(TF('ap_releasedDone', { ref: rsvRef }));
    if (RESULT) apRedraw();
    bvQuiet(() => { renderSheets(); });
    return true;
  } finally {
    AP_BUSY = false;
  }
}

/** "New order" of the pieces screen and the order box. @returns {Promise<boolean>} */
async function apNewOrderFromPieces() {
  const ref = (S.order && (S.order.ref || S.order.rsv)) || '—';
  if (!(await ask(TF('ap_newOrderQ', { ref })))) return false;
  apResetOrder(false);
  say(T('ap_newOrderDone'));
  return true;
}

/**
 * Detaches the project from its order; unless silent also clears the
 * pieces, names and slabs (the quotation stays). Stock is untouched.
 * @param {boolean} [silent]
 */
function apResetOrder(silent) {
  S.order = null;
  S.stockSel = null;
  S.stockModeUser = false;
  if (!silent) {
    S.pieces = [Object.assign(EMPTY(), { qty: 1 })];
    S.project = '';
    S.customer = '';
    S.shopRef = '';
    S.sheets = [Object.assign(NEW_SHEET(), { w: 330 * UF(), h: 160 * UF(), qty: 1 })];
  }
  calcStale();
  RESULT = null;
  AP.stage = 'idle';
  AP.blocked = '';
  save();
  if (silent) apRedraw();
  else bvQuiet(() => renderAll());
}

/** Removes the order without drawing (called while the result is being drawn). */
function apResetOrderQuiet() {
  S.order = null;
  AP.stage = 'idle';
  save();
}
