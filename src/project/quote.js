// Quotation sheet.
//
// A price quotation filled in by hand and printed on the workshop's own
// header. It takes no figures from the run: only the client follows the
// project's customer until someone types a client name.

/** Widest logo kept with the project (px); wider images are scaled down. */
const Q_LOGO_MAX = 400;

function qDefaults() {
  const base = typeof DEF !== 'undefined' && DEF && DEF.quote ? DEF.quote : {
    logo: '', org: '', client: '', no: '', date: '', notes: '', discount: '',
    withResult: false, printWithReport: false, showBrand: true,
    rows: [{ d: '', u: '', q: '', p: '' }, { d: '', u: '', q: '', p: '' }, { d: '', u: '', q: '', p: '' }],
  };
  return JSON.parse(JSON.stringify(base));
}

const qEmptyRow = () => ({ d: '', u: '', q: '', p: '' });

/** The project's quotation, created from the defaults when missing. */
function qEnsure() {
  if (!S.quote || typeof S.quote !== 'object') S.quote = qDefaults();
  return S.quote;
}

function qRows() {
  const q = qEnsure();
  return Array.isArray(q.rows) ? q.rows : [];
}

/** The quotation after the client has followed the project's customer. */
function qSyncClient() {
  const q = qEnsure();
  if ((!q.client || q.clientAuto) && S.customer) {
    q.client = S.customer;
    q.clientAuto = true;
  }
  return q;
}

const qPos = (v) => {
  const n = num(v);
  return n > 0 ? n : 0;
};

/** Quantity × unit price; a value that is not above zero counts as 0. */
function qLineTotal(row) {
  return qPos(row && row.q) * qPos(row && row.p);
}

function qSubtotal() {
  return qRows().reduce((t, r) => t + qLineTotal(r), 0);
}

/**
 * The discount as an amount: "10%" (or "١٠٪") of the subtotal, or a plain
 * amount capped at the subtotal. A discount below zero counts as none: it
 * would raise the total while the sheet hides the discount row.
 */
function qDiscount() {
  const t = latinNum(qEnsure().discount);
  if (t === '') return 0;
  const sub = qSubtotal();
  const d = /[%٪]/.test(t) ? sub * num(t.replace(/[%٪]/g, '').trim()) / 100 : Math.min(num(t), sub);
  return d > 0 ? d : 0;
}

function qTotal() {
  return Math.max(0, qSubtotal() - qDiscount());
}

/** A value with two decimals; anything that is not a number shows 0.00. */
function money(value) {
  const n = Number(value);
  return Number.isFinite(n) ? n.toFixed(2) : '0.00';
}

function qToday() {
  const d = new Date();
  const p = (n) => String(n).padStart(2, '0');
  return d.getFullYear() + '-' + p(d.getMonth() + 1) + '-' + p(d.getDate());
}

function qOrderNo() {
  return S.order && S.order.ref ? String(S.order.ref) : '';
}

// ---- Screen ----

function qText(id, key, value, extra) {
  return fld(esc(T(key)), `<input id="${id}" type="text" value="${esc(value)}"${extra || ''}>`);
}

function qRowHTML(r, i) {
  const cell = (k, type, extra) => `<td><input type="${type}" data-i="${i}" data-k="${k}" value="${esc(r[k])}"${extra || ''}></td>`;
  return '<tr>' +
    `<td class="rn">${i + 1}</td>` +
    cell('d', 'text', ` style="min-width:160px" aria-label="${esc(T('qDesc'))}"`) +
    cell('u', 'text', ` style="min-width:90px" placeholder="${esc(T('qUnitPh'))}" aria-label="${esc(T('qUnit'))}"`) +
    cell('q', 'number', ` class="wqty" inputmode="decimal" step="0.01" aria-label="${esc(T('qQty'))}"`) +
    cell('p', 'number', ` class="wnum" inputmode="decimal" step="0.01" aria-label="${esc(T('qPrice'))}"`) +
    `<td class="qline k-num" data-line="${i}">${money(qLineTotal(r))}</td>` +
    `<td class="rowbtns noprint"><button type="button" class="mini ic del" data-action="delRow" data-i="${i}" ` +
    `title="${esc(T('delRow'))}" aria-label="${esc(T('delRow'))}">${ico('trash-2')}</button></td></tr>`;
}

/** Draws the quotation screen into v-quote. */
function renderQuote() {
  const v = $('v-quote');
  if (!v) return;
  const q = qSyncClient();
  const logo = q.logo
    ? `<img class="qlogo" src="${esc(q.logo)}" alt="">`
    : `<div class="qlogo-ph">${ico('image', 28)}</div>`;
  v.innerHTML = '<div class="box noprint"><div class="grid">' +
    qText('q-org', 'qOrg', q.org, ` placeholder="${esc(T('qOrgPh'))}"`) +
    qText('q-client', 'qClient', q.client || S.customer || '') +
    qText('q-no', 'qNo', q.no, ' dir="auto"') +
    fld(esc(T('qDate')), `<input id="q-date" type="date" value="${esc(q.date)}">`) +
    '</div><div class="toolbar qlogorow">' + logo +
    `<button type="button" class="g" data-action="logo">${ico('upload')} ${esc(T('qLogo'))}</button>` +
    (q.logo ? `<button type="button" class="g" data-action="logoClr">${ico('x')} ${esc(T('qLogoClr'))}</button>` : '') +
    `<span class="hint">${esc(T('qLogoHint'))}</span>` +
    '<input id="q-logo-file" type="file" accept="image/*" class="hide"></div></div>' +
    '<div class="box"><div class="scroll"><table id="qt"><thead><tr>' +
    `<th class="rn">#</th><th>${esc(T('qDesc'))}</th><th>${esc(T('qUnit'))}</th><th>${esc(T('qQty'))}</th>` +
    `<th>${esc(T('qPrice'))}</th><th>${esc(T('qLine'))}</th><th class="noprint"></th></tr></thead><tbody>` +
    qRows().map(qRowHTML).join('') + '</tbody></table></div>' +
    `<button type="button" class="g add noprint" data-action="addRow">${ico('plus')} ${esc(T('qAddRow'))}</button>` +
    '<div class="qtot" style="max-width:440px;margin-inline-start:auto;margin-top:10px">' +
    `<div class="prow"><span>${esc(T('qSubtotal'))}</span><b class="k-num" id="q-sub"></b></div>` +
    `<div class="prow qdisc"><label for="q-disc">${esc(T('qDiscount'))} <span class="hint">${esc(T('qDiscHint'))}</span></label>` +
    `<input id="q-disc" type="text" inputmode="decimal" placeholder="0" dir="ltr" style="width:130px;flex:none" value="${esc(q.discount)}"></div>` +
    `<div class="prow"><span>${esc(T('qDiscVal'))}</span><b class="k-num" id="q-dval"></b></div>` +
    `<div class="prow big"><span>${esc(T('qTotal'))}</span><b class="k-num" id="q-tot"></b></div></div></div>` +
    `<div class="box">${fld(esc(T('qNotes')), `<textarea id="q-notes" rows="3" dir="auto" style="height:auto;min-height:0;font-family:inherit">${esc(q.notes)}</textarea>`)}</div>` +
    '<div class="box noprint">' +
    qChk('q-with', q.withResult, 'qWithResult') + qChk('q-printwith', q.printWithReport, 'qPrintWith') +
    qChk('q-brand', q.showBrand !== false, 'qShowBrand') +
    '<div class="toolbar">' +
    `<button type="button" data-action="print">${ico('printer')} ${esc(T('qPrint'))}</button>` +
    `<button type="button" class="danger" data-action="reset">${ico('trash-2')} ${esc(T('qReset'))}</button></div></div>`;
  qBind(v);
  qRefresh();
}

function qChk(id, on, key) {
  return `<label class="chk"><input type="checkbox" id="${id}"${on ? ' checked' : ''}> <span>${esc(T(key))}</span></label>`;
}

/** Updates the figures in place, so the caret stays in its field. */
function qRefresh() {
  const set = (id, v) => { const el = $(id); if (el) el.textContent = v; };
  qRows().forEach((r, i) => {
    const el = document.querySelector(`#qt [data-line="${i}"]`);
    if (el) el.textContent = money(qLineTotal(r));
  });
  set('q-sub', money(qSubtotal()));
  set('q-dval', money(qDiscount()));
  set('q-tot', money(qTotal()));
}

const Q_TEXT = { 'q-org': 'org', 'q-client': 'client', 'q-no': 'no', 'q-notes': 'notes', 'q-disc': 'discount' };
const Q_CHECK = { 'q-with': 'withResult', 'q-printwith': 'printWithReport', 'q-brand': 'showBrand' };

function qRedrawResult() {
  bvQuiet(renderResult);
}

// Bound once per view element: the quotation is redrawn on every opening of its tab.
let Q_BOUND = null;

function qBind(v) {
  if (Q_BOUND === v) return;
  Q_BOUND = v;
  v.addEventListener('input', (e) => {
    const el = e.target;
    const q = qEnsure();
    if (Q_TEXT[el.id]) {
      // Once the client is typed by hand it no longer follows the customer.
      if (el.id === 'q-client') q.clientAuto = false;
      q[Q_TEXT[el.id]] = el.value;
    } else if (el.dataset.k && el.dataset.i != null) {
      const row = qRows()[Number(el.dataset.i)];
      if (!row) return;
      row[el.dataset.k] = el.value;
    } else return;
    save();
    qRefresh();
  });
  v.addEventListener('change', (e) => {
    const el = e.target;
    const q = qEnsure();
    if (el.id === 'q-date') {
      q.date = el.value;
      save();
    } else if (Q_CHECK[el.id]) {
      q[Q_CHECK[el.id]] = el.checked;
      save();
      qRedrawResult();
    } else if (el.id === 'q-logo-file') {
      const f = el.files && el.files[0];
      el.value = '';
      if (f) qLoadLogo(f);
    }
  });
  v.addEventListener('click', async (e) => {
    const b = e.target.closest && e.target.closest('button[data-action]');
    if (!b || !v.contains(b)) return;
    const q = qEnsure();
    const act = b.dataset.action;
    if (act === 'addRow' || act === 'delRow') {
      if (!Array.isArray(q.rows)) q.rows = [];
      if (act === 'addRow') q.rows.push(qEmptyRow());
      else {
        q.rows.splice(Number(b.dataset.i), 1);
        if (!q.rows.length) q.rows.push(qEmptyRow());
      }
      save();
      renderQuote();
    } else if (act === 'logo') {
      $('q-logo-file').click();
    } else if (act === 'logoClr') {
      q.logo = '';
      save();
      renderQuote();
    } else if (act === 'print') {
      printQuote();
    } else if (act === 'reset') {
      if (!(await ask(T('qResetConfirm') + '\n\n' + T('areYouSure')))) return;
      S.quote = qDefaults();
      save();
      renderQuote();
      qRedrawResult();
    }
  });
}

function qReadDataUrl(file) {
  return new Promise((ok, no) => {
    const fr = new FileReader();
    fr.onload = () => ok(String(fr.result));
    fr.onerror = () => no(fr.error || new Error('read'));
    fr.readAsDataURL(file);
  });
}

function qDecode(src) {
  return new Promise((ok, no) => {
    const img = new Image();
    img.onload = () => (img.naturalWidth > 0 ? ok(img) : no(new Error('empty image')));
    img.onerror = () => no(new Error('decode'));
    img.src = src;
  });
}

/**
 * Reads a picked image, scales it to at most 400 px wide and keeps it as a
 * PNG with the project; on failure the old logo stays.
 * @param {File} file
 * @returns {Promise<boolean>} true when the logo was stored
 */
async function qLoadLogo(file) {
  let png;
  try {
    const img = await qDecode(await qReadDataUrl(file));
    const scale = Math.min(1, Q_LOGO_MAX / img.naturalWidth);
    const cv = document.createElement('canvas');
    cv.width = Math.max(1, Math.round(img.naturalWidth * scale));
    cv.height = Math.max(1, Math.round(img.naturalHeight * scale));
    cv.getContext('2d').drawImage(img, 0, 0, cv.width, cv.height);
    png = cv.toDataURL('image/png');
    if (!/^data:image\/png/.test(png)) throw new Error('export');
  } catch (_) {
    say(TC('qLogoFail'));
    return false;
  }
  qEnsure().logo = png;
  save();
  renderQuote();
  return true;
}

// ---- Printable sheet ----

/** Markup of the printable quotation sheet; every user text escaped. */
function quoteHTML() {
  const q = qSyncClient();
  // Codes and dates read left to right inside Arabic too; a name finds its own direction.
  const fact = (key, v, ltr) => `<span><b>${esc(T(key))}:</b> <bdi${ltr ? ' dir="ltr"' : ''}>${esc(v)}</bdi></span>`;
  const facts = [];
  if (q.client) facts.push(fact('qClient', q.client));
  if (q.no) facts.push(fact('qNo', q.no, true));
  if (qOrderNo()) facts.push(fact('od_ref', qOrderNo(), true));
  facts.push(fact('qDate', q.date || qToday(), true));
  const rows = qRows().filter((r) => String(r.d == null ? '' : r.d).trim() !== '' || qPos(r.q) > 0 || qPos(r.p) > 0);
  const body = rows.map((r, i) => '<tr>' +
    `<td>${i + 1}</td><td>${esc(r.d)}</td><td>${esc(r.u)}</td><td class="k-num">${esc(r.q)}</td>` +
    `<td class="k-num">${money(qPos(r.p))}</td><td class="k-num">${money(qLineTotal(r))}</td></tr>`).join('');
  const disc = qDiscount();
  const notes = String(q.notes || '');
  return '<div class="qsheet">' +
    '<div class="qhead">' + (q.logo ? `<img class="qlogo-img" src="${esc(q.logo)}" alt="">` : '') +
    `<div><div class="qorg">${esc(q.org)}</div><div class="qdoc">${esc(T('qTitle'))}</div></div></div>` +
    `<div class="qmeta" style="display:flex;flex-wrap:wrap;gap:2px 22px">${facts.join('')}</div>` +
    '<table class="qtab"><thead><tr>' +
    `<th>#</th><th>${esc(T('qDesc'))}</th><th>${esc(T('qUnit'))}</th><th>${esc(T('qQty'))}</th>` +
    `<th>${esc(T('qPrice'))}</th><th>${esc(T('qLine'))}</th></tr></thead><tbody>${body}</tbody></table>` +
    '<div class="qsum">' +
    `<div class="qsrow"><span>${esc(T('qSubtotal'))}</span><b class="k-num">${money(qSubtotal())}</b></div>` +
    (disc > 0 ? `<div class="qsrow"><span>${esc(T('qDiscount'))}</span><b class="k-num">-${money(disc)}</b></div>` : '') +
    `<div class="qsrow qgrand"><span>${esc(T('qTotal'))}</span><b class="k-num">${money(qTotal())}</b></div></div>` +
    (notes.trim() ? `<div class="qnotes"><b>${esc(T('qNotes'))}</b><div>${esc(notes).replace(/\r?\n/g, '<br>')}</div></div>` : '') +
    `<div class="qsign"><div>${esc(T('qSignClient'))}</div><div>${esc(T('qSignOrg'))}</div></div>` +
    (q.showBrand !== false ? `<div class="qbrand">${esc(T('qBrandLine'))}</div>` : '') +
    '</div>';
}

/** A complete stand-alone page of the sheet (the phone shell prints this). */
function quoteDoc() {
  const q = qEnsure();
  const css = bvPageCss();
  const lang = S.lang === 'en' ? 'en' : 'ar';
  const dir = document.documentElement.dir || (isRTL() ? 'rtl' : 'ltr');
  return `<!DOCTYPE html><html lang="${lang}" dir="${esc(dir)}"><head><meta charset="utf-8">` +
    `<title>${esc(q.org || 'Brelvano Pro')}</title><style>${css.replace(/<\/style/gi, '<\\/style')}</style></head>` +
    `<body class="quoteonly" dir="${esc(dir)}">${quoteHTML()}</body></html>`;
}

/** Prints the quotation on its own, named for the PDF it may become. */
function printQuote() {
  bvPrintSheet(T('qFile'), quoteHTML, quoteDoc);
}

// ---- Texts of this screen ----
