// The dictionary's texts leave the main script for a JSON data block. A
// screen file's top-level `bvStr({...})` or `bvStrMissing({...})`, and the
// core table `STR_CORE`, are object literals the browser would parse and
// compile with the rest of the main script before the first screen; as data
// they are read with one JSON.parse. The call stays where it was, with
// `bvDict(n)` (src/app/packed.js) in place of its literal, so every block
// still comes in the same order and through the same checks. The Arabic
// side of a block goes on apart (packArabic): a start in English never
// reads it, and a start in Arabic reads it as one table.
import { parse } from 'acorn';

const DICT_CALLS = new Set(['bvStr', 'bvStrMissing']);
const DICT_CONSTS = new Set(['STR_CORE']);

/** The value of a literal made of strings, arrays and plain objects; undefined for any other. */
function literalValue(node) {
  switch (node.type) {
    case 'Literal':
      return typeof node.value === 'string' ? node.value : undefined;
    case 'TemplateLiteral':
      return node.expressions.length === 0 ? node.quasis[0].value.cooked : undefined;
    case 'ArrayExpression': {
      const out = [];
      for (const el of node.elements) {
        const v = el && literalValue(el);
        if (v === undefined) return undefined;
        out.push(v);
      }
      return out;
    }
    case 'ObjectExpression': {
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
    default:
      return undefined;
  }
}

/** The literal nodes of one file's top level that hold dictionary texts, with the call or name each is given to. */
function dictLiterals(program) {
  const found = [];
  for (const st of program.body) {
    if (st.type === 'ExpressionStatement') {
      const e = st.expression;
      if (e.type === 'CallExpression' && e.callee.type === 'Identifier' && DICT_CALLS.has(e.callee.name) && e.arguments.length === 1)
        found.push({ node: e.arguments[0], to: e.callee.name });
    } else if (st.type === 'VariableDeclaration') {
      for (const d of st.declarations)
        if (d.id.type === 'Identifier' && DICT_CONSTS.has(d.id.name) && d.init) found.push({ node: d.init, to: d.id.name });
    }
  }
  return found;
}

/**
 * One page file with its dictionary literals taken out: each one is pushed
 * on `blocks` and its place says `bvDict(<index>)`; `to` gets the call or
 * name each one was given to. A literal that is not plain data (a name, a
 * call, a spread…) stays in the script as written.
 * @param {string} text @param {any[]} blocks @param {string[]} [to] @returns {string}
 */
export function takeDictBlocks(text, blocks, to = []) {
  const program = parse(text, { ecmaVersion: 'latest', sourceType: 'script' });
  let out = '';
  let at = 0;
  for (const { node, to: name } of dictLiterals(program)) {
    const value = literalValue(node);
    if (value === undefined) continue;
    // The literal's line breaks stay, so the lines after it keep their numbers.
    out += text.slice(at, node.start) + `bvDict(${blocks.length}${text.slice(node.start, node.end).replace(/[^\n]/g, '')})`;
    blocks.push(value);
    to.push(name);
    at = node.end;
  }
  return out + text.slice(at);
}

const isTexts = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const keysOf = (o) => Object.keys(o).sort().join('\n');

/**
 * The blocks with the Arabic side of each `{en, ar}` block taken out (its
 * `ar` becomes 0) into one table, as the page would merge them in load
 * order: a `bvStrMissing` block brings only keys no block before it did (its
 * English keeps just those), and a key that two blocks give other Arabic
 * texts is refused here, as the page would refuse it. The page then merges
 * the table at once, checking it only against the texts it holds beside it.
 * A block whose two sides hold other keys stays whole, so the page's own
 * check refuses it. `to` names the call or name each block was given to.
 * @param {any[]} blocks @param {string[]} to
 * @returns {{blocks: any[], arabic: Object<string,string>}}
 */
export function packArabic(blocks, to) {
  const english = new Set();
  const arabic = {};
  const out = blocks.map((b, i) => {
    const whole = !isTexts(b) || keysOf(b) !== 'ar\nen' || !isTexts(b.ar) || !isTexts(b.en) || keysOf(b.ar) !== keysOf(b.en);
    if (whole) {
      // The core table is key → [English, Arabic]; a block given whole brings its English keys.
      const texts = to[i] === 'STR_CORE' ? b : isTexts(b) && isTexts(b.en) ? b.en : {};
      for (const k of Object.keys(texts)) english.add(k);
      return b;
    }
    const keys = Object.keys(b.en).filter((k) => to[i] !== 'bvStrMissing' || !english.has(k));
    const en = {};
    for (const k of keys) {
      if (Object.hasOwn(arabic, k) && arabic[k] !== b.ar[k]) throw new Error('bvStr: ' + k + ' is already in STR with other texts');
      arabic[k] = b.ar[k];
      en[k] = b.en[k];
      english.add(k);
    }
    return { en, ar: 0 };
  });
  return { blocks: out, arabic };
}
