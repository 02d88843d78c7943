// The stock tab's reservations: every open reservation with what the ledger
// says it still holds and its age, every reserved slab and offcut with its
// owner, and reopening a reservation's plan (then, for "Approve", the
// approval confirmation once that very calculation has a result).

/** Owner and time of the last "reserve" row of an item, or null. */
function rsvLastReserve(doc, type, code) {
  const rows = doc.movements || [];
  for (let i = rows.length - 1; i >= 0; i--) {
    const m = rows[i];
    if (m && m.type === 'reserve' && m.item_type === type && m.item_code === code) return m;
  }
  return null;
}

const rsvSmall = (html, color) => '<div style="font-size:12px' + (color ? ';color:' + color : '') + '">' + html + '</div>';

function rsvMaterial(rec) {
  const name = rec.material_id ? skMatRaw(rec.material_id) : apTxt(rec.material_name);
  return esc(name) + (rec.thickness ? ' · <bdi>' + esc(rec.thickness) + ' ' + esc(T('ap_cm')) + '</bdi>' : '');
}

/** The list of open reservations, oldest first. */
function rsvListHtml(doc) {
  const Stock = STK();
  const list = Stock.openReservations(doc).slice()
    .sort((a, b) => String(a.created_at || '').localeCompare(String(b.created_at || '')));
  if (!list.length) return '<p class="note sk-rsv-none">' + esc(T('sk_rsvNone')) + '</p>';
  const w = skW();
  const rows = list.map((r) => {
    const held = Stock.orderReservation(doc, r.ref);
    const slabs = Object.values(held.lots).reduce((t, n) => t + n, 0);
    const age = Stock.reservationAge(r);
    const stale = Stock.reservationStale(doc, r);
    let ref = apCode(r.ref);
    if (r.legacy_ref) ref += rsvSmall(esc(TF('sk_rsvFromOrd', { ref: r.legacy_ref })));
    if (r.undone_order) ref += rsvSmall(esc(TF('sk_rsvUndone', { ref: r.undone_order })), '#92400E');
    const cust = '<bdi dir="auto">' + esc(r.customer || '') + '</bdi>' + (r.shop_ref ? rsvSmall('#' + esc(r.shop_ref)) : '');
    const ageCell = stale ? skTag(age + ' · ' + T('ap_stale'), '#B91C1C', '#FEF2F2') : ltr(age);
    let acts = '';
    if (w) {
      acts = '<td class="sk-rsv-acts">' + (r.snapshot
        ? skBtn('rsv-plan', r.ref, esc(T('sk_rsvPlan')), 'g') + skBtn('rsv-approve', r.ref, esc(T('sk_rsvApprove')), '')
        : '') + skBtn('rsv-release', r.ref, esc(T('sk_rsvRelease')), 'danger') + '</td>';
    }
    return '<tr data-ref="' + esc(r.ref) + '"><td>' + ref + '</td><td>' + cust + '</td><td>' + rsvMaterial(r) + '</td>' +
      '<td class="sk-rsv-items"><bdi>' + slabs + '</bdi> ' + esc(T('sk_xSlab')) + ' · <bdi>' + held.offcuts.length + '</bdi> ' + esc(T('sk_xOffcut')) + '</td>' +
      '<td>' + ltr(skDate(r.created_at)) + '</td><td>' + ageCell + '</td>' + acts + '</tr>';
  }).join('');
  return '<div class="scroll"><table class="sk-rsv-list"><thead><tr><th>' + esc(T('sk_rsvRef')) + '</th><th>' + esc(T('sk_rsvCust')) +
    '</th><th>' + esc(T('sk_material')) + '</th><th>' + esc(T('sk_rsvItems')) + '</th><th>' + esc(T('sk_rsvSince')) + '</th><th>' +
    esc(T('sk_rsvAge')) + '</th>' + (w ? '<th></th>' : '') + '</tr></thead><tbody>' + rows + '</tbody></table></div>';
}

/** Every reserved slab and offcut of the stock file with its owner. */
function rsvDetailHtml(doc) {
  const items = [];
  for (const l of doc.lots || []) {
    if (!l || !(l.qty_reserved > 0)) continue;
    items.push({ type: 'lot', it: l, qty: l.qty_reserved, last: rsvLastReserve(doc, 'lot', l.code) });
  }
  for (const o of doc.offcuts || []) {
    if (!o || o.voided || o.status !== 'reserved') continue;
    items.push({ type: 'offcut', it: o, qty: 1, last: rsvLastReserve(doc, 'offcut', o.code) });
  }
  const owner = (x) => (x.last && x.last.order_ref) || '';
  const page = skPaged('reserved', items, (x) => [x.it.code, skMatRaw(x.it.material_id), x.it.length + 'x' + x.it.width,
    owner(x), x.it.location || ''].join(' '));
  if (!page.total) return page.nav + '<p class="note">' + esc(T('sk_rsvNone')) + '</p>';
  const limit = Number(doc.settings && doc.settings.reservation_stale_days) > 0 ? Number(doc.settings.reservation_stale_days) : 30;
  const rows = page.rows.map((x) => {
    const since = x.last ? x.last.datetime : '';
    const days = since ? (Date.now() - Date.parse(since)) / 86400000 : 0;
    const tag = skTag(T(x.type === 'lot' ? 'sk_xSlab' : 'sk_xOffcut'), '#075985', '#E0F2FE');
    return '<tr><td>' + apCode(x.it.code) + ' ' + tag + '</td><td>' + skMatName(x.it.material_id) + '</td><td><bdi>' + esc(x.it.thickness) +
      '</bdi></td><td>' + ltr(x.it.length + '×' + x.it.width) + '</td><td><b>' + x.qty + '</b></td><td>' +
      (owner(x) ? apCode(owner(x)) : '') + '</td><td>' + ltr(skDate(since)) +
      (since && days > limit ? ' ' + skTag(T('ap_stale'), '#92400E', '#FEF3C7') : '') + '</td><td>' + skLoc(x.it.location) + '</td></tr>';
  }).join('');
  return page.nav + '<div class="scroll"><table class="sk-rsv-detail"><thead><tr><th>' + esc(T('sk_code')) + '</th><th>' +
    esc(T('sk_material')) + '</th><th>' + esc(T('sk_thick')) + '</th><th>' + esc(T('sk_size')) + '</th><th>' + esc(T('sk_rsvQty')) +
    '</th><th>' + esc(T('sk_rsvOwner')) + '</th><th>' + esc(T('sk_rsvSince')) + '</th><th>' + esc(T('sk_location')) +
    '</th></tr></thead><tbody>' + rows + '</tbody></table></div>';
}

/** The reservations section of the stock tab. @returns {string} */
function skReserved() {
  const doc = skDoc();
  return '<div class="box"><h3>' + esc(T('sk_reserved')) + '</h3><p class="note">' + esc(T('sk_rsvNote')) + '</p>' +
    rsvListHtml(doc) + '<h3 style="margin-top:16px">' + esc(T('sk_rsvDetail')) + '</h3>' + rsvDetailHtml(doc) + '</div>';
}

SK_DRAW.reserved = skReserved;

/**
 * Opens a reservation's plan as the project and recalculates; with
 * `approve`, the confirmation opens once that calculation has a result.
 * @param {string} ref @param {boolean} approve @returns {Promise<boolean>}
 */
async function rsvOpenPlan(ref, approve) {
  const doc = STOCK.data;
  const rec = doc ? STK().findReservation(doc, ref) : null;
  if (!rec || !rec.snapshot) return false;
  if (!(await ask(TF('sk_rsvOpenQ', { ref })))) return false;
  if (!orOpenSnapshot(rec.snapshot, true)) return false;
  if (!apTxt(S.customer).trim() && rec.customer) S.customer = rec.customer;
  if (!apTxt(S.shopRef).trim() && rec.shop_ref) S.shopRef = rec.shop_ref;
  save();
  const order = apEnsureOrder();
  order.rsv = ref;
  if (!order.approval) order.ref = rec.undone_order || order.ref || '';
  // A reservation is live: its box reads the ledger at every drawing.
  delete order.fromStock;
  delete order.session;
  save();
  bvQuiet(() => renderAll());
  bvQuiet(() => sayFlash(TF('sk_rsvOpened', { ref })));
  showTab('result');
  calcThen(approve ? () => {
    if (S.order && S.order.rsv === ref) apStartApprove();
  } : null);
  return true;
}

/**
 * Presses Optimize 60 ms from now and calls `then` when, and only when, the
 * calculation started by that press ends with a result (not stopped, no error).
 * @param {(() => any)|null} then
 */
function calcThen(then) {
  setTimeout(function press() {
    const go = $('goBtn');
    if (!go) return;
    // A run of the inputs before the opening is stopped first.
    if (BUSY) {
      STOP = true;
      setTimeout(press, 100);
      return;
    }
    const before = RUNINFO;
    go.click();
    const mine = RUNINFO;
    if (!then || mine === before) return;
    (function watch() {
      if (RUNINFO !== mine) return;
      if (BUSY) {
        setTimeout(watch, 100);
        return;
      }
      if (RESULT && !RESULT.error && !STOP) then();
    })();
  }, 60);
}

SK_ACTS['rsv-plan'] = (ref) => rsvOpenPlan(ref, false);
SK_ACTS['rsv-approve'] = (ref) => rsvOpenPlan(ref, true);
SK_ACTS['rsv-release'] = async (ref) => {
  const ok = await apReleaseRsv(ref, false);
  if (ok) bvQuiet(() => skRender());
  return ok;
};
