// The rows of a long pieces table drawn around what is on view.
//
// A row is some fifty elements (fields, lists, buttons and their icons), so
// a façade order of thousands of rows made every change of the page slow:
// hiding the screen when a run ends, opening the tab, even each frame of the
// progress bar. Past PC_WIN_ALL rows the table holds the rows on view and a
// few around them, between two gap rows as tall as the rows they stand for,
// so the page scrolls as over the whole table. The window follows the
// scroll, a key or a redraw that goes to a row outside it, and a print
// draws every row. A shorter table is drawn whole, as before.

/** Up to this many rows the table is drawn whole. */
const PC_WIN_ALL = 120;
// A longer table draws the rows on view, this many before them and this
// many after (a row costs a millisecond or two to style, lay out and paint,
// so the window stays small), and moves once the view is this many rows
// from where the window put it (at once when a gap comes on view, or at an
// end of the table).
const PC_WIN_BEFORE = 10;
const PC_WIN_AFTER = 15;
const PC_WIN_STEP = 4;
// A row's height until one is measured, in px.
const PC_WIN_GUESS = 45;

/** The drawn rows [from, to) of S.pieces and the distance from one row to the next (0 until measured). */
const PC_WIN = { from: 0, to: 0, pitch: 0, bound: false };

/** Whether a table of `n` rows is drawn in a window. */
function pcWinOn(n) {
  return n > PC_WIN_ALL;
}

function pcWinPitch() {
  return PC_WIN.pitch || PC_WIN_GUESS;
}

/** How many rows a window holds: those a window's height shows and the rows around them. */
function pcWinRows() {
  const high = typeof window !== 'undefined' && window.innerHeight > 0 ? window.innerHeight : 900;
  return PC_WIN_BEFORE + Math.ceil(high / pcWinPitch()) + PC_WIN_AFTER;
}

/** The window of rows that starts near `from`, inside a table of `n` rows. */
function pcWinAt(from, n) {
  const rows = pcWinRows();
  const at = Math.max(0, Math.min(Math.floor(from) || 0, n - rows));
  return { from: at, to: Math.min(n, at + rows) };
}

/** A gap row that stands for `rows` rows (`where`: "top" or "end"). */
function pcGapHtml(where, rows, ncol) {
  return '<tr class="pc-gap" data-gap="' + where + '" aria-hidden="true"><td colspan="' + ncol +
    '" style="padding:0;border:0;height:' + rows * pcWinPitch() + 'px"></td></tr>';
}

/**
 * The table body's rows: every row, or the window of the drawing before
 * (the same place on the page) between its gaps.
 */
function pcBodyHtml(cols, ncol) {
  const n = S.pieces.length;
  const { from, to } = pcWinOn(n) ? pcWinAt(PC_WIN.from, n) : { from: 0, to: n };
  PC_WIN.from = from;
  PC_WIN.to = to;
  const rows = pcWinRowsHtml(from, to, cols);
  if (!pcWinOn(n)) return rows;
  return pcGapHtml('top', from, ncol) + rows + pcGapHtml('end', n - to, ncol);
}

/** The gap rows of the table on screen, or null when it is drawn whole. */
function pcWinGaps() {
  const t = $('pt');
  const body = t && t.tBodies[0];
  const top = body && body.firstElementChild;
  const end = body && body.lastElementChild;
  if (!top || !end || top.getAttribute('data-gap') !== 'top' || end.getAttribute('data-gap') !== 'end') return null;
  return { body, top, end };
}

function pcWinShown() {
  const v = $('v-pieces');
  return !!v && !v.classList.contains('hide');
}

// The distance from one drawn row to the next, once the screen is laid out:
// over the whole window when no editor row lies in it (an engine may round
// each row's height its own way), else between two rows next to each other.
function pcWinMeasure(g) {
  const first = g.top.nextElementSibling;
  const last = g.end.previousElementSibling;
  const n = g.body.rows.length - 2;
  if (n > 1 && first.hasAttribute('data-id') && last.hasAttribute('data-id') &&
    g.body.querySelectorAll(':scope > tr[data-id]').length === n) {
    const d = (last.getBoundingClientRect().top - first.getBoundingClientRect().top) / (n - 1);
    if (d > 0) PC_WIN.pitch = d;
    return;
  }
  for (let tr = first; tr && tr !== g.end; tr = tr.nextElementSibling) {
    const next = tr.nextElementSibling;
    if (!tr.hasAttribute('data-id') || !next || !next.hasAttribute('data-id')) continue;
    const d = next.getBoundingClientRect().top - tr.getBoundingClientRect().top;
    if (d > 0) PC_WIN.pitch = d;
    return;
  }
}

function pcWinSizeGaps(g) {
  g.top.cells[0].style.height = PC_WIN.from * pcWinPitch() + 'px';
  g.end.cells[0].style.height = (S.pieces.length - PC_WIN.to) * pcWinPitch() + 'px';
}

/** After each drawing of the table: the gaps as tall as the rows they stand for, and the window on view. */
function pcWinWatch() {
  pcWinBindOnce();
  const g = pcWinGaps();
  if (!g || !pcWinShown()) return;
  pcWinMeasure(g);
  pcWinSizeGaps(g);
  pcWinFollow();
}

/** Whether a gap row that stands for rows stands on view: a blank band where rows belong. */
function pcWinGapOnView(g) {
  const high = window.innerHeight;
  const on = (tr) => {
    const r = tr.getBoundingClientRect();
    return r.bottom > 0 && r.top < high;
  };
  return (PC_WIN.from > 0 && on(g.top)) || (PC_WIN.to < S.pieces.length && on(g.end));
}

/**
 * Moves the window to what is on view now. A move of a few rows waits while
 * every row on view is drawn, so a slow scroll does not redraw at each row;
 * it never waits at either end of the table, where the window cannot go the
 * whole step and the rows last typed would stay blank.
 */
function pcWinFollow() {
  const g = pcWinGaps();
  if (!g || !pcWinShown()) return;
  const n = S.pieces.length;
  const on = Math.floor(Math.max(0, -g.body.getBoundingClientRect().top) / pcWinPitch());
  const w = pcWinAt(on - PC_WIN_BEFORE, n);
  if (w.from === PC_WIN.from && w.to === PC_WIN.to) return;
  const small = Math.abs(w.from - PC_WIN.from) < PC_WIN_STEP && w.to - w.from === PC_WIN.to - PC_WIN.from;
  if (small && w.from > 0 && w.to < n && !pcWinGapOnView(g)) return;
  pcWinMove(w.from, w.to);
}

// Removes `k` drawn rows, with the editor rows under them, from the start
// (`fromEnd` false) or the end of the window.
function pcWinDrop(g, k, fromEnd) {
  let el = fromEnd ? g.end.previousElementSibling : g.top.nextElementSibling;
  while (k > 0 && el && el !== g.top && el !== g.end) {
    const isRow = el.hasAttribute('data-id');
    const next = fromEnd ? el.previousElementSibling : el.nextElementSibling;
    el.remove();
    if (isRow) k--;
    el = next;
  }
  // From the start, the editor rows of the last row dropped go with it.
  while (!fromEnd && el && el !== g.end && !el.hasAttribute('data-id')) {
    const next = el.nextElementSibling;
    el.remove();
    el = next;
  }
}

/** The table rows of S.pieces[from, to). */
function pcWinRowsHtml(from, to, cols = pcCols()) {
  return S.pieces.slice(from, to).map((r, i) => pcRowHtml(r, from + i, cols)).join('');
}

/**
 * Draws rows [from, to) of S.pieces in place of the window. Rows that stay
 * drawn are kept as they are (a field keeps its focus and its caret).
 */
function pcWinMove(from, to) {
  const g = pcWinGaps();
  if (!g) return;
  const old = { from: PC_WIN.from, to: PC_WIN.to };
  if (from >= old.to || to <= old.from) {
    pcWinDrop(g, old.to - old.from, false);
    g.end.insertAdjacentHTML('beforebegin', pcWinRowsHtml(from, to));
  } else {
    if (from > old.from) pcWinDrop(g, from - old.from, false);
    else if (from < old.from) g.top.insertAdjacentHTML('afterend', pcWinRowsHtml(from, old.from));
    if (to < old.to) pcWinDrop(g, old.to - to, true);
    else if (to > old.to) g.end.insertAdjacentHTML('beforebegin', pcWinRowsHtml(old.to, to));
  }
  PC_WIN.from = from;
  PC_WIN.to = to;
  pcWinSizeGaps(g);
  // The row tools of later files for the rows just drawn (the others have theirs).
  bvRun('pieces');
}

/**
 * The table row of S.pieces[i], drawn first when it is outside the window.
 * @param {number} i @returns {HTMLElement|null}
 */
function pcWinShow(i) {
  const row = S.pieces[i];
  if (!row) return null;
  if (pcWinGaps() && (i < PC_WIN.from || i >= PC_WIN.to)) {
    const w = pcWinAt(i - PC_WIN_BEFORE, S.pieces.length);
    pcWinMove(w.from, w.to);
  }
  return document.querySelector('#pt tr[data-id="' + CSS.escape(row.id) + '"]');
}

/** The row with this id, drawn first when it is outside the window. */
function pcWinShowId(id) {
  const i = S.pieces.findIndex((p) => p.id === id);
  return i < 0 ? null : pcWinShow(i);
}

// The window follows the scroll and the window's size; a print of the
// pieces screen holds every row, and afterwards the window again.
function pcWinBindOnce() {
  if (PC_WIN.bound || typeof window === 'undefined' || !window.addEventListener) return;
  PC_WIN.bound = true;
  window.addEventListener('scroll', pcWinFollow, { passive: true });
  window.addEventListener('resize', pcWinFollow, { passive: true });
  window.addEventListener('beforeprint', () => {
    if (pcWinGaps() && pcWinShown()) pcWinMove(0, S.pieces.length);
  });
  window.addEventListener('afterprint', pcWinFollow);
}
