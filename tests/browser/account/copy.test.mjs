// The account copy by hand against the stand-in server: the size questions
// before a larger copy is replaced, another writer, the manager code on every
// download, the settings that travel inside the stock file, and the
// take-over after a download.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from './lib.mjs';
import { MGR, openDesk, useDeskSite, useFiles, localFiles, marks, takeSaid, deviceCode, requests } from './copy-lib.mjs';
import { seal, keyTh, newSecret } from '../../lib/legacy-sealer.mjs';
import { sealShapeless } from '../../lib/shapeless.mjs';

let site;
let page;
useDeskSite(openDesk, (s, p) => { site = s; page = p; });

const LIVE = 'stock.bvstock';
const BK = 'backups/stock-20261214-100000.bvstock';
const served = async () => (await site.srv.control('copy')).copy;
const text = (tag, pad) => page.evaluate(([t, p]) => __text(t, p), [tag, pad]);

test('the size questions ask only past their thresholds, and an empty local orders file never asks', async () => {
  const cases = await page.evaluate(() => [
    ['copy at the slack', syCopyBigger(2000 * 1.05 + 2048, 2000)],
    ['copy one over', syCopyBigger(2000 * 1.05 + 2049, 2000)],
    ['orders at twice plus 4096', syOrdersBigger(2 * 300 + 4096, 300)],
    ['orders one over', syOrdersBigger(2 * 300 + 4097, 300)],
    ['no local orders', syOrdersBigger(1e6, 0)],
  ]);
  assert.deepEqual(cases, [['copy at the slack', false], ['copy one over', true], ['orders at twice plus 4096', false],
    ['orders one over', true], ['no local orders', false]]);
});

test('a much larger account copy asks first; "no" sends nothing, force asks nothing, another writer asks before replacing', async () => {
  const mine = await text('mine');
  await useFiles(page, { [LIVE]: mine, [BK]: mine }, null, { bvpro_unsynced: '2026-12-15T08:00:00.000Z' });
  await site.srv.control('put', { stock: await text('big', 20000), device_code: await deviceCode(page) });
  const before = await served();
  await site.srv.control('calm');

  await page.evaluate(() => { window.__answers = [false]; });
  assert.equal(await page.evaluate(() => stockPush(false)), false);
  const asked = await takeSaid(page);
  assert.equal(asked.asked.length, 1);
  assert.match(asked.asked[0], /^The server copy is larger than your file \(\d+ KB vs \d+ KB\)/);
  assert.deepEqual(await requests(site, 'stock_push'), []);
  assert.deepEqual(await served(), before);
  assert.equal((await marks(page)).bvpro_unsynced, '2026-12-15T08:00:00.000Z');

  await site.srv.control('calm');
  assert.equal(await page.evaluate(() => stockPush(true)), true);
  const forced = await takeSaid(page);
  assert.deepEqual(forced.asked, []);
  assert.match(forced.said[0], /^Stock uploaded \(\d+ KB\)\.$/);
  assert.equal(await page.evaluate((t) => __tagOf(t), (await served()).stock), 'mine');
  assert.equal((await marks(page)).bvpro_unsynced, undefined);
  assert.equal((await requests(site, 'stock_pull')).length, 0, 'force fetches no description');

  // Another device uploads; the next upload asks whether this device is the office now.
  await site.srv.control('put', { stock: await text('other'), device_code: 'DOTHER01' });
  await page.evaluate(() => { window.__answers = [true]; });
  assert.equal(await page.evaluate(() => stockPush(false)), true);
  const other = await takeSaid(page);
  assert.match(other.asked[0], /^Another device \(DOTHER01\) uploaded the last copy on \d{4}-\d\d-\d\d \d\d:\d\d\./);
  const pushes = await requests(site, 'stock_push');
  assert.deepEqual(pushes.map((p) => p.body.force), [true, false, true]);
  assert.equal(await page.evaluate((t) => __tagOf(t), (await served()).stock), 'mine');
  assert.deepEqual(await localFiles(page), { [LIVE]: mine, [BK]: mine }, 'an upload writes nothing here');
  assert.deepEqual(page.errors, []);
});

test('a download cancelled at the code box changes nothing and asks nothing about settings', async () => {
  const mine = await text('mine');
  await useFiles(page, { [LIVE]: mine, [BK]: mine });
  await site.srv.control('put', { stock: await text('theirs'), device_code: 'DOTHER01' });
  await site.srv.control('calm');
  const files = await localFiles(page);
  await page.evaluate(() => { window.__code = false; });
  assert.equal(await page.evaluate(() => stockPull(false)), false);
  await page.evaluate((mgr) => { window.__code = mgr; }, MGR);
  const said = await takeSaid(page);
  assert.deepEqual([said.code, said.asked, said.said], [1, [], []]);
  assert.deepEqual(await localFiles(page), files);
  assert.deepEqual((await requests(site, 'stock_pull')).map((r) => r.body.mgr), [undefined]);
  assert.deepEqual(await marks(page), {});
});

test('a downloaded copy sealed over rows that are no records is refused before it replaces anything', async () => {
  const mine = await text('mine');
  await useFiles(page, { [LIVE]: mine, [BK]: mine });
  await site.srv.control('put', { stock: await page.evaluate(sealShapeless), device_code: 'DOTHER01' });
  await site.srv.control('calm');
  const files = await localFiles(page);
  assert.equal(await page.evaluate(() => stockPull(false)), false);
  const said = await takeSaid(page);
  assert.equal(said.said.length, 1);
  assert.doesNotMatch(said.said[0], /downloaded/i);
  assert.deepEqual(await localFiles(page), files);
  assert.equal(await page.evaluate(() => { showTab('stock'); stockRender(); return STOCK.data.settings.actor_name; }), 'mine');
  assert.deepEqual(page.errors, []);
});

test('a download from a millimetre shop applies its settings in centimetres, and this desktop takes over as the writer', async () => {
  const mine = await text('mine');
  await useFiles(page, { [LIVE]: mine });
  const theirs = await page.evaluate(() => {
    const d = __doc('theirs');
    d.app_settings = { settings: { unit: 'مم', kerf: 5, trim: 10, minOffcutL: 1200, minOffcutW: '' }, pricing: { pricePerM2: 99 }, at: '2026-12-14T10:00:00Z' };
    return Brelvano.Stock.encode(d);
  });
  await site.srv.control('put', { stock: theirs, orders: null, device_code: 'DOTHER01' });
  const id = await served();
  await site.srv.control('calm');
  await page.evaluate(() => { S.settings.unit = 'سم'; S.lang = 'en'; });
  assert.equal(await page.evaluate(() => stockPull(false)), true);
  const said = await takeSaid(page);
  assert.equal(said.code, 1);
  assert.deepEqual(said.asked, ['The server copy carries app settings (pricing, kerf, trim…). Apply them on this device?']);
  assert.match(said.said[0], /^Stock downloaded — last upload \d{4}-\d\d-\d\d \d\d:\d\d from device DOTHER01\./);
  assert.equal(said.said[1].startsWith('App settings restored.'), true);
  const st = await page.evaluate(() => ({ unit: S.settings.unit, kerf: S.settings.kerf, trim: S.settings.trim, l: S.settings.minOffcutL,
    w: S.settings.minOffcutW, price: S.pricing.pricePerM2, tag: STOCK.data.settings.actor_name }));
  assert.deepEqual(st, { unit: 'سم', kerf: 0.5, trim: 1, l: 120, w: '', price: 99, tag: 'theirs' });
  const files = await localFiles(page);
  assert.equal(files[LIVE], theirs, 'the copy is written as it came');
  assert.deepEqual(Object.entries(files).filter(([k]) => k.startsWith('backups/')).map(([, v]) => v), [mine]);

  const [push] = await requests(site, 'stock_push');
  assert.deepEqual([push.body.force, push.body.expect_at, push.body.expect_dev], [true, id.updated_at, 'DOTHER01']);
  const now = await served();
  assert.equal(now.device_code, await deviceCode(page));
  const m = await marks(page);
  assert.equal(m.bvpro_takeover, undefined);
  assert.equal(m.bvpro_unsynced, undefined);
  assert.equal(JSON.parse(m.bvpro_sync).dev, await deviceCode(page));
  assert.deepEqual(page.errors, []);
});

test('a previous copy taken while another device uploads: the take-over is refused and the bar says so', async () => {
  const mine = await text('mine');
  await useFiles(page, { [LIVE]: mine });
  await site.srv.control('put', { stock: await text('old'), device_code: 'DOTHER01' });
  await site.srv.control('put', { stock: await text('cur'), device_code: 'DOTHER01' });
  await site.srv.control('calm');
  // The other device uploads while this one types the manager code.
  const other = await text('newer');
  await page.evaluate((mgr) => {
    window.hdAsk = async () => {
      await window.__uploadBetween();
      return mgr;
    };
  }, MGR);
  await page.exposeFunction('__uploadBetween', () => site.srv.control('put', { stock: other, device_code: 'DOTHER02' }));
  assert.equal(await page.evaluate(() => stockPull(true)), true);
  await page.evaluate((mgr) => { window.hdAsk = async () => mgr; }, MGR);
  // The copy came down after the other upload, when "cur" had become the previous one.
  assert.equal(await page.evaluate(() => STOCK.data.settings.actor_name), 'cur');
  assert.equal(await page.evaluate((t) => __tagOf(t), (await served()).stock), 'newer', 'the other device keeps the account');
  const m = await marks(page);
  assert.deepEqual([m.bvpro_sync_err, m.bvpro_takeover], ['other_writer', undefined]);
  const bar = await page.evaluate(() => { S.lang = 'en'; syBanner(); const b = $('syBar'); return { cls: b.className, text: b.textContent, go: !!$('syBarGo') }; });
  assert.match(bar.text, /^Backup to your account has stopped: another device uploaded last/);
  assert.equal(bar.cls.includes('hide'), false);
  assert.equal(bar.go, true);
});

test('a copy sealed by an older version: the upload asks before replacing it; the download opens it only with a secret left here', async () => {
  const mine = await text('mine');
  const secret = newSecret();
  const theirs = await text('sealed');
  await useFiles(page, { [LIVE]: mine });
  await site.srv.control('put', { stock: await seal(secret, theirs), key_th: await keyTh(secret), device_code: 'DOTHER01' });
  await site.srv.control('calm');
  const files = await localFiles(page);

  // No secret on this device: nothing opens and nothing is written.
  assert.equal(await page.evaluate(() => stockPull(false)), false);
  const closed = await takeSaid(page);
  assert.match(closed.said[0], /^The server copy is from an older version .* cannot be opened on this device .*\[SY-29\]$/);
  assert.deepEqual(await localFiles(page), files);
  assert.deepEqual(await requests(site, 'stock_push'), []);

  await page.evaluate((s) => localStorage.setItem('bv_stocksec_hist', JSON.stringify(['x'.repeat(42), s])), secret);
  assert.equal(await page.evaluate(() => stockPull(false)), true);
  await takeSaid(page);
  assert.equal((await localFiles(page))[LIVE], theirs, 'the opened text is what is written');
  assert.equal(await page.evaluate((t) => __tagOf(t), (await served()).stock), 'sealed', 'the take-over replaced the sealed copy with a plain one');

  // Sealed again by the older version: a manual upload cannot compare, so it asks.
  await site.srv.control('put', { stock: await seal(secret, theirs), key_th: await keyTh(secret), device_code: await deviceCode(page) });
  await page.evaluate(() => { window.__answers = [false]; localStorage.removeItem('bv_stocksec_hist'); });
  assert.equal(await page.evaluate(() => stockPush(false)), false);
  assert.match((await takeSaid(page)).asked[0], /^The server copy is from an older version \(locked with a secret\) and cannot be compared/);
  assert.deepEqual(page.errors, []);
});

test("the daily copies list each day with its largest, and a day's button downloads that copy", async () => {
  const mine = await text('mine');
  await useFiles(page, { [LIVE]: mine });
  await site.srv.control('put', { stock: await text('big', 60000), device_code: 'DOTHER01' });
  await site.srv.control('put', { stock: await text('small'), device_code: 'DOTHER01' });
  await site.srv.control('calm');
  assert.equal(await page.evaluate(() => syHistLoad(false)), true);
  await page.evaluate(() => { showTab('stock'); STOCK.section = 'file'; stockRender(); });
  const rows = await page.evaluate(() => [...document.querySelectorAll('#v-stock [data-sy-day]')].map((b) => b.getAttribute('data-sy-day')));
  const day = (await served()).updated_at.slice(0, 10);
  assert.deepEqual(rows.slice(0, 2), [day, day + ':big']);
  assert.match(await page.evaluate(() => document.querySelector('#v-stock .sy-hist').textContent), /Largest that day/);
  await page.click(`#v-stock [data-sy-day="${day}:big"]`);
  await until(async () => (await takeSaid(page).then((r) => r.said)).some((m) => m.startsWith('Stock downloaded')));
  assert.equal(await page.evaluate(() => STOCK.data.settings.actor_name), 'big');
  assert.deepEqual((await requests(site, 'stock_pull')).map((r) => r.body.version).filter(Boolean).slice(0, 2), ['day:' + day + ':big', 'day:' + day + ':big']);
  assert.deepEqual(page.errors, []);
});

test('an upload waits for pending stock and orders saves, so a change whose save failed never reaches the account', async () => {
  const mine = await text('mine');
  await useFiles(page, { [LIVE]: mine });
  await site.srv.control('put', { stock: await text('acct'), device_code: await deviceCode(page) });
  await site.srv.control('calm');
  const r = await page.evaluate(async () => {
    // The next write of the live stock file fails; the orders commit holds until released.
    const a = STOCK.store.adapter;
    const write = a.write;
    let failLive = true;
    a.write = (p, t) => {
      if (p !== 'stock.bvstock' || !failLive) return write(p, t);
      failLive = false;
      return Promise.reject(Object.assign(new Error('E_WRITE: disk full'), { code: 'E_WRITE' }));
    };
    window.__ord = 'saved';
    window.ordExportText = () => 'BVORDERS1\n' + window.__ord + '\n';
    let release;
    const held = new Promise((res) => { release = res; });
    const ordCommit = bvQueued('orders', null, async () => {
      window.__ord = 'unsaved';
      await held;
      window.__ord = 'saved';
      throw new Error('E_WRITE: orders');
    }).p.catch(() => 'failed');
    const change = stockChange((Stock, doc) => { doc.settings.actor_name = 'unsaved'; }).then(() => 'saved', () => 'failed');
    const push = stockPush(true);
    // Round trips of the page while the orders commit holds: the upload must not go.
    for (let i = 0; i < 20; i++) await new Promise((res) => queueMicrotask(res));
    const early = STOCK.sync.busy;
    release();
    return { change: await change, ord: await ordCommit, push: await push, early, tag: STOCK.data.settings.actor_name };
  });
  try {
    assert.deepEqual(r, { change: 'failed', ord: 'failed', push: true, early: true, tag: 'mine' });
    const copy = (await site.srv.control('copy')).copy;
    assert.equal(await page.evaluate((t) => __tagOf(t), copy.stock), 'mine');
    assert.equal(copy.orders, 'BVORDERS1\nsaved\n');
    const pushed = await page.evaluate((t) => Brelvano.Stock.decode(t).stock.app_settings, copy.stock);
    assert.equal(pushed.settings.unit, await page.evaluate(() => S.settings.unit), 'the settings travel with the copy');
  } finally {
    await page.evaluate(() => { delete window.ordExportText; });
  }
});
