// Project state, defaults and autosave. `S` is the one record of the job on
// the workbench; every screen edits it in place, then calls invalidate()
// (when a result could change) and save(). Typed values stay as typed text
// and are parsed where they are used.

let UID_N = 0;

/**
 * A new id: the prefix, a counter of this run, "_" and up to four random
 * base-36 characters (p12_k3x9), so ids from different runs rarely meet.
 * @param {string} prefix @returns {string}
 */
function uid(prefix) {
  UID_N += 1;
  return prefix + UID_N + '_' + Math.random().toString(36).slice(2, 6);
}

/** A new empty piece row. @returns {object} */
function EMPTY() {
  return {
    id: uid('p'), label: '', w: '', h: '', qty: '', orient: 'auto', shape: 'rect',
    notchW: '', notchH: '', group: '', veinEdge: 'w', veinAlign: 'start',
  };
}

/** A new slab type with the common full slab size. @returns {object} */
function NEW_SHEET() {
  return { id: uid('s'), label: '', w: 330, h: 160, qty: 30, cost: 0, enabled: true, defects: [] };
}

/** The name older builds gave the first slab type; it reads as a size label. */
const OLD_DEF_SHEET = 'كوارتز 330×160';

/** Defaults of the project state. */
const DEF = {
  project: '',
  customer: '',
  shopRef: '',
  lang: 'en',
  brand: { app: 'Brelvano Pro', org: '', accent: '#B45309' },
  settings: {
    unit: 'سم', mode: 'saw', kerf: 0.5, trim: 1, allowRotation: true, cutDir: 'auto',
    minOffcutL: 120, minOffcutW: 60, remnantsFirst: true, defectsFirst: true, maxStages: 2, hidePlanPrint: true,
  },
  pricing: {
    mode: 'auto', pricePerM2: 75, cutFee: 15, taxPct: 16, profit: 20, handlingOn: false, handlingPct: 5,
    wasteOverride: '', rawInclTax: false, printPrices: true, slabPrice: '',
  },
  quote: {
    logo: '', org: '', client: '', no: '', date: '', notes: '', discount: '',
    withResult: false, printWithReport: false, showBrand: true,
    rows: [0, 1, 2].map(() => ({ d: '', u: '', q: '', p: '' })),
  },
  pieces: Array.from({ length: 10 }, EMPTY),
  sheets: [NEW_SHEET()],
  order: null,
  stockSel: null,
  stockMode: '',
  stockModeUser: false,
};

/** The settings that are lengths and follow the project unit. */
const LEN_SETTINGS = ['kerf', 'trim', 'minOffcutL', 'minOffcutW'];

/** How long an unreadable saved project is kept: 30 days. */
const LOAD_BAD_KEEP_MS = 2592000000;

/**
 * A new project, or a saved or opened one laid over the defaults. The
 * merge is shallow: a nested record of `from` replaces the default whole,
 * so readers supply defaults for fields added after a project was saved.
 * @param {object} [from] @returns {object}
 */
function freshState(from) {
  const st = JSON.parse(JSON.stringify(DEF));
  if (!from) {
    st.pieces = Array.from({ length: 10 }, EMPTY);
    st.sheets = [NEW_SHEET()];
    return st;
  }
  for (const k of Object.keys(from)) {
    // A "__proto__" member of a file would re-parent the state itself.
    if (k !== '__proto__') st[k] = from[k];
  }
  return st;
}

/** The project state. Replaced whole (load, open, reset), never patched from outside. */
let S = freshState();

// Never saved: the last result and the run flags.
/** The last run result, or null. */
let RESULT = null;
/** A calculation is running. */
let BUSY = false;
/** Stop requested for the running calculation. */
let STOP = false;
/** Counts of what entered the last run. */
let RUNINFO = null;
/** The inputs changed while a calculation ran; its result will be dropped. */
let CALC_STALE = false;

/** @param {any} d @returns {boolean} the record has pieces, slabs and settings */
function isProject(d) {
  return !!(d && d.pieces && d.sheets && d.settings);
}

// Bounds of a project a file or the saved state may bring: rows and nesting
// far past any real job (a table holds at most 400 piece types).
const PROJ_MAX_ROWS = 5000;
const PROJ_MAX_DEPTH = 32;

const projRec = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const projScalar = (v) => v === null || v === undefined || ['string', 'number', 'boolean'].includes(typeof v);
// A record whose own fields are all plain values, or absent.
const projFlat = (v, optional) => (optional && (v === null || v === undefined)) || (projRec(v) && Object.values(v).every(projScalar));
const projList = (v, each, optional) => (optional && (v === null || v === undefined)) ||
  (Array.isArray(v) && v.length <= PROJ_MAX_ROWS && v.every(each));

// Nesting of lists and records, counted without recursion so that no depth stops the check itself.
function projDepthOk(d) {
  const todo = [[d, 1]];
  while (todo.length) {
    const [v, depth] = todo.pop();
    if (!v || typeof v !== 'object') continue;
    if (depth > PROJ_MAX_DEPTH) return false;
    for (const k of Object.keys(v)) todo.push([v[k], depth + 1]);
  }
  return true;
}

const PROJ_ROW_KEYS = ['id', 'label', 'w', 'h', 'qty', 'orient', 'shape', 'notchW', 'notchH', 'group', 'veinEdge',
  'veinAlign', 'note', 'off', 'cost', 'enabled', 'material_id'];

/**
 * True when a project record has the shape every screen reads: pieces and
 * slabs as lists of records whose fields are plain values, holes, edges and
 * defects in their forms, the nested records as records, at most 5,000 rows
 * and 32 levels. A project failing it is never taken over.
 * @param {any} d @returns {boolean}
 */
function projectShapeOk(d) {
  if (!projRec(d) || !isProject(d) || !projDepthOk(d)) return false;
  const rowOk = (r) => projRec(r) && PROJ_ROW_KEYS.every((k) => projScalar(r[k]));
  const pieceOk = (p) => rowOk(p) && projList(p.holes, (h) => projFlat(h), true) && projFlat(p.edges, true);
  const sheetOk = (s) => rowOk(s) && projList(s.defects, (x) => projFlat(x), true);
  return projList(d.pieces, pieceOk) && projList(d.sheets, sheetOk) && projRec(d.settings) &&
    Object.keys(DEF.settings).every((k) => projScalar(d.settings[k])) &&
    ['pricing', 'brand'].every((k) => projFlat(d[k], true)) &&
    (d.quote === undefined || d.quote === null ||
      (projRec(d.quote) && projList(d.quote.rows, (r) => projFlat(r), true))) &&
    ['order', 'stockSel'].every((k) => d[k] === undefined || d[k] === null || projRec(d[k])) &&
    ['project', 'customer', 'shopRef', 'lang', 'stockMode', 'stockModeUser'].every((k) => projScalar(d[k]));
}

/** Marks a running calculation stale. */
function calcStale() {
  if (BUSY) CALC_STALE = true;
}

/** After every edit that can change a result: the result goes, its steps reset. */
function invalidate() {
  calcStale();
  bvRun('invalidate');
  if (RESULT !== null) {
    RESULT = null;
    renderResult();
  }
}

/** Writes the whole project state to local storage. */
function save() {
  ls_set('bvpro_v1', JSON.stringify(S));
}

/** save() that never throws (closing, hiding, leaving the window). */
function saveNow() {
  try {
    save();
  } catch (e) {
    /* the page is going away; nothing to tell */
  }
}

// The kept copy of an unreadable project lives 30 days from the first start
// that saw it.
function dropOldLoadBad() {
  if (ls_get('bvpro_v1_bad') === null) return;
  const at = Number(ls_get('bvpro_v1_bad_at'));
  if (!at) ls_set('bvpro_v1_bad_at', String(Date.now()));
  else if (Date.now() - at > LOAD_BAD_KEEP_MS) {
    ls_del('bvpro_v1_bad');
    ls_del('bvpro_v1_bad_at');
  }
}

/**
 * Loads the saved project into S. An unreadable one is kept aside as it was
 * and a new project stays open.
 * @returns {'ok'|'kept'|'lost'}
 */
function load() {
  dropOldLoadBad();
  const raw = ls_get('bvpro_v1');
  if (raw === null) return 'ok';
  let parsed = null;
  try {
    parsed = JSON.parse(raw);
  } catch (e) {
    parsed = null;
  }
  if (projectShapeOk(parsed)) {
    S = freshState(parsed);
    return 'ok';
  }
  ls_set('bvpro_v1_bad', raw);
  ls_set('bvpro_v1_bad_at', String(Date.now()));
  return MEM_ONLY.has('bvpro_v1_bad') ? 'lost' : 'kept';
}

/** @param {object} row @returns {boolean} the row is kept but left out of the run */
function isOff(row) {
  return row.off === true;
}

function wholeQty(v) {
  const n = parseInt(v, 10);
  return Number.isFinite(n) ? n : 0;
}

function sizesOk(row) {
  return num(row.w) > 0 && num(row.h) > 0;
}

/** Piece rows that enter the calculation. @returns {object[]} */
function validPieces() {
  return S.pieces.filter((p) => !isOff(p) && sizesOk(p) && wholeQty(p.qty) > 0);
}

/** Piece rows with sizes and a count, switched off or not. @returns {object[]} */
function allValid() {
  return S.pieces.filter((p) => sizesOk(p) && wholeQty(p.qty) > 0);
}

/** Rows with sizes whose count is not above 0. @returns {object[]} */
function zeroQtyRows() {
  return S.pieces.filter((p) => !isOff(p) && sizesOk(p) && !(wholeQty(p.qty) > 0));
}

/** Enabled slab types with sizes whose count is not above 0. @returns {object[]} */
function zeroSheetRows() {
  return S.sheets.filter((s) => s.enabled && sizesOk(s) && !(wholeQty(s.qty) > 0));
}

/** Size label "w×h" of the values as they stand, or "—". @param {object} o @returns {string} */
function lblOf(o) {
  return num(o.w) > 0 && num(o.h) > 0 ? o.w + '×' + o.h : '—';
}

/**
 * The slab type's name for the engine, tables, report and CSV: its size
 * when the label is empty, the old default name or itself a size label.
 * @param {object} s @returns {string}
 */
function sheetLbl(s) {
  const label = s.label == null ? '' : String(s.label);
  if (label.trim() === '' || label === OLD_DEF_SHEET || label === '—' || /^[\d.]+×[\d.]+$/.test(label))
    return lblOf({ w: num(s.w), h: num(s.h) });
  return label;
}

/** Project units per centimetre: 10 in millimetres, else 1. @returns {number} */
function UF() {
  return S.settings.unit === 'مم' ? 10 : 1;
}

/** Square metres of an area in the project unit. @param {number} area @returns {number} */
function M2(area) {
  return S.settings.unit === 'مم' ? area / 1000000 : area / 10000;
}

/** Metres of a length in the project unit. @param {number} length @returns {number} */
function ML(length) {
  return S.settings.unit === 'مم' ? length / 1000 : length / 100;
}

/**
 * Switches the project unit ("سم" or "مم"). Without data: the unit and the
 * length settings; with data: the pieces, holes, slabs and defects only.
 * @param {string} to @param {boolean} [withData]
 */
function convertProjectUnits(to, withData) {
  const f = to === 'مم' ? 10 : 0.1;
  const conv = (v) => {
    const n = num(v);
    return n > 0 ? Math.round(n * f * 10000) / 10000 : v;
  };
  const convKeys = (o, keys) => {
    for (const k of keys) if (o[k] !== undefined) o[k] = conv(o[k]);
  };
  if (!withData) {
    S.settings.unit = to;
    convKeys(S.settings, LEN_SETTINGS);
    return;
  }
  for (const p of S.pieces) {
    const relabel = p.label !== '' && p.label != null && p.label === lblOf(p);
    convKeys(p, ['w', 'h', 'notchW', 'notchH']);
    if (relabel) p.label = lblOf(p);
    for (const hole of p.holes || []) convKeys(hole, ['w', 'h', 'd', 'fromLeft', 'fromBack']);
  }
  for (const s of S.sheets) {
    convKeys(s, ['w', 'h']);
    for (const d of s.defects || []) convKeys(d, ['x', 'y', 'w', 'h']);
  }
}

// Text typed into the quotation or notes must survive closing the program
// before a change event fires. No unload listener: pagehide comes first on
// every close, and Chromium reports an unload listener as deprecated, which
// costs a full re-read of the page script while it starts.
if (typeof document !== 'undefined') {
  window.addEventListener('pagehide', saveNow);
  window.addEventListener('blur', saveNow);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') saveNow();
  });
}
