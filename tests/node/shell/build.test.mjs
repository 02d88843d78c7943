// The page build's minified scripts and its ASCII document: the code means
// the same, and nothing but ASCII reaches the browser.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { runInNewContext } from 'node:vm';
import { ROOT, CORE_JS } from '../../lib/page-core.mjs';
import { inlineScripts } from '../../../tools/page-parts.mjs';
import { inflateRawSync } from 'node:zlib';
import { minScript, inflaterScript } from '../../../tools/minify.mjs';
import { originalAt, idOf, readMap, documentId, ID_SLOT } from '../../../tools/page-map.mjs';
import { fontTool } from '../../../tools/font-tool.mjs';

test('a minified file means the same, keeps every name as written and keeps a block\'s function in its block', () => {
  const src = [
    'const LIMIT = 5; // gone-one',
    'const out = [], box = {};',
    '/** gone-two */',
    'function named() { return LIMIT; }',
    '{ function history() { return 1; } out.push(history()); Object.assign(box, { history }); }',
    'const f = function () {};',
    'out.push(named.name, f.name, `a\n    b ${1 /* c */ + 1}\n  c`, "// not a comment", /\\/\\/x/.source, named());',
  ].join('\n');
  const min = minScript(src);
  assert.ok(!min.includes('gone-'), 'comments go');
  assert.ok(min.length < src.length);
  // Run as the page runs it: strict, at the top of a script, where a sloppy
  // block function would try to become window.history (which has only a getter).
  const run = (text) => JSON.parse(runInNewContext('"use strict";' + text +
    '\n;JSON.stringify([out, typeof LIMIT, typeof named, typeof history, Object.keys(box)])'));
  assert.deepEqual(run(min), run(src));
  assert.deepEqual(run(min)[0], [1, 'named', 'f', 'a\n    b 2\n  c', '// not a comment', '\\/\\/x', 5]);
  assert.equal(run(min)[3], 'undefined');
  // A message about a local names it as the source does.
  assert.equal(minScript('function calc(vp) {\n  return vp.map((p) => p.w);\n}'), 'function calc(vp){return vp.map(p=>p.w)}');
  assert.throws(() => minScript('const = 1;'));
});

test('a face kept in the font folder is the one its script makes, and a changed input makes its own', (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'bv-font-cache-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const dejavu = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';
  const emoji = join(ROOT, 'node_modules/@fontsource/noto-emoji/files/noto-emoji-2-400-normal.woff2');
  const cut = (marks) => fontTool('mark face', 'mark-face.py', [dejavu, marks, emoji, '❌']);
  const made = cut('✓≥');
  const saved = process.env.BV_FONT_CACHE;
  process.env.BV_FONT_CACHE = dir;
  t.after(() => (saved === undefined ? delete process.env.BV_FONT_CACHE : (process.env.BV_FONT_CACHE = saved)));
  assert.deepEqual(cut('✓≥'), made, 'made into the folder');
  const [kept] = readdirSync(dir);
  assert.deepEqual(readdirSync(dir), [kept], 'one whole file, no temporary one left');
  // What the folder holds is what the next build takes.
  writeFileSync(join(dir, kept), 'kept');
  assert.equal(cut('✓≥').toString(), 'kept');
  const other = cut('✓');
  assert.notEqual(other.toString(), 'kept', 'other marks are another face');
  assert.equal(readdirSync(dir).length, 2);
});

// One page build, made by the first test that reads it.
let built = null;
after(() => built && rmSync(built, { recursive: true, force: true }));

function builtPage(name) {
  if (!built) {
    built = mkdtempSync(join(tmpdir(), 'bv-build-page-'));
    const r = spawnSync(process.execPath, ['tools/build-page.mjs', '--core', CORE_JS, '--out', built], { cwd: ROOT, encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
  }
  return readFileSync(join(built, name), 'utf8');
}

test('the built page is ASCII, carries the core as one data block, and its Arabic reads back the same', () => {
  for (const name of ['index.html', 'brelvano-standalone.html']) {
    const html = builtPage(name);
    assert.ok(!/[^\x00-\x7f]/.test(html), name + ' is ASCII');
    assert.equal(html.split('<script type="application/octet-stream" id="bvCoreWasm">').length, 2, name);
    assert.ok(!html.includes('base64,AGFzbQ'), 'the module is not inside a script');
    // The trap script's Arabic texts are escapes that read back as written.
    const trap = inlineScripts(html).find((s) => s.includes('window.__L = L'));
    const send = /send: '((?:\\u[0-9A-F]{4}|[ .])+)'/.exec(trap);
    assert.ok(send, 'the Arabic line is written as escapes');
    assert.equal(JSON.parse('"' + send[1] + '"'), 'انسخ هذه الأسطر وأرسلها.');
    assert.match(html, /<meta name="description" content="(&#x[0-9A-F]{4};| )+">/);
  }
});

test('the built page reads its texts from the data blocks and its core from the packed module', () => {
  const html = builtPage('index.html');
  const english = JSON.parse(/<script type="application\/json" id="bvDict">([^<]*)<\/script>\n/.exec(html)[1]);
  assert.equal(english.pieces, 'Parts');
  assert.equal(english.noValidSheet, 'No valid slab type.');
  const packed = /<script type="application\/octet-stream" id="bvDictAr">([^<]*)<\/script>\n<script>/.exec(html)[1];
  const arabic = JSON.parse(inflateRawSync(Buffer.from(packed, 'base64')).toString('utf8'));
  assert.deepEqual(Object.keys(arabic), Object.keys(english), 'the Arabic table holds the same keys, packed apart');
  assert.equal(arabic.noValidSheet, 'لا يوجد نوع لوح صالح.');
  const main = inlineScripts(html).reduce((a, b) => (b.length > a.length ? b : a));
  assert.ok(main.includes('en:bvDictEnglish()'), 'the English table is read from the block');
  assert.ok(!main.includes('No valid slab type.'), 'no screen\'s texts stay in the script');
  const wasm = /<script type="application\/octet-stream" id="bvCoreWasm">([^<]*)</.exec(html)[1];
  const bytes = inflateRawSync(Buffer.from(wasm, 'base64'));
  assert.deepEqual([...bytes.subarray(0, 4)], [0, 0x61, 0x73, 0x6d], 'the packed module is WebAssembly');
  // The page's own inflater gives the same bytes.
  const page = runInNewContext(inflaterScript(ROOT) + ';bvFflate()', { });
  assert.ok(Buffer.from(page.inflateSync(new Uint8Array(Buffer.from(wasm, 'base64')))).equals(bytes));
});

test('each document carries the digest of itself as its id, and the build keeps its map under that id alone', () => {
  const ids = ['index.html', 'brelvano-standalone.html'].map((name) => {
    const html = builtPage(name);
    const id = idOf(html);
    assert.match(id, /^bv-[0-9a-f]{12}$/, name);
    assert.equal(documentId(html.replaceAll(id, ID_SLOT)), id, name);
    assert.equal(readMap(built, id).x_id, id, name);
    assert.equal(readMap(built, id).file, name);
    return id;
  });
  assert.notEqual(ids[0], ids[1], 'the two documents tell apart');
  assert.deepEqual(readdirSync(join(built, 'maps')).sort(), ids.map((id) => id + '.map').sort());
  assert.ok(!readdirSync(built).some((n) => n.endsWith('.map')), 'no map lies beside a document');
});

test('the map of each document leads every function of the main script to its declaration in its page file', () => {
  for (const name of ['index.html', 'brelvano-standalone.html']) {
    const html = builtPage(name);
    const lines = html.split('\n');
    const map = readMap(built, idOf(html));
    const files = new Set();
    let checked = 0;
    lines.forEach((text, i) => {
      for (const m of text.matchAll(/\bfunction ([A-Za-z_$][\w$]*)\(/g)) {
        const at = originalAt(map, i + 1, m.index + 1);
        if (!at) continue; // the core's glue and the build's constants come from no page file
        const src = map.sourcesContent[at.source].split('\n')[at.line - 1];
        assert.ok(src.includes('function ' + m[1]), `${name}:${i + 1}:${m.index + 1} ${m[1]} → ${map.sources[at.source]}:${at.line} ${src}`);
        files.add(at.source);
        checked++;
      }
    });
    // Most page files, a package's among them, declare functions.
    assert.ok(files.size > map.sources.length / 2 && map.sources.some((s, k) => s.startsWith('node_modules/') && files.has(k)),
      `${files.size} of ${map.sources.length} files`);
    assert.ok(checked > 1000, `${checked} functions`);
  }
});
