// The main script's files as the browser gets them: without comments and
// spaces, so less is read at every start. Every name stays as written, so an
// error's message and stack name what the source names (a local's short name
// would say nothing to support), and so does the order of everything:
// nothing is inlined, moved or dropped.
import { transformSync, buildSync } from 'esbuild';
import { decode } from '@jridgewell/sourcemap-codec';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

const STRICT = '"use strict";';

/**
 * One file of the main script, minified. The file is read as strict code,
 * as it runs inside the joined script: a function declared in a block then
 * stays in its block (sloppy code would also make it a global).
 * Throws on a file that is not a script.
 */
export function minScript(text) {
  return minScriptMapped(text).code;
}

/**
 * minScript's code and, for each of its lines, the decoded map segments
 * [column, 0, source line, source column] into `text` (all counted from 0).
 * @param {string} text @returns {{code: string, lines: number[][][]}}
 */
export function minScriptMapped(text) {
  const r = transformSync(STRICT + '\n' + text, {
    loader: 'js', minifyWhitespace: true, minifyIdentifiers: false,
    charset: 'ascii', legalComments: 'none', logLevel: 'silent', sourcemap: 'external',
  });
  if (!r.code.startsWith(STRICT)) throw new Error('the minifier did not keep the strict directive first');
  const code = r.code.slice(STRICT.length).replace(/\s+$/, '');
  // The directive is taken off the first line, and its line off the source.
  const lines = decode(JSON.parse(r.map).mappings).slice(0, code.split('\n').length).map((segs, i) =>
    segs.filter((s) => s.length >= 4 && s[2] >= 1 && (i > 0 || s[0] >= STRICT.length))
      .map((s) => [i === 0 ? s[0] - STRICT.length : s[0], 0, s[2] - 1, s[3]]));
  return { code, lines };
}

/**
 * The page's inflater: fflate's inflateSync alone, bundled and minified,
 * after the package's copyright line. `bvFflate()` makes it on first use:
 * fflate builds its code tables when its bundle runs, and only unpacking a
 * data block (the core's module, the Arabic texts) needs them, so a start in
 * English neither runs nor compiles it.
 */
export function inflaterScript(root) {
  const dir = join(root, 'node_modules/fflate');
  const notice = readFileSync(join(dir, 'LICENSE'), 'utf8').split('\n').find((l) => l.startsWith('Copyright'));
  const version = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8')).version;
  const r = buildSync({
    stdin: { contents: "export { inflateSync } from 'fflate';", resolveDir: root },
    bundle: true, format: 'iife', globalName: 'fflate', platform: 'browser', write: false,
    minify: true, charset: 'ascii', legalComments: 'none', logLevel: 'silent',
  });
  const bundle = r.outputFiles[0].text.replace(/\s+$/, '');
  return `// fflate ${version}, MIT License, ${notice}\n` +
    `let BV_FFLATE=null;function bvFflate(){if(!BV_FFLATE){${bundle}BV_FFLATE=fflate}return BV_FFLATE}`;
}
