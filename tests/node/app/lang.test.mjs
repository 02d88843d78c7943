// The dictionary's blocks whose Arabic side a built page holds packed: the
// English is there at once, the Arabic comes in on the first read of it,
// checked as a block given whole would be.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from '../../lib/page-core.mjs';

/** lang.js with a stand-in for the page's packed Arabic texts, counting its reads. */
function withPacked(arabic) {
  const page = loadPage(['app/lang']);
  page.run(`var reads = 0; var bvDictArabic = () => { reads++; return ${JSON.stringify(arabic)}; };`);
  return page;
}

test('packed Arabic texts are read once, on the first read of the Arabic table', () => {
  const { run } = withPacked([{ x: 'س', y: 'ص' }, { m: 'م', n: 'ن' }]);
  run("bvStr({ en: { x: 'X', y: 'Y' }, ar: 0 }); bvStr({ en: { z: 'Z' }, ar: { z: 'ز' } });");
  run("bvStrLater({ m: 'M' }, 1, ['m']);");
  assert.equal(run("S = { lang: 'en' }; T('x') + T('z') + T('m')"), 'XZM');
  assert.equal(run('reads'), 0, 'English alone never unpacks');
  assert.equal(run("JSON.stringify([STR.ar.x, STR.ar.z, STR.ar.m, 'n' in STR.ar, reads])"), '["س","ز","م",false,1]');
  assert.equal(run("S.lang = 'ar'; T('y') + reads"), 'ص1', 'read once');
});

test('a packed block is refused as a whole one would be, when its texts are read', () => {
  const cases = [
    ['another Arabic text for a key', "bvStr({ en: { x: 'X' }, ar: 0 }); bvStr({ en: { x: 'X' }, ar: { x: 'غ' } });", /x is already in STR/],
    ['keys the English lacks', "bvStr({ en: { y: 'Y' }, ar: 0 });", /x has Arabic but no English/],
  ];
  for (const [name, setup, error] of cases) {
    const { run } = withPacked([{ x: 'س' }]);
    run(setup);
    assert.throws(() => run('STR.ar'), error, name);
  }
  const { run } = withPacked([{ x: 'س' }]);
  run("bvStr({ en: { x: 'X' }, ar: 0 });");
  assert.throws(() => run("bvStr({ en: { x: 'Other' }, ar: { x: 'س' } })"), /x is already in STR/, 'the English side at once');
});
