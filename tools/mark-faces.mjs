// The marks' own font face. The bundled text font has none of the marks the
// screens and prints use (the schedule's ❌ and ✓, the warning sign, arrows,
// ≥, the diameter sign…), and a desktop without an emoji font would draw
// them as empty boxes. One small face, cut at build time from DejaVu Sans
// (Debian) and, for the cross alone, the monochrome Noto Emoji (npm), is
// declared for exactly these characters and stands in the font lists after
// the text font, so the browser's own fallback draws the marks and they stay
// text for copying, finding, reading aloud and mirroring.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { fontTool } from './font-tool.mjs';

/** Every mark the page and its prints use; the face holds these and nothing else. */
export const MARKS = '❌✓✔✕✗✘☑⚠●⌀←→↔↕↳⇄≈≥√✱✳';
export const MARKS_FAMILY = 'Brelvano Marks';

const DEJAVU = '/usr/share/fonts/truetype/dejavu';
const EMOJI = 'node_modules/@fontsource/noto-emoji/files';
const CROSS = '❌';
// In a right-to-left line ≥ is drawn as its mirror image, the glyph of ≤,
// and a browser takes that glyph only from a face whose range declares ≤:
// so the face holds ≤ and its range names it beside the marks.
const MIRRORS = '≤';

// weight → [DejaVu file, Noto Emoji file]
const SOURCES = {
  400: ['DejaVuSans.ttf', 'noto-emoji-2-400-normal.woff2'],
  700: ['DejaVuSans-Bold.ttf', 'noto-emoji-2-700-normal.woff2'],
};

/** The unicode-range of a set of characters: sorted, neighbours joined. */
export function unicodeRange(chars) {
  const cps = [...new Set([...chars].map((c) => c.codePointAt(0)))].sort((a, b) => a - b);
  const hex = (n) => n.toString(16).toUpperCase().padStart(4, '0');
  const out = [];
  for (let i = 0; i < cps.length; i++) {
    let j = i;
    while (j + 1 < cps.length && cps[j + 1] === cps[j] + 1) j++;
    out.push('U+' + hex(cps[i]) + (j > i ? '-' + hex(cps[j]) : ''));
    i = j;
  }
  return out.join(',');
}

/** The WOFF2 bytes of one weight. */
function cutWeight(root, weight) {
  const [dejavu, emoji] = SOURCES[weight];
  const files = [join(DEJAVU, dejavu), join(root, EMOJI, emoji)];
  for (const f of files) if (!existsSync(f)) throw new Error(`mark face: ${f} is missing (run tools/setup.sh)`);
  const rest = [...MARKS].filter((c) => c !== CROSS).join('') + MIRRORS;
  return fontTool('mark face', 'mark-face.py', [files[0], rest, files[1], CROSS]);
}

const cache = new Map();

/**
 * @font-face rules of the marks' face (weights 400 and 700) as data, for a
 * style sheet. "swap": text is never held back for the face, and a data
 * face is only decoded once a mark is on screen.
 * @param {string} root the checkout @returns {string}
 */
export function markFaces(root) {
  if (!cache.has(root)) {
    const range = unicodeRange(MARKS + MIRRORS);
    const rules = Object.keys(SOURCES).map((w) => `@font-face{font-family:'${MARKS_FAMILY}';font-style:normal;font-display:swap;` +
      `font-weight:${w};src:url(data:font/woff2;base64,${cutWeight(root, w).toString('base64')}) format('woff2');unicode-range:${range}}`);
    cache.set(root, rules.join('\n'));
  }
  return cache.get(root);
}
