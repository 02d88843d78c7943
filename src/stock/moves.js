// The movement ledger, read only: newest first, searched and filtered by
// type, at most the newest 300 matching rows drawn. Rows are never edited or
// removed from here; the chain verdict says whether anyone did elsewhere.

/** Rows the ledger view draws at most. */
const SK_LEDGER_MAX = 300;

/** The label of a movement type. */
function skMoveLabel(type) {
  const key = 'sk_mv_' + type;
  return bvOwn(STR.en, key) ? T(key) : String(type);
}

/** The movements matching the search and type filter, newest first. */
function skLedgerRows(doc, q, type) {
  const needle = String(q || '').trim().toLowerCase();
  const rows = (doc.movements || []).filter((m) => m && (!type || m.type === type) &&
    (!needle || [m.item_code, m.order_ref, m.reason, m.approval_id].map((v) => (v == null ? '' : String(v))).join('\n')
      .toLowerCase().includes(needle)));
  return rows.reverse();
}

function skLedgerHtml() {
  const d = skDoc();
  const ui = skUi();
  const ok = STK().verifyLedger(d).ok;
  let h = '<div class="box">' + skHead(T('sk_ledger'), T('sk_ledgerNote')) +
    '<p class="sk-chain" style="font-weight:700;color:' + (ok ? '#047857' : '#B91C1C') + '">' + esc(T(ok ? 'stkLedgerOk' : 'stkLedgerBad')) + '</p>';
  const types = [['', T('sk_all')], ...STK().MOVE_TYPES.map((t) => [t, skMoveLabel(t)])];
  h += '<div class="toolbar" style="margin:8px 0">' +
    fieldIn('sk-lq', 'search', ui.ledgerQ, 'placeholder="' + esc(T('sk_search')) + '" style="min-width:180px;flex:1 1 180px"') +
    fieldSel('sk-lt', types, ui.ledgerType) + '</div>';
  const all = skLedgerRows(d, ui.ledgerQ, ui.ledgerType);
  const rows = all.slice(0, SK_LEDGER_MAX);
  h += '<p class="note sk-showing">' + esc(TF('sk_showing', { n: ltrT(rows.length + ' / ' + all.length) })) + '</p>';
  if (!rows.length) return h + '<p class="note">' + esc(T('sk_none')) + '</p></div>';
  h += '<div class="scroll"><table class="sk-ledger"><thead><tr><th>#</th><th>' + [T('sk_when'), T('sk_type'), T('sk_item'), T('sk_material'),
    T('sk_qty'), T('sk_before'), T('sk_after'), T('sk_order'), T('sk_reasonCol'), T('sk_by')].map(esc).join('</th><th>') + '</th></tr></thead><tbody>';
  for (const m of rows) {
    const q = skN(m.qty);
    h += '<tr><td>' + ltr(m.id) + '</td><td>' + ltr(skDate(m.datetime)) + '</td><td>' + esc(skMoveLabel(m.type)) +
      '</td><td>' + ltr(m.item_code) + '</td><td>' + skItemDesc(m.item_type, m.item_code) + '</td><td>' +
      ltr((q > 0 ? '+' : '') + q) + '</td><td>' + ltr(m.qty_before) + '</td><td>' + ltr(m.qty_after) + '</td><td>' +
      ltr(m.order_ref || '') + '</td><td>' + esc(skReason(m.reason)) + '</td><td>' + esc(m.actor || '') + '</td></tr>';
  }
  return h + '</tbody></table></div></div>';
}

SK_DRAW.ledger = skLedgerHtml;
