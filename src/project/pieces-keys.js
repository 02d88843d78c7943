// Keyboard navigation of the pieces table: arrows and Enter move between
// cells as on paper, and a new row comes after the last.

function pcSelectAll(el) {
  if (el && typeof el.select === 'function' && el.tagName === 'INPUT' && el.type !== 'checkbox') {
    try { el.select(); } catch (e) { /* a field without text selection */ }
  }
}

function pcFocus(el) {
  el.focus();
  pcSelectAll(el);
}

/** Caret at the start / at the end; number fields and selects always count as both. */
function pcAtEdge(el, end) {
  if (el.tagName === 'SELECT' || el.type === 'number') return true;
  let s, e;
  try {
    s = el.selectionStart;
    e = el.selectionEnd;
  } catch (x) {
    return true;
  }
  if (s === null || s === undefined) return true;
  if (s !== e) return false;
  return end ? s === String(el.value).length : s === 0;
}

function pcCellsOf(tr) {
  return Array.from(tr.querySelectorAll('[data-c]')).sort((a, b) => +a.getAttribute('data-c') - +b.getAttribute('data-c'));
}

/** The row `step` rows after (1) or before (-1) this one, drawn now if it was not; null past the table's ends. */
function pcRowNear(tr, step) {
  const id = tr.getAttribute('data-id');
  const i = S.pieces.findIndex((p) => p.id === id);
  return i < 0 ? null : pcWinShow(i + step);
}

function pcCellAt(id, c) {
  pcWinShowId(id);
  return document.querySelector('#pt tr[data-id="' + CSS.escape(id) + '"] [data-c="' + CSS.escape(String(c)) + '"]');
}

/** Appends an empty row, redraws, saves and focuses its cell `c`. */
function pcAppendAndFocus(c) {
  const row = EMPTY();
  S.pieces.push(row);
  renderPieces();
  save();
  const el = pcCellAt(row.id, c);
  if (el) pcFocus(el);
}

/** Same column, next row (a new row after the last). */
function pcDown(el) {
  const next = pcRowNear(el.closest('tr[data-id]'), 1);
  const c = el.getAttribute('data-c');
  if (!next) {
    pcAppendAndFocus(c);
    return;
  }
  const t = next.querySelector('[data-c="' + c + '"]');
  if (t) pcFocus(t);
}

function pcKey(e) {
  const el = e.target;
  if (!el.hasAttribute || !el.hasAttribute('data-c') || e.isComposing || e.ctrlKey || e.altKey || e.metaKey) return;
  const fwdKey = isRTL() ? 'ArrowLeft' : 'ArrowRight';
  const backKey = isRTL() ? 'ArrowRight' : 'ArrowLeft';
  const k = e.key;
  const tr = el.closest('tr[data-id]');
  const cells = pcCellsOf(tr);
  const ci = cells.indexOf(el);
  if (k === 'Enter') {
    e.preventDefault();
    if (ci < cells.length - 1) {
      pcFocus(cells[ci + 1]);
      return;
    }
    const next = pcRowNear(tr, 1);
    if (!next) {
      pcAppendAndFocus(0);
      return;
    }
    const first = pcCellsOf(next)[0];
    if (first) pcFocus(first);
  } else if (k === 'ArrowDown') {
    e.preventDefault();
    pcDown(el);
  } else if (k === 'ArrowUp') {
    e.preventDefault();
    const prev = pcRowNear(tr, -1);
    if (!prev) return;
    const t = prev.querySelector('[data-c="' + el.getAttribute('data-c') + '"]');
    if (t) pcFocus(t);
  } else if ((k === 'ArrowRight' || k === 'ArrowLeft') && pcAtEdge(el, k === 'ArrowRight')) {
    e.preventDefault();
    if (k === fwdKey && ci < cells.length - 1) pcFocus(cells[ci + 1]);
    else if (k === backKey && ci > 0) pcFocus(cells[ci - 1]);
  }
}

/** "Down a column": from the last cell typed in (else the first length cell) to the same cell one row down. */
function pcColDown() {
  let cell = LASTCELL ? pcCellAt(LASTCELL.id, LASTCELL.c) : null;
  if (!cell && S.pieces.length) cell = pcCellAt(S.pieces[0].id, 0);
  if (!cell) return;
  if (document.activeElement !== cell) cell.focus();
  pcDown(cell);
}
