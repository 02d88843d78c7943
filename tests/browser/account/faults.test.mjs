// Every fault of the stand-in server against every road of the account
// copy: a manual upload, the automatic upload, the take-over, and downloads
// of the current, the previous and a day's copy, all with copies large enough
// to travel in parts. After each: the files on this device are byte for byte
// as they were (or, for a download that finished, the copy plus a backup of
// the old file); the account serves its old copy or the whole new one; the
// marks are right; and the next try succeeds. Then the device's own faults:
// a torn write of the downloaded copy, and orders that cannot be adopted.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { accountSite, until } from './lib.mjs';
import { MGR, openDesk, useFiles, marks, takeSaid, deviceCode, requests } from './copy-lib.mjs';

let browser;
let site;
let page;
let T;
let me;
before(async () => {
  browser = await launch();
  site = await accountSite();
  await site.srv.control('manager', { code: MGR });
  page = await openDesk(browser, site);
  me = await deviceCode(page);
  // 820 000 padding characters: every copy is just over one part, so two parts each way.
  T = await page.evaluate(() => {
    window.__T = { mine: __text('mine', 820000), mineOld: __text('mine-old', 820000), prev: __text('prev', 820000),
      cur: __text('cur', 820000), small: __text('acct') };
    return window.__T;
  });
  T = { ...T };
});
after(async () => {
  await page?.context().close();
  await site?.close();
  await browser?.close();
});

const LIVE = 'stock.bvstock';
const BK = 'backups/stock-20261214-100000.bvstock';
const UNSENT = '2026-12-14T16:00:00.000Z';
const FILES = { [LIVE]: { ref: 'mine' }, [BK]: { ref: 'mineOld' } };

// The faults, each as it is planted for the uploading roads (`up`) and the
// downloading ones (`down`); absent where the fault has no meaning.
const FAULTS = [
  ['a stored part lost', { up: { action: 'part_put', kind: 'lose_part', part: 1 }, down: { action: 'stock_pull', kind: 'lose_part', part: 1 } }],
  ['a part the server no longer has', {
    up: { action: 'stock_push', kind: 'reason', reason: 'no_part' },
    down: { action: 'stock_pull', kind: 'reason', reason: 'no_part', part: 1 } }],
  ['parts served out of order', { down: { action: 'stock_pull', kind: 'reorder', part: 0 } }],
  // Three times: the description calls before the copy's own are used up first.
  ['a wrong digest in the description', { down: { action: 'stock_pull', kind: 'wrong_sha', times: 3 } }],
  ['a part one character short', {
    up: { action: 'part_put', kind: 'size_mismatch', part: 1 }, down: { action: 'stock_pull', kind: 'size_mismatch', part: 1 } }],
  ['a server error three times on a part', {
    up: { action: 'part_put', kind: 'reason', reason: 'server_error', part: 1, times: 3 },
    down: { action: 'stock_pull', kind: 'reason', reason: 'server_error', part: 1, times: 3 } }],
  ['a server error on the first request', {
    up: { action: 'stock_push', kind: 'reason', reason: 'server_error' }, down: { action: 'stock_pull', kind: 'reason', reason: 'server_error' } }],
  // Slower than the page's time-out: the server did the work, the page never hears.
  ['a slow reply', { up: { action: 'stock_push', kind: 'delay', ms: 3000 }, down: { action: 'stock_pull', kind: 'delay', ms: 3000, part: 1 } }],
  ['a dropped connection three times', {
    up: { action: 'part_put', kind: 'drop', part: 1, times: 3 }, down: { action: 'stock_pull', kind: 'drop', part: 1, times: 3 } }],
  ['a dropped connection on the upload itself', { up: { action: 'stock_push', kind: 'drop' } }],
];

// The roads. `account` is who wrote the account's copy first; `run` and
// `again` name what runs in the page with the case's argument (the
// take-over's identity, the day).
const ROADS = [
  ['a manual upload', { dir: 'up', account: 'mine', run: 'push' }],
  ['the automatic upload', { dir: 'up', account: 'mine', run: 'auto' }],
  ['a take-over', { dir: 'up', account: 'other', run: 'take', again: 'auto' }],
  ['a download of the current copy', { dir: 'down', want: 'cur', run: 'cur' }],
  ['a download of the previous copy', { dir: 'down', want: 'prev', run: 'prev' }],
  ["a download of a day's copy", { dir: 'down', want: 'cur', run: 'day' }],
];

// The account's copy with its texts as digests; `whole` for the texts.
const served = async (whole) => (await site.srv.control('copy', { brief: !whole })).copy;
const tagOf = (text) => page.evaluate((t) => __tagOf(t), text);

// The account and the device before a case; the argument of the road.
async function setUp(road) {
  await useFiles(page, FILES, null, { bvpro_unsynced: UNSENT, bvpro_saved: UNSENT });
  if (road.dir === 'down') {
    await site.srv.control('put', { stock: T.prev, device_code: 'DOTHER01' });
    await site.srv.control('put', { stock: T.cur, device_code: 'DOTHER01' });
  } else await site.srv.control('put', { stock: T.small, device_code: road.account === 'mine' ? me : 'DOTHER01' });
  const copy = await served();
  await site.srv.control('calm');
  return road.dir === 'down' ? copy.updated_at.slice(0, 10) : { at: copy.updated_at, dev: copy.device_code };
}

async function runRoad(road, arg, fault) {
  await page.evaluate(([run, a]) => {
    const RUNS = { push: () => stockPush(false), auto: () => stockAutoPush(), take: (id) => syTakeOver(id),
      cur: () => stockPull(false), prev: () => stockPull(true), day: (day) => stockPull({ day }) };
    window.__op = RUNS[run](a);
  }, [road.run, arg]);
  if (fault && fault.kind === 'delay') {
    const hit = (e) => e.action === fault.action && (fault.part === undefined || e.body.part === fault.part || e.body.idx === fault.part);
    await until(async () => (await site.srv.control('log')).log.some(hit));
    await page.clock.runFor(120001);
  }
  return page.evaluate(() => window.__op);
}

// The files that differ from the case's start: [path, before, now], each
// text named by its key in window.__T (or its length when it is none).
const changed = () => page.evaluate(() => {
  const name = (t) => (t === undefined ? null : Object.keys(window.__T).find((k) => window.__T[k] === t) || 'text of ' + t.length);
  const out = [];
  for (const [k, v] of window.__fx.files) if (window.__start.get(k) !== v) out.push([k, name(window.__start.get(k)), name(v)]);
  for (const k of window.__start.keys()) if (!window.__fx.files.has(k)) out.push([k, name(window.__start.get(k)), null]);
  return out;
});

for (const [roadName, road] of ROADS) {
  for (const [faultName, plan] of FAULTS) {
    const fault = plan[road.dir];
    if (!fault) continue;
    test(`${faultName} × ${roadName}`, async () => {
      const arg = await setUp(road);
      const copy0 = await served();
      await page.evaluate(() => { window.__start = new Map(window.__fx.files); });
      await site.srv.control('fault', fault);
      const done = await runRoad(road, arg, fault);
      await until(() => page.evaluate(() => !STOCK.sync.busy));
      const said = await takeSaid(page);
      const copy1 = await served();
      const m = await marks(page);
      const diff = await changed();

      // The account serves its old copy, or the whole new one.
      const same = copy1.updated_at === copy0.updated_at && copy1.stock === copy0.stock;
      if (!same) {
        assert.equal(copy1.device_code, me, 'only this device replaced the copy');
        assert.equal(await tagOf((await served(true)).stock), road.dir === 'up' ? 'mine' : road.want);
      }
      if (road.dir === 'up') {
        assert.equal(done, false, 'the fault is reported');
        assert.deepEqual(diff, [], 'an upload never writes on the device');
        assert.equal(m.bvpro_unsynced, UNSENT, 'the save stays unsent');
        assert.equal(m.bvpro_sync_err, undefined, 'no stop reason for a fault');
        assert.equal(m.bvpro_takeover, roadName === 'a take-over' ? JSON.stringify(arg) : undefined);
        if (roadName !== 'a manual upload') assert.notEqual(await page.evaluate(() => STOCK.sync.autoT), null, 'tried again later');
        else assert.equal(said.said.length, 1, 'one message: ' + said.said);
      } else if (done) {
        // Finished: the copy as it came, and the old file kept as a backup.
        assert.equal(diff.length, 2, JSON.stringify(diff.map(([k]) => k)));
        const live = diff.find(([k]) => k === LIVE);
        const bk = diff.find(([k]) => k.startsWith('backups/'));
        assert.equal(live[2], road.want);
        assert.deepEqual([bk[1], bk[2]], [null, 'mine']);
        assert.equal(m.bvpro_sync_err, undefined);
        assert.equal(m.bvpro_takeover, undefined);
        if (same) assert.ok(m.bvpro_unsynced && (await page.evaluate(() => STOCK.sync.autoT)) !== null, 'without an identity the upload is armed');
      } else {
        assert.deepEqual(diff, [], 'a failed download writes nothing');
        assert.ok(same);
        assert.deepEqual([m.bvpro_unsynced, m.bvpro_sync_err, m.bvpro_takeover], [UNSENT, undefined, undefined]);
        assert.equal(said.said.length, 1, 'one message: ' + said.said);
        assert.match(said.said[0], /\[SY-(01|10|33)\]$/);
      }

      // The next try succeeds: an upload from where the fault left it, a
      // download that finished from the same start again.
      const arg2 = road.dir === 'down' && done ? await setUp(road) : arg;
      await site.srv.control('calm');
      assert.equal(await runRoad({ run: road.again || road.run }, arg2, null), true, 'the next try');
      await takeSaid(page);
      const after = await marks(page);
      assert.equal(after.bvpro_takeover, undefined);
      assert.equal(after.bvpro_sync_err, undefined);
      const last = await served(true);
      assert.equal(last.device_code, me);
      assert.equal(await tagOf(last.stock), road.dir === 'up' ? 'mine' : road.want);
      assert.deepEqual(page.errors, []);
    });
  }
}

test('a torn write of the downloaded copy leaves the old file in place and in a backup, and takes nothing over', async () => {
  await site.srv.control('put', { stock: T.cur, device_code: 'DOTHER01' });
  await site.srv.control('calm');
  // Write 1 is the backup, write 2 the live file.
  await useFiles(page, FILES, { kind: 'tearHalf', at: 2 }, { bvpro_unsynced: UNSENT });
  assert.equal(await page.evaluate(() => stockPull(false)), false);
  const said = await takeSaid(page);
  assert.match(said.said[0], /^Sync failed: /);
  const files = await page.evaluate(() => Object.fromEntries(window.__fx.files));
  assert.equal(files[LIVE], T.mine);
  assert.ok(Object.entries(files).some(([k, v]) => k !== BK && k.startsWith('backups/') && v === T.mine), 'a backup holds the old file');
  assert.equal(await page.evaluate(() => STOCK.data.settings.actor_name), 'mine');
  assert.deepEqual(await requests(site, 'stock_push'), []);
  assert.equal((await marks(page)).bvpro_takeover, undefined);
  assert.deepEqual(page.errors, []);
});

test('orders that cannot be adopted stay as they are, and no take-over is sent', async () => {
  await site.srv.control('put', { stock: T.cur, orders: 'BVORDERS1\n{"from":"account"}\n', device_code: 'DOTHER01' });
  await site.srv.control('calm');
  await useFiles(page, FILES);
  await page.evaluate(() => {
    window.__ordLocal = 'BVORDERS1\n{"from":"here"}\n';
    window.ordExportText = () => window.__ordLocal;
    window.ordAdoptText = async () => { throw Object.assign(new Error('E_WRITE: disk full'), { code: 'E_WRITE' }); };
  });
  try {
    assert.equal(await page.evaluate(() => stockPull(false)), true);
    const said = await takeSaid(page);
    assert.ok(said.said.some((s) => s.startsWith('Stock was restored from your account, but the orders file was not')), said.said.join('|'));
    assert.equal(await page.evaluate(() => [STOCK.data.settings.actor_name, window.__ordLocal].join('|')), 'cur|BVORDERS1\n{"from":"here"}\n');
    assert.deepEqual(await requests(site, 'stock_push'), []);
    assert.equal(await page.evaluate(() => STOCK.sync.autoT), null, 'no upload armed over the account\'s orders');
    assert.equal((await served(true)).orders, 'BVORDERS1\n{"from":"account"}\n');
  } finally {
    await page.evaluate(() => { delete window.ordExportText; delete window.ordAdoptText; });
  }
});
