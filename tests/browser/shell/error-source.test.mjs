// An error thrown in the page: the box names the function and page file it
// came from and the document that showed it, the message keeps the source's
// names, and the map the build keeps for that document leads the box's line
// and column to the line; no other document's map reads it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, servePage, PAGE_DIR, STANDALONE_URL } from '../../lib/browser.mjs';
import { openApp } from '../app/lib.mjs';
import { ROOT } from '../../lib/page-core.mjs';
import { placesIn, traceOne, traceText } from '../../../tools/trace-error.mjs';
import { readMap, idOf } from '../../../tools/page-map.mjs';

const FILE = 'src/run/run.js';
const THROW_LINE = readFileSync(join(ROOT, FILE), 'utf8').split('\n').findIndex((l) => l.includes('return vp.map(')) + 1;
const WHERE = 'calcPieceDefs · ' + FILE;
const idOfDoc = (doc) => idOf(readFileSync(join(PAGE_DIR, doc), 'utf8'));
const mapOf = (doc) => readMap(PAGE_DIR, idOfDoc(doc));

let browser;
let srv;
before(async () => {
  browser = await launch();
  srv = await servePage();
});
after(async () => {
  await srv.close();
  await browser.close();
});

/** The box's text once `cause` (run in the page) has made it show. */
async function boxAfter(page, cause) {
  await page.evaluate(cause);
  await page.waitForSelector('#errBar');
  return page.textContent('#errBar');
}

test('an uncaught error names its function and file in the box, and the map finds its source line', async () => {
  // The desktop window's document and the stand-alone page, whose lines differ; English and Arabic.
  for (const [doc, url, lang] of [['index.html', () => srv.url, 'en'], ['brelvano-standalone.html', () => STANDALONE_URL, 'ar']]) {
    const page = await openApp(browser, { url: url(), saved: { lang } });
    const text = await boxAfter(page, () => { setTimeout(() => calcPieceDefs(5)); });
    const lines = text.split('\n');
    assert.match(lines[1], /vp\.map is not a function/, 'the message names the source\'s variable');
    assert.equal(lines[3], WHERE, text);
    const places = placesIn(text);
    assert.equal(places.length, 1, text);
    const traced = traceOne(mapOf(doc), ...places[0]);
    assert.equal(traced.split('\n')[0].replace(/:\d+ .*/, ''), `${FILE}:${THROW_LINE}`, traced);
    assert.match(traced, /in calcPieceDefs\n\s+return vp\.map\(/, traced);
    assert.equal(lines[4], '1.24.11 · ' + idOfDoc(doc), text);
    // The trace picks the map by the box's id, and no other document's map reads it.
    assert.deepEqual(traceText(PAGE_DIR, '', text), { lines: [traced], note: '' });
    const other = doc === 'index.html' ? 'brelvano-standalone.html' : 'index.html';
    assert.throws(() => traceText(PAGE_DIR, other, text), new RegExp(`the box is from document ${idOfDoc(doc)}, not from ${other} of this build`));
    // Nor does it without the id, as boxes of older builds came: the function line tells.
    if (doc !== 'index.html') assert.throws(() => traceText(PAGE_DIR, '', text.replace(lines[4] + '\n', '')), /the box names calcPieceDefs in src\/run\/run\.js, but line/);
    await page.context().close();
  }
});

test('a rejected promise and a drawing caught quietly name the throw\'s function and file too', async () => {
  const page = await openApp(browser);
  const rejected = await boxAfter(page, () => { Promise.resolve().then(() => calcPieceDefs(5)); });
  assert.match(rejected, /Rejected promise: vp\.map is not a function\ncalcPieceDefs · src\/run\/run\.js\n/);
  await page.click('#errBar');
  await page.evaluate(() => { document.getElementById('errBar').remove(); });
  // The quiet box shows the stack; the trace reads each of its frames, the throw first.
  const quiet = await boxAfter(page, () => { bvQuiet(() => calcPieceDefs(5)); });
  assert.ok(quiet.includes('\n' + WHERE + '\n'), quiet);
  const first = traceOne(mapOf('brelvano-standalone.html'), ...placesIn(quiet)[0]);
  assert.ok(first.startsWith(`${FILE}:${THROW_LINE}:`), first);
  await page.context().close();
});
