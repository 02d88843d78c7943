// Moves texts written the old way, as a top-level `bvStr({en: {…}, ar: {…}})`
// or `bvStrMissing({…})` block in a page file, into its folder's texts.json
// (tools/texts.mjs): the block's keys join the section named for the file
// ("<file>", or "<file>:missing" for a block that only fills missing keys),
// and the block leaves the file with the comment written right above it. A
// moved tree stays as it is. A key the section holds with other texts is
// refused, as is any clash of the merged dictionary, and then nothing is
// written.
//   node tools/texts-move.mjs [--redo src/<folder>/<file>.js …]
// --redo: the named files' blocks are their whole texts again; the sections
// of those files are dropped before the blocks go in (a file whose blocks
// were changed while another copy of them was moved).
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageFiles, readSections, section, mergeTexts, textsJson, textsPath, dictCalls, MISSING } from './texts.mjs';

/** The value of a literal made of strings (joined with + too) and plain objects; undefined for any other. */
function literalValue(node) {
  if (node.type === 'BinaryExpression' && node.operator === '+') {
    const [a, b] = [literalValue(node.left), literalValue(node.right)];
    return typeof a === 'string' && typeof b === 'string' ? a + b : undefined;
  }
  if (node.type === 'Literal') return typeof node.value === 'string' ? node.value : undefined;
  if (node.type === 'TemplateLiteral') return node.expressions.length === 0 ? node.quasis[0].value.cooked : undefined;
  if (node.type !== 'ObjectExpression') return undefined;
  const out = {};
  for (const p of node.properties) {
    if (p.type !== 'Property' || p.kind !== 'init' || p.computed || p.method || p.shorthand) return undefined;
    const key = p.key.type === 'Identifier' ? p.key.name : typeof p.key.value === 'string' ? p.key.value : undefined;
    if (key === undefined || key === '__proto__') return undefined;
    const v = literalValue(p.value);
    if (v === undefined) return undefined;
    out[key] = v;
  }
  return out;
}

/** A block's texts as key → {en, ar}, or the reason it is no plain block. */
function blockTexts(call) {
  const arg = call.node.arguments.length === 1 ? literalValue(call.node.arguments[0]) : undefined;
  const table = (v) => v && typeof v === 'object' && Object.values(v).every((t) => typeof t === 'string');
  if (!call.statement || !arg || Object.keys(arg).sort().join() !== 'ar,en' || !table(arg.en) || !table(arg.ar))
    return { why: 'is not a top-level block of plain texts' };
  for (const k of Object.keys(arg.ar)) if (!Object.hasOwn(arg.en, k)) return { why: `has Arabic but no English for "${k}"` };
  const texts = {};
  for (const k of Object.keys(arg.en)) {
    if (!Object.hasOwn(arg.ar, k)) return { why: `has English but no Arabic for "${k}"` };
    texts[k] = { en: arg.en[k], ar: arg.ar[k] };
  }
  return { texts };
}

/**
 * The file's text without the statements at `ranges` (sorted), each with
 * the comment lines right above it (never the file's opening comment) and
 * a blank line it would leave doubled.
 */
function without(text, ranges) {
  const lines = text.split('\n');
  const drop = new Set();
  const blank = (i) => i < 0 || i >= lines.length || lines[i].trim() === '';
  for (const [from, to] of ranges) {
    let first = text.slice(0, from).split('\n').length - 1;
    const last = text.slice(0, to).split('\n').length - 1;
    let c = first;
    while (c > 0 && /^\s*\/\//.test(lines[c - 1])) c--;
    if (c > 0) first = c;
    for (let i = first; i <= last; i++) drop.add(i);
    if (blank(first - 1) && blank(last + 1) && last + 1 < lines.length) drop.add(last + 1);
  }
  return lines.filter((_, i) => !drop.has(i)).join('\n');
}

/**
 * Moves the blocks of the tree at `root`; `redo` names the page files
 * ("stock/tab") whose blocks are their whole texts again.
 * @returns {{moved: number, errors: string[]}} nothing is written when errors are
 */
export function moveTexts(root, redo = new Set()) {
  const files = pageFiles(root);
  const order = new Map(files.map((f, i) => [f, i]));
  const sections = readSections(root, files);
  const errors = [];
  const changed = new Map();
  let moved = 0;
  for (const file of files) {
    const path = `src/${file}.js`;
    const text = readFileSync(join(root, path), 'utf8');
    const calls = dictCalls(text);
    if (!calls.length) {
      if (redo.has(file)) errors.push(`${path}: --redo names a file with no block to move`);
      continue;
    }
    const folder = file.split('/')[0];
    // A file moved again: its blocks are its whole texts.
    const list = (sections.get(folder) || []).filter((s) => !redo.has(file) || s.file !== file);
    sections.set(folder, list);
    const ranges = [];
    for (const call of calls) {
      const at = `${path}:${call.node.loc.start.line}`;
      const block = blockTexts(call);
      if (block.why) {
        errors.push(`${at}: ${call.name}(…) ${block.why}; move it into ${textsPath(folder)} by hand`);
        continue;
      }
      const name = file.slice(folder.length + 1) + (call.name === 'bvStrMissing' ? MISSING : '');
      let s = list.find((x) => x.name === name);
      if (!s) {
        s = section(folder, name, {});
        // After the sections of the files loaded before this one.
        let i = list.length;
        while (i > 0 && order.get(list[i - 1].file) > order.get(file)) i--;
        list.splice(i, 0, s);
      }
      for (const [k, pair] of Object.entries(block.texts)) {
        const had = s.texts[k];
        if (had && (had.en !== pair.en || had.ar !== pair.ar))
          errors.push(`${at}: "${k}" is in ${textsPath(folder)} "${name}" with other texts`);
        else s.texts[k] = pair;
      }
      ranges.push([call.statement.start, call.statement.end]);
      moved++;
    }
    changed.set(folder, true);
    if (ranges.length) changed.set(path, without(text, ranges));
  }
  if (!errors.length) {
    try {
      for (const server of [false, true]) mergeTexts(sections, files, { server });
    } catch (e) {
      errors.push(e.message);
    }
  }
  if (errors.length) return { moved: 0, errors };
  const write = (path, text) => {
    writeFileSync(join(root, path + '.tmp'), text);
    renameSync(join(root, path + '.tmp'), join(root, path));
  };
  for (const [what, text] of changed) {
    if (text === true) write(textsPath(what), textsJson(sections.get(what)));
    else write(what, text);
  }
  return { moved, errors };
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const redo = new Set(process.argv.slice(2).filter((a) => a !== '--redo').map((a) => a.replace(/^src\//, '').replace(/\.js$/, '')));
  const { moved, errors } = moveTexts(join(dirname(fileURLToPath(import.meta.url)), '..'), redo);
  if (errors.length) {
    console.error('texts-move: nothing written:\n  ' + errors.join('\n  '));
    process.exit(1);
  }
  console.log(`texts-move: ${moved} block(s) moved`);
}
