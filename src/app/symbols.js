// Symbols drawn from the program's own icons. The marks the screens and
// prints use (the schedule's ❌ and ✓, the warning sign, arrows, the
// diameter sign…) have no glyph in the bundled font, and a desktop without
// an emoji font draws them as empty boxes. Each one met in the page's text is
// shown as a small inline drawing in its text's colour, with the character
// itself kept beside it unseen, so the text still reads, copies and searches
// as before. Files and workbooks keep the characters; only drawing changes.

/** Character → the drawing's inner markup (24 × 24, stroked in the text colour). */
const SYM_MARKS = Object.freeze({
  '❌': () => symInner(ico('x')),
  '✓': () => symInner(ico('check')),
  '✔': () => symInner(ico('check')),
  '✕': () => symInner(ico('x')),
  '✗': () => symInner(ico('x')),
  '✘': () => symInner(ico('x')),
  '☑': () => symInner(ico('square-check')),
  '⚠': () => symInner(ico('triangle-alert')),
  '●': () => '<circle cx="12" cy="12" r="6" fill="currentColor" stroke="none"/>',
  '⌀': () => '<circle cx="12" cy="12" r="7"/><path d="M5 19 19 5"/>',
  '←': () => symInner(ico('arrow-left')),
  '→': () => symInner(ico('arrow-right')),
  '↔': () => symInner(ico('move-horizontal')),
  '↕': () => symInner(ico('move-vertical')),
  '↳': () => symInner(ico('corner-down-right')),
  '⇄': () => symInner(ico('arrow-right-left')),
  '≈': () => symInner(ico('equal-approximately')),
  '≥': () => '<path d="M6 4l12 5.5L6 15"/><path d="M6 20h12"/>',
  '√': () => symInner(ico('radical')),
  '✱': () => symInner(ico('asterisk')),
  '✳': () => symInner(ico('asterisk')),
});

// The red cross of "not in the section" stays red and bold wherever it stands.
// Every part stays inline: a block inside would break the text's lines when read.
const SYM_CSS = '.bv-sym{pointer-events:none}' +
  '.bv-sym>svg{display:inline-block;width:1em;height:1em;vertical-align:-0.14em;overflow:visible}' +
  '.bv-sym-t{display:inline-block;width:0;height:0;overflow:hidden}' +
  '.bv-sym[data-sym="❌"]{color:#DC2626}.bv-sym[data-sym="❌"]>svg{stroke-width:3}';

const SYM_ANY = new RegExp('[' + Object.keys(SYM_MARKS).join('') + ']');
// A following emoji presentation selector belongs to the mark.
const SYM_EACH = new RegExp('([' + Object.keys(SYM_MARKS).join('') + '])\\uFE0F?', 'g');
// Text the page cannot hold markup in, or that the user types.
const SYM_SKIP = new Set(['SCRIPT', 'STYLE', 'TEXTAREA', 'OPTION', 'OPTGROUP', 'SELECT', 'TITLE', 'INPUT', 'CODE', 'PRE']);
const SYM_XHTML = 'http://www.w3.org/1999/xhtml';

let SYM_WATCH = null;

function symInner(svg) {
  const m = /^<svg[^>]*>([\s\S]*)<\/svg>$/.exec(svg);
  return m ? m[1] : '';
}

/**
 * The markup that draws one symbol: the drawing, and the character unseen.
 * @param {string} ch one of the symbols @returns {string}
 */
function symMark(ch) {
  const mark = Object.prototype.hasOwnProperty.call(SYM_MARKS, ch) ? SYM_MARKS[ch]() : '';
  return '<span class="bv-sym" data-sym="' + esc(ch) + '"><svg viewBox="0 0 24 24" fill="none" stroke="currentColor" ' +
    'stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">' + mark + '</svg>' +
    '<span class="bv-sym-t">' + esc(ch) + '</span></span>';
}

// A text node the marks may replace: in page markup, outside fields, code and drawings.
function symFree(node) {
  for (let el = node.parentNode; el && el.nodeType === 1; el = el.parentNode) {
    if (el.namespaceURI !== SYM_XHTML || SYM_SKIP.has(el.tagName) || el.isContentEditable) return false;
    if (el.classList.contains('bv-sym')) return false;
  }
  return true;
}

function symText(node) {
  const doc = node.ownerDocument;
  const text = node.data;
  const box = doc.createElement('span');
  let html = '';
  let last = 0;
  for (const m of text.matchAll(SYM_EACH)) {
    html += esc(text.slice(last, m.index)) + symMark(m[1]);
    last = m.index + m[0].length;
  }
  box.innerHTML = html + esc(text.slice(last));
  const frag = doc.createDocumentFragment();
  while (box.firstChild) frag.appendChild(box.firstChild);
  node.parentNode.replaceChild(frag, node);
}

/**
 * Draws every symbol in the text under `root` (an element, a text node or a
 * document) with the program's own marks.
 * @param {Node} root
 */
function symDraw(root) {
  if (!root) return;
  if (root.nodeType === 3) {
    if (root.parentNode && SYM_ANY.test(root.data) && symFree(root)) symText(root);
    return;
  }
  if (root.nodeType !== 1 && root.nodeType !== 9 && root.nodeType !== 11) return;
  if (!SYM_ANY.test(root.textContent || '')) return;
  const doc = root.nodeType === 9 ? root : root.ownerDocument;
  const walk = doc.createTreeWalker(root, 4);
  const found = [];
  for (let n = walk.nextNode(); n; n = walk.nextNode()) if (SYM_ANY.test(n.data) && symFree(n)) found.push(n);
  for (const n of found) symText(n);
}

/**
 * A whole document (a print sheet for the phone's print bridge) with its
 * symbols drawn and the marks' style in its head.
 * @param {string} html @returns {string}
 */
function symDoc(html) {
  if (typeof DOMParser === 'undefined' || !SYM_ANY.test(html)) return html;
  const doc = new DOMParser().parseFromString(html, 'text/html');
  symDraw(doc.body);
  const style = doc.createElement('style');
  style.textContent = SYM_CSS;
  doc.head.appendChild(style);
  return '<!DOCTYPE html>' + doc.documentElement.outerHTML;
}

/** From now on every symbol the page shows is drawn with the program's marks. */
function symWatch() {
  if (SYM_WATCH || typeof MutationObserver === 'undefined' || typeof document === 'undefined') return;
  const style = document.createElement('style');
  style.id = 'bvSymCss';
  style.textContent = SYM_CSS;
  document.head.appendChild(style);
  SYM_WATCH = new MutationObserver((records) => {
    for (const r of records) {
      if (r.type === 'characterData') symDraw(r.target);
      else for (const n of r.addedNodes) symDraw(n);
    }
  });
  SYM_WATCH.observe(document.documentElement, { childList: true, subtree: true, characterData: true });
  symDraw(document.body);
}
