// The Excel import section of the stock tab: choose a workbook (ours is
// recognised, any other layout goes through a column mapping), a preview in
// which every open question gets a decision, one commit for what the user
// approved, and the undo of the last import. Nothing is written before the
// preview has been approved.

/** The largest workbook the import reads: 10 MiB. */
const IM_MAX_BYTES = 10 * 1024 * 1024;

/** The mapped fields in the order the mapping table lists them. */
const IM_FIELDS = Object.freeze(['material', 'kind', 'thickness_cm', 'length_cm', 'width_cm', 'location', 'block_ref', 'supplier',
  'price', 'price_basis', 'purchase_date', 'has_defect', 'defect_note', 'barcode', 'notes', 'qty']);
const IM_REQUIRED = Object.freeze(['material', 'thickness_cm', 'length_cm', 'width_cm']);

/**
 * Preview rows drawn at a time, and unknown material names. As many as every
 * other table of the stock tab and the schedule import show: a page of 200
 * rows, each with its decision list, held the page for a frame too long.
 */
const IM_PAGE_ROWS = 50;
const IM_PAGE_MATS = 50;
/** Row numbers listed under an unknown material name before "…". */
const IM_MAT_ROWS_SHOWN = 30;

const imMod = () => bvModule('StockImport');

/** The import state with its members filled in. */
function imState() {
  if (!STOCK.imp || typeof STOCK.imp !== 'object') STOCK.imp = {};
  const s = STOCK.imp;
  if (!s.stage) s.stage = 'idle';
  return s;
}

/** Back to the first step; the done result stays only when asked to. */
function imReset(keepResult) {
  const s = imState();
  s.stage = 'idle';
  s.analysis = null;
  s.decisions = null;
  s.sheets = null;
  s.map = null;
  s.error = '';
  s.errorDetail = '';
  // A job still running stops at its next turn rather than draw over this.
  if (s.job) s.job.cancel = true;
  s.job = null;
  s.view = null;
  if (!keepResult) s.result = null;
}

const imRedraw = () => bvQuiet(() => skRenderIfVisible());

/** The header cells of a sheet at a 0-based row. */
function imHeaderCells(sheets, idx, row) {
  const sh = Number.isInteger(idx) && sheets && sheets[idx] ? sheets[idx] : null;
  const r = sh && Array.isArray(sh.rows) ? sh.rows[row] : null;
  return Array.isArray(r) ? r : [];
}

/** A guessed mapping of every field: column index or null. */
function imGuess(cells) {
  const g = imMod().guessMapping(cells) || {};
  const out = {};
  for (const f of IM_FIELDS) out[f] = Number.isInteger(g[f]) ? g[f] : null;
  return out;
}

/** Whether the offcuts sheet's header differs from the slabs sheet's, so it needs its own columns. */
function imOffOwn(map, sheets) {
  if (!map || !Number.isInteger(map.offcutsSheet)) return false;
  const a = imHeaderCells(sheets, map.slabsSheet, map.headerRow).map((c) => String(c == null ? '' : c).trim());
  const b = imHeaderCells(sheets, map.offcutsSheet, map.headerRow).map((c) => String(c == null ? '' : c).trim());
  return a.length !== b.length || a.some((c, i) => c !== b[i]);
}

/** Whether the four required fields are mapped (on the offcuts sheet too when it has its own columns). */
function imMapReady(s) {
  const m = s && s.map;
  if (!m) return false;
  const ok = (mp) => !!mp && IM_REQUIRED.every((f) => Number.isInteger(mp[f]));
  if (!ok(m.mapSlabs)) return false;
  return !imOffOwn(m, s.sheets) || ok(m.mapOffcuts);
}

// ---- choosing and reading

/** Opens the file chooser, limited to workbooks. */
function skImportPick() {
  const input = document.createElement('input');
  input.type = 'file';
  input.accept = '.xlsx,' + SK_XLSX_TYPE;
  input.style.display = 'none';
  input.addEventListener('change', () => {
    const f = input.files && input.files[0];
    input.remove();
    if (f) imTakeFile(f);
  });
  document.body.appendChild(input);
  input.click();
}

/**
 * A chosen file: refused at once above 10 MiB, else read.
 * @param {Blob & {name?: string}} file @returns {Promise<void>}
 */
async function imTakeFile(file) {
  const s = imState();
  if (!file || file.size > IM_MAX_BYTES) {
    s.error = T('im_tooLarge');
    s.errorDetail = '';
    s.stage = 'idle';
    imRedraw();
    return;
  }
  s.error = '';
  s.errorDetail = '';
  s.stage = 'reading';
  imRedraw();
  let bytes;
  try {
    bytes = await bvFileBytes(file);
  } catch (e) {
    s.stage = 'idle';
    s.error = T('im_badFile');
    imRedraw();
    return;
  }
  await skImportRead(bytes, file.name);
}

/** Parses and analyses in slices, then shows the preview with fresh decisions. */
async function imAnalyseInto(s, job, parseSteps, defaults) {
  const M = imMod();
  bvJobPhase(job, 'parse');
  const parsed = await bvSlices(parseSteps, job);
  bvJobPhase(job, 'analyse');
  const analysis = await bvSlices(M.analyzeSteps(skDoc(), parsed, defaults), job);
  await bvSlices(imTallySteps(analysis), job);
  // The preview is drawn in a task of its own.
  await bvJobTurn(job);
  s.analysis = analysis;
  s.decisions = imDecisions(analysis);
  s.view = { page: 1, filter: 'all', matPage: 1 };
  s.stage = 'preview';
}

/**
 * Reads a workbook: our template goes straight to the preview, any other
 * layout to the column mapping. Reading, parsing and checking run in
 * slices under a progress bar whose Cancel leaves the section as it was.
 * @param {Uint8Array} bytes @param {string} name @returns {Promise<void>}
 */
async function skImportRead(bytes, name) {
  const s = imState();
  if (s.job) return;
  s.error = '';
  s.errorDetail = '';
  s.result = null;
  s.sheets = null;
  s.map = null;
  s.analysis = null;
  s.file = String(name == null ? '' : name);
  s.stage = 'reading';
  const job = (s.job = bvJob('im'));
  imRedraw();
  try {
    const sheets = await bvReadBook(bytes, job);
    const M = imMod();
    if (M.looksLikeTemplate(sheets)) {
      await imAnalyseInto(s, job, M.parseWorkbookSteps(sheets), {});
    } else {
      s.sheets = sheets;
      s.map = { slabsSheet: sheets.length ? 0 : null, offcutsSheet: null, headerRow: 0,
        mapSlabs: imGuess(imHeaderCells(sheets, 0, 0)), mapOffcuts: null, defKind: 'other' };
      s.stage = 'mapping';
    }
  } catch (e) {
    // A job the section has moved on from (an undo meanwhile) leaves no trace.
    if (s.job !== job) return;
    s.stage = 'idle';
    s.analysis = null;
    // A cancel leaves the section as it was before the file was chosen.
    if (!bvIsCancelled(e)) {
      s.error = T('im_badFile');
      s.errorDetail = String((e && e.message) || e);
    }
  }
  if (s.job === job) s.job = null;
  imRedraw();
}

// ---- decisions

const imNearKey = (v) => String(v == null ? '' : v).toLowerCase().replace(/[\s\-_\u0640]/g, '');

/** The first active material whose name is near the new name, or null. */
function imNearMaterial(name) {
  const n = imNearKey(name);
  if (!n) return null;
  for (const m of skDoc().materials || []) {
    if (!m || m.active === false) continue;
    for (const own of [m.name_ar, m.name_en]) {
      const o = imNearKey(own);
      if (!o) continue;
      if (o === n || (o.length > 3 && n.length > 3 && (o.includes(n) || n.includes(o)))) return m;
    }
  }
  return null;
}

/** Empty decisions, with each unknown name mapped to its near material when one is found. */
function imDecisions(analysis) {
  const d = { materials: {}, dups: {}, skipRows: [] };
  for (const nm of (analysis && analysis.newMaterials) || []) {
    const near = imNearMaterial(nm.name);
    d.materials[nm.key] = near ? near.id : 'create';
  }
  return d;
}

/** The rows the write would take: not rejected and not unticked. */
function imToWrite(s) {
  const a = s.analysis || {};
  const skip = new Set((s.decisions && s.decisions.skipRows) || []);
  if (!skip.size && a.summary) return a.summary.total - a.summary.reject;
  const key = imMod().rowKey;
  let n = 0;
  for (const list of [a.slabs || [], a.offcuts || []]) for (const r of list) if (r.status !== 'reject' && !skip.has(key(r))) n++;
  return n;
}

/**
 * How many rows carry each reason and warning, the most frequent first:
 * [{kind 'im_err_' or 'im_w_', one of them as it stands on a row, n}].
 */
function imTally(a) {
  return IM_TALLIES.has(a) ? IM_TALLIES.get(a) : bvRunSteps(imTallySteps(a));
}

/** imTally as steps, keeping its answer for the analysis. */
function* imTallySteps(a) {
  const by = new Map();
  const count = (prefix, x) => {
    const k = prefix + x.code + '\u0000' + (x.col == null ? '' : x.col) + '\u0000' + (x.value == null ? '' : x.value);
    const got = by.get(k);
    if (got) got.n++;
    else by.set(k, { prefix, x, n: 1 });
  };
  let done = 0;
  for (const list of [a.slabs || [], a.offcuts || []]) {
    for (const r of list) {
      if (++done % 2000 === 0) yield { done, total: 0 };
      for (const x of r.reasons || []) count('im_err_', x);
      for (const x of r.warns || []) count('im_w_', x);
    }
  }
  const out = [...by.values()].sort((p, q) => q.n - p.n);
  IM_TALLIES.set(a, out);
  return out;
}
const IM_TALLIES = new WeakMap();

/** The preview rows the chosen filter shows: all, the rejected ones, or those with a warning. */
function imShown(a, filter) {
  const all = [...(a.slabs || []), ...(a.offcuts || [])];
  if (filter === 'reject') return all.filter((r) => r.status === 'reject');
  if (filter === 'warn') return all.filter((r) => (r.warns || []).length > 0);
  return all;
}

/** Lots that received slabs from a batch: the movements onto lots it did not create. */
function imGrown(r) {
  const made = new Set((r.created && r.created.lots) || []);
  const grown = new Set();
  for (const m of r.movements || []) if (m && m.item_type === 'lot' && !made.has(m.item_code)) grown.add(m.item_code);
  return grown.size;
}

// ---- drawing

function imColOpts(cells) {
  return [['', T('im_mapCol')], ...cells.map((c, i) => [String(i), c === null || c === undefined || String(c).trim() === '' ? '#' + (i + 1) : String(c)])];
}

function imMapTable(prefix, map, sheets, sheetIdx, headerRow) {
  const cells = imHeaderCells(sheets, sheetIdx, headerRow);
  const sample = imHeaderCells(sheets, sheetIdx, headerRow + 1);
  const opts = imColOpts(cells);
  let h = '<div class="scroll"><table class="im-map" data-im-table="' + esc(prefix) + '"><thead><tr><th>' + esc(T('im_mapField')) + '</th><th>' +
    esc(T('im_mapYourCol')) + '</th><th>' + esc(T('im_mapSample')) + '</th></tr></thead><tbody>';
  for (const f of IM_FIELDS) {
    const col = map[f];
    const req = IM_REQUIRED.includes(f) ? ' ' + skTag(T('im_mapReq'), '#B91C1C', '#FEF2F2') : '';
    const v = Number.isInteger(col) ? sample[col] : null;
    h += '<tr><td>' + esc(T('im_f_' + f)) + req + '</td><td>' +
      fieldSel(prefix + f, opts, Number.isInteger(col) ? String(col) : '') + '</td><td><bdi>' + esc(v == null ? '' : v) + '</bdi></td></tr>';
  }
  return h + '</tbody></table></div>';
}

function imMappingHtml(s) {
  const m = s.map;
  const sheets = s.sheets || [];
  const sheetOpts = [['', T('im_mapNone')], ...sheets.map((sh, i) => [String(i), sh.name + ' (' + ((sh.rows || []).length) + ')'])];
  let h = '<div class="box im-mapping"><h3>' + esc(T('im_mapTitle')) + '</h3><p class="note">' + esc(T('im_mapIntro')) + '</p>' +
    '<div class="grid">' +
    '<label>' + esc(T('im_mapSlabsSheet')) + fieldSel('im-sheet-s', sheetOpts, m.slabsSheet === null ? '' : String(m.slabsSheet)) + '</label>' +
    '<label>' + esc(T('im_mapOffSheet')) + fieldSel('im-sheet-o', sheetOpts, m.offcutsSheet === null ? '' : String(m.offcutsSheet)) + '</label>' +
    '<label>' + esc(T('im_mapHeaderRow')) + fieldIn('im-head', 'number', m.headerRow + 1, 'min="1"') + '</label>' +
    '<label>' + esc(T('im_mapDefKind')) + fieldSel('im-defkind', skKinds(), m.defKind) + '</label></div>';
  h += imMapTable('im-col-', m.mapSlabs, sheets, m.slabsSheet, m.headerRow);
  if (imOffOwn(m, sheets)) {
    if (!m.mapOffcuts) m.mapOffcuts = imGuess(imHeaderCells(sheets, m.offcutsSheet, m.headerRow));
    h += '<h4>' + esc(T('im_mapOffTitle')) + '</h4>' + imMapTable('im-ocol-', m.mapOffcuts, sheets, m.offcutsSheet, m.headerRow);
  }
  h += '<div class="toolbar" style="margin-top:8px">' + (imMapReady(s) ? skBtn('im-map-go', null, esc(T('im_mapGo')), '') : '') +
    skBtn('im-cancel', null, esc(T('im_cancel')), 'g') + '</div></div>';
  return h;
}

/** A row's reasons and warnings in words, joined by " · ". */
function imReasonText(r) {
  return [...(r.reasons || []).map((x) => imOneReason('im_err_', x)), ...(r.warns || []).map((x) => imOneReason('im_w_', x))].join(' · ');
}

const IM_KIND_VALUES = new Set(['W_KIND_DEFAULT', 'W_KIND_MISMATCH']);

/** One reason ('im_err_') or warning ('im_w_') in words; as markup, its column and value in <bdi>. */
function imOneReason(prefix, x, html) {
  const col = (c) => (c && bvOwn(STR.en, 'im_f_' + c) ? T('im_f_' + c) : String(c == null ? '' : c));
  const key = prefix + x.code;
  // These warnings carry a kind's id; the user knows the kind by its name.
  const value = IM_KIND_VALUES.has(x.code) ? skKindRaw(x.value) : x.value == null ? '' : String(x.value);
  const vals = { c: col(x.col), v: value };
  if (!bvOwn(STR.en, key)) return html ? '<bdi>' + esc(x.code) + '</bdi>' : String(x.code);
  return html ? bvTFBdi(key, vals) : TF(key, vals);
}

const IM_STATUS = {
  ready: ['im_ready', '#047857', '#ECFDF5'], warn: ['im_warn', '#92400E', '#FFFBEB'],
  reject: ['im_reject', '#B91C1C', '#FEF2F2'], dup: ['im_dup', '#075985', '#E0F2FE'],
};
const imStatusTag = (st) => {
  const c = IM_STATUS[st] || IM_STATUS.warn;
  // Inline with the row's text: a block of its own in each of a page's rows
  // made the preview's first frame lay out longer.
  return skTag(T(c[0]), c[1], c[2], 'inline');
};

/** The counts by status and by reason, the whole file at once. */
function imCountsHtml(s) {
  const sum = s.analysis.summary || {};
  let h = '<div class="toolbar im-counts">' + ['ready', 'warn', 'reject', 'dup'].map((k) => {
    const c = IM_STATUS[k];
    return skTag(T(c[0]) + ': ' + skN(sum[k]), c[1], c[2]);
  }).join(' ') + '</div>';
  const tally = imTally(s.analysis);
  if (tally.length) {
    h += '<ul class="note im-tally" style="margin:6px 0">' + tally.slice(0, 20).map((t) =>
      '<li>' + imOneReason(t.prefix, t.x, true) + ': <bdi>' + skN(t.n) + '</bdi></li>').join('') +
      (tally.length > 20 ? '<li>…</li>' : '') + '</ul>';
  }
  return h;
}

/** The unknown material names, a page at a time, each with its decision. */
function imNewMatsHtml(s) {
  const a = s.analysis;
  const dec = s.decisions;
  const list = a.newMaterials || [];
  if (!list.length) return '';
  const mats = (skDoc().materials || []).filter((m) => m && m.active !== false);
  const opts = [['create', T('im_create')], ...mats.map((m) => [m.id, T('im_mapTo') + ' ' + skMatRaw(m.id)])];
  const pg = bvPage(list.length, s.view.matPage, IM_PAGE_MATS);
  s.view.matPage = pg.page;
  let h = '<h4>' + esc(T('im_newMats')) + ' (<bdi>' + list.length + '</bdi>)</h4><p class="note">' + esc(T('im_newMatsNote')) + '</p>';
  if (pg.pages > 1) h += bvPagerHtml(pg, (n) => 'data-action="im-mpage" data-id="' + n + '"', 'data-im-pageat="mats"');
  for (const nm of list.slice(pg.from, pg.to)) {
    const near = imNearMaterial(nm.name);
    const rows = nm.rows.length > IM_MAT_ROWS_SHOWN ? nm.rows.slice(0, IM_MAT_ROWS_SHOWN).join(', ') + ', … (' + nm.rows.length + ')'
      : nm.rows.join(', ');
    h += '<div class="im-newmat" style="margin:6px 0"><b><bdi>' + escWrap(nm.name) + '</bdi></b> · ' + skKindLabel(nm.kind) + ' · ' +
      esc(T('im_rows')) + ' <bdi>' + esc(rows) + '</bdi> ' +
      fieldSel('', opts, dec.materials[nm.key] || 'create', 'data-im-mat="' + esc(nm.key) + '"') +
      (near ? '<p class="note">' + esc(TF('im_nearMat', { m: near.name_ar || near.name_en })) + '</p>' : '') + '</div>';
  }
  return h;
}

/** One row of the preview table. */
function imRowHtml(r, dec, skip) {
  const key = imMod().rowKey(r);
  const d = r.data || {};
  const rejected = r.status === 'reject';
  const tick = rejected ? '—' : '<input type="checkbox" data-im-inc="' + esc(key) + '"' + (skip.has(key) ? '' : ' checked') + '>';
  let reason = escWrap(imReasonText(r));
  if (r.status === 'dup') {
    const cur = dec.dups[key] || 'skip';
    let opts;
    if (r.dupRow !== undefined && r.dupRow !== null) {
      reason += (reason ? ' · ' : '') + bvTFBdi('im_dupRow', { n: r.dupRow });
      opts = [['skip', T('im_skipRow')], ['add', T('im_addRow')]];
    } else if (r.kind === 'offcut') opts = [['skip', T('im_skipOff')], ['new', T('im_newOff')]];
    else opts = [['skip', T('im_skipLot')], ['merge', T('im_merge')], ['new', T('im_newLot')]];
    if (r.dup) reason += (reason ? ' · ' : '') + '<bdi>' + escWrap(r.dup) + '</bdi>';
    reason += ' ' + fieldSel('', opts, cur, 'data-im-dup="' + esc(key) + '"');
  }
  return '<tr data-im-row="' + esc(key) + '"' + (rejected ? ' style="opacity:.6"' : '') + '><td>' + tick + '</td><td>' +
    esc(T(r.kind === 'offcut' ? 'im_sheetOffcuts' : 'im_sheetSlabs')) + ' <bdi>' + esc(r.row) + '</bdi></td><td>' +
    escWrap(d.material_name == null ? '' : d.material_name) + '</td><td><bdi>' + esc(d.thickness == null ? '' : d.thickness) +
    '</bdi></td><td><bdi>' + esc((d.length == null ? '' : d.length) + '×' + (d.width == null ? '' : d.width)) + '</bdi></td><td><bdi>' +
    esc(r.kind === 'offcut' ? 1 : d.qty == null ? '' : d.qty) + '</bdi></td><td>' + skLoc(d.location) + '</td><td>' +
    imStatusTag(r.status) + '</td><td class="im-why" style="white-space:normal;min-width:12em">' + reason + '</td></tr>';
}

function imPreviewHtml(s) {
  const a = s.analysis;
  const dec = s.decisions;
  if (!s.view) s.view = { page: 1, filter: 'all', matPage: 1 };
  let h = '<div class="box im-preview"><h3>' + esc(T('im_summary')) + '</h3>' + imCountsHtml(s) + imNewMatsHtml(s);
  if ((a.summary || {}).dup > 0) h += '<p class="note im-dupnote">' + esc(T('im_dupNote')) + '</p>';
  const shown = imShown(a, s.view.filter);
  const pg = bvPage(shown.length, s.view.page, IM_PAGE_ROWS);
  s.view.page = pg.page;
  h += '<div class="toolbar im-filter"><label>' + esc(T('im_show')) + ' ' + fieldSel('im-filter',
    [['all', T('im_showAll')], ['reject', T('im_showReject')], ['warn', T('im_showWarn')]], s.view.filter) + '</label></div>' +
    bvPagerHtml(pg, (n) => 'data-action="im-page" data-id="' + n + '"', 'data-im-pageat="rows"');
  const skip = new Set(dec.skipRows);
  h += '<div class="scroll"><table class="im-rows"><thead><tr>' + [T('im_include'), T('im_row'), T('sk_material'), T('im_f_thickness_cm'),
    T('sk_size'), T('im_f_qty'), T('im_f_location'), T('sk_status'), T('im_reason')].map((x) => '<th>' + esc(x) + '</th>').join('') +
    '</tr></thead><tbody>' + shown.slice(pg.from, pg.to).map((r) => imRowHtml(r, dec, skip)).join('') + '</tbody></table></div>';
  const n = imToWrite(s);
  h += '<div class="toolbar" style="margin-top:8px">' +
    (n > 0 && skW() ? skBtn('im-apply', null, '<span>' + esc(T('im_apply')) + ' (<bdi>' + n + '</bdi>)</span>', '') : '') +
    skBtn('im-cancel', null, esc(T('im_cancel')), 'g') + '</div></div>';
  return h;
}

function imDoneHtml(s) {
  const r = s.result || {};
  const c = r.created || {};
  let h = '<div class="box im-done"><h3>' + esc(T('im_done')) + '</h3><p class="note">' + esc(TF('im_doneNote', {
    id: r.import_id, m: (c.materials || []).length, l: (c.lots || []).length, o: (c.offcuts || []).length, g: imGrown(r),
  })) + '</p>';
  if ((r.skipped || []).length) {
    const why = (x) => {
      const key = x.code === 'E_OFFCUT_LARGER_THAN_SLAB' ? 'im_err_E_TOO_BIG' : 'im_err_' + x.code;
      return bvOwn(STR.en, key) ? TF(key, { c: '', v: '' }) : stockErrText({ code: x.code });
    };
    h += '<p class="warn im-skipped" style="color:#B91C1C">' + esc(T('im_skipped') + ' ' +
      r.skipped.map((x) => T('im_row') + ' ' + x.row + ' — ' + why(x)).join(' · ')) + '</p>';
  }
  if (skW()) h += '<div class="toolbar">' + skBtn('im-undo', r.import_id, esc(T('im_undo')), 'danger') + '</div>';
  return h + '</div>';
}

/** The import section. */
function skImportHtml() {
  const s = imState();
  const w = skW();
  let h = '<div class="box im-box"><h3>' + esc(T('im_title')) + '</h3><p class="note">' + esc(T('im_intro')) + '</p>' +
    (w ? '' : '<p class="note">' + esc(stkNoWriteText('stkReadOnly')) + '</p>') +
    '<div class="toolbar">' + skBtn('im-template', null, esc(T('im_template')), 'g') +
    (w && !s.job ? skBtn('im-pick', null, esc(T('im_pick')), '') : '') + '</div>';
  if (s.error) {
    h += '<p class="warn im-error" style="color:#B91C1C">' + esc(s.error) +
      (s.errorDetail ? ' <code style="font-size:12px">' + esc(s.errorDetail) + '</code>' : '') + '</p>';
  }
  if (s.tplDone) h += '<p class="note im-tpldone">' + esc(s.tplDone) + '</p>';
  h += '</div>';
  if (s.job) h += '<div class="box im-job">' + bvProgressHtml(s.job, 'data-action="im-stop"') + '</div>';
  else if (s.stage === 'reading') h += '<p class="note im-reading">' + esc(T('im_reading')) + '</p>';
  else if (s.stage === 'mapping' && s.map) h += imMappingHtml(s);
  else if (s.stage === 'preview' && s.analysis) h += imPreviewHtml(s);
  else if (s.stage === 'done' && s.result) h += imDoneHtml(s);
  const last = skDoc().meta && skDoc().meta.last_import;
  const shown = s.stage === 'done' && s.result ? s.result.import_id : null;
  if (last && last.id && !last.undone && last.id !== shown) {
    h += '<div class="box im-last"><b>' + esc(T('im_lastImport')) + ':</b> <bdi>' + esc(last.id) + '</bdi> · <bdi>' + esc(skDate(last.at)) +
      '</bdi>' + (last.file ? ' · ' + esc(T('im_atFile')) + ' <bdi>' + esc(last.file) + '</bdi>' : '') +
      (w ? ' ' + skBtn('im-undo', last.id, esc(T('im_undo')), 'danger') : '') + '</div>';
  }
  return h;
}

SK_DRAW.import = skImportHtml;

// ---- actions

SK_ACTS['im-template'] = async () => {
  const s = imState();
  const name = T('im_tplFile');
  s.tplDone = '';
  let res;
  try {
    const bytes = imMod().buildTemplate(skDoc(), S.lang === 'en' ? 'en' : 'ar');
    res = await downloadBytes(name, bytes);
  } catch (e) {
    await say(T('stkErr') + ': ' + stockErrText(e));
    return null;
  }
  // Told only once the file is really there; a cancelled dialog says nothing.
  if (res === 'ok' || res === 'download') {
    s.tplDone = TF('im_tplDone', { f: name });
    imRedraw();
  }
  return res;
};

SK_ACTS['im-pick'] = () => skImportPick();

SK_ACTS['im-cancel'] = () => {
  imReset(false);
  imRedraw();
};

SK_ACTS['im-map-go'] = async () => {
  const s = imState();
  if (!imMapReady(s) || s.job) return null;
  const m = s.map;
  const M = imMod();
  const cfg = { slabsSheet: m.slabsSheet, offcutsSheet: m.offcutsSheet, headerRow: m.headerRow, mapSlabs: m.mapSlabs };
  if (imOffOwn(m, s.sheets)) cfg.mapOffcuts = m.mapOffcuts;
  const job = (s.job = bvJob('im'));
  imRedraw();
  let ok = true;
  try {
    await imAnalyseInto(s, job, M.parseWithMappingSteps(s.sheets, cfg), { kind: m.defKind });
  } catch (e) {
    ok = false;
    // A cancel goes back to the mapping as it was.
    if (!bvIsCancelled(e)) {
      s.error = T('im_badFile');
      s.errorDetail = String((e && e.message) || e);
    }
  }
  if (s.job === job) s.job = null;
  imRedraw();
  return ok || null;
};

SK_ACTS['im-stop'] = () => {
  const job = imState().job;
  if (job) job.cancel = true;
};

SK_ACTS['im-page'] = (n) => {
  const s = imState();
  if (!s.view) return;
  s.view.page = Number(n) || 1;
  imRedraw();
};

SK_ACTS['im-mpage'] = (n) => {
  const s = imState();
  if (!s.view) return;
  s.view.matPage = Number(n) || 1;
  imRedraw();
};

SK_ACTS['im-apply'] = async () => {
  const s = imState();
  if (s.stage !== 'preview' || !s.analysis || !skW()) return null;
  const n = imToWrite(s);
  if (n <= 0) return null;
  const q = TF('im_applyAdd', { n });
  const yes = dgGate()
    ? await hdAsk(q, { title: 'im_applyTitle', ok: 'dg_ok', danger: false })
    : await ask(q);
  if (!yes || s.job) return null;
  const analysis = s.analysis;
  const decisions = s.decisions;
  const job = (s.job = bvJob('im'));
  bvJobPhase(job, 'apply');
  imRedraw();
  // One batch in slices under the one commit: a cancel or a failure puts the document back whole.
  const out = await skCommit((Stock, doc) => bvSlices(imMod().applySteps(doc, analysis, decisions, { file: s.file, actor: skActor(), restored: true }), job), { job });
  s.job = null;
  if (!out) {
    imRedraw();
    return null;
  }
  s.result = out;
  s.stage = 'done';
  s.analysis = null;
  s.decisions = null;
  s.sheets = null;
  s.map = null;
  imRedraw();
  return out;
};

SK_ACTS['im-undo'] = async (id) => {
  const s = imState();
  if (!id || !skW() || s.job) return null;
  if (!(await hdAsk(T('im_undoQ'), { title: 'sk_mgrT', ok: 'im_undo', danger: true })) || s.job) return null;
  const job = (s.job = bvJob('im'));
  bvJobPhase(job, 'undo');
  imRedraw();
  // In slices under the one commit, as Apply: a cancel or a failure puts the document back whole.
  try {
    await stockChange((Stock, doc) => bvSlices(imMod().undoImportSteps(doc, id, { actor: skActor(), restored: true }), job), { job });
  } catch (e) {
    if (s.job === job) s.job = null;
    const code = e && typeof e.code === 'string' ? e.code : '';
    if (!bvIsCancelled(e)) await say(code === 'E_UNDO_BLOCKED' ? T('stkErr') + ': ' + T('im_undoBlocked') : skFailText(e));
    imRedraw();
    return null;
  }
  if (s.job === job) s.job = null;
  imReset(false);
  imRedraw();
  bvQuiet(() => sayFlash(T('im_undone')));
  return true;
};

// Mapping choices and preview decisions are stored as they are made.
SK_EDITS.push([(t) => t.id === 'im-sheet-s' || t.id === 'im-head', (t) => {
  const s = imState();
  const m = s.map;
  if (!m) return;
  if (t.id === 'im-sheet-s') m.slabsSheet = t.value === '' ? null : Number(t.value);
  else m.headerRow = Math.max(1, Math.floor(Number(t.value)) || 1) - 1;
  m.mapSlabs = imGuess(imHeaderCells(s.sheets, m.slabsSheet, m.headerRow));
  m.mapOffcuts = null;
  imRedraw();
}]);
SK_EDITS.push([(t) => t.id === 'im-sheet-o', (t) => {
  const m = imState().map;
  if (!m) return;
  m.offcutsSheet = t.value === '' ? null : Number(t.value);
  m.mapOffcuts = null;
  imRedraw();
}]);
SK_EDITS.push([(t) => t.id === 'im-filter', (t) => {
  const s = imState();
  if (!s.view) return;
  s.view.filter = t.value;
  s.view.page = 1;
  imRedraw();
}]);
SK_EDITS.push([(t) => t.hasAttribute && t.hasAttribute('data-im-pageat'), (t) => {
  const s = imState();
  if (!s.view) return;
  s.view[t.getAttribute('data-im-pageat') === 'mats' ? 'matPage' : 'page'] = Number(t.value) || 1;
  imRedraw();
}]);
SK_EDITS.push([(t) => t.id === 'im-defkind', (t) => {
  const m = imState().map;
  if (m) m.defKind = t.value;
}]);
SK_EDITS.push([(t) => /^im-o?col-/.test(t.id), (t) => {
  const m = imState().map;
  if (!m) return;
  const off = t.id.startsWith('im-ocol-');
  const field = t.id.slice(off ? 8 : 7);
  const target = off ? m.mapOffcuts : m.mapSlabs;
  if (!target || !IM_FIELDS.includes(field)) return;
  target[field] = t.value === '' ? null : Number(t.value);
  imRedraw();
}]);
SK_EDITS.push([(t) => t.hasAttribute && (t.hasAttribute('data-im-inc') || t.hasAttribute('data-im-dup') || t.hasAttribute('data-im-mat')), (t) => {
  const s = imState();
  const d = s.decisions;
  if (!d) return;
  if (t.hasAttribute('data-im-inc')) {
    const key = t.getAttribute('data-im-inc');
    d.skipRows = d.skipRows.filter((k) => k !== key);
    if (!t.checked) d.skipRows.push(key);
  } else if (t.hasAttribute('data-im-dup')) d.dups[t.getAttribute('data-im-dup')] = t.value;
  else d.materials[t.getAttribute('data-im-mat')] = t.value;
  imRedraw();
}]);
