// Orders tab: printing the schedule, the week board and the day board through
// the one print sheet, and the schedule workbook that the schedule import
// reads back. Both draw from the same models as the screen.

/**
 * The print sheet's own style: page size and margins, fonts, repeated heads,
 * colours kept; `zoom` below 1 sets the tables in a smaller type.
 */
function odpStyle(paper, tablePt, zoom) {
  return '<style>' + bvPaperRule(paper) +
    // The print engine drops a table border that lies on the edge of the printable area: keep it a pixel inside.
    '.od-print{font-family:"IBM Plex Sans Arabic","Brelvano Marks",sans-serif;font-size:9pt;color:#0F172A;padding:0 1px}' +
    '.od-print h1{font-size:13pt;margin:0 0 2px}.od-print .od-stamp{font-size:8pt;color:#64748B;margin-bottom:6px}' +
    '.od-print table{width:100%;border-collapse:collapse;font-size:' + tablePt + 'pt' + (zoom < 1 ? ';zoom:' + zoom : '') + '}' +
    // Lines break at spaces only: a word, Arabic above all, is never cut into letters.
    // The cells take the table's type in every medium, so a sheet measured on screen prints as measured.
    '.od-print th,.od-print td{border:1px solid #CBD5E1;padding:2px 4px;font-size:inherit;white-space:normal;overflow-wrap:normal}' +
    // Only a run typed without a space that no cell could hold breaks where it must, so the print keeps its type.
    '.od-print .bv-long{overflow-wrap:anywhere}' +
    '.od-print thead{display:table-header-group}.od-print tfoot{display:table-footer-group}' +
    '.od-print tr{break-inside:avoid;page-break-inside:avoid}' +
    '.od-print .od-tag,.od-print .od-over,.od-print .od-daycell{-webkit-print-color-adjust:exact;print-color-adjust:exact}' +
    '.od-print .od-scroll{overflow:visible;max-height:none}.od-print .xmark{color:#DC2626;font-weight:700}</style>';
}

/** The paper of a print: A4, upright or landscape, with even margins (mm). */
const odpPaper = (landscape, margin) => (landscape ? bvPaper(297, 210, margin) : bvPaper(210, 297, margin));

/** The width a print sheet's content has on its paper, in CSS pixels (96 to the inch). */
function odpWidth(paper) {
  return ((paper.width - paper.margin[1] - paper.margin[3]) * 96) / 25.4;
}

/**
 * How wide a print's widest table is with every word whole, in pixels: the
 * tables are laid out once, unseen, at their narrowest.
 * @param {string} html @param {number} width the sheet's width @returns {number}
 */
function odpNarrowest(html, width) {
  const box = document.createElement('div');
  box.style.cssText = 'position:absolute;top:0;left:0;visibility:hidden;pointer-events:none;width:' + width + 'px';
  box.innerHTML = html;
  document.body.appendChild(box);
  try {
    return Math.max(0, ...[...box.querySelectorAll('table')].map((t) => {
      t.style.width = 'min-content';
      return t.getBoundingClientRect().width;
    }));
  } finally {
    box.remove();
  }
}

/**
 * The zoom at which a print's tables fit the sheet with every word whole:
 * 1 when they do as they are, else smaller, in hundredths. Text, padding
 * and borders shrink together, so the narrowest width follows the zoom; it
 * is measured once, unzoomed, since engines report zoomed boxes differently.
 * @param {(zoom: number) => string} sheet the print's markup at a zoom
 * @param {number} width @returns {number}
 */
function odpFitZoom(sheet, width) {
  // A little room for what the print's own sheet sets otherwise than the screen's.
  const room = width * 0.98;
  const need = odpNarrowest(sheet(1), width);
  return need <= room ? 1 : Math.floor((room / need) * 100) / 100;
}

/** The local time now as "YYYY-MM-DD HH:MM". */
function odpNow() {
  return bvTime(new Date().toISOString());
}

/** The markup of one print of the orders tab and its paper: {title, html, paper}. @param {'sheet'|'week'|'day'} kind */
function odPrintHtml(kind) {
  const doc = odbDoc();
  const dir = isRTL() ? 'rtl' : 'ltr';
  const stamp = '<div class="od-stamp">' + esc(TF('od_printedAt', { t: ltrT(odpNow()) })) + '</div>';
  const wrap = ([landscape, margin, pt], heading, body) => {
    const paper = odpPaper(landscape, margin);
    const sheet = (zoom) => odpStyle(paper, pt, zoom) + '<div class="od-print" dir="' + dir + '"><h1>' + heading + '</h1>' +
      stamp + body + '</div>';
    // A table too wide for the paper with its words whole is set smaller.
    return { html: sheet(odpFitZoom(sheet, odpWidth(paper))), paper };
  };
  if (kind === 'week') {
    const line = odbLine(doc);
    const hc = odHoursCtx();
    // The print shows every live order: the screen filters do not apply, the grouping does.
    const m = OM().boardModel(doc, { group: !!ORD.group, line: line ? line.id : '', anchor: odbAnchor(), minutes: hc.minutes, ctx: hc.ctx });
    const range = m.days.length ? odDayLabel(m.days[0]) + ' — ' + odDayLabel(m.days[m.days.length - 1]) : '';
    const heading = esc(T('od_board')) + ' <bdi>' + esc(range) + '</bdi>' + (line ? ' · ' + esc(odItemName(line)) : '');
    return { title: T('orders') + ' · ' + T('od_board'),
      ...wrap([true, 8, 8.5], heading, odBoardTable(doc, m.rows, line, m.days, m.loads, { screen: false, group: !!ORD.group })) };
  }
  if (kind === 'day') {
    const line = odbLine(doc);
    const day = odbDay();
    const heading = (line ? esc(odItemName(line)) + ' · ' : '') + '<bdi>' + esc(odDayLabel(day)) + '</bdi>';
    const body = line ? odDayTable(doc, line, day, { screen: false }).html : '';
    return { title: T('orders') + ' · ' + T('od_dayView'), ...wrap([false, 10, 9], heading, body) };
  }
  const m = odSheetModel();
  const range = m.days.length ? ' <bdi>' + esc(odDayLabel(m.days[0]) + ' — ' + odDayLabel(m.days[m.days.length - 1])) + '</bdi>' : '';
  return { title: T('orders') + ' · ' + T('od_sheet'),
    ...wrap([true, 8, 8.5], esc(T('od_sheet')) + range, odSheetTable(m, { screen: false })) };
}

/**
 * Prints the schedule, the week board or the day board on the one print
 * sheet; the phone's print bridge gets a whole document of the same markup.
 * @param {'sheet'|'week'|'day'} kind
 */
function ordPrint(kind) {
  const p = odPrintHtml(kind);
  const page = () => {
    const lang = isRTL() ? 'ar' : 'en';
    const dir = isRTL() ? 'rtl' : 'ltr';
    return '<!DOCTYPE html><html lang="' + lang + '" dir="' + dir + '"><head><meta charset="utf-8"><title>' + esc(p.title) +
      '</title></head><body dir="' + dir + '">' + p.html + '</body></html>';
  };
  bvPrintSheet(p.title, () => p.html, page, p.paper);
}

/** The symbol of a status as a cell of the workbook. */
function odxSym(s) {
  return OD_SYM[odStatus(s)];
}

/**
 * The schedule workbook's one sheet: title, head, one row per order of the
 * model, totals, then the legend. Values leave with the stock tab hidden.
 * @returns {XlsxSheet}
 */
function odSheetBook() {
  const doc = odbDoc();
  const m = odSheetModel();
  const values = odShowValues();
  const types = (id) => odItemName(OM().findItem(doc, 'order_types', id));
  const head = [...m.stages.map((s) => odItemName(s)), T('od_sh_no'), T('od_sh_date'), T('od_sh_name'), T('od_sh_mat'), T('od_sh_thick'),
    T('od_sh_type'), T('od_sh_m2'), ...m.days.map((d) => T('od_day' + odWeekday(d)) + '\n' + odDm(d)),
    ...(values ? [T('od_sh_value')] : []), ...m.works.map((id) => odWorkName(id))];
  const numOrNull = (v) => (typeof v === 'number' && isFinite(v) ? v : null);
  const rows = [[T('od_sh_title')], head];
  for (const o of m.rows) {
    const cd = m.cutDay(o);
    rows.push([...m.stages.map((s) => odxSym(OM().stageOf(o, s.id).status)), odNo(o), odShortDate(o.date), o.customer || '',
      o.material_name || '', numOrNull(o.thickness), types(o.type_id), numOrNull(o.m2) === null ? 0 : o.m2,
      ...m.days.map((d) => (cd === d ? '*' : null)), ...(values ? [numOrNull(o.value)] : []),
      ...m.works.map((id) => { const q = numOrNull(o.works && o.works[id]); return q ? q : null; })]);
  }
  const name = m.stages.length + 2;
  const total = new Array(m.stages.length + 6).fill(null);
  total[name] = T('od_sh_total');
  rows.push([...total, m.totals.m2, ...m.days.map((d) => m.totals.days[d]), ...(values ? [m.totals.value] : []),
    ...m.works.map((id) => m.totals.works[id])]);
  rows.push([]);
  rows.push([null, null, T('od_sh_legend')]);
  for (const s of ['done', 'doing', 'todo']) rows.push([null, null, OD_SYM[s], odStatusWord(s)]);
  const widths = head.map((h, i) => (i < m.stages.length ? 6 : i === name ? 26 : i >= m.stages.length + 7 && i < m.stages.length + 7 + m.days.length ? 9 : 14));
  return { name: T('od_sheet'), rows, widths, rtl: isRTL(), wrapHead: true, headRow: 1 };
}

/**
 * Saves the schedule as "schedule-YYYY-MM-DD.xlsx" (today, local) through
 * the byte-file save road.
 * @returns {Promise<'ok'|'cancel'|'download'|null>}
 */
async function ordSheetExport() {
  if (!ORD.data) return null;
  const bytes = XL().write([odSheetBook()]);
  return downloadBytes('schedule-' + odToday() + '.xlsx', bytes);
}
