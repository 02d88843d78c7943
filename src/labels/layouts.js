// Label layouts and the printed sheet: three A4 grids, 50 × 30 mm labels on
// A4, and a 50 × 30 mm thermal roll. Each A4 page is its own fixed table,
// because one grid over all labels did not break between pages in the print
// engine; the page margin is 0 and the page's padding lies inside each page
// block, so the print engine has no margin to print its header and footer
// into. All label styling is by classes in one style element.

/** The five layouts, in the order the dialog lists them. */
const LB_LAYOUTS = Object.freeze(['a4_8', 'a4_12', 'a4_24', 'a4_50x30', 'thermal']);

/**
 * The A4 grids: columns × rows per page, label size (mm), page padding
 * (mm, block and inline). The thermal roll has no grid.
 */
const LB_GRID = Object.freeze({
  a4_8: Object.freeze({ cols: 2, rows: 4, w: 99, h: 67, padB: 6, padI: 6 }),
  a4_12: Object.freeze({ cols: 3, rows: 4, w: 66, h: 67, padB: 6, padI: 6 }),
  a4_24: Object.freeze({ cols: 3, rows: 8, w: 66, h: 33, padB: 6, padI: 6 }),
  a4_50x30: Object.freeze({ cols: 3, rows: 9, w: 50, h: 30, padB: 9, padI: 30 }),
});

// Per layout: label padding, text size / line height, code size.
const LB_LOOK = Object.freeze({
  a4_8: { pad: '3mm 4mm', text: '13pt', lh: 1.3, code: '22pt' },
  a4_12: { pad: '3mm 4mm', text: '11pt', lh: 1.3, code: '18pt' },
  a4_24: { pad: '3mm 4mm', text: '8.5pt', lh: 1.3, code: '13pt' },
  a4_50x30: { pad: '1.6mm 2mm', text: '7pt', lh: 1.2, code: '11pt' },
  thermal: { pad: '2mm 2.5mm', text: '7pt', lh: 1.2, code: '11pt' },
});

const lbLayoutOk = (key) => typeof key === 'string' && LB_LAYOUTS.includes(key);

/** The labels' state: the current layout, as stored at the last print. */
const LB = { layout: (() => {
  const saved = ls_get('bvpro_labels');
  return lbLayoutOk(saved) ? saved : 'a4_12';
})() };

/** A layout's paper: A4 edge to edge, or one 50 × 30 mm label a page. */
const lbPaper = (layout) => (LB_GRID[layout] ? bvPaper(210, 297) : bvPaper(50, 30));

/** The layouts drawn at 50 × 30 mm: two lines, no QR. */
const lbSmall = (layout) => layout === 'thermal' || layout === 'a4_50x30';

/**
 * The style text of a layout.
 * @param {string} layout @returns {string}
 */
function lbCss(layout) {
  const look = LB_LOOK[layout] || LB_LOOK.a4_12;
  const grid = LB_GRID[layout];
  const common = '.lbsheet{font-family:"IBM Plex Sans Arabic","Brelvano Marks",system-ui,sans-serif;color:#000;background:#fff}' +
    // A label is a column: its text gives way, the hand-writing line and the symbols never do.
    '.lb{box-sizing:border-box;overflow:hidden;display:flex;flex-direction:column;text-align:start;padding:' + look.pad +
    ';font-size:' + look.text + ';line-height:' + look.lh + '}' +
    '.lb>.lbtext,.lbrow{flex:0 1 auto;min-height:0;overflow:hidden}' +
    // Every line keeps to one line: one too long for the label ends in an ellipsis at the label's edge.
    '.lbcode,.lbln,.lbblank{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}' +
    '.lbcode{font-size:' + look.code + ';font-weight:700;letter-spacing:0.3px}' +
    '.lbrow{display:flex;align-items:flex-start;gap:2mm}.lbtext{flex:1 1 auto;min-width:0}.lbqr{flex:none;line-height:0}' +
    '.lbblank{flex:none;border-top:1px dashed #94A3B8}' +
    '.lbbar{flex:none;line-height:0}.lbbar svg{display:block;max-width:100%;height:auto}';
  if (!grid) {
    // One 50 × 30 mm page per label, no frame. A label a hair less than its
    // page: the desktop's print engine rounds the page down to whole pixels and
    // sent the last fraction of a full-height label on to a blank page.
    return bvPaperRule(lbPaper(layout)) + common +
      '.lb{width:50mm;height:calc(30mm - 1px);break-after:page;page-break-after:always}' +
      '.lb:last-child{break-after:auto;page-break-after:auto}';
  }
  return bvPaperRule(lbPaper(layout)) + common +
    '.lbpg{box-sizing:border-box;width:210mm;padding:' + grid.padB + 'mm ' + grid.padI + 'mm;break-after:page;page-break-after:always}' +
    '.lbpg:last-child{break-after:auto;page-break-after:auto}' +
    '.lbsheet table.lbtab{table-layout:fixed;border-collapse:collapse;border-spacing:0;margin:0;width:' + grid.cols * grid.w + 'mm}' +
    '.lbsheet table.lbtab tr{background:none;break-inside:avoid;page-break-inside:avoid}' +
    '.lbsheet table.lbtab td.lbcell{padding:0;border:0;background:none;vertical-align:top;width:' + grid.w + 'mm;height:' + grid.h + 'mm}' +
    '.lb{width:' + grid.w + 'mm;height:' + grid.h + 'mm;border:0.5pt dashed #64748B}' +
    '.lbblank{color:#334155}';
}

/**
 * The page structure around the label cells, with its one style element.
 * @param {string[]} cells markup of each label @param {string} layout @param {string} [extraCss]
 * @returns {string}
 */
function lbWrap(cells, layout, extraCss) {
  const dir = typeof isRTL === 'function' && isRTL() ? 'rtl' : 'ltr';
  const style = '<style>' + lbCss(layout) + (extraCss || '') + '</style>';
  const grid = LB_GRID[layout];
  if (!grid) return '<div class="lbsheet lbroll" dir="' + dir + '">' + style + cells.join('') + '</div>';
  const per = grid.cols * grid.rows;
  let pages = '';
  for (let at = 0; at < cells.length; at += per) {
    const page = cells.slice(at, at + per);
    let rows = '';
    for (let r = 0; r < page.length; r += grid.cols) {
      let tds = '';
      for (let c = 0; c < grid.cols; c++) tds += '<td class="lbcell">' + (r + c < page.length ? page[r + c] : '') + '</td>';
      rows += '<tr>' + tds + '</tr>';
    }
    pages += '<div class="lbpg"><table class="lbtab"><tbody>' + rows + '</tbody></table></div>';
  }
  return '<div class="lbsheet" dir="' + dir + '">' + style + pages + '</div>';
}

// A code prints on one line: a long one is set smaller, in steps of a tenth,
// until it fits the label (beside its QR Code when it has one). A bold
// digit or capital of the label font is taken as 0.64 of the type size wide.
function lbCodeFit(code, layout, qrMm) {
  const look = LB_LOOK[layout] || LB_LOOK.a4_12;
  const width = (LB_GRID[layout] ? LB_GRID[layout].w : 50) - 2 * parseFloat(look.pad.split(' ')[1]) - (qrMm ? qrMm + 2 : 0);
  const need = code.length * (0.64 * parseFloat(look.code) * 0.3528 + 0.08);
  const tenths = Math.floor(Math.min(1, width / need) * 10);
  return tenths >= 10 ? '' : ' class="lbfit' + Math.max(4, tenths) + '"';
}

const LB_FIT_CSS = [4, 5, 6, 7, 8, 9].map((n) => '.lbfit' + n + '{font-size:' + n * 10 + '%}').join('');

/** The unit words of a label line, as a pattern. */
const lbUnits = () => [T('lb_cm'), 'cm', 'mm'].map((u) => u.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|');

// A value with its unit, a size and a code stay whole. A value with its unit
// is isolated too: beside a Latin name in an Arabic line, "2 سم" would
// otherwise draw with the number at one end of the line and the unit at the other.
function lbKeep(text) {
  const unit = lbUnits();
  const word = '[^\\s·:]*\\d[^\\s·:]*';
  const re = new RegExp(word + '(?: ?× ?' + word + ')*(?: (?:' + unit + ')(?![^\\s·]))?', 'g');
  const withUnit = new RegExp(' (?:' + unit + ')$');
  return esc(text).replace(re, (m) => (withUnit.test(m) ? '<bdi class="lbnw">' + m + '</bdi>' : '<span class="lbnw">' + m + '</span>'));
}

// A line that ends in " · " and a value with its unit ("Calacatta Oro · 2 cm")
// keeps that end whole when the line is too long: only the text before it is
// cut. The desktop's engine sets type a little wider than the browser, so a
// line that just fits in one loses its unit to the ellipsis in the other.
function lbLine(text) {
  const m = new RegExp('^(.*\\S)( · [^\\s·]*\\d[^\\s·]* (?:' + lbUnits() + '))$').exec(text);
  if (!m) return '<div class="lbln">' + lbKeep(text) + '</div>';
  return '<div class="lbln lbsplit"><span class="lbhead">' + lbKeep(m[1]) + '</span><span class="lbtail">' + lbKeep(m[2]) + '</span></div>';
}

/**
 * The sheet markup of labels in a layout.
 * @param {object[]} labels LabelRecord list @param {string} layout @returns {string}
 */
function lbHtml(labels, layout) {
  const small = lbSmall(layout);
  const tiny = layout === 'a4_24';
  const keep = small ? 2 : tiny ? 3 : 5;
  const barH = small ? 6 : tiny ? 7 : 11;
  const qrMm = tiny ? 13 : 20;
  const cells = (labels || []).map((lab) => {
    const code = lab && lab.code !== undefined && lab.code !== null ? String(lab.code) : '';
    const scan = lbScannable(code);
    const lines = (Array.isArray(lab && lab.lines) ? lab.lines : [])
      .map((l) => (l === undefined || l === null ? '' : String(l))).filter((l) => l !== '').slice(0, keep);
    const qr = scan && !small ? bcQrSvg(code, qrMm) : '';
    const text = '<div class="lbtext"><div class="lbcode"><span dir="ltr"' + lbCodeFit(code, layout, qr ? qrMm : 0) + '>' + esc(code) +
      '</span></div>' + lines.map(lbLine).join('') + '</div>';
    let h = qr ? '<div class="lbrow">' + text + '<div class="lbqr">' + qr + '</div></div>' : text;
    if (lab && lab.blank !== undefined && lab.blank !== null && lab.blank !== '') h += '<div class="lbblank">' + esc(lab.blank) + '</div>';
    const bar = scan ? BC128.svg(code, { height: barH }) : '';
    if (bar) h += '<div class="lbbar">' + bar + '</div>';
    return '<div class="lb">' + h + '</div>';
  });
  return lbWrap(cells, layout, '.lbcode{margin-bottom:0.5mm}.lbnw{white-space:nowrap}' + LB_FIT_CSS +
    '.lbsplit{display:flex}.lbhead{flex:0 1 auto;min-width:0;overflow:hidden;text-overflow:ellipsis}.lbtail{flex:none;white-space:pre}' +
    '.lbbar{margin-top:' + (small ? '0.6mm' : '1.5mm') + '}');
}

/**
 * A whole document of the sheet, for the phone shell's print bridge.
 * @param {object[]} labels @param {string} layout @returns {string}
 */
function lbDoc(labels, layout) {
  const lang = S.lang || 'en';
  const dir = typeof isRTL === 'function' && isRTL() ? 'rtl' : 'ltr';
  return '<!DOCTYPE html><html dir="' + dir + '" lang="' + esc(lang) + '"><head><meta charset="utf-8"><title>' +
    esc(T('lb_title')) + '</title></head><body class="lbbody">' +
    '<style>.lbbody{margin:0}</style>' + lbHtml(labels, layout) + '</body></html>';
}

/**
 * Prints labels as one stand-alone sheet; the layout is stored for next time.
 * @param {object[]} labels @param {string} [layout] LB.layout by default
 */
function lbPrint(labels, layout) {
  const lay = lbLayoutOk(layout) ? layout : LB.layout;
  if (!Array.isArray(labels) || !labels.length) {
    say(T('lb_none'));
    return;
  }
  LB.layout = lay;
  ls_set('bvpro_labels', lay);
  const ref = S.order && typeof S.order.ref === 'string' ? S.order.ref.trim() : '';
  bvPrintSheet(T('lb_title') + (ref ? ' - ' + ref : ''), () => lbHtml(labels, lay), () => lbDoc(labels, lay), lbPaper(lay));
}
