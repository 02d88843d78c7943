// Page build: joins the files of src/files into the main script, puts the
// shell's five inline scripts, the style sheet and the fonts into the document, and
// writes index.html and brelvano-standalone.html with one digest list each,
// after the manager phone page m/index.html (tools/phone-page.mjs), and
// for support each one's source map, kept under the document's id in maps/
// (tools/page-map.mjs), which the page never loads.
// The same input always gives the same bytes.
//   node tools/build-page.mjs [--core build/wasm/seam/brelvano-core.js] [--out build/page]
//       [--server <api.php address> --server-key <modulus, base64url>]
// --server and --server-key make a test build against a stand-in account
// server; the release build takes both from build-config.json.
import { readFileSync, writeFileSync, mkdirSync, renameSync, existsSync, readdirSync, rmSync } from 'node:fs';
import { deflateRawSync } from 'node:zlib';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fontFaces, iconNamesIn, iconTable, inlineScripts, scriptDigest } from './page-parts.mjs';
import { buildPhonePage, sameFile } from './phone-page.mjs';
import { minScriptMapped, inflaterScript } from './minify.mjs';
import { pageMap, ID_SLOT, documentId, mapFile } from './page-map.mjs';
import { pageTexts, dictCalls, textsPath } from './texts.mjs';
import { dictKeys } from './dict-keys.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const opt = (name, dflt) => (args.includes(name) ? args[args.indexOf(name) + 1] : dflt);
const CORE = resolve(ROOT, opt('--core', 'build/wasm/seam/brelvano-core.js'));
const OUT = resolve(ROOT, opt('--out', 'build/page'));
const cfg = JSON.parse(readFileSync(join(ROOT, 'tools/build-config.json'), 'utf8'));
const read = (p) => readFileSync(join(ROOT, p), 'utf8');

function fail(msg) {
  console.error('build-page: ' + msg);
  process.exit(1);
}

/** Source files in load order; "npm:<path>" names a file of an npm package. */
function sourceList() {
  return read('src/files').split('\n').map((l) => l.replace(/#.*/, '').trim()).filter(Boolean);
}

/**
 * A column of a script line as the document has it: every character before
 * it outside ASCII (esbuild leaves a regular expression's letters as they
 * are) is written there as a six-character escape (jsAscii).
 */
function asciiColumn(line, column) {
  const wide = line.slice(0, column).match(/[^\x00-\x7f]/g);
  return column + (wide ? wide.length * 5 : 0);
}

/**
 * One file of the main script: its text there and, for each of that text's
 * lines, its map segments into the file (tools/minify.mjs). Every file goes
 * in minified; a package's file keeps its opening comments, its license
 * notice among them, as written. A page file adds no texts of its own:
 * they are in its folder's texts.json (tools/texts.mjs).
 */
function sourceText(entry) {
  const npm = entry.startsWith('npm:');
  const path = npm ? join('node_modules', entry.slice(4)) : join('src', entry + '.js');
  if (!existsSync(join(ROOT, path))) fail(`listed file ${path} does not exist`);
  const content = read(path);
  const text = content.replace(/\s+$/, '');
  const notice = npm ? /^(?:[ \t]*\/\/[^\n]*\n|[ \t]*\/\*[\s\S]*?\*\/[ \t]*\n|[ \t]*\n)*/.exec(text)[0] : '';
  let body;
  try {
    body = minScriptMapped(npm ? text.slice(notice.length) : text);
  } catch (e) {
    fail(`${path} is not a script: ${e.message}`);
  }
  if (!npm && /\bbvStr(?:Missing)?\s*\(/.test(text))
    for (const call of dictCalls(text))
      fail(`${path}:${call.node.loc.start.line}: texts are no longer added with ${call.name}(…); they go in ` +
        `${textsPath(entry.split('/')[0])} (node tools/texts-move.mjs moves such a block there)`);
  const skip = notice.split('\n').length - 1;
  const code = body.code.split('\n');
  const lines = body.lines.map((segs, i) => {
    const wide = /[^\x00-\x7f]/.test(code[i]);
    return segs.map((g) => [wide ? asciiColumn(code[i], g[0]) : g[0], 0, g[2] + skip, g[3]]);
  });
  return {
    entry, path, content, text: `// ---- ${entry}\n` + notice + body.code + '\n',
    lines: [[], ...Array.from({ length: skip }, () => []), ...lines],
  };
}

const LOOPBACK = ['127.0.0.1', 'localhost', '[::1]'];

/**
 * The account server settings of this build. A release build talks only
 * https (or to no server at all); plain http is allowed for a test build on
 * this machine's loopback alone. The key is the 2048-bit modulus.
 */
function serverSettings() {
  const test = args.includes('--server');
  const server = test ? opt('--server', '') : cfg.server;
  const key = test ? opt('--server-key', '') : cfg.serverPublicKey;
  if (server) {
    let u;
    try {
      u = new URL(server);
    } catch (e) {
      fail(`server address ${JSON.stringify(server)} is not an address`);
    }
    const ok = u.protocol === 'https:' || (test && u.protocol === 'http:' && LOOPBACK.includes(u.hostname));
    if (!ok) fail(`server address must be https${test ? ' or http on loopback' : ''}: ${server}`);
    if (!/^[A-Za-z0-9_-]{342}$/.test(key)) fail('server key must be the modulus as 342 base64url characters');
  }
  for (const [name, len] of [['hwSalt', 12], ['hideCodePrefix', 14]])
    if (typeof cfg[name] !== 'string' || !/^[\x21-\x7e]+$/.test(cfg[name]) || cfg[name].length !== len)
      fail(`${name} must be ${len} printable ASCII characters`);
  return { server, key };
}

// Every build of a version shows the same version and stamp; the id of the
// document tells support which build's map reads its error box.
function versionScript() {
  return `window.APP_VERSION=${JSON.stringify(cfg.appVersion)};window.BUILD_STAMP=${JSON.stringify(cfg.buildStamp)};` +
    `window.BUILD_ID="${ID_SLOT}";`;
}

/**
 * Where each file starts, for the error box (src/shell/trap.js): an error
 * made on the table's own line, whose stack tells the line the page's
 * engine gives it, and each file's first line counted from there. So it
 * holds in either document, whatever comes before the main script. The
 * error is made only when a box asks: made as the script starts, it held
 * the main script's task up by tens of milliseconds in Chromium.
 */
function sourcesTable(files) {
  return `const BV_SOURCES={at:()=>new Error,files:${JSON.stringify(files.flatMap((f) => [f.at, f.path]))}};`;
}

function mainScript(sources, mgrSha, core) {
  const all = sources.map((f) => f.text).join('');
  const srv = serverSettings();
  const constants = [
    '"use strict";',
    '@@sources@@',
    `const BV_SERVER=${JSON.stringify(srv.server)};`,
    `const BV_MGR_PAGE_SHA=${JSON.stringify(mgrSha)};`,
    `const BV_SERVER_KEY=${JSON.stringify(srv.key)};`,
    `const BV_HW_SALT=${JSON.stringify(cfg.hwSalt)};`,
    `const BV_HIDE_PREFIX=${JSON.stringify(cfg.hideCodePrefix)};`,
    `const BV_MAKER_HOST=${JSON.stringify(cfg.makerHost)};`,
    `const BV_CHAT_HOST=${JSON.stringify(cfg.chatHost)};`,
    `const BV_ICONS=${JSON.stringify(iconTable(ROOT, iconNamesIn(all)))};`,
    inflaterScript(ROOT),
  ].join('\n');
  const head = '\n' + constants + '\n' + core + '\n';
  const lineOf = (text) => text.split('\n').length - 1;
  const table = lineOf(head.slice(0, head.indexOf('@@sources@@')));
  let at = lineOf(head);
  for (const f of sources) {
    f.line = at;
    f.at = at - table;
    at += lineOf(f.text);
  }
  return head.replace('@@sources@@', () => sourcesTable(sources)) + all;
}

// The core's module and the dictionary's texts travel beside the main
// script as data blocks (script elements of a non-script type, which the
// browser neither compiles nor runs): the main script is compiled on the
// main thread before the first screen, and the texts as object literals
// would be compiled with it. The browser decodes the whole document before
// that screen too, so the module, read only once the start is over, is
// packed as base64 of raw DEFLATE (src/app/packed.js); the glue gets the
// module from the page.
const WASM_URI = 'wasmBinaryFile="data:application/octet-stream;base64,';
const WASM_BLOCK = 'bvCoreWasm';
const DICT_BLOCK = 'bvDict';
const DICT_AR_BLOCK = 'bvDictAr';

/** A data block holding `bytes` packed (raw DEFLATE, in base64). */
function packedBlock(id, bytes) {
  const packed = deflateRawSync(bytes, { level: 9 }).toString('base64');
  return `<script type="application/octet-stream" id="${id}">${packed}</script>`;
}

/**
 * A data block holding `value` as JSON in ASCII alone (the page reads it
 * with JSON.parse; no "<" can close the element early).
 */
function jsonBlock(id, value) {
  const json = jsAscii(JSON.stringify(value)).replace(/</g, '\\u003C');
  return `<script type="application/json" id="${id}">${json}</script>`;
}

/** The core's glue without its module, and the module's packed block. */
function coreParts() {
  if (!existsSync(CORE)) fail(`core ${CORE} is missing (build the WebAssembly core first)`);
  const text = readFileSync(CORE, 'utf8').replace(/\s+$/, '');
  const at = text.indexOf(WASM_URI);
  if (at < 0 || text.indexOf(WASM_URI, at + 1) >= 0) fail(`core ${CORE} must inline its module exactly once`);
  const from = at + WASM_URI.length;
  const to = text.indexOf('"', from);
  const wasm = text.slice(from, to);
  if (!/^[A-Za-z0-9+/]+=*$/.test(wasm)) fail(`core ${CORE}: the inlined module is not base64`);
  // An empty module in the glue: it takes the bytes the page hands it.
  const glue = text.slice(0, from) + text.slice(to);
  return { glue, block: packedBlock(WASM_BLOCK, Buffer.from(wasm, 'base64')) };
}

const hex = (c, n) => c.codePointAt(0).toString(16).toUpperCase().padStart(n, '0');

/** A script's or a JSON text's characters outside ASCII as \uXXXX escapes, one per UTF-16 unit. */
function jsAscii(text) {
  return text.replace(/[^\x00-\x7f]/g, (c) => '\\u' + hex(c, 4));
}

/**
 * The same document in ASCII alone: every other character becomes an escape
 * that means the same in its place (\uXXXX in scripts, \XXXXXX in style
 * sheets, a character reference in markup). The browser then decodes, scans
 * and compiles the page as one-byte text, which is markedly faster than the
 * two-byte text a single Arabic letter turns the whole script into.
 */
function asciiOnly(html) {
  const js = (text, name) => {
    // A backslash before such a character would pair with the escape.
    if (/\\[^\x00-\x7f]/.test(text)) fail(`script ${name} has a backslash before a non-ASCII character`);
    return jsAscii(text);
  };
  return html.replace(/(<script>)([\s\S]*?)(<\/script>)|(<style>)([\s\S]*?)(<\/style>)|[^\x00-\x7f]+/g, (m, so, st, sc, yo, yt, yc) => {
    if (so) return so + js(st, st.slice(0, 40)) + sc;
    // Scripts escape UTF-16 units (a pair reads back as one character);
    // style sheets and markup escape whole characters.
    if (yo) return yo + yt.replace(/[^\x00-\x7f]/gu, (c) => '\\' + hex(c, 6)) + yc;
    return m.replace(/[^\x00-\x7f]/gu, (c) => '&#x' + hex(c, 4) + ';');
  });
}

/**
 * The page's English and Arabic tables, merged from every folder's
 * texts.json, with a text in both for every key the page files hand to the
 * dictionary (tools/dict-keys.mjs).
 */
function dictionary(sources) {
  let texts;
  try {
    texts = pageTexts(ROOT, { server: !!serverSettings().server });
  } catch (e) {
    fail(e.message);
  }
  const { keys } = dictKeys(sources.filter((f) => !f.entry.startsWith('npm:')).map((f) => ({ file: f.path, text: f.content })));
  const missing = [...keys].filter(([k]) => !texts.en[k] || !texts.ar[k]).map(([k, at]) => `"${k}" at ${at.join(', ')}`);
  if (missing.length) fail('texts missing from the dictionary (add them to the folder\'s texts.json): ' + missing.join('; '));
  return texts;
}

function assemble() {
  // The phone page comes first: the main page carries this build's digest of it.
  let mgrSha;
  try {
    mgrSha = buildPhonePage(ROOT, OUT);
  } catch (e) {
    fail(e.message);
  }
  const core = coreParts();
  const sources = sourceList().map((entry) => sourceText(entry));
  const texts = dictionary(sources);
  const main = mainScript(sources, mgrSha, core.glue);
  const version = versionScript();
  const scripts = {
    version,
    trap: '\n' + read('src/shell/trap.js').trim() + '\n',
    boot: '\n' + read('src/shell/boot.js').trim() + '\n',
    main,
    purge: '\n' + read('src/shell/sw-purge.js').trim() + '\n',
  };
  for (const [name, text] of Object.entries(scripts))
    if (/<\/script/i.test(text)) fail(`script ${name} contains a closing script tag`);
  let html = read('src/shell/index.html');
  const style = read('src/shell/style.css');
  const fill = (key, text) => {
    const marker = `@@${key}@@`;
    if (html.split(marker).length !== 2) fail(`shell must hold ${marker} exactly once`);
    html = html.replace(marker, () => text);
  };
  fill('style', style);
  // The dictionary's English table is read as the main script starts, so
  // its block comes first. The Arabic table, packed, is read only when
  // Arabic is asked for: as JSON escapes it would be twice the English.
  if (html.split('<script>@@main@@').length !== 2) fail('shell must hold <script>@@main@@ exactly once');
  const arabic = packedBlock(DICT_AR_BLOCK, Buffer.from(JSON.stringify(texts.ar), 'utf8'));
  // The font faces (a quarter megabyte of style sheet) come after the boot
  // panel and before the main script: in force when the first screen is
  // drawn, which is drawn in them and never again in another face, while
  // the boot panel (in the machine's own face) is not held up by them.
  const faces = '<style>' + fontFaces(ROOT) + '</style>';
  html = html.replace('<script>@@main@@', () => faces + '\n' + jsonBlock(DICT_BLOCK, texts.en) + '\n' + arabic + '\n<script>@@main@@');
  // The core's module (under half a megabyte, packed) ends the body: the
  // parser reaches the main script and the first screen without reading it.
  // Nothing during the start makes the core; the cached status's check
  // waits for the whole document.
  if (html.split('</body>').length !== 2) fail('shell must hold </body> exactly once');
  html = html.replace('</body>', () => core.block + '\n</body>');
  for (const [k, v] of Object.entries(scripts)) fill(k, v);
  return { html: asciiOnly(html), version, sources };
}

/** The standalone page: no manifest or touch-icon link, version script last. */
function standaloneOf(html, version) {
  const links = ['<link rel="manifest" href="manifest.webmanifest">', '<link rel="apple-touch-icon" href="apple-touch-icon.png">'];
  let out = html;
  for (const l of links) {
    if (out.split(l).length !== 2) fail(`shell must hold ${l} exactly once`);
    out = out.replace(l + '\n', '').replace(l, '');
  }
  const start = out.lastIndexOf('<script>');
  const end = out.indexOf('</script>', start);
  return out.slice(0, start) + '<script>' + version + out.slice(end);
}

/**
 * Writes through a temporary file so a failed build never leaves half a
 * page. A file that would come out the same is left as it is, time and all,
 * so what is built from it (the host's packed assets) is not built again.
 */
function writeSafe(path, text) {
  if (sameFile(path, text)) return;
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path + '.tmp', text);
  renameSync(path + '.tmp', path);
}

/** The document with its id in the slot (the id is the same length, so no column moves), and the id. */
function withId(name, doc) {
  if (doc.split(ID_SLOT).length < 2) fail(`${name} has no place for its id`);
  const id = documentId(doc);
  return { doc: doc.replaceAll(ID_SLOT, id), id };
}

const { html, version, sources } = assemble();
const kept = new Set();
for (const [name, slotted] of [['index.html', html], ['brelvano-standalone.html', standaloneOf(html, version)]]) {
  const { doc, id } = withId(name, slotted);
  const scripts = inlineScripts(doc);
  if (scripts.length !== 5) fail(`${name} has ${scripts.length} inline scripts, not 5`);
  writeSafe(join(OUT, name), doc);
  writeSafe(join(OUT, name + '.digests'), scripts.map(scriptDigest).join('\n') + '\n');
  const file = mapFile(OUT, id);
  writeSafe(file, pageMap(name, doc, scripts[3], sources));
  kept.add(file);
}
// The folder holds this build alone: earlier builds' maps would pile up build after build.
const mapsDir = dirname([...kept][0]);
for (const n of readdirSync(mapsDir)) if (!kept.has(join(mapsDir, n))) rmSync(join(mapsDir, n));
for (const n of ['index.html.map', 'brelvano-standalone.html.map']) rmSync(join(OUT, n), { force: true });
console.log(`build-page: ${OUT}/index.html (${html.length} chars), brelvano-standalone.html`);
