// Arabic marks against their letters, read from screenshots: each letter
// form is drawn bare and, a fixed distance below, with one mark, so that the
// ink the mark adds can be told from the letter's. The same sheets serve the
// Chromium page and the desktop window.

const TATWEEL = '\u0640';
const FATHA = '\u064E', DAMMA = '\u064F', KASRA = '\u0650', FATHATAN = '\u064B';

// Letters whose hamza, dots or stem reach up or down to where a mark goes.
// Letters that join on both sides are drawn in their four forms, the rest
// alone and at a word's end.
const JOINING = ['ئ', 'ب', 'ت', 'ث', 'ن', 'ي', 'ج', 'خ', 'ف', 'ق', 'ش', 'ض', 'ظ', 'غ'];
const RIGHT_ONLY = ['أ', 'إ', 'لأ', 'لإ', 'ؤ', 'ز', 'ذ', 'ة'];
const ALEF_FORMS = new Set(['أ', 'إ', 'لأ', 'لإ']);

/** [before, after] the letter for each of its forms. */
function forms(letter) {
  const ends = [['', ''], [TATWEEL, '']];
  return JOINING.includes(letter) ? [...ends, ['', TATWEEL], [TATWEEL, TATWEEL]] : ends;
}

/** {bare, marked, name} for every letter form with each mark it can take. */
export const MARK_CASES = [...RIGHT_ONLY, ...JOINING].flatMap((letter) => {
  const marks = [FATHA, DAMMA, KASRA, ...(ALEF_FORMS.has(letter) ? [FATHATAN] : [])];
  return forms(letter).flatMap(([a, b]) => marks.map((m) => ({
    bare: a + letter + b, marked: a + letter + m + b, name: `${a}${letter}${m}${b} (U+${m.codePointAt(0).toString(16).toUpperCase()})`,
  })));
});

/** Font size of the drawings, px: large enough that a pixel is 1/96 em. */
export const MARK_PX = 96;
const CELL_W = 2 * MARK_PX;
// One drawing's height; the marked one sits this far below the bare one.
const HALF_H = 2 * MARK_PX;

/**
 * The cases laid out on sheets of `width` × `height` px, in weight `weight`:
 * [{html, cells: [{name, box: [x, y, w, h]}]}]; a box is the bare drawing's,
 * the marked one is HALF_H below it.
 */
export function markSheets(cases, { width, height, weight }) {
  const cols = Math.floor(width / CELL_W);
  const rows = Math.floor(height / (2 * HALF_H));
  const sheets = [];
  for (let at = 0; at < cases.length; at += cols * rows) {
    const cells = [];
    const spans = [];
    cases.slice(at, at + cols * rows).forEach((c, i) => {
      const right = (i % cols) * CELL_W;
      const top = Math.floor(i / cols) * 2 * HALF_H;
      cells.push({ name: `${c.name} ${weight}`, box: [width - right - CELL_W, top, CELL_W, HALF_H] });
      for (const [text, y] of [[c.bare, top], [c.marked, top + HALF_H]]) {
        spans.push(`<span style="position:absolute;right:${right + MARK_PX / 2}px;top:${y}px">${text}</span>`);
      }
    });
    const html = `<div id="markSheet" dir="rtl" style="position:fixed;left:0;top:0;width:${width}px;height:${height}px;z-index:2147483647;` +
      `background:#fff;color:#000;font-size:${MARK_PX}px;font-weight:${weight};line-height:${HALF_H}px;white-space:nowrap">` +
      spans.join('') + '</div>';
    sheets.push({ html, cells });
  }
  return sheets;
}

const light = ([r, g, b]) => (r + g + b) / 3;
// Any visible ink of the letter; the mark's own ink where the letter has none.
const LETTER_INK = 224, MARK_INK = 128, NO_INK = 240;

/**
 * What is wrong with one cell of a sheet's screenshot, or '' when the mark is
 * drawn, the letter stays where it was drawn bare, and at least `clear` px of
 * paper part every pixel of the mark from the letter (3 px at this size is
 * less than the font itself leaves anywhere).
 */
export function markFault(png, [x0, y0, w, h], clear = 3) {
  const at = (x, y) => light(png.px(x, y));
  const letter = new Uint8Array(w * h);
  const mark = [];
  let moved = 0, drawn = 0;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const bare = at(x0 + x, y0 + y), marked = at(x0 + x, y0 + h + y);
      if (bare < LETTER_INK) letter[y * w + x] = 1;
      if (bare < MARK_INK) drawn++;
      if (bare < MARK_INK && marked > LETTER_INK) moved++;
      if (marked < MARK_INK && bare > NO_INK) mark.push([x, y]);
    }
  }
  // A few pixels may change where the font redraws the letter's dots to make room.
  if (moved > drawn / 20) return `the letter moves when its mark is added (${moved} of ${drawn} px)`;
  if (mark.length < MARK_PX / 2) return `the mark is not drawn (${mark.length} px)`;
  const near = nearest(letter, w, h, mark, clear);
  return near < clear ? `the mark's ink is ${near} px from the letter's` : '';
}

/** The least chessboard distance from a mark pixel to a letter pixel, counting up to `limit`. */
function nearest(letter, w, h, mark, limit) {
  let best = limit;
  for (const [x, y] of mark) {
    for (let dy = -best; dy <= best; dy++) {
      for (let dx = -best; dx <= best; dx++) {
        const d = Math.max(Math.abs(dx), Math.abs(dy));
        const xx = x + dx, yy = y + dy;
        if (d < best && xx >= 0 && yy >= 0 && xx < w && yy < h && letter[yy * w + xx]) best = d;
      }
    }
  }
  return best;
}

/** "name: fault" for each cell of a sheet's screenshot that has one. */
export function sheetFaults(png, sheet) {
  return sheet.cells.map((c) => [c.name, markFault(png, c.box)]).filter(([, f]) => f).map(([name, f]) => `${name}: ${f}`);
}

/** Size of a sheet, px: two rows of cells, within the window and the page tests' view. */
export const MARK_SHEET = { width: 1280, height: 4 * HALF_H };
