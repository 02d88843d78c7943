// Reopening a closed year in the page: a fault at every single call, and the
// refusals once the calendar left the year or the live files were used.
// Files live in one fault harness; the page's clock is held.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openYears } from './close-lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

// In the page: a shop of 2026 closed on 30 December; `__closed` holds its files, `__old` the texts before.
async function closedShop(page) {
  await page.evaluate(async () => {
    S.lang = 'en';
    window.__old = __shop(2026, 'old');
    await __useYears({ 'stock.bvstock': __old.stock, 'orders.bvorders': __old.orders });
    if (!(await yrClose())) throw new Error('the close did not run');
    window.__closed = Object.fromEntries(__files.entries());
    __said.length = 0;
  });
}

test('a fault at any one call leaves either the old year back whole or both live files and archives as they were', async () => {
  const page = await openYears(browser, '2026-12-30T10:00:00Z');
  await closedShop(page);
  const r = await page.evaluate(async () => {
    const sha = await sha256hex(__old.stock + __old.orders);
    const run = async (fault) => {
      ls_set('bvpro_heal', '2026');
      __said.length = 0;
      const fx = await __useYears(__closed, fault);
      const base = fx.calls.length;
      const ok = await yrReopen();
      return { fx, base, ok, disk: __disk(), said: __said.join('\n'), heal: ls_get('bvpro_heal') };
    };
    const bad = [];
    const seen = { whole: 0, undone: 0, left: 0 };
    const check = (what, o) => {
      const wrong = (why) => bad.push(what + ': ' + why);
      const d = o.disk;
      if (o.ok === true) {
        seen.whole++;
        const st = Brelvano.Stock.decode(d['stock.bvstock']).stock;
        const od = OM().decode(d['orders.bvorders']).doc;
        const rec = (st.meta.reopened || [])[0] || {};
        if (st.meta.opened_from || st.settings.actor_name !== 'old' || st.movements.length !== 1) wrong('stock is not the closed year');
        if (od.meta.year !== undefined || od.settings.tag !== 'old') wrong('orders are not the closed year');
        if (rec.from_year !== 2027 || rec.prev_sha !== sha || rec.device !== 'desktop' || rec.on_server !== false) wrong('reopen record ' + JSON.stringify(rec));
        if (STOCK.data.meta.opened_from || ORD.data.meta.year !== undefined) wrong('memory is not the closed year');
        if (o.heal !== null) wrong('heal mark ' + o.heal);
        const left = Object.keys(d).some((k) => k.startsWith('years/'));
        if (left) seen.left++;
        if (left !== /archive could not be deleted/.test(o.said)) wrong('archive left without a word, or the other way: ' + o.said);
        return;
      }
      seen.undone++;
      if (!o.said) wrong('nothing told');
      for (const k of ['stock.bvstock', 'orders.bvorders', 'years/stock-2026.bvstock', 'years/orders-2026.bvorders'])
        if (d[k] !== __closed[k]) wrong(k + ' changed');
      if (o.heal !== '2026') wrong('heal mark ' + o.heal);
      if (STOCK.data.meta.year !== 2027 || ORD.data.meta.year !== 2027) wrong('memory not put back');
    };
    const dry = await run(null);
    check('no fault', dry);
    const calls = dry.fx.calls.slice(dry.base);
    for (let k = 1; k <= calls.length; k++) check('call ' + k + ' ' + calls[k - 1].op + ' ' + calls[k - 1].path, await run({ kind: 'failOnce', at: dry.base + k }));
    const writesBefore = dry.fx.calls.slice(0, dry.base).filter((c) => c.op === 'write').length;
    const writes = calls.filter((c) => c.op === 'write');
    for (let k = 1; k <= writes.length; k++) check('torn write ' + k + ' ' + writes[k - 1].path, await run({ kind: 'tearHalf', at: writesBefore + k }));
    return { bad, seen, calls: calls.length };
  });
  assert.deepEqual(r.bad, []);
  assert.ok(r.calls > 20, 'the reopen was exercised call by call: ' + r.calls);
  assert.ok(r.seen.whole > 1 && r.seen.undone > 0 && r.seen.left > 0, JSON.stringify(r.seen));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('reopening is refused once the calendar left the year, and after one stock movement, writing nothing', async () => {
  const page = await openYears(browser, '2026-12-30T10:00:00Z');
  await closedShop(page);
  const attempt = () => page.evaluate(async () => {
    await __useYears(__closed);
    __said.length = 0;
    window.__box = [];
    const writes = () => __fx.calls.filter((c) => c.op === 'write' || c.op === 'remove').length;
    const w0 = writes();
    const ok = await yrReopen();
    return { ok, wrote: writes() - w0, asked: __box.length, said: __said.slice() };
  });
  await page.clock.setSystemTime(new Date('2027-01-01T00:30:00'));
  assert.deepEqual(await attempt(), { ok: false, wrote: 0, asked: 0,
    said: ['The 2026 archive is final: year 2027 has started on the calendar, so it cannot be reopened. [SY-23]'] });

  await page.clock.setSystemTime(new Date('2026-12-31T18:00:00'));
  const moved = await page.evaluate(async () => {
    await __useYears(__closed);
    await stockChange((Stock, doc) => Stock.adjust(doc, 'lot', doc.lots[0].code, -1, 'broken'));
    window.__closed = Object.fromEntries(__files.entries());
    return STOCK.data.movements.map((m) => m.type);
  });
  assert.deepEqual(moved, ['opening', 'adjust']);
  const r = await attempt();
  assert.deepEqual({ ...r, said: undefined }, { ok: false, wrote: 0, asked: 0, said: undefined });
  assert.deepEqual(r.said, ['Year 2026 cannot be reopened: since its closing the live file has: 1 stock movements. "As it was" would not be true — the archive stays. [SY-24]']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the phone link secrets stay out of the year archive, and a reopen gives the live links back', async () => {
  const page = await openYears(browser, '2026-12-30T10:00:00Z');
  const r = await page.evaluate(async () => {
    S.lang = 'en';
    const M = OM();
    const shop = __shop(2026, 'old');
    const od = M.decode(shop.orders).doc;
    const link = { s: 'S'.repeat(43), th: 'a'.repeat(64), created_at: '2026-06-01T08:00:00.000Z' };
    od.settings.mgr = { manager: link };
    await __useYears({ 'stock.bvstock': shop.stock, 'orders.bvorders': M.encode(od) });
    const closed = await yrClose();
    const arch = __files.get('years/orders-2026.bvorders');
    const mgrOf = (text) => JSON.parse(JSON.stringify(M.decode(text).doc.settings.mgr || null));
    const out = { closed, archive: mgrOf(arch), archiveHasSecret: arch.includes(link.s), live: mgrOf(__files.get('orders.bvorders')) };
    out.reopened = await yrReopen();
    out.after = mgrOf(__files.get('orders.bvorders'));
    out.said = __said.filter((m) => /\[/.test(m));
    return out;
  });
  const link = { s: 'S'.repeat(43), th: 'a'.repeat(64), created_at: '2026-06-01T08:00:00.000Z' };
  const bare = { th: link.th, created_at: link.created_at };
  assert.deepEqual(r, { closed: true, archive: { manager: bare }, archiveHasSecret: false, live: { manager: link },
    reopened: true, after: { manager: link }, said: [] });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
