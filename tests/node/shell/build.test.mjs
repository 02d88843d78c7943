// The page build's lean scripts and its ASCII document: the code means the
// same, every line keeps its number, and nothing but ASCII reaches the browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, CORE_JS } from '../../lib/page-core.mjs';
import { leanScript, inlineScripts } from '../../../tools/page-parts.mjs';

test('a lean script drops comments and indents but keeps lines, strings, templates and regular expressions', () => {
  const cases = [
    ['// note\nconst a = 1; // end\n', '\nconst a = 1; \n'],
    ['/** doc\n * more\n */\nfunction f() {\n  return 2;\n}', '\n\n\nfunction f() {\nreturn 2;\n}'],
    ['let/**/x = 1', 'let x = 1'],
    ['const t = `a\n    b ${1 /* c */ + 1}\n  c`;', 'const t = `a\n    b ${1   + 1}\n  c`;'],
    ["const s = '// not a comment', r = /\\/\\/x/;", "const s = '// not a comment', r = /\\/\\/x/;"],
  ];
  for (const [src, want] of cases) assert.equal(leanScript(src), want, src);
  const src = 'const out = [];\n  // a comment\n  out.push(`x\n  y`, "/* z */", 1 /* one */ + 1);\nout';
  assert.deepEqual((0, eval)(leanScript(src)), (0, eval)(src));
  assert.throws(() => leanScript('const = 1;'));
});

test('the built page is ASCII, carries the core as one data block, and its Arabic reads back the same', () => {
  const out = mkdtempSync(join(tmpdir(), 'bv-build-lean-'));
  try {
    const r = spawnSync(process.execPath, ['tools/build-page.mjs', '--core', CORE_JS, '--out', out], { cwd: ROOT, encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    for (const name of ['index.html', 'brelvano-standalone.html']) {
      const html = readFileSync(join(out, name), 'utf8');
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
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
});
