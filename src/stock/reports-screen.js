// The stock tab's look back in time: the order log the stock file keeps (any
// job can be reopened as the current project and recalculated) and the
// period reports summed from the ledger, with their workbook.

/** The report period, kept while the program runs. */
const OR = { period: 'this', from: '', to: '' };

const OR_PERIODS = Object.freeze([['week', 'rp_thisWeek'], ['this', 'rp_thisMonth'], ['last', 'rp_lastMonth'],
  ['half', 'rp_halfYear'], ['year', 'rp_year'], ['custom', 'rp_custom']]);

const OR_ST_COLORS = {
  reserved: ['#075985', '#E0F2FE'], approved: ['#047857', '#ECFDF5'], undone: ['#92400E', '#FEF3C7'],
  released: ['#475569', '#F1F5F9'], moved: ['#475569', '#F1F5F9'],
};

/** The status label of an order record (raw). */
function orStatusText(status) {
  const key = 'or_st_' + status;
  return bvOwn(STR.en, key) ? T(key) : String(status == null ? '' : status);
}

function orStatusTag(status) {
  const c = bvOwn(OR_ST_COLORS, status) ? OR_ST_COLORS[status] : OR_ST_COLORS.released;
  return skTag(orStatusText(status), c[0], c[1]);
}

/**
 * Opens a project text kept in the stock file as the current project. This
 * device's quotation logo stays when the opened project carries none.
 * @param {string} text @param {boolean} [quiet] @returns {boolean}
 */
function orOpenSnapshot(text, quiet) {
  const logo = S && S.quote && typeof S.quote.logo === 'string' ? S.quote.logo : '';
  if (!openProjectText(text, quiet)) return false;
  if (logo && !(S.quote && S.quote.logo)) {
    qEnsure().logo = logo;
    save();
    bvQuiet(() => renderQuote());
  }
  return true;
}

/** A local day text of year, month (0-based, may roll over) and day. */
function orDay(y, m, d) {
  return skToday(new Date(y, m, d));
}

/**
 * The report period as local day texts; an open custom bound is null.
 * @param {number|Date} [now] @returns {[string|null, string|null]}
 */
function rpRange(now) {
  const t = now === undefined ? new Date() : new Date(now);
  const y = t.getFullYear();
  const m = t.getMonth();
  const d = t.getDate();
  switch (OR.period) {
    case 'week': return [orDay(y, m, d - ((t.getDay() + 1) % 7)), orDay(y, m, d)];
    case 'last': return [orDay(y, m - 1, 1), orDay(y, m, 0)];
    case 'half': return [orDay(y, m - 5, 1), orDay(y, m + 1, 0)];
    case 'year': return [orDay(y, 0, 1), orDay(y, 11, 31)];
    case 'custom': return [OR.from || null, OR.to || null];
    default: return [orDay(y, m, 1), orDay(y, m + 1, 0)];
  }
}

/**
 * The report of a range: the year files' merged report when they give one
 * (`loading` while archives the range needs are still coming), else the live
 * document's.
 */
function rpReport(doc, from, to) {
  const loading = yrReportPending(from, to);
  const got = yrReport('stock', from, to);
  const rep = got && typeof got === 'object' ? got : STK().periodReport(doc, from, to);
  return loading ? Object.assign(rep, { loading: true }) : rep;
}

/** The orders section's rows, newest event first. */
function orRows(doc) {
  return (doc.orders || []).filter((r) => r && typeof r === 'object')
    .sort((a, b) => { const x = String(a.updated_at || ''); const y = String(b.updated_at || ''); return x < y ? 1 : x > y ? -1 : 0; });
}

function orText(r) {
  return [r.ref, r.shop_ref, r.project, r.customer, skMatRaw(r.material_id), r.material_name, orStatusText(r.status)]
    .map((v) => (v == null ? '' : String(v))).join('\n');
}

const orDash = (v, f) => (v === null || v === undefined || v === '' || !Number.isFinite(Number(v)) ? '—' : f(Number(v)));

function orOrdersHtml() {
  const d = skDoc();
  let h = '<div class="box">' + skHead(T('sk_orders'), T('or_note'));
  const all = orRows(d);
  if (!all.length) return h + '<p class="note or-none">' + esc(T('or_none')) + '</p></div>';
  const pg = skPaged('orders', all, orText);
  h += pg.nav + '<div class="scroll"><table class="or-list"><thead><tr><th>' + [T('sk_code'), T('or_project'), T('sk_material'),
    T('or_status'), T('or_pieces'), T('or_slabs'), T('or_offUsed'), T('or_offNew'), T('or_total'), T('or_waste'), T('or_when')]
    .map(esc).join('</th><th>') + '</th><th></th></tr></thead><tbody>';
  const w = skW();
  for (const r of pg.rows) {
    const mat = r.material_id ? skMatRaw(r.material_id) : '';
    let btns = '';
    if (r.snapshot) btns += skBtn('or-open', r.ref, esc(T('or_open')));
    if (w) btns += skBtn('or-del', r.ref, ico('trash-2') + esc(T('hd_delete')), 'mini del');
    h += '<tr data-ref="' + esc(r.ref) + '"><td>' + ltr(r.ref) + (r.shop_ref ? '<br><b>' + ltr(r.shop_ref) + '</b>' : '') +
      '</td><td>' + esc(r.project || '') + (r.customer ? '<br><small>' + esc(r.customer) + '</small>' : '') +
      '</td><td>' + esc(mat && mat !== String(r.material_id) ? mat : r.material_name || mat) + (r.thickness ? ' · ' + ltr(r.thickness) : '') +
      '</td><td>' + orStatusTag(r.status) + (r.off_plan ? ' ' + skTag(T('or_offPlan'), '#B91C1C', '#FEF2F2') : '') +
      '</td><td>' + ltr(skN(r.pieces)) + '</td><td>' + ltr(skN(r.slabs)) + '</td><td><bdi>' + esc(skN(r.offcuts_used)) +
      '</bdi></td><td><bdi>' + (Array.isArray(r.offcuts_created) ? r.offcuts_created.length : 0) + '</bdi></td><td><bdi>' +
      esc(orDash(r.total, (n) => n.toFixed(2))) + '</bdi></td><td><bdi>' + esc(orDash(r.waste_pct, (n) => n + '%')) + '</bdi></td><td><bdi>' +
      esc(skDate(r.updated_at)) + '</bdi></td><td class="toolbar">' + btns + '</td></tr>';
  }
  return h + '</tbody></table></div></div>';
}

/** One figure of the report screen. */
function rpFig(key, value, tone, main) {
  const c = tone === 'good' ? '#047857' : tone === 'warn' ? '#B45309' : '';
  return '<div class="box rp-fig" data-k="' + esc(key) + '" style="flex:1 1 150px;margin:0' + (c ? ';color:' + c : '') + '">' +
    '<div class="note">' + esc(T(key)) + '</div><b style="font-size:' + (main ? '28px' : '20px') + '"><bdi>' + esc(value) + '</bdi></b></div>';
}

const RP_FIVE = Object.freeze(['slabs', 'm2', 'offIn', 'offUsed', 'scrapped']);

function rpTable(cls, title, first, rows, nameOf) {
  if (!rows.length) return '';
  return '<h4>' + esc(T(title)) + '</h4><div class="scroll"><table class="' + cls + '"><thead><tr><th>' +
    [T(first), T('rp_slabs'), T('rp_m2'), T('rp_offIn'), T('rp_offUsed'), T('rp_scrapped')].map(esc).join('</th><th>') +
    '</th></tr></thead><tbody>' + rows.map((r) => '<tr><td>' + esc(nameOf(r)) + '</td>' +
    RP_FIVE.map((f) => '<td>' + ltr(skN(r[f])) + '</td>').join('') + '</tr>').join('') + '</tbody></table></div>';
}

/** A material as its code, " · " and its name (English or the interface's), or the id. */
function rpMatName(doc, id, en) {
  const m = (doc.materials || []).find((x) => x && x.id === id);
  if (!m) return String(id == null ? '' : id);
  return (m.code ? m.code + ' · ' : '') + (en ? skMatEn(m) : skMatRaw(id));
}

/** The reports section. */
function rpScreen() {
  const d = skDoc();
  const [from, to] = rpRange();
  let h = '<div class="box">' + skHead(T('sk_reports')) + '<div class="toolbar" style="margin:8px 0"><label>' + esc(T('rp_period')) + ' ' +
    fieldSel('rp-period', OR_PERIODS.map(([v, k]) => [v, T(k)]), OR.period) + '</label>';
  if (OR.period === 'custom') {
    h += '<label>' + esc(T('rp_from')) + ' ' + fieldIn('rp-from', 'date', OR.from) + '</label><label>' + esc(T('rp_to')) + ' ' +
      fieldIn('rp-to', 'date', OR.to) + '</label>' + skBtn('rp-run', null, esc(T('rp_run')), '');
  }
  h += '</div>';
  let rep;
  try {
    rep = rpReport(d, from, to);
  } catch (e) {
    return h + '<p class="note" style="color:#B91C1C">' + esc(skFailText(e)) + '</p></div>';
  }
  if (rep.loading) h += '<p class="note rp-loading">' + esc(T('rp_yearsLoading')) + '</p>';
  const years = Array.isArray(rep.years) ? rep.years.slice().sort() : [];
  if (years.length) h += '<p class="note rp-years">' + esc(TF('rp_years', { y: years.join(' · ') })) + '</p>';
  if (!rep.movements && !rep.orders) {
    h += '<p class="note rp-none">' + esc(T('rp_none')) + '</p>';
  } else {
    h += '<div class="toolbar rp-figs" style="align-items:stretch">' + rpFig('rp_slabs', skN(rep.slabsConsumed), '', true) +
      rpFig('rp_m2', skN(rep.m2Consumed)) + rpFig('rp_offIn', skN(rep.offcutsIn), 'good') + rpFig('rp_offUsed', skN(rep.offcutsConsumed)) +
      rpFig('rp_scrapped', skN(rep.scrapped), 'warn') +
      '<div class="box rp-fig" data-k="rp_approved" style="flex:1 1 150px;margin:0"><div class="note">' + esc(T('rp_approved')) + ' / ' +
      esc(T('rp_orders')) + '</div><b style="font-size:20px"><bdi>' + skN(rep.approved) + ' / ' + skN(rep.orders) + '</bdi></b></div>' +
      rpFig('rp_offPlan', skN(rep.offPlan), skN(rep.offPlan) > 0 ? 'warn' : '') + '</div>' +
      '<p class="note">' + esc(T('rp_offPlanNote')) + '</p>';
    h += rpTable('rp-kinds', 'rp_byKind', 'rp_kind', rep.byKind || [], (r) => skKindRaw(r.kind));
    h += rpTable('rp-mats', 'rp_byMaterial', 'rp_material', rep.byMaterial || [], (r) => rpMatName(d, r.material_id, false));
  }
  const extra = bvFilter('report:html', '', rep, from, to);
  h += (typeof extra === 'string' ? extra : '') + '<div class="toolbar" style="margin-top:10px">' +
    skBtn('rp-export', null, ico('download') + esc(T('rp_export')), '') + '</div>';
  return h + '</div>';
}

/** The sheets of the report workbook for a document and a range. */
function rpSheets(d, from, to) {
  const rtl = isRTL();
  const rep = rpReport(d, from, to);
  const five = (r) => RP_FIVE.map((f) => skN(r[f]));
  const lo = from ? new Date(from + 'T00:00:00').getTime() : -Infinity;
  const hi = to ? new Date(to + 'T23:59:59').getTime() : Infinity;
  const orders = [[T('sk_code'), T('ui_shopRef'), T('or_project'), T('customer'), T('sk_material'), T('or_status'), T('or_pieces'),
    T('or_slabs'), T('or_offUsed'), T('or_offNew'), T('or_offPlan'), T('or_total'), T('or_when')]];
  for (const r of d.orders || []) {
    if (!r) continue;
    const t = Date.parse(r.approved_at || r.updated_at || r.created_at || '');
    if (Number.isNaN(t) || t < lo || t > hi) continue;
    orders.push([r.ref, r.shop_ref || '', r.project || '', r.customer || '', r.material_id ? rpMatName(d, r.material_id, true) : r.material_name || '',
      orStatusText(r.status), skN(r.pieces), skN(r.slabs), skN(r.offcuts_used), Array.isArray(r.offcuts_created) ? r.offcuts_created.length : 0,
      T(r.off_plan ? 'sk_yes' : 'sk_no'), r.total === undefined || r.total === null ? '' : r.total, skDate(r.updated_at)]);
  }
  const sheets = bvFilter('report:sheets', [
    { name: T('sk_reports'), widths: [28, 18], rtl, rows: [
      [T('rp_periodRow'), (from || '…') + ' → ' + (to || '…')],
      [T('rp_slabs'), skN(rep.slabsConsumed)], [T('rp_m2'), skN(rep.m2Consumed)], [T('rp_offIn'), skN(rep.offcutsIn)],
      [T('rp_offUsed'), skN(rep.offcutsConsumed)], [T('rp_scrapped'), skN(rep.scrapped)], [T('rp_orders'), skN(rep.orders)],
      [T('rp_approved'), skN(rep.approved)], [T('rp_offPlan'), skN(rep.offPlan)]] },
    { name: T('rp_byKind'), widths: [16, 12, 12, 12, 12, 10], rtl, rows: [[T('rp_kind'), T('rp_slabs'), T('rp_m2'), T('rp_offIn'),
      T('rp_offUsed'), T('rp_scrapped')], ...(rep.byKind || []).map((r) => [skKindEn(d, r.kind), ...five(r)])] },
    { name: T('rp_byMaterial'), widths: [28, 12, 12, 12, 12, 10], rtl, rows: [[T('rp_material'), T('rp_slabs'), T('rp_m2'), T('rp_offIn'),
      T('rp_offUsed'), T('rp_scrapped')], ...(rep.byMaterial || []).map((r) => [rpMatName(d, r.material_id, true), ...five(r)])] },
    { name: T('sk_orders'), widths: [12, 24, 20, 12, 8, 8, 10, 10, 10, 16], rtl, rows: orders },
  ], rep, from, to);
  for (const s of sheets) s.rtl = rtl;
  const names = skSheetNames(sheets.map((s) => s.name));
  sheets.forEach((s, i) => { s.name = names[i]; });
  return sheets;
}

/** The report workbook of the open document, saved as "report-YYYY-MM-DD.xlsx" (the local day). */
async function rpExport() {
  if (!STOCK.data) return null;
  const [from, to] = rpRange();
  const bytes = XL().write(rpSheets(STOCK.data, from, to));
  return downloadBytes(T('rp_file') + skToday() + '.xlsx', bytes);
}

// ---- actions

SK_ACTS['or-open'] = async (ref) => {
  const rec = (skDoc().orders || []).find((r) => r && r.ref === ref);
  if (!rec || !rec.snapshot) return false;
  if (!(await ask(TF('or_openQ', { ref })))) return false;
  if (!orOpenSnapshot(rec.snapshot, true)) return false;
  if (S.order && typeof S.order === 'object') {
    S.order.fromStock = true;
    S.order.session = typeof SESSION_ID !== 'undefined' ? SESSION_ID : null;
    save();
  }
  showTab('result');
  bvQuiet(() => sayFlash(TF('or_opened', { ref })));
  // Plan and boxes come back at once; a run already going is left alone.
  setTimeout(() => {
    if (BUSY) return;
    const go = $('goBtn');
    if (go) go.click();
    else runCalc();
  }, 60);
  return true;
};

SK_ACTS['or-del'] = async (ref) => {
  // With the orders tab in the page the deletion works both files, stock first.
  return hdDeleteOrder(ref);
  if (!(await hdAsk(TF('or_delQ', { ref }), {}))) return null;
  return skCommit((Stock, doc) => {
    Stock.deleteOrderWithStock(doc, ref, { actor: skActor(), reason: 'hd_reason' });
    return true;
  });
};

SK_ACTS['rp-run'] = () => {
  OR.from = fieldV('rp-from');
  OR.to = fieldV('rp-to');
  bvQuiet(() => skRender());
};

SK_ACTS['rp-export'] = () => rpExport();

SK_EDITS.push([(t) => t.id === 'rp-period', (t) => {
  OR.period = OR_PERIODS.some(([v]) => v === t.value) ? t.value : 'this';
  bvQuiet(() => skRender());
}]);

/** Draws the orders and reports sections; every other section is left to the next step. */
function orDraw() {
  const el = $('v-stock');
  const sec = STOCK.section;
  if (!el || STOCK.status !== 'ok' || !STOCK.data || (sec !== 'orders' && sec !== 'reports')) return undefined;
  el.innerHTML = '<div class="sk-sec" data-sk="' + esc(sec) + '">' + (sec === 'orders' ? orOrdersHtml() : rpScreen()) + skLegend() + '</div>';
  skNavInject(el);
  skBind(el);
  return BV_STOP;
}

bvOn('stock:draw', 'orders', orDraw);
