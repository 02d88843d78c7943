// Pieces screen: the table of the order's pieces and its row tools.
// The order is typed here row by row, so the table must keep up with fast
// typing: sizes stay text until a run reads them, typing redraws only the
// summary line, and the table is redrawn whole only after structural changes.

/** Largest number of piece rows with a length that one table may hold after an import. */
const PASTE_CAP = 400;
/** Above this many rows an import asks first: the table slows down past a hundred. */
const PASTE_ASK = 120;

/** Last navigable cell that had the focus, as {id, c} (screen memory only). */
let LASTCELL = null;

// A redraw asked for while a finger or mouse button is down waits for its
// release, so the button being pressed is not swapped out under the click.
let PC_PTR = false;
let PC_LATER = false;
let PC_BOUND = false;
// Set while the mouse focuses a cell, so the caret placement does not undo the selection.
let PC_MOUSEFOCUS = null;
// The table fits a 1366 px screen with every optional column on; narrower, it
// scrolls sideways. Nothing is pinned over the row: a pinned tools cell would
// lie over the last fields, and a click meant for one would land on a tool.
// Headers wrap between words so a long one is read whole, and a row tool keeps
// room for its count so the tools of every row stand in one line.
// An editor under a row stays in sight at the table's start.
const PC_STYLE = '<style>#pt th{white-space:normal;vertical-align:bottom;min-width:3em}' +
  '#pt .wnum{width:76px}#pt .wqty{width:58px}#pt .wgrp{width:72px}#pt input{padding-inline:6px}#pt select{width:auto;font-size:13px;padding-inline:5px}' +
  '#pt td,#pt th{padding-inline:2px}' +
  '#pt .rowbtns button.mini{margin-inline-end:3px;gap:0;font-weight:600}#pt .rowbtns button.mini:not(.ic){padding-inline:7px}' +
  '#pt .rowbtns button.ic{width:32px}#pt .pccount{display:inline-block;min-width:2ch;text-align:end}' +
  '#v-pieces input:disabled,#v-pieces select:disabled{opacity:.5;cursor:not-allowed}</style>';
const PC_STICKY_START = 'position:sticky;inset-inline-start:0;max-width:min(1196px,calc(100vw - 50px));white-space:normal';

/**
 * Option markup, selected when `current` equals `value` exactly.
 * @param {string} value @param {string} text @param {any} current @returns {string}
 */
function opt(value, text, current) {
  return '<option value="' + esc(value) + '"' + (current === value ? ' selected' : '') + '>' + esc(text) + '</option>';
}

/** The row with this id, or undefined. */
function pcRow(id) {
  return S.pieces.find((p) => p.id === id);
}

/** Whole quantity of a row (2.7 counts as 2; unreadable is 0). */
function pcQty(p) {
  const n = parseInt(String(p.qty), 10);
  return Number.isFinite(n) ? n : 0;
}

/** A label that follows the sizes: empty, "—", or the row's own size text. */
function pcAutoLabel(row) {
  const l = row.label === undefined || row.label === null ? '' : String(row.label);
  return l === '' || l === '—' || l === lblOf(row);
}

/** Number text of a summary figure, kept in its own order inside Arabic text. */
function pcN(v) {
  return '<b><bdi>' + esc(v) + '</bdi></b>';
}

/** Totals of the rows that enter a run. */
function pcTotals() {
  let parts = 0, area = 0, per = 0;
  const vp = validPieces();
  for (const p of vp) {
    const q = pcQty(p), w = num(p.w), h = num(p.h);
    parts += q;
    area += w * h * q;
    per += 2 * (w + h) * q;
  }
  return { types: vp.length, parts, area: M2(area), per: ML(per) };
}

/** The summary line; the off count only in the full drawing. */
function pcSumHtml(full) {
  const t = pcTotals();
  const bits = [pcN(t.types) + ' ' + esc(T('typesN')), pcN(t.parts) + ' ' + esc(T('piecesN'))];
  if (full) {
    const off = allValid().filter(isOff).length;
    if (off) bits.push('<span class="offcount">' + pcN(off) + ' ' + esc(T('offCount')) + '</span>');
  }
  bits.push(pcN(t.area.toFixed(2)) + ' ' + esc(UA()));
  bits.push(esc(T('perimeter')) + ' ' + pcN(t.per.toFixed(1)) + ' ' + esc(UM()));
  return ico('layers') + ' ' + bits.join(' · ');
}

/** Whether the "New order" button belongs on the screen now. */
function pcHasOrderWork() {
  const o = S.order;
  return validPieces().length > 0 || String(S.customer || '').trim() !== '' || String(S.shopRef || '').trim() !== '' ||
    !!(o && (o.ref || o.rsv || o.approval));
}

/** Redraws only the summary line (used while typing, so the caret stays in its cell). */
function refreshSum() {
  const el = $('pcSum');
  if (el) el.innerHTML = pcSumHtml(false);
  const z = $('pcZero');
  if (z) {
    const n = zeroQtyRows().length;
    z.classList.toggle('hide', n === 0);
    z.textContent = n ? TF('zeroQtyNote', { n }) : '';
  }
  const b = $('newOrderP');
  if (b) b.classList.toggle('hide', !pcHasOrderWork());
}

/** Header and cells of the optional columns that the rows need now. */
function pcCols() {
  const rows = S.pieces;
  return {
    rot: !!(S.settings && S.settings.allowRotation),
    notch: rows.some((p) => p.shape === 'L'),
    vein: rows.some((p) => String(p.group || '').trim() !== ''),
  };
}

function pcNumIn(row, k, c, cls, extra) {
  return '<input type="number" inputmode="decimal" step="0.1" class="' + cls + '" data-k="' + k + '"' +
    (c === null ? '' : ' data-c="' + c + '"') + ' data-f="' + esc(row.id + '|' + k) + '" value="' + esc(row[k]) + '"' +
    (extra || '') + '>';
}

function pcRowHtml(row, i, cols) {
  const id = esc(row.id);
  const f = (k) => ' data-k="' + k + '" data-f="' + esc(row.id + '|' + k) + '"';
  const isL = row.shape === 'L';
  const hasVein = String(row.group || '').trim() !== '';
  let h = '<tr data-id="' + id + '"' + (isOff(row) ? ' class="off"' : '') + '>';
  h += '<td class="rn">' + (i + 1) + '</td>';
  h += '<td>' + pcNumIn(row, 'w', 0, 'wnum', ' aria-label="' + esc(T('length')) + '"') + '</td>';
  h += '<td>' + pcNumIn(row, 'h', 1, 'wnum', ' aria-label="' + esc(T('width')) + '"') + '</td>';
  h += '<td><input type="number" inputmode="numeric" step="1" min="1" class="wqty" data-c="2"' + f('qty') +
    ' value="' + esc(row.qty) + '" aria-label="' + esc(T('qty')) + '"></td>';
  h += '<td><input type="text" style="min-width:110px"' + f('note') + ' value="' + esc(row.note) + '" placeholder="' +
    esc(T('pieceNotePH')) + '" aria-label="' + esc(T('pieceNote')) + '"></td>';
  h += '<td class="opt"><select' + f('shape') + ' aria-label="' + esc(T('shape')) + '">' +
    opt('rect', T('rect'), row.shape || 'rect') + opt('circle', T('circle'), row.shape) + opt('L', T('lshape'), row.shape) +
    '</select></td>';
  if (cols.rot) {
    h += '<td class="opt"><select' + f('orient') + ' aria-label="' + esc(T('dir')) + '">' +
      opt('auto', T('auto'), row.orient || 'auto') + opt('h', T('horiz'), row.orient) + opt('v', T('vert'), row.orient) +
      '</select></td>';
  }
  if (cols.notch) {
    const dis = isL ? '' : ' disabled';
    h += '<td class="opt">' + pcNumIn(row, 'notchW', null, 'wqty', dis + ' aria-label="' + esc(T('notchL')) + '"') + '</td>';
    h += '<td class="opt">' + pcNumIn(row, 'notchH', null, 'wqty', dis + ' aria-label="' + esc(T('notchW')) + '"') + '</td>';
  }
  h += '<td class="opt"><input type="text" class="wgrp" dir="auto"' + f('group') + ' value="' + esc(row.group) +
    '" placeholder="—" aria-label="' + esc(T('vein')) + '"></td>';
  if (cols.vein) {
    const dis = hasVein ? '' : ' disabled';
    h += '<td class="opt"><select' + f('veinEdge') + dis + ' aria-label="' + esc(T('veinEdge')) + '">' +
      opt('w', T('length'), row.veinEdge || 'w') + opt('h', T('width'), row.veinEdge) + '</select></td>';
    h += '<td class="opt"><select' + f('veinAlign') + dis + ' aria-label="' + esc(T('veinAlign')) + '">' +
      opt('start', T('start'), row.veinAlign || 'start') + opt('center', T('center'), row.veinAlign) +
      opt('end', T('end'), row.veinAlign) + '</select></td>';
  }
  const off = isOff(row);
  const btn = (act, cls, icon, tip) => '<button type="button" class="' + cls + '" data-action="' + act + '" data-id="' + id +
    '" data-f="' + esc(row.id + '|' + act) + '" title="' + esc(tip) + '" aria-label="' + esc(tip) + '">' + icon + '</button>';
  h += '<td class="rowbtns">' +
    btn('off', 'mini ic' + (off ? ' offon' : ''), off ? ico('eye-off') : ico('eye'), T(off ? 'turnOn' : 'turnOff')) +
    btn('opts', 'mini ic', ico('sliders-horizontal'), T('pieceOptsT')) +
    btn('dup', 'mini ic', ico('copy'), T('copyRow')) +
    btn('del', 'mini ic del', ico('trash-2'), T('delRow')) + '</td>';
  return h + '</tr>';
}

function pcTableHtml() {
  const cols = pcCols();
  const u = ' (' + esc(UL()) + ')';
  let head = '<th class="rn">#</th><th>' + esc(T('length')) + u + '</th><th>' + esc(T('width')) + u + '</th><th>' +
    esc(T('qty')) + '</th><th>' + esc(T('pieceNote')) + '</th><th class="opt">' + esc(T('shape')) + '</th>';
  if (cols.rot) head += '<th class="opt">' + esc(T('dir')) + '</th>';
  if (cols.notch) head += '<th class="opt">' + esc(T('notchL')) + u + '</th><th class="opt">' + esc(T('notchW')) + u + '</th>';
  head += '<th class="opt">' + esc(T('vein')) + '</th>';
  if (cols.vein) head += '<th class="opt">' + esc(T('veinEdge')) + '</th><th class="opt">' + esc(T('veinAlign')) + '</th>';
  head += '<th class="rowbtns"></th>';
  const ncol = 8 + (cols.rot ? 1 : 0) + (cols.notch ? 2 : 0) + (cols.vein ? 2 : 0);
  return '<div class="scroll"><table id="pt"><thead><tr>' + head + '</tr></thead><tbody>' +
    pcBodyHtml(cols, ncol) + '</tbody></table></div>';
}

function pcHtml() {
  let h = '<div id="pcRoot">' + PC_STYLE;
  if (allValid().length === 0) {
    h += '<div id="startHere" class="box" role="note" style="background:var(--wrnBg);border-color:var(--wrnBrd);' +
      'color:var(--wrnTxt)">' + esc(T('startHere')) + '</div>';
  }
  h += '<div class="grid projrow" style="grid-template-columns:repeat(auto-fit,minmax(175px,1fr))">' +
    fld(esc(T('project')), fieldIn('projName', 'text', S.project, 'data-f="projName" placeholder="' + esc(T('projectPH')) + '"')) +
    fld(esc(T('customer')), fieldIn('custName', 'text', S.customer, 'data-f="custName" placeholder="' + esc(T('customerPH')) + '"')) +
    fld(esc(T('shopRef')), fieldIn('shopRef', 'text', S.shopRef, 'data-f="shopRef" dir="auto" placeholder="' + esc(T('shopRefPH')) + '"')) +
    '</div>';
  h += '<div class="toolbar" style="flex-wrap:wrap;align-items:center;margin:12px 0">' +
    fieldBtn('addRows', ico('plus') + esc(T('addRows')), 'g') +
    fieldBtn('impBtn', ico('clipboard-paste') + esc(T('paste')), 'g') +
    fieldBtn('openProjP', ico('folder-open') + esc(T('openProj')), 'g') +
    '<input type="file" id="openProjFile" accept=".brel,.json" class="hide">' +
    fieldBtn('clrRows', ico('eraser') + esc(T('clearEmpty')), 'g') +
    fieldBtn('clrAll', ico('trash-2') + esc(T('clearAll')), 'danger') +
    fieldBtn('colDown', ico('arrow-down') + esc(T('colDown')), 'g', 'title="' + esc(T('colDownT')) + '"') +
    fieldBtn('newOrderP', '<b>' + esc(T('ap_newOrder')) + '</b>', 'g' + (pcHasOrderWork() ? '' : ' hide')) +
    '<span class="hint">' + esc(T('hintNav')) + '</span></div>';
  h += pcTableHtml();
  h += '<div id="pcSum" class="sum" style="margin-top:10px">' + pcSumHtml(true) + '</div>';
  h += '<div id="pcZero" class="note hide" role="status" style="color:var(--wrnTxt)"></div>';
  if (!(S.settings && S.settings.allowRotation)) h += '<div class="note">' + esc(T('pcRotOff')) + '</div>';
  if (pcCols().vein) h += '<div class="note">' + esc(T('veinNote')) + '</div>';
  return h + '</div>';
}

/** The focused field of the screen, by its data-f key, so a redraw can give it back. */
function pcFocusKey() {
  const a = typeof document !== 'undefined' ? document.activeElement : null;
  if (!a || !a.closest || !a.closest('#v-pieces')) return null;
  return a.getAttribute('data-f');
}

function pcFocusBack(key) {
  if (!key) return;
  // A row field's key starts with the row's id; a long table draws that row first.
  if (key.indexOf('|') > 0) pcWinShowId(key.slice(0, key.indexOf('|')));
  const el = document.querySelector('#v-pieces [data-f="' + CSS.escape(key) + '"]');
  if (el && !el.disabled) pcFocus(el);
}

/**
 * Draws the pieces screen, then runs the row-tool steps of later files.
 * Called by the start-up drawing, by opening the tab and after every structural change.
 */
function renderPieces() {
  const v = $('v-pieces');
  if (!v) return;
  const keep = pcFocusKey();
  v.innerHTML = pcHtml();
  pcBind($('pcRoot'));
  bvRun('pieces');
  pcWinWatch();
  pcFocusBack(keep);
}

/** Redraw soon: at once, or when the pressed button has had its click. */
function pcRedrawSoon() {
  if (PC_PTR) {
    PC_LATER = true;
    return;
  }
  setTimeout(renderPieces, 0);
}

function pcBindOnce() {
  if (PC_BOUND) return;
  PC_BOUND = true;
  const up = () => {
    PC_PTR = false;
    if (PC_LATER) {
      PC_LATER = false;
      setTimeout(renderPieces, 0);
    }
  };
  document.addEventListener('pointerdown', () => { PC_PTR = true; }, true);
  document.addEventListener('pointerup', up, true);
  document.addEventListener('pointercancel', up, true);
}

/** Redraw after a structural change, then save. */
function pcChanged(withInvalidate) {
  if (withInvalidate) invalidate();
  renderPieces();
  save();
}

function pcPad() {
  while (S.pieces.length < 10) S.pieces.push(EMPTY());
}

function pcBind(root) {
  if (!root) return;
  pcBindOnce();
  // Project fields: a name of one to five digits alone is not written to storage,
  // since the manager code may be typed into this field first.
  $('projName').addEventListener('input', (e) => {
    S.project = e.target.value;
    if (!/^[0-9]{1,5}$/.test(S.project)) save();
  });
  $('custName').addEventListener('input', (e) => {
    S.customer = e.target.value;
    refreshSum();
    save();
  });
  $('shopRef').addEventListener('input', (e) => {
    S.shopRef = e.target.value;
    refreshSum();
    save();
  });

  $('addRows').addEventListener('click', () => {
    for (let i = 0; i < 10; i++) S.pieces.push(EMPTY());
    pcChanged(false);
  });
  $('impBtn').addEventListener('click', () => openImport());
  $('openProjP').addEventListener('click', () => $('openProjFile').click());
  $('openProjFile').addEventListener('change', (e) => {
    const input = e.target;
    const file = input.files && input.files[0];
    input.value = '';
    if (!file) return;
    file.text().then((text) => openProjectText(text), () => say(TC('projUnreadable')));
  });
  $('clrRows').addEventListener('click', pcClearEmpty);
  $('clrAll').addEventListener('click', pcClearAll);
  const cd = $('colDown');
  // The button must not take the focus from the cell it moves down from.
  cd.addEventListener('pointerdown', (e) => e.preventDefault());
  cd.addEventListener('mousedown', (e) => e.preventDefault());
  cd.addEventListener('click', pcColDown);
  $('newOrderP').addEventListener('click', () => {
    apNewOrderFromPieces();
  });

  const table = $('pt');
  table.addEventListener('input', (e) => {
    const el = e.target;
    if (el.tagName === 'INPUT' && el.hasAttribute('data-k')) pcFieldEdit(el, false);
  });
  table.addEventListener('change', (e) => {
    const el = e.target;
    if (!el.hasAttribute || !el.hasAttribute('data-k')) return;
    if (el.tagName === 'SELECT') pcFieldEdit(el, true);
    else if (el.getAttribute('data-k') === 'group') pcRedrawSoon();
  });
  table.addEventListener('click', (e) => {
    const b = e.target.closest && e.target.closest('button[data-action]');
    if (b && table.contains(b)) pcRowTool(b.getAttribute('data-action'), b.getAttribute('data-id'));
  });
  table.addEventListener('keydown', pcKey);
  table.addEventListener('focusin', (e) => {
    const el = e.target;
    if (!el.hasAttribute || !el.hasAttribute('data-c')) return;
    const tr = el.closest('tr[data-id]');
    LASTCELL = { id: tr.getAttribute('data-id'), c: el.getAttribute('data-c') };
    pcSelectAll(el);
  });
  table.addEventListener('mousedown', (e) => {
    const el = e.target;
    PC_MOUSEFOCUS = el.hasAttribute && el.hasAttribute('data-c') && document.activeElement !== el ? el : null;
  });
  table.addEventListener('mouseup', (e) => {
    if (PC_MOUSEFOCUS && e.target === PC_MOUSEFOCUS) e.preventDefault();
    PC_MOUSEFOCUS = null;
  });
}

/** One typed change in the table; selects and the vein name may change the columns. */
function pcFieldEdit(el, fromSelect) {
  const tr = el.closest('tr[data-id]');
  const row = tr && pcRow(tr.getAttribute('data-id'));
  if (!row) return;
  const k = el.getAttribute('data-k');
  const wasAuto = pcAutoLabel(row);
  row[k] = el.value;
  if ((k === 'w' || k === 'h') && wasAuto) row.label = lblOf(row);
  invalidate();
  if (k === 'shape' && fromSelect) renderPieces();
  else refreshSum();
  save();
}

async function pcClearAll() {
  const n = allValid().length;
  if (n === 0) {
    say(TC('noPieces'));
    return;
  }
  if (!(await ask(TF('clrConfirm', { n }) + '\n\n' + T('areYouSure')))) return;
  S.pieces = [];
  pcPad();
  pcChanged(true);
}

function pcClearEmpty() {
  // An automatic label ("—" after sizes were typed and erased) does not make a row worth keeping.
  S.pieces = S.pieces.filter((p) => num(p.w) > 0 || num(p.h) > 0 || !pcAutoLabel(p));
  if (S.pieces.length === 0) pcPad();
  pcChanged(true);
}

function pcRowTool(action, id) {
  const i = S.pieces.findIndex((p) => p.id === id);
  if (i < 0) return;
  const row = S.pieces[i];
  if (action === 'off') {
    row.off = !isOff(row);
  } else if (action === 'opts') {
    pieceOpts(id);
    return;
  } else if (action === 'dup') {
    const copy = JSON.parse(JSON.stringify(row));
    copy.id = uid('p');
    S.pieces.splice(i + 1, 0, copy);
  } else if (action === 'del') {
    S.pieces.splice(i, 1);
    if (S.pieces.length === 0) pcPad();
  } else {
    return;
  }
  pcChanged(true);
}

/**
 * Row-tool slot for later files: a button in every piece row, and an editor row
 * right under the row whose editor is open, so the piece row itself never grows.
 * @param {{key:string, state:{open:any}, count:(row:object)=>number, title:string, label:string,
 *   rowClass:string, editor:(row:object)=>string, bind:(tr:HTMLElement, row:object)=>void}} o
 */
function pieceTool(o) {
  const table = $('pt');
  if (!table) return;
  const ncol = table.tHead.rows[0].cells.length;
  for (const tr of Array.from(table.querySelectorAll('tbody tr[data-id]'))) {
    const id = tr.getAttribute('data-id');
    const row = pcRow(id);
    if (!row || tr.querySelector('[data-' + o.key + ']')) continue;
    const n = +o.count(row) || 0;
    const open = o.state.open === id;
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'mini' + (n ? '' : ' g');
    b.setAttribute('data-' + o.key, id);
    b.setAttribute('data-f', id + '|tool:' + o.key);
    b.setAttribute('aria-expanded', open ? 'true' : 'false');
    b.title = T(o.title);
    // The count's place is kept when empty, so this row's tools line up with the others.
    b.innerHTML = esc(T(o.label)) + '<span class="pccount">' + (n ? ' ' + n : '') + '</span>';
    b.addEventListener('click', () => {
      o.state.open = o.state.open === id ? null : id;
      renderPieces();
    });
    const cell = tr.cells[tr.cells.length - 1];
    cell.insertBefore(b, cell.firstChild);
    if (open) {
      const ed = document.createElement('tr');
      ed.className = o.rowClass || '';
      const td = document.createElement('td');
      td.colSpan = ncol;
      td.innerHTML = '<div style="' + PC_STICKY_START + '">' + o.editor(row) + '</div>';
      ed.appendChild(td);
      tr.after(ed);
      o.bind(ed, row);
    }
  }
}
