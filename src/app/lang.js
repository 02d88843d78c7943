// Language: the two-language dictionary, coded errors and the language
// switch. English reads left to right, Arabic right to left; the choice is
// the project's `lang` and is saved with it. Every text a user sees comes
// from here; messages that report a failure carry a short code the workshop
// can read out to support.

// The core block: key → [English, Arabic].
const STR_CORE = {
  pieces: ['Parts', 'القطع'],
  sheets: ['Slabs', 'الألواح'],
  pricing: ['Pricing', 'التسعير'],
  quote: ['Quotation', 'عرض السعر'],
  stock: ['Stock', 'المخزون'],
  orders: ['Orders', 'الطلبيات'],
  settings: ['Settings', 'الإعدادات'],
  result: ['Result', 'النتيجة'],
  calc: ['Optimize', 'احسب التوزيع'],
  stop: ['Stop', 'إيقاف'],
  language: ['Language', 'اللغة'],
  appTitle: ['Workshop system', 'نظام الورشة'],
  tagline: ['Less waste · Cuts you can actually make · Works offline', 'أقلّ هدر · قصّ قابل للتنفيذ · بلا إنترنت'],
  building: ['Building patterns…', 'يبني الأنماط…'],
  yes: ['Yes', 'نعم'],
  cancel: ['Cancel', 'إلغاء'],
  close: ['Close', 'إغلاق'],
  ok: ['Apply', 'اعتماد'],
  back: ['Back', 'رجوع'],
  confirmT: ['Confirm', 'تأكيد'],
  copyAll: ['Copy all', 'نسخ الكل'],
  copied: ['Copied ✓', 'تم النسخ ✓'],
  saved: ['Saved', 'حُفظ'],
  errOccurred: ['An error occurred:', 'حدث خطأ:'],

  // Local storage and the saved project.
  storeFull: ['Data could not be saved — storage is full. Save the project to a file, and try a smaller logo in the quotation.',
    'تعذّر حفظ البيانات — مساحة التخزين ممتلئة. احفظ المشروع في ملف، وجرّب شعاراً أصغر في عرض السعر.'],
  storageBlocked: ['The browser blocks saving for this file — your work lasts this session only. Use the desktop program or save your project.',
    'المتصفح يمنع الحفظ لهذا الملف — عملك يبقى في هذه الجلسة فقط. استعمل برنامج سطح المكتب أو احفظ مشروعك.'],
  loadBadKept: ['The project saved on this device could not be read, so a new project was opened. A copy of the old one is kept as it was — contact support if you need it.',
    'تعذّرت قراءة المشروع المحفوظ على هذا الجهاز، ففُتح مشروع جديد. احتُفظ بنسخة من المشروع القديم كما هي — تواصل مع الدعم إن احتجت إليها.'],
  loadBadLost: ['The project saved on this device could not be read, so a new project was opened. Storage is full, so no copy of the old one could be kept.',
    'تعذّرت قراءة المشروع المحفوظ على هذا الجهاز، ففُتح مشروع جديد. مساحة التخزين ممتلئة، فلم يمكن الاحتفاظ بنسخة من المشروع القديم.'],

  // Saving generated files.
  dlFailT: ['Automatic download failed', 'تعذّر التنزيل التلقائي'],
  dlFailB: ['Copy the text below and save it yourself as', 'انسخ النص أدناه واحفظه بنفسك باسم'],

  // The project file.
  openProj: ['Open project', 'فتح مشروع'],
  fileProj: ['brelvano-project', 'مشروع-قص'],
  projCorrupt: ['The project file is damaged — it could not be opened.', 'ملف المشروع تالف — تعذّر فتحه.'],
  projNotOurs: ['This file is not a Brelvano project.', 'هذا الملف ليس مشروع Brelvano.'],
  projUnreadable: ['The file could not be read.', 'تعذّرت قراءة الملف.'],
  projOpened: ['Project opened.', 'فُتح المشروع.'],
  projBadShape: ['The project file holds data in a form this program cannot use — it was not opened, and the open project is unchanged.',
    'ملف المشروع يحوي بيانات بصيغة لا يستطيع البرنامج استخدامها — لم يُفتح، وبقي المشروع المفتوح كما هو.'],
  projTooBig: ['The project file is too large to open (more than {mb} million characters or {rows} rows).',
    'ملف المشروع أكبر من أن يُفتح (أكثر من {mb} مليون حرف أو {rows} صف).'],
};

/** The dictionary: the same keys in Arabic and English. */
const STR = { ar: {}, en: {} };
for (const k of Object.keys(STR_CORE)) {
  STR.en[k] = STR_CORE[k][0];
  STR.ar[k] = STR_CORE[k][1];
}

function bvOwn(o, k) {
  return Object.prototype.hasOwnProperty.call(o, k);
}

// A built page holds the Arabic side of most files' blocks packed
// (src/app/packed.js): their keys and English texts come in as the files
// load, their Arabic texts, as one table the build merged and checked, the
// first time STR.ar is read, so a start in English never unpacks them.
// BV_AR is the Arabic table itself; while packed texts wait, STR.ar is a
// getter that merges them first (BV_AR_LATER), and the unpacked table then
// becomes BV_AR, the texts held so far put in it: copying a table of
// thousands of keys into the one held would cost a start in Arabic several
// times more. BV_AR_STAND holds the keys a packed block would have filled
// but another file brought first: their words stand.
let BV_AR = STR.ar;
let BV_AR_LATER = null;
const BV_AR_STAND = new Set();

/** Both languages of a block hold the same keys. */
function bvStrSameKeys(en, ar) {
  for (const k of Object.keys(ar)) if (!bvOwn(en, k)) throw new Error('bvStr: ' + k + ' has Arabic but no English');
  for (const k of Object.keys(en)) if (!bvOwn(ar, k)) throw new Error('bvStr: ' + k + ' has English but no Arabic');
}

/** A key of `texts` already in `table` with another text is refused. */
function bvStrNoClash(table, texts) {
  for (const k of Object.keys(texts))
    if (bvOwn(table, k) && table[k] !== texts[k]) throw new Error('bvStr: ' + k + ' is already in STR with other texts');
}

/**
 * Adds a screen file's dictionary block while the page loads:
 * `bvStr({ar: {key: 'نص'}, en: {key: 'Text'}})`. Both languages must hold the
 * same keys; a key already in the dictionary may only come again with the
 * same texts (no file overrides another's words). In a built page `ar` may
 * be a number: the block's Arabic texts are in the packed table.
 * @param {{ar: Object<string,string>|number, en: Object<string,string>}} block
 */
function bvStr(block) {
  const en = (block && block.en) || {};
  if (block && typeof block.ar === 'number') return bvStrLater(en, []);
  const ar = (block && block.ar) || {};
  bvStrSameKeys(en, ar);
  bvStrNoClash(STR.en, en);
  bvStrNoClash(BV_AR, ar);
  Object.assign(BV_AR, ar);
  Object.assign(STR.en, en);
}

/**
 * A block whose Arabic texts are in the packed table: its English now, its
 * Arabic with the table when first read, but for the keys `stand`, whose
 * words another file brought first.
 * @param {Object<string,string>} en @param {string[]} stand
 */
function bvStrLater(en, stand) {
  bvStrNoClash(STR.en, en);
  if (!BV_AR_LATER) {
    BV_AR_LATER = true;
    Object.defineProperty(STR, 'ar', {
      get() {
        bvStrArabicNow();
        return BV_AR;
      },
      enumerable: true, configurable: true,
    });
  }
  for (const k of stand) BV_AR_STAND.add(k);
  Object.assign(STR.en, en);
}

/**
 * Adds the texts of a block whose keys are not in the dictionary yet; a key
 * that another file already brought keeps that file's words. The two
 * languages always hold the same keys, so the English table tells.
 * @param {{en: Object<string,string>, ar: Object<string,string>|number}} block
 */
function bvStrMissing(block) {
  const en = {};
  const stand = [];
  for (const k of Object.keys(block.en)) {
    if (!bvOwn(STR.en, k)) en[k] = block.en[k];
    else stand.push(k);
  }
  if (typeof block.ar === 'number') return bvStrLater(en, stand);
  const ar = {};
  for (const k of Object.keys(en)) ar[k] = block.ar[k];
  bvStr({ en, ar });
}

/**
 * The packed Arabic texts merged at once; STR.ar is plain again. The build
 * checked the table's blocks among themselves, so only the texts beside it
 * (the core table's, blocks given whole, blocks added since) are checked
 * here, and those stand where a block only filled missing keys.
 */
function bvStrArabicNow() {
  if (!BV_AR_LATER) return;
  BV_AR_LATER = null;
  Object.defineProperty(STR, 'ar', { value: BV_AR, writable: true, enumerable: true, configurable: true });
  const packed = bvDictArabic();
  for (const k of Object.keys(BV_AR))
    if (!BV_AR_STAND.has(k) && bvOwn(packed, k) && packed[k] !== BV_AR[k]) throw new Error('bvStr: ' + k + ' is already in STR with other texts');
  BV_AR = Object.assign(packed, BV_AR);
  STR.ar = BV_AR;
}

/**
 * Runs `then` once the texts of the language in use are there to read at
 * once: in Arabic, with packed texts waiting, after the engine has unpacked
 * them, which costs a start in Arabic far less than the script's inflater.
 * @param {function(): void} then
 */
function bvStrReadyThen(then) {
  if (!BV_AR_LATER || !isRTL() || typeof bvDictArabicSoon !== 'function') return then();
  bvDictArabicSoon().then(then);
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
 * A shown message with its short code ("…  [PJ-01]") when the key has one;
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
  return message + '  [' + code + ']';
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
