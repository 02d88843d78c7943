// The one writer lock of the stock document and the commit of the stock
// screens, run on the page's own files with a save the test answers by hand.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from '../../lib/page-core.mjs';
import { stockFiles } from '../../lib/stock-page.mjs';
import { plain, shopDoc } from './lib.mjs';

/**
 * A page with the stock core and the commit file. Saves wait until the test
 * settles them (`saves` in call order); the live state and its restore are
 * small stand-ins of the stock file's.
 */
function world() {
  const page = loadPage(['core/seam', ...stockFiles(), 'app/points', 'app/toolkit', 'app/lang', 'app/slices', 'stock/commit', 'stock/tab']);
  const STK = page.run('window.Brelvano.Stock');
  const saves = [];
  const shown = [];
  page.context.__saves = saves;
  page.context.__shown = shown;
  page.run(`
    var STOCK = { status: 'ok', data: null, ui: {} };
    function stockSave() {
      return new Promise((resolve, reject) => __saves.push({ resolve, reject, names: STOCK.data.materials.map((m) => m.name_en) }));
    }
    function stockRevert(snap, doc) {
      for (const k of Object.keys(doc)) delete doc[k];
      Object.assign(doc, snap);
    }
    function stockErrText(e) { return 'text of ' + (e && e.code); }
    function stockRenderIfVisible() {}
    function say(m) { __shown.push(m); return Promise.resolve(); }
    function sayFlash(m) { __shown.push('flash: ' + m); }
  `);
  const doc = shopDoc(STK);
  page.run('STOCK').data = doc;
  return { page, STK, doc, saves, shown, run: (c) => page.run(c) };
}

/** Lets every pending promise step run. */
const settle = () => new Promise((r) => setImmediate(r));

/** A writer that adds one material, with a gate inside its change. */
function writer(w, name) {
  const gate = {};
  gate.open = new Promise((r) => { gate.release = r; });
  gate.entered = false;
  const p = w.run('stockChange')(async (Stock, doc) => {
    gate.entered = true;
    await gate.open;
    Stock.addMaterial(doc, { name_ar: name, name_en: name, kind: 'marble', default_thickness: 2 });
  });
  const out = { gate, p, state: 'pending' };
  p.then(() => { out.state = 'ok'; }, (e) => { out.state = 'failed: ' + (e && e.code); });
  return out;
}

const names = (doc) => plain(doc.materials.map((m) => m.name_en));

test('a failed writer never takes back the change of a writer that came while it ran', async () => {
  // Where the failing writer A stands when writer B asks for the document.
  const points = ['queued', 'inside its change', 'waiting on its save'];
  for (const [i, point] of points.entries()) {
    for (const failing of ['first', 'second']) {
      const w = world();
      const a = writer(w, 'A');
      if (i >= 1) { await settle(); assert.ok(a.gate.entered, point); }
      if (i >= 2) { a.gate.release(); await settle(); assert.equal(w.saves.length, 1, point); }
      const b = writer(w, 'B');
      await settle();
      assert.equal(b.gate.entered, false, `B must wait while A is ${point}`);
      a.gate.release();
      await settle();
      assert.equal(w.saves.length, 1);
      assert.equal(b.gate.entered, false, 'B waits for the answer of A\'s save');
      if (failing === 'first') w.saves[0].reject(Object.assign(new Error('E_WRITE'), { code: 'E_WRITE' }));
      else w.saves[0].resolve({ ok: true });
      await settle();
      assert.ok(b.gate.entered, 'B starts once A has settled');
      assert.deepEqual(plain(w.saves[0].names), ['Black Galaxy', 'A']);
      b.gate.release();
      await settle();
      assert.deepEqual(plain(w.saves[1].names), failing === 'first' ? ['Black Galaxy', 'B'] : ['Black Galaxy', 'A', 'B'],
        `B saves on top of what A left (${point}, ${failing} fails)`);
      if (failing === 'second') w.saves[1].reject(Object.assign(new Error('E_WRITE'), { code: 'E_WRITE' }));
      else w.saves[1].resolve({ ok: true });
      await settle();
      assert.deepEqual(names(w.doc), failing === 'first' ? ['Black Galaxy', 'B'] : ['Black Galaxy', 'A'], `${point}, ${failing} fails`);
      assert.deepEqual([a.state, b.state], failing === 'first' ? ['failed: E_WRITE', 'ok'] : ['ok', 'failed: E_WRITE']);
      assert.equal(w.run('BV_COMMITS.stock'), 0, 'the count is released');
    }
  }
});

test('a change that throws restores the document and lets the next writer run', async () => {
  const w = world();
  const before = plain(w.doc);
  const bad = w.run('stockChange')((Stock, doc) => {
    Stock.addMaterial(doc, { name_ar: 'x', name_en: 'x', kind: 'marble', default_thickness: 2 });
    Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 100, qty_total: 0 });
  });
  let seen = null;
  const good = w.run('stockChange')((Stock, doc) => {
    seen = plain(doc);
    Stock.updateMaterial(doc, 'MAT-001', { name_en: 'Galaxy' });
  });
  await assert.rejects(bad, (e) => e.code === 'E_LOT_QTY');
  await settle();
  assert.deepEqual(seen, before, 'the next writer finds nothing of the refused change');
  w.saves[0].resolve({ ok: true });
  await good;
  assert.deepEqual(names(w.doc), ['Galaxy']);
  assert.equal(w.saves.length, 1, 'the refused change never reached a save');
});

test('bvQueued counts a commit until it settles and its tail swallows the failure', async () => {
  const w = world();
  const bvQueued = w.run('bvQueued');
  let release;
  const first = bvQueued('orders', null, () => new Promise((_, reject) => { release = reject; }));
  const second = bvQueued('orders', first.tail, () => 'second ran');
  assert.equal(w.run('BV_COMMITS.orders'), 2);
  await settle();
  release(new Error('E_WRITE'));
  await assert.rejects(first.p);
  assert.equal(await first.tail, undefined);
  assert.equal(await second.p, 'second ran');
  await settle();
  assert.equal(w.run('BV_COMMITS.orders'), 0);
});

test('a commit answers true, its own result, or null with the failure told in the shop\'s words', async () => {
  const cases = [
    { name: 'nothing returned', fn: () => undefined, save: 'ok', result: true, shown: ['flash: Saved.'] },
    { name: 'a result', fn: () => ({ count: 3 }), save: 'ok', result: { count: 3 }, shown: ['flash: Saved.'] },
    { name: 'lot without slabs', fn: (S, d) => S.addLot(d, { material_id: 'MAT-001', thickness: 2, length: 300, width: 100, qty_total: 0 }),
      result: null, shown: ['Enter a quantity greater than zero — a lot with no slabs is meaningless.'] },
    { name: 'offcut below the minimum names the file\'s minimum',
      fn: (S, d) => S.addOffcut(d, { material_id: 'MAT-001', thickness: 2, length: 40, width: 15 }), settings: { offcut_min_length: 60, offcut_min_width: 20 },
      result: null, shown: ['Below the offcut minimum (60×20 cm). Change it in "Stock settings" on the File screen if you want it accepted.'] },
    { name: 'a code taken', fn: (S, d) => S.addMaterial(d, { name_ar: 'y', name_en: 'y', kind: 'marble', default_thickness: 2, code: 'BG' }),
      result: null, shown: ['That code belongs to another material.'] },
    { name: 'a failed save', fn: (S, d) => S.updateMaterial(d, 'MAT-001', { name_en: 'Galaxy' }), save: 'E_BACKUP_VERIFY',
      result: null, shown: ['Error: text of E_BACKUP_VERIFY'] },
  ];
  for (const c of cases) {
    const w = world();
    w.run('var S = { lang: "en" }');
    if (c.settings) Object.assign(w.doc.settings, c.settings);
    const before = plain(w.doc);
    w.run('STOCK.ui.form = { kind: "lot-new", id: null }');
    const p = w.run('skCommit')(c.fn);
    await settle();
    if (c.save === 'ok') w.saves[0].resolve({ ok: true });
    else if (c.save) w.saves[0].reject(Object.assign(new Error(c.save), { code: c.save }));
    assert.deepEqual(plain(await p), c.result, c.name);
    assert.deepEqual(plain(w.shown), c.shown, c.name);
    if (c.result === null) {
      assert.deepEqual(plain(w.doc), before, `${c.name}: the document is as it was`);
      assert.deepEqual(plain(w.run('STOCK.ui.form')), { kind: 'lot-new', id: null }, `${c.name}: the form stays open`);
    } else {
      assert.equal(w.run('STOCK.ui.form'), null, `${c.name}: the form closes`);
    }
  }
});
