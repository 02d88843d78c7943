// Orders core: the orders document, the owner lists, creating and editing an
// order, numbering, the history row writer, the one-time move of old order
// records out of the stock file and the binding to the sealed file.
// A pure module: no screen, no storage of its own, no user texts. The orders
// files each add their part to one namespace object, whichever runs first,
// and reach the stock module only when a call needs it.
{
const ORD_NS = ((window.Brelvano = window.Brelvano || {}).Orders = window.Brelvano.Orders || {});

/** A coded refusal: message "CODE" or "CODE: detail". */
function ordFail(code, detail) {
  const d = detail === undefined || detail === null ? null : String(detail);
  const e = new Error(d === null || d === '' ? code : code + ': ' + d);
  e.code = code;
  e.detail = d;
  return e;
}

/**
 * The stock module, checked for the members a call needs. Looked up at call
 * time, so the two modules may load in either order.
 * @param {...string} names
 */
function ordStock(...names) {
  const s = window.Brelvano && window.Brelvano.Stock;
  if (!s || typeof s !== 'object' || names.some((n) => typeof s[n] !== 'function')) throw ordFail('E_ORD_NO_STOCK_MODULE');
  return s;
}

/** ISO UTC text of the caller's time, else of the clock. */
function ordIso(now) {
  const d = now === undefined || now === null ? new Date() : new Date(now);
  if (isNaN(d.getTime())) throw ordFail('E_ORD_DATE', 'now');
  return d.toISOString();
}

const ORD_DAY_RE = /^\d{4}-\d{2}-\d{2}$/;
const ord2 = (n) => String(n).padStart(2, '0');

/**
 * The local calendar day "YYYY-MM-DD" of a date (a day text stays as it is);
 * null when unreadable.
 */
function dayKey(date) {
  if (typeof date === 'string' && ORD_DAY_RE.test(date)) return date;
  const d = date instanceof Date ? date : date === undefined || date === null ? new Date() : new Date(date);
  if (isNaN(d.getTime())) return null;
  return String(d.getFullYear()).padStart(4, '0') + '-' + ord2(d.getMonth() + 1) + '-' + ord2(d.getDate());
}

/** Deep copy through JSON text. */
function clone(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

const MARK = 'BRELVANO_ORDERS_MODULE_V1';
const SCHEMA_VERSION = 1;
const FILE_MAGIC = 'BVORDERS1';
const FILE_NAME = 'orders.bvorders';
const BACKUPS_DIR = 'backups-orders';
const LISTS = Object.freeze(['stages', 'requirements', 'order_types', 'reps']);
const STATUSES = Object.freeze(['todo', 'doing', 'done']);
const LOADS = Object.freeze(['cut', 'works']);
const ORD_PREFIX = Object.freeze({ stages: 'STG', requirements: 'REQ', order_types: 'TYP', reps: 'REP' });
const ORD_SETTINGS = Object.freeze({ week_start: 6, week_days: 6, page_size: 50, cut_min_per_m2: 12 });

const ordIsObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const ordWhole = (v) => (typeof v === 'number' && Number.isInteger(v) ? v : 0);
const ordBlank = (v) => v === undefined || v === null || String(v).trim() === '';
const ordText = (v) => (v === undefined || v === null ? '' : String(v).trim());
const ordHas = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
const ordOrders = (doc) => (doc && Array.isArray(doc.orders) ? doc.orders : []);

function ordTouch(doc, at) {
  if (doc && ordIsObj(doc.meta)) doc.meta.updated_at = at;
}

// ---- numbers

// "ORD-" year "-" four or more digits, or the older "ORD-" four or more digits.
const ORD_REF_RE = /^ORD-(?:(\d{4})-)?(\d{4,})$/;

function ordRefParse(ref) {
  const m = typeof ref === 'string' ? ORD_REF_RE.exec(ref) : null;
  return m ? { year: m[1] ? Number(m[1]) : 0, seq: Number(m[2]) } : null;
}

const isRef = (ref) => ordRefParse(ref) !== null;

/** Sort key: year × 100000 + sequence; a number without a year by its sequence; 0 for other text. */
function refNumber(ref) {
  const p = ordRefParse(ref);
  return p ? p.year * 100000 + p.seq : 0;
}

function refSeq(ref) {
  const p = ordRefParse(ref);
  return p ? p.seq : 0;
}

function refYear(ref) {
  const p = ordRefParse(ref);
  return p ? p.year : 0;
}

/** "61" for this year's number or one without a year, "61/2025" for another year's. */
function refLabel(ref, now) {
  const p = ordRefParse(ref);
  if (!p) return ref;
  const d = now === undefined || now === null ? new Date() : new Date(now);
  return p.year === 0 || p.year === d.getFullYear() ? String(p.seq) : p.seq + '/' + p.year;
}

/** The next order number; takes nothing. */
function peekRef(doc, now, floor) {
  const counters = doc && ordIsObj(doc.counters) ? doc.counters : {};
  return ordStock('peekCode').peekCode({ counters }, 'order', now, floor);
}

// ---- the document

/** @param {{now?:any, app_version?:string, settings?:object}} [opts] */
function createEmpty(opts) {
  const o = opts || {};
  const at = ordIso(o.now);
  return {
    schema: SCHEMA_VERSION,
    stages: [],
    requirements: [],
    order_types: [],
    reps: [],
    orders: [],
    log: [],
    counters: { order: 0, stages: 0, requirements: 0, order_types: 0, reps: 0 },
    settings: Object.assign({}, ORD_SETTINGS, clone(o.settings || {})),
    meta: {
      created_at: at,
      updated_at: at,
      app_version: typeof o.app_version === 'string' && o.app_version ? o.app_version : 'unknown',
      legacy_imported_at: null,
    },
  };
}

// The highest number among a list's ids ("STG-07" → 7).
function ordHighestId(list) {
  let top = 0;
  for (const it of list) {
    const m = it && typeof it.id === 'string' ? /-(\d+)$/.exec(it.id) : null;
    if (m) top = Math.max(top, Number(m[1]));
  }
  return top;
}

/** Fills in what older files lack; the list of what was filled in. */
function migrate(doc) {
  const tags = [];
  if (!ordIsObj(doc) || !ordIsObj(doc.counters)) return tags;
  for (const list of LISTS) {
    if (doc[list] === undefined || doc[list] === null) {
      doc[list] = [];
      tags.push(list);
    }
    if (doc.counters[list] === undefined) {
      // The length alone is too low once items were deleted, and the next
      // item would take an id that was issued before or is still in use.
      const items = Array.isArray(doc[list]) ? doc[list] : [];
      doc.counters[list] = Math.max(items.length, ordHighestId(items));
      tags.push('counters.' + list);
    }
  }
  if (doc.log === undefined || doc.log === null) {
    doc.log = [];
    tags.push('log');
  }
  if (Array.isArray(doc.stages)) {
    let lineSeen = false;
    for (const st of stagesSorted(doc, true)) {
      if (!ordIsObj(st)) continue;
      const line = typeof st.capacity_hours === 'number' && st.capacity_hours > 0;
      if (st.load === undefined) {
        st.load = line && !lineSeen ? 'cut' : 'works';
        tags.push(st.id + ':load');
      }
      if (line) lineSeen = true;
    }
  }
  if (ordIsObj(doc.settings)) {
    for (const k of Object.keys(ORD_SETTINGS)) {
      if (doc.settings[k] === undefined) {
        doc.settings[k] = ORD_SETTINGS[k];
        tags.push('settings.' + k);
      }
    }
  }
  return tags;
}

/** True when the number is one the counters would issue again. */
function ordAboveCounter(counters, ref) {
  const p = ordRefParse(ref);
  if (p.year === 0) return p.seq > ordWhole(counters.order);
  const y = ordWhole(counters.order_year);
  return p.year > y || (p.year === y && p.seq > ordWhole(counters.order_seq));
}

/** Checks the document's shape and content; never throws. */
function validate(doc) {
  return bvRunSteps(validateSteps(doc));
}

/** validate as steps: yields now and then over a long document, so a save can give the page its turns. */
function* validateSteps(doc) {
  const errors = [];
  try {
    yield* ordValidateInto(doc, errors);
  } catch (e) {
    errors.push({ code: 'E_UNEXPECTED', detail: String(e && e.message) });
  }
  return { ok: errors.length === 0, errors };
}

// Rows checked between two yields of validateSteps.
const ORD_VALIDATE_RUN = 4096;

function* ordValidateInto(doc, errors) {
  if (!ordIsObj(doc)) {
    errors.push({ code: 'E_NOT_OBJECT' });
    return;
  }
  if (doc.schema !== SCHEMA_VERSION) errors.push({ code: 'E_SCHEMA', got: doc.schema, expected: SCHEMA_VERSION });
  for (const field of [...LISTS, 'orders', 'log'])
    if (!Array.isArray(doc[field])) errors.push({ code: 'E_MISSING_ARRAY', field });
  if (!ordIsObj(doc.counters)) errors.push({ code: 'E_MISSING_COUNTERS' });
  if (!ordIsObj(doc.meta)) errors.push({ code: 'E_MISSING_META' });
  if (!ordIsObj(doc.settings)) errors.push({ code: 'E_MISSING_META', field: 'settings' });
  if (errors.length) return;

  for (const list of LISTS) {
    const ids = new Set();
    doc[list].forEach((it, i) => {
      const id = ordIsObj(it) ? it.id : undefined;
      if (typeof id !== 'string' || id === '' || ids.has(id)) errors.push({ code: 'E_DUPLICATE_CODE', at: list + ':' + (typeof id === 'string' && id ? id : i) });
      else ids.add(id);
    });
  }
  // History and deletion rows are read as records by every report and view.
  for (const field of ['log', 'deleted']) {
    const rows = Array.isArray(doc[field]) ? doc[field] : [];
    for (let at = 0; at < rows.length; at++) {
      if (!ordIsObj(rows[at])) errors.push({ code: 'E_NOT_OBJECT', field, at });
      if (at % ORD_VALIDATE_RUN === ORD_VALIDATE_RUN - 1) yield;
    }
  }
  const refs = new Set();
  for (let i = 0; i < doc.orders.length; i++) {
    if (i % ORD_VALIDATE_RUN === ORD_VALIDATE_RUN - 1) yield;
    const o = doc.orders[i];
    if (!ordIsObj(o) || !isRef(o.ref)) {
      errors.push({ code: 'E_ORD_REF', at: ordIsObj(o) && typeof o.ref === 'string' ? o.ref : i });
      continue;
    }
    if (refs.has(o.ref)) errors.push({ code: 'E_DUPLICATE_CODE', at: o.ref });
    refs.add(o.ref);
    if (ordAboveCounter(doc.counters, o.ref)) errors.push({ code: 'E_ORD_COUNTER', at: o.ref });
    if (ordIsObj(o.stages))
      for (const [sid, e] of Object.entries(o.stages))
        if (!ordIsObj(e) || !STATUSES.includes(e.status)) errors.push({ code: 'E_ORD_STATUS', at: o.ref + ':' + sid });
  }
}

// ---- owner lists

function ordListOrFail(list) {
  if (typeof list !== 'string' || !LISTS.includes(list)) throw ordFail('E_ORD_LIST', list);
  return list;
}

function findItem(doc, list, id) {
  const items = doc && Array.isArray(doc[list]) ? doc[list] : [];
  return items.find((it) => it && it.id === id) || null;
}

// Both names non-empty after trimming, else which ones are missing.
function ordNamesOrFail(ar, en) {
  const missing = [];
  if (ordBlank(ar)) missing.push('ar');
  if (ordBlank(en)) missing.push('en');
  if (missing.length) throw ordFail('E_ORD_ITEM_NAME', missing.join(','));
}

// A capacity: null when empty, else a finite number above 0.
function ordCapacity(v) {
  if (v === undefined || v === null || (typeof v === 'string' && v.trim() === '')) return null;
  const n = typeof v === 'number' ? v : typeof v === 'string' ? Number(v.trim()) : NaN;
  if (!(isFinite(n) && n > 0)) throw ordFail('E_ORD_CAPACITY', v);
  return n;
}

function ordLoad(v) {
  if (!LOADS.includes(v)) throw ordFail('E_ORD_LOAD', v);
  return v;
}

const ordGiven = (v) => v !== undefined && v !== null && v !== '';

/** A new item of an owner list; its id is never issued again. */
function addItem(doc, list, fields, ctx) {
  ordListOrFail(list);
  const f = fields || {};
  ordNamesOrFail(f.name_ar, f.name_en);
  let capacity = null;
  let load = 'works';
  if (list === 'stages') {
    capacity = ordCapacity(f.capacity_hours);
    if (ordGiven(f.load)) load = ordLoad(f.load);
  }
  const at = ordIso(ctx && ctx.now);
  if (!ordIsObj(doc.counters)) doc.counters = {};
  if (!Array.isArray(doc[list])) doc[list] = [];
  const n = ordWhole(doc.counters[list]) + 1;
  doc.counters[list] = n;
  const item = { id: ORD_PREFIX[list] + '-' + ord2(n), name_ar: ordText(f.name_ar), name_en: ordText(f.name_en), active: true };
  if (list === 'stages') {
    const sorts = doc.stages.map((s) => (s && typeof s.sort === 'number' ? s.sort : 0));
    Object.assign(item, { owner: ordText(f.owner), capacity_hours: capacity, load, sort: sorts.length ? Math.max(0, ...sorts) + 1 : 1 });
  }
  doc[list].push(item);
  ordTouch(doc, at);
  return item;
}

function updateItem(doc, list, id, patch, ctx) {
  ordListOrFail(list);
  const item = findItem(doc, list, id);
  if (!item) throw ordFail('E_ORD_ITEM_NOT_FOUND', id);
  const p = patch || {};
  const ar = p.name_ar !== undefined ? p.name_ar : item.name_ar;
  const en = p.name_en !== undefined ? p.name_en : item.name_en;
  ordNamesOrFail(ar, en);
  const out = { name_ar: ordText(ar), name_en: ordText(en) };
  if (p.active !== undefined) out.active = p.active === true;
  if (list === 'stages') {
    if (p.owner !== undefined) out.owner = ordText(p.owner);
    if (p.capacity_hours !== undefined) out.capacity_hours = ordCapacity(p.capacity_hours);
    if (p.load !== undefined) out.load = ordLoad(p.load);
  }
  const at = ordIso(ctx && ctx.now);
  Object.assign(item, out);
  ordTouch(doc, at);
  return item;
}

/** Stages by `sort` ascending; active ones only unless asked. */
function stagesSorted(doc, includeInactive) {
  const all = doc && Array.isArray(doc.stages) ? doc.stages.filter((s) => ordIsObj(s)) : [];
  const num = (s) => (typeof s.sort === 'number' ? s.sort : 0);
  return all.filter((s) => includeInactive || s.active !== false).sort((a, b) => num(a) - num(b));
}

/** Swaps a stage's place with its neighbour; false at either end. */
function moveStage(doc, id, dir, ctx) {
  const all = stagesSorted(doc, true);
  const i = all.findIndex((s) => s.id === id);
  if (i < 0) throw ordFail('E_ORD_ITEM_NOT_FOUND', id);
  const j = i + (dir < 0 ? -1 : 1);
  if (j < 0 || j >= all.length) return false;
  const at = ordIso(ctx && ctx.now);
  const s = all[i].sort;
  all[i].sort = all[j].sort;
  all[j].sort = s;
  ordTouch(doc, at);
  return true;
}

// ---- orders

const ORD_TEXT_FIELDS = ['customer', 'phone', 'material_id', 'material_name', 'type_id', 'rep_id', 'board_note', 'notes',
  'plan_ref', 'shop_ref', 'rsv_ref', 'manual'];
// Present on a record only while they hold a value.
const ORD_OPTIONAL = ['shop_ref', 'rsv_ref', 'manual'];
// Fields a null is laid over on creation.
const ORD_NULLABLE = ['due_date', 'value', 'thickness'];

function ordNumberField(v, field) {
  if (v === null || (typeof v === 'string' && v.trim() === '')) return null;
  const n = typeof v === 'number' ? v : typeof v === 'string' ? Number(v.trim()) : NaN;
  if (!(isFinite(n) && n >= 0)) throw ordFail('E_ORD_NUMBER', field);
  return n;
}

/**
 * The one field normaliser of creating and editing: only the fields present
 * are touched; every check runs before anything is written.
 */
function ordNormalise(doc, fields) {
  const f = fields || {};
  const out = {};
  for (const k of ORD_TEXT_FIELDS) if (f[k] !== undefined) out[k] = ordText(f[k]);
  for (const k of ['date', 'due_date']) {
    if (f[k] === undefined) continue;
    const v = f[k] === null ? '' : String(f[k]).trim();
    if (v === '') out[k] = null;
    else if (ORD_DAY_RE.test(v)) out[k] = v;
    else throw ordFail('E_ORD_DATE', k);
  }
  for (const k of ['m2', 'value', 'thickness']) if (f[k] !== undefined) out[k] = ordNumberField(f[k], k);
  if (out.type_id && !findItem(doc, 'order_types', out.type_id)) throw ordFail('E_ORD_ITEM_NOT_FOUND', out.type_id);
  if (out.rep_id && !findItem(doc, 'reps', out.rep_id)) throw ordFail('E_ORD_ITEM_NOT_FOUND', out.rep_id);
  if (f.works !== undefined) {
    out.works = {};
    for (const [id, v] of Object.entries(ordIsObj(f.works) ? f.works : {})) {
      if (v === undefined || v === null || (typeof v === 'string' && v.trim() === '')) continue;
      const n = typeof v === 'number' ? v : typeof v === 'string' ? Number(v.trim()) : NaN;
      if (!(isFinite(n) && n >= 0)) throw ordFail('E_ORD_NUMBER', 'works:' + id);
      if (n > 0) out.works[id] = n;
    }
  }
  if (f.requirements !== undefined) {
    const r = f.requirements;
    const ticks = Array.isArray(r) ? r.map((id) => [id, true]) : Object.entries(ordIsObj(r) ? r : {});
    out.requirements = {};
    for (const [id, on] of ticks) {
      if (!findItem(doc, 'requirements', id)) throw ordFail('E_ORD_ITEM_NOT_FOUND', id);
      if (on === true) out.requirements[id] = true;
    }
  }
  return out;
}

// Through the index kept beside a long list: an import of many thousand rows
// does not scan every order once per row.
function findOrder(doc, ref) {
  return bvFindIn(ordOrders(doc), 'ref', ref);
}

function ordOrderOrFail(doc, ref) {
  const o = findOrder(doc, ref);
  if (!o) throw ordFail('E_ORD_NOT_FOUND', ref);
  return o;
}

/** True for an order born of a plan: its material and thickness stay. */
function lockedFromPlan(order) {
  if (!order) return false;
  return !!((order.link && order.link.state) || !ordBlank(order.rsv_ref) || !ordBlank(order.manual) ||
    (typeof order.plan === 'string' && order.plan !== ''));
}

/**
 * One history row, fields in their fixed order and only when given.
 * @returns {object} the row appended
 */
function logEv(doc, type, ref, fields, ctx) {
  const c = ctx || {};
  const f = fields || {};
  const row = { at: ordIso(c.now), type, ref, device: c.device ? String(c.device) : '' };
  for (const k of ['stage', 'from', 'to', 'skipped', 'reason', 'link', 'day_from', 'day_to', 'approval_id', 'slabs'])
    if (f[k] !== undefined) row[k] = f[k];
  if (!Array.isArray(doc.log)) doc.log = [];
  doc.log.push(row);
  return row;
}

/** A new live order under the next number or the caller's (`ctx.ref`). */
function createOrder(doc, fields, ctx) {
  const c = ctx || {};
  const stk = ordStock('peekCode', 'bumpCounter');
  let ref;
  if (ordGiven(c.ref)) {
    if (!isRef(c.ref)) throw ordFail('E_ORD_REF', c.ref);
    if (findOrder(doc, c.ref)) throw ordFail('E_ORD_REF_TAKEN', c.ref);
    ref = c.ref;
  } else {
    ref = peekRef(doc, c.now, c.floor);
  }
  const norm = ordNormalise(doc, fields);
  if (!norm.customer) throw ordFail('E_ORD_CUSTOMER');
  const at = ordIso(c.now);
  const order = {
    ref, date: dayKey(new Date(at)), due_date: null, customer: '', phone: '',
    material_id: '', material_name: '', thickness: null, type_id: '', m2: 0, value: null, rep_id: '',
    board_note: '', notes: '', plan_ref: '', works: {}, requirements: {}, stages: {}, recut: { count: 0, reasons: [] },
    archived_at: null, reactivations: 0, created_at: at, updated_at: at,
  };
  for (const [k, v] of Object.entries(norm)) {
    if (v === null && !ORD_NULLABLE.includes(k)) continue;
    if (v === '' && ORD_OPTIONAL.includes(k)) continue;
    order[k] = v;
  }
  if (!ordIsObj(doc.counters)) doc.counters = {};
  stk.bumpCounter(doc.counters, 'order', ref);
  doc.orders.push(order);
  logEv(doc, 'created', ref, null, c);
  ordTouch(doc, at);
  return order;
}

/** Edits a live order; no history row. */
function updateOrder(doc, ref, patch, ctx) {
  const c = ctx || {};
  const order = ordOrderOrFail(doc, ref);
  if (order.archived_at) throw ordFail('E_ORD_ARCHIVED', ref);
  const norm = ordNormalise(doc, patch);
  if (lockedFromPlan(order)) {
    const asText = (v) => (v === undefined || v === null ? '' : String(v));
    for (const k of ['material_id', 'material_name', 'thickness'])
      if (ordHas(norm, k) && asText(norm[k]) !== asText(order[k])) throw ordFail('E_ORD_LOCKED', k);
  }
  if (ordHas(norm, 'customer') && !norm.customer) throw ordFail('E_ORD_CUSTOMER');
  const at = ordIso(c.now);
  for (const [k, v] of Object.entries(norm)) {
    if (k === 'date' && v === null) continue;
    if (ORD_OPTIONAL.includes(k) && v === '') delete order[k];
    else order[k] = k === 'm2' && v === null ? 0 : v;
  }
  order.updated_at = at;
  ordTouch(doc, at);
  return order;
}

// ---- old order records of the stock file

/** Moves the stock file's order log in, once. */
function importLegacy(doc, stockOrders, opts) {
  const o = opts || {};
  if (doc.meta && doc.meta.legacy_imported_at) return { imported: 0, already: true };
  const stk = ordStock('bumpCounter', 'counterMax');
  const at = ordIso(o.now);
  const ctx = { now: at, device: o.device };
  const num = (v) => (typeof v === 'number' && isFinite(v) ? v : null);
  const txt = (v) => (v === undefined || v === null ? '' : String(v));
  let imported = 0;
  if (!ordIsObj(doc.counters)) doc.counters = {};
  for (const r of Array.isArray(stockOrders) ? stockOrders : []) {
    if (!ordIsObj(r) || !isRef(r.ref) || findOrder(doc, r.ref)) continue;
    doc.orders.push({
      ref: r.ref, date: (r.created_at && dayKey(r.created_at)) || dayKey(new Date(at)), due_date: null,
      customer: txt(r.customer), phone: '', material_id: txt(r.material_id), material_name: txt(r.material_name),
      thickness: num(r.thickness), type_id: '', m2: num(r.m2) === null ? 0 : r.m2, value: num(r.total), rep_id: '',
      board_note: '', notes: txt(r.project), plan_ref: r.ref, works: {}, requirements: {}, stages: {},
      recut: { count: 0, reasons: [] }, archived_at: r.updated_at || at, reactivations: 0,
      created_at: r.created_at || at, updated_at: at,
      legacy: { status: r.status === undefined ? null : r.status, approval_id: r.approval_id == null ? null : r.approval_id, shop_ref: txt(r.shop_ref) },
    });
    stk.bumpCounter(doc.counters, 'order', r.ref);
    logEv(doc, 'imported', r.ref, null, ctx);
    imported++;
  }
  if (typeof o.stockCounter === 'number' && isFinite(o.stockCounter))
    doc.counters.order = Math.max(ordWhole(doc.counters.order), Math.floor(o.stockCounter));
  if (ordIsObj(o.stockCounters)) {
    const mine = { year: ordWhole(doc.counters.order_year), seq: ordWhole(doc.counters.order_seq) };
    const theirs = { year: ordWhole(o.stockCounters.order_year), seq: ordWhole(o.stockCounters.order_seq) };
    const later = stk.counterMax(mine, theirs);
    if (later.year > 0) {
      doc.counters.order_year = later.year;
      doc.counters.order_seq = later.seq;
    }
  }
  doc.meta.legacy_imported_at = at;
  ordTouch(doc, at);
  return { imported, already: false };
}

// ---- the sealed file

let ordEnv = null;

// Built on first use, for the stock module that is loaded then.
function ordEnvelope() {
  const stk = ordStock('envelope');
  if (!ordEnv || ordEnv.stk !== stk) {
    const pair = stk.envelope(FILE_MAGIC, {
      field: 'doc',
      validate: (d) => validate(d),
      validateSteps: (d) => validateSteps(d),
      migrate: (d) => migrate(d),
      counts: (d) => ({
        orders: ordOrders(d).length,
        archived: ordOrders(d).filter((o) => o && o.archived_at).length,
        log: Array.isArray(d.log) ? d.log.length : 0,
      }),
    });
    ordEnv = { stk, pair };
  }
  return ordEnv.pair;
}

/** The file text; `opts.app_version` names the writing version in the header. */
function encode(doc, opts) {
  const v = opts && typeof opts.app_version === 'string' && opts.app_version ? opts.app_version : null;
  const d = v && ordIsObj(doc) && ordIsObj(doc.meta) ? { ...doc, meta: { ...doc.meta, app_version: v } } : doc;
  return ordEnvelope().encode(d);
}

/** Never throws; the document under `doc` when it opens. */
function decode(text) {
  let pair;
  try {
    pair = ordEnvelope();
  } catch (e) {
    return { ok: false, doc: null, header: null, error: e.code || 'E_UNEXPECTED', stage: 'read' };
  }
  return pair.decode(text);
}

/** decode with the page's turns between slices (`sl`: {due, turn}); the same result. */
async function decodeAsync(text, sl) {
  let pair;
  try {
    pair = ordEnvelope();
  } catch (e) {
    return { ok: false, doc: null, header: null, error: e.code || 'E_UNEXPECTED', stage: 'read' };
  }
  return pair.decodeAsync(text, sl);
}

const ORD_CODEC = {
  encode: (d) => encode(d),
  decode: (t) => decode(t),
  // A long file with the page's turns between slices; the same bytes.
  encodeAsync: (d, sl) => ordEnvelope().encodeAsync(d, sl),
  decodeAsync: (t, sl) => decodeAsync(t, sl),
  prefix: 'orders',
  ext: '.bvorders',
};

/** The stock module's file store with the orders codec. */
function createStore(adapter, opts) {
  return ordStock('createStore').createStore(adapter, Object.assign({}, opts || {}, { codec: ORD_CODEC }));
}

/** An in-memory adapter whose paths are the orders file's. */
function memoryAdapter(seed) {
  const a = ordStock('memoryAdapter').memoryAdapter(seed);
  a.paths = { file: FILE_NAME, backupsDir: BACKUPS_DIR };
  return a;
}

Object.assign(ORD_NS, {
  MARK, SCHEMA_VERSION, FILE_MAGIC, FILE_NAME, BACKUPS_DIR, LISTS, STATUSES, LOADS,
  createEmpty, migrate, validate, findItem, addItem, updateItem, stagesSorted, moveStage,
  findOrder, createOrder, updateOrder, lockedFromPlan, logEv,
  peekRef, refNumber, refSeq, refYear, refLabel, isRef, importLegacy,
  encode, decode, createStore, memoryAdapter, dayKey, clone,
  // Shared with the other orders files.
  fail: ordFail, isoOf: ordIso, stockModule: ordStock, touch: ordTouch, orderOrFail: ordOrderOrFail,
});
// A fresh copy on every read, so no caller can change the defaults.
Object.defineProperty(ORD_NS, 'DEFAULT_SETTINGS', { get: () => Object.assign({}, ORD_SETTINGS), enumerable: true, configurable: true });
}
