// Year archives on the account against the stand-in server: one upload per
// year and never a replacement except of the exact archive reopened here,
// downloads that never write over a local archive nor leave half of one,
// and the automatic copy that sends a closed year's archive first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openYears, useDeskSite, until, MGR, useFiles, marks, takeSaid, requests } from './server-lib.mjs';

let site;
let page;
useDeskSite(openYears, (s, p) => { site = s; page = p; });

const archive = (y, tag, opts) => page.evaluate(([y, t, o]) => __archive(y, t, o), [y, tag, opts || {}]);
const kept = async () => (await site.srv.control('year', {})).years;
const localYear = () => page.evaluate(() => __yearFiles());
const push = (y, quiet, replace) => page.evaluate(([y, q, r]) => yrPush(y, q, r), [y, quiet, replace]);
const pull = (y) => page.evaluate((y) => yrPull(y), y);

/** A fresh year folder holding `local` ({year: pair}) and a server holding `server` ({year: pair}). */
async function fresh({ local = {}, server = {}, fault = null } = {}) {
  for (const { year } of await kept()) await site.srv.control('year', { drop: year });
  await useFiles(page, { 'stock.bvstock': await page.evaluate(() => __text('live')) });
  await page.evaluate(async ([local, fault]) => {
    S.lang = 'en';
    __years(fault);
    for (const [y, pair] of Object.entries(local)) await __putYear(Number(y), pair);
    __yfx.calls.length = 0;
  }, [local, fault]);
  for (const [year, pair] of Object.entries(server)) await site.srv.control('year', { put: { year: Number(year), ...pair } });
  await site.srv.control('calm');
  await takeSaid(page);
}

test('a year goes up once: the list shows it, and a second upload answers "already" and changes nothing', async () => {
  const first = await archive(2025, 'first');
  await fresh({ local: { 2025: first } });
  assert.deepEqual(await page.evaluate(() => yrServerList()), []);
  const up = await push(2025, false, false);
  assert.deepEqual(up, { ok: true, already: false, size: first.stock.length + first.orders.length });
  assert.equal(await page.evaluate(() => YEARS.server), null, 'the server list is asked again after an accepted upload');
  assert.match((await takeSaid(page)).said[0], /^The 2025 archive was uploaded to the server \(\d+ KB\)\.$/);
  const before = await kept();
  const sent = (await requests(site, 'year_push'))[0].body;
  assert.deepEqual([sent.year, sent.replace, sent.prev_sha], [2025, 0, '']);

  // The same year with other contents: the server keeps what it has.
  await page.evaluate(async (pair) => __putYear(2025, pair), await archive(2025, 'second'));
  const again = await push(2025, false, false);
  assert.deepEqual([again.ok, again.already, again.size], [true, true, before[0].size]);
  assert.deepEqual(await kept(), before);
  assert.deepEqual((await takeSaid(page)).said, ['The 2025 archive is already on the server — it is never replaced.']);
  await site.srv.control('year', { put: { year: 2023, ...(await archive(2023, 'old')) } });
  assert.deepEqual(await page.evaluate(() => yrServerList().then((l) => [l, YEARS.server])), [[2025, 2023], [2025, 2023]]);
  assert.deepEqual(page.errors, []);
});

test('a reopened year replaces the server archive only while the server still holds the one reopened here', async () => {
  const old = await archive(2025, 'closed');
  const sha = await page.evaluate((p) => __sha(p.stock + p.orders), old);
  // The server still holds the archive this device reopened: replaced.
  const redone = await archive(2025, 'closed again', { prevSha: sha });
  await fresh({ local: { 2025: redone }, server: { 2025: old } });
  const up = await push(2025, true, true);
  assert.deepEqual([up.ok, up.already], [true, false]);
  assert.equal((await kept())[0].stock, await page.evaluate((t) => __sha(t), redone.stock));
  assert.deepEqual((await requests(site, 'year_push')).map((r) => [r.body.replace, r.body.prev_sha]), [[1, sha]]);
  assert.deepEqual((await takeSaid(page)).said, [], 'quiet says nothing');

  // Another device replaced it since: refused with SY-28, the server keeps its archive.
  await fresh({ local: { 2025: redone }, server: { 2025: await archive(2025, 'from elsewhere') } });
  const before = await kept();
  assert.deepEqual(await push(2025, false, true), { ok: false, reason: 'year_stale' });
  assert.deepEqual(await kept(), before);
  const said = (await takeSaid(page)).said;
  assert.match(said[0], /^The 2025 archive was not uploaded: The year archive on the server is not the copy that was reopened on this device .*\[SY-28\]$/);
});

test('an upload that cannot start says why and gives a local cause the automatic copy may retry', async () => {
  const pair = await archive(2025, 'a');
  const cases = [
    ['no archive here', {}, null, null, { ok: false, code: 'no_year' }, /No archive for this year on the server\.\s+\[SY-16\]$/],
    ['an unreadable archive', { 2025: pair }, { kind: 'failOnce', at: 1 }, null, { ok: false, code: 'read' }, /\[DB-\d\d\]$/],
    ['no answer', { 2025: pair }, null, { action: 'year_push', kind: 'unsigned' }, { ok: false, code: 'no_net' }, /Could not reach the server\.\s+\[SY-01\]$/],
  ];
  for (const [name, local, fault, srvFault, want, text] of cases) {
    await fresh({ local });
    if (fault) await page.evaluate((f) => __years(f, __yearFiles()), fault);
    if (srvFault) await site.srv.control('fault', srvFault);
    assert.deepEqual(await push(2025, false, false), want, name);
    const said = (await takeSaid(page)).said;
    assert.equal(said.length, 1, name);
    assert.match(said[0], /^The 2025 archive was not uploaded: /, name);
    assert.match(said[0], text, name);
    // A reply that does not verify may follow a stored archive; a local cause sends nothing.
    if (!srvFault) assert.deepEqual(await requests(site, 'year_push'), [], name);
  }
  // One year transfer at a time.
  await fresh({ local: { 2025: pair } });
  assert.deepEqual(await page.evaluate(() => { YEARS.busy = true; return yrPush(2025, false, false).finally(() => { YEARS.busy = false; }); }),
    { ok: false, code: 'busy' });
  assert.equal(await page.evaluate(() => { YEARS.busy = true; return yrPull(2025).finally(() => { YEARS.busy = false; }); }), false);
  assert.deepEqual(await requests(site, 'year_push'), []);
});

test('a download asks the manager code, stores both files exactly and forgets the local list', async () => {
  const pair = await archive(2024, 'server copy');
  await fresh({ server: { 2024: pair } });
  await page.evaluate(() => { YEARS.list = [2023]; YEARS.docs[2024] = { bad: true }; });
  assert.equal(await pull(2024), true);
  assert.deepEqual(await localYear(), { 'stock-2024.bvstock': pair.stock, 'orders-2024.bvorders': pair.orders });
  assert.deepEqual(await page.evaluate(() => [YEARS.list, 2024 in YEARS.docs, YEARS.busy]), [null, false, false]);
  const box = await page.evaluate(() => window.__codeAsked.map((a) => [a.message, a.options]));
  assert.deepEqual(box, [['The 2024 archive on the server holds the stock and the orders with their prices — type the manager code to download it to this device.',
    { title: 'yr_pullCodeT', ok: 'sy_pullOk', danger: false }]]);
  assert.deepEqual((await takeSaid(page)).said, ['The 2024 archive was downloaded from the server to this device.']);
  assert.deepEqual((await requests(site, 'year_pull')).map((r) => r.body.mgr), [undefined, MGR]);

  // No code typed: nothing is written. A year the server lacks: SY-16.
  await fresh({ server: { 2024: pair } });
  await page.evaluate(() => { window.__code = false; });
  assert.equal(await pull(2024), false);
  await page.evaluate((m) => { window.__code = m; }, MGR);
  assert.equal(await pull(2022), false);
  assert.deepEqual(await localYear(), {});
  assert.match((await takeSaid(page)).said.join('\n'), /^The 2022 archive was not downloaded: No archive for this year on the server\.\s+\[SY-16\]$/);
});

test('a download never writes over an archive this device has', async () => {
  const mine = await archive(2024, 'mine');
  await fresh({ local: { 2024: { stock: mine.stock, orders: mine.orders } }, server: { 2024: await archive(2024, 'server') } });
  assert.equal(await pull(2024), false);
  assert.deepEqual(await localYear(), { 'stock-2024.bvstock': mine.stock, 'orders-2024.bvorders': mine.orders });
  assert.deepEqual((await takeSaid(page)).said, ['The 2024 archive is already on this device — nothing was downloaded over it.']);
  // Only the orders half here still counts as here.
  await fresh({ local: {}, server: { 2024: await archive(2024, 'server') } });
  await page.evaluate((t) => yrAdapter().write(yrPath(yrOrdersName(2024)), t), mine.orders);
  assert.equal(await pull(2024), false);
  assert.deepEqual(Object.keys(await localYear()), ['orders-2024.bvorders']);
  assert.equal(await page.evaluate(() => __yfx.calls.filter((c) => c.op === 'write').length), 1, 'only the test wrote');
});

test('a download whose write or read-back fails leaves no file behind, and the next try stores the year', async () => {
  const pair = await archive(2024, 'server');
  // Each archive read back counts; a write counts among writes.
  const cases = [
    ['the orders file reads back changed', { kind: 'flipBit', at: 2 }, /did not read back as written.*\[DB-19\]$/],
    ['the orders file is torn', { kind: 'tearHalf', at: 2 }, /did not read back as written.*\[DB-19\]$/],
    ['the stock write fails', { kind: 'diskFull', at: 1 }, /^The 2024 archive was not downloaded: /],
  ];
  for (const [name, fault, text] of cases) {
    await fresh({ server: { 2024: pair }, fault });
    assert.equal(await pull(2024), false, name);
    assert.deepEqual(await localYear(), {}, name);
    assert.match((await takeSaid(page)).said.join('\n'), text, name);
    await page.evaluate(() => __years(null, __yearFiles()));
    assert.equal(await pull(2024), true, name + ': the next try');
    assert.deepEqual(await localYear(), { 'stock-2024.bvstock': pair.stock, 'orders-2024.bvorders': pair.orders }, name);
  }
});

test('a year longer than one part goes up and comes down in parts, whole', async () => {
  const big = await archive(2025, 'big', { pad: 1100000 });
  await fresh({ local: { 2025: big } });
  assert.equal((await push(2025, true, false)).ok, true);
  assert.equal((await requests(site, 'part_put')).length, 2);
  assert.ok((await requests(site, 'year_push'))[0].body.stock_up);
  await fresh({ server: { 2025: big } });
  assert.equal(await pull(2025), true);
  assert.equal((await requests(site, 'year_pull')).filter((r) => r.body.part !== undefined).length, 2);
  const here = await localYear();
  assert.equal(here['stock-2025.bvstock'] === big.stock, true);
  assert.equal(await page.evaluate((t) => __tagOf(t), here['stock-2025.bvstock']), 'big');
});

test('the automatic copy sends a closed year first, then heals without "auto"; a different server archive stops it', async () => {
  const pair = await archive(2025, 'closed');
  const size = pair.stock.length + pair.orders.length;
  const other = await archive(2025, 'from elsewhere');
  const cases = [
    // [name, server holds, year pushes, stock pushes, stop reason]
    ['not on the server', {}, 1, 1, undefined],
    ['listed with the same size', { 2025: pair }, 0, 1, undefined],
    ['a different archive listed', { 2025: { ...other, stock: other.stock + 'xx' } }, 0, 0, 'year_archive'],
  ];
  for (const [name, server, years, stocks, stop] of cases) {
    await fresh({ local: { 2025: pair }, server });
    await page.evaluate(async () => {
      localStorage.setItem('bvpro_heal', '2025');
      localStorage.setItem('bvpro_unsynced', new Date().toISOString());
      // The account copy is this device's, so a healing upload may replace it.
      await stockAutoPush();
    });
    const yp = await requests(site, 'year_push');
    const sp = await requests(site, 'stock_push');
    assert.deepEqual([yp.length, sp.length], [years, stocks], name);
    if (years) assert.deepEqual([yp[0].body.replace, yp[0].body.year], [0, 2025], name);
    const order = (await site.srv.control('log')).log.map((e) => e.action).filter((a) => a === 'year_push' || a === 'stock_push');
    if (years && stocks) assert.deepEqual(order, ['year_push', 'stock_push'], name + ': the archive first');
    if (stocks) assert.deepEqual([sp[0].body.auto, sp[0].body.force], [undefined, undefined], name + ': healing');
    const m = await marks(page);
    assert.equal(m.bvpro_sync_err, stop, name);
    assert.equal(m.bvpro_heal, stop ? '2025' : undefined, name);
    if (stop) {
      const bar = await page.evaluate(() => $('syBar') && $('syBar').textContent);
      assert.match(bar, /^Backup to your account has stopped: the closed year archive has not reached the server/, name);
    } else assert.equal((await kept())[0].size, size, name);
    assert.deepEqual((await takeSaid(page)).said, [], name + ': nothing interrupts the user');
  }
});

test('an archive closed with the phone link secrets goes up without them, and this device keeps the very text the server holds', async () => {
  const pair = await archive(2025, 'links');
  const withLinks = await page.evaluate((p) => {
    const M = Brelvano.Orders;
    const od = M.decode(p.orders).doc;
    od.settings.mgr = { floor: { s: 'F'.repeat(43), th: 'b'.repeat(64), created_at: '2025-03-01T08:00:00.000Z' } };
    return { stock: p.stock, orders: M.encode(od) };
  }, pair);
  // A torn rewrite (the third write, after the two that put the archive) puts the old text back and sends nothing.
  await fresh({ local: { 2025: withLinks }, fault: { kind: 'tearHalf', at: 3 } });
  assert.deepEqual(await push(2025, true, false), { ok: false, code: 'read' });
  assert.deepEqual(await localYear(), { 'stock-2025.bvstock': withLinks.stock, 'orders-2025.bvorders': withLinks.orders });
  assert.deepEqual(await requests(site, 'year_push'), []);

  await fresh({ local: { 2025: withLinks } });
  const up = await push(2025, true, false);
  assert.equal(up.ok, true);
  const here = await localYear();
  const mgrOf = (text) => page.evaluate((t) => JSON.parse(JSON.stringify(Brelvano.Orders.decode(t).doc.settings.mgr)), text);
  assert.deepEqual(await mgrOf(here['orders-2025.bvorders']), { floor: { th: 'b'.repeat(64), created_at: '2025-03-01T08:00:00.000Z' } });
  assert.equal(here['stock-2025.bvstock'], withLinks.stock);
  const sha = await page.evaluate((t) => __sha(t), here['stock-2025.bvstock'] + here['orders-2025.bvorders']);
  assert.deepEqual((await kept()).map((y) => [y.year, y.sha]), [[2025, sha]]);
  assert.deepEqual(page.errors, []);
});
