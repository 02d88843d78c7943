// Support's way from an error report back to the source: takes the error
// box's text (or any part of it: "Line: 536 Column: 4240", a stack line
// "index.html:536:4240", or "536:4240") and prints, for each place in it,
// the page file, line and column, the function around it and that line.
// A message's code ("PJ-01", as shown and as the silent report sends it)
// gives each place that names its dictionary key.
//   node tools/trace-error.mjs [--page build/page/index.html] '<text>'
// --page names the document the error came from, as built: its map lies
// beside it. The desktop window runs index.html; a browser that opened the
// stand-alone page ran brelvano-standalone.html.
import { readFileSync, existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { originalAt, functionsAt } from './page-map.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..');

const NOT_CODE = "is not in a page file's code";

/** Each [line, column] the text names, in the order written; a place named twice counts once. */
export function placesIn(text) {
  const found = [];
  const re = /(?:Line|السطر):\s*(\d+)\s*(?:Column|العمود):\s*(\d+)|(?<!\d)(\d+):(\d+)(?![\d:])/g;
  let m;
  while ((m = re.exec(text))) found.push(m[1] ? [+m[1], +m[2]] : [+m[3], +m[4]]);
  return found.filter((p, i) => found.findIndex((q) => q[0] === p[0] && q[1] === p[1]) === i);
}

/**
 * One place of the document, read through its map: "file:line:column in
 * function" and the source line, or why it cannot be read.
 * @param {{sources: string[], sourcesContent: string[], mappings: string}} map
 */
export function traceOne(map, line, column) {
  const at = originalAt(map, line, column);
  if (!at) return `${line}:${column}  ${NOT_CODE}`;
  const text = map.sourcesContent[at.source];
  const fns = functionsAt(text, at.line, at.column);
  const named = fns.filter(Boolean);
  const fn = !fns.length ? 'at the top level'
    : fns.at(-1) ? 'in ' + fns.at(-1)
      : 'in an unnamed function' + (named.length ? ' inside ' + named.at(-1) : '');
  const src = (text.split('\n')[at.line - 1] || '').trim();
  return `${map.sources[at.source]}:${at.line}:${at.column}  ${fn}\n    ${src}`;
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

function main(args) {
  const opt = args.indexOf('--page');
  const page = opt >= 0 ? args[opt + 1] : join(process.env.BV_BUILD || join(ROOT, 'build'), 'page/index.html');
  const text = args.filter((a, i) => opt < 0 || (i !== opt && i !== opt + 1)).join(' ');
  const file = page + '.map';
  if (!existsSync(file)) throw new Error(`${file} is missing: build the page first, or name the built document with --page`);
  const places = placesIn(text);
  const codes = codesIn(text);
  if (!places.length && !codes.length) throw new Error('no line and column (give "Line: N Column: M" or "N:M") and no code ("PJ-01") in the text');
  const map = JSON.parse(readFileSync(file, 'utf8'));
  // Frames of the engine's or a test's own scripts say nothing once a page file is found.
  const traced = places.map(([line, column]) => traceOne(map, line, column));
  const found = traced.filter((t) => !t.endsWith(NOT_CODE));
  for (const t of found.length ? found : traced) console.log(t);
  for (const code of codes) for (const place of codePlaces(map, code)) console.log(place);
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  try {
    main(process.argv.slice(2));
  } catch (e) {
    console.error('trace-error: ' + e.message);
    process.exit(1);
  }
}
