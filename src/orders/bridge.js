// How orders come onto the production board from the cutting side: the plan
// fields an order takes from the result, the production box under the
// result, the cutting-fee order on the customer's own slabs, the link the
// approval road writes after each stock save, opening an order's plan, and
// the replacement plan for broken pieces. The stock side of an approval
// always stands: a failed orders update puts the orders document back and
// says so, it never undoes stock.

/** Longest project text an order keeps as its plan. */
const ORD_PLAN_MAX = 400000;

/** A cutting-fee order being added; a second press meanwhile does nothing. */
let ORD_MANUAL_BUSY = false;

const ordR2 = (v) => Math.round(Number(v) * 100) / 100;

/** The orders document when the file is open, else null. */
function ordOpenDoc() {
  // A closed year or a customer file on screen is never written from here.
  if (stkSwapped()) return null;
  return ORD.status === 'ok' && ORD.data && !ORD.viewBk ? ORD.data : null;
}

/** The number shown for an order of the file (its workshop number first), else the raw number. */
function ordShownNo(ref) {
  const doc = ordOpenDoc();
  const o = doc ? OM().findOrder(doc, ref) : null;
  return o ? odNo(o) : String(ref || '');
}

/** The packed approval snapshot of the project; empty when too long or when packing fails. */
function ordPlanText() {
  try {
    const text = brelPack(apSnapshotState(S.order));
    return typeof text === 'string' && text.length <= ORD_PLAN_MAX ? text : '';
  } catch (e) {
    return '';
  }
}

/** Edge work of the project: treatment → quantity, only quantities above 0; empty when it fails. */
function ordWorks() {
  const out = {};
  try {
    for (const e of Object.values(edSummary().byTreat || {})) {
      const q = ordR2(e.qty);
      if (e && e.id && q > 0) out[e.id] = q;
    }
  } catch (e) {
    return {};
  }
  return out;
}

/**
 * What an order takes from the current result and project: its fields and
 * its plan (the project text and the figures the board plans with).
 * @returns {{fields: object, plan: {text: string, stats: object}}}
 */
function ordPlanFields() {
  const res = RESULT && !RESULT.error ? RESULT : null;
  const sel = S.stockSel || {};
  const doc = STOCK.status === 'ok' ? STOCK.data : null;
  const order = S.order || {};
  const rec = doc && order.ref ? STK().findOrderLog(doc, order.ref) : null;
  const own = (v, k) => (apTxt(v).trim() ? apTxt(v).trim() : rec && rec[k] ? String(rec[k]) : '');
  const sum = apOrderSummary();
  const mat = doc && sel.material_id ? (doc.materials || []).find((m) => m && m.id === sel.material_id) : null;
  const th = Number(sel.thickness) > 0 ? Number(sel.thickness) : null;
  let m2 = sum.m2;
  if (m2 === null || m2 === undefined) m2 = res && res.m ? ordR2(M2(res.m.used)) : 0;
  let cut = null;
  try {
    cut = res ? ordR2(ML(cutTotals(res).len)) : null;
  } catch (e) {
    cut = null;
  }
  return {
    fields: {
      customer: own(S.customer, 'customer'), shop_ref: own(S.shopRef, 'shop_ref'),
      material_id: mat ? mat.id : '', material_name: mat ? apMatName(mat.id) : apTxt(sum.material_name),
      thickness: th, m2, value: sum.total === undefined ? null : sum.total, works: ordWorks(),
      notes: apTxt(S.project), rsv_ref: apTxt(order.rsv),
    },
    plan: {
      text: res ? ordPlanText() : '',
      stats: {
        cut_m: cut, slabs: res ? (res.layouts || []).length : 0, kind: mat && mat.kind ? String(mat.kind) : null, thickness: th,
        machine: isJet() ? 'waterjet' : 'bridge_saw', pieces: apPlaced(),
      },
    },
  };
}

// ---- writes of the orders file from the cutting side ----

/**
 * One orders unit of the cutting side: a copy of the document, `fn(Orders,
 * doc)`, then the save unless fn answered false; any failure puts the copy
 * back and is shown as the link failure for `ref`. Never rejects.
 * @param {string} ref @param {(M: any, doc: any) => any} fn @returns {Promise<boolean>} whether the file was saved
 */
function ordLinkUnit(ref, fn) {
  return ordQueued(async () => {
    const doc = ordOpenDoc();
    if (!doc || !stockWritable()) return false;
    const M = OM();
    const snap = M.clone(doc);
    try {
      if ((await fn(M, doc)) === false) return false;
      await ordWrite();
      return true;
    } catch (e) {
      ordRevert(doc, snap);
      throw e;
    }
  }).then((saved) => {
    if (saved) ordRedraw();
    return saved;
  }, (e) => {
    ordRedraw();
    bvQuiet(() => say(TF('od_linkFailed', { ref: ordShownNo(ref), e: ordErrText(e) })));
    return false;
  });
}

/**
 * The orders side of an approval: a re-cut replacement plan records its
 * stock use on the order's last re-cut; any other plan finds or creates its
 * order under the same number, stores its plan and marks the link.
 * @param {object} ctx the record context @param {object|null} record the stock order record written
 * @returns {Promise<boolean>|null}
 */
function ordLinkApproval(ctx, record) {
  const ref = (ctx && ctx.ref) || (S.order && S.order.ref) || '';
  if (!ref || !ordOpenDoc() || !RESULT || RESULT.error) return null;
  const order = S.order || {};
  const device = odDevice();
  const status = ctx && ctx.status ? ctx.status : 'approved';
  if (order.recut) {
    const apr = order.approval || null;
    const used = apr ? { lots: apr.lots || {}, offcuts: apr.offcuts || [] } : apUsage();
    const id = (ctx.extra && ctx.extra.approval_id) || (apr && apr.id) || null;
    // The letter the stock record gave this very approval, so both files agree.
    const own = record && Array.isArray(record.recuts) ? record.recuts.find((e) => e && id && e.approval_id === id && e.sub) : null;
    const info = {
      approval_id: id, slabs: apSlabsOf(used.lots), offcuts: (used.offcuts || []).length,
      lots: Object.assign({}, used.lots), offcut_codes: (used.offcuts || []).slice(),
      pieces: JSON.parse(JSON.stringify(order.recut.pieces || [])),
    };
    return ordLinkUnit(ref, (M, doc) => {
      const sub = own ? own.sub : M.recutSubLabel(M.history(doc, ref).filter((r) => r.type === 'recut_stock').length + 1);
      if (!M.recutStock(doc, ref, Object.assign(info, { sub }), { device })) return false;
      return true;
    });
  }
  const got = ordPlanFields();
  return ordLinkUnit(ref, (M, doc) => {
    let o = M.findOrder(doc, ref);
    if (!o) o = M.createOrder(doc, got.fields, { ref, device });
    if (!o.archived_at && (status === 'approved' || !o.plan_stats)) M.setPlan(doc, ref, got.plan, { device });
    M.setLink(doc, ref, status, { device });
    return true;
  });
}

/** The link of an order in the file follows the stock record's state; saved only when it changed. */
function ordLinkState(ref, status) {
  if (!ref || !ordOpenDoc()) return null;
  return ordLinkUnit(ref, (M, doc) => (M.findOrder(doc, ref) ? M.setLink(doc, ref, status, { device: odDevice() }).changed : false));
}

/** The re-cut records of an undone approval are marked; the order's own link stays. */
function ordRecutUndone(ref, approvalId) {
  if (!ref || !approvalId || !ordOpenDoc()) return null;
  return ordLinkUnit(ref, (M, doc) => (M.findOrder(doc, ref) ? !!M.recutStockUndone(doc, ref, approvalId, { device: odDevice() }) : false));
}

/**
 * An order moved in from the stock file's records comes back to the board
 * with what its record tells: approved from a plan, it takes the approved
 * link and, when the record kept the project, that plan with its figures,
 * as an order approved after the orders file existed has. Runs on the
 * document of a commit, once the order is live again.
 * @param {any} M the orders module @param {any} doc @param {string} ref @param {object} ctx
 * @returns {boolean} whether the order took the link
 */
function ordLegacyLink(M, doc, ref, ctx) {
  const o = M.findOrder(doc, ref);
  if (!o || o.archived_at || !o.legacy || typeof o.legacy !== 'object' || (o.link && o.link.state)) return false;
  const sd = ordStockDoc();
  const rec = sd ? STK().findOrderLog(sd, ref) : null;
  // The stock file's record as it stands, else what it said when it moved in.
  if ((rec && rec.status ? rec.status : o.legacy.status) !== 'approved') return false;
  M.setLink(doc, ref, 'approved', ctx);
  if (rec && typeof o.plan !== 'string') {
    const text = typeof rec.snapshot === 'string' && rec.snapshot.length <= ORD_PLAN_MAX ? rec.snapshot : '';
    const mat = rec.material_id ? (sd.materials || []).find((m) => m && m.id === rec.material_id) : null;
    M.setPlan(doc, ref, {
      text,
      stats: { cut_m: null, slabs: rec.slabs, kind: mat && mat.kind ? String(mat.kind) : null, thickness: rec.thickness, machine: null, pieces: rec.pieces },
    }, ctx);
  }
  return true;
}

// The number of the project's order before the record can change it.
bvOn('record:before', 'orders', (ctx) => {
  if (ctx && typeof ctx === 'object') ctx.ref = S.order && S.order.ref ? String(S.order.ref) : '';
});

// Runs only once the stock change of that record is saved (the approval road
// holds the step until then); each action is guarded so it never breaks it.
bvOn('record:after', 'orders', (ctx, record) => {
  if (!ctx || !ordOpenDoc() || !stockWritable()) return;
  bvQuiet(() => {
    const st = ctx.status;
    if (st === 'approved') ordLinkApproval(ctx, record);
    else if (st === 'undone' && S.order && S.order.recut) ordRecutUndone(ctx.ref, ctx.extra && ctx.extra.undone_approval);
    else if (st === 'released' || st === 'undone') ordLinkState(ctx.ref, st);
  });
});

// ---- the production box under the result ----

/** The project's order in the orders file when its number is not stale, else null. */
function ordLinkedOrder() {
  const doc = ordOpenDoc();
  const o = S.order;
  if (!doc || !o || !o.ref || apRefStale(o)) return null;
  return OM().findOrder(doc, o.ref);
}

function ordBoxHtml() {
  const note = (key, cls) => '<div class="note' + (cls ? ' ' + cls : '') + '">' + esc(T(key)) + '</div>';
  let h = '<h3>' + esc(T('od_boxTitle')) + '</h3>';
  if (!ordOpenDoc()) return h + note('od_needOrdersFile');
  const linked = ordLinkedOrder();
  if (linked) {
    h += '<div class="note" style="color:#047857;background:#ECFDF5;padding:8px 10px;border-radius:8px">' +
      esc(TF('od_linked', { ref: odNo(linked) })) + '</div>';
    if (!linked.archived_at) h += '<div class="toolbar">' + fieldBtn('od-upd-plan', esc(T('od_updatePlan')), 'g') + '</div>';
    return h;
  }
  if (!apFromStock()) return h + note('od_manualToBoard') + '<div class="toolbar">' + fieldBtn('od-manual-add', esc(T('od_manualAdd')), '') + '</div>';
  return h + note('od_orderOnApprove');
}

bvOn('result', 'orders', () => {
  const v = $('v-result');
  const old = $('od-box');
  if (old) old.remove();
  if (!v || !RESULT || RESULT.error || !stockWritable()) return undefined;
  const box = document.createElement('div');
  box.id = 'od-box';
  box.className = 'box noprint';
  box.innerHTML = ordBoxHtml();
  v.appendChild(box);
  const upd = $('od-upd-plan');
  if (upd) upd.addEventListener('click', () => ordSaveFromResult());
  const add = $('od-manual-add');
  if (add) add.addEventListener('click', () => ordAddManual());
  return undefined;
});

/** After an order took the project's number: the project keeps it, the stock counter follows, the result is drawn. */
async function ordAfterNumber(ref) {
  save();
  await ordBumpStockCounter(ref);
  apRedraw();
}

/** Stores the current result as the plan of the project's order. @returns {Promise<boolean>} */
async function ordSaveFromResult() {
  if (!RESULT || RESULT.error || !ordOpenDoc() || !S.order || !S.order.ref) return false;
  const ref = S.order.ref;
  if (!OM().findOrder(ORD.data, ref)) return false;
  const plan = ordPlanFields().plan;
  const r = await ordCommit((M, doc) => M.setPlan(doc, ref, plan, { device: odDevice() }));
  if (r === null) return false;
  await ordAfterNumber(ref);
  // After the redraw, so the line stays on screen.
  bvQuiet(() => sayFlash(TF('od_planUpdated', { ref: ordShownNo(ref) })));
  return true;
}

/** The first enabled slab type's thickness above 0, else null. */
function ordSlabThickness() {
  const s = (S.sheets || []).find((x) => x && x.enabled !== false && Number(x.thickness) > 0);
  return s ? Number(s.thickness) : null;
}

/** A cutting-fee order on the customer's own slabs, straight onto the schedule. @returns {Promise<boolean>} */
async function ordAddManual() {
  if (ORD_MANUAL_BUSY) return false;
  if (!RESULT || RESULT.error || !ordOpenDoc() || !stockWritable()) return false;
  if (!apHasPlaced() || !apNeedCustomer() || !apUnplaced()) return false;
  ORD_MANUAL_BUSY = true;
  try {
    if (S.order && apRefStale(S.order)) {
      S.order.ref = '';
      delete S.order.fp;
      save();
    }
    if (apFromStock()) return false;
    if (S.order && S.order.ref && OM().findOrder(ORD.data, S.order.ref)) return false;
    const got = ordPlanFields();
    const fields = Object.assign({}, got.fields, { manual: '1' });
    if (!fields.material_name) fields.material_name = T('od_customerSlab');
    if (fields.thickness === null) fields.thickness = ordSlabThickness();
    const floor = ordStockFloor();
    const ref = await ordCommit((M, doc) => {
      const o = M.createOrder(doc, fields, { floor: floor === null ? undefined : floor, device: odDevice() });
      M.setPlan(doc, o.ref, got.plan, { device: odDevice() });
      return o.ref;
    });
    if (ref === null) return false;
    const order = apEnsureOrder();
    order.ref = ref;
    order.fp = apFingerprint();
    await ordAfterNumber(ref);
    bvQuiet(() => sayFlash(TF('od_manualAdded', { ref: ordShownNo(ref) })));
    return true;
  } finally {
    ORD_MANUAL_BUSY = false;
  }
}

// ---- opening an order's plan ----

/** Opens a plan text as the project, keeping this device's quotation logo. */
function ordOpenText(text) {
  return typeof text === 'string' && text !== '' && orOpenSnapshot(text, true);
}

/** The "Plan" button of the schedule and the week board. @param {string} ref @returns {Promise<boolean>} */
async function ordOpenPlan(ref) {
  const doc = ordOpenDoc();
  const o = doc ? OM().findOrder(doc, ref) : null;
  if (!o || typeof o.plan !== 'string' || !o.plan) return false;
  const no = odNo(o);
  if (!(await ask(TF('od_planOpenQ', { ref: no })))) return false;
  if (!ordOpenText(o.plan)) return false;
  if (S.order && typeof S.order === 'object') {
    S.order.ref = ref;
    save();
  }
  showTab('result');
  bvQuiet(() => sayFlash(TF('od_planOpened', { ref: no })));
  setTimeout(() => {
    if (BUSY) return;
    const go = $('goBtn');
    if (go) go.click();
  }, 60);
  return true;
}

/**
 * The replacement plan for the broken pieces of a re-cut: the order's plan
 * with only those pieces, approved on the same order once that very run has
 * a result. @param {string} ref @param {object[]} pieces @param {{type: string, code: string}|null} source
 * @returns {boolean}
 */
function ordRecutPlan(ref, pieces, source) {
  const doc = ordOpenDoc();
  const o = doc ? OM().findOrder(doc, ref) : null;
  if (!o || !ordOpenText(o.plan)) return false;
  const list = (pieces || []).map((p) => ({ label: apTxt(p.label), w: Number(p.w), h: Number(p.h), qty: Math.trunc(Number(p.qty)) }));
  S.pieces = list.map((p) => Object.assign(EMPTY(), { label: p.label, w: String(p.w), h: String(p.h), qty: String(p.qty) }));
  const at = new Date().toISOString();
  S.order = { ref, rsv: '', reserved: null, approval: null, recut: { of: ref, pieces: list, at } };
  if (apTxt(o.customer).trim()) S.customer = o.customer;
  if (apTxt(o.shop_ref).trim()) S.shopRef = o.shop_ref;
  bvQuiet(() => {
    if (scMode() !== 'stock') return;
    const sel = scEnsureSel();
    if (source && source.code) {
      if (o.material_id) sel.material_id = o.material_id;
      if (Number(o.thickness) > 0) sel.thickness = Number(o.thickness);
      if (source.type === 'offcut') {
        sel.offcuts = [source.code];
        sel.lots = {};
      } else {
        sel.lots = { [source.code]: 1 };
        sel.offcuts = [];
      }
    }
    scBuildSheets();
  });
  invalidate();
  save();
  bvQuiet(() => renderAll());
  bvQuiet(() => say(TF('od_recutPlan', { ref: odNo(o) })));
  showTab('result');
  calcThen(() => {
    const now = S.order;
    if (now && now.ref === ref && now.recut && now.recut.at === at) apStartApprove();
  });
  return true;
}
