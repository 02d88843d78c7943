// Support's trace from an error report: the places and codes it reads in a
// report's text, and the function it names around a source place.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { placesIn, codesIn, codePlaces } from '../../../tools/trace-error.mjs';
import { functionsAt } from '../../../tools/page-map.mjs';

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
