// Settings screen: the project's cutting settings, the usable offcut
// limits and the slab-order preferences, with "Save to file" and "Reset all".
// Every value travels with the project state and its file.

function stOn(v) {
  return v !== false;
}

/** Draws the settings tab. */
function renderSettings() {
  const v = $('v-settings');
  if (!v) return;
  const st = S.settings;
  const jet = isJet();
  const numIn = (id, value) => '<input id="' + id + '" type="number" inputmode="decimal" step="0.1" min="0" value="' +
    esc(value == null ? '' : value) + '">';
  const sel = (id, pairs, cur) => fieldSel(id, pairs.map(([val, key]) => [val, T(key)]), cur);
  const maxSt = st.maxStages === undefined || st.maxStages === null || st.maxStages === '' ? '0' : String(st.maxStages);
  const ol = calcMinOff('minOffcutL');
  const ow = calcMinOff('minOffcutW');
  v.innerHTML = '<div class="box"><h3>' + esc(T('cutting')) + '</h3><div class="grid">' +
    fld(esc(T('unit')), sel('st-unit', [['سم', 'cm'], ['مم', 'mm']], st.unit)) +
    fld(esc(T('mode')), sel('st-mode', [['saw', 'modeSaw'], ['jet', 'modeJet']], jet ? 'jet' : 'saw')) +
    fld(esc(T(jet ? 'gapJet' : 'kerf')), numIn('st-kerf', st.kerf)) +
    fld(esc(T('trim')), numIn('st-trim', st.trim)) +
    fld(esc(T('cutDir')), sel('st-dir', [['auto', 'dirAuto'], ['length', 'dirLen'], ['width', 'dirWid']], st.cutDir || 'auto')) +
    (jet ? '' : fld(esc(T('maxStagesL')), sel('st-maxst', [['0', 'msFree'], ['3', 'ms3'], ['2', 'ms2']], maxSt))) +
    '</div><div class="note">' + esc(T(jet ? 'jetNote' : 'sawNote')) + '</div>' +
    (jet ? '' : fieldChk('st-planprt', stOn(st.hidePlanPrint), esc(T('planPrintHide')))) +
    '</div><div class="box"><h3>' + esc(T('offcuts')) + '</h3><div class="grid">' +
    fld(esc(T('minL')), numIn('st-ol', ol)) + fld(esc(T('minW')), numIn('st-ow', ow)) +
    '</div><div class="note">' + esc(TF('stMinOffNote', { l: ol, w: ow, u: st.unit })) + '</div>' +
    fieldChk('st-rem', stOn(st.remnantsFirst), esc(T('remnantsFirst'))) +
    fieldChk('st-def', stOn(st.defectsFirst), esc(T('defectsFirst'))) +
    '<div class="note">' + esc(T('stDefFirstNote')) + '</div></div>' +
    '<div class="toolbar">' + fieldBtn('saveProj', ico('save') + esc(T('saveToFile')), '') +
    fieldBtn('resetAll', ico('trash-2') + esc(T('resetAll')), 'danger') + '</div>';
  stBind();
}

// A changed value that can change the plan: the result goes.
function stStore(key, value) {
  S.settings[key] = value;
  invalidate();
  save();
}

function stBind() {
  const typed = { 'st-kerf': 'kerf', 'st-trim': 'trim', 'st-ol': 'minOffcutL', 'st-ow': 'minOffcutW' };
  for (const id of Object.keys(typed)) {
    const el = $(id);
    if (el) el.addEventListener('input', () => {
      stStore(typed[id], el.value);
      if (id === 'st-ol' || id === 'st-ow') stMinNote();
    });
  }
  const changed = { 'st-dir': 'cutDir', 'st-maxst': 'maxStages' };
  for (const id of Object.keys(changed)) {
    const el = $(id);
    if (el) el.addEventListener('change', () => stStore(changed[id], el.value));
  }
  for (const [id, key] of [['st-rem', 'remnantsFirst'], ['st-def', 'defectsFirst']]) {
    const el = $(id);
    if (el) el.addEventListener('change', () => stStore(key, el.checked));
  }
  const plan = $('st-planprt');
  if (plan) plan.addEventListener('change', () => {
    S.settings.hidePlanPrint = plan.checked;
    save();
    if (RESULT) renderResult();
  });
  const mode = $('st-mode');
  if (mode) mode.addEventListener('change', () => stMode(mode.value));
  const unit = $('st-unit');
  if (unit) unit.addEventListener('change', () => stUnit(unit.value));
  const sv = $('saveProj');
  if (sv) sv.addEventListener('click', () => saveProject());
  const rs = $('resetAll');
  if (rs) rs.addEventListener('click', () => stResetAll());
}

// The note under the offcut limits follows the typed values without a redraw.
function stMinNote() {
  const note = document.querySelector('#v-settings .box:nth-of-type(2) > .note');
  if (note) note.textContent = TF('stMinOffNote', { l: calcMinOff('minOffcutL'), w: calcMinOff('minOffcutW'), u: S.settings.unit });
}

/** New cutting mode: the blade or gap goes back to the mode's usual value. @param {string} to */
function stMode(to) {
  const was = S.settings.mode === 'jet' ? 'jet' : 'saw';
  S.settings.mode = to;
  if (to !== was) S.settings.kerf = (to === 'jet' ? 1 : 0.5) * UF();
  invalidate();
  save();
  renderSettings();
  renderResult();
}

/** New unit: the settings follow at once; the sizes only when the user says so. @param {string} to */
async function stUnit(to) {
  if (to === S.settings.unit) return;
  convertProjectUnits(to, false);
  invalidate();
  const hasData = S.pieces.some((p) => num(p.w) > 0) || S.sheets.some((s) => num(s.w) > 0);
  const label = T(to === 'مم' ? 'mm' : 'cm');
  if (hasData && await askInApp(TF('unitConvertQ', { u: label }))) convertProjectUnits(to, true);
  save();
  renderAll();
  say(TF('unitDone', { u: label }));
}

/** Reset all: a fresh project in the language of the moment. */
async function stResetAll() {
  if (!(await ask(T('resetConfirm')))) return;
  calcStale();
  const lang = S.lang;
  S = freshState();
  S.lang = lang;
  RESULT = null;
  renderAll();
  save();
}
