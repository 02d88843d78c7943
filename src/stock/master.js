// Master data of the stock tab: materials with their kinds, treatments and
// cutting speeds. The screens only collect fields; every change is one commit
// around one operation of the stock module, which checks the fields.

/** A typed number ("" for an empty field stays ""), Arabic digits accepted. */
function skNum(id) {
  const v = latinNum(fieldV(id));
  return v === '' ? '' : Number(v);
}

/** The form's save and cancel buttons. */
function skFormBtns(saveAction, id, label, cls) {
  return '<div class="toolbar" style="margin-top:10px">' + skBtn(saveAction, id, esc(label || T('sk_save')), cls || '') +
    skBtn('cancel', null, esc(T('cancel')), 'g') + '</div>';
}

const SK_RTL = 'dir="rtl"';
const SK_LTR = 'dir="ltr"';

// ---- materials and kinds

function skKindsBlock() {
  const d = skDoc();
  const ui = skUi();
  const kinds = Array.isArray(d.kinds) && d.kinds.length ? d.kinds : STK().DEFAULT_KINDS;
  const open = !(d.materials || []).length || ui.kindsOpen || (ui.form && ui.form.kind === 'kind-new');
  // data-open keeps what was drawn, so the browser's own toggle event for a
  // block drawn open is not taken for the user opening it.
  let h = '<details class="box sk-kinds" data-open="' + (open ? '1' : '0') + '"' + (open ? ' open' : '') + '><summary>' +
    esc(T('sk_kinds')) + ' (<bdi>' + kinds.length + '</bdi>)</summary><p class="note">' + esc(T('sk_kindNote')) + '</p>';
  if (ui.form && ui.form.kind === 'kind-new' && skW()) {
    h += '<div class="grid">' + fld(esc(T('sk_matNameAr')), fieldIn('skf-kar', 'text', '', SK_RTL)) +
      fld(esc(T('sk_matNameEn')), fieldIn('skf-ken', 'text', '', SK_LTR)) + '</div>' + skFormBtns('kind-save');
  } else if (skW()) {
    h += '<div class="toolbar" style="margin:8px 0">' + skBtn('kind-new', null, ico('plus') + esc(T('sk_kindAdd')), 'g') + '</div>';
  }
  h += '<div class="toolbar">';
  for (const k of kinds) {
    const builtin = k.builtin === true || STK().KINDS.includes(k.id);
    h += builtin ? skTag(skKindRaw(k.id), '#475569', '#F1F5F9')
      : '<span class="sk-kind" style="display:inline-flex;align-items:center;gap:2px">' + skTag(skKindRaw(k.id), '#047857', '#ECFDF5') +
        (skW() ? skBtn('kind-del', k.id, ico('x'), 'bare', 'title="' + esc(T('sk_delete')) + '"') : '') + '</span>';
  }
  return h + '</div></details>';
}

function skMatForm() {
  const ui = skUi();
  const edit = ui.form.kind === 'mat-edit';
  const m = edit ? (skDoc().materials || []).find((x) => x && x.id === ui.form.id) : null;
  if (edit && !m) return '';
  const v = m || { name_ar: '', name_en: '', kind: 'marble', default_thickness: 2, code: '' };
  let h = '<div class="box sk-form" data-form="material"><div class="grid">' +
    fld(esc(T('sk_matNameAr')), fieldIn('skf-nar', 'text', v.name_ar, SK_RTL)) +
    fld(esc(T('sk_matNameEn')), fieldIn('skf-nen', 'text', v.name_en, SK_LTR)) +
    fld(esc(T('sk_matKind')), fieldSel('skf-kind', skKinds(), v.kind)) +
    fld(esc(T('sk_matThick')), fieldIn('skf-thick', 'number', v.default_thickness)) +
    fld(esc(T('sk_matCode')), fieldIn('skf-code', 'text', m ? m.code : '',
      SK_LTR + ' maxlength="10" placeholder="BG" style="text-transform:uppercase"')) + '</div>';
  if (edit) h += fieldChk('skf-active', m.active !== false, esc(T('sk_active')));
  h += '<p class="note">' + esc(T('sk_matCodeHint')) + '</p>' + skFormBtns('mat-save', edit ? m.id : null);
  return h + '</div>';
}

function skMaterialsHtml() {
  const d = skDoc();
  const ui = skUi();
  let h = '<div class="box">' + skHead(T('sk_materials'), T('sk_matNote'), 'mat-new', T('sk_matAdd')) + skKindsBlock();
  if (ui.form && (ui.form.kind === 'mat-new' || ui.form.kind === 'mat-edit') && skW()) h += skMatForm();
  h += fieldChk('sk-inactive', ui.showInactive, esc(T('sk_showInactive')));
  const mats = (d.materials || []).filter((m) => m && (ui.showInactive || m.active !== false));
  if (!mats.length) return h + '<p class="note">' + esc(T('sk_none')) + '</p></div>';
  h += '<div class="scroll"><table><thead><tr><th>' + esc(T('sk_matCode')) + '</th><th>' + esc(T('sk_matNameAr')) +
    '</th><th>' + esc(T('sk_matNameEn')) + '</th><th>' + esc(T('sk_matKind')) + '</th><th>' + esc(T('sk_thick')) +
    '</th><th>' + esc(T('sk_status')) + '</th>' + (skW() ? '<th></th>' : '') + '</tr></thead><tbody>';
  for (const m of mats) {
    h += '<tr data-mat="' + esc(m.id) + '"><td>' + ltr(m.code) +
      (m.code_provisional ? ' ' + skTag(T('sk_codeProvisional'), '#92400E', '#FFFBEB') : '') + '</td>' +
      '<td dir="rtl">' + esc(m.name_ar) + '</td><td><bdi dir="ltr">' + esc(m.name_en) + '</bdi></td>' +
      '<td>' + skKindLabel(m.kind) + '</td><td>' + ltr(m.default_thickness) + '</td><td>' +
      (m.active !== false ? skTag(T('sk_active'), '#047857', '#ECFDF5') : skTag(T('sk_inactive'), '#475569', '#F1F5F9')) + '</td>' +
      (skW() ? '<td class="rowbtns">' + skBtn('mat-edit', m.id, ico('pencil') + esc(T('sk_edit'))) + '</td>' : '') + '</tr>';
  }
  return h + '</tbody></table></div></div>';
}

SK_ACTS['mat-save'] = (id) => {
  const fields = {
    name_ar: fieldV('skf-nar'), name_en: fieldV('skf-nen'), kind: fieldV('skf-kind'), default_thickness: skNum('skf-thick'),
  };
  const code = String(fieldV('skf-code') || '').trim();
  if (!id) {
    return skCommit((Stock, doc) => Stock.addMaterial(doc, code ? Object.assign(fields, { code }) : fields));
  }
  const active = !!fieldV('skf-active');
  return skCommit((Stock, doc) => {
    const m = Stock.updateMaterial(doc, id, Object.assign(fields, { active }));
    if (code && code.toUpperCase() !== String(m.code || '').toUpperCase()) Stock.setMaterialCode(doc, id, code);
    return m;
  });
};

SK_ACTS['kind-save'] = () => {
  const ar = String(fieldV('skf-kar') || '');
  const en = String(fieldV('skf-ken') || '');
  // The manager code typed as either name of a new kind switches the hidden
  // stock tab, unseen, and is never kept as a name; any other name is a kind.
  if (hdEntrance(ar) || hdEntrance(en)) {
    skUi().form = null;
    stockToggleHidden();
    bvQuiet(() => skRenderIfVisible());
    return Promise.resolve(false);
  }
  return skCommit((S, doc) => S.addKind(doc, { name_ar: ar, name_en: en }));
};

SK_ACTS['kind-del'] = async (id) => {
  if ((skDoc().materials || []).some((m) => m && m.kind === id)) {
    await say(T('stkErr') + ': ' + T('sk_kindInUse'));
    return null;
  }
  if (!(await ask(T('sk_kindDelQ')))) return null;
  return skCommit((Stock, doc) => Stock.removeKind(doc, id));
};

// ---- treatments

function skTreatForm() {
  const ui = skUi();
  if (ui.form.kind === 'tr-edit') {
    const t = (skDoc().treatments || []).find((x) => x && x.id === ui.form.id);
    if (!t) return '';
    return '<div class="box sk-form"><p><b>' + ltr(t.id) + '</b></p><div class="grid">' +
      fld(esc(T('sk_matNameAr')), fieldIn('skf-nar', 'text', t.name_ar, SK_RTL)) +
      fld(esc(T('sk_matNameEn')), fieldIn('skf-nen', 'text', t.name_en, SK_LTR)) + '</div>' + skFormBtns('tr-name-save', t.id) + '</div>';
  }
  return '<div class="box sk-form"><div class="grid">' +
    fld(esc(T('sk_matNameAr')), fieldIn('skf-nar', 'text', '', SK_RTL)) +
    fld(esc(T('sk_matNameEn')), fieldIn('skf-nen', 'text', '', SK_LTR)) +
    fld(esc(T('sk_trPrice')), fieldIn('skf-price', 'number', 0)) +
    fld(esc(T('sk_trStrip')), fieldIn('skf-strip', 'number', '')) + '</div>' +
    fieldChk('skf-consumes', false, esc(T('sk_trConsumes'))) + skFormBtns('tr-save') + '</div>';
}

function skTreatHtml() {
  const ui = skUi();
  const w = skW();
  let h = '<div class="box">' + skHead(T('sk_treat'), T('sk_trNote'), 'tr-new', T('sk_trAdd'));
  if (ui.form && (ui.form.kind === 'tr-new' || ui.form.kind === 'tr-edit') && w) h += skTreatForm();
  const list = (skDoc().treatments || []).filter(Boolean);
  if (!list.length) return h + '<p class="note">' + esc(T('sk_none')) + '</p></div>';
  const cell = (t, f, v) => fieldIn('', 'number', v === null || v === undefined ? '' : v,
    'data-tr-field="' + f + '" data-id="' + esc(t.id) + '" style="width:90px;min-width:80px"');
  h += '<div class="scroll"><table><thead><tr><th>' + esc(T('sk_code')) + '</th><th>' + esc(T('sk_trName')) + '</th><th>' +
    esc(T('sk_trPrice')) + '</th><th>' + esc(T('sk_trConsumes')) + '</th><th>' + esc(T('sk_trStrip')) + '</th><th>' +
    esc(T('sk_trMinutes')) + '</th><th>' + esc(T('sk_status')) + '</th>' + (w ? '<th></th>' : '') + '</tr></thead><tbody>';
  for (const t of list) {
    const name = isRTL() ? t.name_ar || t.name_en : t.name_en || t.name_ar;
    const set = t.minutes_per_unit !== null && t.minutes_per_unit !== undefined;
    h += '<tr data-tr="' + esc(t.id) + '"><td>' + ltr(t.id) + '</td><td>' + esc(name) + '</td>' +
      '<td>' + (w ? cell(t, 'price', t.price) : ltr(t.price)) + '</td>' +
      '<td>' + esc(T(t.consumes_stone ? 'sk_yes' : 'sk_no')) + '</td>' +
      '<td>' + (!t.consumes_stone ? '—' : w ? cell(t, 'strip_width', t.strip_width) : ltr(t.strip_width)) + '</td>' +
      '<td>' + (w ? cell(t, 'minutes_per_unit', t.minutes_per_unit) : set ? ltr(t.minutes_per_unit) : '—') + '</td>' +
      '<td>' + (w ? '<label style="display:inline-flex;align-items:center;gap:6px;min-height:44px"><input type="checkbox" data-tr-field="active" data-id="' +
        esc(t.id) + '"' + (t.active !== false ? ' checked' : '') + '> ' + esc(T('sk_active')) + '</label>'
        : t.active !== false ? skTag(T('sk_active'), '#047857', '#ECFDF5') : skTag(T('sk_inactive'), '#475569', '#F1F5F9')) + '</td>' +
      (w ? '<td class="rowbtns">' + skBtn('tr-edit', t.id, ico('pencil') + esc(T('sk_trEdit'))) + '</td>' : '') + '</tr>';
  }
  return h + '</tbody></table></div></div>';
}

SK_ACTS['tr-save'] = () => {
  const strip = skNum('skf-strip');
  const price = skNum('skf-price');
  return skCommit((Stock, doc) => Stock.addTreatment(doc, {
    name_ar: fieldV('skf-nar'), name_en: fieldV('skf-nen'), price: price === '' ? 0 : price,
    consumes_stone: !!fieldV('skf-consumes'), strip_width: strip === '' ? null : strip,
  }));
};

SK_ACTS['tr-name-save'] = (id) =>
  skCommit((Stock, doc) => Stock.updateTreatment(doc, id, { name_ar: fieldV('skf-nar'), name_en: fieldV('skf-nen') }));

/** One treatment cell saved on change; an unreadable number changes nothing and shows the stored value again. */
async function skTreatCell(el) {
  const id = el.getAttribute('data-id');
  const f = el.getAttribute('data-tr-field');
  let v;
  if (f === 'active') v = !!el.checked;
  else {
    const t = latinNum(el.value);
    if (t === '' && f === 'minutes_per_unit') v = null;
    else if (t === '' && f === 'strip_width') v = null;
    else v = Number(t);
    if (v !== null && (t === '' || !Number.isFinite(v))) {
      bvQuiet(() => skRender());
      return null;
    }
  }
  const out = await skCommit((Stock, doc) => Stock.updateTreatment(doc, id, { [f]: v }));
  if (out === null) bvQuiet(() => skRenderIfVisible());
  return out;
}
SK_EDITS.push([(el) => el.hasAttribute('data-tr-field'), skTreatCell]);

// ---- speeds

const SK_MACHINE_KEY = { bridge_saw: 'sk_saw', waterjet: 'sk_jet' };
const skMachine = (m) => (bvOwn(SK_MACHINE_KEY, m) ? T(SK_MACHINE_KEY[m]) : String(m));
const skSpeedKey = (s) => s.material_kind + '|' + s.thickness + '|' + s.machine;

function skSpeedsHtml() {
  const ui = skUi();
  const w = skW();
  let h = '<div class="box">' + skHead(T('sk_speeds'), T('sk_spNote'), 'sp-new', T('sk_spAdd'));
  if (ui.form && ui.form.kind === 'sp-new' && w) {
    h += '<div class="box sk-form"><div class="grid">' +
      fld(esc(T('sk_spKind')), fieldSel('skf-spkind', skKinds(), 'marble')) +
      fld(esc(T('sk_thickCm')), fieldIn('skf-spthick', 'number', 2)) +
      fld(esc(T('sk_spMachine')), fieldSel('skf-spmach', STK().MACHINES.map((m) => [m, skMachine(m)]), 'bridge_saw')) +
      fld(esc(T('sk_spSpeed')), fieldIn('skf-spspeed', 'number', '')) + '</div>' + skFormBtns('sp-save') + '</div>';
  }
  const rows = (skDoc().speeds || []).filter(Boolean).slice().sort((a, b) =>
    (a.machine < b.machine ? -1 : a.machine > b.machine ? 1 : 0) ||
    (a.material_kind < b.material_kind ? -1 : a.material_kind > b.material_kind ? 1 : 0) ||
    skN(a.thickness) - skN(b.thickness));
  if (!rows.length) return h + '<p class="note">' + esc(T('sk_none')) + '</p></div>';
  h += '<div class="scroll"><table><thead><tr><th>' + esc(T('sk_spMachine')) + '</th><th>' + esc(T('sk_spKind')) + '</th><th>' +
    esc(T('sk_thick')) + '</th><th>' + esc(T('sk_spSpeed')) + '</th><th></th>' + (w ? '<th></th>' : '') + '</tr></thead><tbody>';
  for (const s of rows) {
    const key = skSpeedKey(s);
    h += '<tr data-sp="' + esc(key) + '"><td>' + esc(skMachine(s.machine)) + '</td><td>' + skKindLabel(s.material_kind) +
      '</td><td>' + ltr(s.thickness) + '</td><td>' +
      (w ? fieldIn('', 'number', s.m_per_min, 'data-sp-cell="' + esc(key) + '" style="width:90px;min-width:80px"') : ltr(s.m_per_min)) +
      '</td><td>' + (s.is_default ? skTag(T('sk_spDefault'), '#92400E', '#FFFBEB') : '') + '</td>' +
      (w ? '<td class="rowbtns">' + skBtn('sp-del', key, ico('trash-2') + esc(T('sk_delete')), 'mini del') + '</td>' : '') + '</tr>';
  }
  return h + '</tbody></table></div></div>';
}

/** The speed row named by "kind|thickness|machine". */
function skSpeedOf(key) {
  return (skDoc().speeds || []).find((s) => s && skSpeedKey(s) === key) || null;
}

SK_ACTS['sp-save'] = () => {
  const row = {
    material_kind: fieldV('skf-spkind'), thickness: skNum('skf-spthick'), machine: fieldV('skf-spmach'), m_per_min: skNum('skf-spspeed'),
  };
  return skCommit((Stock, doc) => Stock.upsertSpeed(doc, row));
};

SK_ACTS['sp-del'] = (key) => {
  const s = skSpeedOf(key);
  if (!s) return Promise.resolve(null);
  return skCommit((Stock, doc) => Stock.removeSpeed(doc, s.material_kind, s.thickness, s.machine));
};

async function skSpeedCell(el) {
  const s = skSpeedOf(el.getAttribute('data-sp-cell'));
  if (!s) return null;
  const v = Number(latinNum(el.value));
  const out = await skCommit((Stock, doc) => Stock.upsertSpeed(doc, {
    material_kind: s.material_kind, thickness: s.thickness, machine: s.machine, m_per_min: latinNum(el.value) === '' ? NaN : v,
  }));
  if (out === null) bvQuiet(() => skRenderIfVisible());
  return out;
}
SK_EDITS.push([(el) => el.hasAttribute('data-sp-cell'), skSpeedCell]);

SK_DRAW.materials = skMaterialsHtml;
SK_DRAW.treat = skTreatHtml;
SK_DRAW.speeds = skSpeedsHtml;
