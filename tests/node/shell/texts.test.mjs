// The page's texts as data: each folder's texts.json merged once by the page
// build, in load order, with clashes and missing texts refused; blocks
// written the old way moved there by tools/texts-move.mjs, and refused by
// the build.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync, appendFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT } from '../../lib/page-core.mjs';
import { mergeTexts, section, textsJson } from '../../../tools/texts.mjs';
import { moveTexts } from '../../../tools/texts-move.mjs';

const temps = [];
after(() => temps.forEach((d) => rmSync(d, { recursive: true, force: true })));
const temp = () => {
  const d = mkdtempSync(join(tmpdir(), 'bv-texts-'));
  temps.push(d);
  return d;
};

const p = (en, ar) => ({ en, ar });
/** Folder → sections, from {folder: {sectionName: texts}}. */
const sectionsOf = (data) => new Map(Object.entries(data).map(([f, s]) => [f, Object.entries(s).map(([n, t]) => section(f, n, t))]));

test('the sections merge in load order: a key comes once with the same texts, a ":missing" section fills only what is missing', () => {
  const files = ['app/lang', 'stock/tab', 'app/start'];
  const data = {
    app: { start: { c: p('C', 'ج') }, lang: { a: p('A', 'أ'), z: p('', 'ز') } },
    stock: { 'tab:missing': { a: p('A2', 'أ٢'), b: p('B', 'ب') }, tab: { a: p('A', 'أ') },
      'tab:server': { s: p('With', 'مع') }, 'tab:no-server': { s: p('Without', 'بلا') } },
  };
  const alone = mergeTexts(sectionsOf(data), files, { server: false });
  assert.deepEqual(alone, { en: { a: 'A', z: '', b: 'B', s: 'Without', c: 'C' }, ar: { a: 'أ', z: 'ز', b: 'ب', s: 'بلا', c: 'ج' } });
  assert.equal(Object.keys(alone.en).join(), 'a,z,b,s,c', 'in load order, the sections of a folder wherever they stand');
  assert.equal(mergeTexts(sectionsOf(data), files, { server: true }).en.s, 'With');
  const refused = [
    [{ app: { lang: { a: p('A', 'أ') }, start: { a: p('A', 'غ') } } }, /src\/app\/texts.json "start": "a" is already in the dictionary with other texts, from src\/app\/texts.json "lang"/],
    [{ app: { lang: { a: p('A', 'أ') }, start: { a: p('Other', 'أ') } } }, /"a" is already in the dictionary/],
    [{ app: { lang: { a: p('A', '') } } }, /"lang": "a" has no Arabic text/],
    [{ app: { lang: { a: { ar: 'أ' } } } }, /"a" has no English text/],
    [{ app: { lang: { a: { en: 'A', ar: 'أ', fr: 'A' } } } }, /"a" must be \{"en": …, "ar": …\}/],
    [{ app: { gone: { a: p('A', 'أ') } } }, /section "gone" names no page file of src\/files \(app\/gone\)/],
  ];
  for (const [texts, error] of refused) assert.throws(() => mergeTexts(sectionsOf(texts), files, { server: false }), error);
  assert.throws(() => section('app', 'lang:later', {}), /section "lang:later" has tags other than :missing, :server, :no-server/);
});

/** A small tree of page files for the move: src/files and the named files. */
function tree(files) {
  const root = temp();
  mkdirSync(join(root, 'src/stock'), { recursive: true });
  writeFileSync(join(root, 'src/files'), '# order\nstock/a\nstock/b\n');
  for (const [name, text] of Object.entries(files)) writeFileSync(join(root, 'src', name), text);
  return root;
}

test('the move takes each old block into its folder\'s texts.json, the comment above it too, and a moved tree stays as it is', () => {
  const root = tree({
    'stock/a.js': "// The file.\n\nconst A = 1;\n\n// Shared words.\nbvStrMissing({ en: { k: 'K' }, ar: { k: 'ك' } });\n\nbvStr({\n  ar: { x: 'س', y: 'ص' + 'ص' },\n  en: { x: 'X', y: `Y` },\n});\n\nfunction f() {}\n",
    'stock/b.js': "bvStr({ en: { b: 'B' }, ar: { b: 'ب' } });\nconst B = 2;\n",
  });
  assert.deepEqual(moveTexts(root), { moved: 3, errors: [] });
  const texts = readFileSync(join(root, 'src/stock/texts.json'), 'utf8');
  assert.equal(texts, textsJson([
    { name: 'a:missing', texts: { k: p('K', 'ك') } }, { name: 'a', texts: { x: p('X', 'س'), y: p('Y', 'صص') } }, { name: 'b', texts: { b: p('B', 'ب') } },
  ]));
  assert.match(texts, /^ {4}"x": \{"en": "X", "ar": "س"\},$/m, 'one key a line, Arabic as written');
  assert.equal(readFileSync(join(root, 'src/stock/a.js'), 'utf8'), '// The file.\n\nconst A = 1;\n\nfunction f() {}\n');
  assert.equal(readFileSync(join(root, 'src/stock/b.js'), 'utf8'), 'const B = 2;\n');
  assert.deepEqual(moveTexts(root), { moved: 0, errors: [] });
  assert.equal(readFileSync(join(root, 'src/stock/texts.json'), 'utf8'), texts);

  // A block added the old way after the move joins its section; one that clashes writes nothing.
  appendFileSync(join(root, 'src/stock/b.js'), "bvStr({ en: { c: 'C' }, ar: { c: 'ج' } });\n");
  appendFileSync(join(root, 'src/stock/a.js'), "bvStrMissing({ en: { m: 'M' }, ar: { m: 'م' } });\n");
  assert.deepEqual(moveTexts(root), { moved: 2, errors: [] });
  assert.deepEqual(Object.entries(JSON.parse(readFileSync(join(root, 'src/stock/texts.json'), 'utf8'))).map(([n, t]) => n + ':' + Object.keys(t)),
    ['a:missing:k,m', 'a:x,y', 'b:b,c']);
  const before = readFileSync(join(root, 'src/stock/texts.json'), 'utf8');
  const cases = [
    ["bvStr({ en: { x: 'Other' }, ar: { x: 'س' } });\n", /"b": "x" is already in the dictionary with other texts, from src\/stock\/texts.json "a"/],
    ["bvStr({ en: { c: 'C2' }, ar: { c: 'ج' } });\n", /src\/stock\/b.js:2: "c" is in src\/stock\/texts.json "b" with other texts/],
    ["bvStr({ en: { n: 'N' + x }, ar: { n: 'ن' } });\n", /src\/stock\/b.js:2: bvStr\(…\) is not a top-level block of plain texts/],
    ["if (on) bvStr({ en: { n: 'N' }, ar: { n: 'ن' } });\n", /not a top-level block/],
    ["bvStr({ en: { n: 'N' }, ar: {} });\n", /has English but no Arabic for "n"/],
  ];
  const b = readFileSync(join(root, 'src/stock/b.js'), 'utf8');
  for (const [block, error] of cases) {
    writeFileSync(join(root, 'src/stock/b.js'), b + block);
    const r = moveTexts(root);
    assert.equal(r.moved, 0);
    assert.match(r.errors.join('\n'), error);
    assert.equal(readFileSync(join(root, 'src/stock/texts.json'), 'utf8'), before, 'nothing written');
  }
  // A file whose blocks came back whole after a change elsewhere: they are its texts again.
  writeFileSync(join(root, 'src/stock/b.js'), "bvStr({ en: { b: 'B2', d: 'D' }, ar: { b: 'ب', d: 'د' } });\n");
  assert.deepEqual(moveTexts(root, new Set(['stock/b'])), { moved: 1, errors: [] });
  assert.deepEqual(JSON.parse(readFileSync(join(root, 'src/stock/texts.json'), 'utf8')).b, { b: p('B2', 'ب'), d: p('D', 'د') });
});

test('the build refuses a text added the old way and a key with no text, naming where each stands', () => {
  const root = temp();
  for (const d of ['src', 'tools']) cpSync(join(ROOT, d), join(root, d), { recursive: true });
  for (const f of ['node_modules', 'package.json', 'package-lock.json']) symlinkSync(join(ROOT, f), join(root, f));
  mkdirSync(join(root, 'core'));
  writeFileSync(join(root, 'core/glue.js'), 'var wasmBinaryFile="data:application/octet-stream;base64,AGFzbQEAAAA=";\n');
  const build = () => spawnSync(process.execPath, ['tools/build-page.mjs', '--core', 'core/glue.js', '--out', 'out'], { cwd: root, encoding: 'utf8' });
  const tab = join(root, 'src/stock/tab.js');
  const text = readFileSync(tab, 'utf8');
  const lines = text.split('\n').length;
  for (const [added, error] of [
    ["bvStr({ en: { sk_new: 'New' }, ar: { sk_new: 'جديد' } });\n", new RegExp(`src/stock/tab.js:${lines}: texts are no longer added with bvStr\\(…\\); they go in src/stock/texts.json`)],
    ["function skNew() { return T('sk_noSuchText'); }\n", /texts missing from the dictionary .*"sk_noSuchText" at src\/stock\/tab.js:\d+/],
  ]) {
    writeFileSync(tab, text + added);
    const r = build();
    assert.equal(r.status, 1, r.stderr);
    assert.match(r.stderr, error);
  }
});
