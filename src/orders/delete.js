// Deleting an order for good behind the manager code, from the order form,
// the archive details and the stock tab's orders log. The stock side goes
// first (its approvals reversed, its reservation released, its record
// dropped), then the orders file; an order missing from stock counts as
// nothing to undo, so a second press finishes a deletion that stopped
// half-way. Never while the orders file exists but is not open: the slabs
// would go back to stock while the order stayed on the board.

bvStr({
  en: {
    hd_qOrder: 'Delete order {ref} for good?\n· its reservation is released\n· its approval is reversed: slabs return to stock and the offcuts it created are scrapped\n· it leaves the schedule, the archive, the order records and the reports\n· its number is never reused',
    hd_blocked: 'Order {ref} cannot be deleted: an offcut its approval created was consumed in another order ({w}) — stock cannot be returned honestly. Nothing was deleted.',
    hd_halfDone: 'Order {ref} was removed from the stock file but not yet from the orders file — press “Delete” on it again to finish.',
    hd_doneOrder: 'Order {ref} deleted. Approvals reversed: {u} · released from reservation: {r}.',
    hd_ordNotOpen: 'Order {ref} was not deleted: the orders file is not open right now (damaged, unreadable or still loading), and deleting it from stock alone would leave it on the board. Open the orders file first, then delete. Nothing was changed.',
    yr_closedDelete: '{ref} was deleted, but it was approved in a closed year — its slabs do not return to stock. Add them as a purchase if needed.',
  },
  ar: {
    hd_qOrder: 'حذف الطلبية {ref} نهائياً؟\n· يُفرج عن حجزها\n· يُعكس اعتمادها: تعود الألواح إلى المخزون وتُتلف البواقي التي أنشأها\n· تخرج من الجدول والأرشيف وسجلّات الطلبيات والتقارير\n· لا يُعاد رقمها أبداً',
    hd_blocked: 'لا يمكن حذف الطلبية {ref}: باقٍ أنشأه اعتمادها استُهلك في طلبية أخرى ({w}) — لا يمكن إرجاع المخزون بأمانة. لم يُحذف شيء.',
    hd_halfDone: 'حُذفت الطلبية {ref} من ملف المخزون ولم تُحذف بعد من ملف الطلبيات — اضغط «احذف» عليها مرة أخرى لإتمام الحذف.',
    hd_doneOrder: 'حُذفت الطلبية {ref}. اعتمادات عُكست: {u} · أُفرج عنه من الحجز: {r}.',
    hd_ordNotOpen: 'لم تُحذف الطلبية {ref}: ملف الطلبيات غير مفتوح الآن (تالف أو تعذّرت قراءته أو ما زال يُحمَّل)، والحذف من المخزون وحده يتركها على اللوحة. افتح ملف الطلبيات أولاً ثم احذف. لم يتغيّر شيء.',
    yr_closedDelete: 'حُذفت {ref}، لكنها اعتُمدت في سنة مُقفلة — ألواحها لا تعود إلى المخزون. أضفها كشراء إن لزم.',
  },
});

/**
 * Whether the orders side can be worked now: 'open' (the file is on
 * screen), 'none' (there is no orders file at all) or 'closed' (the file
 * exists but is damaged, unreadable, shown from a backup or still loading).
 */
function hdOrdSide() {
  if (ORD.status === 'ok' && ORD.data && !ORD.viewBk) return 'open';
  if (ORD.status === 'none') return 'none';
  return 'closed';
}

/** The order was approved in a closed year: its slabs are not in this year's ledger. */
function hdClosedYearApproval(stock, ref) {
  if (!stock || !stock.meta || !stock.meta.opened_from) return false;
  const rec = (stock.orders || []).find((r) => r && r.ref === ref);
  if (!rec || rec.status !== 'approved') return false;
  return !(stock.movements || []).some((m) => m && m.order_ref === ref && m.approval_id && !/-UNDO$/.test(String(m.approval_id)));
}

/** Slabs and offcuts released by the stock side. */
function hdReleasedCount(res) {
  const rel = res && res.released ? res.released : {};
  const slabs = Object.values(rel.lots || {}).reduce((n, q) => n + (Number(q) || 0), 0);
  return slabs + (Array.isArray(rel.offcuts) ? rel.offcuts.length : 0);
}

/** The refusal of a deletion while the orders file is not open; true when refused. */
function hdRefuseClosed(ref) {
  if (hdOrdSide() !== 'closed') return false;
  bvQuiet(() => say(TF('hd_ordNotOpen', { ref })));
  return true;
}

/**
 * Deletes an order for good behind the manager code (writing devices only):
 * stock side first, then the orders file.
 * @param {string} ref @returns {Promise<boolean>} whether the order is gone from both files
 */
async function hdDeleteOrder(ref) {
  if (!stockWritable()) return false;
  // A file never read yet is read first: it may hold the order.
  if (ORD.status === 'idle') await ordLoad(true);
  if (hdRefuseClosed(ref)) return false;
  if (!(await hdAsk(TF('hd_qOrder', { ref }), {}))) return false;
  if (hdRefuseClosed(ref)) return false;

  const stock = ordStockDoc();
  const closedYear = hdClosedYearApproval(stock, ref);
  let res = null;
  if (stock) {
    const actor = stock.settings && stock.settings.actor_name ? String(stock.settings.actor_name) : '';
    try {
      res = await stockChange((Stock, doc) => Stock.deleteOrderWithStock(doc, ref, { device: odDevice(), actor, reason: 'hd_reason' }));
    } catch (e) {
      const code = ordCodeOf(e);
      if (code === 'E_UNDO_BLOCKED_OFFCUT') {
        bvQuiet(() => say(withCode(TF('hd_blocked', { ref, w: ordDetailOf(e, code) }), 'hd_blocked')));
        return false;
      }
      if (code !== 'E_ORDER_NOT_FOUND') {
        bvQuiet(() => say(T('stkErr') + ': ' + stockErrText(e)));
        return false;
      }
      res = null;
    }
  }

  if (hdOrdSide() === 'open' && OM().findOrder(ORD.data, ref)) {
    const ok = await ordCommit((M, d) => M.purgeOrder(d, ref, { device: odDevice() }));
    if (ok === null) {
      if (res) bvQuiet(() => say(TF('hd_halfDone', { ref })));
      hdRedrawAll();
      return false;
    }
  }

  if (S.order && typeof S.order === 'object' && S.order.ref === ref) {
    S.order = null;
    save();
  }
  ORD.form = null;
  ORD.open = null;
  const undone = res && Array.isArray(res.undone) && res.undone.length ? res.undone.join(' · ') : '—';
  bvQuiet(() => say(TF('hd_doneOrder', { ref, u: undone, r: hdReleasedCount(res) })));
  if (closedYear) bvQuiet(() => say(withCode(TF('yr_closedDelete', { ref }), 'yr_closedDelete')));
  hdRedrawAll();
  return true;
}

/** The orders tab, the stock tab and the result screen after a deletion. */
function hdRedrawAll() {
  ordRedraw();
  bvQuiet(() => stockRenderIfVisible());
  if (typeof RESULT !== 'undefined' && RESULT) bvQuiet(renderResult);
}

ORD_ACTS.delete = (el) => hdDeleteOrder(el.getAttribute('data-ref'));
