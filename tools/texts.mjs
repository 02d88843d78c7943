// The page's texts: each folder of src/ keeps its own in texts.json, beside
// its code, in sections named for the page file they go with:
//   { "tab": { "sk_title": { "en": "Stock", "ar": "المخزون" }, … },
//     "tab:missing": { … } }
// The page build merges every section once, in the load order of
// src/files (a file's sections in the order written), into the one English
// table and the one Arabic table the page reads (src/app/lang.js). A key
// that two sections give other texts is refused, and so is a key without
// both texts. A section's name may end in tags: ":missing" only fills the
// keys no section before it brought, and theirs stand; ":server" and
// ":no-server" go in only in a build with, or without, an account server.
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { parse } from 'acorn';

export const MISSING = ':missing';
const TAGS = ['missing', 'server', 'no-server'];
const LANGS = ['en', 'ar'];

const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
const isTable = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/** The page files of src/files in load order ("npm:" packages left out). @param {string} root */
export function pageFiles(root) {
  return readFileSync(join(root, 'src/files'), 'utf8').split('\n').map((l) => l.replace(/#.*/, '').trim())
    .filter((l) => l && !l.startsWith('npm:'));
}

/** The folders of `files`, each once, in order of first use. */
const foldersOf = (files) => [...new Set(files.map((f) => f.split('/')[0]))];

/** @param {string} folder @returns {string} */
export const textsPath = (folder) => `src/${folder}/texts.json`;

/**
 * Every folder's sections, read: folder → [{name, file, fill, texts}] in
 * the order written. A folder without texts.json has none.
 * @param {string} root @param {string[]} files @returns {Map<string, any[]>}
 */
export function readSections(root, files) {
  const out = new Map();
  for (const folder of foldersOf(files)) {
    const path = join(root, textsPath(folder));
    if (!existsSync(path)) continue;
    let data;
    try {
      data = JSON.parse(readFileSync(path, 'utf8'));
    } catch (e) {
      throw new Error(`${textsPath(folder)} is not JSON: ${e.message}`);
    }
    if (!isTable(data)) throw new Error(`${textsPath(folder)} must hold one object of sections`);
    out.set(folder, Object.entries(data).map(([name, texts]) => section(folder, name, texts)));
  }
  return out;
}

/** One section, its name split into its file and its tags. */
export function section(folder, name, texts) {
  const [file, ...tags] = name.split(':');
  if (tags.some((t) => !TAGS.includes(t)) || new Set(tags).size !== tags.length || (tags.includes('server') && tags.includes('no-server')))
    throw new Error(`${textsPath(folder)}: section "${name}" has tags other than ${TAGS.map((t) => ':' + t).join(', ')}`);
  const server = tags.includes('server') ? true : tags.includes('no-server') ? false : null;
  return { name, file: folder + '/' + file, fill: tags.includes('missing'), server, texts };
}

/**
 * The English and the Arabic table of `sections` (folder → sections),
 * merged in the load order of `files`, for a build with an account server
 * or without one.
 * @param {Map<string, any[]>} sections @param {string[]} files @param {{server: boolean}} build
 * @returns {{en: Object<string,string>, ar: Object<string,string>}}
 */
export function mergeTexts(sections, files, { server }) {
  const listed = new Set(files);
  for (const [folder, list] of sections)
    for (const s of list)
      if (!listed.has(s.file)) throw new Error(`${textsPath(folder)}: section "${s.name}" names no page file of src/files (${s.file})`);
  const en = {};
  const ar = {};
  const from = {};
  for (const file of files) {
    const folder = file.split('/')[0];
    for (const s of (sections.get(folder) || []).filter((x) => x.file === file && x.server !== !server)) {
      const where = `${textsPath(folder)} "${s.name}"`;
      if (!isTable(s.texts)) throw new Error(`${where} must be an object of key → {"en", "ar"}`);
      for (const [key, pair] of Object.entries(s.texts)) {
        if (!isTable(pair) || Object.keys(pair).some((l) => !LANGS.includes(l)))
          throw new Error(`${where}: "${key}" must be {"en": …, "ar": …}`);
        if (typeof pair.en !== 'string') throw new Error(`${where}: "${key}" has no English text`);
        if (typeof pair.ar !== 'string' || pair.ar === '') throw new Error(`${where}: "${key}" has no Arabic text`);
        if (own(en, key)) {
          if (s.fill) continue;
          if (en[key] !== pair.en || ar[key] !== pair.ar)
            throw new Error(`${where}: "${key}" is already in the dictionary with other texts, from ${from[key]}`);
          continue;
        }
        en[key] = pair.en;
        ar[key] = pair.ar;
        from[key] = where;
      }
    }
  }
  return { en, ar };
}

/** The page's two tables, from every folder's texts.json. @param {string} root @param {{server: boolean}} build */
export function pageTexts(root, build) {
  const files = pageFiles(root);
  return mergeTexts(readSections(root, files), files, build);
}

/**
 * A texts.json's text: one key a line, its two languages side by side, so a
 * change of one text is a change of one line.
 * @param {{name: string, texts: Object<string, {en: string, ar: string}>}[]} list
 */
export function textsJson(list) {
  const q = (s) => JSON.stringify(s);
  const sections = list.map((s) => {
    const keys = Object.entries(s.texts).map(([k, p]) => `    ${q(k)}: {"en": ${q(p.en)}, "ar": ${q(p.ar)}}`);
    return `  ${q(s.name)}: {\n${keys.join(',\n')}\n  }`;
  });
  return `{\n${sections.join(',\n')}\n}\n`;
}

const DICT_CALLS = new Set(['bvStr', 'bvStrMissing']);

/**
 * The calls of the old dictionary blocks in one page file, anywhere in it:
 * [{name, node, statement}], `statement` set for a call that is a whole
 * top-level statement.
 * @param {string} text
 */
export function dictCalls(text) {
  const program = parse(text, { ecmaVersion: 'latest', sourceType: 'script', locations: true });
  const found = [];
  const top = new Map(program.body.filter((s) => s.type === 'ExpressionStatement').map((s) => [s.expression, s]));
  const walk = (node) => {
    if (node.type === 'CallExpression' && node.callee.type === 'Identifier' && DICT_CALLS.has(node.callee.name))
      found.push({ name: node.callee.name, node, statement: top.get(node) || null });
    for (const v of Object.values(node)) {
      if (Array.isArray(v)) for (const x of v) { if (x && typeof x.type === 'string') walk(x); }
      else if (v && typeof v.type === 'string') walk(v);
    }
  };
  walk(program);
  return found;
}
