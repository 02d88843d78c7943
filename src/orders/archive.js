// Orders tab: the archive — search, filters shared with the week board,
// paging, the open order's details (history, its stock movements) and
// bringing an order back to the board. The one change here (reactivation)
// goes through ordCommit; the period report is drawn under the list.

/** Typing in the search redraws this long after the last key. */
const ODA_DEBOUNCE_MS = 250;
/** The pending search redraw, and the caret to put back after it. */
let ODA_TIMER = null;
let ODA_CARET = null;

/** The list's page size: the setting (50 unset), never under 10. */
function odaPageSize(doc) {
  const n = doc && doc.settings && typeof doc.settings.page_size === 'number' && isFinite(doc.settings.page_size) ? doc.settings.page_size : 50;
  return Math.max(10, Math.floor(n));
}

/** Value text: "—" for a cancelled order or none. */
function odaValue(o) {
  return o.cancelled || typeof o.value !== 'number' || !isFinite(o.value) ? '—' : String(o.value);
}

function odaName(doc, list, id) {
  return id ? odItemName(OM().findItem(doc, list, id)) || id : '';
}

/** The archived orders the filters give, newest number first. */
function odaFound(doc) {
  const f = ORD.f || (ORD.f = { stage: '', rep: '', type: '' });
  const a = ORD.af || (ORD.af = { from: '', to: '' });
  return OM().search(doc, {
    q: ORD.q || '', from: a.from || '', to: a.to || '', type_id: f.type || '', rep_id: odShowValues() ? f.rep || '' : '', archived: true,
  });
}

/** The list with its count line and pager (markup). */
function odaList(doc) {
  const found = odaFound(doc);
  const size = odaPageSize(doc);
  const pages = Math.max(1, Math.ceil(found.length / size));
  ORD.page = Math.min(pages, Math.max(1, Math.floor(Number(ORD.page) || 1)));
  const rows = found.slice((ORD.page - 1) * size, ORD.page * size);
  const values = odShowValues();
  let h = '<div class="toolbar noprint od-pager"><span class="od-found"><bdi>' + found.length + '</bdi> ' + esc(T('od_found')) + '</span>';
  if (pages > 1) {
    h += odbBtn('od-apage', esc(T('od_prev')), { dir: '-1' }, 'mini', ORD.page <= 1 ? 'disabled' : '') +
      '<span class="od-pageof">' + esc(T('od_pageWord')) + ' <bdi>' + ORD.page + '</bdi> ' + esc(T('od_ofWord')) + ' <bdi>' + pages + '</bdi></span>' +
      odbBtn('od-apage', esc(T('od_next')), { dir: '1' }, 'mini', ORD.page >= pages ? 'disabled' : '');
  }
  h += '</div>';
  if (!rows.length) return h;
  const heads = ['od_aNo', 'od_aDate', 'od_aCustomer', 'od_aMat', 'od_aType', 'od_aM2', ...(values ? ['od_aValue', 'od_aRep'] : []), 'od_archivedAt', ''];
  h += '<div class="od-scroll"><table class="od-archive"><thead><tr>' + heads.map((k) => '<th>' + (k ? esc(T(k)) : '') + '</th>').join('') +
    '</tr></thead><tbody>';
  for (const o of rows) {
    let no = ltr(odNo(o));
    if (o.legacy) no += '<br><small>' + esc(T('od_legacy')) + '</small>';
    if (o.cancelled) no += '<br><b class="od-cancelled" style="color:#B91C1C">' + esc(T('od_cancelledTag')) + '</b>';
    h += '<tr data-ref="' + esc(o.ref) + '"><td>' + no + '</td><td>' + ltr(o.date || '') + '</td><td>' + esc(o.customer || '') +
      (o.phone ? '<br><small><bdi dir="ltr">' + esc(o.phone) + '</bdi></small>' : '') + '</td><td>' + esc(odMatThick(o)) + '</td><td>' +
      esc(odaName(doc, 'order_types', o.type_id)) + '</td><td>' + ltr(odbNum(o.m2)) + '</td>' +
      (values ? '<td class="od-val">' + ltr(odaValue(o)) + '</td><td>' + esc(odaName(doc, 'reps', o.rep_id)) + '</td>' : '') +
      '<td class="od-arch">' + ltr(OM().dayKey(o.archived_at) || '') + '</td><td>' +
      odbBtn('od-aopen', esc(T('od_open')), { ref: o.ref }) + '</td></tr>';
  }
  return h + '</tbody></table></div>';
}

/** Whether the order has no stage entry at all: moved in from the stock file's records, it was never on the board. */
function odaUnstaged(order) {
  return !order.stages || typeof order.stages !== 'object' || !Object.keys(order.stages).length;
}

/**
 * The stage a reactivation starts from by default: the first for a
 * cancelled order and for one that never was on the board, else the last.
 */
function odaPreset(order, stages) {
  return order.cancelled || odaUnstaged(order) ? stages[0] : stages[stages.length - 1];
}

/**
 * Whether a reactivation from the stage resumes it: only the last stage of
 * an order that is not cancelled and whose last tick is being undone.
 */
function odaResumes(order, stages, stageId) {
  return !order.cancelled && !odaUnstaged(order) && stages.length > 0 && stages[stages.length - 1].id === stageId;
}

/** The open archived order's details (markup), or "". */
function odaDetails(doc) {
  const order = ORD.open ? (doc.orders || []).find((o) => o && o.ref === ORD.open) : null;
  if (!order) {
    ORD.open = null;
    return '';
  }
  const w = odbW();
  const values = odShowValues();
  const stages = OM().stagesSorted(doc, false);
  let h = '<div class="box od-details" data-ref="' + esc(order.ref) + '"><div class="toolbar"><h3>' + ltr(odNo(order)) + ' · ' +
    esc(order.customer || '') + '</h3>' + odbBtn('od-aclose', esc(T('od_close')), {}, 'g') +
    (w ? odbBtn('delete', esc(T('od_arDelete')), { ref: order.ref }, 'mini danger') : '') + '</div>';
  const state = OM().orderState(doc, order).state;
  const field = (k, v) => '<div><small>' + esc(T(k)) + '</small> <b><bdi>' + esc(v === '' || v === null || v === undefined ? '—' : v) + '</bdi></b></div>';
  h += '<div class="od-fields">' + field('od_aDate', order.date) + field('od_aDue', order.due_date) + field('od_aPhone', order.phone) +
    field('od_aMat', odMatThick(order)) + field('od_aType', odaName(doc, 'order_types', order.type_id)) + field('od_aM2', odbNum(order.m2)) +
    (values ? field('od_aValue', odaValue(order)) + field('od_aRep', odaName(doc, 'reps', order.rep_id)) : '') +
    field('od_aStatus', order.cancelled ? T('od_cancelledTag') : T('od_state_' + state)) +
    field('od_aRecuts', String(order.recut && typeof order.recut.count === 'number' ? order.recut.count : 0)) + '</div>';
  if (order.notes) h += '<div class="note">' + esc(order.notes) + '</div>';
  if (stages.length) h += '<div>' + stages.map((s) => esc(odItemName(s)) + ' ' + odTag(OM().stageOf(order, s.id).status)).join(' · ') + '</div>';
  if (order.archived_at && w && stages.length) {
    const pre = odaPreset(order, stages);
    h += '<div class="toolbar noprint od-react" style="align-items:flex-end">' +
      fld(esc(T('od_reactivateFrom')), fieldSel('odaStage', stages.map((s) => [s.id, odItemName(s)]), pre.id)) +
      odbBtn('od-react', esc(T('od_reactivate')), { ref: order.ref }, '') +
      (OM().cutStage(doc) && !order.cancelled ? odbBtn('od-recut', esc(T('od_recut')), { ref: order.ref }) : '') + '</div>';
  }
  const rc = order.recut && Array.isArray(order.recut.reasons) ? order.recut.reasons : [];
  if (order.recut && order.recut.count) {
    h += '<div class="od-recuts">' + esc(TF('od_recutMark', { n: order.recut.count })) + ': ' +
      rc.map((e) => esc((OM().dayKey(e.at) || '') + ' ' + (bvOwn(STR.en, 'od_rs_' + e.reason) ? T('od_rs_' + e.reason) : String(e.reason || '')))).join(' · ') + '</div>';
  }
  const hist = OM().history(doc, order.ref).slice().reverse();
  h += '<h4>' + esc(T('od_histTitle')) + '</h4><div class="od-scroll"><table class="od-hist"><thead><tr>' +
    ['od_hTime', 'od_hEvent', 'od_hStage', 'od_hDevice'].map((k) => '<th>' + esc(T(k)) + '</th>').join('') + '</tr></thead><tbody>' +
    hist.map((r) => odHistoryRow(r, doc)).join('') + '</tbody></table></div>';
  const sd = ordStockDoc();
  const moves = sd && Array.isArray(sd.movements) ? sd.movements.filter((m) => m && m.order_ref === order.ref).reverse() : [];
  h += '<h4>' + esc(T('od_moves')) + '</h4>';
  if (!moves.length) h += '<div class="note od-nomoves">' + esc(T('od_noMoves')) + '</div>';
  else {
    h += '<table class="od-moves"><thead><tr>' + ['od_hTime', 'od_hEvent', 'od_mItem', 'od_mQty'].map((k) => '<th>' + esc(T(k)) + '</th>').join('') +
      '</tr></thead><tbody>' + moves.map((m) => '<tr><td>' + ltr(bvTime(m.datetime)) + '</td><td>' + esc(skMoveLabel(m.type)) +
        '</td><td>' + ltr(m.item_code || '') + '</td><td>' + ltr(m.qty) + '</td></tr>').join('') + '</tbody></table>';
  }
  return h + '</div>';
}

/** The archive view: details, filters, list, then the period report (markup). */
function odArchiveView() {
  const doc = odbDoc();
  const f = ORD.f || (ORD.f = { stage: '', rep: '', type: '' });
  const a = ORD.af || (ORD.af = { from: '', to: '' });
  let h = odaDetails(doc) + odRecutHtml();
  let filters = fld('', fieldIn('odaQ', 'search', ORD.q || '', 'placeholder="' + esc(T('od_search')) + '" style="min-width:200px"')) +
    fld(esc(T('od_from')), fieldIn('odaFrom', 'date', a.from || '')) + fld(esc(T('od_to')), fieldIn('odaTo', 'date', a.to || '')) +
    fld(esc(T('od_fType')), fieldSel('odaType', odbListOpts(doc, 'order_types'), f.type || ''));
  if (odShowValues()) filters += fld(esc(T('od_fRep')), fieldSel('odaRep', odbListOpts(doc, 'reps'), f.rep || ''));
  h += '<div class="toolbar noprint od-afilters" style="align-items:flex-end">' + filters + '</div>';
  h += odaList(doc);
  return h + (odReportHtml(doc));
}

/** Reactivates the open order from the chosen stage, after asking. */
async function odaReactivate(ref) {
  const doc = odbDoc();
  const order = (doc.orders || []).find((o) => o && o.ref === ref);
  if (!order) return null;
  const stages = OM().stagesSorted(doc, false);
  const sel = $('odaStage');
  const st = stages.find((s) => s.id === (sel ? sel.value : '')) || odaPreset(order, stages);
  if (!st) return null;
  const no = odNo(order);
  if (!(await ask(TF('od_reactivateQ', { ref: no, s: odItemName(st) })))) return null;
  const resume = odaResumes(order, stages, st.id);
  const r = await ordCommit((m, d) => {
    const device = odDevice();
    const back = m.reactivate(d, ref, st.id, { device, resume });
    ordLegacyLink(m, d, ref, { device });
    return back;
  }, TF('od_reactivated', { ref: no }));
  if (r) {
    ORD.open = null;
    ORD.view = 'sheet';
    ordRender();
  }
  return r;
}

ORD_ACTS['od-aopen'] = (b) => { ORD.open = b.getAttribute('data-ref'); ordRender(); };
ORD_ACTS['od-aclose'] = () => { ORD.open = null; ordRender(); };
ORD_ACTS['od-apage'] = (b) => { ORD.page = (Number(ORD.page) || 1) + (Number(b.getAttribute('data-dir')) < 0 ? -1 : 1); ordRender(); };
ORD_ACTS['od-react'] = (b) => odaReactivate(b.getAttribute('data-ref'));

/** The archive's listeners, after each draw; the search keeps its focus and caret across the redraw. */
function odArchiveBind(root) {
  const q = $('odaQ');
  if (!q || !root.contains(q)) return;
  q.addEventListener('input', () => {
    clearTimeout(ODA_TIMER);
    ODA_TIMER = setTimeout(() => {
      ODA_TIMER = null;
      const el = $('odaQ');
      if (!el) return;
      ORD.q = el.value;
      ORD.page = 1;
      ODA_CARET = document.activeElement === el ? [el.selectionStart, el.selectionEnd] : null;
      ordRender();
    }, ODA_DEBOUNCE_MS);
  });
  if (ODA_CARET) {
    const [s, e] = ODA_CARET;
    ODA_CARET = null;
    q.focus();
    bvQuiet(() => q.setSelectionRange(s, e));
  }
  const on = (id, fn) => {
    const el = $(id);
    if (el && root.contains(el)) el.addEventListener('change', () => { fn(el.value); ORD.page = 1; ordRender(); });
  };
  const f = ORD.f || (ORD.f = { stage: '', rep: '', type: '' });
  const a = ORD.af || (ORD.af = { from: '', to: '' });
  on('odaFrom', (v) => { a.from = v; });
  on('odaTo', (v) => { a.to = v; });
  on('odaType', (v) => { f.type = v; });
  on('odaRep', (v) => { f.rep = v; });
}

ORD_VIEWS.archive = odArchiveView;
ORD_AFTER.push(odArchiveBind);
