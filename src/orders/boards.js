// Orders tab: the planning views. The schedule sheet (the workshop's weekly
// sheet: symbols per stage, the order columns, a star on the cut day, totals
// and a legend), and with the advanced views the week board and the day
// board for load planning in hours. Every change goes through ordCommit; a
// device that does not write sees the same views without buttons.

/** @returns {boolean} changing buttons are drawn */
function odbW() {
  try {
    return !!stockWritable();
  } catch (e) {
    return false;
  }
}

/** The orders document on screen, or an empty stand-in. */
function odbDoc() {
  return (ORD && ORD.data) || { stages: [], orders: [], requirements: [], order_types: [], reps: [], settings: {} };
}

/** The anchor day of the week views: the chosen one, else today. */
function odbAnchor() {
  return ORD.week || odToday();
}

/** The chosen production line (falls back to the first line), or null; ORD.line follows it. */
function odbLine(doc) {
  const line = OM().lineOf(doc, ORD.line);
  ORD.line = line ? line.id : '';
  return line;
}

/** The stock treatments, or none without an open stock file. */
function odbTreatments() {
  const st = typeof STOCK !== 'undefined' && STOCK && STOCK.status === 'ok' ? STOCK.data : null;
  return st && Array.isArray(st.treatments) ? st.treatments : [];
}

/** The schedule model of the document on screen. */
function odSheetModel() {
  return OM().sheetModel(odbDoc(), { treatments: odbTreatments(), anchor: odbAnchor() });
}

/** A mini button that acts through the orders tab's binding (markup). */
function odbBtn(act, label, data, cls, extra) {
  const attrs = Object.entries(data || {}).map(([k, v]) => ' data-' + k + '="' + esc(v) + '"').join('');
  return fieldBtn('', label, cls === undefined ? 'mini' : cls, 'data-od="' + esc(act) + '"' + attrs + (extra ? ' ' + extra : ''));
}

/** The three week buttons and the range in bold (markup). */
function odbWeekTools(days) {
  const range = days.length ? odDayLabel(days[0]) + ' — ' + odDayLabel(days[days.length - 1]) : '';
  return odbBtn('od-week', esc(T('od_prevWeek')), { dir: '-1' }, 'g') + odbBtn('od-week', esc(T('od_thisWeek')), { dir: '0' }, 'g') +
    odbBtn('od-week', esc(T('od_nextWeek')), { dir: '1' }, 'g') + '<b class="od-range"><bdi>' + esc(range) + '</bdi></b>';
}

/** A number for a cell: as stored, "" when absent. */
function odbNum(v) {
  return typeof v === 'number' && isFinite(v) ? String(v) : '';
}

/** The number cell's buttons under the number: Re-cut (boards), Plan, Archive as cancelled (markup). */
function odbRowBtns(order, withRecut) {
  if (!odbW()) return '';
  let h = '';
  const doc = odbDoc();
  const cut = OM().cutStage(doc);
  if (withRecut && cut && OM().stageOf(order, cut.id).status !== 'todo') h += odbBtn('od-recut', esc(T('od_recut')), { ref: order.ref });
  if (typeof order.plan === 'string' && order.plan) h += odbBtn('od-plan', esc(T('od_plan')), { ref: order.ref });
  const link = order.link && order.link.state;
  if (link === 'released' || link === 'undone') h += odbBtn('od-cancel', esc(T('od_cancelBtn')), { ref: order.ref }, 'mini danger');
  return h ? '<div class="toolbar od-rowbtns">' + h + '</div>' : '';
}

// ---- schedule sheet

/** The schedule sheet view (markup). */
function odSheetView() {
  const doc = odbDoc();
  const w = odbW();
  let h = odFormHtml() + odRecutHtml();
  const all = OM().stagesSorted(doc, true);
  const m = odSheetModel();
  if (all.length && !m.stages.length) return h + '<div class="note od-note">' + esc(T('od_sh_colsHidden')) + '</div>';
  if (!all.length) {
    h += '<div class="note od-note">' + esc(T('od_sh_startNote')) + '</div>';
    if (w) h += '<div class="toolbar">' + fieldBtn('odShStart', esc(T('od_sh_start')), '') + '</div>';
    return h;
  }
  h += '<div class="toolbar noprint od-tools">' + (m.cut ? odbWeekTools(m.days) : '') +
    fieldBtn('odShExport', ico('download') + esc(T('od_sh_export')), 'g') + fieldBtn('odShPrint', ico('printer') + esc(T('od_sh_print')), 'g') + '</div>';
  h += '<div class="hint noprint">' + odX(esc(T('od_sh_hint'))) + '</div>';
  if (!m.cut) h += '<div class="note od-note">' + esc(T('od_sh_noCut')) + '</div>';
  return h + odSheetTable(m, { screen: true, writable: w });
}

/**
 * The schedule table of a model, for the screen or the print (the print has
 * thickness in its own column and symbols as plain characters).
 * @param {any} m @param {{screen: boolean, writable?: boolean}} how
 */
function odSheetTable(m, how) {
  const doc = odbDoc();
  const screen = how.screen;
  const w = screen && !!how.writable;
  const values = odShowValues();
  const today = odToday();
  const types = (id) => odItemName(OM().findItem(doc, 'order_types', id));
  let head = m.stages.map((s) => '<th>' + escWrap(odItemName(s)) + '</th>').join('') +
    '<th>' + esc(T('od_sh_no')) + '</th><th>' + esc(T('od_sh_date')) + '</th><th>' + esc(T('od_sh_name')) + '</th><th>' +
    esc(T('od_sh_mat')) + '</th>' + (screen ? '' : '<th>' + esc(T('od_sh_thick')) + '</th>') + '<th>' + esc(T('od_sh_type')) +
    '</th><th>' + esc(T('od_sh_m2')) + '</th>';
  for (const d of m.days) {
    const wd = odWeekday(d);
    head += '<th class="od-dayh"' + (d === today ? ' style="background:#E0F2FE"' : '') + '>' + esc(T('od_day' + wd)) + '<br>' + ltr(odDm(d)) + '</th>';
  }
  if (values) head += '<th>' + esc(T('od_sh_value')) + '</th>';
  for (const id of m.works) head += '<th>' + escWrap(odWorkName(id)) + '</th>';
  const cols = m.stages.length + (screen ? 6 : 7) + m.days.length + (values ? 1 : 0) + m.works.length;

  let body = '';
  if (!m.rows.length) {
    const archived = (doc.orders || []).filter((o) => o && o.archived_at).length;
    const msg = archived ? TF('od_sh_emptyArch', { n: archived }) : T('od_sh_empty');
    body = '<tr><td colspan="' + cols + '" class="note od-empty" style="white-space:normal">' + esc(msg) + '</td></tr>';
  }
  for (const o of m.rows) {
    const late = odLateText(o, today);
    let tr = '<tr class="od-row' + (late ? ' od-late' : '') + '" data-ref="' + esc(o.ref) + '"' +
      (late ? ' style="background:#FEF2F2"' : '') + '>';
    m.stages.forEach((s, i) => {
      const st = OM().stageOf(o, s.id).status;
      const first = i === 0 && late ? ' style="border-inline-start:4px solid #B91C1C"' : '';
      if (w) {
        tr += '<td' + first + '>' + odbBtn('od-cycle', odSym(st), { ref: o.ref, stage: s.id }, 'bare od-cyc',
          'aria-label="' + esc(odItemName(s) + ' · ' + odStatusWord(st)) + '" style="min-width:52px;min-height:52px"') + '</td>';
      } else tr += '<td' + first + '>' + (screen ? odSym(st) : odX(esc(OD_SYM[odStatus(st)]))) + '</td>';
    });
    const no = w ? odbBtn('od-form', '<b>' + ltrWrap(odNo(o)) + '</b>', { ref: o.ref }, 'bare od-no', 'title="' + esc(o.ref) + '"') : '<b>' + ltrWrap(odNo(o)) + '</b>';
    tr += '<td>' + no + (screen ? odbRowBtns(o, false) : '') + '</td>';
    tr += '<td>' + ltr(odShortDate(o.date)) + '</td>';
    tr += '<td style="white-space:normal"><bdi>' + escWrap(o.customer) + '</bdi>' + (screen ? odMarks(o) : '') +
      (late ? ' <b class="od-latemark" style="color:#B91C1C">' + esc(late) + '</b>' : '') + '</td>';
    tr += screen ? '<td>' + escWrap(odMatThick(o)) + '</td>' : '<td>' + escWrap(odMatName(o)) + '</td><td>' + esc(odbNum(o.thickness)) + '</td>';
    tr += '<td>' + escWrap(types(o.type_id)) + '</td><td class="k-num">' + esc(odbNum(o.m2)) + '</td>';
    const cd = m.cutDay(o);
    for (const d of m.days) {
      const on = cd === d;
      const style = on ? ' style="background:#E0F2FE;text-align:center"' : ' style="text-align:center"';
      if (w) {
        tr += '<td class="od-daycell"' + style + '>' + odbBtn('od-day', on ? '*' : '', { ref: o.ref, stage: m.cut.id, day: d }, 'bare od-dayb',
          'style="font-size:20px;font-weight:700;min-width:36px;min-height:44px"') + '</td>';
      } else tr += '<td class="od-daycell"' + style + '><b>' + (on ? '*' : '') + '</b></td>';
    }
    if (values) tr += '<td class="k-num od-value">' + esc(odbNum(o.value)) + '</td>';
    for (const id of m.works) tr += '<td class="k-num">' + esc(odbNum(o.works && o.works[id])) + '</td>';
    body += tr + '</tr>';
  }
  const span = m.stages.length + (screen ? 5 : 6);
  let foot = '<tr class="od-total"><th colspan="' + span + '">' + esc(T('od_sh_total')) + '</th><th class="k-num">' + esc(m.totals.m2) + '</th>';
  for (const d of m.days) foot += '<th class="k-num">' + esc(m.totals.days[d]) + '</th>';
  if (values) foot += '<th class="k-num od-value">' + esc(m.totals.value) + '</th>';
  for (const id of m.works) foot += '<th class="k-num">' + esc(m.totals.works[id]) + '</th>';
  foot += '</tr>';
  const legend = '<div class="od-legend" style="margin-top:8px">' + esc(T('od_sh_legend')) + ' ' +
    ['done', 'doing', 'todo'].map((s) => (screen ? odSym(s) : '<b>' + odX(esc(OD_SYM[s])) + '</b>') + ' ' + esc(odStatusWord(s))).join(' · ') + '</div>';
  return '<div class="scroll od-scroll"><table class="od-sheet" style="text-align:center"><thead><tr>' + head + '</tr></thead><tbody>' + body +
    '</tbody><tfoot>' + foot + '</tfoot></table></div>' + legend;
}

// ---- week board

/** The select options of a list: "All" then every item (hidden ones too). */
function odbListOpts(doc, list) {
  return [['', T('od_fAll')], ...(Array.isArray(doc[list]) ? doc[list] : []).filter((x) => x && x.id).map((x) => [x.id, odItemName(x)])];
}

/** The due date cell: "—", or the date and under it late, today or days left (markup). */
function odbDueCell(o, today) {
  if (!o.due_date) return '—';
  const n = OM().dayDiff(today, o.due_date);
  let under = '';
  if (n < 0) under = '<b style="color:#B91C1C">' + esc(TF('od_late', { n: -n })) + '</b>';
  else if (n === 0) under = esc(T('od_dueToday'));
  else under = esc(TF('od_daysLeft', { n }));
  return ltr(odShortDate(o.due_date)) + '<div style="font-size:12px">' + under + '</div>';
}

/**
 * The week board table over rows, for the screen or the print (markup).
 * @param {any} doc @param {any[]} rows @param {any} line @param {string[]} days @param {object} loads
 * @param {{screen: boolean, group: boolean}} how
 */
function odBoardTable(doc, rows, line, days, loads, how) {
  const screen = how.screen;
  const w = screen && odbW();
  const values = odShowValues();
  const today = odToday();
  const stages = OM().stagesSorted(doc, false);
  let head = '<th>' + esc(T('od_bNo')) + '</th><th>' + esc(T('od_bCustomer')) + '</th><th>' + esc(T('od_sh_mat')) + '</th>' +
    (screen ? '<th>' + esc(T('od_fType')) + '</th>' : '') + '<th>' + esc(T('od_sh_m2')) + '</th>' +
    (values ? '<th>' + esc(T('od_sh_value')) + '</th>' : '') + '<th>' + esc(T('od_bDue')) + '</th>' +
    stages.map((s) => '<th>' + escWrap(odItemName(s)) + '</th>').join('');
  if (line) for (const d of days) head += '<th class="od-dayh"' + (d === today ? ' style="background:#E0F2FE"' : '') + '>' +
    esc(T('od_day' + odWeekday(d))) + '<br>' + ltr(odDm(d)) + '</th>';
  const cols = 6 + (screen ? 1 : 0) + (values ? 1 : 0) + stages.length + (line ? days.length : 0) - 1;
  let body = '';
  let group = null;
  for (const o of rows) {
    if (how.group) {
      const g = OM().groupKey(o);
      if (g !== group) {
        group = g;
        const mat = odMatName(o) || '—';
        const th = o.thickness === null || o.thickness === undefined || o.thickness === '' ? '' : ' · ' + o.thickness;
        body += '<tr class="od-group" style="background:#E2E8F0"><td colspan="' + cols + '"><b>' + escWrap(mat + th) + '</b></td></tr>';
      }
    }
    const st = OM().orderState(doc, o);
    let no = w ? odbBtn('od-form', '<b>' + ltr(o.ref) + '</b>', { ref: o.ref }, 'bare od-no', 'title="' + esc(o.ref) + '"') : '<b>' + ltr(o.ref) + '</b>';
    if (o.shop_ref) no += '<div style="font-size:12px">#' + ltrWrap(o.shop_ref) + '</div>';
    let cust = '<bdi>' + escWrap(o.customer) + '</bdi>';
    if (o.board_note) cust += ' <b>' + escWrap(o.board_note) + '</b>';
    if (screen) cust += odMarks(o);
    if (st.state === 'waiting' && st.missing.length)
      cust += '<div style="color:#B91C1C">' + esc(TF('od_missing', { x: st.missing.map((id) => odItemName(OM().findItem(doc, 'requirements', id))).join(' · ') })) + '</div>';
    let tr = '<tr class="od-row" data-ref="' + esc(o.ref) + '"><td>' + no + (screen ? odbRowBtns(o, true) : '') + '</td>' +
      '<td style="white-space:normal">' + cust + '</td><td>' + escWrap(odMatThick(o)) + '</td>' +
      (screen ? '<td>' + escWrap(odItemName(OM().findItem(doc, 'order_types', o.type_id))) + '</td>' : '') +
      '<td class="k-num">' + esc(odbNum(o.m2)) + '</td>' +
      (values ? '<td class="k-num od-value">' + esc(odbNum(o.value) || '—') + '</td>' : '') + '<td>' + odbDueCell(o, today) + '</td>';
    for (const s of stages) {
      const status = OM().stageOf(o, s.id).status;
      tr += '<td>' + (w ? odbBtn('od-cycle', odTag(status), { ref: o.ref, stage: s.id }, 'bare od-cyc',
        'aria-label="' + esc(odItemName(s) + ' · ' + odStatusWord(status)) + '"') : odTag(status)) + '</td>';
    }
    if (line) {
      const planned = OM().stageOf(o, line.id).day;
      for (const d of days) {
        const on = planned === d;
        const style = on ? ' style="background:#E0F2FE;text-align:center"' : ' style="text-align:center"';
        tr += '<td class="od-daycell"' + style + '>' + (w ? odbBtn('od-day', on ? '●' : '·', { ref: o.ref, stage: line.id, day: d }, 'bare od-dayb',
          'style="font-size:18px;min-width:36px;min-height:44px"') : (on ? '●' : '')) + '</td>';
      }
    }
    body += tr + '</tr>';
  }
  let foot = '';
  if (line) {
    foot = '<tfoot><tr class="od-loads"><th colspan="' + (cols - days.length) + '">' + esc(T('od_dayLoad')) + '</th>' +
      days.map((d) => '<th class="od-loadcell" data-day="' + esc(d) + '">' + odLoadCell(loads[d]) + '</th>').join('') + '</tr></tfoot>';
  }
  return '<div class="scroll od-scroll"><table class="od-board"><thead><tr>' + head + '</tr></thead><tbody>' + body + '</tbody>' + foot + '</table></div>';
}

/** The week board view (markup). */
function odBoardView() {
  const doc = odbDoc();
  let h = odFormHtml() + odRecutHtml();
  if (!OM().stagesSorted(doc, false).length) return h + '<div class="note od-note">' + esc(T('od_noStages')) + '</div>';
  const line = odbLine(doc);
  const f = ORD.f || (ORD.f = { stage: '', rep: '', type: '' });
  const values = odShowValues();
  const hc = odHoursCtx();
  const model = OM().boardModel(doc, {
    stage: f.stage, type: f.type, rep: values ? f.rep : '', group: !!ORD.group, line: line ? line.id : '', anchor: odbAnchor(),
    minutes: hc.minutes, ctx: hc.ctx,
  });
  h += '<div class="toolbar noprint od-tools">' + odbWeekTools(model.days) + fieldBtn('odPrintWeek', ico('printer') + esc(T('od_printWeek')), 'g') + '</div>';
  let filters = '';
  const lines = OM().lines(doc);
  if (lines.length) filters += fld(esc(T('od_line')), fieldSel('odFLine', lines.map((s) => [s.id, odItemName(s)]), line ? line.id : ''));
  filters += fld(esc(T('od_filterStage')), fieldSel('odFStage', [['', T('od_fAll')], ...OM().stagesSorted(doc, false).map((s) => [s.id, odItemName(s)])], f.stage || ''));
  filters += fld(esc(T('od_fType')), fieldSel('odFType', odbListOpts(doc, 'order_types'), f.type || ''));
  if (values) filters += fld(esc(T('od_fRep')), fieldSel('odFRep', odbListOpts(doc, 'reps'), f.rep || ''));
  filters += fieldChk('odGroup', !!ORD.group, esc(T('od_group')));
  h += '<div class="toolbar noprint od-filters" style="align-items:flex-end">' + filters + '</div>';
  if (!lines.length) h += '<div class="note od-note">' + esc(T('od_noLine')) + '</div>';
  if (!model.rows.length) h += '<div class="note od-note od-none">' + esc(T('od_noOrders')) + '</div>';
  h += '<div class="hint noprint">' + esc(T('od_setDayHint')) + '</div>';
  h += odBoardTable(doc, model.rows, line, model.days, model.loads, { screen: true, group: !!ORD.group });
  return h + '<div class="note">' + esc(T('od_estNote')) + '</div>';
}

// ---- day board

/** The day board's day: the chosen one, else today. */
function odbDay() {
  return ORD.day || odToday();
}

/** The day queue table of a line and day, for the screen or the print (markup). */
function odDayTable(doc, line, day, how) {
  const screen = how.screen;
  const w = screen && odbW();
  const hc = odHoursCtx();
  const queue = OM().dayQueue(doc, line.id, day);
  let head = '<th>#</th><th>' + esc(T('od_bNo')) + '</th><th>' + esc(T('od_bCustomer')) + '</th><th>' + esc(T('od_sh_mat')) + '</th><th>' +
    esc(T('od_bNote')) + '</th>';
  head += screen ? '<th>' + esc(T('od_qStatus')) + '</th><th>' + esc(T('od_qHours')) + '</th>' : '<th>' + esc(T('od_qHours')) + '</th><th>' + esc(T('od_qStatus')) + '</th>';
  if (w) head += '<th></th>';
  let body = '';
  queue.forEach((o, i) => {
    const hr = OM().orderHours(doc, o, line, hc.minutes, hc.ctx);
    const status = odTag(OM().stageOf(o, line.id).status);
    const hours = ltr((hr.estimated ? '≈ ' : '') + hr.hours);
    body += '<tr class="od-row" data-ref="' + esc(o.ref) + '"><td>' + (i + 1) + '</td><td><b>' + esc(o.ref) + '</b></td><td><bdi>' +
      escWrap(o.customer) + '</bdi></td><td>' + escWrap(odMatThick(o)) + '</td><td><b>' + escWrap(o.board_note) + '</b></td>' +
      (screen ? '<td>' + status + '</td><td>' + hours + '</td>' : '<td>' + hours + '</td><td>' + status + '</td>');
    if (w) body += '<td class="rowbtns">' + odbBtn('od-move', esc(T('od_qUp')), { ref: o.ref, dir: '-1' }, 'mini', i === 0 ? 'disabled' : '') +
      odbBtn('od-move', esc(T('od_qDown')), { ref: o.ref, dir: '1' }, 'mini', i === queue.length - 1 ? 'disabled' : '') + '</td>';
    body += '</tr>';
  });
  const load = OM().dayLoad(doc, line.id, day, hc.minutes, hc.ctx);
  const foot = '<tfoot><tr><th colspan="' + (w ? 6 : 5) + '">' + esc(T('od_dayTotal')) + '</th><th colspan="2" class="od-loadcell">' + odLoadCell(load) + '</th></tr></tfoot>';
  return { html: '<div class="scroll od-scroll"><table class="od-day"><thead><tr>' + head + '</tr></thead><tbody>' + body + '</tbody>' + foot + '</table></div>',
    queue, load };
}

/** The day board view (markup). */
function odDayBoardView() {
  const doc = odbDoc();
  let h = odFormHtml() + odRecutHtml();
  const line = odbLine(doc);
  if (!line) return h + '<div class="note od-note">' + esc(T('od_noLine')) + '</div>';
  const day = odbDay();
  h += '<div class="toolbar noprint od-tools" style="align-items:flex-end">' +
    fld(esc(T('od_line')), fieldSel('odDLine', OM().lines(doc).map((s) => [s.id, odItemName(s)]), line.id)) +
    fld(esc(T('od_qDay')), fieldIn('odDDay', 'date', day) + '<div class="hint od-datehint" dir="ltr">' + esc(odDateHint(day)) + '</div>') +
    fieldBtn('odPrintDay', ico('printer') + esc(T('od_printDay')), 'g') + '</div>';
  h += '<h3 class="od-dayhead">' + esc(odItemName(line)) + ' · <bdi>' + esc(odDayLabel(day)) + '</bdi></h3>';
  const t = odDayTable(doc, line, day, { screen: true });
  if (!t.queue.length) h += '<div class="note od-note od-none">' + esc(T('od_noDayOrders')) + '</div>';
  h += t.html;
  if (t.load.missing.length)
    h += '<div class="note od-worksmissing" style="color:#92400E">' + esc(TF('od_worksMissing', { x: t.load.missing.map(odWorkName).join(' · ') })) + '</div>';
  return h + '<div class="note">' + esc(T('od_estNote')) + '</div><div class="note">' + esc(T('od_planLater')) + '</div>';
}

// ---- actions

/** Redraws the tab after a change of view state. */
function odbRedraw() {
  ordRedraw();
}

/** Moves the week anchor by a week, or back to today. */
function odbWeek(dir) {
  const n = Number(dir);
  ORD.week = n === 0 ? '' : OM().addDays(odbAnchor(), 7 * n);
  odbRedraw();
}

/** Adds the first two columns, only while the document still has none. */
function odbStart() {
  return ordCommit((om, doc) => {
    if (om.stagesSorted(doc, true).length) return false;
    const name = (key) => ({ name_ar: STR.ar[key], name_en: STR.en[key] });
    om.addItem(doc, 'stages', { ...name('od_def_cut'), load: 'cut' });
    om.addItem(doc, 'stages', { ...name('od_def_fin'), load: 'works' });
    return true;
  });
}

/**
 * A day cell: clicking the order's day clears it, any other day plans it
 * there (last in that day's queue). Clearing the cut day of a pending re-cut
 * asks first.
 */
async function odbDayClick(ref, stageId, day) {
  const doc = odbDoc();
  const order = OM().findOrder(doc, ref);
  if (!order) return null;
  const clear = OM().stageOf(order, stageId).day === day;
  const cut = OM().cutStage(doc);
  if (clear && cut && cut.id === stageId && order.recut && order.recut.pending) {
    if (!(await ask(TF('od_recutDayClearQ', { ref: odNo(order) })))) return null;
  }
  return ordCommit((om, d) => om.setStageDay(d, ref, stageId, clear ? null : day, { device: odDevice() }));
}

/** Moves an order up or down its day's queue on the chosen line. */
function odbMove(ref, dir) {
  const line = odbLine(odbDoc());
  if (!line) return null;
  return ordCommit((om, d) => om.moveInDay(d, ref, line.id, Number(dir) < 0 ? -1 : 1, { device: odDevice() }));
}

// What the buttons of these views do, by their data-od name.
ORD_ACTS['od-week'] = (b) => odbWeek(b.getAttribute('data-dir'));
ORD_ACTS['od-day'] = (b) => odbDayClick(b.getAttribute('data-ref'), b.getAttribute('data-stage'), b.getAttribute('data-day'));
ORD_ACTS['od-move'] = (b) => odbMove(b.getAttribute('data-ref'), b.getAttribute('data-dir'));
ORD_ACTS['od-cycle'] = (b) => odCycle(b.getAttribute('data-ref'), b.getAttribute('data-stage'));
ORD_ACTS['od-form'] = (b) => odFormOpen(b.getAttribute('data-ref'));
ORD_ACTS['od-recut'] = (b) => odRecutOpen(b.getAttribute('data-ref'));
ORD_ACTS['od-cancel'] = (b) => odCancelAsk(b.getAttribute('data-ref'));
ORD_ACTS['od-plan'] = (b) => (ordOpenPlan(b.getAttribute('data-ref')));

/**
 * Binds the planning views' single controls by id after every draw of the
 * tab (the elements are new each time).
 * @param {HTMLElement} root
 */
function odBoardsBind(root) {
  if (!root) return;
  const on = (id, ev, fn) => {
    const el = $(id);
    if (el && root.contains(el)) el.addEventListener(ev, () => fn(el));
  };
  on('odShStart', 'click', (b) => {
    if (b.disabled) return;
    b.disabled = true;
    odbStart();
  });
  on('odShExport', 'click', () => ordSheetExport());
  on('odShPrint', 'click', () => ordPrint('sheet'));
  on('odPrintWeek', 'click', () => ordPrint('week'));
  on('odPrintDay', 'click', () => ordPrint('day'));
  const filter = (key) => (el) => {
    if (!ORD.f) ORD.f = { stage: '', rep: '', type: '' };
    ORD.f[key] = el.value;
    odbRedraw();
  };
  on('odFStage', 'change', filter('stage'));
  on('odFType', 'change', filter('type'));
  on('odFRep', 'change', filter('rep'));
  on('odFLine', 'change', (el) => { ORD.line = el.value; odbRedraw(); });
  on('odDLine', 'change', (el) => { ORD.line = el.value; odbRedraw(); });
  on('odGroup', 'change', (el) => { ORD.group = !!el.checked; odbRedraw(); });
  on('odDDay', 'change', (el) => {
    if (/^\d{4}-\d{2}-\d{2}$/.test(el.value)) ORD.day = el.value;
    odbRedraw();
  });
  odFormBind(root);
  odRecutBind(root);
}

ORD_VIEWS.sheet = odSheetView;
ORD_VIEWS.board = odBoardView;
ORD_VIEWS.day = odDayBoardView;
ORD_AFTER.push(odBoardsBind);
