// Every key the page's sources hand to the dictionary, directly or through a
// helper that passes it on (fact lines, buttons, table heads, messages), has
// a text in both languages of the built page, so no key is ever shown as a word.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, STANDALONE_URL } from '../../lib/browser.mjs';
import { dictKeys, pageSources } from '../../../tools/dict-keys.mjs';

test('the key finder sees through helpers, members of their arguments and both branches of a choice', () => {
  const text = `
    function label(key, v) { return T(key) + v; }
    function box(message, options) { return TF(options.title, {}) + message; }
    function known(k) { return bvOwn(STR.en, k) ? T(k) : k; }
    function screen(on) {
      const fact = (k, v) => '<b>' + esc(label(k, v)) + '</b>';
      fact('od_ref', 1);
      const someKey = pick();
      box('a message', { title: 'hd_title', other: 'not_a_key' });
      T(on ? 'a_on' : 'a_off');
      TC(someKey || 'a_default');
      label(someKey);
      known('Plain words');
    }`;
  const { keys, helpers } = dictKeys([{ file: 'screen.js', text }]);
  assert.deepEqual([...keys.keys()].sort(), ['a_default', 'a_off', 'a_on', 'hd_title', 'od_ref']);
  assert.deepEqual(keys.get('od_ref'), ['screen.js:7']);
  assert.deepEqual(helpers.sort(), ['box', 'fact', 'label'], 'a helper that checks the dictionary first also takes plain words');
});

test('every key the sources hand to the dictionary has an English and an Arabic text in the built page', async () => {
  const { keys, helpers } = dictKeys(pageSources());
  // Without the helpers the check would reach only the direct calls.
  for (const h of ['bvTFBdi', 'fact', 'stkBtn']) assert.ok(helpers.includes(h), h + ' passes keys on');
  assert.ok(keys.has('od_ref') && keys.size > 1000, 'keys found: ' + keys.size);
  const browser = await launch();
  try {
    const page = await openPage(browser, STANDALONE_URL);
    const missing = await page.evaluate((list) => list.filter((k) =>
      !['en', 'ar'].every((l) => Object.prototype.hasOwnProperty.call(STR[l], k) && typeof STR[l][k] === 'string' && STR[l][k] !== '')), [...keys.keys()]);
    assert.deepEqual(missing.map((k) => k + ' at ' + keys.get(k).join(', ')), []);
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
  }
});
