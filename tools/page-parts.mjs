// Pieces of the page build that are computed from the project's own files
// and npm packages: the build constants, the icon table, the embedded fonts,
// and the script digests of the content policy.
import { createHash } from 'node:crypto';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { markFaces } from './mark-faces.mjs';
import { arabicFace } from './arabic-face.mjs';

const FONT_DIR = 'node_modules/@fontsource/ibm-plex-sans-arabic';
const ICON_DIR = 'node_modules/lucide-static/icons';

/** 'sha256-…' source of one inline script's exact UTF-8 text. */
export function scriptDigest(text) {
  return "'sha256-" + createHash('sha256').update(text, 'utf8').digest('base64') + "'";
}

/** The inline scripts of an HTML document, in document order. */
export function inlineScripts(html) {
  const out = [];
  const re = /<script>([\s\S]*?)<\/script>/g;
  let m;
  while ((m = re.exec(html))) out.push(m[1]);
  return out;
}

/**
 * @font-face rules for weights 400/600/700, Arabic and Latin subsets, as
 * data (the Arabic ones with their marks set for the desktop window), and
 * the marks' face after them.
 */
export function fontFaces(root) {
  const rules = [];
  for (const weight of [400, 600, 700]) {
    const css = readFileSync(join(root, FONT_DIR, `${weight}.css`), 'utf8');
    for (const subset of ['arabic', 'latin']) {
      const name = `ibm-plex-sans-arabic-${subset}-${weight}-normal`;
      const block = css.split('/* ').find((b) => b.startsWith(name + ' */'));
      if (!block) throw new Error(`font block ${name} missing`);
      const range = /unicode-range:\s*([^;]+);/.exec(block)[1];
      const file = join(root, FONT_DIR, 'files', name + '.woff2');
      const data = (subset === 'arabic' ? arabicFace(file) : readFileSync(file)).toString('base64');
      rules.push(`@font-face{font-family:'IBM Plex Sans Arabic';font-style:normal;font-display:swap;` +
        `font-weight:${weight};src:url(data:font/woff2;base64,${data}) format('woff2');unicode-range:${range}}`);
    }
  }
  rules.push(markFaces(root));
  return rules.join('\n');
}

/** Icon names the page asks for with ico('name') or ico("name"). */
export function iconNamesIn(text) {
  const names = new Set();
  const re = /\bico\(\s*['"]([a-z0-9-]+)['"]/g;
  let m;
  while ((m = re.exec(text))) names.add(m[1]);
  return [...names].sort();
}

/** {name: inner markup} for the used Lucide icons (license comment dropped). */
export function iconTable(root, names) {
  const table = {};
  for (const name of names) {
    const file = join(root, ICON_DIR, name + '.svg');
    if (!existsSync(file)) throw new Error(`icon "${name}" is not in lucide-static`);
    const svg = readFileSync(file, 'utf8');
    const inner = /<svg[^>]*>([\s\S]*)<\/svg>/.exec(svg)[1];
    table[name] = inner.replace(/\s*\n\s*/g, '').trim();
  }
  return table;
}
