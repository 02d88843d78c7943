// Approval: the offcuts the plan leaves, a confirmation that shows exactly
// what will happen (the workshop may cut better or worse than the plan, so
// the offcuts can be edited), the execution that consumes the slabs and adds
// the new offcuts under one approval id, its undo behind the manager code,
// and the order box under every result that uses stock slabs.

const apR1 = (v) => Math.round(Number(v) * 10) / 10;

/** The stock file's offcut minimum in cm, larger side first. */
function apMin() {
  return skMinSize();
}

/** True when an offcut of l × w cm may enter stock. */
function apMeets(l, w) {
  const doc = STOCK.data;
  if (!doc) return false;
  return STK().offcutMeetsMinimum(doc, Number(l), Number(w));
}

/**
 * The offcuts the current result leaves, in cm, as rows of the confirmation.
 * Those below the stock minimum are left out unless the stock setting
 * hide_below_min is false.
 * @returns {object[]}
 */
function apPredictedOffcuts() {
  const res = RESULT;
  const doc = STOCK.data;
  if (!res || res.error || !doc) return [];
  const Stock = STK();
  const sel = S.stockSel || {};
  const selTh = Number(sel.thickness) > 0 ? Number(sel.thickness) : 2;
  const hideBelow = !(doc.settings && doc.settings.hide_below_min === false);
  const f = UF();
  const out = [];
  (res.layouts || []).forEach((L, i) => {
    const t = apTypeOf(L);
    const ref = t && t.stock_ref && t.stock_ref.code ? t.stock_ref : null;
    let sourceLot = null;
    if (ref && ref.kind === 'offcut') {
      const off = Stock.findOffcut(doc, ref.code);
      sourceLot = off && off.source_lot ? off.source_lot : null;
    } else if (ref) sourceLot = ref.code;
    const from = ref ? ref.code + ' #' + (L.sheet && L.sheet.no) : '#' + (i + 1);
    for (const r of L.free || []) {
      const a = apR1(Math.max(r.w, r.h) / f);
      const b = apR1(Math.min(r.w, r.h) / f);
      const keep = apMeets(a, b);
      if (!keep && hideBelow) continue;
      out.push({
        length: a, width: b, location: '', source_lot: sourceLot, from,
        material_id: (ref && ref.material_id) || sel.material_id || '', thickness: selTh, keep, edited: false,
      });
    }
  });
  return out;
}

/** An approval is off-plan when the team changed what the plan leaves. */
function apOffPlan(rows) {
  // A row below the stock minimum is never added, kept or not: not a change.
  return (rows || []).some((o) => o.edited || (!o.keep && apMeets(o.length, o.width)));
}

/** Opens the confirmation. @returns {Promise<boolean>} */
async function apStartApprove() {
  if (!RESULT || RESULT.error) return apSay('ap_needResult');
  if (!apHasPlaced()) return false;
  if (!apNeedCustomer() || !apUnplaced()) return false;
  // The number is shown only once the file holding its counter is saved.
  if (STOCK.status === 'ok' && STOCK.data && !(await apEnsureRef())) return false;
  AP.blocked = '';
  AP.stage = 'confirm';
  AP.offcuts = apPredictedOffcuts();
  AP.locAll = '';
  apRedraw();
  return true;
}

/**
 * Executes the approval: one approval id over every movement, the
 * reservation moved onto the order, what it held and the plan does not use
 * released, the kept offcuts added, the records written, one save. Any
 * failure puts the stock document and the project's order back.
 * @returns {Promise<boolean>}
 */
async function apExecute() {
  if (AP_BUSY) return false;
  AP_BUSY = true;
  try {
    if (!apNeedCustomer() || !apHasPlaced() || !apUnplaced()) return false;
    if (!(S.order && S.order.ref) && !(await apEnsureRef())) return false;
    if (!(await ask(T('ap_execQ')))) return false;
    const kept = JSON.parse(JSON.stringify(S.order));
    const rows = AP.offcuts.map((o) => Object.assign({}, o, { refused: '' }));
    AP.offcuts = rows;
    const usage = apUsage();
    let done;
    try {
      done = await apChange((Stock, doc) => apApply(Stock, doc, usage, rows));
    } catch (e) {
      S.order = kept;
      save();
      if (e && e.apRow) {
        const o = rows[e.apRow - 1];
        const text = TF('ap_offcutRefused', { n: e.apRow, l: o.length, w: o.width, why: stockErrText(e) });
        o.refused = text;
        say(text);
      } else say(e && e.code === '' ? e.message : apErrText(e));
      apRedraw();
      return false;
    }
    AP.stage = 'idle';
    AP.offcuts = [];
    apRedraw();
    bvQuiet(() => { renderSheets(); });
    say(TF('ap_done', { id: done.id, s: done.slabs, o: usage.offcuts.length, n: done.created.length }));
    return true;
  } finally {
    AP_BUSY = false;
  }
}

// The movements and records of one approval, inside the stock change.
function apApply(Stock, doc, usage, rows) {
  const order = S.order;
  const ref = order.ref;
  const actor = skActor() || undefined;
  const id = Stock.newApprovalId(doc);
  const owner = apRsvOwner(order);
  const rsv = order.reserved && typeof order.reserved === 'object' ? order.reserved : null;
  const via = !!rsv && !!owner && owner !== ref;
  const rLots = (rsv && rsv.lots) || {};
  const rOffs = (rsv && Array.isArray(rsv.offcuts)) ? rsv.offcuts : [];
  const reason = 'rsv_to_order:' + ref;
  const base = { approval_id: id, actor };
  let slabs = 0;
  for (const [code, n] of Object.entries(usage.lots)) {
    const lot = Stock.findLot(doc, code);
    const mine = lot ? Math.min(lot.qty_reserved || 0, Number(rLots[code]) || 0) : 0;
    const can = lot ? Stock.lotAvailable(lot) + mine : 0;
    if (can < n) throw bvErr('', TF('ap_short', { c: code, a: can, n }));
    if (via) {
      const back = Math.min(n, mine);
      if (back > 0) Stock.unreserve(doc, 'lot', code, back, { ...base, order_ref: owner, reason });
      Stock.consume(doc, 'lot', code, n, { ...base, order_ref: ref, from_reserved: 0 });
    } else {
      // Only this order's own slabs come out of the reservation: another
      // order's reservation on the same lot is never eaten.
      Stock.consume(doc, 'lot', code, n, { ...base, order_ref: ref, from_reserved: Math.min(n, lot.qty_reserved || 0, Number(rLots[code]) || 0) });
    }
    slabs += n;
  }
  const heldOffs = owner ? Stock.orderReservation(doc, owner).offcuts : [];
  for (const code of usage.offcuts) {
    const off = Stock.findOffcut(doc, code);
    const ours = !!off && off.status === 'reserved' && heldOffs.includes(code);
    // An offcut reserved for another order (or gone since the run) is not taken.
    if (!off || off.voided || !(off.status === 'available' || ours)) throw bvErr('', TF('ap_short', { c: code, a: 0, n: 1 }));
    if (via && ours && rOffs.includes(code)) Stock.unreserve(doc, 'offcut', code, 1, { ...base, order_ref: owner, reason });
    Stock.consume(doc, 'offcut', code, 1, { ...base, order_ref: ref });
  }
  if (rsv) {
    for (const [code, r] of Object.entries(rLots)) {
      const lot = Stock.findLot(doc, code);
      const q = lot ? Math.min(lot.qty_reserved || 0, (Number(r) || 0) - (usage.lots[code] || 0)) : 0;
      if (q > 0) Stock.unreserve(doc, 'lot', code, q, { ...base, order_ref: owner });
    }
    const stillHeld = Stock.orderReservation(doc, owner).offcuts;
    for (const code of rOffs) {
      if (usage.offcuts.includes(code) || !stillHeld.includes(code)) continue;
      Stock.unreserve(doc, 'offcut', code, 1, { ...base, order_ref: owner });
    }
  }
  const created = [];
  rows.forEach((o, i) => {
    if (!o.keep || !Stock.offcutMeetsMinimum(doc, o.length, o.width)) return;
    try {
      const rec = Stock.addOffcut(doc, {
        material_id: o.material_id, thickness: o.thickness, length: o.length, width: o.width,
        location: String(o.location || '').trim() || String(AP.locAll || '').trim(),
        source_lot: o.source_lot || undefined, source_order: ref,
      }, { order_ref: ref, approval_id: id, actor });
      created.push(rec.code);
    } catch (e) {
      // The row is named in the confirmation; the whole approval stays undone.
      if (e && typeof e === 'object') e.apRow = i + 1;
      throw e;
    }
  });
  const now = new Date().toISOString();
  const offPlan = apOffPlan(rows);
  order.approval = { id, at: now, lots: Object.assign({}, usage.lots), offcuts: usage.offcuts.slice(), created, offPlan, slabs };
  order.reserved = null;
  save();
  apOrderRecord('approved', { approval_id: id, created, offPlan, approved_at: now });
  if (via && order.rsv && order.rsv === owner) apRsvRecord('approved', { order_ref: ref, approval_id: id });
  return { id, slabs, created };
}

/** Undo of the project's approval behind the manager code. @returns {Promise<boolean>} */
async function apUndo() {
  if (AP_BUSY) return false;
  AP_BUSY = true;
  try {
    const order = S.order;
    const apr = order && order.approval;
    if (!apr || !apr.id) return false;
    const doc = STOCK.data;
    if (!doc) return apSay('ap_needStock');
    if (doc.meta && doc.meta.opened_from && !(doc.movements || []).some((m) => m && m.approval_id === apr.id))
      return apSay('yr_closedApproval');
    if (!(await hdAsk(T('ap_undoQ'), { title: 'ap_undoT', ok: 'ap_undo', danger: true }))) return false;
    const kept = JSON.parse(JSON.stringify(S.order));
    const owner = apRsvOwner(order);
    const fromRsv = !!order.rsv && order.rsv !== order.ref;
    let back = null;
    try {
      await apChange((Stock, d) => {
        const made = Stock.undoApproval(d, apr.id, { actor: skActor() || undefined });
        const got = Stock.undoneReservation(made, owner);
        back = Object.keys(got.lots).length || got.offcuts.length ? got : null;
        S.order.reserved = back ? { at: new Date().toISOString(), lots: got.lots, offcuts: got.offcuts } : null;
        S.order.approval = null;
        save();
        apOrderRecord('undone', { approval_id: null, offcuts_created: [], off_plan: false, undone_approval: apr.id });
        if (back && fromRsv) apRsvRecord('open', { undone_order: order.ref, order_ref: null, approval_id: null });
      });
    } catch (e) {
      S.order = kept;
      save();
      const code = e && e.code;
      if (code === 'E_ALREADY_UNDONE') {
        S.order.approval = null;
        save();
        apRedraw();
        return apSay('ap_alreadyUndone');
      }
      if (code === 'E_UNDO_BLOCKED_OFFCUT') say(withCode(TF('ap_undoBlocked', { w: e.detail || '' }), 'ap_undoBlocked'));
      else say(apErrText(e));
      apRedraw();
      return false;
    }
    AP.stage = 'idle';
    apRedraw();
    bvQuiet(() => { renderSheets(); });
    const n = { s: Number(apr.slabs) || 0, o: (apr.offcuts || []).length, n: (apr.created || []).length };
    if (back) {
      say(T('ap_undone') + ' ' + TF('ap_undoDetail', n) + (fromRsv ? ' ' + TF('ap_rsvBack', { ref: order.rsv }) : ''));
      if (await ask(T('ap_releaseAfterQ'))) await apReleaseInner(true);
    } else say(T('ap_undoneFree') + ' ' + TF('ap_undoDetailFree', n));
    return true;
  } finally {
    AP_BUSY = false;
  }
}

/** The presence of the project's reservation follows the ledger. @param {object} order */
function apSyncReserved(order) {
  const o = order;
  if (!o || o.approval || !STOCK.data) return;
  const owner = apRsvOwner(o);
  if (!owner) return;
  const doc = STOCK.data;
  const held = STK().orderReservation(doc, owner);
  const has = Object.keys(held.lots).length > 0 || held.offcuts.length > 0;
  if (has && !o.reserved) {
    let at = null;
    for (const m of doc.movements || []) if (m && m.type === 'reserve' && m.order_ref === owner) at = m.datetime;
    o.reserved = { at: at || new Date().toISOString(), lots: held.lots, offcuts: held.offcuts };
    save();
  } else if (!has && o.reserved) {
    o.reserved = null;
    save();
  }
}

// ---- the order box --------------------------------------------------------

const apB = (text) => '<b>' + text + '</b>';
const apCode = (text) => '<code dir="ltr">' + esc(text) + '</code>';
const apNote = (html, fg, bg, extra) => '<div class="ap-note" style="margin:8px 0;padding:10px 12px;border-radius:8px;color:' + fg +
  ';background:' + bg + ';border:1px solid ' + fg + '33' + (extra || '') + '">' + html + '</div>';
const AP_GREEN = ['#047857', '#ECFDF5'];
const AP_BLUE = ['#075985', '#E0F2FE'];
const AP_AMBER = ['#92400E', '#FEF3C7'];
const AP_RED = ['#B91C1C', '#FEF2F2'];

function apItemLine(type, code, tail) {
  const doc = STOCK.data || {};
  const list = type === 'lot' ? doc.lots : doc.offcuts;
  const it = (list || []).find((x) => x && x.code === code);
  const mat = it ? esc(apMatName(it.material_id)) + ' · <bdi>' + esc(it.thickness) + ' ' + esc(T('ap_cm')) + '</bdi>' : '';
  const size = it ? ltr(it.length + '×' + it.width) : '';
  return '<li>' + apCode(code) + ' · ' + mat + ' · ' + size + ' ← ' + tail + '</li>';
}

/** The confirmation's markup. */
function apConfirmHtml() {
  const usage = apUsage();
  const min = apMin();
  const rows = AP.offcuts;
  const deduct = Object.entries(usage.lots).map(([c, n]) => apItemLine('lot', c, apB(esc(TF('ap_slabsN', { n })))))
    .concat(usage.offcuts.map((c) => apItemLine('offcut', c, esc(T('ap_wholeOffcut'))))).join('');
  const adding = rows.filter((o) => o.keep && apMeets(o.length, o.width)).length;
  const cm = ' (' + esc(T('ap_cm')) + ')';
  let table = '<p class="ap-none">' + esc(T('ap_noOffcuts')) + '</p>';
  if (rows.length) {
    const body = rows.map((o, i) => {
      const below = !apMeets(o.length, o.width);
      const from = ltr(o.from) + (o.edited ? ' · ' + esc(T('ap_editedOffcuts')) : '') +
        (below ? '<div style="color:' + AP_RED[0] + '">' + esc(TF('ap_belowMin', min)) + '</div>' : '') +
        (o.refused ? '<div class="ap-refused" style="color:' + AP_RED[0] + ';font-weight:700">' + esc(o.refused) + '</div>' : '');
      return '<tr data-i="' + i + '"' + (o.keep ? '' : ' style="opacity:.5"') + '>' +
        '<td><input type="checkbox" data-ap="keep" aria-label="' + esc(T('ap_keep')) + '"' + (o.keep ? ' checked' : '') + ' style="min-width:24px;min-height:24px"></td>' +
        '<td>' + fieldIn('', 'number', o.length, 'data-ap="l" min="0" style="width:90px"') + '</td>' +
        '<td>' + fieldIn('', 'number', o.width, 'data-ap="w" min="0" style="width:90px"') + '</td>' +
        '<td>' + fieldIn('', 'text', o.location, 'data-ap="loc" placeholder="' + esc(AP.locAll) + '" style="width:120px"') + '</td>' +
        '<td>' + from + '</td>' +
        '<td>' + fieldBtn('', esc(T('ap_remove')), 'mini', 'data-ap="rm"') + '</td></tr>';
    }).join('');
    table = '<div class="scroll"><table class="ap-offs"><thead><tr><th></th><th>' + esc(T('ap_offcutL')) + cm + '</th><th>' +
      esc(T('ap_offcutW')) + cm + '</th><th>' + esc(T('ap_offcutLoc')) + '</th><th>' + esc(T('ap_fromSlab')) + '</th><th></th></tr></thead><tbody>' +
      body + '</tbody></table></div>';
  }
  const offPlan = apOffPlan(rows) ? apNote('⚠ ' + esc(T('ap_offPlan')), AP_AMBER[0], AP_AMBER[1]) : '';
  const rec = '<p class="ap-rec">' + apCode(S.order && S.order.ref) + ' · ' + ltr(skToday()) + ' · ' +
    esc(TF('ap_slabsN', { n: apSlabsOf(usage.lots) })) + ' + ' + usage.offcuts.length + ' ' + esc(T('sc_offcutTag')) +
    ' · ' + apPlaced() + ' ' + esc(T('ap_pieces')) + '</p>';
  return '<div class="ap-confirm"><h3>' + esc(T('ap_confirmTitle')) + '</h3>' +
    apNote('⚠ ' + esc(T('ap_warnDeduct')), AP_RED[0], AP_RED[1]) +
    '<h4>' + esc(T('ap_deduct')) + '</h4><ul class="ap-deduct">' + deduct + '</ul>' +
    '<h4>' + esc(T('ap_add')) + ' (<bdi class="ap-adding">' + adding + '</bdi>)</h4>' +
    '<p class="note">' + esc(TF('sk_offNote', min)) + '</p>' +
    '<div class="toolbar">' + fieldIn('ap-locall', 'text', AP.locAll, 'placeholder="' + esc(T('ap_locAll')) + '"') +
    fieldBtn('ap-addoff', esc(T('ap_addOffcut')), 'g') + '</div>' + table + offPlan +
    '<h4>' + esc(T('ap_record')) + '</h4>' + rec +
    '<div class="toolbar">' + fieldBtn('ap-exec', esc(T('ap_execute')), '') + fieldBtn('ap-back', esc(T('ap_back')), 'g') + '</div></div>';
}

/** The order box's markup for the project's order. */
function apBoxHtml(order) {
  const w = skW();
  const apr = order.approval;
  const reserved = !!order.reserved;
  let shown = '';
  if (order.ref && (apr || (reserved && !order.rsv))) shown = order.ref;
  else if (reserved) shown = order.rsv || order.ref;
  let head;
  if (order.recut) {
    const rec = STOCK.data && order.ref ? STK().findOrderLog(STOCK.data, order.ref) : null;
    const sub = apRecutLetter(rec && rec.recuts, apr ? apr.id : null);
    head = esc(T('ap_recutOf')) + ' ' + apCode((order.ref || '') + '-' + sub) +
      apNote(esc(T('ap_recutNote')), AP_RED[0], AP_RED[1]);
  } else {
    head = esc(T(reserved && order.rsv && !apr ? 'ap_rsv' : 'ap_order')) + (shown ? ' ' + apCode(shown) : '');
  }
  let out = '';
  if (order.fromStock) out += apNote(esc(TF('ap_openedOld', { ref: order.ref || order.rsv || '—' })), AP_AMBER[0], AP_AMBER[1]);
  out += '<h3 class="ap-head">' + head + '</h3>';
  if (AP.blocked) out += '<p class="ap-blocked" style="color:' + AP_RED[0] + ';font-weight:700">' + esc(AP.blocked) + '</p>';
  if (AP.stage === 'confirm') return out + apConfirmHtml();
  if (apr) {
    out += apNote(apB(esc(T('ap_approved'))) + ' ' + apCode(apr.id) + ' · ' + ltr(bvTime(apr.at)) +
      (apr.offPlan ? ' · ⚠ ' + esc(T('ap_offPlan')) : ''), AP_GREEN[0], AP_GREEN[1]);
    out += '<div class="toolbar">' + fieldBtn('ap-labels', ico('tag') + esc(T('ap_labels')), 'g', 'disabled title="' + esc(T('ap_labelsSoon')) + '"') +
      (w ? fieldBtn('ap-undo', esc(T('ap_undo')), 'danger') : '') + '</div>';
    out += '<p class="note">' + esc(T('ap_afterApproved')) + '</p>';
  } else {
    if (reserved) {
      out += apNote(apB(esc(T('ap_reserved'))) + ' · ' + ltr(bvTime(order.reserved.at)) +
        (order.rsv && order.ref ? ' · ' + apCode(order.ref) : '') +
        (order.rsv ? '<div>' + esc(T('ap_rsvNote')) + '</div>' : ''), AP_BLUE[0], AP_BLUE[1]);
    }
    if (!w) out += apNote(esc(stkNoWriteText('ap_readOnly')), AP_AMBER[0], AP_AMBER[1]);
    else {
      out += '<div class="toolbar">' + (reserved ? fieldBtn('ap-release', esc(T('ap_release')), 'g') : fieldBtn('ap-reserve', esc(T('ap_reserve')), 'g')) +
        fieldBtn('ap-approve', esc(T('ap_approve')), '') + '</div>';
    }
  }
  out += '<div class="toolbar">' + fieldBtn('ap-new', esc(T('ap_newOrder')), apr ? '' : 'g') + '</div>';
  return out;
}

/** Binds the box's controls after drawing. */
function apBind(box) {
  const on = (id, fn) => {
    const b = $(id);
    if (b) b.addEventListener('click', () => { fn(); });
  };
  on('ap-reserve', apReserve);
  on('ap-release', () => apRelease(false));
  on('ap-approve', apStartApprove);
  on('ap-undo', apUndo);
  on('ap-new', apNewOrderFromPieces);
  on('ap-exec', apExecute);
  on('ap-back', () => {
    AP.stage = 'idle';
    apRedraw();
  });
  on('ap-addoff', () => {
    const sel = S.stockSel || {};
    AP.offcuts.push({
      length: 60, width: 40, location: '', source_lot: null, from: '—', material_id: sel.material_id || '',
      thickness: Number(sel.thickness) > 0 ? Number(sel.thickness) : 2, keep: true, edited: true,
    });
    apRedraw();
  });
  const all = $('ap-locall');
  if (all) all.addEventListener('input', () => { AP.locAll = all.value; });
  box.addEventListener('click', (ev) => {
    const b = ev.target && ev.target.closest ? ev.target.closest('[data-ap="rm"]') : null;
    const tr = b && b.closest('tr[data-i]');
    if (!tr) return;
    AP.offcuts.splice(Number(tr.getAttribute('data-i')), 1);
    for (const o of AP.offcuts) o.edited = true;
    apRedraw();
  });
  box.addEventListener('change', (ev) => {
    const t = ev.target;
    const kind = t && t.getAttribute ? t.getAttribute('data-ap') : null;
    const tr = kind && t.closest('tr[data-i]');
    const o = tr ? AP.offcuts[Number(tr.getAttribute('data-i'))] : null;
    if (!o) return;
    if (kind === 'keep') o.keep = !!t.checked;
    else if (kind === 'loc') o.location = t.value;
    else if (kind === 'l' || kind === 'w') {
      const v = apR1(num(t.value));
      if (v > 0) o[kind === 'l' ? 'length' : 'width'] = v;
      o.edited = true;
    } else return;
    apRedraw();
  });
}

/** Where the box goes: under the result's "From stock" box, else under the summary. */
function apBoxPlace(v) {
  const sum = v.querySelector('.sumtab');
  return $('sc-box') || (sum && sum.closest('.box')) || v.querySelector('.printtip');
}

bvOn('result', 'approve-open-note', () => {
  const v = $('v-result');
  const o = S.order;
  if (!v || RESULT || !o || !o.fromStock || !o.ref || $('ap-opennote')) return undefined;
  v.insertAdjacentHTML('afterbegin', '<div id="ap-opennote" class="noprint">' +
    apNote(fill(esc(T('ap_openedNoCalc')), { ref: apB(apCode(o.ref)) }) +
      '<div class="toolbar">' + fieldBtn('ap-calc', esc(T('calc')), '') + fieldBtn('ap-new2', esc(T('ap_newOrder')), 'g') + '</div>',
    AP_AMBER[0], AP_AMBER[1]) + '</div>');
  $('ap-calc').addEventListener('click', () => {
    const go = $('goBtn');
    if (go) go.click();
  });
  $('ap-new2').addEventListener('click', apNewOrderFromPieces);
  return undefined;
});

bvOn('result', 'approve-box', () => {
  const v = $('v-result');
  const res = RESULT;
  if (!v || !res || res.error || !apFromStock() || STOCK.status !== 'ok' || !STOCK.data) return undefined;
  const order = apEnsureOrder();
  // A project opened from the order log in an earlier run starts a clean box.
  if (order.fromStock && order.session !== SESSION_ID) {
    apResetOrderQuiet();
    renderResult();
    return BV_STOP;
  }
  if (order.approval && order.approval.id && STK().isApprovalUndone(STOCK.data, order.approval.id)) {
    order.approval = null;
    save();
  }
  apSyncReserved(order);
  const old = $('ap-box');
  if (old) old.remove();
  const box = document.createElement('div');
  box.id = 'ap-box';
  box.className = 'box noprint';
  box.innerHTML = apBoxHtml(order);
  const at = apBoxPlace(v);
  if (at) at.insertAdjacentElement('afterend', box);
  else v.appendChild(box);
  apBind(box);
  return undefined;
});

// Any input change closes the confirmation and clears the refusal line.
bvOn('invalidate', 'approve', () => {
  AP.stage = 'idle';
  AP.blocked = '';
});
