// The page's source map and its reading. The build writes one map beside
// each document (a standard map, version 3, with the page files' text in
// it), so a line and column of that document, as the error box shows them,
// lead back to the page file, its line and the function around it, for
// exactly the build that shipped. The page itself never loads it.
// Each document carries its own id (window.BUILD_ID, shown in the error box
// and sent with the silent error report): "bv-" and the first 12 hex digits
// of the document's SHA-256, taken with the id's slot in its place. The map
// is kept under that id, maps/<id>.map, so a box leads to the map of the
// very document that showed it, or to none.
import { createHash } from 'node:crypto';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { encode, decode } from '@jridgewell/sourcemap-codec';
import { parse } from 'acorn';

/** What the build writes where a document's id goes, before it knows the id. */
export const ID_SLOT = 'bv-@@@@@@@@@@@@';
/** A document id as a box, a report or a document names it. */
export const ID_RE = /\bbv-[0-9a-f]{12}\b/g;

/** The id of a document built with `ID_SLOT` where its id goes. @param {string} html */
export function documentId(html) {
  return 'bv-' + createHash('sha256').update(html, 'utf8').digest('hex').slice(0, 12);
}

/** The id a built document carries in its version script, or ''. @param {string} html */
export function idOf(html) {
  const m = /window\.BUILD_ID="(bv-[0-9a-f]{12})"/.exec(html);
  return m ? m[1] : '';
}

/** Where a page folder keeps the map of the document with this id. */
export function mapFile(dir, id) {
  return join(dir, 'maps', id + '.map');
}

/**
 * The built documents of a page folder that have a map, by name, each
 * with its id; the phone page has none.
 * @param {string} dir @returns {{name: string, id: string}[]}
 */
export function builtDocuments(dir) {
  if (!existsSync(dir)) return [];
  return readdirSync(dir).filter((n) => n.endsWith('.html')).sort()
    .map((name) => ({ name, id: idOf(readFileSync(join(dir, name), 'utf8')) }))
    .filter((d) => d.id && existsSync(mapFile(dir, d.id)));
}

/** The map kept under an id, its `x_id` that id. @param {string} dir @param {string} id */
export function readMap(dir, id) {
  return JSON.parse(readFileSync(mapFile(dir, id), 'utf8'));
}

/**
 * The map of one built document. `main` is its main script's text as it
 * stands there; each source has its text, its first line in that script
 * (`line`) and its lines' segments ([column, 0, source line, source column]).
 * @param {string} name @param {string} html @param {string} main
 * @param {{path: string, content: string, line: number, lines: number[][][]}[]} sources
 * @returns {string}
 */
export function pageMap(name, html, main, sources) {
  const id = idOf(html);
  if (!id) throw new Error(`${name}: no id in the version script`);
  const at = html.indexOf('<script>' + main + '</script>');
  if (at < 0 || html.indexOf('<script>' + main + '</script>', at + 1) >= 0) throw new Error(`${name}: main script not found once`);
  const first = html.slice(0, at).split('\n').length - 1;
  const lines = Array.from({ length: first + main.split('\n').length }, () => []);
  sources.forEach((s, i) => s.lines.forEach((segs, j) => {
    lines[first + s.line + j] = segs.map((g) => [g[0], i, g[2], g[3]]);
  }));
  return JSON.stringify({
    version: 3, file: name, x_id: id, sources: sources.map((s) => s.path),
    sourcesContent: sources.map((s) => s.content), names: [], mappings: encode(lines),
  }) + '\n';
}

/** Each map's mappings, decoded once. */
const DECODED = new WeakMap();

/**
 * The page file place of a document's line and column (both from 1, as the
 * engines count them): the last mapped place at or before the column on
 * that line. Null when the line holds no page file's code.
 * @param {{sources: string[], mappings: string}} map @param {number} line @param {number} column
 * @returns {{source: number, line: number, column: number}|null}
 */
export function originalAt(map, line, column) {
  if (!DECODED.has(map)) DECODED.set(map, decode(map.mappings));
  const segs = DECODED.get(map)[line - 1] || [];
  let hit = null;
  for (const g of segs) if (g.length >= 4 && g[0] <= column - 1) hit = g;
  return hit && { source: hit[1], line: hit[2] + 1, column: hit[3] + 1 };
}

const FUNCTIONS = new Set(['FunctionDeclaration', 'FunctionExpression', 'ArrowFunctionExpression']);

/** The name a function node is known by: its own, or what it is assigned to. */
function nameOf(fn, parent, text) {
  if (fn.id) return fn.id.name;
  if (!parent) return '';
  if (parent.type === 'VariableDeclarator' && parent.id.type === 'Identifier') return parent.id.name;
  if ((parent.type === 'Property' || parent.type === 'MethodDefinition' || parent.type === 'PropertyDefinition') && !parent.computed)
    return parent.key.name || String(parent.key.value);
  if (parent.type === 'AssignmentExpression') return text.slice(parent.left.start, parent.left.end);
  return '';
}

/**
 * The functions around a place of a script, outermost first, each by its
 * name ('' for one without). Empty when the place is outside every function.
 * @param {string} text @param {number} line from 1 @param {number} column from 1
 * @returns {string[]}
 */
export function functionsAt(text, line, column) {
  const starts = [0];
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) starts.push(i + 1);
  const pos = (starts[line - 1] ?? text.length) + column - 1;
  const out = [];
  const visit = (node, parent) => {
    if (FUNCTIONS.has(node.type)) out.push(nameOf(node, parent, text));
    for (const value of Object.values(node)) {
      for (const child of Array.isArray(value) ? value : [value]) {
        if (child && typeof child.type === 'string' && child.start <= pos && pos < child.end) visit(child, node);
      }
    }
  };
  visit(parse(text, { ecmaVersion: 'latest', sourceType: 'script', allowHashBang: true }), null);
  return out;
}
