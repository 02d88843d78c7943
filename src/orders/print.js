// Orders tab: printing the schedule, the week board and the day board through
// the one print sheet, and the schedule workbook that the schedule import
// reads back. Both draw from the same models as the screen.

bvStr({
  ar: { od_printedAt: 'الطلبيات · طُبعت {t}' },
  en: { od_printedAt: 'Orders · printed {t}' },
});

/** The print sheet's own style: page size and margins, fonts, repeated heads, colours kept. */
function odpStyle(landscape, margin, tablePt) {
  return '<style>@page{size:A4 ' + (landscape ? 'landscape' : 'portrait') + ';margin:' + margin + 'mm}' +
    '.od-print{font-family:"IBM Plex Sans Arabic","Brelvano Marks",sans-serif;font-size:9pt;color:#0F172A}' +
    '.od-print h1{font-size:13pt;margin:0 0 2px}.od-print .od-stamp{font-size:8pt;color:#64748B;margin-bottom:6px}' +
    '.od-print table{width:100%;border-collapse:collapse;font-size:' + tablePt + 'pt}' +
    '.od-print th,.od-print td{border:1px solid #CBD5E1;padding:2px 4px;white-space:normal}' +
    // A table whose words alone are wider than the page breaks them, the heads'
    // first, dates and numbers never, so that both outer borders stay on the paper.
    '.od-print.od-tight th,.od-print.od-tighter td{overflow-wrap:anywhere}' +
    '.od-print.od-tight bdi,.od-print.od-tight .k-num{overflow-wrap:normal}' +
    '.od-print thead{display:table-header-group}.od-print tfoot{display:table-footer-group}' +
    '.od-print tr{break-inside:avoid;page-break-inside:avoid}' +
    '.od-print .od-tag,.od-print .od-over,.od-print .od-daycell{-webkit-print-color-adjust:exact;print-color-adjust:exact}' +
    '.od-print .od-scroll{overflow:visible;max-height:none}.od-print .xmark{color:#DC2626;font-weight:700}</style>';
}

/** The width a print sheet's content has on A4 with these margins, in CSS pixels (96 to the inch). */
function odpWidth(landscape, margin) {
  return (((landscape ? 297 : 210) - 2 * margin) * 96) / 25.4;
}

/**
 * Whether a print's tables need more than `width` pixels with every word
 * whole: they are laid out once, unseen, at their narrowest.
 * @param {string} html @param {number} width @returns {boolean}
 */
function odpTooWide(html, width) {
  const box = document.createElement('div');
  box.style.cssText = 'position:absolute;top:0;left:0;visibility:hidden;pointer-events:none;width:' + width + 'px';
  box.innerHTML = html;
  document.body.appendChild(box);
  try {
    return [...box.querySelectorAll('table')].some((t) => {
      t.style.width = 'min-content';
      // A little room for what the print's own sheet sets otherwise than the screen's.
      return t.getBoundingClientRect().width > width * 0.98;
    });
  } finally {
    box.remove();
  }
}

/** The local time now as "YYYY-MM-DD HH:MM". */
function odpNow() {
  return bvTime(new Date().toISOString());
}

/** The markup of one print of the orders tab: {title, html}. @param {'sheet'|'week'|'day'} kind */
function odPrintHtml(kind) {
  const doc = odbDoc();
  const dir = isRTL() ? 'rtl' : 'ltr';
  const stamp = '<div class="od-stamp">' + esc(TF('od_printedAt', { t: ltrT(odpNow()) })) + '</div>';
  const wrap = (style, heading, body, landscape, margin) => {
    const sheet = (cls) => style + '<div class="od-print' + cls + '" dir="' + dir + '"><h1>' + heading + '</h1>' + stamp + body + '</div>';
    const width = odpWidth(landscape, margin);
    // Words break only where the table cannot fit with them whole, the heads' first.
    const cls = ['', ' od-tight'].find((c) => !odpTooWide(sheet(c), width));
    return sheet(cls === undefined ? ' od-tight od-tighter' : cls);
  };
  if (kind === 'week') {
    const line = odbLine(doc);
    const hc = odHoursCtx();
    // The print shows every live order: the screen filters do not apply, the grouping does.
    const m = OM().boardModel(doc, { group: !!ORD.group, line: line ? line.id : '', anchor: odbAnchor(), minutes: hc.minutes, ctx: hc.ctx });
    const range = m.days.length ? odDayLabel(m.days[0]) + ' — ' + odDayLabel(m.days[m.days.length - 1]) : '';
    const heading = esc(T('od_board')) + ' <bdi>' + esc(range) + '</bdi>' + (line ? ' · ' + esc(odItemName(line)) : '');
    return { title: T('orders') + ' · ' + T('od_board'),
      html: wrap(odpStyle(true, 8, 8.5), heading, odBoardTable(doc, m.rows, line, m.days, m.loads, { screen: false, group: !!ORD.group }), true, 8) };
  }
  if (kind === 'day') {
    const line = odbLine(doc);
    const day = odbDay();
    const heading = (line ? esc(odItemName(line)) + ' · ' : '') + '<bdi>' + esc(odDayLabel(day)) + '</bdi>';
    const body = line ? odDayTable(doc, line, day, { screen: false }).html : '';
    return { title: T('orders') + ' · ' + T('od_dayView'), html: wrap(odpStyle(false, 10, 9), heading, body, false, 10) };
  }
  const m = odSheetModel();
  const range = m.days.length ? ' <bdi>' + esc(odDayLabel(m.days[0]) + ' — ' + odDayLabel(m.days[m.days.length - 1])) + '</bdi>' : '';
  return { title: T('orders') + ' · ' + T('od_sheet'),
    html: wrap(odpStyle(true, 8, 8.5), esc(T('od_sheet')) + range, odSheetTable(m, { screen: false }), true, 8) };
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
  bvPrintSheet(p.title, () => p.html, page);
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
