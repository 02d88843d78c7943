// Deleting an order for good behind the manager code, from the order form,
// the archive details and the stock tab's orders log. The stock side goes
// first (its approvals reversed, its reservation released, its record
// dropped), then the orders file; an order missing from stock counts as
// nothing to undo, so a second press finishes a deletion that stopped
// half-way. Never while the orders file exists but is not open: the slabs
// would go back to stock while the order stayed on the board.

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
      const code = bvErrCode(e);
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
