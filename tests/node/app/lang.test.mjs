// The dictionary's two tables: the English one read as the page starts, the
// Arabic one, packed, read once, on its first read, and never in English.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { loadPage, ROOT } from '../../lib/page-core.mjs';

test('the Arabic table is unpacked once, on its first read, and a start in English never reads it', () => {
  const { run } = loadPage([]);
  run(`var reads = 0;
    var bvDictEnglish = () => ({ x: 'X', y: 'Y', z: '' });
    var bvDictArabic = () => { reads++; return { x: 'س', y: 'ص', z: 'ز' }; };
    var bvNativeInflate = () => false;`);
  run(readFileSync(join(ROOT, 'src/app/lang.js'), 'utf8'));
  assert.equal(run("S = { lang: 'en' }; T('x') + T('y')"), 'XY');
  assert.equal(run("let ready = 0; bvStrReadyThen(() => ready++); ready"), 1, 'English waits for no Arabic');
  assert.equal(run('reads'), 0, 'English alone never unpacks');
  assert.equal(run("T('z') + reads"), 'ز1', 'an empty English text falls back to the Arabic');
  assert.equal(run("S.lang = 'ar'; T('y') + STR.ar.x + reads"), 'صس1', 'read once');
});
