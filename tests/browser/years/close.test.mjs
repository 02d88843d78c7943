// Closing a year in the page: the new year it starts, the refusals, a fault
// at every single call of the stock file, the orders file and the year
// folder, and a save queued when the close starts. Files live in one fault
// harness; the page's clock is held.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openYears, takeSaid, STOCK_LIVE, ORD_LIVE, ARCH_STOCK, ARCH_ORD } from './close-lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

test('the new year is never one the calendar has passed, and a close right after a close is refused', async () => {
  const page = await openYears(browser, '2026-12-30T10:00:00Z');
  const cases = [
    { at: '2026-12-30T10:00:00Z', data: 2026, next: 2027 },
    { at: '2027-01-12T10:00:00Z', data: 2025, next: 2027 },
  ];
  for (const c of cases) {
    await page.clock.setSystemTime(new Date(c.at));
    const r = await page.evaluate(async ({ data }) => {
      S.lang = 'en';
      const shop = __shop(data, 'old');
      await __useYears({ 'stock.bvstock': shop.stock, 'orders.bvorders': shop.orders });
      const ok = await yrClose();
      const od = OM().decode(__files.get('orders.bvorders')).doc;
      return {
        ok, stockYear: __yearOf(__files.get('stock.bvstock')), ordYear: od.meta.year, from: STOCK.data.meta.opened_from.year,
        carried: od.orders.map((o) => o.ref), archived: __files.get('years/stock-' + data + '.bvstock') === shop.stock,
      };
    }, c);
    assert.equal(r.ok, true, c.at);
    assert.deepEqual([r.stockYear, r.ordYear, r.from, r.archived], [c.next, c.next, c.data, true], c.at);
    assert.deepEqual(r.carried, ['ORD-' + c.data + '-0001'], 'the unfinished order goes on with its number');
    const { said } = await takeSaid(page);
    assert.match(said.at(-1), new RegExp('^Year ' + c.data + ' closed, ' + c.next + ' started: 5 slabs and 0 offcuts carried'));
  }
  // The new year has no order and no work movement yet: nothing is written.
  const again = await page.evaluate(async () => {
    const writes = __fx.calls.filter((x) => x.op === 'write').length;
    const ok = await yrClose();
    return { ok, wrote: __fx.calls.filter((x) => x.op === 'write').length - writes };
  });
  assert.deepEqual(again, { ok: false, wrote: 0 });
  assert.deepEqual((await takeSaid(page)).said, ['Year 2027 has no work yet (no order, no movement) — nothing to close.']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a fault at any one call leaves either a whole close or both live files as they were, with no archive', async () => {
  const page = await openYears(browser, '2026-12-30T10:00:00Z');
  const r = await page.evaluate(async () => {
    S.lang = 'en';
    const shop = __shop(2026, 'old');
    const seed = { 'stock.bvstock': shop.stock, 'orders.bvorders': shop.orders };
    // The heal mark as each write of the live stock file starts.
    const healAtWrite = [];
    const run = async (fault) => {
      ls_set('bvpro_heal', '2024');
      window.__said.length = 0;
      const fx = await __useYears(seed, fault);
      window.__gate = (op, path) => (op === 'write' && path === 'stock.bvstock' ? void healAtWrite.push(ls_get('bvpro_heal')) : null);
      const base = fx.calls.length;
      const ok = await yrClose();
      return { fx, base, ok, disk: __disk(), said: __said.join('\n'), heal: ls_get('bvpro_heal') };
    };
    const bad = [];
    const seen = { whole: 0, undone: 0, kept: 0 };
    // The outcome of one faulty close, checked on disk and in memory.
    const check = (what, o) => {
      const yearOf = (t) => (t === undefined ? 'absent' : __yearOf(t));
      const ordYear = (t) => (t === undefined ? 'absent' : OM().decode(t).doc.meta.year);
      const archives = Object.keys(o.disk).filter((k) => k.startsWith('years/'));
      const wrong = (why) => bad.push(what + ': ' + why);
      const sameArchives = () => o.disk['years/stock-2026.bvstock'] === shop.stock && o.disk['years/orders-2026.bvorders'] === shop.orders;
      if (o.ok === true) {
        seen.whole++;
        if (!sameArchives()) wrong('archives differ from the old files');
        if (yearOf(o.disk['stock.bvstock']) !== 2027 || ordYear(o.disk['orders.bvorders']) !== 2027) wrong('live files not the new year');
        if (STOCK.data.meta.year !== 2027 || ORD.data.meta.year !== 2027) wrong('memory not the new year');
        if (o.heal !== '2024,2026') wrong('heal mark ' + o.heal);
        return;
      }
      if (!/^The year was not closed: /.test(o.said)) wrong('told ' + o.said);
      if (/could not be put back/.test(o.said)) {
        seen.kept++;
        if (!sameArchives()) wrong('archive not kept whole after a failed rollback');
        return;
      }
      seen.undone++;
      if (o.disk['stock.bvstock'] !== shop.stock) wrong('stock file changed');
      if (o.disk['orders.bvorders'] !== shop.orders) wrong('orders file changed');
      if (archives.length) wrong('archive left: ' + archives.join(','));
      if (o.heal !== '2024') wrong('heal mark ' + o.heal);
      if (STOCK.data.meta.year !== undefined || ORD.data.meta.year !== undefined) wrong('memory not put back');
    };
    const dry = await run(null);
    check('no fault', dry);
    const healed = healAtWrite.slice();
    const calls = dry.fx.calls.slice(dry.base);
    const writesBefore = dry.fx.calls.slice(0, dry.base).filter((c) => c.op === 'write').length;
    for (let k = 1; k <= calls.length; k++) check('call ' + k + ' ' + calls[k - 1].op + ' ' + calls[k - 1].path, await run({ kind: 'failOnce', at: dry.base + k }));
    const writes = calls.filter((c) => c.op === 'write');
    for (let k = 1; k <= writes.length; k++) check('torn write ' + k + ' ' + writes[k - 1].path, await run({ kind: 'tearHalf', at: writesBefore + k }));
    // Everything fails from the new orders file on: the stock file cannot be
    // put back, so the archive is the one whole copy and stays.
    const ordWrite = calls.findIndex((c) => c.op === 'write' && c.path === 'orders.bvorders');
    const dead = await run({ kind: 'failFrom', at: dry.base + ordWrite + 1 });
    check('failing from the orders write', dead);
    return { bad, seen, calls: calls.length, deadSaid: dead.said, healed };
  });
  assert.deepEqual(r.bad, []);
  assert.deepEqual(r.healed, ['2024,2026'], 'the closed year is marked before the new stock file is written');
  assert.ok(r.calls > 20, 'the close was exercised call by call: ' + r.calls);
  assert.ok(r.seen.whole > 0 && r.seen.undone > 0 && r.seen.kept === 1, JSON.stringify(r.seen));
  assert.match(r.deadSaid, /\nand the stock file could not be put back as it was: .* The year archive stays on this device\.$/);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('an orders save queued when the close starts lands in the archive and the new file, never over them', async () => {
  const page = await openYears(browser, '2026-12-30T10:00:00Z');
  const r = await page.evaluate(async () => {
    const shop = __shop(2026, 'old');
    await __useYears({ 'stock.bvstock': shop.stock, 'orders.bvorders': shop.orders });
    // The commit's first call on the orders file waits until the close has been asked for.
    let release;
    const held = new Promise((res) => { release = res; });
    window.__gate = (op, path) => {
      if (path !== 'orders.bvorders') return null;
      window.__gate = () => null;
      return held;
    };
    const start = __fx.calls.length;
    const commit = ordCommit((M, doc) => { doc.settings.tag = 'queued'; });
    const close = yrClose();
    for (let i = 0; i < 50; i++) await Promise.resolve();
    const before = __fx.calls.length;
    release();
    const [c, ok] = await Promise.all([commit, close]);
    const tagOf = (t) => OM().decode(t).doc.settings.tag;
    const live = OM().decode(__files.get('orders.bvorders')).doc;
    return { mid: __fx.calls.slice(start, before).map((x) => x.op + ' ' + x.path), c, ok, archived: tagOf(__files.get('years/orders-2026.bvorders')), live: [live.meta.year, live.settings.tag] };
  });
  assert.deepEqual(r.mid, ['list years'], 'the close only listed its years while the commit was held');
  assert.equal(r.c, true);
  assert.equal(r.ok, true);
  assert.equal(r.archived, 'queued');
  assert.deepEqual(r.live, [2027, 'queued']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
