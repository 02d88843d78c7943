// Orders tab: the period report under the archive (what was archived in a
// range of local days, with its cards and tables) and the archive workbook
// with its three sheets, saved through the byte-file road.

/** The first and last local day of the month that holds the day. */
function odrMonth(day) {
  const [y, m] = day.split('-').map(Number);
  const last = new Date(Date.UTC(y, m, 0)).getUTCDate();
  const mm = String(m).padStart(2, '0');
  return { from: y + '-' + mm + '-01', to: y + '-' + mm + '-' + String(last).padStart(2, '0') };
}

/** The report's range: the applied one, else the current month. */
function odrRange() {
  if (!ORD.rp) ORD.rp = odrMonth(odToday());
  return ORD.rp;
}

/** A material key as shown: a stock material's name when the stock file knows it, else as stored, "—" when empty. */
function odrMatKey(key) {
  if (!key) return '—';
  if (/^MAT-\d+$/.test(key)) {
    const sd = ordStockDoc();
    const m = sd && Array.isArray(sd.materials) ? sd.materials.find((x) => x && x.id === key) : null;
    if (m) return odItemName(m);
  }
  return key;
}

function odrReason(key) {
  return bvOwn(STR.en, 'od_rs_' + key) ? T('od_rs_' + key) : String(key);
}

/** A table of report rows: name, count, m², value unless hidden (markup). */
function odrTable(title, map, name, values) {
  const rows = Object.entries(map || {});
  const head = [T('od_rCount'), T('od_aM2'), ...(values ? [T('od_aValue')] : [])];
  return '<div class="box od-mini"><h4>' + esc(title) + '</h4><table><thead><tr><th></th>' + head.map((x) => '<th>' + esc(x) + '</th>').join('') +
    '</tr></thead><tbody>' + (rows.length ? rows.map(([k, r]) => '<tr><td>' + esc(name(k)) + '</td><td><bdi>' + r.count + '</bdi></td><td><bdi>' +
      r.m2 + '</bdi></td>' + (values ? '<td><bdi>' + r.value + '</bdi></td>' : '') + '</tr>').join('') : '<tr><td colspan="4">—</td></tr>') +
    '</tbody></table></div>';
}

/** The period report block under the archive (markup). */
function odReportHtml(doc) {
  const rg = odrRange();
  const values = odShowValues();
  let h = '<div class="box od-report"><div class="toolbar noprint" style="align-items:flex-end">' +
    fld(esc(T('od_from')), fieldIn('odrFrom', 'date', rg.from)) + fld(esc(T('od_to')), fieldIn('odrTo', 'date', rg.to)) +
    fieldBtn('odrRun', esc(T('od_run')), '') + fieldBtn('odrExport', ico('download') + esc(T('od_export')), 'g') + '</div>';
  // Past years in the range come from their archives, merged with the live file.
  const loading = yrReportPending(rg.from, rg.to);
  const rep = (yrReport('orders', rg.from, rg.to)) || OM().periodReport(doc, rg.from, rg.to);
  if (loading) h += '<p class="note rp-loading">' + esc(T('rp_yearsLoading')) + '</p>';
  if (Array.isArray(rep.years) && rep.years.length) h += '<p class="note rp-years">' + esc(TF('rp_years', { y: rep.years.join(' · ') })) + '</p>';
  if (!rep.count && !rep.cancelled) return h + '<div class="note od-reportNone">' + esc(T('od_reportNone')) + '</div></div>';
  h += odsCards([odsCard(T('od_count'), rep.count), odsCard(T('od_m2sum'), rep.m2), ...(values ? [odsCard(T('od_valueSum'), rep.value)] : []),
    odsCard(T('od_avgDays'), rep.avgDays === null ? '—' : rep.avgDays), odsCard(T('od_lateCount'), rep.late, rep.late > 0),
    odsCard(T('od_recutsCard'), rep.recuts), ...(rep.cancelled ? [odsCard(T('od_cancelledCount'), rep.cancelled)] : [])]);
  h += '<div class="toolbar od-tables" style="flex-wrap:wrap;align-items:flex-start">' +
    odrTable(T('od_byMaterial'), rep.byMaterial, odrMatKey, values) +
    odrTable(T('od_byType'), rep.byType, (k) => (k ? odaName(doc, 'order_types', k) : T('od_noType')), values) +
    (values ? odrTable(T('od_repsDist'), rep.byRep, (k) => (k ? odaName(doc, 'reps', k) : T('od_noRep')), values) : '') +
    odsTable(T('od_recutReasons'), Object.entries(rep.recutReasons).map(([k, n]) => [odrReason(k), n])) + '</div>';
  return h + '</div>';
}

/** The archive workbook's three sheets, archived orders by number ascending. */
function odArchiveBook(doc) {
  const values = odShowValues();
  const rtl = isRTL();
  const num = (v) => (typeof v === 'number' && isFinite(v) ? v : null);
  const list = OM().search(doc, { archived: true }).slice().reverse();
  const head = [T('od_aNo'), T('od_aDate'), T('od_aDue'), T('od_aCustomer'), T('od_aPhone'), T('od_aMat'), T('od_xThick'), T('od_aType'),
    T('od_aM2'), ...(values ? [T('od_aValue'), T('od_aRep')] : []), T('od_archivedAt'), T('od_xNotes')];
  const orders = [head];
  const works = [[T('od_aNo'), T('od_xWorks'), T('od_xQty')]];
  const recuts = [[T('od_aNo'), T('od_aRecuts'), T('od_reason')]];
  for (const o of list) {
    const no = odNo(o);
    // A cancelled order leaves its quantity and value empty, so a column sum leaves it out.
    const notes = o.cancelled ? T('od_cancelledTag') + (o.notes ? ' · ' + o.notes : '') : o.notes || '';
    orders.push([no, o.date || '', o.due_date || '', o.customer || '', o.phone || '', odMatName(o), num(o.thickness),
      odaName(doc, 'order_types', o.type_id), o.cancelled ? null : num(o.m2),
      ...(values ? [o.cancelled ? null : num(o.value), odaName(doc, 'reps', o.rep_id)] : []), OM().dayKey(o.archived_at) || '', notes]);
    for (const [id, q] of Object.entries(o.works && typeof o.works === 'object' ? o.works : {})) works.push([no, odWorkName(id), num(q)]);
    const rc = o.recut && typeof o.recut === 'object' ? o.recut : null;
    if (rc && rc.count) recuts.push([no, rc.count, (Array.isArray(rc.reasons) ? rc.reasons : []).map((e) => odrReason(e && e.reason)).join(' · ')]);
  }
  const ow = [12, 12, 12, 24, 14, 18, 8, 14, 10, ...(values ? [10, 14] : []), 12, 30];
  return [
    { name: T('od_sheetOrders'), rows: orders, widths: ow, rtl, headRow: 0 },
    { name: T('od_sheetWorks'), rows: works, widths: [12, 24, 10], rtl, headRow: 0 },
    { name: T('od_sheetRecuts'), rows: recuts, widths: [12, 10, 30], rtl, headRow: 0 },
  ];
}

/**
 * Saves the archive as "orders-archive-YYYY-MM-DD.xlsx" (today, local)
 * through the byte-file save road.
 * @returns {Promise<'ok'|'cancel'|'download'|null>}
 */
async function ordExport() {
  if (!ORD.data) return null;
  return downloadBytes('orders-archive-' + odToday() + '.xlsx', XL().write(odArchiveBook(ORD.data)));
}

/** The report's buttons, after each draw. */
function odReportBind(root) {
  const run = $('odrRun');
  if (run && root.contains(run)) run.addEventListener('click', () => {
    const a = $('odrFrom');
    const b = $('odrTo');
    const ok = (v) => /^\d{4}-\d{2}-\d{2}$/.test(v);
    const rg = odrRange();
    ORD.rp = { from: a && ok(a.value) ? a.value : rg.from, to: b && ok(b.value) ? b.value : rg.to };
    ordRender();
  });
  const ex = $('odrExport');
  if (ex && root.contains(ex)) ex.addEventListener('click', () => ordAct(ordExport));
}

ORD_AFTER.push(odReportBind);
