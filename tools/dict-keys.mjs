// The dictionary keys the page's sources hand over, found from the sources
// alone: literal keys given to T, TF and TC, and to every function that
// passes one of its parameters (or a named member of one) on to them, or on
// to another such function, until no new one turns up.
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parse } from 'acorn';
import { pageFiles } from './texts.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..');

const LOOKUPS = ['T', 'TF', 'TC'];

/** The page's own files in load order: [{file, text}]. */
export function pageSources(root = ROOT) {
  return pageFiles(root).map((name) => ({ file: 'src/' + name + '.js', text: readFileSync(join(root, 'src', name + '.js'), 'utf8') }));
}

function children(node) {
  const out = [];
  for (const v of Object.values(node)) {
    if (Array.isArray(v)) for (const x of v) { if (x && typeof x.type === 'string') out.push(x); }
    else if (v && typeof v.type === 'string') out.push(v);
  }
  return out;
}

function walk(node, visit) {
  visit(node);
  for (const c of children(node)) walk(c, visit);
}

/** The expressions a value may come from: both branches of `a ? b : c`, `a || b`, `a ?? b`, and the end of `a && b`. */
function leaves(node) {
  if (!node) return [];
  if (node.type === 'ConditionalExpression') return [...leaves(node.consequent), ...leaves(node.alternate)];
  if (node.type === 'LogicalExpression') return node.operator === '&&' ? leaves(node.right) : [...leaves(node.left), ...leaves(node.right)];
  return [node];
}

const text = (node) => (node.type === 'Literal' && typeof node.value === 'string' ? node.value
  : node.type === 'TemplateLiteral' && node.expressions.length === 0 ? node.quasis[0].value.cooked : null);

const paramName = (p) => (p.type === 'Identifier' ? p.name : p.type === 'AssignmentPattern' && p.left.type === 'Identifier' ? p.left.name : null);

/** Named functions of one file: [{name, top, params, node, src}]. */
function functionsOf(file, program, src) {
  const out = [];
  const add = (name, fn, top) => out.push({ name, top, params: fn.params.map(paramName), node: fn, file,
    src: src.slice(fn.start, fn.end) });
  for (const stmt of program.body) {
    if (stmt.type === 'FunctionDeclaration') add(stmt.id.name, stmt, true);
  }
  const topDecls = new Set(program.body.filter((s) => s.type === 'VariableDeclaration').flatMap((s) => s.declarations));
  walk(program, (n) => {
    if (n.type === 'FunctionDeclaration' && !program.body.includes(n)) add(n.id.name, n, false);
    if (n.type === 'VariableDeclarator' && n.id.type === 'Identifier' && n.init &&
      (n.init.type === 'ArrowFunctionExpression' || n.init.type === 'FunctionExpression')) add(n.id.name, n.init, topDecls.has(n));
  });
  return out;
}

/**
 * Every literal key the sources hand to the dictionary, with where it stands.
 * @param {{file: string, text: string}[]} sources
 * @returns {{keys: Map<string, string[]>, helpers: string[]}}
 */
export function dictKeys(sources) {
  const files = sources.map(({ file, text: src }) => {
    const program = parse(src, { ecmaVersion: 'latest', sourceType: 'script', locations: true });
    return { file, program, fns: functionsOf(file, program, src) };
  });
  // name → [{index, prop}]: which argument carries a key, itself or as a member.
  const global = new Map(LOOKUPS.map((n) => [n, [{ index: 0, prop: null }]]));
  const local = new Map(files.map((f) => [f.file, new Map()]));
  const specsOf = (file, name) => local.get(file).get(name) || global.get(name) || [];
  const addSpec = (fn, spec) => {
    const table = fn.top ? global : local.get(fn.file);
    const list = table.get(fn.name) || [];
    if (list.some((s) => s.index === spec.index && s.prop === spec.prop)) return false;
    table.set(fn.name, [...list, spec]);
    return true;
  };
  // Each body's calls are found once; the search for helpers goes over them again and again.
  const found = new WeakMap();
  const callsIn = (node) => {
    if (!found.has(node)) {
      const list = [];
      walk(node, (n) => { if (n.type === 'CallExpression' && n.callee.type === 'Identifier') list.push(n); });
      found.set(node, list);
    }
    return found.get(node);
  };
  const calls = (node, file, each) => {
    for (const n of callsIn(node)) for (const spec of specsOf(file, n.callee.name)) each(n, spec);
  };
  for (let changed = true; changed;) {
    changed = false;
    for (const f of files) {
      for (const fn of f.fns) {
        // A helper that looks a text up in the dictionary itself also takes texts that are no keys.
        if (LOOKUPS.includes(fn.name) || /\bSTR\b/.test(fn.src)) continue;
        calls(fn.node.body, f.file, (call, spec) => {
          for (const arg of leaves(call.arguments[spec.index])) {
            let at = -1, prop = spec.prop;
            if (arg.type === 'Identifier') at = fn.params.indexOf(arg.name);
            else if (!prop && arg.type === 'MemberExpression' && !arg.computed && arg.object.type === 'Identifier') {
              at = fn.params.indexOf(arg.object.name);
              prop = arg.property.name;
            }
            if (at >= 0 && addSpec(fn, { index: at, prop })) changed = true;
          }
        });
      }
    }
  }
  const keys = new Map();
  const note = (key, f, node) => keys.set(key, [...(keys.get(key) || []), f.file + ':' + node.loc.start.line]);
  for (const f of files) {
    calls(f.program, f.file, (call, spec) => {
      for (const arg of leaves(call.arguments[spec.index])) {
        if (!spec.prop) {
          const k = text(arg);
          if (k !== null) note(k, f, arg);
          continue;
        }
        if (arg.type !== 'ObjectExpression') continue;
        for (const p of arg.properties) {
          if (p.type !== 'Property' || p.computed || (p.key.name || p.key.value) !== spec.prop) continue;
          for (const v of leaves(p.value)) if (text(v) !== null) note(text(v), f, v);
        }
      }
    });
  }
  const helpers = [...global.keys(), ...[...local.values()].flatMap((m) => [...m.keys()])].filter((n) => !LOOKUPS.includes(n));
  return { keys, helpers };
}
