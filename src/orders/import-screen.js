// The schedule import in the advanced settings of the orders tab: pick the
// workshop's schedule workbook, see every order before anything is written,
// decide row by row and which treatment each labour column feeds, create the
// orders as one write of the orders file, and undo all of it as long as
// nothing else changed the file since. A start-up tool: it is open only
// while the schedule is empty.

/** The largest schedule workbook the import reads: 10 MiB. */
const ORD_IMP_MAX_BYTES = 10 * 1024 * 1024;

/**
 * Preview rows drawn at a time. A schedule row is two dozen elements (tags,
 * reasons, the tick) in a table laid out by its content: fifty keep a page
 * turn well under a fifth of a second, where two hundred held the page for
 * a third of one.
 */
const ORD_IMP_PAGE_ROWS = 50;

/** Status → [caption key, text colour, fill]. */
const ORD_IMP_TAGS = Object.freeze({
  ready: ['od_imp_ready', '#047857', '#ECFDF5'], warn: ['od_imp_warn', '#92400E', '#FFFBEB'],
  reject: ['od_imp_reject', '#B91C1C', '#FEF2F2'], dup: ['od_imp_dup', '#075985', '#E0F2FE'],
});

/**
 * The import is open only on an empty schedule: no live order, and no order
 * with a stock link or a stored plan. Old records moved into the archive
 * from the stock file do not close it.
 * @param {any} doc @returns {boolean}
 */
function ordImportAllowed(doc) {
  if (!doc || !Array.isArray(doc.orders)) return false;
  return !doc.orders.some((o) => o && (!o.archived_at || (o.link && o.link.state) || o.plan_at));
}

/** What the analysis matches against: all stock materials and the active treatments (none without a stock file). */
function ordImpCtx() {
  const sd = ordStockDoc();
  const list = (k) => (sd && Array.isArray(sd[k]) ? sd[k].filter((x) => x && typeof x === 'object') : []);
  return { materials: list('materials'), treatments: list('treatments').filter((t) => t.active !== false) };
}

/** The first decisions: matched treatments (else create with a stock file, else skip), units by name, no row left out. */
function ordImpDecisions(A) {
  const stock = !!ordStockDoc();
  const dec = { skipRows: [], works: {}, units: {}, dups: 'skip' };
  for (const w of A.workCols) {
    dec.works[w.col] = w.match || (stock ? 'create' : 'skip');
    dec.units[w.col] = /حفر|hole|piece/i.test(w.name) ? 'piece' : 'linear_m';
  }
  return dec;
}

/** A row is written: not rejected, not a duplicate and not unticked (`skip` the unticked rows as a set, when at hand). */
function ordImpTaken(imp, r, skip) {
  return r.status !== 'reject' && r.status !== 'dup' && !(skip ? skip.has(r.row) : imp.dec.skipRows.includes(r.row));
}

/** How many rows would be written. */
function ordImpCount(imp) {
  const skip = new Set(imp.dec.skipRows);
  const sum = imp.A.summary;
  if (!skip.size && sum) return imp.A.rows.length - sum.reject - sum.dup;
  let n = 0;
  for (const r of imp.A.rows) if (ordImpTaken(imp, r, skip)) n++;
  return n;
}

const ordImpRedraw = () => bvQuiet(() => ordRenderIfVisible());

/** Shows an error in the section and drops any preview. */
function ordImpError(text, detail) {
  ORD.imp = { stage: 'error', error: text, detail: detail || '' };
  ordImpRedraw();
}

// ---- picking and reading

function ordImpPick() {
  const input = document.createElement('input');
  input.type = 'file';
  input.accept = '.xlsx';
  input.style.display = 'none';
  input.addEventListener('change', () => {
    const f = input.files && input.files[0];
    input.remove();
    if (f) ordImpTake(f);
  });
  document.body.appendChild(input);
  input.click();
}

/**
 * A picked file: refused above 10 MiB before it is read.
 * @param {Blob & {name?: string}} file @returns {Promise<boolean>}
 */
async function ordImpTake(file) {
  if (!file || file.size > ORD_IMP_MAX_BYTES) {
    ordImpError(T('od_imp_tooLarge'));
    return false;
  }
  let bytes;
  try {
    bytes = await bvFileBytes(file);
  } catch (e) {
    ordImpError(T('od_imp_bad'));
    return false;
  }
  return ordImpRead(bytes, file.name);
}

/**
 * Reads a workbook and analyses its sheets in order, in slices with a
 * progress bar; the first with a schedule header goes to the preview. A
 * cancel leaves the section as it was.
 * @param {Uint8Array} bytes @param {string} [name] @returns {Promise<boolean>}
 */
async function ordImpRead(bytes, name) {
  if (ORD.impJob) return false;
  if (!ordImportAllowed(ORD.data)) {
    ordImpError(T('od_imp_closed'));
    return false;
  }
  const job = (ORD.impJob = bvJob('od-imp'));
  ordImpRedraw();
  let sheets;
  try {
    sheets = await bvReadBook(bytes, job);
  } catch (e) {
    ORD.impJob = null;
    if (bvIsCancelled(e)) ordImpRedraw();
    else ordImpError(T('od_imp_bad'), String((e && e.message) || e));
    return false;
  }
  const ctx = ordImpCtx();
  let A = null;
  try {
    bvJobPhase(job, 'analyse');
    for (const sh of sheets) {
      const got = await bvSlices(OI().analyzeSteps(ORD.data, sh, ctx), job);
      if (got.ok) {
        A = got;
        break;
      }
    }
  } catch (e) {
    ORD.impJob = null;
    if (bvIsCancelled(e)) ordImpRedraw();
    else ordImpError(T('od_imp_bad'), String((e && e.message) || e));
    return false;
  }
  if (A) {
    try {
      await bvSlices(ordImpTallySteps(A), job);
      // The preview is drawn in a task of its own.
      await bvJobTurn(job);
    } catch (e) {
      ORD.impJob = null;
      if (bvIsCancelled(e)) ordImpRedraw();
      else ordImpError(T('od_imp_bad'), String((e && e.message) || e));
      return false;
    }
  }
  ORD.impJob = null;
  if (!A) {
    ordImpError(T('od_imp_noHeader'));
    return false;
  }
  ORD.imp = { stage: 'preview', A, file: String(name == null ? '' : name), dec: ordImpDecisions(A), view: { page: 1, filter: 'all' } };
  ORD.view = 'lists';
  ordImpRedraw();
  return true;
}

// ---- drawing

function ordImpTag(status) {
  const c = ORD_IMP_TAGS[status] || ORD_IMP_TAGS.warn;
  return odPill(T(c[0]), c[1], c[2]);
}

/** One warning as markup, a number it quotes in <bdi>. */
function ordImpWarnHtml(x) {
  if (x.code === 'symbol') return esc(TF('od_imp_w_symbol', { s: T('od_st_todo') }));
  if (x.code === 'comma') return bvTFBdi('od_imp_w_comma', { v: x.value, n: OI().num(x.value) });
  return esc(T('od_imp_w_' + x.code));
}

/** A row's reasons and warnings in words, joined by " · " (markup). */
function ordImpWhy(r) {
  const words = [...r.reasons.map((x) => esc(T('od_imp_r_' + x.code))), ...r.warns.map(ordImpWarnHtml)];
  if (r.status === 'dup' && r.dup) words.push(esc(TF('od_imp_dupOf', { ref: r.dup })));
  return words.join(' · ');
}

/** How many rows carry each reason and warning, the most frequent first: [{html, n}]. */
function ordImpTally(A) {
  return ORD_IMP_TALLIES.has(A) ? ORD_IMP_TALLIES.get(A) : bvRunSteps(ordImpTallySteps(A));
}

/** ordImpTally as steps, keeping its answer for the analysis. */
function* ordImpTallySteps(A) {
  const by = new Map();
  const count = (html) => by.set(html, (by.get(html) || 0) + 1);
  let done = 0;
  for (const r of A.rows) {
    if (++done % 2000 === 0) yield { done, total: A.rows.length };
    for (const x of r.reasons) count(esc(T('od_imp_r_' + x.code)));
    // A comma warning quotes its cell; the tally counts them all under one line.
    for (const x of r.warns) count(x.code === 'comma' ? bvTFBdi('od_imp_w_comma', { v: '…', n: '…' }) : ordImpWarnHtml(x));
  }
  const out = [...by.entries()].map(([html, n]) => ({ html, n })).sort((p, q) => q.n - p.n);
  ORD_IMP_TALLIES.set(A, out);
  return out;
}
const ORD_IMP_TALLIES = new WeakMap();

/** The rows the chosen filter shows: all, the rejected ones, or those with a warning. */
function ordImpShown(A, filter) {
  if (filter === 'reject') return A.rows.filter((r) => r.status === 'reject');
  if (filter === 'warn') return A.rows.filter((r) => r.warns.length > 0);
  return A.rows;
}

/** A labour column's choice: create (with a stock file), link to an active treatment, or ignore. */
function ordImpWorkRow(imp, w, stock, w2) {
  const cur = imp.dec.works[w.col];
  const opts = [...(stock ? [['create', T('od_imp_create')]] : []),
    ...ordImpCtx().treatments.map((t) => [t.id, T('od_imp_linkTo') + odItemName(t)]), ['skip', T('od_imp_ignore')]];
  const off = w2 ? '' : ' disabled';
  let h = '<div class="toolbar od-imp-work" data-col="' + esc(w.col) + '"><b><bdi>' + esc(w.name) + '</bdi></b> ' +
    fieldSel('', opts, cur, 'data-od-edit="impWork" data-col="' + esc(w.col) + '"' + off);
  if (cur === 'create') {
    h += fieldSel('', [['linear_m', T('od_imp_unitM')], ['piece', T('od_imp_unitPiece')]], imp.dec.units[w.col] || 'linear_m',
      'data-od-edit="impUnit" data-col="' + esc(w.col) + '"' + off);
  }
  return h + '</div>';
}

function ordImpPreview(imp) {
  const A = imp.A;
  const w = stockWritable();
  const stock = !!ordStockDoc();
  const values = odShowValues();
  if (!imp.view) imp.view = { page: 1, filter: 'all' };
  let h = '<div class="od-imp-preview"><div class="toolbar od-imp-sum">' + ['ready', 'warn', 'reject', 'dup'].map((k) => {
    const c = ORD_IMP_TAGS[k];
    return '<span data-sum="' + k + '">' + odPill(T(c[0]) + ': ' + (A.summary[k] || 0), c[1], c[2], null, true) + '</span>';
  }).join(' ') + '</div>';
  const tally = ordImpTally(A);
  if (tally.length) {
    h += '<ul class="od-imp-tally" style="margin:6px 0;font-size:12px">' + tally.slice(0, 20).map((t) =>
      '<li>' + t.html + ': <bdi>' + t.n + '</bdi></li>').join('') + (tally.length > 20 ? '<li>…</li>' : '') + '</ul>';
  }
  for (const [label, fix] of Object.entries(A.dayFixes)) {
    h += stkAmber(esc(TF('od_imp_dayFix', { h: label, x: odDayLabel(fix.written), d: odDayLabel(fix.used) })));
  }
  if (A.workCols.length) {
    h += '<h4>' + esc(T('od_imp_worksTitle')) + '</h4>';
    if (!stock) h += ordNote(esc(T('od_imp_needStock')));
    h += A.workCols.map((c) => ordImpWorkRow(imp, c, stock, w)).join('');
  }
  if (A.typesNew.length) h += ordNote(esc(T('od_imp_typesNew')) + ' <bdi>' + esc(A.typesNew.join(' · ')) + '</bdi>');
  const heads = ['od_imp_c_import', 'od_imp_c_row', 'od_imp_c_no', 'od_imp_c_date', 'od_imp_c_customer', 'od_imp_c_material',
    'od_imp_c_type', 'od_imp_c_m2', ...(values ? ['od_imp_c_value'] : []), 'od_imp_c_stages', 'od_imp_c_day', 'od_imp_c_status'];
  const shown = ordImpShown(A, imp.view.filter);
  const pg = bvPage(shown.length, imp.view.page, ORD_IMP_PAGE_ROWS);
  imp.view.page = pg.page;
  h += '<div class="toolbar od-imp-filter"><label>' + esc(T('od_imp_show')) + ' ' + fieldSel('', [['all', T('od_imp_showAll')],
    ['reject', T('od_imp_showReject')], ['warn', T('od_imp_showWarn')]], imp.view.filter, 'data-od-edit="impFilter"') + '</label></div>' +
    bvPagerHtml(pg, (n) => 'data-od="impPage" data-page="' + n + '"', 'data-od-edit="impPageAt"');
  h += '<div class="od-scroll"><table class="od-imp-rows"><thead><tr>' + heads.map((k) => '<th>' + esc(T(k)) + '</th>').join('') +
    '</tr></thead><tbody>';
  const tag = (s) => (s ? odTag(s) : '—');
  const numCell = (v) => '<td class="k-num"><bdi>' + esc(v === null || v === undefined ? '' : v) + '</bdi></td>';
  const skip = new Set(imp.dec.skipRows);
  for (const r of shown.slice(pg.from, pg.to)) {
    const x = r.data;
    const why = ordImpWhy(r);
    const open = r.status !== 'reject' && r.status !== 'dup';
    const tick = open ? '<input type="checkbox" data-od-edit="impRow" data-row="' + esc(r.row) + '"' +
      (skip.has(r.row) ? '' : ' checked') + (w ? '' : ' disabled') + '>' : '—';
    h += '<tr data-row="' + esc(r.row) + '" data-status="' + esc(r.status) + '"' + (ordImpTaken(imp, r, skip) ? '' : ' style="opacity:.55"') + '>' +
      '<td>' + tick + '</td>' + numCell(r.row) + '<td><bdi>' + esc(x.shop_ref) + '</bdi></td><td><bdi>' + esc(x.date ? odShortDate(x.date) : '—') +
      '</bdi></td><td>' + esc(x.customer) + '</td><td>' + esc(x.material_name) + '</td><td>' + esc(x.type_name) + '</td>' + numCell(x.m2) +
      (values ? numCell(x.value) : '') + '<td>' + tag(x.cut) + ' ' + tag(x.finish) + '</td><td><bdi>' +
      esc(x.cut_day ? odDayLabel(x.cut_day) : '') + '</bdi></td><td>' + ordImpTag(r.status) +
      (why ? '<div class="od-imp-why" style="font-size:12px">' + why + '</div>' : '') + '</td></tr>';
  }
  h += '</tbody></table></div>';
  const n = ordImpCount(imp);
  h += '<div class="toolbar">' + (n > 0 && w ? fieldBtn('', esc(TF('od_imp_apply', { n })), '', 'data-od="impApply"') : '') +
    fieldBtn('', esc(T('od_imp_cancel')), 'g', 'data-od="impCancel"') + '</div>';
  return h + '</div>';
}

/** The import section of the advanced settings view. */
function ordImpSection() {
  const w = stockWritable();
  const imp = ORD.imp;
  let h = '<div class="box od-imp"><h3>' + esc(T('od_imp_title')) + '</h3>' + ordNote(esc(T('od_imp_intro')));
  if (w) {
    if (!ordImportAllowed(ORD.data)) h += ordNote(esc(T('od_imp_closed')));
    else if (!ORD.impJob) h += '<div class="toolbar">' + fieldBtn('', esc(T('od_imp_pick')), '', 'data-od="impPick"') + '</div>';
  }
  if (ORD.impJob) {
    h += bvProgressHtml(ORD.impJob, 'data-od="impStop"');
  } else if (imp && imp.stage === 'error') {
    h += stkRed('<span class="od-imp-err">' + esc(imp.error) + '</span>' + (imp.detail ? '<br><small>' + esc(imp.detail) + '</small>' : ''));
  } else if (imp && imp.stage === 'preview') {
    h += ordImpPreview(imp);
  } else if (imp && imp.stage === 'done') {
    h += stkGreen('<span class="od-imp-done">' + esc(TF('od_imp_done', { n: imp.res.created.length, s: imp.res.skipped.length })) + '</span>');
  }
  if (w && ORD.impUndo) h += '<div class="toolbar">' + fieldBtn('', esc(T('od_imp_undo')), 'danger', 'data-od="impUndo"') + '</div>';
  return h + '</div>';
}

ORD_SET_SECTIONS.import = ordImpSection;

// ---- writing

/** Marks a refusal of the import's own (closed, blocked), told in its own words. */
function ordImpRefusal(key) {
  return Object.assign(new Error(key), { ordImpKey: key });
}

/**
 * The labour columns set to "create", each reusing a stock treatment of the
 * same name or added as a new one, in the stock document in memory (saved by
 * the caller).
 * @returns {Object<string, string>} column → treatment id
 */
function ordImpCreateTreatments(Stock, sd, A, dec, cols) {
  const M = OI();
  const out = {};
  for (const col of cols) {
    const w = A.workCols.find((x) => String(x.col) === col);
    const n = M.norm(w.name);
    const hit = (Array.isArray(sd.treatments) ? sd.treatments : []).find((t) => t && (M.norm(t.name_ar) === n || M.norm(t.name_en) === n));
    out[col] = hit ? hit.id : Stock.addTreatment(sd, { name_ar: w.name, name_en: w.name, unit: dec.units[col] || 'linear_m', price: 0 }).id;
  }
  return out;
}

/** Marks a failure of the stock file's save, told as a stock error. */
const ordImpStockFail = (e) => Object.assign(e instanceof Error ? e : new Error(String(e)), { ordImpStock: true });

/**
 * Imports the previewed rows in slices with a progress bar: treatments to
 * create first (stock document), then every order in one unit of the orders
 * file, which keeps its own copy for the undo. Until the last row is in,
 * Cancel puts both documents back and nothing is saved; the stock file is
 * saved before the orders file, as the orders name its treatments.
 * @returns {Promise<any>} the result, or null when nothing was written
 */
async function ordImpApply() {
  const imp = ORD.imp;
  if (!imp || imp.stage !== 'preview' || !stockWritable() || ORD.impJob) return null;
  if (!ordImportAllowed(ORD.data)) {
    ORD.imp = null;
    ordImpRedraw();
    await say(T('od_imp_closed'));
    return null;
  }
  const n = ordImpCount(imp);
  if (n <= 0 || !(await ask(TF('od_imp_applyQ', { n })))) return null;
  if (ORD.impJob) return null;
  const dec = OM().clone(imp.dec);
  const creates = imp.A.workCols.map((w) => String(w.col)).filter((col) => dec.works[col] === 'create');
  if (creates.length && (!ordStockDoc() || !stockWritable())) {
    await say(T('od_imp_needStock'));
    return null;
  }
  const job = (ORD.impJob = bvJob('od-imp'));
  bvJobPhase(job, 'apply');
  ordImpRedraw();
  const ordersUnit = (saveStock) => ordQueued(async () => {
    const doc = ORD.data;
    if (!doc || ORD.status !== 'ok') throw stkCoded('E_NO_DATA');
    if (!stockWritable()) throw stkCoded('E_READ_ONLY');
    if (!ordImportAllowed(doc)) throw ordImpRefusal('od_imp_closed');
    const M = OM();
    const snap = await bvSnapshot(doc, job);
    try {
      const out = await bvSlices(OI().applySteps(doc, imp.A, dec, M, { floor: ordStockFloor(), device: odDevice() }), job);
      if (saveStock) {
        // From here the two files are saved to their end: a cancel is heard only before the first begins.
        if (bvLongDoc(STOCK.data) || bvLongDoc(doc)) bvJobPhase(job, 'save');
        try {
          await saveStock();
        } catch (e) {
          throw ordImpStockFail(e);
        }
      }
      // Once the stock file holds the new treatments, the orders save is no longer cancelled.
      await ordWrite({ job: saveStock ? null : job });
      ORD.impUndo = { snap, at: doc.meta.updated_at, n: out.created.length };
      return out;
    } catch (e) {
      ordRevert(doc, snap);
      throw e;
    }
  });
  let res;
  try {
    if (!creates.length) res = await ordersUnit(null);
    else {
      // The stock writer lock first and outside the orders unit, as every writer of both files takes them.
      res = await stockLocked(async () => {
        const sd = STOCK.data;
        if (!sd) throw ordImpStockFail(bvErr('E_NO_DATA'));
        const Stock = STK();
        const stockSnap = await bvSnapshot(sd, job);
        let saved = false;
        try {
          try {
            Object.assign(dec.works, ordImpCreateTreatments(Stock, sd, imp.A, dec, creates));
          } catch (e) {
            throw ordImpStockFail(e);
          }
          return await ordersUnit(async () => {
            await stockSave({ job });
            saved = true;
          });
        } catch (e) {
          if (!saved) stockRevert(stockSnap, sd);
          throw e;
        }
      });
    }
  } catch (e) {
    ORD.impJob = null;
    if (e && e.ordImpKey) ORD.imp = null;
    ordImpRedraw();
    if (!bvIsCancelled(e)) await say(e && e.ordImpKey ? T(e.ordImpKey) : e && e.ordImpStock ? T('stkErr') + ': ' + stockErrText(e) : ordErrText(e));
    return null;
  }
  ORD.impJob = null;
  ORD.imp = { stage: 'done', res };
  ordImpRedraw();
  // The stock file's counter follows, so it never issues a number the import used.
  if (res.created.length) await ordBumpStockCounter(res.created[res.created.length - 1]);
  await say(TF('od_imp_done', { n: res.created.length, s: res.skipped.length }));
  return res;
}

/** The order counters of `next` raised to those of `cur` where `cur` is ahead, so undone numbers are never issued again. */
function ordImpKeepCounters(next, cur) {
  const a = next.counters && typeof next.counters === 'object' ? next.counters : (next.counters = {});
  const b = cur && cur.counters && typeof cur.counters === 'object' ? cur.counters : {};
  const whole = (v) => (typeof v === 'number' && Number.isInteger(v) ? v : 0);
  a.order = Math.max(whole(a.order), whole(b.order));
  const by = whole(b.order_year);
  const bs = whole(b.order_seq);
  if (by > 0 && (by > whole(a.order_year) || (by === whole(a.order_year) && bs > whole(a.order_seq)))) {
    a.order_year = by;
    a.order_seq = bs;
  }
}

/**
 * Puts the orders file back to how it was before the import, while nothing
 * else has changed it: the check and the write are one unit of the orders
 * file, so no other change can slip in between.
 * @returns {Promise<boolean>}
 */
async function ordImpUndo() {
  const u = ORD.impUndo;
  if (!u || !stockWritable()) return false;
  const changed = () => !ORD.data || !ORD.data.meta || ORD.data.meta.updated_at !== u.at || ORD.impUndo !== u;
  if (changed()) {
    await say(T('od_imp_undoBlocked'));
    return false;
  }
  if (!(await ask(TF('od_imp_undoQ', { n: u.n })))) return false;
  try {
    await ordChange((M, doc) => {
      if (changed()) throw ordImpRefusal('od_imp_undoBlocked');
      const next = M.clone(u.snap);
      ordImpKeepCounters(next, doc);
      ordRevert(doc, next);
    });
  } catch (e) {
    ordImpRedraw();
    await say(e && e.ordImpKey ? T(e.ordImpKey) : ordErrText(e));
    return false;
  }
  ORD.impUndo = null;
  ORD.imp = null;
  ordImpRedraw();
  await say(T('od_imp_undone'));
  return true;
}

// ---- handlers

ORD_ACTS.impPick = () => ordImpPick();
ORD_ACTS.impCancel = () => {
  ORD.imp = null;
  ordImpRedraw();
};
ORD_ACTS.impApply = () => ordImpApply();
ORD_ACTS.impStop = () => {
  if (ORD.impJob) ORD.impJob.cancel = true;
};
ORD_ACTS.impPage = (el) => {
  const imp = ORD.imp;
  if (!imp || imp.stage !== 'preview' || !imp.view) return;
  imp.view.page = Number(el.getAttribute('data-page')) || 1;
  ordImpRedraw();
};
ORD_ACTS.impUndo = () => ordImpUndo();

ORD_EDITS.impRow = (el) => {
  const imp = ORD.imp;
  if (!imp || imp.stage !== 'preview') return;
  const row = Number(el.getAttribute('data-row'));
  imp.dec.skipRows = imp.dec.skipRows.filter((r) => r !== row);
  if (!el.checked) imp.dec.skipRows.push(row);
  ordImpRedraw();
};
ORD_EDITS.impWork = (el) => {
  const imp = ORD.imp;
  if (!imp || imp.stage !== 'preview') return;
  imp.dec.works[el.getAttribute('data-col')] = el.value;
  ordImpRedraw();
};
ORD_EDITS.impPageAt = (el) => {
  const imp = ORD.imp;
  if (!imp || imp.stage !== 'preview' || !imp.view) return;
  imp.view.page = Number(el.value) || 1;
  ordImpRedraw();
};
ORD_EDITS.impFilter = (el) => {
  const imp = ORD.imp;
  if (!imp || imp.stage !== 'preview' || !imp.view) return;
  imp.view.filter = el.value;
  imp.view.page = 1;
  ordImpRedraw();
};
// A unit changes nothing else on screen.
ORD_EDITS.impUnit = (el) => {
  const imp = ORD.imp;
  if (imp && imp.stage === 'preview') imp.dec.units[el.getAttribute('data-col')] = el.value;
};
