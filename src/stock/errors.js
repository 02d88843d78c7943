// Stock error texts: every refusal of the stock module, the file store and
// the storage adapters reaches the workshop as one sentence in its language
// and a short code it can read out to support. No internal code is shown
// bare. These codes are only shown, never reported to the account server.

/** Internal code → short code. Codes not listed show as ST-99. */
const ERRC_STOCK = Object.freeze({
  E_LOT_QTY: 'ST-01', E_QTY_POSITIVE: 'ST-02', E_QTY_INT: 'ST-03', E_NEGATIVE: 'ST-04',
  E_NEGATIVE_AVAILABLE: 'ST-05', E_NEGATIVE_RESERVED: 'ST-06', E_NEGATIVE_CONSUMED: 'ST-07', E_NEGATIVE_TOTAL: 'ST-08',
  E_MATERIAL_NAME: 'ST-10', E_MATERIAL_CODE: 'ST-11', E_MATERIAL_CODE_TAKEN: 'ST-12', E_DANGLING_MATERIAL: 'ST-13',
  E_DUPLICATE_CODE: 'ST-14', E_OFFCUT_STATUS: 'ST-20', E_OFFCUT_TRANSITION: 'ST-21', E_OFFCUT_BELOW_MINIMUM: 'ST-22',
  E_APPROVAL_NOT_FOUND: 'ST-30', E_ALREADY_UNDONE: 'ST-31', E_UNDO_BLOCKED_OFFCUT: 'ST-32', E_ORDER_NOT_FOUND: 'ST-33',
  E_REASON_REQUIRED: 'ST-34', E_FIELD_LOCKED: 'ST-35', E_TREATMENT_MINUTES: 'ST-36', E_RSV_REF: 'ST-56',
  E_RSV_STATUS: 'ST-57', E_LOT_SIZE_MAX: 'ST-64',
  E_SCHEMA: 'DB-01', E_LEDGER_HASH: 'DB-02', E_LEDGER_SEAL: 'DB-03', E_LEDGER_SEQUENCE: 'DB-04',
  E_MISSING_META: 'DB-05', E_MISSING_ARRAY: 'DB-06', E_MISSING_COUNTERS: 'DB-07', E_NOT_OBJECT: 'DB-08',
  E_BYTE_CORRUPT: 'DB-09', E_CIPHER_CORRUPT: 'DB-10', E_WRITE_VERIFY: 'DB-11', E_BACKUP_CORRUPT: 'DB-12',
  E_BACKUP_VERIFY: 'DB-13', E_IDB: 'DB-14', E_READ: 'DB-15', E_READ_ONLY: 'DB-16', E_NO_DATA: 'DB-17',
  E_YEAR_SOURCE: 'DB-18', E_YEAR_VERIFY: 'DB-19',
  E_IMPORT_INVALID: 'IM-10', E_IMPORT_NOT_CONFIRMED: 'IM-11', E_ENCODE_INVALID: 'IM-12',
});

/** An internal code: "E_" then upper-case letters, digits and underscores. */
const STK_CODE_RE = /^E_[A-Z0-9_]+$/;
/** The codes that may have a dictionary text (no digits). */
const STK_KEYED_RE = /^E_[A-Z_]+$/;

/** @param {any} code @returns {string} the short code, ST-99 for other internal codes, else '' */
function stockCode(code) {
  const c = code === undefined || code === null ? '' : String(code);
  if (bvOwn(ERRC_STOCK, c)) return ERRC_STOCK[c];
  return c.startsWith('E_') ? 'ST-99' : '';
}

/**
 * Anything thrown, as an error object: an uncoded error whose message is an
 * internal code takes that code; values that are no error become errors of
 * `code` (E_NATIVE by default) with their own text.
 * @param {any} e @param {string} [code] @returns {any}
 */
function stockErr(e, code) {
  const isObj = e !== null && typeof e === 'object';
  if (isObj && (e.code === undefined || e.code === null || e.code === '') &&
      typeof e.message === 'string' && STK_CODE_RE.test(e.message)) {
    try { e.code = e.message; } catch (err) { /* a frozen error keeps its own shape */ }
  }
  if (isObj && ((e.code !== undefined && e.code !== null && e.code !== '') ||
      (e.message !== undefined && e.message !== null && e.message !== ''))) return e;
  let text;
  if (typeof e === 'string') text = e;
  else {
    text = String(e);
    if (text === '[object Object]') {
      try { text = JSON.stringify(e); } catch (err) { /* keep the generic text */ }
    }
  }
  const out = new Error(text);
  out.code = code || 'E_NATIVE';
  return out;
}

/** A read failure (E_READ) of `path`, with the message of what failed. */
function stockReadErr(e, path) {
  let msg = 'read';
  if (e && typeof e === 'object' && e.message) msg = String(e.message);
  else if (typeof e === 'string' && e) msg = e;
  const out = new Error(msg);
  out.code = 'E_READ';
  out.path = String(path);
  return out;
}

// The text of a key in the current language, falling back to Arabic; null
// when neither has it.
function stkKeyText(key) {
  const lang = bvLang() || 'ar';
  const table = bvOwn(STR, lang) ? STR[lang] : STR.ar;
  let text = bvOwn(table, key) ? table[key] : null;
  if (!text) text = bvOwn(STR.ar, key) ? STR.ar[key] : null;
  return text || null;
}

/**
 * The sentence shown for any stock-side failure, with its short code.
 * @param {any} error @returns {string}
 */
/**
 * Why nothing may be written now, for a refusal or a note: while a past year
 * is on view, that year (this device itself may write); else `key`'s text.
 * @param {string} key @param {boolean} [coded] with the key's short code
 * @returns {string}
 */
function stkNoWriteText(key, coded) {
  const year = typeof yrViewText === 'function' ? yrViewText() : '';
  return year || (coded ? TC(key) : T(key));
}

function stockErrText(error) {
  try {
    const e = stockErr(error);
    const c = e.code === undefined || e.code === null ? '' : String(e.code);
    const short = stockCode(c);
    const tail = codeTail(short);
    const year = c === 'E_READ_ONLY' && typeof yrViewText === 'function' ? yrViewText() : '';
    if (year) return year + tail;
    const own = e.message === undefined || e.message === null ? '' : String(e.message);
    const text = c ? stkKeyText('e_' + c.replace(/^E_/, '')) : null;
    if (text) {
      const d = e.detail === undefined || e.detail === null || e.detail === '' ? null : String(e.detail);
      // A raw detail is a value ("300×0"), kept in its order in Arabic.
      const field = d === null ? '—' : stkKeyText('e_fld_' + d) || ltrT(d);
      return fill(text, { f: field }) + tail;
    }
    if (!c || c === 'E_NATIVE') return (own || fill(T('e_generic'), { c: '—' })) + tail;
    if (!STK_KEYED_RE.test(c)) {
      const name = e.name === undefined || e.name === null ? '' : String(e.name);
      if (own || name) {
        let out = own || name;
        if (own && name && own.indexOf(name) < 0) out += ' (' + name + ')';
        return out + ' · ' + c;
      }
    }
    return fill(T('e_generic'), { c: short || c });
  } catch (err) {
    return fill(T('e_generic'), { c: 'ST-99' });
  }
}
