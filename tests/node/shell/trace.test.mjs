// Support's trace from an error report: the places and codes it reads in a
// report's text, the function it names around a source place, and the
// text read as text alone, through the map of the document that showed it.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT } from '../../lib/page-core.mjs';
import { placesIn, codesIn, codePlaces } from '../../../tools/trace-error.mjs';
import { functionsAt, pageMap, documentId, mapFile, ID_SLOT } from '../../../tools/page-map.mjs';

test('the places are read from the box in either language, from stack lines and from a bare line:column', () => {
  const cases = [
    ['Uncaught TypeError: vp.map is not a function\nLine: 536 Column: 4240\ncalcPieceDefs · src/run/run.js', [[536, 4240]]],
    ['خطأ\nالسطر: 536 العمود: 4240', [[536, 4240]]],
    ['TypeError: x\n    at calcPieceDefs (app://main/index.html:536:4240)\n    at app://main/index.html:90:7', [[536, 4240], [90, 7]]],
    ['f@app://main/index.html:12:3\nLine: 12 Column: 3', [[12, 3]]],
    ['536:4240', [[536, 4240]]],
    ['Line: ? Column: ?', []],
    ['at 10:30 on 2026-12-17', [[10, 30]]],
  ];
  for (const [text, places] of cases) assert.deepEqual(placesIn(text), places, text);
});

test('the functions around a place are named as the source names them, outermost first', () => {
  const src = [
    'function outer(vp) {',            // 1
    '  return vp.map((p) => p.w);',    // 2
    '}',                               // 3
    'const arrow = () => 1;',          // 4
    'const box = { pick(x) { return x; }, run: function () { return 2; } };', // 5
    'window.later = function () { setTimeout(function () { go(); }); };',     // 6
    'let top = 1;',                    // 7
  ].join('\n');
  const cases = [
    [1, 20, ['outer']],
    [2, 22, ['outer', '']],
    [4, 21, ['arrow']],
    [5, 26, ['pick']],
    [5, 58, ['run']],
    [6, 58, ['window.later', '']],
    [7, 5, []],
  ];
  for (const [line, column, names] of cases) assert.deepEqual(functionsAt(src, line, column), names, `${line}:${column}`);
});

test('a message code, as shown or as reported, leads to each place that names its key', () => {
  const map = {
    sources: ['src/app/lang.js', 'src/app/project-file.js'],
    sourcesContent: [
      "const ERRC = { projCorrupt: 'PJ-01', projNotOurs: 'PJ-02' };\n",
      "function openProject(text) {\n  if (!text) return say(TC('projCorrupt'));\n  return say(TC(\"projNotOurs\"));\n}\n",
    ],
  };
  assert.deepEqual(codesIn('The project file is damaged — it could not be opened.  [PJ-01]'), ['PJ-01']);
  assert.deepEqual(codesIn('{"ec":"PJ-02","ctx":"projNotOurs"}'), ['PJ-02']);
  assert.deepEqual(codePlaces(map, 'PJ-01'), ["src/app/project-file.js:2  in openProject\n    if (!text) return say(TC('projCorrupt'));"]);
  assert.deepEqual(codePlaces(map, 'PJ-02'), ['src/app/project-file.js:3  in openProject\n    return say(TC("projNotOurs"));']);
  assert.deepEqual(codePlaces(map, 'PJ-09'), ['PJ-09  names no message of this build']);
});

// A page folder as the build leaves it, with two small documents whose main
// script is one page file, laid out at different lines, each mapped
// column for column.
const STATE = [
  "const ERRC = { needParts: 'CT-03' };", // 1
  'function allValid() {',                 // 2
  '  return S.pieces.filter((p) => p.w);', // 3
  '}',                                     // 4
  'function pcHtml() {',                   // 5
  "  if (!allValid().length) return T('needParts');", // 6
  '}',                                     // 7
].join('\n');
const scratch = mkdtempSync(join(tmpdir(), 'bv-trace-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

function pageFolder() {
  const dir = join(scratch, 'build', 'page');
  const main = '\n' + STATE + '\n';
  const lines = STATE.split('\n').map((l, j) => Array.from(l, (_, c) => [c, 0, j, c]));
  const ids = {};
  for (const [name, before] of [['index.html', ''], ['brelvano-standalone.html', '<p>\n</p>\n']]) {
    const slotted = `<html><head><script>window.APP_VERSION="1.24.11";window.BUILD_ID="${ID_SLOT}";</script></head>\n<body>${before}<script>${main}</script></body></html>`;
    const id = documentId(slotted);
    const html = slotted.replace(ID_SLOT, id);
    const map = pageMap(name, html, main, [{ path: 'src/app/state.js', content: STATE + '\n', line: 1, lines }]);
    mkdirSync(join(dir, 'maps'), { recursive: true });
    writeFileSync(join(dir, name), html);
    writeFileSync(mapFile(dir, id), map);
    ids[name] = { id, line: html.slice(0, html.indexOf(main)).split('\n').length };
  }
  // The phone page has no map, so it is no document to trace.
  mkdirSync(join(dir, 'm'), { recursive: true });
  writeFileSync(join(dir, 'm', 'index.html'), '<html></html>');
  return { dir, ids };
}
const { dir: PAGES, ids: IDS } = pageFolder();
/** The document line of a line of STATE. */
const lineIn = (doc, n) => IDS[doc].line + n;
const box = (doc, message, n, col, at) =>
  `⚠ Application error:\n${message}\nLine: ${lineIn(doc, n)} Column: ${col}\n${at}\n1.24.11 · ${IDS[doc].id}\n\n(tap to hide this message)`;

/** What `run` left in a fresh folder that nothing should write into. */
function runIn(run) {
  const trap = mkdtempSync(join(scratch, 'trap-'));
  const r = run(trap);
  return { ...r, left: readdirSync(trap) };
}
const cleanEnv = () => Object.fromEntries(Object.entries(process.env).filter(([k]) => !/^(MAKEFLAGS|MFLAGS|MAKELEVEL)$/.test(k)));
const viaNode = (input, args = []) => (trap) =>
  spawnSync(process.execPath, [join(ROOT, 'tools/trace-error.mjs'), '--dir', PAGES, ...args], { cwd: trap, input: input(trap), encoding: 'utf8' });
const viaMake = (input, vars = []) => (trap) =>
  spawnSync('make', ['-s', '--no-print-directory', '-C', ROOT, 'trace', 'BUILD=' + join(scratch, 'build'), ...vars(trap)],
    { cwd: trap, input: input(trap), encoding: 'utf8', env: cleanEnv() });

test('a pasted box is read as text alone, whatever it holds, through the tool and through make', () => {
  // Messages as an engine or a workbook's own refusal writes them, with what a shell or make would run.
  const hostile = [
    "Cannot read properties of undefined (reading 'filter')",
    'xlsx: missing sheet part ($(shell id>@/pwned))',
    "x'; touch @/pwned; echo '",
    'a `touch @/pwned` b $(touch @/pwned) ${HOME} $$ $(error stop) "q" \\ \\n',
    'two\nlines\r\nand a tab\there',
  ];
  for (const message of hostile) {
    const text = (trap) => box('index.html', message.replaceAll('@', trap), 3, 24, 'allValid · src/app/state.js');
    for (const [how, run] of [['node', viaNode(text)], ['make', viaMake(text, () => [])]]) {
      const r = runIn(run);
      assert.equal(r.status, 0, `${how}: ${message}\n${r.stderr}`);
      assert.equal(r.stdout, 'src/app/state.js:3:24  in allValid\n    return S.pieces.filter((p) => p.w);\n', `${how}: ${message}`);
      assert.deepEqual(r.left, [], `${how}: nothing ran for ${message}`);
    }
  }
  // The box from a file; and a code in it names its message's places.
  const file = join(scratch, 'box.txt');
  writeFileSync(file, box('index.html', 'No valid piece.  [CT-03]', 3, 24, 'allValid · src/app/state.js'));
  const r = spawnSync(process.execPath, ['tools/trace-error.mjs', '--dir', PAGES, file], { cwd: ROOT, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, /src\/app\/state\.js:6 {2}in pcHtml\n/);
});

test('make trace takes no box as a variable, and DOC only as a built document', () => {
  const text = () => box('index.html', 'x', 3, 24, 'allValid · src/app/state.js');
  const cases = [
    [['ERR=$(shell touch @/pwned)'], false, /ERR= is not read; give the box on standard input/],
    [["ERR=Line: 9 Column: 1'; touch @/pwned; '"], false, /ERR= is not read/],
    [['DOC=$(shell touch @/pwned)'], false, /DOC must be one of the built documents: brelvano-standalone\.html, index\.html$/m],
    [['DOC=index.html; touch @/pwned'], false, /DOC must be one of the built documents/],
    [['DOC=../page/index.html'], false, /DOC must be one of the built documents/],
    [['DOC=m/index.html'], false, /DOC must be one of the built documents/],
    [['DOC=index.html'], true, /^$/],
  ];
  for (const [vars, traced, says] of cases) {
    const r = runIn(viaMake(text, (trap) => vars.map((v) => v.replaceAll('@', trap))));
    assert.equal(r.status === 0, traced, `${vars}: ${r.stderr}`);
    assert.match(r.stderr.trim(), says, vars.join(' '));
    assert.deepEqual(r.left, [], `nothing ran for ${vars}`);
  }
});

test('a box is traced only through the map of its own document, and refused when its function line says otherwise', () => {
  const stand = 'brelvano-standalone.html';
  const ok = 'src/app/state.js:3:24  in allValid\n    return S.pieces.filter((p) => p.w);\n';
  const other = 'bv-0123456789ab';
  const cases = [
    ['the box\'s id picks its document', box(stand, 'x', 3, 24, 'allValid · src/app/state.js'), [], ok, ''],
    ['a box of the stand-alone page traced as the window\'s', box(stand, 'x', 3, 24, 'allValid · src/app/state.js'), ['--doc', 'index.html'],
      null, `the box is from document ${IDS[stand].id}, not from index.html of this build (${IDS['index.html'].id})`],
    ['a box of another build', box(stand, 'x', 3, 24, 'allValid · src/app/state.js').replace(IDS[stand].id, other), [],
      null, `no document of this build has the id ${other}`],
    ['two boxes of two documents', box(stand, 'x', 3, 24, '') + box('index.html', 'x', 3, 24, ''), [], null, 'names 2 documents'],
    // Without an id the lines hold only for the document named; the function line still tells a wrong one.
    ['a box without an id', box(stand, 'x', 3, 24, 'allValid · src/app/state.js').replace(/\n1\.24\.11 .*/, ''), ['--doc', stand],
      ok, `the text names no document id (bv-…): what follows holds only if it came from ${stand} of this build (${IDS[stand].id})`],
    ['a box without an id read as the wrong document', box(stand, 'x', 3, 10, 'allValid · src/app/state.js').replace(/\n1\.24\.11 .*/, ''), [],
      null, `the box names allValid in src/app/state.js, but line ${lineIn(stand, 3)} column 10 of index.html (${IDS['index.html'].id}) is in pcHtml in src/app/state.js`],
    ['a line of the caller', box('index.html', 'x', 6, 10, 'allValid · src/app/state.js'), [], null, 'is in pcHtml in src/app/state.js'],
    ['a function line of another file', box('index.html', 'x', 3, 24, 'allValid · src/project/pieces.js'), [], null,
      'the box names allValid in src/project/pieces.js, but'],
    ['a line outside the page files', box('index.html', 'x', -1, 1, 'allValid · src/app/state.js'), [], null, "is not in a page file's code"],
    ['an engine\'s own name for a method', box('index.html', 'x', 3, 24, 'Object.allValid · src/app/state.js'), [], ok, ''],
    ['an unnamed function', box('index.html', 'x', 3, 24, '<anonymous> · src/app/state.js'), [], ok, ''],
  ];
  for (const [name, text, args, out, says] of cases) {
    const r = runIn(viaNode(() => text, args));
    assert.equal(r.status, out === null ? 1 : 0, `${name}: ${r.stderr}`);
    if (out !== null) assert.equal(r.stdout, out, name);
    assert.ok(r.stderr.includes(says), `${name}: ${r.stderr}`);
    if (out === null) assert.match(r.stderr, /nothing traced|trace it|trace each box alone/, name);
  }
});
