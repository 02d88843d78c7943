// The main script's files as the browser gets them: without comments and
// spaces, and with short names inside functions and blocks, so less is read
// and compiled at every start. Top-level names stay as written (the page's
// globals are called across files, by tests and by the host), and so does
// the order of everything: nothing is inlined, moved or dropped.
import { transformSync } from 'esbuild';

const STRICT = '"use strict";';

/**
 * One file of the main script, minified. The file is read as strict code,
 * as it runs inside the joined script: a function declared in a block then
 * stays in its block (sloppy code would also make it a global).
 * Throws on a file that is not a script.
 */
export function minScript(text) {
  const r = transformSync(STRICT + '\n' + text, {
    loader: 'js', minifyWhitespace: true, minifyIdentifiers: true,
    charset: 'ascii', legalComments: 'none', logLevel: 'silent',
  });
  if (!r.code.startsWith(STRICT)) throw new Error('the minifier did not keep the strict directive first');
  return r.code.slice(STRICT.length).replace(/\s+$/, '');
}
