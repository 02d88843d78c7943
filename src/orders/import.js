// Orders: the schedule import. A workshop that starts with the program
// brings in the weekly schedule sheet it keeps today (the layout our own
// schedule export writes): the header is found among the first rows, each
// row becomes an order that is ready, warned, rejected or a duplicate, and
// nothing is written before the user has seen every row. The Arabic words
// here are data that match the heads of workshop sheets, never texts shown.
// A pure module: it takes the rows the spreadsheet reader gives (dates as
// serial numbers) and writes only through the orders module it is handed.
{
const OI_MARK = 'BRELVANO_ORDERS_IMPORT_V1';

// Field → header texts. The order decides ties, field by field and alias by alias.
const ALIAS = Object.freeze({
  cut: Object.freeze(['قص', 'القص', 'cut', 'cutting']),
  finish: Object.freeze(['تشطيب', 'التشطيب', 'finish', 'finishing']),
  shop_no: Object.freeze(['رقم الطلبية', 'رقم', 'الرقم', 'order no', 'order', 'no']),
  date: Object.freeze(['التاريخ', 'تاريخ', 'date']),
  customer: Object.freeze(['الاسم', 'الزبون', 'اسم الزبون', 'العميل', 'customer', 'name', 'client']),
  phone: Object.freeze(['الهاتف', 'هاتف', 'الجوال', 'phone', 'mobile']),
  material: Object.freeze(['النوع', 'المادة', 'الحجر', 'material', 'stone']),
  thickness: Object.freeze(['السماكة', 'سماكة', 'thickness']),
  type: Object.freeze(['نوع الطلبية', 'order type', 'type']),
  // "quantity" last: our English export heads the column "Quantity m²", which
  // normalises to "quantitym" and would match nothing else.
  m2: Object.freeze(['الكمية م²', 'الكمية', 'المساحة', 'm2', 'area', 'quantity']),
  value: Object.freeze(['القيمة', 'السعر', 'المبلغ', 'value', 'price', 'total']),
  due: Object.freeze(['موعد التسليم', 'التسليم', 'due', 'due date', 'delivery']),
  // Known so that it is never taken for a labour column; not imported.
  rep: Object.freeze(['المندوب', 'البائع', 'rep', 'sales rep', 'salesman']),
});

// Weekday names of day heads, Sunday first, in their normalised spellings.
const OI_DAYS_AR = Object.freeze(['الاحد', 'الاثنين', 'الثلاثاء', 'الاربعاء', 'الخميس', 'الجمعه', 'السبت']);
const OI_DAYS_EN = Object.freeze(['sun', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat']);

// The header is looked for in this many rows from the top.
const OI_HEAD_ROWS = 12;
const OI_DAY_MS = 86400000;
// Spreadsheet date serials read as dates: roughly 1954 to 2119.
const OI_SERIAL_MIN = 20000;
const OI_SERIAL_MAX = 80000;
// The serial of 1970-01-01, where the UTC day numbers start.
const OI_SERIAL_EPOCH = 25569;
// Rows between two looks at the clock when a job runs in slices.
const OI_STEP = 200;

const oiIsObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/** A coded refusal: message "CODE" or "CODE: detail". */
function oiFail(code, detail) {
  const d = detail === undefined || detail === null ? null : String(detail);
  const e = new Error(d === null || d === '' ? code : code + ': ' + d);
  e.code = code;
  e.detail = d;
  return e;
}

/** Arabic-Indic digits as Western digits. */
function oiDigits(text) {
  return String(text).replace(/[\u0660-\u0669]/g, (c) => String(c.charCodeAt(0) - 0x0660));
}

/** A cell as trimmed text; empty for nothing. */
function oiText(v) {
  return v === null || v === undefined ? '' : String(v).trim();
}

/** A cell's text with white space runs made one blank, trimmed. */
function oiCollapse(v) {
  return oiText(v).replace(/\s+/g, ' ');
}

/**
 * The form a header or a name is compared in: digits converted, lower case,
 * Arabic marks and the tatweel dropped, alef, teh marbuta and alef maqsura
 * folded, and blanks, "²", ":", ".", "_" and "-" removed.
 * @param {any} text @returns {string}
 */
function norm(text) {
  if (text === null || text === undefined) return '';
  return oiDigits(text).toLowerCase()
    .replace(/[\u064B-\u0652\u0640]/g, '')
    .replace(/[أإآ]/g, 'ا')
    .replace(/ة/g, 'ه')
    .replace(/ى/g, 'ي')
    .replace(/[\s²:._-]/g, '');
}

/**
 * A number cell: a number stays; a text with Arabic digits or a decimal
 * comma is read; empty or anything else is null.
 * @param {any} value @returns {number|null}
 */
function num(value) {
  if (typeof value === 'number') return isFinite(value) ? value : null;
  if (typeof value !== 'string') return null;
  const t = oiDigits(value).replace(/,/g, '.').trim();
  if (t === '') return null;
  const n = Number(t);
  return isFinite(n) ? n : null;
}

const oi2 = (n) => String(n).padStart(2, '0');

/** "YYYY-MM-DD" of a calendar day that exists, else null. */
function oiDay(y, m, d) {
  if (!(y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= 31)) return null;
  const t = new Date(Date.UTC(y, m - 1, d));
  t.setUTCFullYear(y);
  if (t.getUTCFullYear() !== y || t.getUTCMonth() !== m - 1 || t.getUTCDate() !== d) return null;
  return String(y).padStart(4, '0') + '-' + oi2(m) + '-' + oi2(d);
}

/** The parts of a "YYYY-MM-DD" text, or null. */
function oiParts(iso) {
  const m = typeof iso === 'string' ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso) : null;
  return m ? { y: Number(m[1]), m: Number(m[2]), d: Number(m[3]) } : null;
}

/** Days since 1970-01-01 of a "YYYY-MM-DD" text. */
function oiDayNo(iso) {
  const p = oiParts(iso);
  return Math.round(Date.UTC(p.y, p.m - 1, p.d) / OI_DAY_MS);
}

/** "YYYY-MM-DD" of a day number since 1970-01-01. */
function oiIsoOf(dayNo) {
  return new Date(dayNo * OI_DAY_MS).toISOString().slice(0, 10);
}

/**
 * A date cell as "YYYY-MM-DD", or null: a spreadsheet serial (day 0 is
 * 1899-12-30), or a text written year-month-day or day-month-year (a
 * two-digit year is of this century). A date-time text, as a date cell of
 * the ISO kind reads, is the day written before its time, with no zone
 * shift. A day that does not exist is null.
 * @param {any} value @returns {string|null}
 */
function dateOf(value) {
  if (value === null || value === undefined) return null;
  if (typeof value === 'number') {
    if (!isFinite(value) || value < OI_SERIAL_MIN || value > OI_SERIAL_MAX) return null;
    // The time is taken to the millisecond before the day is cut off, as the
    // spreadsheet reader does: 23:59:59 stays on its day, while a time
    // written back by another program a hair under midnight is midnight.
    const ms = Math.round((value - OI_SERIAL_EPOCH) * OI_DAY_MS);
    return oiIsoOf(Math.floor(ms / OI_DAY_MS));
  }
  if (typeof value !== 'string') return null;
  const t = oiDigits(value).trim();
  if (t === '') return null;
  let m = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?!\d)/.exec(t);
  if (m) return oiDay(Number(m[1]), Number(m[2]), Number(m[3]));
  m = /^(\d{1,2})[-/.](\d{1,2})[-/.](\d{2,4})(?!\d)/.exec(t);
  if (m) {
    const y = Number(m[3]);
    return oiDay(y < 100 ? y + 2000 : y, Number(m[2]), Number(m[1]));
  }
  return null;
}

/**
 * A status cell: empty is `todo`; a tick or "done"/"ok" is `done`; a star or
 * "doing"/"wip" is `doing`; a cross or "no"/"todo" is `todo`; anything else
 * is unknown (null).
 * @param {any} value @returns {'todo'|'doing'|'done'|null}
 */
function symbol(value) {
  const t = oiText(value);
  if (t === '') return 'todo';
  const low = t.toLowerCase();
  if (/[✓✔√☑]/.test(t) || low === 'done' || low === 'ok') return 'done';
  if (/[*✱✳٭]/.test(t) || low === 'doing' || low === 'wip') return 'doing';
  if (/[❌✗✘×xX]/.test(t) || low === 'no' || low === 'todo') return 'todo';
  return null;
}

// Every alias in its compared form, in table order.
const OI_ALIAS_NORM = Object.entries(ALIAS).map(([field, list]) => [field, list.map(norm)]);

/**
 * The field a header cell names, or null: an exact alias first, else the
 * first alias of at least four letters the cell starts with.
 * @param {any} cell @returns {string|null}
 */
function fieldOf(cell) {
  const n = norm(cell);
  if (!n) return null;
  for (const [field, list] of OI_ALIAS_NORM) if (list.includes(n)) return field;
  for (const [field, list] of OI_ALIAS_NORM) if (list.some((a) => a.length >= 4 && n.startsWith(a))) return field;
  return null;
}

/**
 * A day head ("Saturday 12/9", "السبت 12/9", "Sat 12/9"): its day, month,
 * weekday (0 Sunday … 6 Saturday) and label, or null without a day/month
 * or without a weekday name.
 * @param {any} cell @returns {{d: number, m: number, weekday: number, label: string}|null}
 */
function dayHeader(cell) {
  if (cell === null || cell === undefined) return null;
  const text = oiDigits(cell);
  const g = /(?<!\d)(\d{1,3})\s*\/\s*(\d{1,2})(?!\d)/.exec(text);
  if (!g) return null;
  const d = Number(g[1]);
  const m = Number(g[2]);
  if (!(d >= 1 && d <= 31 && m >= 1 && m <= 12)) return null;
  const rest = norm(text.slice(0, g.index) + ' ' + text.slice(g.index + g[0].length));
  let weekday = -1;
  for (let i = 0; i < 7; i++) if (rest.includes(OI_DAYS_AR[i]) || rest.startsWith(OI_DAYS_EN[i])) weekday = i;
  if (weekday < 0) return null;
  return { d, m, weekday, label: oiCollapse(cell) };
}

/** Today's local day. */
function oiToday(now) {
  const t = now === undefined || now === null ? new Date() : new Date(now);
  return String(t.getFullYear()).padStart(4, '0') + '-' + oi2(t.getMonth() + 1) + '-' + oi2(t.getDate());
}

/**
 * The day a day head means near a reference day: of its day and month in
 * the year before, the same and the next year, the nearest (the earlier on
 * a tie). When that day falls on another weekday than the head says, the
 * nearest day with the head's weekday is used and `fixed` tells it, so a
 * head and a calendar that disagree are never guessed silently.
 * @param {{d: number, m: number, weekday: number}} h @param {string} [refISO]
 * @returns {{day: string, written: string, fixed: boolean}|null}
 */
function resolveDay(h, refISO) {
  if (!h) return null;
  const ref = oiParts(refISO) ? refISO : oiToday();
  const refNo = oiDayNo(ref);
  const y = oiParts(ref).y;
  let best = null;
  for (const year of [y - 1, y, y + 1]) {
    const c = oiDay(year, h.m, h.d);
    if (c === null) continue;
    const dist = Math.abs(oiDayNo(c) - refNo);
    if (best === null || dist < best.dist) best = { day: c, dist };
  }
  if (best === null) return null;
  const written = best.day;
  const no = oiDayNo(written);
  const wd = (n) => (((n + 4) % 7) + 7) % 7;
  if (wd(no) === h.weekday) return { day: written, written, fixed: false };
  for (const step of [-1, 1, -2, 2, -3, 3]) {
    if (wd(no + step) === h.weekday) return { day: oiIsoOf(no + step), written, fixed: true };
  }
  return null;
}

/** A cell that holds something. */
const oiFilled = (v) => oiText(v) !== '';

/** The first item of a list whose Arabic or English name, compared, equals the text's. */
function oiByName(list, text) {
  const n = norm(text);
  if (!n) return null;
  for (const it of Array.isArray(list) ? list : []) {
    if (oiIsObj(it) && (norm(it.name_ar) === n || norm(it.name_en) === n)) return it;
  }
  return null;
}

/** The header row: the first of the top rows with the most known cells. */
function oiHeaderRow(rows) {
  let best = -1;
  let most = 0;
  for (let r = 0; r < Math.min(OI_HEAD_ROWS, rows.length); r++) {
    const row = Array.isArray(rows[r]) ? rows[r] : [];
    let n = 0;
    for (let c = 0; c < row.length; c++) if (oiFilled(row[c]) && (dayHeader(row[c]) || fieldOf(row[c]))) n++;
    if (n > most) {
      most = n;
      best = r;
    }
  }
  return most >= 3 ? best : -1;
}

/** A text number whose comma stands for thousands ("1,200"), which `num` reads as a decimal. */
function oiThousands(value) {
  return typeof value === 'string' && /^-?\d{1,3}(,\d{3})+$/.test(oiDigits(value).trim());
}

/** A look-up by compared name over a list, each text found once. */
function oiNameCache(list) {
  const got = new Map();
  return (text) => {
    const n = norm(text);
    if (!got.has(n)) got.set(n, oiByName(list, n));
    return got.get(n);
  };
}

/** The orders of the document by their compared workshop number (live or archived), the first one kept. */
function oiOrdersByNo(doc) {
  const by = new Map();
  for (const o of doc && Array.isArray(doc.orders) ? doc.orders : []) {
    if (!oiIsObj(o)) continue;
    const legacy = oiIsObj(o.legacy) ? o.legacy.shop_ref : '';
    for (const n of [norm(o.shop_ref), norm(legacy)]) if (n && !by.has(n)) by.set(n, o);
  }
  return (no) => by.get(norm(no)) || null;
}

/**
 * Reads a schedule sheet into a preview; writes nothing.
 * @param {any} doc the orders document
 * @param {{rows: any[][]}} sheet rows as the spreadsheet reader gives them
 * @param {{materials?: any[], treatments?: any[], now?: any}} [ctx]
 * @returns {object} the analysis
 */
function analyze(doc, sheet, ctx) {
  return bvRunSteps(analyzeSteps(doc, sheet, ctx));
}

/** analyze as steps: yields {done, total} rows now and then. */
function* analyzeSteps(doc, sheet, ctx) {
  const c = ctx || {};
  const rows = sheet && Array.isArray(sheet.rows) ? sheet.rows : [];
  const headerRow = oiHeaderRow(rows);
  if (headerRow < 0) return { ok: false, error: 'E_IMP_NO_HEADER' };
  const head = rows[headerRow];
  const map = {};
  const dayCols = [];
  const workCols = [];
  for (let col = 0; col < head.length; col++) {
    const cell = head[col];
    if (!oiFilled(cell)) continue;
    const h = dayHeader(cell);
    if (h) {
      dayCols.push({ d: h.d, m: h.m, weekday: h.weekday, label: h.label, col });
      continue;
    }
    const f = fieldOf(cell);
    if (f && map[f] === undefined) map[f] = col;
    else workCols.push({ col, name: oiCollapse(cell), match: null });
  }
  if (map.customer === undefined && map.shop_no === undefined) return { ok: false, error: 'E_IMP_NO_HEADER' };
  const treatments = Array.isArray(c.treatments) ? c.treatments : [];
  for (const w of workCols) {
    const t = oiByName(treatments, w.name);
    w.match = t ? t.id : null;
  }
  const materials = Array.isArray(c.materials) ? c.materials : [];
  const materialOf = oiNameCache(materials);
  const typeOf = oiNameCache(doc && doc.order_types);
  const orderOf = oiOrdersByNo(doc);
  const today = oiToday(c.now);
  // A week's rows share a few dates and a few (day head, order date) pairs: each is read once.
  const oncePer = (f) => {
    const got = new Map();
    return (key, ...args) => {
      if (!got.has(key)) got.set(key, f(...args));
      return got.get(key);
    };
  };
  const dateOnce = oncePer(dateOf);
  const dayOnce = oncePer(resolveDay);
  const prog = { done: headerRow + 1, total: rows.length };
  const has = (f) => map[f] !== undefined;
  const typesNew = [];
  const dayFixes = {};
  const seen = new Map();
  const out = [];
  for (let r = headerRow + 1; r < rows.length; r++) {
    if (++prog.done % OI_STEP === 0) yield prog;
    const row = Array.isArray(rows[r]) ? rows[r] : [];
    const at = (f) => (has(f) ? row[map[f]] : undefined);
    // A date as the sheet shows it, whichever date system its workbook counts in.
    const dateAt = (f) => {
      const v = window.Brelvano.Xlsx.serial1900(at(f), sheet);
      return dateOnce(v, v);
    };
    const shop = oiDigits(oiText(at('shop_no')));
    const customer = oiText(at('customer'));
    const date = dateAt('date');
    if (!(/^\d+$/.test(shop) || (customer && date))) continue;

    const material = oiText(at('material'));
    const mat = materialOf(material);
    const typeName = oiText(at('type'));
    if (typeName && !typeOf(typeName) && !typesNew.some((t) => norm(t) === norm(typeName))) typesNew.push(typeName);
    const works = {};
    for (const w of workCols) {
      const q = num(row[w.col]);
      if (q !== null && q > 0) works[w.col] = q;
    }
    const marked = dayCols.filter((dc) => oiFilled(row[dc.col]));
    let cutDay = null;
    if (marked.length) {
      const ref = date || today;
      const got = dayOnce(marked[0].col + ' ' + ref, marked[0], ref);
      if (got) {
        cutDay = got.day;
        if (got.fixed && !dayFixes[marked[0].label]) dayFixes[marked[0].label] = { written: got.written, used: got.day };
      }
    }
    const cutRaw = has('cut') ? symbol(at('cut')) : null;
    const finishRaw = has('finish') ? symbol(at('finish')) : null;
    const data = {
      shop_ref: shop, customer, date, phone: oiDigits(oiText(at('phone'))), material_name: material, material_id: mat ? mat.id : '',
      thickness: has('thickness') ? num(at('thickness')) : null, type_name: typeName, m2: num(at('m2')), value: num(at('value')),
      due: dateAt('due'), cut: cutRaw, finish: finishRaw, works, cut_day: cutDay,
    };

    const reasons = [];
    const warns = [];
    if (!customer) reasons.push({ code: 'customer' });
    if (!date) warns.push({ code: 'date' });
    if (data.m2 === null) warns.push({ code: 'm2' });
    // "1,200" reads as 1.2: said, never silently taken.
    for (const f of ['m2', 'value']) if (oiThousands(at(f))) warns.push({ code: 'comma', col: f, value: oiText(at(f)) });
    if ((has('cut') && cutRaw === null) || (has('finish') && finishRaw === null)) warns.push({ code: 'symbol' });
    if (material && materials.length && !mat) warns.push({ code: 'material' });
    if (marked.length > 1) warns.push({ code: 'days' });
    if (shop) {
      if (seen.has(shop)) warns.push({ code: 'dupInFile', value: seen.get(shop) });
      else seen.set(shop, r + 1);
    }
    let status = reasons.length ? 'reject' : 'ready';
    let dup = null;
    if (status !== 'reject' && shop) {
      const o = orderOf(shop);
      if (o) {
        status = 'dup';
        dup = o.ref;
      }
    }
    if (status === 'ready' && warns.length) status = 'warn';
    out.push({ row: r + 1, status, reasons, warns, dup, data });
  }
  const summary = { ready: 0, warn: 0, reject: 0, dup: 0 };
  for (const x of out) summary[x.status]++;
  return { ok: true, headerRow, map, dayCols, workCols, typesNew, dayFixes, rows: out, summary };
}

const oiRound2 = (n) => Math.round((n + Number.EPSILON) * 100) / 100;

/** The treatment a labour column's decision names, or null ("create" must be resolved first, "skip" drops it). */
function oiWorkTarget(dec, col) {
  const t = oiIsObj(dec.works) ? dec.works[col] : undefined;
  return typeof t === 'string' && t !== '' && t !== 'create' && t !== 'skip' ? t : null;
}

/**
 * Creates the orders of an analysis with the user's decisions. Either every
 * order is created or, on the first refusal, the document is put back as it
 * was and the refusal thrown.
 * @param {any} doc @param {any} A the analysis @param {any} dec the decisions
 * @param {any} O the orders module @param {{floor?: any, device?: string, now?: any}} [ctx]
 * @returns {{created: string[], skipped: {row: number, code: string, ref?: string}[]}}
 */
function apply(doc, A, dec, O, ctx) {
  return bvRunSteps(applySteps(doc, A, dec, O, ctx));
}

/**
 * apply as steps: yields {done, total} rows now and then. Ended before its
 * last row (a refusal, or the caller stopping it), it puts the document back
 * as it was.
 */
function* applySteps(doc, A, dec, O, ctx) {
  if (!A || !A.ok || !Array.isArray(A.rows)) throw oiFail('E_IMP_NO_HEADER');
  const d = oiIsObj(dec) ? dec : {};
  const c = ctx || {};
  // One memo of the day places for the whole batch, so each planned order does not read every order again.
  const oc = { now: c.now, device: c.device, seqMemo: new Map() };
  const skipRows = new Set(Array.isArray(d.skipRows) ? d.skipRows.map(Number) : []);
  const snap = O.clone(doc);
  const created = [];
  const skipped = [];
  const prog = { done: 0, total: A.rows.length };
  let whole = false;
  try {
    const stages = O.stagesSorted(doc, false);
    const first = stages[0] || null;
    const second = stages[1] || null;
    const line = O.cutStage(doc) || stages.find((s) => typeof s.capacity_hours === 'number' && s.capacity_hours > 0) || null;
    const reqs = (Array.isArray(doc.requirements) ? doc.requirements : []).filter((q) => oiIsObj(q) && q.active !== false).map((q) => q.id);
    for (const r of A.rows) {
      if (++prog.done % OI_STEP === 0) yield prog;
      if (r.status === 'reject') {
        skipped.push({ row: r.row, code: 'reject' });
        continue;
      }
      if (skipRows.has(r.row)) {
        skipped.push({ row: r.row, code: 'skipped' });
        continue;
      }
      if (r.status === 'dup' && d.dups !== 'new') {
        skipped.push({ row: r.row, code: 'dup', ref: r.dup });
        continue;
      }
      const x = r.data;
      let typeId = '';
      if (x.type_name) {
        const known = oiByName(doc.order_types, x.type_name);
        typeId = known ? known.id : O.addItem(doc, 'order_types', { name_ar: x.type_name, name_en: x.type_name }, oc).id;
      }
      const works = {};
      for (const [col, q] of Object.entries(x.works || {})) {
        const id = oiWorkTarget(d, col);
        if (id) works[id] = (works[id] || 0) + q;
      }
      for (const id of Object.keys(works)) works[id] = oiRound2(works[id]);
      const order = O.createOrder(doc, {
        customer: x.customer, phone: x.phone, shop_ref: x.shop_ref, date: x.date, due_date: x.due,
        material_id: x.material_id, material_name: x.material_name, thickness: x.thickness, type_id: typeId,
        m2: x.m2 === null ? 0 : x.m2, value: x.value, works, requirements: reqs,
      }, { floor: c.floor, device: c.device, now: c.now });
      if (line && x.cut_day) O.setStageDay(doc, order.ref, line.id, x.cut_day, oc);
      // The workshop recorded these statuses, so passing over an earlier stage is confirmed.
      const set = { ...oc, confirmSkip: true };
      if (first && x.cut && x.cut !== 'todo') O.setStage(doc, order.ref, first.id, x.cut, set);
      if (second && x.finish && x.finish !== 'todo' && !order.archived_at) O.setStage(doc, order.ref, second.id, x.finish, set);
      created.push(order.ref);
    }
    whole = true;
  } finally {
    if (!whole) {
      for (const k of Object.keys(doc)) delete doc[k];
      Object.assign(doc, snap);
    }
  }
  return { created, skipped };
}

const OI_NS = (window.Brelvano = window.Brelvano || {});
OI_NS.OrdersImport = Object.freeze({
  MARK: OI_MARK, ALIAS, norm, num, dateOf, symbol, fieldOf, dayHeader, resolveDay, analyze, apply,
  // The same two as step generators, for a page that runs them in slices.
  analyzeSteps, applySteps,
});
}
