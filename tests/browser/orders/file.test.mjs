// The live orders file in the page: one write at a time on the orders
// queue, commits that revert only themselves, opening with its fall-backs,
// the migrated file saved once, creating and restoring with the stock
// ledger as the truth for the links. Files live in the fault harness; the
// page's clock is held and run on by the tests.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openOrders, useOrders, ordState, until, tabText, takeSaid, LIVE, BK_NEW, BK_OLD, BK_AHEAD } from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const REF = 'ORD-2026-0001';

// A live file with one order and two stages (cutting, then finishing).
function oneOrder(M) {
  const d = M.createEmpty({ now: '2026-12-01T08:00:00Z', app_version: 't', settings: { tag: 'live' } });
  M.addItem(d, 'stages', { name_ar: 'قص', name_en: 'Cutting', load: 'cut' });
  M.addItem(d, 'stages', { name_ar: 'تشطيب', name_en: 'Finishing' });
  M.createOrder(d, { customer: 'Noor', m2: 4 }, { ref: 'ORD-2026-0001', now: '2026-12-01T08:00:00Z' });
  return { 'orders.bvorders': M.encode(d) };
}

const fileDoc = (page) => page.evaluate((p) => {
  const r = OM().decode(__files.get(p));
  return r.ok ? JSON.parse(JSON.stringify(r.doc)) : null;
}, LIVE);

test('a link save fired while a commit awaits its read-back waits its turn, and both changes reach the file', async () => {
  const page = await openOrders(browser);
  await useOrders(page, {}, { build: oneOrder });
  await page.evaluate(() => ordLoad());
  const start = await page.evaluate(() => __fx.calls.length);
  // Hold the commit's read-back of the live file it has just written.
  await page.evaluate((live) => {
    let wrote = false;
    window.__held = new Promise((r) => { window.__release = r; });
    window.__gate = (op, path) => {
      if (op === 'write' && path === live) wrote = true;
      else if (op === 'read' && path === live && wrote && !window.__waiting) {
        window.__waiting = true;
        return window.__held;
      }
      return null;
    };
    window.__c = ordCommit((M, d) => M.updateOrder(d, 'ORD-2026-0001', { board_note: 'rush' }));
  }, LIVE);
  await until(page, () => window.__waiting === true);
  const heldAt = await page.evaluate(() => __fx.calls.length);
  await page.evaluate((ref) => {
    window.__l = ordChange((M, d) => M.setLink(d, ref, 'approved', { device: odDevice() }));
  }, REF);
  for (let i = 0; i < 5; i++) assert.equal(await page.evaluate(() => __fx.calls.length), heldAt, 'the link save makes no call before the commit is done');
  assert.equal(await page.evaluate(() => BV_COMMITS.orders), 2);
  const results = await page.evaluate(async () => {
    window.__release();
    return [await window.__c, (await window.__l).changed];
  });
  assert.equal(results[0] !== null, true);
  assert.equal(results[1], true);
  // Two whole saves, one after the other: the second has the first's shape.
  const shape = (await page.evaluate(() => __shape())).slice(start);
  assert.equal(shape.length % 2, 0);
  assert.deepEqual(shape.slice(shape.length / 2), shape.slice(0, shape.length / 2));
  const doc = await fileDoc(page);
  assert.equal(doc.orders[0].board_note, 'rush');
  assert.equal(doc.orders[0].link.state, 'approved');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a failing commit behind a good one reverts only itself, and a refused one leaves the file byte for byte', async () => {
  const page = await openOrders(browser);
  await useOrders(page, {}, { build: oneOrder });
  await page.evaluate(() => { S.lang = 'en'; return ordLoad(); });
  await takeSaid(page);
  const out = await page.evaluate(async (live) => {
    let writes = 0;
    window.__gate = (op, path) => (op === 'write' && path === live && ++writes === 2
      ? Promise.reject(Object.assign(new Error('E_WRITE: disk full'), { code: 'E_WRITE' })) : null);
    const held = ORD.data;
    const a = ordCommit((M, d) => M.addItem(d, 'order_types', { name_ar: 'مطبخ', name_en: 'Kitchen' }));
    const b = ordCommit((M, d) => M.addItem(d, 'order_types', { name_ar: 'درج', name_en: 'Stairs' }));
    const res = [await a, await b];
    return { ok: res.map((r) => r !== null), types: ORD.data.order_types.map((t) => t.name_en), same: ORD.data === held };
  }, LIVE);
  assert.deepEqual(out, { ok: [true, false], types: ['Kitchen'], same: true });
  assert.deepEqual((await fileDoc(page)).order_types.map((t) => t.name_en), ['Kitchen']);
  assert.equal((await takeSaid(page)).said.length, 1);

  const before = await page.evaluate(() => ({ files: [...__files.entries()], doc: JSON.stringify(ORD.data) }));
  const refused = await page.evaluate((ref) => ordCommit((M, d) => M.setStage(d, ref, 'STG-02', 'doing', {})), REF);
  assert.equal(refused, null);
  assert.deepEqual(await page.evaluate(() => ({ files: [...__files.entries()], doc: JSON.stringify(ORD.data) })), before);
  assert.deepEqual((await takeSaid(page)).said, ['An earlier stage has not started yet. [OR-11]']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('coded errors read in the shop\'s words with their short code, in both languages', async () => {
  const page = await openOrders(browser);
  const rows = await page.evaluate(() => {
    const M = OM();
    ORD.data = M.createEmpty({});
    M.addItem(ORD.data, 'requirements', { name_ar: 'عربون', name_en: 'Deposit paid' });
    M.addItem(ORD.data, 'requirements', { name_ar: 'قياس', name_en: 'Final measure' });
    STOCK.status = 'ok';
    STOCK.data = Brelvano.Stock.createEmpty({});
    const trt = STOCK.data.treatments[0];
    const e = (code, detail) => Object.assign(new Error(code), { code, detail });
    const cases = [
      e('E_ORD_NUMBER', 'value'), e('E_ORD_NUMBER', 'works:' + trt.id), e('E_ORD_NUMBER', 'works:TRT-999'),
      e('E_ORD_REQUIREMENTS', 'REQ-01,REQ-02'), new Error('E_ORD_LOCKED: thickness'), e('E_READ_ONLY'),
    ];
    const out = [];
    for (const lang of ['en', 'ar']) {
      S.lang = lang;
      out.push(cases.map((c) => ordErrText(c)));
    }
    return { out, trt: [trt.name_en, trt.name_ar] };
  });
  const [en, ar] = rows.out;
  assert.deepEqual(en.slice(0, 5), [
    'Invalid number — no negative values. — Value [OR-06]',
    `Invalid number — no negative values. — Works · ${rows.trt[0]} [OR-06]`,
    'Invalid number — no negative values. — Works [OR-06]',
    'The order cannot start before: Deposit paid · Final measure [OR-10]',
    'Material and thickness are locked for an order that came from a plan — the stock was deducted on them. [OR-28]',
  ]);
  assert.match(en[5], /\[DB-16\]$/, 'a stock-side code is told as the stock file tells it');
  assert.equal(ar[0], 'رقم غير صالح — لا قيم سالبة. — القيمة [OR-06]');
  assert.equal(ar[3], 'لا تبدأ الطلبية قبل: عربون · قياس [OR-10]');
  await page.context().close();
});

test('a file whose opening migrated it is saved once, on the desktop only', async () => {
  // An older file: a setting that came later is missing.
  const older = (M) => {
    const d = M.createEmpty({ now: '2026-12-01T08:00:00Z', app_version: 'old', settings: { tag: 'old' } });
    delete d.settings.page_size;
    return { 'orders.bvorders': M.encode(d) };
  };
  for (const desktop of [true, false]) {
    const page = await openOrders(browser, { desktop });
    await useOrders(page, {}, { build: older });
    await page.evaluate(() => ordLoad());
    await page.evaluate(() => ordLoad());
    const writes = await page.evaluate((p) => __fx.calls.filter((c) => c.op === 'write' && c.path === p).length, LIVE);
    assert.equal(writes, desktop ? 1 : 0, desktop ? 'desktop' : 'browser');
    assert.equal((await ordState(page)).status, 'ok');
    if (desktop) assert.equal((await fileDoc(page)).settings.page_size, 50);
    await page.context().close();
  }
});

test('an unreadable file shows the latest real backup read-only, then the live file by itself once it reads', async () => {
  const page = await openOrders(browser);
  await useOrders(page, { [LIVE]: 'live', [BK_AHEAD]: 'ahead', [BK_NEW]: 'new', [BK_OLD]: 'old' });
  await page.evaluate((p) => { __locked.add(p); S.lang = 'en'; }, LIVE);
  await page.evaluate(() => ordLoad());
  let st = await ordState(page);
  assert.deepEqual([st.status, st.viewBk, st.readFail, st.writable, st.tag], ['ok', { name: BK_NEW.split('/')[1] }, true, false, 'new']);
  assert.match(await tabText(page), /Orders/);
  assert.match(await page.evaluate(() => ordChange(() => 1).then(() => 'saved', (e) => ordErrText(e))), /\[DB-16\]$/);
  await page.evaluate(() => { window.__held = ORD.data; });

  await page.evaluate((p) => __locked.delete(p), LIVE);
  await page.clock.runFor(4900);
  assert.equal((await ordState(page)).tag, 'new', 'no re-read before 5 s');
  await page.clock.runFor(200);
  await until(page, () => !ORD.readFail && ORD.status === 'ok' && !ORD.viewBk);
  st = await ordState(page);
  assert.deepEqual([st.tag, st.writable], ['live', true]);
  assert.equal(await page.evaluate(() => ORD.data === window.__held), true, 'screens holding the document see the live file');
  assert.equal(await page.evaluate((p) => __fx.calls.filter((c) => c.op === 'write').length, LIVE), 0);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a missing, empty or damaged file is never opened empty', async () => {
  const cases = [
    ['empty, no backups', { [LIVE]: '' }, 'none', /No orders file yet\.[\s\S]*Create orders file/],
    ['missing with a backup', { [BK_NEW]: 'new' }, 'none', /not in its place[\s\S]*1 backups[\s\S]*Restore/],
    ['empty with a backup', { [LIVE]: '', [BK_NEW]: 'new' }, 'corrupt', /Orders file is damaged[\s\S]*E_EMPTY[\s\S]*Restore/],
    ['not a sealed file', { [LIVE]: { text: 'BVORDERS1\nnot\nsealed' } }, 'corrupt', /Orders file is damaged/],
  ];
  const page = await openOrders(browser);
  await page.evaluate(() => { S.lang = 'en'; });
  for (const [name, files, status, text] of cases) {
    await useOrders(page, files);
    await page.evaluate(() => ordLoad());
    const st = await ordState(page);
    assert.equal(st.status, status, name);
    assert.equal(st.tag, null, name);
    assert.match(await tabText(page), text, name);
  }
  // Another program wrote the file after it was found missing: create opens it.
  await useOrders(page, {});
  await page.evaluate(() => ordLoad());
  await page.evaluate((p) => { __files.set(p, __otext('theirs')); return ordCreateFile(); }, LIVE);
  assert.equal((await ordState(page)).tag, 'theirs');
  assert.equal(await page.evaluate(() => __fx.calls.filter((c) => c.op === 'write').length), 0);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('creating the file moves the stock file\'s order records into its archive and keeps the numbering', async () => {
  const page = await openOrders(browser);
  await useOrders(page, {});
  const r = await page.evaluate(async () => {
    S.lang = 'en';
    const St = Brelvano.Stock;
    const sd = St.createEmpty({});
    St.upsertOrderLog(sd, { ref: 'ORD-2026-0007', status: 'approved', customer: 'Rami', total: 120 });
    sd.counters.order_year = 2026;
    sd.counters.order_seq = 9;
    STOCK.status = 'ok';
    STOCK.data = sd;
    await ordLoad();
    await ordCreateFile();
    const d = ORD.data;
    return { status: ORD.status, refs: d.orders.map((o) => [o.ref, !!o.archived_at]), next: OM().peekRef(d, Date.now(), ordStockFloor()) };
  });
  assert.deepEqual(r, { status: 'ok', refs: [['ORD-2026-0007', true]], next: 'ORD-2026-0010' });
  assert.deepEqual((await takeSaid(page)).said, ['Orders file created · 1 orders moved to the archive.']);
  assert.equal((await fileDoc(page)).orders.length, 1);
  await page.context().close();
});

test('restoring puts back an approved order the backup lacks, with its plan and link, and matches the links to stock', async () => {
  const page = await openOrders(browser);
  // The backup knows ORD-2026-0001 as reserved; stock has released it since,
  // and approved ORD-2026-0002 after the backup was taken.
  const backup = (M) => {
    const d = M.createEmpty({ now: '2026-12-01T08:00:00Z', app_version: 't', settings: { tag: 'bk' } });
    M.addItem(d, 'stages', { name_ar: 'قص', name_en: 'Cutting', load: 'cut' });
    M.createOrder(d, { customer: 'Noor' }, { ref: 'ORD-2026-0001', now: '2026-12-01T08:00:00Z' });
    M.setLink(d, 'ORD-2026-0001', 'reserved', {});
    // Written after the one-time reservation move, so restoring it does not run that move again.
    d.meta.rsv_migrated_at = '2026-12-01T08:00:00Z';
    return { 'backups-orders/orders-20261213-100000.bvorders': M.encode(d), 'orders.bvorders': 'damaged' };
  };
  await useOrders(page, {}, { build: backup });
  await page.evaluate(() => {
    S.lang = 'en';
    const St = Brelvano.Stock;
    const sd = St.createEmpty({});
    St.upsertOrderLog(sd, { ref: 'ORD-2026-0001', status: 'released', customer: 'Noor' });
    St.upsertOrderLog(sd, { ref: 'ORD-2026-0002', status: 'approved', approval_id: 'APR-0001', customer: 'Rami', project: 'Kitchen',
      material_name: 'Carrara', thickness: 2, m2: 3.5, total: 900, slabs: 2, pieces: 5, snapshot: 'BREL1-plan' });
    St.upsertOrderLog(sd, { ref: 'ORD-2026-0003', status: 'approved', approval_id: 'APR-0002', customer: '' });
    STOCK.status = 'ok';
    STOCK.data = sd;
    return ordLoad();
  });
  assert.equal((await ordState(page)).status, 'corrupt');
  await takeSaid(page);
  const restored = await page.evaluate(() => ordRestore('orders-20261213-100000.bvorders'));
  const { said, asked } = await takeSaid(page);
  assert.equal(restored, true, said.join('\n'));
  assert.equal(asked.length, 1);
  assert.match(asked[0], /^Restore this backup\?[\s\S]*\n\nWarning: 2 reserved or approved order\(s\) in stock are not in this backup \(ORD-2026-0002 · ORD-2026-0003\)/);
  assert.deepEqual(said, ['Backup restored — and 1 order(s) were matched to the stock ledger (a reservation or approval changed after the backup). ' +
    '— and 1 order(s) were put back from the stock ledger: ORD-2026-0002. — not put back (no customer name in stock): ORD-2026-0003.']);
  for (const doc of [await page.evaluate(() => JSON.parse(JSON.stringify(ORD.data))), await fileDoc(page)]) {
    const back = doc.orders.find((o) => o.ref === 'ORD-2026-0002');
    assert.deepEqual([back.customer, back.notes, back.m2, back.value, back.plan, back.plan_stats.slabs, back.link.state, back.archived_at],
      ['Rami', 'Kitchen', 3.5, 900, 'BREL1-plan', 2, 'approved', null]);
    assert.deepEqual(back.stages, {}, 'its sections start from "not started"');
    assert.equal(doc.orders.find((o) => o.ref === 'ORD-2026-0001').link.state, 'released');
    assert.equal(doc.orders.some((o) => o.ref === 'ORD-2026-0003'), false);
  }

  // Now the file holds orders: the red box with the manager code.
  await page.evaluate(() => {
    window.__box = [];
    window.hdAsk = async (message, options) => { window.__box.push({ message, options }); return '123456'; };
  });
  assert.equal(await page.evaluate(() => ordRestore('orders-20261213-100000.bvorders')), true);
  const box = await page.evaluate(() => window.__box);
  assert.equal(box.length, 1);
  assert.equal(box[0].options.danger, true);
  assert.match(box[0].message, /^Old backup: 2026-12-13 10:00\.\nLive orders file: 2 orders\.\nRestoring replaces the whole file/);
  assert.match(box[0].message, /\nA backup of your current file is taken before replacing it/);
  assert.match((await takeSaid(page)).said[0], /^The previous file is kept under “Backups” and can be restored\. Backup restored/);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('on a phone, in Arabic, the tab shows the read-only note and no create or restore button', async () => {
  const page = await openOrders(browser, { desktop: false, viewport: { width: 390, height: 800 } });
  await useOrders(page, { [BK_NEW]: 'new' });
  await page.evaluate(() => { S.lang = 'ar'; renderAll(); return ordLoad(); });
  const text = await tabText(page);
  assert.match(text, /هذا الجهاز للقراءة فقط/);
  assert.match(text, /ملف الطلبيات ليس في مكانه/);
  const buttons = await page.evaluate(() => [...document.querySelectorAll('#v-orders button')].map((b) => b.textContent));
  assert.deepEqual(buttons, []);
  const wide = await page.evaluate(() => document.getElementById('v-orders').scrollWidth <= window.innerWidth);
  assert.equal(wide, true, 'nothing runs off the phone screen');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the numbering floor comes from the stock file, and a number issued here raises the stock counter once', async () => {
  const page = await openOrders(browser);
  const r = await page.evaluate(async () => {
    const St = Brelvano.Stock;
    const floors = [];
    STOCK.status = 'none';
    STOCK.data = null;
    floors.push(ordStockFloor());
    const sd = St.createEmpty({});
    sd.counters.order = 12;
    STOCK.status = 'ok';
    STOCK.data = sd;
    floors.push(ordStockFloor());
    sd.counters.order_year = 2026;
    sd.counters.order_seq = 40;
    floors.push(ordStockFloor());
    const fx = window.__harness.faultAdapter({}, null);
    let full = false;
    const write = (path, text) => (full ? Promise.reject(Object.assign(new Error('E_WRITE: disk full'), { code: 'E_WRITE' })) : fx.adapter.write(path, text));
    STOCK.store = St.createStore({ ...fx.adapter, kind: 'desktop', write });
    const bumps = [await ordBumpStockCounter('ORD-2026-0041'), await ordBumpStockCounter('ORD-2026-0041'), await ordBumpStockCounter('ORD-2026-0007')];
    const saved = St.decode(fx.files.get('stock.bvstock')).stock.counters;
    // A stock save that fails puts the counter back and says so.
    full = true;
    const failed = await ordBumpStockCounter('ORD-2026-0050');
    return { floors, bumps, saved: [saved.order_year, saved.order_seq], failed, mem: [sd.counters.order_year, sd.counters.order_seq] };
  });
  assert.deepEqual(r, { floors: [null, 12, { year: 2026, seq: 40 }], bumps: [true, false, false], saved: [2026, 41], failed: false, mem: [2026, 41] });
  const said = (await takeSaid(page)).said;
  assert.equal(said.length, 1);
  assert.match(said[0], /^Error: /);
  await page.context().close();
});

test('an account copy that does not open is refused and the local file stays; a good one opens from any state', async () => {
  const page = await openOrders(browser);
  await useOrders(page, { [LIVE]: { text: 'BVORDERS1\nbroken\nfile' } });
  await page.evaluate(() => ordLoad());
  assert.equal(await page.evaluate(() => ordExportText()), '', 'nothing to upload while the file is not open');
  const before = await page.evaluate(() => [...__files.entries()]);
  const bad = await page.evaluate(() => ordAdoptText('not a file').then(() => 'adopted', (e) => e.code));
  assert.equal(bad, 'E_IMPORT_INVALID');
  assert.deepEqual(await page.evaluate(() => [...__files.entries()]), before);
  assert.equal((await ordState(page)).status, 'corrupt');
  await page.evaluate(() => ordAdoptText(__otext('account')));
  const st = await ordState(page);
  assert.deepEqual([st.status, st.tag], ['ok', 'account']);
  assert.equal(await page.evaluate(() => __otag(ordExportText())), 'account');
  assert.equal(await page.evaluate(() => ORD.backups.length), 1, 'the damaged file was kept as a backup first');
  await page.context().close();
});

test('a commit on a full disk says so in both languages and leaves the orders file as it was', async () => {
  const page = await openOrders(browser);
  await useOrders(page, {}, { build: oneOrder, fault: { kind: 'diskFull', at: 1 } });
  await page.evaluate(() => ordLoad());
  const before = await page.evaluate((p) => __files.get(p), LIVE);
  await takeSaid(page);
  const said = [];
  for (const lang of ['en', 'ar']) {
    const kept = await page.evaluate((l) => {
      S.lang = l;
      return ordCommit((M, d) => M.addItem(d, 'order_types', { name_ar: 'مطبخ', name_en: 'Kitchen' }));
    }, lang);
    assert.equal(kept, null, lang);
    said.push(...(await takeSaid(page)).said);
  }
  assert.equal(said.length, 2);
  assert.ok(said[0].endsWith('The disk is full — nothing was written; free some space and try again. [ST-99]'), said[0]);
  assert.ok(said[1].endsWith('القرص ممتلئ — لم يُكتب شيء؛ أفرغ بعض المساحة ثم حاول مجدداً. [ST-99]'), said[1]);
  assert.equal(await page.evaluate((p) => __files.get(p), LIVE), before);
  assert.deepEqual((await fileDoc(page)).order_types, []);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
