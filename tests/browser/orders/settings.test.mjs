// The orders settings view and deleting an order: list items with one name
// filling both, the first stage becoming the cutting column, items in use
// refused before the code is asked, schedule days clamped, the deletion log
// behind the code, and a deletion that works the stock side first, never
// half-reports, and is refused while the orders file is there but not open.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openOrders, useOrders, until, takeSaid, LIVE } from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const REF = 'ORD-2026-0001';

/** The settings view drawn in `lang`, the manager code box answered with the code (recorded in __box). */
async function openSettings(page, lang = 'en') {
  await page.evaluate((lang) => {
    S.lang = lang;
    window.__box = [];
    window.hdAsk = async (message, options) => { window.__box.push({ message, options }); return '123456'; };
    ORD.view = 'lists';
    renderAll();
    showTab('orders');
    ordRender();
  }, lang);
}

const idle = (page) => until(page, () => BV_COMMITS.orders === 0 && BV_COMMITS.stock === 0);

/** Types into the add row of a list and presses its button. */
async function addItem(page, list, ar, en) {
  const row = `#v-orders tr[data-list="${list}"][data-add]`;
  await page.fill(row + ' .od-f-ar', ar);
  await page.fill(row + ' .od-f-en', en);
  await page.click(row + ' [data-od="itemAdd"]');
  await idle(page);
}

const fileDoc = (page) => page.evaluate((p) => JSON.parse(JSON.stringify(OM().decode(__files.get(p)).doc)), LIVE);

test('list items: one name fills both, the first stage added is the cutting column, an empty name is refused', async () => {
  const page = await openOrders(browser);
  await useOrders(page, { [LIVE]: 'live' });
  await page.evaluate(() => ordLoad());
  await openSettings(page);
  await takeSaid(page);
  await addItem(page, 'stages', 'قص', '');
  await addItem(page, 'stages', '', 'Finishing');
  await addItem(page, 'stages', ' ', '');
  await addItem(page, 'reps', '', 'Sami');
  const { said } = await takeSaid(page);
  assert.deepEqual(said, ['Write the name in Arabic or English — one is enough. [OR-07]']);
  const doc = await fileDoc(page);
  assert.deepEqual(doc.stages.map((s) => [s.id, s.name_ar, s.name_en, s.load]),
    [['STG-01', 'قص', 'قص', 'cut'], ['STG-02', 'Finishing', 'Finishing', 'works']]);
  assert.deepEqual(doc.reps.map((r) => [r.name_ar, r.name_en]), [['Sami', 'Sami']]);

  // Hide, move and rename act on the drawn row.
  await page.click('#v-orders tr[data-item="STG-02"] [data-od="itemMove"][data-dir="-1"]');
  await idle(page);
  await page.fill('#v-orders tr[data-item="STG-01"] .od-f-en', 'Cutting');
  await page.click('#v-orders tr[data-item="STG-01"] [data-od="itemSave"]');
  await idle(page);
  await page.click('#v-orders tr[data-item="STG-02"] [data-od="itemToggle"]');
  await idle(page);
  const after = await fileDoc(page);
  assert.deepEqual(after.stages.map((s) => [s.id, s.name_en, s.sort, s.active]), [['STG-01', 'Cutting', 2, true], ['STG-02', 'Finishing', 1, false]]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('an item used by an order is refused with the orders named, before the code is asked; a free one asks and goes', async () => {
  const page = await openOrders(browser);
  const build = (M) => {
    const d = M.createEmpty({ settings: { tag: 'live' } });
    const rep = M.addItem(d, 'reps', { name_ar: 'سامي', name_en: 'Sami' });
    M.addItem(d, 'reps', { name_ar: 'رنا', name_en: 'Rana' });
    const o = M.createOrder(d, { customer: 'Noor', rep_id: rep.id }, { ref: 'ORD-2026-0001' });
    o.archived_at = '2026-12-02T08:00:00.000Z';
    return { 'orders.bvorders': M.encode(d) };
  };
  await useOrders(page, {}, { build });
  await page.evaluate(() => ordLoad());
  await openSettings(page);
  await takeSaid(page);
  await page.click('#v-orders tr[data-item="REP-01"] [data-od="itemDelete"]');
  await idle(page);
  assert.deepEqual((await takeSaid(page)).said, ['"Sami" cannot be deleted — used by orders: ORD-2026-0001. Change them first. [OR-23]']);
  assert.equal(await page.evaluate(() => window.__box.length), 0);
  await page.click('#v-orders tr[data-item="REP-02"] [data-od="itemDelete"]');
  await idle(page);
  assert.match(await page.evaluate(() => window.__box[0].message), /^Delete "Rana" from the list\?$/);
  const doc = await fileDoc(page);
  assert.deepEqual(doc.reps.map((r) => r.id), ['REP-01']);
  assert.equal(doc.deleted[0].kind, 'item');
  await page.context().close();
});

test('schedule days are clamped: first day as chosen, working days 1 to 7 else 6', async () => {
  const page = await openOrders(browser);
  await useOrders(page, { [LIVE]: 'live' });
  await page.evaluate(() => ordLoad());
  await openSettings(page);
  const cases = [['5', '0', 5, 6], ['0', '7', 0, 7], ['1', '8', 1, 6], ['3', '2.6', 3, 3]];
  for (const [start, days, wantStart, wantDays] of cases) {
    await page.selectOption('#odWeekStart', start);
    await page.fill('#odWeekDays', days);
    await page.click('#v-orders [data-od="daysSave"]');
    await idle(page);
    const s = (await fileDoc(page)).settings;
    assert.deepEqual([s.week_start, s.week_days], [wantStart, wantDays], `${start} / ${days}`);
  }
  await page.context().close();
});

test('the deletion log opens with the code only and shows an order deleted in both files once', async () => {
  const page = await openOrders(browser);
  const build = (M) => {
    const d = M.createEmpty({ settings: { tag: 'live' } });
    d.deleted = [{ kind: 'order', ref: 'ORD-2026-0004', customer: 'Noor', m2: 0, value: null, at: '2026-12-10T08:00:00.000Z', device: 'desktop' },
      { kind: 'item', ref: 'Sami · REP-01', list: 'reps', at: '2026-12-11T08:00:00.000Z', device: 'desktop' }];
    return { 'orders.bvorders': M.encode(d) };
  };
  await useOrders(page, {}, { build });
  await page.evaluate(() => {
    const sd = Brelvano.Stock.createEmpty({});
    sd.deleted_log = [{ kind: 'order', ref: 'ORD-2026-0004', customer: 'Noor', at: '2026-12-10T08:00:00.000Z', device: 'desktop' },
      { kind: 'lot', ref: 'CR-L0002', at: '2026-12-12T08:00:00.000Z', device: 'desktop' }];
    STOCK.status = 'ok';
    STOCK.data = sd;
    return ordLoad();
  });
  for (const lang of ['en', 'ar']) {
    await openSettings(page, lang);
    assert.equal(await page.locator('#v-orders .od-dellog-t').count(), 0, 'closed until the code is typed');
    await page.click('#v-orders [data-od="dellog"]');
    await until(page, () => !!document.querySelector('#v-orders .od-dellog-t'));
    const box = await page.evaluate(() => window.__box[0].options);
    assert.deepEqual(box, { title: 'hd_logTitle', ok: 'dg_ok', danger: false });
    const rows = await page.$$eval('#v-orders .od-dellog-t tbody tr', (trs) => trs.map((tr) => [...tr.cells].slice(0, 2).map((c) => c.innerText)));
    assert.deepEqual(rows, lang === 'en'
      ? [['Slab lot', 'CR-L0002'], ['List item', 'Sami · REP-01'], ['Order', 'ORD-2026-0004 · Noor']]
      : [['دفعة ألواح', 'CR-L0002'], ['بند قائمة', 'Sami · REP-01'], ['طلبية', 'ORD-2026-0004 · Noor']]);
    await page.evaluate(() => { ORD.dellog = false; });
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// ---- deleting an order

/**
 * A stock file (saved once through the fault harness, so its bytes can be
 * compared) holding ORD-2026-0001 approved on 2 slabs; with `blocked`, an
 * offcut that approval created was used by ORD-2026-0007 since.
 */
async function useStockWith(page, { blocked = false } = {}) {
  await page.evaluate(async ({ blocked }) => {
    const St = Brelvano.Stock;
    const doc = St.createEmpty({});
    const mat = St.addMaterial(doc, { name_ar: 'كرارا', name_en: 'Carrara', kind: 'marble', default_thickness: 2 });
    const lot = St.addLot(doc, { material_id: mat.id, thickness: 2, length: 310, width: 170, qty_total: 6 }, {});
    const O = 'ORD-2026-0001';
    const id = St.newApprovalId(doc);
    St.consume(doc, 'lot', lot.code, 2, { order_ref: O, approval_id: id, from_reserved: 0 });
    St.upsertOrderLog(doc, { ref: O, status: 'approved', customer: 'Noor', approval_id: id });
    if (blocked) {
      const off = St.addOffcut(doc, { material_id: mat.id, thickness: 2, length: 120, width: 60, source_lot: lot.code }, { order_ref: O, approval_id: id });
      St.consume(doc, 'offcut', off.code, 1, { order_ref: 'ORD-2026-0007' });
    }
    const fx = window.__harness.faultAdapter({}, null);
    window.__stockFiles = fx.files;
    STOCK.store = St.createStore({ ...fx.adapter, kind: 'desktop' });
    STOCK.status = 'ok';
    STOCK.data = doc;
    STOCK.viewBk = null;
    await stockSave();
  }, { blocked });
}

// The orders file with ORD-2026-0001 live on the board.
function boardWithOrder(M) {
  const d = M.createEmpty({ settings: { tag: 'live' } });
  M.createOrder(d, { customer: 'Noor' }, { ref: 'ORD-2026-0001' });
  M.setLink(d, 'ORD-2026-0001', 'approved', {});
  return { 'orders.bvorders': M.encode(d) };
}

const bothFiles = (page) => page.evaluate(() => ({ stock: [...__stockFiles.entries()], orders: [...__files.entries()] }));
const lotState = (page) => page.evaluate(() => { const l = STOCK.data.lots[0]; return [l.qty_total, l.qty_reserved, l.qty_consumed]; });

test('an approval whose offcut was used elsewhere changes neither file and says why with ST-54', async () => {
  const page = await openOrders(browser);
  await useOrders(page, {}, { build: boardWithOrder });
  await useStockWith(page, { blocked: true });
  await page.evaluate(() => ordLoad());
  await openSettings(page);
  await takeSaid(page);
  const before = await bothFiles(page);
  assert.equal(await page.evaluate((ref) => hdDeleteOrder(ref), REF), false);
  const { said } = await takeSaid(page);
  assert.equal(said.length, 1);
  assert.match(said[0], /^Order ORD-2026-0001 cannot be deleted: an offcut its approval created was consumed in another order \(.+ \(ORD-2026-0007\)\) — stock cannot be returned honestly\. Nothing was deleted\. \[ST-54\]$/);
  assert.deepEqual(await bothFiles(page), before);
  assert.equal(await page.evaluate((ref) => !!OM().findOrder(ORD.data, ref) && !!Brelvano.Stock.findOrderLog(STOCK.data, ref), REF), true);
  await page.context().close();
});

test('an orders save fault after the stock side says half-done, and a second press finishes', async () => {
  const page = await openOrders(browser);
  await useOrders(page, {}, { build: boardWithOrder });
  await useStockWith(page);
  await page.evaluate(() => ordLoad());
  await openSettings(page);
  await takeSaid(page);
  await page.evaluate((live) => {
    let failed = false;
    window.__gate = (op, path) => {
      if (op !== 'write' || path !== live || failed) return null;
      failed = true;
      return Promise.reject(Object.assign(new Error('E_WRITE: disk full'), { code: 'E_WRITE' }));
    };
  }, LIVE);
  assert.equal(await page.evaluate((ref) => hdDeleteOrder(ref), REF), false);
  let said = (await takeSaid(page)).said;
  assert.equal(said.length, 2);
  assert.equal(said[1], 'Order ORD-2026-0001 was removed from the stock file but not yet from the orders file — press “Delete” on it again to finish.');
  assert.deepEqual(await lotState(page), [6, 0, 0], 'the slabs are back in stock');
  assert.equal(await page.evaluate((ref) => !!OM().findOrder(ORD.data, ref), REF), true);

  assert.equal(await page.evaluate((ref) => hdDeleteOrder(ref), REF), true);
  said = (await takeSaid(page)).said;
  assert.deepEqual(said, ['Order ORD-2026-0001 deleted. Approvals reversed: — · released from reservation: 0.']);
  const doc = await fileDoc(page);
  assert.equal(doc.orders.length, 0);
  assert.deepEqual(doc.deleted.map((r) => [r.kind, r.ref]), [['order', REF]]);
  assert.equal(await page.evaluate(() => window.__box.length), 2, 'each press asks the code');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a deletion while the orders file is there but not open is refused before stock; with no orders file it goes on', async () => {
  const cases = [
    ['damaged orders file', { [LIVE]: { text: 'BVORDERS1\nbroken\nfile' } }, false],
    ['no orders file at all', {}, true],
  ];
  for (const [name, files, goesOn] of cases) {
    const page = await openOrders(browser);
    await useOrders(page, files);
    await useStockWith(page);
    await page.evaluate(() => ordLoad());
    await openSettings(page);
    await takeSaid(page);
    const before = await bothFiles(page);
    assert.equal(await page.evaluate((ref) => hdDeleteOrder(ref), REF), goesOn, name);
    const { said } = await takeSaid(page);
    if (goesOn) {
      assert.match(said[0], /^Order ORD-2026-0001 deleted\. Approvals reversed: APR-\d+ · released from reservation: 0\.$/, name);
      assert.deepEqual(await lotState(page), [6, 0, 0], name);
    } else {
      assert.match(said[0], /^Order ORD-2026-0001 was not deleted: the orders file is not open right now/, name);
      assert.deepEqual(await bothFiles(page), before, name);
      assert.equal(await page.evaluate(() => window.__box.length), 0, 'the code is not even asked');
    }
    await page.context().close();
  }
});
