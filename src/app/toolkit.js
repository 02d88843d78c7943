// Page toolkit: elements, escaping, fields, numbers, icons, colours, printing, tabs.
// Screens build markup as text; everything here is the shared vocabulary for it.

/** The twelve piece colours; a piece keeps its colour in every drawing and print. */
const PAL = ['#5EA8C9', '#C98F5E', '#8FA35E', '#A35E8F', '#5EC9A8', '#C95E5E',
  '#7A8FC9', '#C9B45E', '#5E7AC9', '#9C5EC9', '#C9A85E', '#5EC97A'];

/** The page title saved while a print is pending (null when none). */
let BV_TITLE0 = null;

/** @param {string} id @returns {HTMLElement|null} */
function $(id) {
  return typeof document === 'undefined' ? null : document.getElementById(id);
}

/**
 * A coded error for screens. An empty code means the text is already a
 * finished message for the workshop.
 * @param {string} code @param {string} [text] @returns {Error}
 */
function bvErr(code, text) {
  const e = new Error(text === undefined || text === null || text === '' ? code : text);
  e.code = code;
  return e;
}

/**
 * The code of anything thrown: its `code`, else a leading "E_…" of its
 * message (digits included: "E_UTF8: …" is E_UTF8).
 * @param {any} e @returns {string}
 */
function bvErrCode(e) {
  if (e && typeof e.code === 'string' && e.code) return e.code;
  const m = e && typeof e.message === 'string' ? /^E_[A-Z0-9_]+/.exec(e.message) : null;
  return m ? m[0] : '';
}

/** Text of an error for the error box: its stack when it has one, with the message. */
function bvErrText(e) {
  const msg = e && e.message !== undefined ? String(e.message) : String(e);
  const stack = e && e.stack ? String(e.stack) : '';
  if (!stack) return msg;
  return stack.indexOf(msg) >= 0 ? stack : msg + '\n' + stack;
}

/**
 * Runs a drawing that must never stop the action around it: a failure is
 * logged and shown in the error box, and nothing is returned.
 * @template T @param {() => T} f @returns {T|undefined}
 */
function bvQuiet(f) {
  try {
    return f();
  } catch (e) {
    try { console.error(e); } catch (e2) { /* no console */ }
    try {
      if (typeof window !== 'undefined' && typeof window.__showErr === 'function') window.__showErr(bvErrText(e), e);
    } catch (e3) { /* the box itself failed; the console has it */ }
    return undefined;
  }
}

/**
 * A pure module from the window namespace; a missing one is a fault of the build.
 * @param {string} name @returns {any}
 */
function bvModule(name) {
  const ns = typeof window !== 'undefined' ? window.Brelvano : undefined;
  if (!ns || !ns[name]) throw bvErr('E_MODULE', 'Brelvano.' + name + ' is not loaded');
  return ns[name];
}
/** The stock core module. */
function STK() { return bvModule('Stock'); }
/** The orders core module. */
function OM() { return bvModule('Orders'); }
/** The spreadsheet module. */
function XL() { return bvModule('Xlsx'); }
/** The old sealed-copy reader. */
function SC() { return bvModule('StockCrypt'); }
/** The schedule import module. */
function OI() { return bvModule('OrdersImport'); }
/** The manager summary module. */
function MGS() { return bvModule('MgrSync'); }

const ESC_MAP = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/**
 * The one escaper: every user or file text placed into markup passes here.
 * @param {any} value @returns {string}
 */
function esc(value) {
  if (value === null || value === undefined) return '';
  return String(value).replace(/[&<>"']/g, (c) => ESC_MAP[c]);
}

// A name, code or file name typed without a space can be longer than any
// cell is wide: such a run may break anywhere, inside its own cell, so the
// table keeps its columns in view and a print its type size. Shorter words,
// Arabic ones above all, still break only at spaces, never into letters.
const BV_LONG_RUN = 16;

/**
 * Escaped like `esc`; a run of `BV_LONG_RUN` characters or more without a
 * space may break anywhere (class `bv-long`).
 * @param {any} value @returns {string}
 */
function escWrap(value) {
  if (value === null || value === undefined) return '';
  return String(value).split(/(\s+)/).map((part, i) => (i % 2 === 0 && [...part].length >= BV_LONG_RUN
    ? '<span class="bv-long">' + esc(part) + '</span>' : esc(part))).join('');
}

/** Extra attribute text with min-height:44px merged into its own style, or added. */
function bvTapAttrs(extra) {
  const x = extra ? String(extra) : '';
  const re = /\bstyle\s*=\s*"/i;
  if (re.test(x)) return ' ' + x.replace(re, (m) => m + 'min-height:44px;');
  return (x ? ' ' + x : '') + ' style="min-height:44px"';
}

/**
 * A button of type "button"; `label` is markup (escape user text first).
 * @param {string} [id] @param {string} label @param {string} [cls] @param {string} [extra] raw attributes
 */
function fieldBtn(id, label, cls, extra) {
  return '<button type="button"' + (id ? ' id="' + esc(id) + '"' : '') + (cls ? ' class="' + esc(cls) + '"' : '') +
    (extra ? ' ' + extra : '') + '>' + (label == null ? '' : label) + '</button>';
}

/**
 * An input at touch size with the escaped value.
 * @param {string} [id] @param {string} [type] @param {any} value @param {string} [extra] raw attributes
 */
function fieldIn(id, type, value, extra) {
  const t = type || 'text';
  return '<input' + (id ? ' id="' + esc(id) + '"' : '') + ' type="' + esc(t) + '" value="' + esc(value) + '"' +
    (t === 'number' ? ' inputmode="decimal" step="any"' : '') + bvTapAttrs(extra) + '>';
}

/**
 * A select at touch size from [value, label] pairs; the option equal to
 * `current` as text is selected.
 * @param {string} [id] @param {Array<[any, any]>} options @param {any} current @param {string} [extra]
 */
function fieldSel(id, options, current, extra) {
  const cur = current === null || current === undefined ? null : String(current);
  const opts = (options || []).map(([v, l]) => '<option value="' + esc(v) + '"' +
    (cur !== null && String(v) === cur ? ' selected' : '') + '>' + esc(l) + '</option>').join('');
  return '<select' + (id ? ' id="' + esc(id) + '"' : '') + bvTapAttrs(extra) + '>' + opts + '</select>';
}

/**
 * A checkbox row; `label` is markup (escape user text first).
 * @param {string} [id] @param {boolean} checked @param {string} label
 */
function fieldChk(id, checked, label) {
  return '<label style="display:flex;align-items:center;gap:8px;min-height:44px"><input type="checkbox"' +
    (id ? ' id="' + esc(id) + '"' : '') + (checked ? ' checked' : '') + '> ' + (label == null ? '' : label) + '</label>';
}

/** A checkbox's state, another field's value, or "" when the element does not exist. */
function fieldV(id) {
  const el = $(id);
  if (!el) return '';
  return el.type === 'checkbox' ? el.checked : el.value;
}

/**
 * A labelled field block; `label` is markup (escape user text first).
 * @param {string} label @param {string} content
 */
function fld(label, content) {
  return '<div class="fld"><label>' + (label == null ? '' : label) + '</label>' + (content == null ? '' : content) + '</div>';
}

/** @param {any} id @returns {string} the piece colour of an id */
function colorFor(id) {
  const s = String(id);
  let h = 0;
  for (let i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) % 9973;
  return PAL[h % 12];
}

/** The leading decimal number of a value's text ("12abc" gives 12), or 0. */
function num(value) {
  const n = parseFloat(String(value));
  return Number.isFinite(n) ? n : 0;
}

/** Text typed on Arabic or Persian keyboards, in Western digits with a "." decimal mark. */
function latinNum(value) {
  if (value === null || value === undefined) return '';
  return String(value)
    .replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660))
    .replace(/[\u06F0-\u06F9]/g, (d) => String(d.charCodeAt(0) - 0x06F0))
    .replace(/\u066C/g, '')
    .replace(/[\u066B,]/g, '.')
    .trim();
}

/** A stored time as local "YYYY-MM-DD HH:MM"; "" when empty; unreadable text comes back as it is. */
function bvTime(iso) {
  if (iso === null || iso === undefined || iso === '') return '';
  const d = new Date(iso);
  if (isNaN(d.getTime())) return String(iso);
  const p = (n) => String(n).padStart(2, '0');
  return d.getFullYear() + '-' + p(d.getMonth() + 1) + '-' + p(d.getDate()) + ' ' + p(d.getHours()) + ':' + p(d.getMinutes());
}

// Sizes, signed numbers, codes, dates and times read left to right in both
// languages: in Arabic text "300×180" would otherwise draw as 180×300 and "+2"
// as 2+. Each is isolated, so neither it nor the text around it reorders.

/** A value as one isolated left-to-right unit in markup (escaped here). @param {any} value @returns {string} */
function ltr(value) {
  return '<bdi dir="ltr">' + esc(value) + '</bdi>';
}

/** `ltr` for a code or name typed by the shop, whose long run may break (`escWrap`). @param {any} value @returns {string} */
function ltrWrap(value) {
  return '<bdi dir="ltr">' + escWrap(value) + '</bdi>';
}

/**
 * The same for plain texts (message boxes, tooltips, label lines): LRI … PDI
 * in a right-to-left interface. A left-to-right one reads them in order
 * without, so its texts stay free of invisible marks.
 * @param {any} value @returns {string}
 */
function ltrT(value) {
  const text = value === null || value === undefined ? '' : String(value);
  if (typeof isRTL === 'function' && !isRTL()) return text;
  return '\u2066' + text + '\u2069';
}

// The workshop's icon set by meaning, as Lucide names: down arrow-down, image image,
// eye eye, eye struck through eye-off, bin trash-2, pencil pencil, printer printer,
// document file-text, save save, play play, stop square, warning triangle-alert,
// done circle-check, grid grid-3x3, paste clipboard-paste, eraser eraser, user user,
// key key, log out log-out, slab with cuts panels-top-left, lock lock, unlock lock-open,
// sliders sliders-horizontal, cross x, layers layers, copy copy, chat message-circle,
// minus minus, plus plus, fit scan, upload upload.
/**
 * An inline stroke icon by its Lucide name (the build inlines every name
 * written literally in an ico call); nothing inside for an unknown name.
 * @param {string} name @param {number} [size] pixels
 */
function ico(name, size) {
  const table = typeof BV_ICONS !== 'undefined' ? BV_ICONS : {};
  const inner = Object.prototype.hasOwnProperty.call(table, name) ? table[name] : '';
  return '<svg class="ico" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" ' +
    'stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"' +
    (size ? ' style="width:' + num(size) + 'px;height:' + num(size) + 'px"' : '') + '>' + inner + '</svg>';
}

const SV_VARS = [
  ['bg', '--sv-bg', '#F8FAFC'], ['free', '--sv-free', '#F1F5F9'], ['freeS', '--sv-freeS', '#94A3B8'],
  ['hatch', '--sv-hatch', '#CBD5E1'], ['wasteS', '--sv-wasteS', '#B91C1C'], ['wasteT', '--sv-wasteT', '#B91C1C'],
  ['good', '--sv-good', '#ECFDF5'], ['goodS', '--sv-goodS', '#059669'], ['goodT', '--sv-goodT', '#065F46'],
  ['off', '--sv-off', '#E0F2FE'], ['offS', '--sv-offS', '#0284C7'], ['offT', '--sv-offT', '#075985'],
  ['def', '--sv-def', '#FEE2E2'], ['defS', '--sv-defS', '#B91C1C'], ['ink', '--sv-ink', '#0F172A'],
  ['edge', '--sv-edge', '#334155'], ['kerf', '--sv-kerf', '#94A3B8'], ['acc', '--acc', '#059669'],
];

/** The drawing colours, read from the style sheet at call time. */
function svgTheme() {
  let cs = null;
  try {
    if (typeof document !== 'undefined' && typeof getComputedStyle === 'function') cs = getComputedStyle(document.documentElement);
  } catch (e) { cs = null; }
  const out = {};
  for (const [key, v, fallback] of SV_VARS) {
    const got = cs ? String(cs.getPropertyValue(v) || '').trim() : '';
    out[key] = got || fallback;
  }
  return out;
}

/**
 * A sheet's paper in mm: width and height as it lies (landscape wider than
 * high), margins top, right, bottom, left.
 * @typedef {{width: number, height: number, margin: number[]}} BvPaper
 */

/** @param {number} width @param {number} height @param {number} [margin] @returns {BvPaper} */
const bvPaper = (width, height, margin = 0) => Object.freeze({ width, height, margin: Object.freeze([margin, margin, margin, margin]) });

/** The print rule of a sheet's paper. @param {BvPaper} p @returns {string} */
function bvPaperRule(p) {
  // bvPaper's margins are even.
  return '@page{size:' + p.width + 'mm ' + p.height + 'mm;margin:' + (p.margin[0] ? p.margin[0] + 'mm' : '0') + '}';
}

/**
 * Prints the page with `name` as its title (the name "save as PDF" offers).
 * The desktop's print engine takes its paper from the print box, not from
 * the sheet's print rule: `paper` goes to the box first.
 * @param {string} name @param {BvPaper} [paper] @returns {boolean} false when the print call failed
 */
function bvPrintTitled(name, paper) {
  if (BV_TITLE0 === null) BV_TITLE0 = document.title;
  document.title = name || BV_TITLE0;
  let done = false;
  let timer = null;
  const restore = () => {
    if (done) return;
    done = true;
    clearTimeout(timer);
    window.removeEventListener('afterprint', restore);
    if (BV_TITLE0 !== null) {
      document.title = BV_TITLE0;
      BV_TITLE0 = null;
    }
  };
  window.addEventListener('afterprint', restore);
  timer = setTimeout(restore, 60000);
  const go = () => {
    try {
      window.print();
    } catch (e) {
      restore();
      return false;
    }
    return true;
  };
  const host = bvHost();
  if (paper && host && host.print) {
    // A host that cannot take the paper still prints, on the box's own.
    host.print.paper(paper).catch(() => null).then(go);
    return true;
  }
  return go();
}

/** The text of the page's style sheets, its font faces among them. */
function bvPageCss() {
  return [...document.querySelectorAll('style')].map((s) => s.textContent).join('\n');
}

// The marks' font faces as the page's style sheets declare them.
const BV_MARK_FACE = /@font-face\{font-family:'Brelvano Marks';[^}]*\}/g;

/** Whether the text holds a character of a face's unicode-range ("U+2190,U+2194-2195,…"). */
function bvInRange(text, face) {
  const m = /unicode-range:([^;}]*)/.exec(face);
  const ranges = m ? m[1].split(',').map((r) => r.trim().slice(2).split('-').map((h) => parseInt(h, 16))) : [];
  for (const ch of text) {
    const c = ch.codePointAt(0);
    if (c > 127 && ranges.some(([lo, hi]) => c >= lo && c <= (hi === undefined ? lo : hi))) return true;
  }
  return false;
}

/**
 * A whole document with the marks' font faces in its head when it shows a
 * mark, so its ❌ ✓ ⚠ draw on a device that has no font for them.
 * @param {string} doc @returns {string}
 */
function bvWithMarks(doc) {
  if (typeof document === 'undefined' || doc.includes("font-family:'Brelvano Marks'")) return doc;
  let faces = '';
  for (const m of bvPageCss().matchAll(BV_MARK_FACE)) faces += m[0];
  if (!faces || !bvInRange(doc, faces)) return doc;
  const at = doc.indexOf('</head>');
  const style = '<style>' + faces + '</style>';
  return at < 0 ? style + doc : doc.slice(0, at) + style + doc.slice(at);
}

/**
 * Prints one stand-alone sheet instead of the page.
 * @param {string} title @param {() => string} sheet markup for desktop and browser
 * @param {() => string} page a whole document for the phone shell
 * @param {BvPaper} [paper] the sheet's paper, as its print rule names it
 */
function bvPrintSheet(title, sheet, page, paper) {
  if (envKind() === 'cap') {
    const doc = bvWithMarks(page());
    const bridge = window.BrelvanoPrint;
    if (bridge && typeof bridge.print === 'function') {
      try {
        bridge.print(doc, title);
        return;
      } catch (e) { /* no print: keep the sheet as a file instead */ }
    }
    download(title + '.html', doc, 'text/html');
    return;
  }
  const html = sheet();
  document.querySelectorAll('#qprint').forEach((el) => el.remove());
  const el = document.createElement('div');
  el.id = 'qprint';
  el.innerHTML = html;
  document.body.appendChild(el);
  document.body.classList.add('printing-quote');
  let done = false;
  let timer = null;
  const clean = () => {
    if (done) return;
    done = true;
    clearTimeout(timer);
    window.removeEventListener('afterprint', clean);
    el.remove();
    // An older sheet's late clean-up must never expose the page under a newer sheet.
    if (!document.getElementById('qprint')) document.body.classList.remove('printing-quote');
  };
  window.addEventListener('afterprint', clean);
  timer = setTimeout(clean, 60000);
  setTimeout(() => {
    // A newer sheet took this one's place: printing now would print the newer
    // sheet under this title, and its end would clear the newer one too early.
    if (!el.isConnected) {
      clean();
      return;
    }
    let ok = false;
    try { ok = bvPrintTitled(title, paper); } catch (e) { ok = false; }
    if (!ok) clean();
  }, 60);
}

/** The eight views, in tab order. */
const BV_VIEWS = ['pieces', 'sheets', 'pricing', 'quote', 'stock', 'orders', 'settings', 'result'];

/** Opens a tab: marks its button, shows its view and redraws what must be current. */
function bvTabOpen(name) {
  // The result's drawings read the colours before the views change: read
  // after, they would make the page style the old result there and then.
  if (name === 'result' && typeof drawsWithTheme === 'function') drawsWithTheme(() => bvTabOpenBase(name));
  else bvTabOpenBase(name);
}

function bvTabOpenBase(name) {
  if (typeof bvDrawHeld === 'function') bvDrawHeld();
  document.querySelectorAll('.tab').forEach((b) => b.classList.toggle('on', b.getAttribute('data-t') === name));
  for (const v of BV_VIEWS) {
    const el = $('v-' + v);
    if (el) el.classList.toggle('hide', v !== name);
  }
  if (name === 'quote' && typeof renderQuote === 'function') bvQuiet(renderQuote);
  const wrap = document.querySelector('.wrap');
  if (wrap) wrap.classList.toggle('wide', name === 'stock' || name === 'orders');
  if (name === 'stock' && typeof STOCK !== 'undefined' && STOCK && STOCK.status === 'ok' &&
    typeof stockRender === 'function') bvQuiet(stockRender);
  if (name === 'orders' && typeof ordRenderIfVisible === 'function') bvQuiet(ordRenderIfVisible);
  if (name === 'pieces' && typeof renderPieces === 'function') bvQuiet(renderPieces);
  // Not quiet on purpose: a fault in the price output reaches the error trap.
  if (name === 'pricing' && typeof priceOut === 'function') priceOut();
  if (name === 'result' && typeof RESULT !== 'undefined' && RESULT && typeof renderResult === 'function') renderResult();
}

/** Acts exactly as a click on that tab's button. @param {string} name */
function showTab(name) {
  const btn = document.querySelector('.tab[data-t="' + String(name).replace(/["\\]/g, '') + '"]');
  if (btn) btn.click();
}

// Tab handlers are bound once, when the script loads (the shell is already in place).
if (typeof document !== 'undefined' && document.querySelectorAll) {
  document.querySelectorAll('.tab').forEach((b) => {
    b.addEventListener('click', () => bvTabOpen(b.getAttribute('data-t')));
  });
}
