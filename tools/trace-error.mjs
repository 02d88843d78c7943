// Support's way from an error report back to the source: takes the error
// box's text (or any part of it: "Line: 536 Column: 4240", a stack line
// "index.html:536:4240", or "536:4240") and prints, for each place in it,
// the page file, line and column, the function around it and that line.
// A message's code ("PJ-01", as shown and as the silent report sends it)
// gives each place that names its dictionary key.
//   node tools/trace-error.mjs [--dir build/page] [--doc index.html] [box.txt]
// The text is read from the file, or else from standard input (pasted, then
// Ctrl-D), and only ever read as text: a box may hold anything, a workbook's
// own words among it. The box's document id ("bv-…") picks the map of the
// document that showed it; a box of another build, or of another document
// than --doc, is refused, and so is a box whose function line ("fn · file")
// its line and column do not lead to. --doc names a built document of the
// folder (the desktop window runs index.html, a browser that opened the
// stand-alone page brelvano-standalone.html); a text without an id is read
// through index.html's map unless --doc names another.
import { readFileSync, existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { originalAt, functionsAt, builtDocuments, readMap, mapFile, ID_RE } from './page-map.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..');

const NOT_CODE = "is not in a page file's code";
/** A box is a few lines and a stack; a larger text is not one. */
const MAX_TEXT = 1 << 20;

/** Each [line, column] the text names, in the order written; a place named twice counts once. */
export function placesIn(text) {
  const seen = new Set();
  const found = [];
  const re = /(?:Line|السطر):\s*(\d+)\s*(?:Column|العمود):\s*(\d+)|(?<!\d)(\d+):(\d+)(?![\d:])/g;
  for (const m of text.matchAll(re)) {
    const p = m[1] ? [+m[1], +m[2]] : [+m[3], +m[4]];
    if (!seen.has(p.join(':'))) found.push(p);
    seen.add(p.join(':'));
  }
  return found;
}

/** The box's own "Line: N Column: M", or null. */
function boxPlace(text) {
  const m = /(?:Line|السطر):\s*(\d+)\s*(?:Column|العمود):\s*(\d+)/.exec(text);
  return m ? [+m[1], +m[2]] : null;
}

/**
 * The box's line naming the function and page file of the throw
 * ("allValid · src/app/state.js"), or null. Only names and paths are
 * taken, so nothing else of the text is ever printed.
 * @returns {{fn: string, file: string}|null}
 */
export function functionLine(text) {
  const m = /^[ \t]*([\w$.<>]+(?: [\w$.<>]+)?) · ((?:src|node_modules)\/[\w$./@-]+\.js)[ \t]*$/m.exec(text);
  return m ? { fn: m[1], file: m[2] } : null;
}

/** The document ids the text names, each once. */
export function idsIn(text) {
  return [...new Set(text.match(ID_RE) || [])];
}

/** One place of the document through its map, or null outside every page file. */
function placeOf(map, line, column) {
  const at = originalAt(map, line, column);
  if (!at) return null;
  const text = map.sourcesContent[at.source];
  return { file: map.sources[at.source], text, line: at.line, column: at.column, fns: functionsAt(text, at.line, at.column) };
}

/**
 * One place of the document, read through its map: "file:line:column in
 * function" and the source line, or why it cannot be read.
 * @param {{sources: string[], sourcesContent: string[], mappings: string}} map
 */
export function traceOne(map, line, column) {
  const p = placeOf(map, line, column);
  if (!p) return `${line}:${column}  ${NOT_CODE}`;
  const named = p.fns.filter(Boolean);
  const fn = !p.fns.length ? 'at the top level'
    : p.fns.at(-1) ? 'in ' + p.fns.at(-1)
      : 'in an unnamed function' + (named.length ? ' inside ' + named.at(-1) : '');
  const src = (p.text.split('\n')[p.line - 1] || '').trim();
  return `${p.file}:${p.line}:${p.column}  ${fn}\n    ${src}`;
}

/** Each message code ("XX-NN") the text names. */
export function codesIn(text) {
  return [...new Set(text.match(/\b[A-Z]{2}-\d{2}\b/g) || [])];
}

/**
 * The places that name the keys of a code's messages (code tables aside),
 * each as "file:line  in function" and the line.
 * @param {{sources: string[], sourcesContent: string[]}} map @param {string} code
 */
export function codePlaces(map, code) {
  const keys = new Set();
  for (const text of map.sourcesContent)
    for (const m of text.matchAll(/(\w+): *'([A-Z]{2}-\d{2})'/g)) if (m[2] === code) keys.add(m[1]);
  const out = [];
  map.sourcesContent.forEach((text, i) => text.split('\n').forEach((src, n) => {
    for (const key of keys) {
      const at = Math.max(src.indexOf(`'${key}'`), src.indexOf(`"${key}"`));
      if (at < 0) continue;
      const fn = functionsAt(text, n + 1, at + 1).filter(Boolean).at(-1);
      out.push(`${map.sources[i]}:${n + 1}  ${fn ? 'in ' + fn : 'at the top level'}\n    ${src.trim()}`);
    }
  }));
  return out.length ? out : [`${code}  names no message of this build`];
}

/** A function's own name as an engine's stack and the source both give it ("Object.pick" is "pick"). */
const ownName = (name) => name.replace(/^new /, '').split('.').at(-1);

/**
 * Why the box's function line and the place its line and column lead to
 * cannot both be true, or '' when they agree. The place checked is the
 * box's own line and column, or else the first place in a page file.
 */
export function contradiction(map, text) {
  const said = functionLine(text);
  if (!said) return '';
  const own = boxPlace(text);
  const place = own || placesIn(text).find(([l, c]) => originalAt(map, l, c));
  if (!place) return '';
  const p = placeOf(map, ...place);
  const where = `line ${place[0]} column ${place[1]} of ${map.file} (${map.x_id})`;
  const told = `the box names ${said.fn} in ${said.file}`;
  if (!p) return `${told}, but ${where} ${NOT_CODE}`;
  const names = p.fns.filter(Boolean).map(ownName);
  const fn = ownName(said.fn);
  if (p.file === said.file && (fn === '<anonymous>' || !names.length || names.includes(fn))) return '';
  return `${told}, but ${where} is in ${p.fns.filter(Boolean).at(-1) || 'no named function'} in ${p.file}`;
}

/**
 * The built documents of the page folder, and the one `doc` names (null
 * when it names none); refuses a `doc` that is not one of them.
 */
function documentsOf(dir, doc) {
  const docs = builtDocuments(dir);
  if (!docs.length) throw new Error(`${dir} holds no built document with a map: build the page first, or name the page folder`);
  const named = doc ? docs.find((d) => d.name === doc) : null;
  if (doc && !named) throw new Error(`DOC must be one of the built documents: ${docs.map((d) => d.name).join(', ')}`);
  return { docs, named };
}

/**
 * The map that reads this text, from the page folder `dir`: the map of the
 * text's document id, or of `doc` (index.html when not named). Refuses a
 * `doc` that is not a built document of the folder, and an id that is not
 * that map's.
 * @returns {{map: object, note: string}} note: a warning to print first, or ''
 */
export function mapFor(dir, doc, text) {
  const { docs, named } = documentsOf(dir, doc);
  const ids = idsIn(text);
  if (ids.length > 1) throw new Error(`the text names ${ids.length} documents (${ids.join(', ')}): trace each box alone`);
  if (!ids.length) {
    const d = named || docs.find((x) => x.name === 'index.html') || docs[0];
    return { map: readMap(dir, d.id), note: `the text names no document id (bv-…): what follows holds only if it came from ${d.name} of this build (${d.id})` };
  }
  const [id] = ids;
  if (named && named.id !== id) throw new Error(`the box is from document ${id}, not from ${named.name} of this build (${named.id}): trace it without DOC, or in the page folder of its build`);
  if (!existsSync(mapFile(dir, id))) throw new Error(`no document of this build has the id ${id} (${docs.map((d) => `${d.name} ${d.id}`).join(', ')}): the box came from another build; trace it in the page folder of that build`);
  return { map: readMap(dir, id), note: '' };
}

/**
 * The whole trace of one text: the lines to print, and a warning to print
 * first (or ''). Throws, with the reason, where the text cannot be traced.
 */
export function traceText(dir, doc, text) {
  if (text.length > MAX_TEXT) throw new Error(`the text is over ${MAX_TEXT >> 20} MiB: give the error box alone`);
  const places = placesIn(text);
  const codes = codesIn(text);
  if (!places.length && !codes.length) throw new Error('no line and column (give "Line: N Column: M" or "N:M") and no code ("PJ-01") in the text');
  const { map, note } = mapFor(dir, doc, text);
  const wrong = contradiction(map, text);
  if (wrong) throw new Error(`${wrong}: the box is not from this document and build, or its line is not the throw's; nothing traced`);
  // Frames of the engine's or a test's own scripts say nothing once a page file is found.
  const traced = places.map(([line, column]) => traceOne(map, line, column));
  const found = traced.filter((t) => !t.endsWith(NOT_CODE));
  const out = found.length ? found : traced;
  for (const code of codes) out.push(...codePlaces(map, code));
  return { lines: out, note };
}

/** The text of the file named, or of standard input to its end. */
async function readText(file) {
  if (file) return readFileSync(file, 'utf8');
  if (process.stdin.isTTY) console.error('Paste the error box, then press Ctrl-D on a line of its own:');
  let text = '';
  process.stdin.setEncoding('utf8');
  for await (const chunk of process.stdin) {
    text += chunk;
    if (text.length > MAX_TEXT) break;
  }
  return text;
}

async function main(args) {
  const opts = { '--dir': join(process.env.BV_BUILD || join(ROOT, 'build'), 'page'), '--doc': '' };
  const files = [];
  for (let i = 0; i < args.length; i++) {
    if (args[i] in opts) opts[args[i]] = args[++i] ?? '';
    else files.push(args[i]);
  }
  if (files.length > 1) throw new Error('give at most one file; the text itself goes in through the file or standard input');
  // A wrong DOC is told before anything is pasted.
  documentsOf(opts['--dir'], opts['--doc']);
  const { lines, note } = traceText(opts['--dir'], opts['--doc'], await readText(files[0]));
  if (note) console.error('trace-error: ' + note);
  for (const l of lines) console.log(l);
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  main(process.argv.slice(2)).catch((e) => {
    console.error('trace-error: ' + e.message);
    process.exit(1);
  });
}
