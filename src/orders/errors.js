// Orders error texts: every refusal of the orders module reaches the
// workshop as one sentence in its language and a short OR code it can read
// out to support. Anything that is not an orders code is a stock-side
// failure (the file store, the adapters) and is told as the stock file tells
// it. These texts are only shown, never reported to the account server.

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
  const code = bvErrCode(error);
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
