// What is physically in the workshop: the square-metre summary, the slab
// lots and the offcuts. Every quantity or status change is a ledger movement
// made by the stock module inside one commit; these screens never write a
// number themselves. Scrapping, deleting, correcting and the clean-up ask for
// the manager code first, and the commit runs only after the answer.

/** Today's date as the workshop's calendar has it (local, not UTC): "YYYY-MM-DD". */
function skToday(now) {
  const d = now === undefined ? new Date() : new Date(now);
  const p = (n) => String(n).padStart(2, '0');
  return d.getFullYear() + '-' + p(d.getMonth() + 1) + '-' + p(d.getDate());
}

/** The recorder name of the stock settings, as the ledger's actor. */
function skActor() {
  const s = skDoc().settings || {};
  return typeof s.actor_name === 'string' ? s.actor_name.trim() : '';
}

/** A whole number of at least 0 from a field; "" stays ""; anything else is refused. */
function skWhole(id) {
  const v = skNum(id);
  if (v === '') return '';
  if (!Number.isInteger(v) || v < 0) throw bvErr('E_QTY_INT');
  return v;
}

const skOnHand = (l) => skN(l.qty_total) - skN(l.qty_consumed);
const skLotFree = (l) => skN(l.qty_total) - skN(l.qty_reserved) - skN(l.qty_consumed);
const skExhausted = (l) => skOnHand(l) <= 0 && skN(l.qty_reserved) <= 0;

/** A size "length×width". */
const skSize = (it) => it.length + '×' + it.width;

/** The coded message of a refused correction check (its own code where it has one). */
function skCheckText(key) {
  const k = 'e_' + String(key).replace(/^E_/, '');
  if (bvOwn(ERRC, k)) return TC(k);
  return stockErrText(bvErr(key));
}

/** The reason's label, then " · " and the note when one was typed. */
function skWhy(reason, note) {
  const n = String(note || '').trim();
  return T('sk_hr_' + reason) + (n ? ' · ' + n : '');
}

// ---- the square-metre summary

function skAreaHtml() {
  const d = skDoc();
  let h = '<div class="box">' + skHead(T('sk_area'), T('sk_areaNote'));
  const sum = STK().areaSummary(d);
  if (!sum.materials.length) return h + '<p class="note">' + esc(T('sk_none')) + '</p></div>';
  const cells = (r) => '<td><bdi>' + r.slabs + '</bdi></td><td><bdi>' + r.slabsM2 + '</bdi></td><td><bdi>' + r.offcuts +
    '</bdi></td><td><bdi>' + r.offM2 + '</bdi></td><td><b><bdi>' + r.totalM2 + '</bdi></b></td><td><bdi>' + r.reservedM2 + '</bdi></td>';
  h += '<div class="scroll"><table class="sk-area"><thead><tr><th>' + esc(T('sk_material')) + '</th><th>' + esc(T('sk_areaSlabs')) +
    '</th><th>' + esc(T('sk_areaSlabsM2')) + '</th><th>' + esc(T('sk_areaOffcuts')) + '</th><th>' + esc(T('sk_areaOffM2')) +
    '</th><th>' + esc(T('sk_areaTotal')) + '</th><th>' + esc(T('sk_areaReserved')) + '</th></tr></thead><tbody>';
  for (const k of sum.kinds) {
    for (const r of sum.materials.filter((m) => m.kind === k.kind)) {
      const m = (d.materials || []).find((x) => x && x.id === r.material_id);
      h += '<tr><td><bdi>' + esc(m ? m.code : r.material_id) + '</bdi> ' + skMatName(r.material_id) + '</td>' + cells(r) + '</tr>';
    }
    h += '<tr class="sk-kindtotal" style="font-weight:700"><td>' + esc(TF('sk_areaKindTotal', { k: skKindRaw(k.kind) })) + '</td>' + cells(k) + '</tr>';
  }
  return h + '</tbody><tfoot><tr style="font-weight:700"><td>' + esc(T('sk_areaAll')) + '</td>' + cells(sum.total) + '</tr></tfoot></table></div></div>';
}

// ---- forms shared by lots and offcuts

/** Kind filter, material choice and next code of a new item form. */
function skItemPick(item) {
  const d = skDoc();
  const mats = (d.materials || []).filter((m) => m && m.active !== false);
  const first = mats.length ? mats[0].id : '';
  return fld(esc(T('sk_lotNext')), '<div style="min-height:44px;display:flex;align-items:center"><b><bdi id="skf-next">' +
      esc(first ? STK().peekItemCode(d, first, item) : '') + '</bdi></b></div>') +
    fld(esc(T('sk_matKind')), fieldSel('skf-kindf', [['', T('sk_allKinds')], ...skKinds()], '')) +
    fld(esc(T('sk_material')), fieldSel('skf-mat', skMatOpts(false), first)) +
    fld(esc(T('sk_thickCm')), fieldIn('skf-thick', 'number', first ? skMatThick(first) : 2));
}

function skReasonSel(cur) {
  return fieldSel('skf-reason', STK().HARD_REASONS.map((r) => [r, T('sk_hr_' + r)]), cur);
}

/** The red frame of a manual correction. */
function skHardBox(inner) {
  return '<div class="box sk-form sk-hard" style="border:2px solid #B91C1C">' + inner + '</div>';
}

// ---- lots

function skLotNew() {
  return '<div class="box sk-form" data-item="lot"><div class="grid">' + skItemPick('lot') +
    fld(esc(T('sk_length')), fieldIn('skf-len', 'number', '')) +
    fld(esc(T('sk_width')), fieldIn('skf-wid', 'number', '')) +
    fld(esc(T('sk_qty')), fieldIn('skf-qty', 'number', '', 'min="0" step="1" inputmode="numeric"')) +
    fld(esc(T('sk_locOptional')), fieldIn('skf-loc', 'text', '')) +
    fld(esc(T('sk_supplier')), fieldIn('skf-sup', 'text', '')) +
    fld(esc(T('sk_block')), fieldIn('skf-block', 'text', '')) +
    fld(esc(T('sk_price')), fieldIn('skf-price', 'number', '')) +
    fld(esc(T('sk_priceBasis')), fieldSel('skf-basis', [['per_slab', T('sk_perSlab')], ['per_m2', T('sk_perM2')]], 'per_slab')) +
    fld(esc(T('sk_purchaseDate')), fieldIn('skf-date', 'date', skToday())) +
    fld(esc(T('sk_minAlert')), fieldIn('skf-alert', 'number', '', 'min="0" step="1" inputmode="numeric"')) +
    fld(esc(T('sk_notes')), fieldIn('skf-notes', 'text', '')) + '</div>' + skFormBtns('lot-save') + '</div>';
}

function skLotEdit(l) {
  return '<div class="box sk-form"><p><b>' + ltr(l.code) + '</b> · ' + skMatName(l.material_id) + '</p><div class="grid">' +
    fld(esc(T('sk_locOptional')), fieldIn('skf-loc', 'text', l.location || '')) +
    fld(esc(T('sk_supplier')), fieldIn('skf-sup', 'text', l.supplier || '')) +
    fld(esc(T('sk_block')), fieldIn('skf-block', 'text', l.block_ref || '')) +
    fld(esc(T('sk_price')), fieldIn('skf-price', 'number', l.purchase_price === null || l.purchase_price === undefined ? '' : l.purchase_price)) +
    fld(esc(T('sk_priceBasis')), fieldSel('skf-basis', [['per_slab', T('sk_perSlab')], ['per_m2', T('sk_perM2')]], l.price_basis || 'per_slab')) +
    fld(esc(T('sk_minAlert')), fieldIn('skf-alert', 'number', Number.isInteger(l.min_alert) ? l.min_alert : '', 'min="0" step="1" inputmode="numeric"')) +
    fld(esc(T('sk_notes')), fieldIn('skf-notes', 'text', l.notes || '')) + '</div>' +
    fieldChk('skf-active', l.active !== false, esc(T('sk_active'))) + skFormBtns('lot-meta-save', l.code) + '</div>';
}

function skLotAdjust(l) {
  return skHardBox('<h4 style="color:#B91C1C;margin:0">' + esc(T('sk_hardEdit')) + ' ' + ltr(l.code) + ' · ' +
    skMatName(l.material_id) + ' · ' + ltr(skSize(l)) + '</h4><p class="note">' + esc(T('sk_hardNote')) + '</p>' +
    '<p>' + esc(TF('sk_hardWas', { h: skOnHand(l), r: skN(l.qty_reserved), c: skN(l.qty_consumed), a: skLotFree(l) })) + '</p>' +
    '<div class="grid">' + fld(esc(T('sk_hardActual')), fieldIn('skf-actual', 'number', skOnHand(l), 'min="0" step="1" inputmode="numeric"')) +
    fld(esc(T('sk_hardReason')), skReasonSel('count')) + fld(esc(T('sk_hardNoteF')), fieldIn('skf-hnote', 'text', '')) + '</div>' +
    skFormBtns('lot-adjust-save', l.code, T('sk_hardApply'), 'danger'));
}

function skScrapForm(code, avail, withQty, action) {
  return '<div class="box sk-form"><h4 style="margin:0">' + esc(T('sk_scrap')) + ' ' + ltr(code) + ' · ' +
    esc(T('sk_available')) + ' <bdi>' + avail + '</bdi></h4><div class="grid">' +
    (withQty ? fld(esc(T('sk_qty')), fieldIn('skf-sqty', 'number', 1, 'min="1" step="1" inputmode="numeric"')) : '') +
    fld(esc(T('sk_reason')), fieldIn('skf-sreason', 'text', '')) + '</div>' + skFormBtns(action, code, T('sk_scrap'), 'danger') + '</div>';
}

/** Lot code → time of its latest "reserve" row. */
function skLastReserve(d) {
  const out = new Map();
  for (const m of d.movements || []) if (m && m.type === 'reserve' && m.item_type === 'lot') out.set(m.item_code, m.datetime);
  return out;
}

function skLotsHtml() {
  const d = skDoc();
  const ui = skUi();
  const w = skW();
  const Stock = STK();
  let h = '<div class="box">' + skHead(T('sk_lots'), T('sk_lotNote'), 'lot-new', T('sk_lotAdd'));
  if (!(d.materials || []).some((m) => m && m.active !== false))
    h += '<p class="note" style="color:#B91C1C">' + esc(T('sk_matNote')) + '</p>';
  const form = ui.form && w ? ui.form : null;
  const lotOf = (code) => (d.lots || []).find((l) => l && l.code === code) || null;
  if (form && form.kind === 'lot-new') h += skLotNew();
  else if (form && form.kind === 'lot-edit' && lotOf(form.id)) h += skLotEdit(lotOf(form.id));
  else if (form && form.kind === 'lot-adjust' && lotOf(form.id)) h += skLotAdjust(lotOf(form.id));
  else if (form && form.kind === 'lot-scrap' && lotOf(form.id)) h += skScrapForm(form.id, skLotFree(lotOf(form.id)), true, 'lot-scrap-save');
  h += fieldChk('sk-inactive', ui.showInactive, esc(T('sk_showInactive')));
  const all = (d.lots || []).filter((l) => l && (ui.showInactive || (l.active !== false && !skExhausted(l))));
  const pg = skPaged('lots', all, (l) => [l.code, skMatRaw(l.material_id), l.length + 'x' + l.width, l.location, l.supplier, l.block_ref].join(' '));
  h += pg.nav;
  if (!pg.rows.length) return h + '<p class="note">' + esc(T('sk_none')) + '</p></div>';
  const reserved = skLastReserve(d);
  const now = Date.now();
  h += '<div class="scroll"><table class="sk-lots"><thead><tr><th>' + [T('sk_code'), T('sk_material'), T('sk_matKind'), T('sk_thick'),
    T('sk_size'), T('sk_total'), T('sk_reservedCol'), T('sk_consumed'), T('sk_available'), T('sk_location'), T('sk_supplier'),
    T('sk_block')].map(esc).join('</th><th>') + '</th>' + (w ? '<th></th>' : '') + '</tr></thead><tbody>';
  for (const l of pg.rows) {
    const m = (d.materials || []).find((x) => x && x.id === l.material_id);
    const free = skLotFree(l);
    const stale = skN(l.qty_reserved) > 0 && reserved.has(l.code) &&
      Stock.reservationStale(d, { created_at: reserved.get(l.code) }, now);
    const low = Number.isInteger(l.min_alert) && free <= l.min_alert;
    const dim = l.active === false || skExhausted(l);
    h += '<tr data-lot="' + esc(l.code) + '"' + (dim ? ' style="opacity:.55"' : '') + '><td>' + ltrWrap(l.code) +
      (skExhausted(l) ? ' ' + skTag(T('sk_exhausted'), '#475569', '#F1F5F9') : '') + '</td><td>' + skMatName(l.material_id) +
      '</td><td>' + (m ? skKindLabel(m.kind) : '') + '</td><td>' + ltr(l.thickness) + '</td><td>' + ltr(skSize(l)) +
      '</td><td><bdi>' + skN(l.qty_total) + '</bdi></td><td><bdi>' + skN(l.qty_reserved) + '</bdi>' +
      (stale ? ' ' + skTag(T('ap_stale'), '#92400E', '#FFFBEB') : '') + '</td><td><bdi>' + skN(l.qty_consumed) + '</bdi></td>' +
      '<td><b><bdi>' + free + '</bdi></b>' + (low ? ' ' + skTag(T('sk_lowStock'), '#92400E', '#FFFBEB') : '') + '</td>' +
      '<td>' + skLoc(l.location) + '</td><td>' + escWrap(l.supplier || '') + '</td><td>' + escWrap(l.block_ref || '') + '</td>' +
      (w ? '<td class="rowbtns">' + skBtn('lot-edit', l.code, esc(T('sk_edit'))) + skBtn('lot-adjust', l.code, esc(T('sk_hardEdit'))) +
        skBtn('lot-scrap', l.code, esc(T('sk_scrap'))) + skBtn('lot-del', l.code, ico('trash-2') + esc(T('hd_delete')), 'mini del') + '</td>' : '') + '</tr>';
  }
  return h + '</tbody></table></div></div>';
}

/** A price field: empty is none. */
function skPrice(id) {
  const v = skNum(id);
  return v === '' || !Number.isFinite(v) ? null : v;
}

SK_ACTS['lot-save'] = () => {
  const qty = skNum('skf-qty');
  const date = String(fieldV('skf-date') || '').trim();
  const fields = {
    material_id: fieldV('skf-mat'), thickness: skNum('skf-thick'), length: skNum('skf-len'), width: skNum('skf-wid'),
    qty_total: qty, location: fieldV('skf-loc'), supplier: fieldV('skf-sup'), block_ref: fieldV('skf-block'),
    price_basis: fieldV('skf-basis') || 'per_slab', purchase_date: date || null, notes: fieldV('skf-notes'),
  };
  return skCommit((Stock, doc) => {
    const alert = skWhole('skf-alert');
    return Stock.addLot(doc, Object.assign(fields, { purchase_price: skPrice('skf-price'), min_alert: alert === '' ? null : alert }),
      { actor: skActor() });
  });
};

SK_ACTS['lot-meta-save'] = (code) => skCommit((Stock, doc) => {
  const alert = skWhole('skf-alert');
  return Stock.updateLotMeta(doc, code, {
    location: fieldV('skf-loc'), supplier: fieldV('skf-sup'), block_ref: fieldV('skf-block'), purchase_price: skPrice('skf-price'),
    price_basis: fieldV('skf-basis') || 'per_slab', min_alert: alert === '' ? null : alert, notes: fieldV('skf-notes'),
    active: !!fieldV('skf-active'),
  });
});

SK_ACTS['lot-adjust-save'] = async (code) => {
  const Stock = STK();
  const d = skDoc();
  const lot = Stock.findLot(d, code);
  if (!lot) return null;
  const actual = skNum('skf-actual');
  const req = { item_type: 'lot', code, actual: actual === '' ? NaN : actual, reason: fieldV('skf-reason'), note: fieldV('skf-hnote') };
  const check = Stock.hardEditCheck(d, req);
  if (!check.ok) {
    await say(skCheckText(check.key));
    return null;
  }
  if (check.diff === 0) {
    await say(T('sk_hardNoChange'));
    return null;
  }
  const q = TF('sk_hardQ', { c: code, h: check.before, n: check.after, d: ltrT((check.diff > 0 ? '+' : '') + check.diff), why: skWhy(req.reason, req.note) });
  if (!(await hdAsk(q, { title: 'sk_hardTitle', ok: 'dg_ok', danger: true }))) return null;
  return skCommit((S, doc) => S.hardEdit(doc, req, { actor: skActor() }));
};

/** Scrap of a lot (typed quantity) or an offcut (1), after the manager code when the request is valid. */
async function skScrapSave(type, code) {
  const reason = String(fieldV('skf-sreason') || '').trim();
  if (!reason) {
    await say(T('stkErr') + ': ' + T('sk_reasonNeeded'));
    return null;
  }
  const typed = type === 'lot' ? skNum('skf-sqty') : 1;
  const qty = typed === '' ? NaN : typed;
  if (Number.isInteger(qty) && qty > 0) {
    const q = TF('sk_scrapCodeQ', { q: qty, c: code, r: reason });
    if (!(await hdAsk(q, { title: 'sk_mgrT', ok: 'sk_scrap', danger: true }))) return null;
  }
  return skCommit((Stock, doc) => Stock.scrap(doc, type, code, qty, reason, { actor: skActor() }));
}
SK_ACTS['lot-scrap-save'] = (code) => skScrapSave('lot', code);
SK_ACTS['off-scrap-save'] = (code) => skScrapSave('offcut', code);

SK_ACTS['lot-del'] = async (code) => {
  if (!(await hdAsk(TF('hd_qLot', { c: code }), {}))) return null;
  return skCommit((Stock, doc) => {
    const lot = Stock.findLot(doc, code);
    if (!lot) throw bvErr('E_ITEM_NOT_FOUND');
    // Only what is free goes: reserved and consumed slabs stay with their orders.
    const free = Stock.lotAvailable(lot);
    if (free > 0) Stock.scrap(doc, 'lot', code, free, 'hd_reason', { actor: skActor() });
    Stock.updateLotMeta(doc, code, { active: false });
    hdLog(doc, { kind: 'lot', ref: code });
    return true;
  });
};

// ---- offcuts

function skOffNew() {
  const d = skDoc();
  const mats = (d.materials || []).filter((m) => m && m.active !== false);
  const first = mats.length ? mats[0].id : '';
  const lots = (d.lots || []).filter((l) => l && l.active !== false && l.material_id === first);
  return '<div class="box sk-form" data-item="offcut"><div class="grid">' + skItemPick('offcut') +
    fld(esc(T('sk_length')), fieldIn('skf-len', 'number', '')) +
    fld(esc(T('sk_width')), fieldIn('skf-wid', 'number', '')) +
    fld(esc(T('sk_locOptional')), fieldIn('skf-loc', 'text', '')) +
    fld(esc(T('sk_sourceLot')), fieldSel('skf-srclot', [['', '—'], ...lots.map((l) => [l.code, l.code])], '')) +
    fld(esc(T('sk_sourceOrder')), fieldIn('skf-order', 'text', '')) +
    fld(esc(T('sk_defectNote')), fieldIn('skf-dnote', 'text', '')) +
    fld(esc(T('sk_notes')), fieldIn('skf-notes', 'text', '')) + '</div>' +
    fieldChk('skf-defect', false, esc(T('sk_hasDefect'))) + skFormBtns('off-save') + '</div>';
}

function skOffEdit(o) {
  return '<div class="box sk-form"><p><b>' + ltr(o.code) + '</b> · ' + skMatName(o.material_id) + '</p><div class="grid">' +
    fld(esc(T('sk_locOptional')), fieldIn('skf-loc', 'text', o.location || '')) +
    fld(esc(T('sk_defectNote')), fieldIn('skf-dnote', 'text', o.defect_note || '')) +
    fld(esc(T('sk_notes')), fieldIn('skf-notes', 'text', o.notes || '')) + '</div>' +
    fieldChk('skf-defect', o.has_defect === true, esc(T('sk_hasDefect'))) + skFormBtns('off-meta-save', o.code) + '</div>';
}

function skOffFix(o) {
  const start = o.status === 'available' ? 'scrapped' : 'available';
  return skHardBox('<h4 style="color:#B91C1C;margin:0">' + esc(T('sk_hardEdit')) + ' ' + ltr(o.code) + ' · ' +
    ltr(skSize(o)) + '</h4><p class="note">' + esc(T('sk_hardNote')) + '</p><p>' +
    esc(TF('sk_hardWasOff', { s: T('sk_st_' + o.status) })) + '</p><div class="grid">' +
    fld(esc(T('sk_hardActualOff')), fieldSel('skf-offnow', [['available', T('sk_hardPresent')], ['scrapped', T('sk_hardAbsent')]], start)) +
    fld(esc(T('sk_hardReason')), skReasonSel('count')) + fld(esc(T('sk_hardNoteF')), fieldIn('skf-hnote', 'text', '')) + '</div>' +
    skFormBtns('off-fix-save', o.code, T('sk_hardApply'), 'danger'));
}

function skOffcutsHtml() {
  const d = skDoc();
  const ui = skUi();
  const w = skW();
  const min = skMinSize();
  let h = '<div class="box">' + skHead(T('sk_offcuts'), TF('sk_offNote', min), 'off-new', T('sk_offAdd')) +
    '<div class="toolbar">' + skBtn('go-settings', null, esc(T('sk_goSettings')), 'g') +
    (w ? skBtn('off-clean', null, esc(T('sk_cleanBelow')), 'danger') : '') + '</div>';
  const form = ui.form && w ? ui.form : null;
  const offOf = (code) => (d.offcuts || []).find((o) => o && o.code === code) || null;
  if (form && form.kind === 'off-new') h += skOffNew();
  else if (form && form.kind === 'off-edit' && offOf(form.id)) h += skOffEdit(offOf(form.id));
  else if (form && form.kind === 'off-fix' && offOf(form.id)) h += skOffFix(offOf(form.id));
  else if (form && form.kind === 'off-scrap' && offOf(form.id)) h += skScrapForm(form.id, offOf(form.id).status === 'available' ? 1 : 0, false, 'off-scrap-save');
  h += fieldChk('sk-inactive', ui.showInactive, esc(T('sk_showInactive')));
  const all = (d.offcuts || []).filter((o) => o && !o.voided &&
    (ui.showInactive || (o.status !== 'consumed' && o.status !== 'scrapped')));
  const pg = skPaged('offcuts', all, (o) => [o.code, skMatRaw(o.material_id), o.length + 'x' + o.width, o.location,
    o.source_lot || o.source_lot_archived, o.source_order].join(' '));
  h += pg.nav;
  if (!pg.rows.length) return h + '<p class="note">' + esc(T('sk_none')) + '</p></div>';
  h += '<div class="scroll"><table class="sk-offcuts"><thead><tr><th>' + [T('sk_code'), T('sk_material'), T('sk_thick'), T('sk_size'),
    T('sk_status'), T('sk_location'), T('sk_sourceLot'), T('sk_sourceOrder'), T('sk_hasDefect')].map(esc).join('</th><th>') + '</th>' +
    (w ? '<th></th>' : '') + '</tr></thead><tbody>';
  for (const o of pg.rows) {
    const live = o.status === 'available' || o.status === 'reserved';
    let btns = '';
    if (live) btns += skBtn('off-edit', o.code, esc(T('sk_edit'))) + skBtn('off-scrap', o.code, esc(T('sk_scrap')));
    if (o.status !== 'reserved') btns += skBtn('off-fix', o.code, esc(T('sk_hardEdit')));
    if (o.status === 'available') btns += skBtn('off-del', o.code, ico('trash-2') + esc(T('hd_delete')), 'mini del');
    h += '<tr data-off="' + esc(o.code) + '"><td>' + ltrWrap(o.code) + '</td><td>' + skMatName(o.material_id) + '</td><td><bdi>' +
      esc(o.thickness) + '</bdi></td><td>' + ltr(skSize(o)) + '</td><td>' + skStatusTag(o.status) + '</td><td>' + skLoc(o.location) +
      '</td><td>' + ltrWrap(o.source_lot || o.source_lot_archived || '') + '</td><td>' + ltrWrap(o.source_order || '') + '</td><td>' +
      (o.has_defect ? esc(T('sk_yes')) + (o.defect_note ? ' · ' + escWrap(o.defect_note) : '') : esc(T('sk_no'))) + '</td>' +
      (w ? '<td class="rowbtns">' + btns + '</td>' : '') + '</tr>';
  }
  return h + '</tbody></table></div></div>';
}

SK_ACTS['off-save'] = () => {
  const fields = {
    material_id: fieldV('skf-mat'), thickness: skNum('skf-thick'), length: skNum('skf-len'), width: skNum('skf-wid'),
    location: fieldV('skf-loc'), source_lot: fieldV('skf-srclot') || null, source_order: String(fieldV('skf-order') || '').trim() || null,
    has_defect: !!fieldV('skf-defect'), defect_note: fieldV('skf-dnote'), notes: fieldV('skf-notes'),
  };
  return skCommit((Stock, doc) => {
    if (!Stock.offcutMeetsMinimum(doc, skN(fields.length), skN(fields.width)))
      throw Stock.fail('E_OFFCUT_BELOW_MINIMUM', fields.length + 'x' + fields.width);
    return Stock.addOffcut(doc, fields, { actor: skActor() });
  });
};

SK_ACTS['off-meta-save'] = (code) => skCommit((Stock, doc) => Stock.updateOffcutMeta(doc, code, {
  location: fieldV('skf-loc'), has_defect: !!fieldV('skf-defect'), defect_note: fieldV('skf-dnote'), notes: fieldV('skf-notes'),
}));

SK_ACTS['off-fix-save'] = async (code) => {
  const Stock = STK();
  const d = skDoc();
  const off = Stock.findOffcut(d, code);
  if (!off) return null;
  const req = { item_type: 'offcut', code, status: fieldV('skf-offnow'), reason: fieldV('skf-reason'), note: fieldV('skf-hnote') };
  const check = Stock.hardEditCheck(d, req);
  if (!check.ok) {
    await say(skCheckText(check.key));
    return null;
  }
  if (check.diff === 0) {
    await say(T('sk_hardNoChange'));
    return null;
  }
  const q = TF('sk_hardQOff', { c: code, h: T('sk_st_' + check.before), n: T('sk_st_' + check.after), why: skWhy(req.reason, req.note) });
  if (!(await hdAsk(q, { title: 'sk_hardTitle', ok: 'dg_ok', danger: true }))) return null;
  return skCommit((S, doc) => S.hardEdit(doc, req, { actor: skActor() }));
};

SK_ACTS['off-del'] = async (code) => {
  if (!(await hdAsk(TF('hd_qOff', { c: code }), {}))) return null;
  return skCommit((Stock, doc) => {
    Stock.scrap(doc, 'offcut', code, 1, 'hd_reason', { actor: skActor() });
    hdLog(doc, { kind: 'offcut', ref: code });
    return true;
  });
};

/** Offcuts still available that the current minimum no longer admits. */
function skBelowMin(Stock, doc) {
  return (doc.offcuts || []).filter((o) => o && !o.voided && o.status === 'available' &&
    !Stock.offcutMeetsMinimum(doc, skN(o.length), skN(o.width)));
}

SK_ACTS['off-clean'] = async () => {
  const Stock = STK();
  const n = skBelowMin(Stock, skDoc()).length;
  if (!n) {
    await say(T('sk_cleanNone'));
    return null;
  }
  const min = skMinSize();
  if (!(await hdAsk(TF('sk_cleanQ', { n, l: min.l, w: min.w }), { title: 'sk_mgrT', ok: 'sk_scrap', danger: true }))) return null;
  // Both languages, so the ledger reads the same whichever is chosen later.
  const reason = STR.ar.sk_cleanReason + ' / ' + STR.en.sk_cleanReason;
  const done = await skCommit((S, doc) => {
    const list = skBelowMin(S, doc);
    for (const o of list) S.scrap(doc, 'offcut', o.code, 1, reason, { actor: skActor() });
    return { count: list.length };
  });
  if (done) await say(TF('sk_cleanDone', { n: done.count }));
  return done;
};

SK_DRAW.area = skAreaHtml;
SK_DRAW.lots = skLotsHtml;
SK_DRAW.offcuts = skOffcutsHtml;
