// The supplier's barcode on lots and offcuts: a second name for an item (our
// code stays its identity), typed or scanned into the lot and offcut forms,
// written inside the item's own commit, and found by the stock tables'
// search. Also the material-label buttons of the materials table.

/** The forms that carry the barcode field. */
const BC_FORMS = Object.freeze(['lot-new', 'lot-edit', 'off-new', 'off-edit']);
/** Save action → what its commit writes the barcode into: the form's item, or the one it creates. */
const BC_SAVES = Object.freeze({
  'lot-save': { type: 'lot', fresh: true }, 'lot-meta-save': { type: 'lot', fresh: false },
  'off-save': { type: 'offcut', fresh: true }, 'off-meta-save': { type: 'offcut', fresh: false },
});

/** The barcode typed in the form being saved, until the commit that follows takes it: {text, type, fresh, id}, or null. */
let BC_PENDING = null;

/** The open lot or offcut form gets the barcode field after its location field. */
function bcField() {
  const ui = skUi();
  const form = ui.form;
  if (!form || !BC_FORMS.includes(form.kind) || $('f-bc')) return;
  const loc = $('skf-loc');
  const host = loc && loc.closest('.fld');
  if (!host) return;
  let value = '';
  if (form.kind === 'lot-edit' || form.kind === 'off-edit') {
    const doc = lbStock();
    const item = form.kind === 'lot-edit' ? STK().findLot(doc, form.id) : STK().findOffcut(doc, form.id);
    value = item && typeof item.barcode === 'string' ? item.barcode : '';
  }
  host.insertAdjacentHTML('afterend', fld(esc(T('bc_barcode')),
    fieldIn('f-bc', 'text', value, 'dir="ltr" autocomplete="off" spellcheck="false" placeholder="' + esc(T('bc_barcodeHint')) + '"')));
}

/** Every material row gets one "Label" button that prints that material's label. */
function bcMaterialButtons() {
  const doc = lbStock();
  for (const tr of document.querySelectorAll('#v-stock tr[data-mat]')) {
    if (tr.querySelector('.bc-matlb')) continue;
    const cell = tr.lastElementChild;
    if (!cell) continue;
    const id = tr.getAttribute('data-mat');
    cell.insertAdjacentHTML('beforeend', ' ' + fieldBtn('', esc(T('lb_one')), 'mini bc-matlb noprint'));
    cell.querySelector('.bc-matlb').addEventListener('click', () => {
      const mat = ((lbStock() || doc).materials || []).find((m) => m && m.id === id);
      lbDialog([{ key: 'material', label: T('bc_matLabel'), labels: mat ? [lbMaterial(mat)] : [] }]);
    });
  }
}

bvOn('stock:after', 'barcode', () => {
  if (!lbStock() || !$('v-stock')) return;
  const sec = STOCK.section;
  if (sec === 'lots' || sec === 'offcuts') bcField();
  else if (sec === 'materials') bcMaterialButtons();
});

// A save of a lot or offcut form takes the field's value; a form without it leaves nothing pending.
bvOn('stock:action', 'barcode', (action, id) => {
  if (!bvOwn(BC_SAVES, action)) return;
  const el = $('f-bc');
  BC_PENDING = el ? Object.assign({ text: String(el.value).trim(), id: id === undefined ? null : id }, BC_SAVES[action]) : null;
});

// The commit that follows the save writes the barcode into its item, so the
// two are saved, or rolled back, together.
bvOn('stock:commit-fn', 'barcode', (fn) => {
  const p = BC_PENDING;
  BC_PENDING = null;
  if (!p || typeof fn !== 'function') return fn;
  return (Stock, doc) => {
    const list = () => (p.type === 'lot' ? doc.lots : doc.offcuts) || [];
    const before = list().length;
    const out = fn(Stock, doc);
    const write = (res) => {
      const items = list();
      let code = null;
      if (!p.fresh) code = p.id;
      else if (items.length > before) code = items[items.length - 1].code;
      if (code !== null && code !== undefined) {
        if (p.type === 'lot') Stock.updateLotMeta(doc, code, { barcode: p.text });
        else Stock.updateOffcutMeta(doc, code, { barcode: p.text });
      }
      return res;
    };
    return out && typeof out.then === 'function' ? out.then(write) : write(out);
  };
});

// A supplier barcode typed or scanned into a table's search finds its row.
bvOn('stock:search', 'barcode', (textOf) => (row) => {
  const bar = row && typeof row.barcode === 'string' ? row.barcode : '';
  return textOf(row) + ' ' + bar;
});
