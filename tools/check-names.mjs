// Static check of the page's names. The files of src/files share one scope
// in the main script, so nothing but this check sees a name a file uses
// that no file defines (a typo, a function renamed in one place), or a
// top-level name that nothing uses any more. The page files are joined in
// load order, as the page build joins them, and linted as one script with
// ESLint's own rules; a finding names the file and line it is in.
import { readFileSync, readdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Linter } from 'eslint';
import globals from 'globals';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..');
const read = (p) => readFileSync(join(ROOT, p), 'utf8');

// What the page build puts before the page files (tools/build-page.mjs), what
// the shell's scripts before the main script define, and what an npm file in
// the list defines: the only names from outside the page files.
const BUILD_NAMES = [
  'BV_SOURCES', 'BV_SERVER', 'BV_MGR_PAGE_SHA', 'BV_SERVER_KEY', 'BV_HW_SALT', 'BV_HIDE_PREFIX',
  'BV_MAKER_HOST', 'BV_CHAT_HOST', 'BV_ICONS', 'APP_VERSION', 'BUILD_STAMP', 'BUILD_ID',
  // the inflater (tools/minify.mjs) and the core's glue
  'bvFflate', 'createBrelvanoCore',
];
// Page names the build's own text calls: the dictionary's data blocks.
const BUILD_USES = ['bvDict'];
const PACKAGE_NAMES = { 'npm:qrcode-generator/qrcode.js': ['qrcode'] };
// Platform objects the page looks for before it uses them: the phone shell
// and its print bridge, and the desktop host's message handlers.
const PLATFORM_NAMES = ['Capacitor', 'BrelvanoPrint'];

/** The entries of src/files in load order. */
function entries() {
  return read('src/files').split('\n').map((l) => l.replace(/#.*/, '').trim()).filter(Boolean);
}

/** Top-level names a script declares (its own globals). */
function declared(text) {
  const linter = new Linter();
  let names = [];
  linter.verify(text, {
    languageOptions: { ecmaVersion: 'latest', sourceType: 'script' },
    plugins: {
      top: {
        rules: {
          names: {
            create: (ctx) => ({
              'Program:exit'(node) {
                names = ctx.sourceCode.getScope(node).variables.map((v) => v.name);
              },
            }),
          },
        },
      },
    },
    rules: { 'top/names': 'error' },
  });
  return names;
}

/** The joined page files, with where each starts. */
function joined() {
  const files = [];
  const packages = [];
  let text = '';
  let line = 1;
  for (const e of entries()) {
    if (e.startsWith('npm:')) {
      packages.push(...(PACKAGE_NAMES[e] || []));
      continue;
    }
    const path = join('src', e + '.js');
    const body = read(path).replace(/\s*$/, '\n');
    files.push({ path, line });
    text += body;
    line += body.split('\n').length - 1;
  }
  return { text, files, packages };
}

/** Every word of the test files: a page name a test calls is one the page offers. */
function testWords() {
  const words = new Set();
  const walk = (dir) => {
    for (const e of readdirSync(join(ROOT, dir), { withFileTypes: true })) {
      const p = join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (/\.m?js$/.test(e.name)) for (const w of read(p).match(/[A-Za-z_$][\w$]*/g) || []) words.add(w);
    }
  };
  walk('tests');
  return words;
}

// `stkCall('name', …)` calls a page function by its name (src/stock/live.js).
const BY_NAME = /\bstkCall\(\s*'([A-Za-z_$][\w$]*)'/g;

/** The file and line of a line of the joined text. */
function whereOf(files, line) {
  let f = files[0];
  for (const g of files) if (g.line <= line) f = g;
  return `${f.path}:${line - f.line + 1}`;
}

/**
 * Findings of the joined page: names used and defined nowhere, and names
 * defined and used nowhere (by the page files nor the shell's scripts).
 * @returns {string[]} one line per finding
 */
export function checkNames() {
  const { text, files, packages } = joined();
  const shell = ['src/shell/trap.js', 'src/shell/boot.js', 'src/shell/sw-purge.js'].map(read);
  const outside = new Set([...BUILD_NAMES, ...packages, ...PLATFORM_NAMES, ...shell.flatMap(declared)]);
  const known = Object.fromEntries([...outside].map((n) => [n, 'readonly']));
  // A page name the shell's scripts call counts as used.
  const page = new Set(declared(text));
  const found = [];
  const byName = new Set();
  for (const m of text.matchAll(BY_NAME)) {
    if (!page.has(m[1])) found.push(`${whereOf(files, text.slice(0, m.index).split('\n').length)}: stkCall names '${m[1]}', which no page file defines.`);
    byName.add(m[1]);
  }
  const tests = testWords();
  const shellWords = new Set(shell.flatMap((s) => s.match(/[A-Za-z_$][\w$]*/g) || []));
  const usedOutside = [...page].filter((n) => shellWords.has(n) || tests.has(n) || byName.has(n) || BUILD_USES.includes(n));
  const source = text + (usedOutside.length ? `/* exported ${usedOutside.join(', ')} */\n` : '');
  const linter = new Linter();
  const messages = linter.verify(source, {
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'script',
      globals: { ...globals.browser, ...known },
    },
    linterOptions: { reportUnusedDisableDirectives: 'off' },
    rules: {
      'no-undef': ['error', { typeof: true }],
      'no-unused-vars': ['error', { vars: 'all', args: 'none', caughtErrors: 'none', ignoreRestSiblings: true }],
    },
  });
  return found.concat(messages.map((m) => `${m.line ? whereOf(files, m.line) : 'page'}: ${m.message}`));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const found = checkNames();
  for (const f of found) console.error('check-names: ' + f);
  if (found.length) {
    console.error(`check-names: ${found.length} finding(s) in the page's names`);
    process.exit(1);
  }
}
