// Language: the two-language dictionary, coded errors and the language
// switch. English reads left to right, Arabic right to left; the choice is
// the project's `lang` and is saved with it. Every text a user sees comes
// from here; messages that report a failure carry a short code the workshop
// can read out to support.

/**
 * The dictionary: key → text, one table a language, both holding the same
 * keys. The page build merged and checked every folder's texts.json into
 * them (tools/texts.mjs). The Arabic table is unpacked the first time it is
 * read, so a start in English never unpacks it (src/app/packed.js).
 */
const STR = { en: bvDictEnglish() };
let BV_AR = null;
Object.defineProperty(STR, 'ar', {
  get: () => BV_AR || (BV_AR = bvDictArabic()),
  enumerable: true,
});

function bvOwn(o, k) {
  return Object.prototype.hasOwnProperty.call(o, k);
}

/**
 * Runs `then` once the texts of the language in use are there to read at
 * once: in Arabic, after the engine has unpacked them, which costs a start
 * in Arabic far less than the script's inflater. Never fails: on a fault
 * the first read unpacks them itself and meets the fault there.
 * @param {function(): void} then
 */
function bvStrReadyThen(then) {
  if (BV_AR || !isRTL()) return then();
  const soon = bvNativeInflate() ? bvDictArabicNative().then((texts) => {
    if (!BV_AR) BV_AR = texts;
  }, () => {}) : Promise.resolve();
  soon.then(then);
}

/** Dictionary key → short code "XX-NN". Appending one also reports it silently. */
const ERRC = Object.freeze({
  noValidSheet: 'CT-01', sc_pickStockFirst: 'CT-02', needParts: 'CT-03', needSheet: 'CT-04',
  pasteTooMany: 'CT-05', noPieces: 'CT-06', badNotch: 'CT-07',
  calcNegCut: 'CT-08', calcTooLong: 'CT-09', calcTooMany: 'CT-10', calcTooManySlabs: 'CT-11',
  calcBadInput: 'CT-12', calcFailed: 'CT-13',
  projCorrupt: 'PJ-01', projNotOurs: 'PJ-02', projUnreadable: 'PJ-03', projBadShape: 'PJ-04', projTooBig: 'PJ-05',
  qLogoFail: 'PR-02', needRunDxf: 'PR-03',
  storeFull: 'DB-20',
  ap_needResult: 'ST-40', ap_needStock: 'ST-41', ap_nothingPlaced: 'ST-42', ap_readOnly: 'ST-43',
  ap_alreadyUndone: 'ST-44', ap_undoBlocked: 'ST-45', stkImportBad: 'ST-47', ap_needCustomer: 'ST-48', hd_noCode: 'ST-49',
  bc_notFound: 'ST-50', bc_multi: 'ST-51', hd_wrong: 'ST-52', hd_locked: 'ST-53', hd_blocked: 'ST-54',
  ap_unplaced: 'ST-55', yr_closedApproval: 'ST-58', yr_closedDelete: 'ST-59', ap_recutNoReserve: 'ST-60',
  e_HARD_RESERVED: 'ST-61', e_HARD_REASON: 'ST-62', e_HARD_NOCHANGE: 'ST-63',
  hl_badCode: 'ST-65', hl_mismatch: 'ST-66',
  sp_badPass: 'SP-01', sp_expired: 'SP-02', sp_pullFail: 'SP-03', sp_pushFail: 'SP-04',
  sy_noNet: 'SY-01', sy_noStock: 'SY-04', sy_noPrev: 'SY-05', sy_otherWriter: 'SY-06', sy_tooBig: 'SY-07',
  sy_badStock: 'SY-08', sy_deviceAuth: 'SY-09', sy_serverErr: 'SY-10', mg_noServer: 'SY-11',
  mg_pageBad: 'SY-13', mg_pageMissing: 'SY-14', mg_pushFail: 'SY-15', sy_noYear: 'SY-16',
  sy_badYearFiles: 'SY-17', sy_badYear: 'SY-18', yr_reopenLate: 'SY-23', yr_reopenTouched: 'SY-24',
  sy_yearStale: 'SY-28', sy_oldSealed: 'SY-29', sy_badCode: 'SY-30', sy_codeLocked: 'SY-31',
  sy_shrunk: 'SY-32', sy_partsBad: 'SY-33', sy_noDay: 'SY-34',
});

// The state may not exist yet while the files load.
function bvLang() {
  try {
    return S.lang;
  } catch (e) {
    return '';
  }
}

/**
 * The text of a key in the current language; a missing or empty one falls
 * back to Arabic, then to the key itself.
 * @param {string} key @returns {string}
 */
function T(key) {
  const lang = bvLang() || 'ar';
  const table = bvOwn(STR, lang) ? STR[lang] : STR.ar;
  let text = bvOwn(table, key) ? table[key] : undefined;
  if (text === undefined || text === null || text === '') text = bvOwn(STR.ar, key) ? STR.ar[key] : undefined;
  return text === undefined || text === null ? key : text;
}

/**
 * Fills {name} placeholders in one pass; values go in literally, and a name
 * without a value stays as it stands.
 * @param {string} text @param {object} [values] @returns {string}
 */
function fill(text, values) {
  const v = values || {};
  return String(text).replace(/\{([A-Za-z0-9_]+)\}/g, (m, name) => (bvOwn(v, name) ? String(v[name]) : m));
}

/** @param {string} key @param {object} [values] @returns {string} */
function TF(key, values) {
  return fill(T(key), values);
}

/**
 * The short code as it follows a shown message: one space, the code in
 * square brackets; nothing without a code.
 * @param {string} [code] @returns {string}
 */
function codeTail(code) {
  return code ? ' [' + code + ']' : '';
}

/**
 * A shown message with its short code ("… [PJ-01]") when the key has one;
 * the code is also reported silently to the account server.
 * @param {string} message @param {string} key @returns {string}
 */
function withCode(message, key) {
  if (!bvOwn(ERRC, key)) return message;
  const code = ERRC[key];
  if (typeof errReport === 'function') {
    try {
      errReport(code, key);
    } catch (e) {
      /* a report never stands in the workshop's way */
    }
  }
  return message + codeTail(code);
}

/** @param {string} key @returns {string} the text with its short code */
function TC(key) {
  return withCode(T(key), key);
}

/** @returns {boolean} the interface is Arabic (right to left) */
function isRTL() {
  const lang = bvLang();
  return lang === 'ar' || !lang;
}

/** @returns {string} the percent sign of the language */
function PCT() {
  return isRTL() ? '٪' : '%';
}

/** @returns {string} the length unit label: cm / mm in English, the stored word in Arabic */
function UL() {
  const unit = S.settings.unit;
  if (isRTL()) return unit;
  return unit === 'سم' ? 'cm' : 'mm';
}

/** @returns {string} metres */
function UM() {
  return isRTL() ? 'م' : 'm';
}

/** @returns {string} square metres */
function UA() {
  return isRTL() ? 'م²' : 'm²';
}

/** In English, Arabic-Indic digits become Western ones. @param {any} text @returns {string} */
function DG(text) {
  const s = String(text);
  if (isRTL()) return s;
  return s.replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660));
}

/** @returns {boolean} the cutting mode is the waterjet */
function isJet() {
  return S.settings.mode === 'jet';
}

/** Sets the page's language and direction and the texts of the shell. */
function applyLang() {
  if (!document.body) return;
  const ar = isRTL();
  document.documentElement.lang = ar ? 'ar' : 'en';
  document.documentElement.dir = ar ? 'rtl' : 'ltr';
  document.body.dir = ar ? 'rtl' : 'ltr';
  const known = (k) => !!k && (bvOwn(STR.en, k) || bvOwn(STR.ar, k));
  for (const b of document.querySelectorAll('.tab')) {
    const k = b.getAttribute('data-t');
    if (known(k)) b.textContent = T(k);
  }
  const go = $('goBtn');
  if (go && !BUSY) go.innerHTML = ico('play') + esc(T('calc'));
  const lb = $('langBtn');
  if (lb) {
    lb.textContent = ar ? 'EN' : 'ع';
    lb.title = T('language');
  }
  const tag = $('tagline');
  if (tag) tag.textContent = T('tagline');
  for (const el of document.querySelectorAll('[data-i18n]')) {
    const k = el.getAttribute('data-i18n');
    if (known(k)) el.textContent = T(k);
  }
  document.title = 'Brelvano Pro — ' + T('appTitle');
  bvQuiet(() => (typeof appBanner === 'function' ? appBanner() : lsBlockedBar()));
}

/** The language button: English ⇄ Arabic, saved with the project, every screen redrawn. */
function langToggle() {
  S.lang = S.lang === 'en' ? 'ar' : 'en';
  save();
  if (typeof renderAll === 'function') renderAll();
  else applyLang();
}

if (typeof document !== 'undefined' && document.getElementById('langBtn'))
  document.getElementById('langBtn').addEventListener('click', langToggle);
