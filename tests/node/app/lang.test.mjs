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
  const { run } = withPacked({ x: 'س', y: 'ص', m: 'م' });
  run("bvStr({ en: { x: 'X', y: 'Y' }, ar: 0 }); bvStr({ en: { z: 'Z' }, ar: { z: 'ز' } });");
  run("bvStrMissing({ en: { m: 'M', x: 'X' }, ar: 0 });");
  assert.equal(run("S = { lang: 'en' }; T('x') + T('z') + T('m')"), 'XZM');
  assert.equal(run('reads'), 0, 'English alone never unpacks');
  assert.equal(run("JSON.stringify([STR.ar.x, STR.ar.z, STR.ar.m, Object.keys(STR.ar).length - Object.keys(STR_CORE).length, reads])"), '["س","ز","م",4,1]');
  assert.equal(run("S.lang = 'ar'; T('y') + reads"), 'ص1', 'read once');
});

test('the packed table is checked against the texts beside it, whose words stand where a block only fills missing keys', () => {
  const cases = [
    ['another Arabic text for a key', "bvStr({ en: { x: 'X' }, ar: 0 }); bvStr({ en: { x: 'X' }, ar: { x: 'غ' } });", /x is already in STR/],
    ['the core table\'s text for a key', "BV_AR.x = 'غ'; STR.en.x = 'X'; bvStr({ en: { y: 'Y' }, ar: 0 });", /x is already in STR/],
  ];
  for (const [name, setup, error] of cases) {
    const { run } = withPacked({ x: 'س', y: 'ص' });
    run(setup);
    assert.throws(() => run('STR.ar'), error, name);
  }
  const { run } = withPacked({ x: 'س' });
  run("bvStr({ en: { x: 'X' }, ar: 0 });");
  assert.throws(() => run("bvStr({ en: { x: 'Other' }, ar: { x: 'س' } })"), /x is already in STR/, 'the English side at once');
  // A file given whole brought k first; the packed block that only fills missing keys leaves it.
  const later = withPacked({ k: 'ك٢', m: 'م' });
  later.run("bvStr({ en: { k: 'K' }, ar: { k: 'ك١' } }); bvStrMissing({ en: { k: 'K2', m: 'M' }, ar: 0 });");
  assert.equal(later.run("JSON.stringify([STR.en.k, STR.ar.k, STR.ar.m])"), '["K","ك١","م"]');
  assert.equal(later.run("bvStrLater({ n: 'N' }, []); STR.ar.k"), 'ك١', 'and again after a second merge');
});
