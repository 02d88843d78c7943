// Stock error texts: every refusal of the stock module, the file store and
// the storage adapters reaches the workshop as one sentence in its language
// and a short code it can read out to support. No internal code is shown
// bare. These codes are only shown, never reported to the account server.

bvStr({
  en: {
    e_LOT_QTY: 'Slab count must be a positive number.',
    e_QTY_POSITIVE: 'Quantity must be positive.',
    e_QTY_INT: 'Quantity must be a whole number.',
    e_NEGATIVE: 'The result would be negative — rejected.',
    e_NEGATIVE_AVAILABLE: 'Not enough available.',
    e_NEGATIVE_RESERVED: 'Not enough reserved.',
    e_NEGATIVE_CONSUMED: 'Not enough consumed.',
    e_NEGATIVE_TOTAL: 'Not enough in total.',
    e_MATERIAL_NAME: 'Material name is required — missing: {f}',
    e_MATERIAL_CODE: 'Material code is not valid — it must be a Latin letter followed by 1 to 9 Latin letters or digits.',
    e_MATERIAL_CODE_TAKEN: 'Material code is already used.',
    e_DANGLING_MATERIAL: 'Material still has batches — delete them first.',
    e_DUPLICATE_CODE: 'Code is already used.',
    e_OFFCUT_STATUS: 'Offcut status is not valid.',
    e_OFFCUT_TRANSITION: 'That offcut status change is not allowed.',
    e_OFFCUT_BELOW_MINIMUM: 'Offcut is below the allowed minimum.',
    e_APPROVAL_NOT_FOUND: 'Approval not found.',
    e_ALREADY_UNDONE: 'This approval was already undone.',
    e_UNDO_BLOCKED_OFFCUT: 'Cannot undo: an offcut was consumed after approval.',
    e_ORDER_NOT_FOUND: 'Order not found.',
    e_REASON_REQUIRED: 'A reason is required.',
    e_FIELD_LOCKED: 'This field is locked.',
    e_TREATMENT_MINUTES: 'Minutes per unit must be a non-negative number or empty.',
    e_RSV_REF: 'Reservation reference is not valid.',
    e_RSV_STATUS: 'Reservation status is not valid.',
    e_LOT_SIZE_MAX: 'Lot size is not plausible: the limit is 10 m for length and width and 30 cm for thickness.',
    e_SCHEMA: 'The stock file format does not match this version of the app.',
    e_LEDGER_HASH: 'The ledger seal does not match its content.',
    e_LEDGER_SEAL: 'The ledger seal is missing or damaged.',
    e_LEDGER_SEQUENCE: 'The ledger sequence is broken.',
    e_MISSING_META: 'Stock file metadata is missing.',
    e_MISSING_ARRAY: 'A section is missing from the stock file.',
    e_MISSING_COUNTERS: 'Stock file counters are missing.',
    e_NOT_OBJECT: 'Stock file content is not valid.',
    e_BYTE_CORRUPT: 'The stock file is corrupt.',
    e_CIPHER_CORRUPT: 'The stock file could not be decrypted.',
    e_WRITE_VERIFY: 'Verification after saving failed — the file was not written correctly.',
    e_BACKUP_CORRUPT: 'The backup is corrupt.',
    e_BACKUP_VERIFY: 'The backup could not be verified.',
    e_READ: 'The file could not be read — it was not touched or overwritten. Close whatever may be using it (OneDrive sync · antivirus), then try again.',
    e_READ_ONLY: 'The file cannot be written on this device now — a read-only device (Android · browser), or the live file has not been read yet so nothing is written over it. Nothing changed.',
    e_NO_DATA: 'No file is open to save — open or create it first.',
    e_YEAR_SOURCE: 'The stock and orders files could not be read for the year archive — nothing was closed.',
    e_YEAR_VERIFY: 'The year archive did not read back as written — nothing was closed and both files are as they were. Try again.',
    e_IMPORT_INVALID: 'The import file is not valid.',
    e_IMPORT_NOT_CONFIRMED: 'The import was not confirmed.',
    e_ENCODE_INVALID: 'The file could not be encoded.',
    e_APPROVAL_IRREVERSIBLE: 'This approval cannot be undone.',
    e_BACKUP_NAME: 'Backup name is not valid.',
    e_BASIS: 'Calculation basis is not valid.',
    e_CODE_KIND: 'Code does not match the item kind.',
    e_ITEM_NOT_FOUND: 'Item not found.',
    e_ITEM_TYPE: 'Item type is not valid.',
    e_KIND_BUILTIN: 'Built-in kind cannot be deleted.',
    e_KIND_DUPLICATE: 'This kind already exists.',
    e_KIND_ID: 'Kind id is not valid.',
    e_KIND_IN_USE: 'Kind is used by materials — it cannot be deleted.',
    e_KIND_NAME: 'Kind name is required in Arabic and English.',
    e_LOT_DUPLICATE: 'This batch already exists.',
    e_LOT_MATERIAL: 'The batch does not belong to this material.',
    e_LOT_PRICE_BASIS: 'Batch price basis is not valid.',
    e_LOT_SIZE: 'Slab size is not valid.',
    e_LOT_THICKNESS: 'Slab thickness is not valid.',
    e_MATERIAL_DUPLICATE: 'This material already exists.',
    e_MATERIAL_KIND: 'Material kind is not valid.',
    e_MATERIAL_THICKNESS: 'Material thickness is not valid.',
    e_MOVE_TYPE: 'Movement type is not valid.',
    e_MOVE_TYPE_ITEM: 'Movement type does not fit this item.',
    e_HARD_RESERVED: 'On hand is less than what is reserved for orders — release the reservation first, then correct.',
    e_HARD_REASON: 'Choose a reason; with "other" write a note.',
    e_HARD_NOCHANGE: 'Same count — nothing to correct.',
    e_OFFCUT_DUPLICATE: 'This offcut is already recorded.',
    e_OFFCUT_LARGER_THAN_SLAB: 'Offcut is larger than the slab itself.',
    e_OFFCUT_LOT_MATERIAL: 'Offcut does not match the batch material.',
    e_OFFCUT_LOT_NOT_FOUND: "The offcut's batch was not found.",
    e_OFFCUT_LOT_THICKNESS: 'Offcut does not match the batch thickness.',
    e_OFFCUT_MATERIAL: 'Offcut material is not valid.',
    e_OFFCUT_SIZE: 'Offcut size is not valid.',
    e_OFFCUT_TARGET_STATUS: 'The offcut cannot move to this status.',
    e_OFFCUT_THICKNESS: 'Offcut thickness is not valid.',
    e_ORDER_REF: 'Order reference is not valid.',
    e_SPEED_MACHINE: 'Machine is not valid in the speed table.',
    e_SPEED_THICKNESS: 'Thickness is not valid in the speed table.',
    e_SPEED_VALUE: 'Speed value is not valid.',
    e_TREATMENT_NAME: 'Treatment name is required.',
    e_TREATMENT_STRIP_WIDTH: 'Treatment strip width is not valid.',
    e_UNCONSUME_SPLIT: 'Cannot undo a consumption that was split afterwards.',
    e_DISK_FULL: 'The disk is full — nothing was written; free some space and try again.',
    e_BACKUP_NAME_TAKEN: 'No free name could be found for the backup — nothing was written. Try again; if this repeats, give support this code.',
    e_HOST_FS: "The program's file service is not available, so the stock file cannot be opened or saved — nothing was written. Restart the program; if this repeats, give support this code.",
    e_generic: 'The operation failed. Try again, and if it repeats give support this code: {c}',
    e_fld_ar: 'Arabic name',
    e_fld_en: 'English name',
  },
  ar: {
    e_LOT_QTY: 'عدد الألواح يجب أن يكون رقماً موجباً.',
    e_QTY_POSITIVE: 'الكمية يجب أن تكون موجبة.',
    e_QTY_INT: 'الكمية يجب أن تكون عدداً صحيحاً.',
    e_NEGATIVE: 'النتيجة ستكون سالبة — رُفضت العملية.',
    e_NEGATIVE_AVAILABLE: 'المتاح لا يكفي.',
    e_NEGATIVE_RESERVED: 'المحجوز لا يكفي.',
    e_NEGATIVE_CONSUMED: 'المستهلك لا يكفي.',
    e_NEGATIVE_TOTAL: 'الإجمالي لا يكفي.',
    e_MATERIAL_NAME: 'اسم المادة مطلوب — الناقص: {f}',
    e_MATERIAL_CODE: 'رمز المادة غير صالح — يجب أن يبدأ بحرف لاتيني يليه من 1 إلى 9 أحرف لاتينية أو أرقام.',
    e_MATERIAL_CODE_TAKEN: 'رمز المادة مستعمل من قبل.',
    e_DANGLING_MATERIAL: 'ما زالت للمادة دفعات — احذفها أولاً.',
    e_DUPLICATE_CODE: 'الرمز مستعمل من قبل.',
    e_OFFCUT_STATUS: 'حالة البقايا غير صالحة.',
    e_OFFCUT_TRANSITION: 'هذا التغيير في حالة البقايا غير مسموح.',
    e_OFFCUT_BELOW_MINIMUM: 'البقايا أصغر من الحدّ الأدنى المسموح.',
    e_APPROVAL_NOT_FOUND: 'الاعتماد غير موجود.',
    e_ALREADY_UNDONE: 'هذا الاعتماد أُلغي من قبل.',
    e_UNDO_BLOCKED_OFFCUT: 'لا يمكن الإلغاء: استُهلكت بقايا بعد الاعتماد.',
    e_ORDER_NOT_FOUND: 'الطلبية غير موجودة.',
    e_REASON_REQUIRED: 'السبب مطلوب.',
    e_FIELD_LOCKED: 'هذا الحقل مقفل.',
    e_TREATMENT_MINUTES: 'الدقائق لكل وحدة يجب أن تكون رقماً غير سالب أو فارغة.',
    e_RSV_REF: 'رقم الحجز غير صالح.',
    e_RSV_STATUS: 'حالة الحجز غير صالحة.',
    e_LOT_SIZE_MAX: 'مقاس الدفعة غير معقول: الحدّ 10 م للطول والعرض و30 سم للسماكة.',
    e_SCHEMA: 'صيغة ملف المخزون لا تطابق هذا الإصدار من البرنامج.',
    e_LEDGER_HASH: 'ختم السجل لا يطابق محتواه.',
    e_LEDGER_SEAL: 'ختم السجل مفقود أو تالف.',
    e_LEDGER_SEQUENCE: 'تسلسل السجل مكسور.',
    e_MISSING_META: 'بيانات تعريف ملف المخزون مفقودة.',
    e_MISSING_ARRAY: 'قسم مفقود من ملف المخزون.',
    e_MISSING_COUNTERS: 'عدّادات ملف المخزون مفقودة.',
    e_NOT_OBJECT: 'محتوى ملف المخزون غير صالح.',
    e_BYTE_CORRUPT: 'ملف المخزون تالف.',
    e_CIPHER_CORRUPT: 'تعذّر فكّ تشفير ملف المخزون.',
    e_WRITE_VERIFY: 'فشل التحقق بعد الحفظ — لم يُكتب الملف كما يجب.',
    e_BACKUP_CORRUPT: 'النسخة الاحتياطية تالفة.',
    e_BACKUP_VERIFY: 'تعذّر التحقق من النسخة الاحتياطية.',
    e_READ: 'تعذّرت قراءة الملف — لم يُلمس ولم يُكتب فوقه. أغلق ما قد يستعمله (مزامنة OneDrive · مضاد الفيروسات) ثم حاول مجدداً.',
    e_READ_ONLY: 'لا يمكن الكتابة في الملف على هذا الجهاز الآن — جهاز للقراءة فقط (أندرويد · متصفح)، أو أن الملف الحيّ لم يُقرأ بعد فلا يُكتب فوقه شيء. لم يتغيّر شيء.',
    e_NO_DATA: 'لا يوجد ملف مفتوح للحفظ — افتحه أو أنشئه أولاً.',
    e_YEAR_SOURCE: 'تعذّرت قراءة ملفَي المخزون والطلبيات لأرشيف السنة — لم يُقفل شيء.',
    e_YEAR_VERIFY: 'لم يُقرأ أرشيف السنة كما كُتب — لم يُقفل شيء وبقي الملفان كما كانا. حاول مجدداً.',
    e_IMPORT_INVALID: 'ملف الاستيراد غير صالح.',
    e_IMPORT_NOT_CONFIRMED: 'لم يُؤكَّد الاستيراد.',
    e_ENCODE_INVALID: 'تعذّر ترميز الملف.',
    e_APPROVAL_IRREVERSIBLE: 'لا يمكن إلغاء هذا الاعتماد.',
    e_BACKUP_NAME: 'اسم النسخة الاحتياطية غير صالح.',
    e_BASIS: 'أساس الحساب غير صالح.',
    e_CODE_KIND: 'الرمز لا يطابق نوع الصنف.',
    e_ITEM_NOT_FOUND: 'الصنف غير موجود.',
    e_ITEM_TYPE: 'نوع الصنف غير صالح.',
    e_KIND_BUILTIN: 'لا يمكن حذف نوع مدمج.',
    e_KIND_DUPLICATE: 'هذا النوع موجود من قبل.',
    e_KIND_ID: 'معرّف النوع غير صالح.',
    e_KIND_IN_USE: 'النوع مستعمل في مواد — لا يمكن حذفه.',
    e_KIND_NAME: 'اسم النوع مطلوب بالعربية والإنجليزية.',
    e_LOT_DUPLICATE: 'هذه الدفعة موجودة من قبل.',
    e_LOT_MATERIAL: 'الدفعة لا تخص هذه المادة.',
    e_LOT_PRICE_BASIS: 'أساس سعر الدفعة غير صالح.',
    e_LOT_SIZE: 'مقاس اللوح غير صالح.',
    e_LOT_THICKNESS: 'سماكة اللوح غير صالحة.',
    e_MATERIAL_DUPLICATE: 'هذه المادة موجودة من قبل.',
    e_MATERIAL_KIND: 'نوع المادة غير صالح.',
    e_MATERIAL_THICKNESS: 'سماكة المادة غير صالحة.',
    e_MOVE_TYPE: 'نوع الحركة غير صالح.',
    e_MOVE_TYPE_ITEM: 'نوع الحركة لا يناسب هذا الصنف.',
    e_HARD_RESERVED: 'الموجود أقل مما هو محجوز للطلبيات — حرّر الحجز أولاً ثم صحّح.',
    e_HARD_REASON: 'اختر سبباً؛ ومع "أخرى" اكتب ملاحظة.',
    e_HARD_NOCHANGE: 'العدد نفسه — لا شيء للتصحيح.',
    e_OFFCUT_DUPLICATE: 'هذه البقايا مسجّلة من قبل.',
    e_OFFCUT_LARGER_THAN_SLAB: 'البقايا أكبر من اللوح نفسه.',
    e_OFFCUT_LOT_MATERIAL: 'البقايا لا تطابق مادة الدفعة.',
    e_OFFCUT_LOT_NOT_FOUND: 'دفعة البقايا غير موجودة.',
    e_OFFCUT_LOT_THICKNESS: 'البقايا لا تطابق سماكة الدفعة.',
    e_OFFCUT_MATERIAL: 'مادة البقايا غير صالحة.',
    e_OFFCUT_SIZE: 'مقاس البقايا غير صالح.',
    e_OFFCUT_TARGET_STATUS: 'لا يمكن نقل البقايا إلى هذه الحالة.',
    e_OFFCUT_THICKNESS: 'سماكة البقايا غير صالحة.',
    e_ORDER_REF: 'رقم الطلبية غير صالح.',
    e_SPEED_MACHINE: 'الآلة غير صالحة في جدول السرعات.',
    e_SPEED_THICKNESS: 'السماكة غير صالحة في جدول السرعات.',
    e_SPEED_VALUE: 'قيمة السرعة غير صالحة.',
    e_TREATMENT_NAME: 'اسم المعالجة مطلوب.',
    e_TREATMENT_STRIP_WIDTH: 'عرض شريط المعالجة غير صالح.',
    e_UNCONSUME_SPLIT: 'لا يمكن إلغاء استهلاك قُسّم بعد ذلك.',
    e_DISK_FULL: 'القرص ممتلئ — لم يُكتب شيء؛ أفرغ بعض المساحة ثم حاول مجدداً.',
    e_BACKUP_NAME_TAKEN: 'تعذّر إيجاد اسم شاغر للنسخة الاحتياطية — لم يُكتب شيء. حاول مجدداً، وإن تكرّر ذلك فأعطِ الدعم هذا الرمز.',
    e_HOST_FS: 'خدمة الملفات في البرنامج غير متاحة، فلا يمكن فتح ملف المخزون ولا حفظه — لم يُكتب شيء. أعد تشغيل البرنامج؛ وإن تكرّر ذلك فأعطِ الدعم هذا الرمز.',
    e_generic: 'فشلت العملية. حاول مجدداً، وإن تكرّر ذلك فأعطِ الدعم هذا الرمز: {c}',
    e_fld_ar: 'الاسم بالعربية',
    e_fld_en: 'الاسم بالإنجليزية',
  },
});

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
