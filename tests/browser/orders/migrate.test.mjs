// The one-time move of old reserved orders off the schedule: what each kind
// of old order becomes, that it happens once, that an interruption at any
// write of either file is completed at the next start without reserving
// twice, and that restoring a backup from before the move reserves nothing new.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openBridge } from './bridge-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openBridge(browser);
  await page.evaluate(() => {
    const St = Brelvano.Stock;
    const M = Brelvano.Orders;
    const STOCK_PATHS = { file: 'stock.bvstock', backupsDir: 'backups' };
    const ORD_PATHS = { file: M.FILE_NAME, backupsDir: M.BACKUPS_DIR };
    // Files from before reservations had their own numbers: 0001 reserved
    // with 2 slabs, 0002 reserved in name only, 0003 released, 0004
    // reserved with 1 slab and its cutting started.
    window.__oldFiles = () => {
      const now = '2026-11-01T08:00:00Z';
      const sd = St.createEmpty({ app_version: 't', now });
      St.addMaterial(sd, { name_ar: 'بلاك جالاكسي', name_en: 'Black Galaxy', kind: 'granite', default_thickness: 2, code: 'BG' });
      St.addLot(sd, { material_id: 'MAT-001', thickness: 2, length: 300, width: 200, qty_total: 5 });
      St.reserve(sd, 'lot', 'BG-L0001', 2, { order_ref: 'ORD-2026-0001' });
      St.reserve(sd, 'lot', 'BG-L0001', 1, { order_ref: 'ORD-2026-0004' });
      St.upsertOrderLog(sd, { ref: 'ORD-2026-0001', status: 'reserved', customer: 'Noor', project: 'Hall', pieces: 4, m2: 2.5, total: 500,
        snapshot: 'BREL1-old-plan' });
      const od = M.createEmpty({ now, app_version: 't' });
      M.addItem(od, 'stages', { name_ar: 'القص', name_en: 'Cutting', load: 'cut' });
      for (const [n, customer, link] of [[1, 'Noor', 'reserved'], [2, 'Lina', 'reserved'], [3, 'Omar', 'released'], [4, 'Sami', 'reserved']]) {
        const ref = 'ORD-2026-000' + n;
        M.createOrder(od, { customer, notes: 'Hall', m2: 2 }, { ref, now });
        M.setLink(od, ref, link, { now });
      }
      M.setStage(od, 'ORD-2026-0004', od.stages[0].id, 'doing', { now });
      return { [STOCK_PATHS.file]: St.encode(sd), [ORD_PATHS.file]: M.encode(od) };
    };
    // Both files over one fault adapter (one call count for both), opened
    // from what is on disk, as at a program start.
    window.__mount = async (files, fault) => {
      const fx = window.bvTestFault.faultAdapter(files, null);
      const stockStore = St.createStore({ ...fx.adapter, paths: STOCK_PATHS });
      const ordStore = M.createStore({ ...fx.adapter, paths: ORD_PATHS });
      const s = await stockStore.load();
      const o = await ordStore.load();
      if (!s.ok || !o.ok) throw new Error('files do not open: ' + JSON.stringify([s.error, o.error]));
      Object.assign(STOCK, { store: stockStore, status: 'ok', data: s.doc, viewBk: null });
      Object.assign(ORD, { store: ordStore, status: 'ok', data: o.doc, viewBk: null, backups: await ordStore.listBackups() });
      // Counted from here: only the migration's own calls meet the fault.
      const fresh = window.bvTestFault.faultAdapter(fx.files, fault);
      STOCK.store = St.createStore({ ...fresh.adapter, paths: STOCK_PATHS });
      ORD.store = M.createStore({ ...fresh.adapter, paths: ORD_PATHS });
      Object.assign(RSV_MIG, { done: false, running: false });
      window.__fx = fresh;
      return fresh;
    };
    // What the files say: live orders, deleted rows, reservations with what they hold.
    window.__summary = () => {
      const sd = STOCK.data;
      const od = ORD.data;
      const held = (ref) => JSON.stringify(St.orderReservation(sd, ref).lots);
      return {
        live: od.orders.map((o) => o.ref + (o.review ? ':' + o.review.reason : '')),
        deleted: (od.deleted || []).map((d) => d.ref + ':' + d.reason + (d.rsv ? ':' + d.rsv : '')),
        rsv: (sd.reservations || []).map((r) => [r.ref, r.status, r.legacy_ref, held(r.ref)].join(':')),
        byOrder: [held('ORD-2026-0001'), held('ORD-2026-0004')],
        reserved: sd.lots[0].qty_reserved,
        ledger: St.verifyLedger(sd).ok,
        marked: !!od.meta.rsv_migrated_at,
      };
    };
  });
});
after(async () => { await browser.close(); });

const DONE = {
  live: ['ORD-2026-0004:reserved_started'],
  deleted: ['ORD-2026-0001:moved_to_rsv:RSV-2026-0001', 'ORD-2026-0002:released_before_rsv', 'ORD-2026-0003:released_before_rsv'],
  rsv: ['RSV-2026-0001:open:ORD-2026-0001:{"BG-L0001":2}'],
  byOrder: ['{}', '{"BG-L0001":1}'],
  reserved: 3,
  ledger: true,
  marked: true,
};

test('old reserved orders move to reservations, released ones leave, started ones are flagged; a second run does nothing', async () => {
  page.said.length = 0;
  const from = await page.evaluate(async () => {
    await __mount(__oldFiles());
    return STOCK.data.movements.length;
  });
  // Without the stock file open it ends unmarked, so the next load tries again.
  assert.deepEqual(await page.evaluate(async () => {
    STOCK.status = 'none';
    const r = await rsvMigrateSafe();
    STOCK.status = 'ok';
    return [r, RSV_MIG.done, __fx.calls.length];
  }), [null, false, 0]);
  assert.deepEqual(await page.evaluate(() => rsvMigrateSafe()), { moved: 1, dropped: 2, flagged: 1 });
  assert.deepEqual(await page.evaluate(() => __summary()), DONE);
  const sd = await page.evaluate(() => JSON.parse(JSON.stringify(STOCK.data)));
  assert.deepEqual(sd.movements.slice(from).map((m) => [m.type, m.item_code, m.qty, m.order_ref, m.reason]), [
    ['unreserve', 'BG-L0001', 2, 'ORD-2026-0001', 'rsv_migrate:RSV-2026-0001'],
    ['reserve', 'BG-L0001', 2, 'RSV-2026-0001', 'rsv_migrate:ORD-2026-0001'],
  ]);
  const rsv = sd.reservations[0];
  assert.deepEqual([rsv.customer, rsv.project, rsv.pieces, rsv.m2, rsv.total, rsv.slabs, rsv.snapshot], ['Noor', 'Hall', 4, 2.5, 500, 2, 'BREL1-old-plan']);
  assert.deepEqual(sd.orders.find((r) => r.ref === 'ORD-2026-0001').moved_to, 'RSV-2026-0001');
  // Both files on disk say the same as the screen.
  const disk = await page.evaluate(() => {
    const s = Brelvano.Stock.decode(__fx.files.get('stock.bvstock'));
    const o = Brelvano.Orders.decode(__fx.files.get(Brelvano.Orders.FILE_NAME));
    return [s.stock.reservations.length, o.doc.orders.length, !!o.doc.meta.rsv_migrated_at];
  });
  assert.deepEqual(disk, [1, 1, true]);
  assert.equal(page.said.length, 1);
  assert.match(page.said[0], /^"A reservation is not an order" update: 1 reservation\(s\) moved .* and 2 "reservation released" row\(s\) .* And 1 reserved order\(s\) whose cutting had started stay on the schedule, flagged "review"\.$/);

  // Loading again in this run, or at the next start: nothing is written.
  const writes = () => page.evaluate(() => __fx.calls.filter((c) => c.op === 'write').length);
  const before = await writes();
  await page.evaluate(() => ordLoad());
  await page.evaluate(() => { Object.assign(RSV_MIG, { done: false, running: false }); return rsvMigrateSafe(); });
  assert.equal(await writes(), before);
  assert.deepEqual(await page.evaluate(() => __summary()), DONE);
});

test('a migration stopped at any call of either save is completed at the next start: each old order ends once, one reservation each', async () => {
  const calls = await page.evaluate(async () => {
    const fx = await __mount(__oldFiles());
    await rsvMigrateSafe();
    return fx.calls.length;
  });
  assert.ok(calls >= 8, 'both saves go through the adapter: ' + calls);
  const bad = await page.evaluate(async (calls) => {
    const out = [];
    let cut = 0;
    const want = JSON.stringify(__summary());
    for (const kind of ['failOnce', 'crash']) {
      for (let at = 1; at <= calls; at++) {
        const fx = await __mount(__oldFiles(), { kind, at });
        await rsvMigrateSafe();
        if (JSON.stringify(__summary()) !== want) cut++;
        // The program starts again over what reached the disk.
        await __mount(fx.files);
        await rsvMigrateSafe();
        const got = JSON.stringify(__summary());
        if (got !== want) out.push(kind + '@' + at + ': ' + got);
      }
    }
    return { out, cut };
  }, calls);
  assert.deepEqual(bad.out, []);
  // Most stops leave the first run unfinished: the restart is what completes it.
  assert.ok(bad.cut >= calls, 'interrupted runs: ' + bad.cut + ' of ' + 2 * calls);
  assert.deepEqual(page.errors, []);
});

test('restoring an orders backup from before the migration moves the old rows out again without a new reservation', async () => {
  await page.evaluate(async () => {
    await __mount(__oldFiles());
    await rsvMigrateSafe();
  });
  const movesBefore = await page.evaluate(() => STOCK.data.movements.length);
  const name = await page.evaluate(() => {
    // The file holds orders: the restore asks for the manager code.
    window.hdAsk = async () => '123456';
    return ORD.backups[0];
  });
  assert.ok(name, 'the migration kept a backup of the file it changed');
  assert.equal(await page.evaluate((name) => ordRestore(name), name), true);
  await page.waitForFunction(() => !RSV_MIG.running && BV_COMMITS.orders === 0 && BV_COMMITS.stock === 0);
  assert.deepEqual(await page.evaluate(() => __summary()), DONE);
  assert.equal(await page.evaluate(() => STOCK.data.movements.length), movesBefore);
});
