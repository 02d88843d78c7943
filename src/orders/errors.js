// Orders error texts: every refusal of the orders module reaches the
// workshop as one sentence in its language and a short OR code it can read
// out to support. Anything that is not an orders code is a stock-side
// failure (the file store, the adapters) and is told as the stock file tells
// it. These texts are only shown, never reported to the account server.

bvStr({
  en: {
    e_ORD_REF: 'Invalid order number.',
    e_ORD_REF_TAKEN: 'Order number already used — numbers are never reused.',
    e_ORD_NOT_FOUND: 'Order not found.',
    e_ORD_CUSTOMER: 'A customer name is required — no reservation, approval or cutting without a customer.',
    e_ORD_DATE: 'Invalid date.',
    e_ORD_NUMBER: 'Invalid number — no negative values.',
    e_ORD_ITEM_NAME: 'Write the name in Arabic or English — one is enough.',
    e_ORD_ITEM_NOT_FOUND: 'Item not found in the list.',
    e_ORD_CAPACITY: 'Daily capacity must be a positive number or empty.',
    e_ORD_REQUIREMENTS: 'The order cannot start before: {x}',
    e_ORD_STAGE_SKIP: 'An earlier stage has not started yet.',
    e_ORD_ARCHIVED: 'The order is archived — reactivate it first.',
    e_ORD_NOT_ARCHIVED: 'The order is not archived.',
    e_ORD_NOT_LINE: 'This stage is not a production line — it has no day.',
    e_ORD_STATUS: 'Invalid status.',
    e_ORD_LIST: 'Unknown list.',
    e_ORD_COUNTER: 'Order counter does not match the numbers.',
    e_ORD_NO_STOCK_MODULE: 'Stock module not loaded.',
    e_ORD_LOAD: 'Invalid load method.',
    e_ORD_RECUT_REASON: 'Choose a re-cut reason.',
    e_ORD_NO_CUT_LINE: 'No cutting column — in the advanced "Settings" set "Load from" of the cutting column to "Cutting — from m²".',
    e_ORD_NOT_CUT: 'Cutting has not started for this order — no re-cut before cutting.',
    e_ORD_ITEM_IN_USE: 'The item is used by orders — it cannot be deleted.',
    e_ORD_LINK_CANCELLED: 'This order\'s reservation was released or its approval undone — no cutting without deducted slabs. Reserve or approve it again with the "Plan" button in its row.',
    e_ORD_NOT_CANCELLABLE: 'Only an order whose reservation was released or whose approval was undone can be archived as cancelled — release the reservation or undo the approval first.',
    e_ORD_CANCELLED: 'The order is cancelled — no re-cut. Reactivate it from the archive, then reserve or approve it again.',
    e_ORD_STARTED: 'Cutting has started on this order — it cannot leave the schedule for the reservations.',
    e_ORD_LOCKED: 'Material and thickness are locked for an order that came from a plan — the stock was deducted on them.',
    od_fld_m2: 'Quantity m²',
    od_fld_value: 'Value',
    od_fld_thickness: 'Thickness',
    od_fld_works: 'Works',
  },
  ar: {
    e_ORD_REF: 'رقم الطلبية غير صالح.',
    e_ORD_REF_TAKEN: 'رقم الطلبية مستعمل — الأرقام لا تُعاد أبداً.',
    e_ORD_NOT_FOUND: 'الطلبية غير موجودة.',
    e_ORD_CUSTOMER: 'اسم الزبون مطلوب — لا حجز ولا اعتماد ولا قص بلا زبون.',
    e_ORD_DATE: 'تاريخ غير صالح.',
    e_ORD_NUMBER: 'رقم غير صالح — لا قيم سالبة.',
    e_ORD_ITEM_NAME: 'اكتب الاسم بالعربية أو الإنجليزية — يكفي واحد.',
    e_ORD_ITEM_NOT_FOUND: 'البند غير موجود في القائمة.',
    e_ORD_CAPACITY: 'الطاقة اليومية رقم موجب أو فارغة.',
    e_ORD_REQUIREMENTS: 'لا تبدأ الطلبية قبل: {x}',
    e_ORD_STAGE_SKIP: 'مرحلة سابقة لم تبدأ بعد.',
    e_ORD_ARCHIVED: 'الطلبية في الأرشيف — أعد تفعيلها أولاً.',
    e_ORD_NOT_ARCHIVED: 'الطلبية ليست في الأرشيف.',
    e_ORD_NOT_LINE: 'هذه المرحلة ليست خط إنتاج — لا يوم لها.',
    e_ORD_STATUS: 'حالة غير صالحة.',
    e_ORD_LIST: 'قائمة غير معروفة.',
    e_ORD_COUNTER: 'عدّاد الطلبيات لا يطابق الأرقام.',
    e_ORD_NO_STOCK_MODULE: 'وحدة المخزون غير محمّلة.',
    e_ORD_LOAD: 'طريقة حساب الحمل غير صالحة.',
    e_ORD_RECUT_REASON: 'اختر سبب إعادة القص.',
    e_ORD_NO_CUT_LINE: 'لا يوجد عمود قص — في «الإعدادات» المتقدمة اجعل «الحمل من» لعمود القص «القص — من م²».',
    e_ORD_NOT_CUT: 'لم يبدأ القص لهذه الطلبية — لا إعادة قص قبل القص.',
    e_ORD_ITEM_IN_USE: 'البند مستعمل في طلبيات — لا يمكن حذفه.',
    e_ORD_LINK_CANCELLED: 'حجز هذه الطلبية أُفرج عنه أو أُلغي اعتمادها — لا قص بلا ألواح مخصومة. احجزها أو اعتمدها من جديد بزر «الخطة» في صفّها.',
    e_ORD_NOT_CANCELLABLE: 'لا تُؤرشف كملغاة إلا طلبية أُفرج عن حجزها أو أُلغي اعتمادها — أفرج عن الحجز أو ألغِ الاعتماد أولاً.',
    e_ORD_CANCELLED: 'الطلبية ملغاة — لا إعادة قص. أعد تفعيلها من الأرشيف ثم احجزها أو اعتمدها من جديد.',
    e_ORD_STARTED: 'بدأ القص في هذه الطلبية — لا يمكن أن تخرج من الجدول إلى الحجوزات.',
    e_ORD_LOCKED: 'المادة والسماكة مقفلتان لطلبية جاءت من خطة — خُصم المخزون عليهما.',
    od_fld_m2: 'الكمية م²',
    od_fld_value: 'القيمة',
    od_fld_thickness: 'السماكة',
    od_fld_works: 'الأعمال',
  },
});

/** Orders code → short code. */
const ERRC_ORD = Object.freeze({
  E_ORD_REF: 'OR-01', E_ORD_REF_TAKEN: 'OR-02', E_ORD_NOT_FOUND: 'OR-03', E_ORD_CUSTOMER: 'OR-04',
  E_ORD_DATE: 'OR-05', E_ORD_NUMBER: 'OR-06', E_ORD_ITEM_NAME: 'OR-07', E_ORD_ITEM_NOT_FOUND: 'OR-08',
  E_ORD_CAPACITY: 'OR-09', E_ORD_REQUIREMENTS: 'OR-10', E_ORD_STAGE_SKIP: 'OR-11', E_ORD_ARCHIVED: 'OR-12',
  E_ORD_NOT_ARCHIVED: 'OR-13', E_ORD_NOT_LINE: 'OR-14', E_ORD_STATUS: 'OR-15', E_ORD_LIST: 'OR-16',
  E_ORD_COUNTER: 'OR-17', E_ORD_NO_STOCK_MODULE: 'OR-18', E_ORD_LOAD: 'OR-19', E_ORD_RECUT_REASON: 'OR-20',
  E_ORD_NO_CUT_LINE: 'OR-21', E_ORD_NOT_CUT: 'OR-22', E_ORD_ITEM_IN_USE: 'OR-23', E_ORD_LINK_CANCELLED: 'OR-24',
  E_ORD_NOT_CANCELLABLE: 'OR-25', E_ORD_CANCELLED: 'OR-26', E_ORD_STARTED: 'OR-27', E_ORD_LOCKED: 'OR-28',
});

/** The code of anything thrown: its `code`, else a leading "E_…" of its message. */
function ordCodeOf(e) {
  if (e && typeof e.code === 'string' && e.code) return e.code;
  const m = e && typeof e.message === 'string' ? /^E_[A-Z0-9_]+/.exec(e.message) : null;
  return m ? m[0] : '';
}

/** The detail of a coded error: its `detail`, else what follows "CODE: " in its message. */
function ordDetailOf(e, code) {
  if (e && e.detail !== undefined && e.detail !== null) return String(e.detail);
  const msg = e && typeof e.message === 'string' ? e.message : '';
  return code && msg.startsWith(code + ': ') ? msg.slice(code.length + 2) : '';
}

/** A list item's name in the interface language, the other one when it is empty; the id when unknown. */
function ordItemName(list, id) {
  const doc = typeof ORD !== 'undefined' && ORD && ORD.data ? ORD.data : null;
  const items = doc && Array.isArray(doc[list]) ? doc[list] : [];
  const it = items.find((x) => x && x.id === id);
  if (!it) return String(id);
  const ar = String(it.name_ar || '').trim();
  const en = String(it.name_en || '').trim();
  return (isRTL() ? ar || en : en || ar) || String(id);
}

/** A stock treatment's name in the interface language, or null when the stock file does not know it. */
function ordTreatmentName(id) {
  const doc = typeof STOCK !== 'undefined' && STOCK && STOCK.status === 'ok' ? STOCK.data : null;
  const t = doc && Array.isArray(doc.treatments) ? doc.treatments.find((x) => x && x.id === id) : null;
  if (!t) return null;
  const ar = String(t.name_ar || '').trim();
  const en = String(t.name_en || '').trim();
  return (isRTL() ? ar || en : en || ar) || null;
}

/**
 * The sentence shown for a failed orders action, with its short code.
 * @param {any} error @returns {string}
 */
function ordErrText(error) {
  const code = ordCodeOf(error);
  if (!bvOwn(ERRC_ORD, code)) return stockErrText(error);
  try {
    const detail = ordDetailOf(error, code);
    let text = T('e_' + code.replace(/^E_/, ''));
    if (code === 'E_ORD_REQUIREMENTS') {
      const names = detail.split(',').map((s) => s.trim()).filter(Boolean).map((id) => ordItemName('requirements', id));
      text = fill(text, { x: names.join(' · ') });
    } else if (code === 'E_ORD_NUMBER') {
      if (['m2', 'value', 'thickness'].includes(detail)) text += ' — ' + T('od_fld_' + detail);
      else if (detail.startsWith('works:')) {
        const name = ordTreatmentName(detail.slice('works:'.length));
        text += ' — ' + T('od_fld_works') + (name ? ' · ' + name : '');
      }
    }
    return text + codeTail(ERRC_ORD[code]);
  } catch (e) {
    return fill(T('e_generic'), { c: ERRC_ORD[code] });
  }
}

/** @returns {'desktop'|'cap'|'web'} the environment kind written into history rows */
function odDevice() {
  return envKind();
}
