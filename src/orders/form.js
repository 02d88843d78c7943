// Orders tab: the order form that edits a live order, the status cycling
// behind the symbols and tags, archiving as cancelled, and the layout of one
// history row. A failed save puts every typed value and every added or
// removed work back after the redraw, so nothing typed is ever lost.

/** What a failed save of the form left to put back: {ref, values, works}; null otherwise. */
let ODF_KEEP = null;
/** The form's field values as drawn, to tell unsaved changes: {ref, values}. */
let ODF_DRAWN = null;

const ODF_FIELDS = ['odfDate', 'odfDue', 'odfCust', 'odfPhone', 'odfShop', 'odfMat', 'odfThick', 'odfType', 'odfM2', 'odfValue', 'odfRep',
  'odfNote', 'odfNotes'];

/** The stock document when the stock file is open, else null. */
function odfStock() {
  return typeof STOCK !== 'undefined' && STOCK && STOCK.status === 'ok' ? STOCK.data : null;
}

/** The order in the form, or null. */
function odfOrder() {
  const ref = ORD.form && ORD.form.ref;
  const o = ref ? OM().findOrder(odbDoc(), ref) : null;
  return o && !o.archived_at ? o : null;
}

/** "—" and the active items of a list plus the current one: [id, name] pairs. */
function odfListOpts(doc, list, current) {
  const items = (Array.isArray(doc[list]) ? doc[list] : []).filter((x) => x && x.id && (x.active !== false || x.id === current));
  return [['', '—'], ...items.map((x) => [x.id, odItemName(x)])];
}

/** The treatments the works part offers: active ones and those the order uses. */
function odfTreatments(order) {
  const st = odfStock();
  if (!st) return [];
  const used = order.works && typeof order.works === 'object' ? order.works : {};
  return (st.treatments || []).filter((t) => t && t.id && (t.active !== false || bvOwn(used, t.id)));
}

/** A treatment's unit word. */
function odfUnit(t) {
  const u = t && t.unit ? String(t.unit) : '';
  if (u === 'linear_m' || u === 'piece') return T('od_unit_' + u);
  return u;
}

/** A date field with the day and its weekday written out under it (markup). */
function odfDateField(id, label, value) {
  return fld(esc(label), fieldIn(id, 'date', value || '') + '<div class="hint od-datehint" id="' + esc(id) + 'H" dir="ltr">' + esc(odDateHint(value)) + '</div>');
}

/** The event text of a history row (raw). */
function odHistoryEvent(row, doc) {
  const key = 'od_ev_' + row.type;
  let t = bvOwn(STR.en, key) ? T(key) : String(row.type || '');
  if (row.reason !== undefined && row.reason !== null && row.reason !== '') {
    if (row.type === 'moved_out') t += ' · ' + T('od_mo_' + row.reason);
    else if (row.type === 'review') t += ' · ' + T('od_reviewMark');
    else t += ' · ' + (bvOwn(STR.en, 'od_rs_' + row.reason) ? T('od_rs_' + row.reason) : String(row.reason));
  }
  if (row.link !== undefined && row.link !== null && row.link !== '')
    t += ' · ' + (row.type === 'moved_out' ? String(row.link) : bvOwn(STR.en, 'od_link_' + row.link) ? T('od_link_' + row.link) : String(row.link));
  return t;
}

/** The device's name as the history shows it. */
function odDeviceName(d) {
  return d === 'desktop' || d === 'cap' || d === 'web' ? T('od_dev_' + d) : String(d == null ? '' : d);
}

/** One history row: time, event (with tags and days), stage, device (markup of a table row). */
function odHistoryRow(row, doc) {
  let ev = esc(odHistoryEvent(row, doc));
  if (row.from !== undefined && row.to !== undefined) ev += ' · ' + odTag(row.from) + ' ← ' + odTag(row.to);
  if (row.type === 'day') ev += ' · ' + ltr(row.day_from || '—') + ' ← ' + ltr(row.day_to || '—');
  if (Array.isArray(row.skipped) && row.skipped.length)
    ev += esc(T('od_skipping') + row.skipped.map((id) => odItemName(OM().findItem(doc, 'stages', id)) || id).join(' · '));
  const stage = row.stage ? odItemName(OM().findItem(doc, 'stages', row.stage)) || row.stage : '';
  return '<tr><td>' + ltr(bvTime(row.at)) + '</td><td style="white-space:normal">' + ev + '</td><td>' + esc(stage) +
    '</td><td>' + esc(odDeviceName(row.device)) + '</td></tr>';
}

/** The material list's value for an order's material that is a name only. */
const ODF_MAT_KEEP = '\u0001name';

/** The order form, when one is open (markup). */
function odFormHtml() {
  const o = odfOrder();
  if (!o || !odbW()) return '';
  const doc = odbDoc();
  const st = odfStock();
  const locked = OM().lockedFromPlan(o);
  const values = odShowValues();
  let h = '<div class="box od-form" id="odForm" data-ref="' + esc(o.ref) + '"><h3>' + esc(T('od_edit')) + ' ' + ltr(o.ref) + '</h3>';
  if (!st) h += '<div class="note od-needstock" style="background:#FEF9C3;padding:6px 10px;border-radius:6px">' + esc(T('od_needStock')) + '</div>';
  if (locked) h += '<div class="note od-locked" style="background:#FEF3C7;color:#92400E;padding:6px 10px;border-radius:6px">' + esc(T('od_lockedNote')) + '</div>';
  const mats = [['', '—']];
  if (st) for (const m of st.materials || []) if (m && m.id && (m.active !== false || m.id === o.material_id))
    mats.push([m.id, String((isRTL() ? m.name_ar || m.name_en : m.name_en || m.name_ar) || m.id)]);
  // The order's own material is offered even when the stock file does not
  // know it (a removed material, or a name an import brought without an id),
  // so saving other fields never empties it.
  if (o.material_id && !mats.some(([id]) => id === o.material_id)) mats.push([o.material_id, o.material_name || o.material_id]);
  else if (!o.material_id && o.material_name) mats.push([ODF_MAT_KEEP, o.material_name]);
  const matOff = !st || locked ? ' disabled' : '';
  h += '<div class="grid">' +
    odfDateField('odfDate', T('od_f_date'), o.date || odToday()) +
    odfDateField('odfDue', T('od_f_due'), o.due_date || '') +
    fld(esc(T('od_f_customer')), fieldIn('odfCust', 'text', o.customer || '', 'dir="auto"')) +
    fld(esc(T('od_f_phone')), fieldIn('odfPhone', 'tel', o.phone || '', 'dir="ltr"')) +
    fld(esc(T('od_shopRef')), fieldIn('odfShop', 'text', o.shop_ref || '', 'placeholder="' + esc(T('od_shopRefPH')) + '"')) +
    fld(esc(T('od_sh_mat')), fieldSel('odfMat', mats, o.material_id || (o.material_name ? ODF_MAT_KEEP : ''), matOff.trim())) +
    fld(esc(T('od_f_thick')), fieldIn('odfThick', 'number', o.thickness === null || o.thickness === undefined ? '' : o.thickness, locked ? 'disabled' : '')) +
    fld(esc(T('od_fType')), fieldSel('odfType', odfListOpts(doc, 'order_types', o.type_id), o.type_id || '')) +
    fld(esc(T('od_sh_m2')), fieldIn('odfM2', 'number', o.m2 === null || o.m2 === undefined ? '' : o.m2));
  if (values) h += fld(esc(T('od_sh_value')), fieldIn('odfValue', 'number', o.value === null || o.value === undefined ? '' : o.value)) +
    fld(esc(T('od_fRep')), fieldSel('odfRep', odfListOpts(doc, 'reps', o.rep_id), o.rep_id || ''));
  h += fld(esc(T('od_bNote')), fieldIn('odfNote', 'text', o.board_note || '', 'maxlength="80"')) + '</div>';
  const reqs = (doc.requirements || []).filter((r) => r && r.active !== false);
  if (reqs.length) {
    h += '<h4>' + esc(T('od_reqs')) + '</h4><div class="toolbar od-reqs">' +
      reqs.map((r) => fieldChk('odfReq-' + r.id, !!(o.requirements && o.requirements[r.id] === true), esc(odItemName(r)))).join('') + '</div>';
  }
  const trts = odfTreatments(o);
  if (st && trts.length) {
    h += '<h4>' + esc(T('od_fWorks')) + '</h4><div class="note">' + esc(T('od_worksPick')) + '</div><div class="od-works">';
    for (const t of trts) {
      const q = o.works && typeof o.works[t.id] === 'number' ? o.works[t.id] : 0;
      const unit = odfUnit(t);
      h += '<div class="fld od-work' + (q > 0 ? '' : ' hide') + '" id="odfW-' + esc(t.id) + '" data-work="' + esc(t.id) + '"><label>' +
        esc(odWorkName(t.id)) + (unit ? ' (' + esc(unit) + ')' : '') + '</label><div class="toolbar">' +
        fieldIn('odfWq-' + t.id, 'number', q > 0 ? q : '', 'min="0" data-work="' + esc(t.id) + '"') +
        fieldBtn('', '✕', 'mini', 'data-odf-wdel="' + esc(t.id) + '" title="' + esc(T('od_workDel')) + '"') + '</div></div>';
    }
    h += '</div>' + fieldSel('odfWAdd', [], '');
  }
  h += fld(esc(T('od_f_notes')), '<textarea id="odfNotes" rows="2">' + esc(o.notes || '') + '</textarea>');
  const hist = OM().history(doc, o.ref).slice(-10).reverse();
  h += '<details class="od-history"><summary>' + esc(T('od_history')) + '</summary><div class="scroll"><table><thead><tr><th>' +
    esc(T('od_h_time')) + '</th><th>' + esc(T('od_h_event')) + '</th><th>' + esc(T('od_h_stage')) + '</th><th>' + esc(T('od_h_device')) +
    '</th></tr></thead><tbody>' + hist.map((r) => odHistoryRow(r, doc)).join('') + '</tbody></table></div></details>';
  const cut = OM().cutStage(doc);
  h += '<div class="toolbar" style="margin-top:10px">' + fieldBtn('odfSave', esc(T('od_fSave')), '') + fieldBtn('odfCancel', esc(T('cancel')), 'g');
  if (cut && OM().stageOf(o, cut.id).status !== 'todo') h += odbBtn('od-recut', esc(T('od_recut')), { ref: o.ref }, 'g');
  h += fieldBtn('odfDelete', ico('trash-2') + esc(T('hd_delete')), 'danger');
  return h + '</div></div>';
}

/** Rebuilds the "+ Add a work…" list from the hidden work fields. */
function odfWorksList() {
  const sel = $('odfWAdd');
  if (!sel) return;
  const hidden = [...document.querySelectorAll('#odForm .od-work.hide')].map((el) => el.getAttribute('data-work'));
  sel.innerHTML = '<option value="">' + esc(T('od_worksAdd')) + '</option>' +
    hidden.map((id) => '<option value="' + esc(id) + '">' + esc(odWorkName(id)) + '</option>').join('');
  sel.value = '';
}

/** Every field's typed value, every tick and which work fields are shown. */
function odfSnapshot() {
  const values = {};
  for (const id of ODF_FIELDS) {
    const el = $(id);
    if (el) values[id] = el.value;
  }
  document.querySelectorAll('#odForm input[type=checkbox]').forEach((el) => { values[el.id] = el.checked; });
  document.querySelectorAll('#odForm .od-work input').forEach((el) => { values[el.id] = el.value; });
  const works = {};
  document.querySelectorAll('#odForm .od-work').forEach((el) => { works[el.getAttribute('data-work')] = !el.classList.contains('hide'); });
  return { values, works };
}

/** Puts a snapshot back into the drawn form. */
function odfRestore(snap) {
  for (const [id, v] of Object.entries(snap.values)) {
    const el = $(id);
    if (!el || !el.closest('#odForm')) continue;
    if (el.type === 'checkbox') el.checked = v === true;
    else el.value = v;
  }
  for (const [id, shown] of Object.entries(snap.works)) {
    const el = $('odfW-' + id);
    if (el) el.classList.toggle('hide', !shown);
  }
  odfWorksList();
}

/** True when a form field differs from its value as drawn (the add-work list aside). */
function ordFormDirty() {
  if (!$('odForm') || !ODF_DRAWN) return false;
  const now = odfSnapshot();
  return JSON.stringify(now) !== JSON.stringify(ODF_DRAWN.snap);
}

/** Opens the form of a live order and scrolls it into view. */
function odFormOpen(ref) {
  ORD.form = { ref };
  ORD.recut = null;
  ODF_KEEP = null;
  odbRedraw();
  const box = $('odForm');
  if (box && typeof box.scrollIntoView === 'function') box.scrollIntoView({ block: 'start' });
}

/** Closes the form without saving. */
function odFormClose() {
  ORD.form = null;
  ODF_KEEP = null;
  ODF_DRAWN = null;
}

/** The patch of the form's values; null when a shown work is empty (said and focused). */
function odfPatch(order) {
  const v = (id) => { const el = $(id); return el ? String(el.value) : ''; };
  const patch = {
    date: v('odfDate'), due_date: v('odfDue'), customer: v('odfCust'), phone: v('odfPhone'), shop_ref: v('odfShop'),
    type_id: v('odfType'), m2: latinNum(v('odfM2')), board_note: v('odfNote'), notes: v('odfNotes'),
  };
  const mat = $('odfMat');
  if (mat && !mat.disabled) {
    const st = odfStock();
    const m = st && mat.value ? (st.materials || []).find((x) => x && x.id === mat.value) : null;
    // A material the stock file does not know, left as it was, keeps its
    // stored id and name; a known one takes its name from the stock file.
    const kept = mat.value === ODF_MAT_KEEP || (!m && mat.value !== '' && mat.value === String(order.material_id || ''));
    if (!kept) {
      patch.material_id = mat.value;
      patch.material_name = m ? String((isRTL() ? m.name_ar || m.name_en : m.name_en || m.name_ar) || '') : '';
    }
  }
  const th = $('odfThick');
  if (th && !th.disabled) patch.thickness = latinNum(th.value);
  if ($('odfValue')) patch.value = latinNum(v('odfValue'));
  if ($('odfRep')) patch.rep_id = v('odfRep');
  const reqs = {};
  document.querySelectorAll('#odForm input[type=checkbox][id^="odfReq-"]').forEach((el) => { reqs[el.id.slice(7)] = el.checked; });
  if (Object.keys(reqs).length) patch.requirements = reqs;
  const fields = [...document.querySelectorAll('#odForm .od-work')];
  if (fields.length) {
    const works = {};
    for (const el of fields) {
      const id = el.getAttribute('data-work');
      const input = $('odfWq-' + id);
      const shown = !el.classList.contains('hide');
      const q = input ? latinNum(input.value) : '';
      if (shown && q === '') {
        say(TF('od_worksEmpty', { w: odWorkName(id) }));
        if (input) input.focus();
        return null;
      }
      works[id] = shown ? q : '';
    }
    patch.works = works;
  }
  return patch;
}

/** Saves the form; a failure keeps every typed value and work. */
async function odFormSave() {
  const o = odfOrder();
  if (!o) return null;
  const patch = odfPatch(o);
  if (!patch) return null;
  const snap = odfSnapshot();
  const ref = o.ref;
  ODF_KEEP = { ref, snap };
  const no = odNo(o);
  const r = await ordCommit((om, doc) => om.updateOrder(doc, ref, patch, { device: odDevice() }));
  if (r === null) {
    // The tab was drawn again from the unchanged document: the typed form comes back.
    if (!ORD.form || ORD.form.ref !== ref) ORD.form = { ref };
    if (!$('odForm')) odbRedraw();
    if ($('odForm')) odfRestore(snap);
    ODF_KEEP = null;
    return null;
  }
  odFormClose();
  odbRedraw();
  // After the redraw that closed the form, so the line stays on screen.
  bvQuiet(() => sayFlash(TF('od_saved', { ref: no })));
  return r;
}

/** Binds the form's controls after a draw. @param {HTMLElement} root */
function odFormBind(root) {
  const form = $('odForm');
  if (!form || !root.contains(form)) {
    ODF_DRAWN = null;
    return;
  }
  odfWorksList();
  // Unsaved changes are told against the stored order, also after a failed save put the typed values back.
  ODF_DRAWN = { ref: form.getAttribute('data-ref'), snap: odfSnapshot() };
  if (ODF_KEEP && ODF_KEEP.ref === form.getAttribute('data-ref')) odfRestore(ODF_KEEP.snap);
  const add = $('odfWAdd');
  if (add) add.addEventListener('change', () => {
    const id = add.value;
    const el = id ? $('odfW-' + id) : null;
    if (!el) return;
    el.classList.remove('hide');
    odfWorksList();
    const input = $('odfWq-' + id);
    if (input) input.focus();
  });
  form.querySelectorAll('[data-odf-wdel]').forEach((b) => b.addEventListener('click', () => {
    const id = b.getAttribute('data-odf-wdel');
    const input = $('odfWq-' + id);
    if (input) input.value = '';
    const el = $('odfW-' + id);
    if (el) el.classList.add('hide');
    odfWorksList();
  }));
  for (const id of ['odfDate', 'odfDue']) {
    const el = $(id);
    if (el) el.addEventListener('input', () => { const hint = $(id + 'H'); if (hint) hint.textContent = odDateHint(el.value); });
  }
  const save = $('odfSave');
  if (save) save.addEventListener('click', () => odFormSave());
  const cancel = $('odfCancel');
  if (cancel) cancel.addEventListener('click', () => { odFormClose(); odbRedraw(); });
  const del = $('odfDelete');
  if (del) del.addEventListener('click', () => hdDeleteOrder(form.getAttribute('data-ref')));
}

// ---- status cycling

const OD_NEXT = Object.freeze({ todo: 'doing', doing: 'done', done: 'todo' });

/**
 * One click on a symbol or tag: todo → doing → done → todo. Missing
 * requirements refuse without asking; skipping earlier stages and the click
 * that archives the order ask first.
 */
async function odCycle(ref, stageId) {
  const doc = odbDoc();
  const om = OM();
  const order = om.findOrder(doc, ref);
  if (!order) return null;
  const active = om.stagesSorted(doc, false);
  const st = active.find((s) => s.id === stageId);
  if (!st) return null;
  const next = OD_NEXT[odStatus(om.stageOf(order, stageId).status)];
  let confirmSkip = false;
  if (next !== 'todo') {
    const missing = om.missingRequirements(doc, order);
    if (missing.length) {
      say(ordErrText(om.fail('E_ORD_REQUIREMENTS', missing.join(','))));
      return null;
    }
    const skipped = active.slice(0, active.indexOf(st)).filter((s) => om.stageOf(order, s.id).status === 'todo');
    if (skipped.length) {
      if (!(await ask(TF('od_skipQ', { s: skipped.map(odItemName).join(' · ') })))) return null;
      confirmSkip = true;
    }
  }
  const no = odNo(order);
  if (next === 'done' && active.every((s) => s.id === stageId || om.stageOf(order, s.id).status === 'done')) {
    if (!(await ask(TF('od_archiveQ', { ref: no })))) return null;
  }
  const r = await ordCommit((m, d) => m.setStage(d, ref, stageId, next, { device: odDevice(), confirmSkip }));
  if (r && r.archived) say(TF('od_archivedDone', { ref: no }));
  return r;
}

/** Archive as cancelled, after asking. */
async function odCancelAsk(ref) {
  const order = OM().findOrder(odbDoc(), ref);
  if (!order) return null;
  const no = odNo(order);
  if (!(await ask(TF('od_cancelQ', { ref: no })))) return null;
  return ordCommit((m, d) => m.cancelOrder(d, ref, { device: odDevice() }), TF('od_cancelledMsg', { ref: no }));
}
