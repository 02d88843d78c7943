// The labels print dialog, and the buttons that open it on other screens:
// the result (pieces and the offcuts going back) and the approval box of an
// approved order. A group is {key, label, labels}; the user picks the layout
// and which groups to print, and sees the count before printing.

/** The word for `n` labels, in the plural form the language gives that count. @param {number} n */
function lbCountWord(n) {
  let form = 'other';
  try {
    form = new Intl.PluralRules(isRTL() ? 'ar' : 'en').select(n);
  } catch (e) {
    form = n === 1 ? 'one' : 'other';
  }
  return T(bvOwn(STR.en, 'lb_n_' + form) ? 'lb_n_' + form : 'lb_n_other');
}

/** The open dialog's Escape handler, while one is open. */
let LB_ESC = null;

function lbDialogClose() {
  const el = document.getElementById('lbDlg');
  if (el) el.remove();
  if (LB_ESC) document.removeEventListener('keydown', LB_ESC, true);
  LB_ESC = null;
}

/**
 * Opens the print dialog over the page; an open one is removed first.
 * @param {Array<{key: string, label: string, labels: object[]}>} groups
 */
function lbDialog(groups) {
  lbDialogClose();
  const list = (groups || []).map((g) => ({
    key: String((g && g.key) || ''), label: String((g && g.label) || ''), labels: Array.isArray(g && g.labels) ? g.labels : [],
  }));
  const rows = list.map((g, i) => '<label class="lbgrp" style="display:flex;align-items:center;gap:8px;min-height:44px">' +
    '<input type="checkbox" data-g="' + i + '"' + (g.labels.length ? ' checked' : ' disabled') + '> ' +
    '<bdi>' + esc(g.label) + '</bdi> <b>' + g.labels.length + '</b></label>').join('');
  const box = document.createElement('div');
  box.id = 'lbDlg';
  box.className = 'box noprint';
  box.setAttribute('role', 'dialog');
  box.setAttribute('aria-label', T('lb_title'));
  // Fixed near the bottom of the window, above the page.
  Object.assign(box.style, { position: 'fixed', insetInline: '16px', bottom: '16px', maxWidth: '520px', marginInline: 'auto',
    zIndex: '9000', maxHeight: 'calc(100vh - 32px)', overflow: 'auto', boxShadow: '0 8px 30px rgba(0,0,0,.25)' });
  box.innerHTML = '<h3>' + esc(T('lb_title')) + '</h3>' +
    fld(esc(T('lb_layout')), fieldSel('lbLay', LB_LAYOUTS.map((k) => [k, T('lb_lay_' + k)]), LB.layout)) +
    '<div id="lbThermal" class="note' + (LB.layout === 'thermal' ? '' : ' hide') + '">' + esc(T('lb_thermalNote')) + '</div>' +
    '<div style="display:flex;align-items:center;gap:8px;margin-top:8px"><b>' + esc(T('lb_what')) + '</b>' +
    fieldBtn('lbAll', esc(T('lb_all')), 'mini') + '</div>' + rows +
    '<div id="lbTotal"></div>' +
    '<div style="display:flex;gap:8px;margin-top:10px">' + fieldBtn('lbGo', esc(T('lb_go'))) + fieldBtn('lbClose', esc(T('lb_cancel')), 'g') + '</div>';
  document.body.appendChild(box);

  const checks = () => Array.from(box.querySelectorAll('input[data-g]'));
  const recount = () => {
    const n = checks().filter((c) => c.checked).reduce((s, c) => s + list[Number(c.getAttribute('data-g'))].labels.length, 0);
    $('lbTotal').innerHTML = esc(T('lb_total')) + ': <b>' + n + '</b> ' + esc(lbCountWord(n));
  };
  recount();
  box.addEventListener('change', (ev) => {
    const t = ev.target;
    if (t && t.id === 'lbLay') {
      if (LB_LAYOUTS.includes(t.value)) LB.layout = t.value;
      $('lbThermal').classList.toggle('hide', LB.layout !== 'thermal');
    } else if (t && t.hasAttribute && t.hasAttribute('data-g')) recount();
  });
  $('lbAll').addEventListener('click', () => {
    for (const c of checks()) if (!c.disabled) c.checked = true;
    recount();
  });
  $('lbClose').addEventListener('click', lbDialogClose);
  $('lbGo').addEventListener('click', () => {
    const labels = [];
    for (const c of checks()) if (c.checked) labels.push(...list[Number(c.getAttribute('data-g'))].labels);
    lbDialogClose();
    lbPrint(labels, LB.layout);
  });
  // Caught before any other key handler, so Escape only closes the dialog.
  LB_ESC = (ev) => {
    if (ev.key !== 'Escape') return;
    ev.preventDefault();
    ev.stopImmediatePropagation();
    lbDialogClose();
  };
  document.addEventListener('keydown', LB_ESC, true);
}

/** The approval of the project's order, when it was approved. */
function lbApproval() {
  return S.order && S.order.approval && typeof S.order.approval === 'object' ? S.order.approval : null;
}

// The approval box draws its labels button disabled until labels exist; this
// step wakes it up and gives it the approved order's groups.
bvOn('result', 'labels-approved', () => {
  const apr = lbApproval();
  const box = $('ap-box');
  if (!apr || !box) return;
  const soon = T('ap_labelsSoon');
  const btn = Array.from(box.querySelectorAll('button[disabled]')).find((b) => b.getAttribute('title') === soon);
  if (!btn) return;
  btn.disabled = false;
  btn.removeAttribute('title');
  btn.classList.remove('g');
  btn.addEventListener('click', () => {
    const doc = lbStock();
    const stk = doc ? STK() : null;
    const created = Array.isArray(apr.created) ? apr.created : [];
    const lots = apr.lots && typeof apr.lots === 'object' ? Object.keys(apr.lots) : [];
    lbDialog([
      { key: 'pieces', label: T('lb_pieces'), labels: lbPieces() },
      { key: 'back', label: T('lb_offcutsBack'), labels: stk ? created.map((c) => stk.findOffcut(doc, c)).filter(Boolean).map(lbOffcut) : [] },
      { key: 'lots', label: T('lb_lots'), labels: stk ? lots.map((c) => stk.findLot(doc, c)).filter(Boolean).map(lbLot) : [] },
    ]);
  });
});

// One button before the statistics of a result without error.
bvOn('result', 'labels-pieces', () => {
  const v = $('v-result');
  const res = typeof RESULT !== 'undefined' ? RESULT : null;
  if (!v || !res || res.error || $('lbPiecesBtn')) return;
  const stats = v.querySelector('.stats');
  if (!stats) return;
  stats.insertAdjacentHTML('beforebegin', '<div class="noprint">' + fieldBtn('lbPiecesBtn', ico('tag') + ' ' + esc(T('lb_print')), 'mini') + '</div>');
  $('lbPiecesBtn').addEventListener('click', () => lbDialog([
    { key: 'pieces', label: T('lb_pieces'), labels: lbPieces() },
    { key: 'back', label: T('lb_offcutsBack'), labels: lbOffcutsBack() },
  ]));
});

/**
 * The lots and offcuts tables: a "Label" button at the end of every row, and
 * one button on the search line for the rows on the current page.
 */
bvOn('stock:after', 'labels', () => {
  const doc = lbStock();
  const sec = STOCK.section;
  if (!doc || (sec !== 'lots' && sec !== 'offcuts')) return;
  const root = document.querySelector('#v-stock .sk-sec[data-sk="' + sec + '"]');
  if (!root) return;
  const attr = sec === 'lots' ? 'data-lot' : 'data-off';
  const labelOf = (code) => {
    const item = sec === 'lots' ? STK().findLot(lbStock() || doc, code) : STK().findOffcut(lbStock() || doc, code);
    return item ? (sec === 'lots' ? lbLot(item) : lbOffcut(item)) : null;
  };
  const rows = Array.from(root.querySelectorAll('tr[' + attr + ']'));
  for (const tr of rows) {
    const cell = tr.lastElementChild;
    if (!cell || tr.querySelector('.lb-row')) continue;
    const code = tr.getAttribute(attr);
    cell.insertAdjacentHTML('beforeend', ' ' + fieldBtn('', ico('tag') + ' ' + esc(T('lb_one')), 'mini lb-row noprint'));
    cell.querySelector('.lb-row').addEventListener('click', () => {
      const l = labelOf(code);
      lbDialog([{ key: code, label: code, labels: l ? [l] : [] }]);
    });
  }
  const q = $('sk-q-' + sec);
  const nav = q && q.closest('.sk-nav-line');
  if (!nav || nav.querySelector('.lb-shown')) return;
  nav.insertAdjacentHTML('beforeend', fieldBtn('', ico('tag') + ' ' + esc(T('lb_print') + ' — ' + T('lb_selected')), 'mini lb-shown noprint'));
  nav.querySelector('.lb-shown').addEventListener('click', () => {
    const shown = Array.from(root.querySelectorAll('tr[' + attr + ']')).map((tr) => labelOf(tr.getAttribute(attr))).filter(Boolean);
    lbDialog([{ key: 'shown', label: T('lb_selected'), labels: shown }]);
  });
});
