// The cutting side writing the orders file: an approval becomes an order
// with its plan, a plan too long to keep leaves no "Plan" button, a failed
// stock save leaves the orders file untouched, the re-cut letters agree in
// both files, and the production box's cutting-fee order.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import {
  openBridge, useStock, lotShop, row, useOrdersFile, calculate, approve, ordersIdle, ordersDoc, ordersDisk,
} from './bridge-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openBridge(browser);
});
after(async () => { await browser.close(); });

/** One piece that fills a whole lot slab. */
const slabPiece = (qty) => row('p1', 290, 190, qty);

const stockDoc = () => page.evaluate(() => JSON.parse(JSON.stringify(STOCK.data)));

/** The schedule's "Plan" buttons, by order number. */
const planButtons = () => page.evaluate(() => {
  ORD.view = 'sheet';
  showTab('orders');
  ordRender();
  return [...document.querySelectorAll('#v-orders [data-od="od-plan"]')].map((b) => b.getAttribute('data-ref'));
});

test('an approval creates its order under the same number, with the plan, its figures and the link approved', async () => {
  await useStock(page, lotShop, { section: 'reserved' });
  await useOrdersFile(page);
  await calculate(page, [slabPiece(2)]);
  assert.equal(await approve(page), true);
  const doc = await ordersDoc(page);
  assert.equal(doc.orders.length, 1);
  const o = doc.orders[0];
  assert.equal(o.ref, 'ORD-2026-0001');
  assert.deepEqual([o.customer, o.notes, o.material_id, o.material_name, o.thickness], ['Hana', 'Kitchen', 'MAT-001', 'Black Galaxy', 2]);
  assert.equal(o.link.state, 'approved');
  assert.ok(o.m2 > 0);
  assert.deepEqual([o.plan_stats.slabs, o.plan_stats.pieces, o.plan_stats.machine, o.plan_stats.kind, o.plan_stats.thickness],
    [2, 2, 'bridge_saw', 'granite', 2]);
  assert.ok(o.plan_stats.cut_m > 0);
  assert.equal(typeof o.plan, 'string');
  // What is on disk is what the screen shows.
  const disk = await page.evaluate(() => Brelvano.Orders.decode(__ofx.files.get(Brelvano.Orders.FILE_NAME)).doc.orders[0].link.state);
  assert.equal(disk, 'approved');
  assert.deepEqual(await planButtons(), ['ORD-2026-0001']);

  // The Plan button brings the approved project back under its number.
  await page.evaluate(() => { S.customer = 'Someone else'; S.pieces = [Object.assign(EMPTY(), { w: '10', h: '10', qty: '1' })]; save(); });
  page.said.length = 0;
  assert.equal(await page.evaluate(() => ordOpenPlan('ORD-2026-0001')), true);
  assert.deepEqual(await page.evaluate(() => [S.customer, S.pieces.length, S.order.ref]), ['Hana', 1, 'ORD-2026-0001']);
  assert.match(page.said[0], /Opening the plan of 1 replaces the current project/);
  await page.waitForFunction(() => !BUSY && RESULT && !RESULT.error && RESULT.layouts.length === 2);
  assert.deepEqual(page.errors, []);
});

test('a plan text up to 400,000 characters is kept with its order; one character more keeps only the figures', async () => {
  for (const [len, kept] of [[400000, true], [400001, false]]) {
    await useStock(page, lotShop, { section: 'reserved' });
    await useOrdersFile(page);
    await calculate(page, [slabPiece(1)]);
    await page.evaluate((len) => {
      window.__pack = window.__pack || brelPack;
      window.brelPack = (o) => { const t = window.__pack(o); return t + 'x'.repeat(Math.max(0, len - t.length)); };
    }, len);
    try {
      assert.equal(await approve(page), true);
    } finally {
      await page.evaluate(() => { window.brelPack = window.__pack; });
    }
    const o = (await ordersDoc(page)).orders[0];
    assert.equal(typeof o.plan === 'string' && o.plan.length === len, kept, 'plan kept at ' + len);
    assert.equal(o.plan_stats.slabs, 1);
    assert.deepEqual(await planButtons(), kept ? [o.ref] : []);
  }
});

test('a failed stock save leaves the orders file byte for byte, with no write and no order', async () => {
  await useStock(page, lotShop, { section: 'reserved' });
  await useOrdersFile(page);
  await calculate(page, [slabPiece(1)]);
  assert.equal(await page.evaluate(() => apStartApprove()), true);
  const before = await ordersDisk(page);
  await page.evaluate(() => { window.__files.state.failing = true; });
  assert.equal(await page.evaluate(() => apExecute()), false);
  await ordersIdle(page);
  await page.evaluate(() => { window.__files.state.failing = false; });
  assert.deepEqual(await ordersDisk(page), before);
  assert.deepEqual((await ordersDoc(page)).orders, []);
  assert.equal(await page.evaluate(() => S.order.approval), null);
});

test('a failed orders save after an approval puts the orders document back, says so, and the approval stands', async () => {
  await useStock(page, lotShop, { section: 'reserved' });
  await useOrdersFile(page);
  await calculate(page, [slabPiece(1)]);
  const before = await ordersDisk(page);
  await page.evaluate(() => { __ofx.state.failing = true; });
  page.said.length = 0;
  assert.equal(await approve(page), true);
  await page.evaluate(() => { __ofx.state.failing = false; });
  assert.deepEqual((await ordersDoc(page)).orders, []);
  assert.equal((await ordersDisk(page)).text, before.text);
  assert.ok(page.said.some((m) => /^The schedule was not updated for order ORD-2026-0001: .* — what happened in stock stands\. Open the Orders tab/.test(m)),
    page.said.join('\n'));
  const rec = (await stockDoc()).orders.find((r) => r.ref === 'ORD-2026-0001');
  assert.equal(rec.status, 'approved');
  assert.ok(await page.evaluate(() => !!S.order.approval));
});

test('a re-cut approved, undone, approved, undone, approved is lettered A, B, C in the stock record and the orders file', async () => {
  await useStock(page, lotShop, { section: 'reserved' });
  await useOrdersFile(page);
  await calculate(page, [slabPiece(2)]);
  assert.equal(await approve(page), true);
  const ref = 'ORD-2026-0001';
  // Cutting started, then two pieces broke.
  assert.notEqual(await page.evaluate((ref) => ordCommit((M, d) => {
    M.setStage(d, ref, d.stages[0].id, 'doing', { device: 'desktop' });
    M.recut(d, ref, M.RECUT_REASONS[0], { device: 'desktop', pieces: [{ label: 'P', w: 290, h: 190, qty: 1 }] });
  }), ref), null);
  await ordersIdle(page);
  // A project that is no longer this re-cut when its run ends is not taken to approval.
  assert.equal(await page.evaluate((ref) => {
    // Counts the calls that come once the run has its result.
    window.__then = 0;
    const calc = calcThen;
    window.calcThen = (then) => calc(then && (() => { window.__then++; then(); }));
    const ok = ordRecutPlan(ref, [{ label: 'P', w: 290, h: 190, qty: 1 }], null);
    window.calcThen = calc;
    S.order.recut.at = '2026-01-01T00:00:00Z';
    return ok;
  }, ref), true);
  await page.waitForFunction(() => window.__then === 1);
  assert.equal(await page.evaluate(() => AP.stage), 'idle');
  assert.equal(await page.evaluate((ref) => ordRecutPlan(ref, [{ label: 'P', w: 290, h: 190, qty: 1 }], null), ref), true);
  // The confirmation opens only after that very run.
  await page.waitForFunction(() => AP.stage === 'confirm' && !BUSY);
  assert.deepEqual(await page.evaluate(() => [S.order.recut.of, S.pieces.length, S.customer]), [ref, 1, 'Hana']);

  const letters = async () => {
    const rec = (await stockDoc()).orders.find((r) => r.ref === ref);
    const o = (await ordersDoc(page)).orders.find((x) => x.ref === ref);
    const last = o.recut.reasons[o.recut.reasons.length - 1].stock;
    return { stock: rec.recuts.map((e) => e.sub + (e.undone ? '-' : '')).join(''), orders: last.sub + (last.undone ? '-' : '') };
  };
  const undo = async () => {
    assert.equal(await page.evaluate(() => apUndo()), true);
    await ordersIdle(page);
  };
  assert.equal(await page.evaluate(() => apExecute()), true);
  await ordersIdle(page);
  assert.deepEqual(await letters(), { stock: 'A', orders: 'A' });
  await undo();
  assert.deepEqual(await letters(), { stock: 'A-', orders: 'A-' });
  assert.equal(await approve(page), true);
  assert.deepEqual(await letters(), { stock: 'A-B', orders: 'B' });
  await undo();
  assert.equal(await approve(page), true);
  assert.deepEqual(await letters(), { stock: 'A-B-C', orders: 'C' });
  // One order only, its plan and link as the first approval left them.
  const doc = await ordersDoc(page);
  assert.equal(doc.orders.length, 1);
  assert.equal(doc.orders[0].plan_stats.slabs, 2);
  assert.equal(doc.orders[0].link.state, 'approved');
  assert.deepEqual(page.errors, []);
});

test('the production box adds a cutting-fee order on manual slabs once, with the stock counter raised to its number', async () => {
  await useStock(page, lotShop, { section: 'reserved' });
  await useOrdersFile(page);
  const manual = { id: 'm1', label: '', w: 300, h: 200, qty: 2, cost: 0, enabled: true, defects: [], thickness: 3 };
  await calculate(page, [slabPiece(1)], { sheets: [manual] });
  const box = () => page.evaluate(() => document.getElementById('od-box').innerText);
  assert.match(await box(), /cutting fee on the customer's slab/);
  page.said.length = 0;
  await page.click('#od-manual-add');
  await ordersIdle(page);
  await page.waitForFunction(() => S.order && S.order.ref);
  const doc = await ordersDoc(page);
  assert.equal(doc.orders.length, 1);
  const o = doc.orders[0];
  assert.deepEqual([o.manual, o.material_name, o.thickness, o.customer], ['1', 'Customer slab', 3, 'Hana']);
  assert.equal(typeof o.plan, 'string');
  assert.equal(o.link, undefined);
  assert.equal(await page.evaluate(() => S.order.ref), o.ref);
  assert.deepEqual(await page.evaluate(() => Brelvano.Stock.yearCounter(STOCK.data.counters, 'order')), { year: 2026, seq: 1 });
  assert.match(await box(), /Linked to order 1 on the production board/);
  // A second press finds the number in the file and does nothing.
  assert.equal(await page.evaluate(() => ordAddManual()), false);
  assert.equal((await ordersDoc(page)).orders.length, 1);

  // Cut on the waterjet instead (same pieces, so the same order): its plan follows the new result.
  await page.evaluate(() => { S.settings.mode = 'jet'; invalidate(); runCalc(); });
  await page.waitForFunction(() => !BUSY && RESULT && !RESULT.error && document.getElementById('od-upd-plan'));
  page.said.length = 0;
  await page.click('#od-upd-plan');
  await ordersIdle(page);
  await page.waitForFunction(() => ORD.data.orders[0].plan_stats.machine === 'waterjet');
  assert.ok(await page.evaluate(() => [...document.querySelectorAll('.bv-flash')].some((e) => e.textContent === 'Plan of order 1 updated.')));
  // An archived order keeps its plan: no update button.
  await page.evaluate(() => { ORD.data.orders[0].archived_at = '2026-12-15T12:00:00Z'; renderResult(); });
  assert.equal(await page.evaluate(() => !!document.getElementById('od-upd-plan')), false);
  assert.match(await box(), /Linked to order 1/);
  assert.deepEqual(page.errors, []);
});

test('a release under an order number and an undo mark the order\'s link; an order not in the file is left alone', async () => {
  const withOrder = (M) => {
    const d = M.createEmpty({ now: '2026-12-01T08:00:00Z', app_version: 't' });
    M.addItem(d, 'stages', { name_ar: 'القص', name_en: 'Cutting', load: 'cut' });
    M.createOrder(d, { customer: 'Hana' }, { ref: 'ORD-2026-0001' });
    M.setLink(d, 'ORD-2026-0001', 'reserved', {});
    return d;
  };
  // An older file reserved under the order number itself.
  const oldReservation = () => page.evaluate(() => {
    const St = Brelvano.Stock;
    St.reserve(STOCK.data, 'lot', 'BG-L0001', 2, { order_ref: 'ORD-2026-0001' });
    St.upsertOrderLog(STOCK.data, { ref: 'ORD-2026-0001', status: 'reserved', customer: 'Hana' });
    S.order = { ref: 'ORD-2026-0001', rsv: '', reserved: { at: '2026-12-01T08:00:00Z', lots: { 'BG-L0001': 2 }, offcuts: [] }, approval: null };
    return apRelease(true);
  });
  for (const [what, build, link, writes] of [['in the file', withOrder, 'released', 2], ['not in the file', null, null, 0]]) {
    await useStock(page, lotShop, { section: 'reserved' });
    await useOrdersFile(page, build);
    await calculate(page, [slabPiece(1)]);
    const before = await ordersDisk(page);
    assert.equal(await oldReservation(), true, what);
    await ordersIdle(page);
    const o = (await ordersDoc(page)).orders.find((x) => x.ref === 'ORD-2026-0001');
    assert.equal(o ? o.link.state : null, link, what);
    const after = await ordersDisk(page);
    assert.equal(after.writes - before.writes, writes, what + ': a backup and the file, or nothing');
    if (!writes) assert.equal(after.text, before.text);
    assert.equal(await page.evaluate(() => STOCK.data.lots[0].qty_reserved), 0);
  }

  await useStock(page, lotShop, { section: 'reserved' });
  await useOrdersFile(page);
  await calculate(page, [slabPiece(1)]);
  assert.equal(await approve(page), true);
  assert.equal(await page.evaluate(() => apUndo()), true);
  await ordersIdle(page);
  const o = (await ordersDoc(page)).orders[0];
  assert.equal(o.link.state, 'undone');
  assert.equal(typeof o.plan, 'string', 'the plan stays with the undone order');
  assert.deepEqual(page.errors, []);
});

test('the production box says what joins the board: no orders file, an order from stock before approval, nothing on a device that does not write', async () => {
  const boxText = () => page.evaluate(() => {
    renderResult();
    const b = document.getElementById('od-box');
    return b ? b.innerText : null;
  });
  await useStock(page, lotShop, { section: 'reserved' });
  await useOrdersFile(page);
  await calculate(page, [slabPiece(1)]);
  assert.match(await boxText(), /^Production board\n+The order enters the schedule automatically on "Reserve" or "Approve"/);
  await page.evaluate(() => { ORD.status = 'none'; });
  assert.match(await boxText(), /create it in the Orders tab/);
  await page.evaluate(() => { ORD.status = 'ok'; window.BrelvanoHost = undefined; });
  try {
    assert.equal(await boxText(), null);
  } finally {
    await page.evaluate(() => { window.BrelvanoHost = { dialog: {}, core: { invoke: async () => 'test-machine' } }; });
  }
});

test('an order approved before the orders file exists waits in the archive of the new file; Reactivate brings it back from the first stage, approved with its plan', async () => {
  await useStock(page, lotShop, { section: 'reserved' });
  await page.evaluate(() => {
    const M = Brelvano.Orders;
    const fx = window.bvTestFault.faultAdapter({}, null, { paths: { file: M.FILE_NAME, backupsDir: M.BACKUPS_DIR } });
    window.__ofx = fx;
    Object.assign(ORD, { status: 'none', data: null, store: M.createStore(fx.adapter), backups: [], viewBk: null, view: 'sheet' });
  });
  await calculate(page, [slabPiece(1)]);
  const box = await page.evaluate(() => { renderResult(); return document.getElementById('od-box').innerText; });
  assert.match(box, /kept in the orders Archive: once the stages are set up, bring it to the production board from there with “Reactivate”/);
  assert.equal(await approve(page), true);
  const ref = (await stockDoc()).orders[0].ref;

  await page.evaluate(() => ordCreateFile());
  await ordersIdle(page);
  let o = (await ordersDoc(page)).orders.find((x) => x.ref === ref);
  assert.ok(o && o.archived_at, 'the approval is in the archive');
  assert.equal(o.customer, 'Hana');

  // A new file has no stages yet: the shop sets up its cutting and finishing stages first.
  await page.evaluate(() => ordCommit((m, d) => {
    m.addItem(d, 'stages', { name_ar: 'القص', name_en: 'Cutting', load: 'cut' });
    m.addItem(d, 'stages', { name_ar: 'تشطيب', name_en: 'Finishing' });
  }));
  await ordersIdle(page);
  await page.evaluate((r) => { ORD.view = 'archive'; ORD.open = r; showTab('orders'); ordRender(); }, ref);
  assert.equal(await page.locator('#odaStage').inputValue(), 'STG-01', 'never cut: preset on the first stage');
  await page.locator('#v-orders [data-od="od-react"]').click();
  await ordersIdle(page);
  o = (await ordersDoc(page)).orders.find((x) => x.ref === ref);
  assert.ok(!o.archived_at, 'reactivated');
  assert.deepEqual([o.stages['STG-01'].status, o.stages['STG-02'].status], ['todo', 'todo']);
  assert.equal(o.link.state, 'approved');
  assert.equal(o.plan, (await stockDoc()).orders[0].snapshot);
  assert.deepEqual([o.plan_stats.slabs, o.plan_stats.pieces, o.plan_stats.kind, o.plan_stats.thickness], [1, 1, 'granite', 2]);
  assert.deepEqual(await planButtons(), [ref]);
  const marks = await page.$$eval(`#v-orders tr[data-ref="${ref}"] td`, (tds) => tds.map((td) => td.innerText.trim()));
  assert.deepEqual(marks.slice(0, 2), ['❌', '❌'], 'Cutting and Finishing not in the section');
  assert.ok(marks.some((t) => /Hana\s*Approved/.test(t)), marks.join(' | '));
  assert.deepEqual(page.errors, []);
});
