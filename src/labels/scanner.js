// The keyboard-wedge barcode reader: a reader types a code as keystrokes far
// faster than a person can, then Enter. One key listener on the whole
// document tells such a burst from typing; a scan ticks the item in the
// slabs screen's stock selection or opens it in the stock tab. Outside a
// field a person's Enter still presses the focused button.

/** The longest gap in ms between two key presses of a reader; a person cannot type that fast. */
const BC_FAST_MS = 60;
/** A pause longer than this in ms starts the capture afresh. */
const BC_PAUSE_MS = 400;

/**
 * The reader capture: `buf` the characters since the last reset, `t` the
 * time of the last key press (ms), `fast` while every gap inside `buf` was
 * at most BC_FAST_MS.
 */
const BCSCAN = { buf: '', t: 0, fast: false };

/** The capture's one clock, in ms. @returns {number} */
function bcNow() {
  return Date.now();
}

// Inputs that take no typing: a reader's keys on them are a scan, not text.
const BC_UNTYPED = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'image', 'file', 'range', 'color', 'hidden']);

/** @param {Element|null} el @returns {boolean} the element takes typed text (a reader then types into it) */
function bcTyping(el) {
  if (!el || el.nodeType !== 1) return false;
  const tag = el.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag === 'INPUT') return !BC_UNTYPED.has(String(el.type || 'text').toLowerCase());
  return !!el.isContentEditable;
}

/** @param {KeyboardEvent} ev @returns {string} the one character the key types, or "" */
function bcChar(ev) {
  const k = typeof ev.key === 'string' ? ev.key : '';
  if ([...k].length !== 1) return '';
  const altGr = typeof ev.getModifierState === 'function' && ev.getModifierState('AltGraph');
  if ((ev.ctrlKey || ev.metaKey) && !altGr) return '';
  return k;
}

/** The document's key listener: every key press that reaches the document. @param {KeyboardEvent} ev */
function bcKey(ev) {
  if (bcTyping(document.activeElement)) return;
  const now = bcNow();
  const gap = now - BCSCAN.t;
  if (gap > BC_PAUSE_MS) {
    BCSCAN.buf = '';
    BCSCAN.fast = false;
  }
  if (ev.key === 'Enter') {
    const code = BCSCAN.buf;
    const quick = BCSCAN.fast && gap <= BC_FAST_MS;
    BCSCAN.buf = '';
    BCSCAN.fast = false;
    BCSCAN.t = now;
    if ([...code].length >= 2 && quick) {
      ev.preventDefault();
      bvQuiet(() => bcHandleScan(code));
    }
    return;
  }
  const ch = bcChar(ev);
  if (ch) BCSCAN.fast = BCSCAN.buf === '' ? true : BCSCAN.fast && gap <= BC_FAST_MS;
  // Every key moves the time, Shift and the like too; only a character joins the code.
  BCSCAN.t = now;
  if (ch) BCSCAN.buf += ch;
}

if (typeof document !== 'undefined' && typeof document.addEventListener === 'function')
  document.addEventListener('keydown', bcKey);

/**
 * The stock items a scanned text names: lots, then offcuts that are not
 * voided, then materials. Codes match in any case, outside barcodes exactly.
 * @param {string} code @returns {Array<{kind: 'lot'|'offcut'|'material', code: string, item: object}>}
 */
function bcResolve(code) {
  const doc = lbStock();
  if (!doc) return [];
  const c = String(code === undefined || code === null ? '' : code).trim();
  const up = c.toUpperCase();
  const bar = (it) => typeof it.barcode === 'string' && it.barcode !== '' && it.barcode === c;
  const out = [];
  for (const l of doc.lots || []) if (l && (l.code === up || bar(l))) out.push({ kind: 'lot', code: l.code, item: l });
  for (const o of doc.offcuts || []) if (o && !o.voided && (o.code === up || bar(o))) out.push({ kind: 'offcut', code: o.code, item: o });
  for (const m of doc.materials || []) if (m && m.code === up) out.push({ kind: 'material', code: m.code, item: m });
  return out;
}

/** @returns {boolean} the slabs screen is on view with its picker in stock mode */
function bcPicking() {
  const v = $('v-sheets');
  if (!v || v.classList.contains('hide')) return false;
  if (typeof scMode !== 'function' || typeof scEnsureSel !== 'function' || typeof scLotCap !== 'function' ||
    typeof scBuildSheets !== 'function') return false;
  return scMode() === 'stock';
}

/** Ticks or unticks one lot or offcut in the stock selection; a new material or thickness starts it empty. */
function bcToggle(hit) {
  const sel = scEnsureSel();
  const it = hit.item;
  const th = Number(it.thickness);
  if (it.material_id !== sel.material_id || sel.thickness === null || sel.thickness === undefined || th !== Number(sel.thickness)) {
    sel.material_id = it.material_id;
    sel.thickness = th;
    sel.lots = {};
    sel.offcuts = [];
  }
  let added;
  if (hit.kind === 'offcut') {
    const at = sel.offcuts.indexOf(hit.code);
    added = at < 0;
    if (added) sel.offcuts.push(hit.code);
    else sel.offcuts.splice(at, 1);
  } else {
    added = !bvOwn(sel.lots, hit.code);
    if (added) sel.lots[hit.code] = scLotCap(it);
    else delete sel.lots[hit.code];
  }
  say(TF(added ? 'bc_toggled' : 'bc_untoggled', { c: hit.code }));
  scBuildSheets();
  if (typeof renderSheets === 'function') renderSheets();
}

/** Shows the first hit in the stock tab: its section searching for its code, page 1. */
function bcOpen(hit) {
  const section = hit.kind === 'offcut' ? 'offcuts' : 'lots';
  const q = hit.kind === 'material' ? hit.code + '-' : hit.code;
  if (STOCK.section !== section) {
    STOCK.section = section;
    skUi().form = null;
  }
  const ui = skUi();
  ui.q[section] = q;
  ui.page[section] = 1;
  const v = $('v-stock');
  if (v && !v.classList.contains('hide')) skRender();
  else showTab('stock');
}

/**
 * Acts on one scan: ticks the item on the slabs screen in stock mode, else
 * opens it in the stock tab. Ignored while the stock file is not open.
 * @param {string} code
 */
function bcHandleScan(code) {
  if (!lbStock()) return;
  const c = String(code === undefined || code === null ? '' : code).trim();
  const hits = bcResolve(c);
  if (!hits.length) {
    say(withCode(TF('bc_notFound', { c }), 'bc_notFound'));
    return;
  }
  if (bcPicking() && hits.length === 1 && hits[0].kind !== 'material') {
    bcToggle(hits[0]);
    return;
  }
  // A stock tab hidden on this device stays hidden: a scan never opens it.
  if (typeof stockHidden === 'function' && stockHidden()) return;
  bcOpen(hits[0]);
  if (hits.length > 1) say(TC('bc_multi'));
}
