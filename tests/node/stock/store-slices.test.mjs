// A save in slices (the page's turns between the steps of a long file) ends
// as the same save in one go: under each fault of the writes and reads it
// gives the same answer and leaves the same files; a job cancelled before it
// begins writes nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadStock } from './lib.mjs';
import { faultAdapter } from '../../lib/fault-adapter.mjs';

const { STK } = loadStock();
const NOW = new Date(2026, 2, 10, 15, 30, 0);
const newStore = (adapter) => STK.createStore(adapter, { now: () => new Date(NOW) });
const canon = (v) => JSON.stringify(v, (k, x) => (x && typeof x === 'object' && !Array.isArray(x)
  ? Object.fromEntries(Object.keys(x).sort().map((key) => [key, x[key]])) : x));

/** A stock document of `lots` lots of Arabic and Latin materials, its JSON long enough to go in many pieces. */
function longDoc(lots) {
  const doc = STK.createEmpty({ now: '2026-03-01T08:00:00.000Z', app_version: 'test' });
  const mats = [['رخام أبيض', 'White Marble'], ['جرانيت أسود', 'Black Granite']].map(([ar, en]) =>
    STK.addMaterial(doc, { name_ar: ar, name_en: en, kind: 'granite', default_thickness: 2 }).id);
  for (let i = 0; i < lots; i++)
    STK.addLot(doc, { material_id: mats[i % 2], thickness: 2, length: 300 + (i % 30), width: 160, qty_total: 1 + (i % 9),
      location: 'حامل ' + i, notes: i % 7 ? '' : 'ملاحظة "' + i + '"', purchase_price: i / 4 }, { now: '2026-03-01T08:00:00.000Z' });
  return doc;
}

const everyStep = (stopped = false) => ({ due: () => true, turn: () => new Promise((r) => setImmediate(r)), stopped: () => stopped });

/** The outcome of one save and the files after it, as documents (the salts differ). */
async function saveWith(start, doc, fault, slices) {
  const fa = faultAdapter(start, fault);
  const d = JSON.parse(JSON.stringify(doc));
  let answer;
  try {
    await newStore(fa.adapter).save(d, { app_version: '9.9.9', slices });
    answer = 'ok';
  } catch (e) {
    answer = e.code || String(e);
  }
  const files = [...fa.files].sort(([a], [b]) => (a < b ? -1 : 1)).map(([path, text]) => {
    const r = STK.decode(text);
    return [path, r.ok ? canon(r.stock) : r.error];
  });
  return { answer, files, reached: fa.state.reached, doc: canon(d), writes: fa.calls.filter((c) => c.op === 'write').length };
}

test('a save in slices answers and leaves the files as the save in one go, under every fault of its writes and reads', async () => {
  const before = longDoc(40);
  const start = { 'stock.bvstock': STK.encode(before), 'backups/stock-20260310-140000.bvstock': STK.encode(before) };
  const doc = longDoc(900);
  for (const kind of ['diskFull', 'tearHalf', 'failOnce', 'flipBit', 'truncate']) {
    for (let at = 1; at < 40; at++) {
      const once = await saveWith(start, doc, { kind, at }, null);
      const sliced = await saveWith(start, doc, { kind, at }, everyStep());
      assert.deepEqual(sliced, once, kind + ' at ' + at);
      if (!once.reached) break;
    }
  }
  const ok = await saveWith(start, doc, null, everyStep());
  assert.equal(ok.answer, 'ok');
  assert.equal(ok.files.find(([p]) => p === 'stock.bvstock')[1], ok.doc, 'the live file holds the saved document');
});

test('a save whose job was cancelled before it began writes nothing and leaves the document as it was', async () => {
  const start = { 'stock.bvstock': STK.encode(longDoc(5)) };
  const doc = longDoc(300);
  const r = await saveWith(start, doc, null, everyStep(true));
  assert.deepEqual([r.answer, r.writes, r.doc], ['E_CANCELLED', 0, canon(doc)]);
});
