// The automatic account copy against the stand-in server, the page's clock
// held and run on by the test: one upload two minutes after the last save,
// a save during an upload stays unsent, the bar for saves unsent for three
// days, and the refusals that stop the copy until an upload by hand.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from './lib.mjs';
import { openDesk, useDeskSite, useFiles, marks, takeSaid, deviceCode, requests } from './copy-lib.mjs';

let site;
let page;
useDeskSite(openDesk, (s, p) => { site = s; page = p; });

const LIVE = 'stock.bvstock';
const text = (tag, pad) => page.evaluate(([t, p]) => __text(t, p), [tag, pad]);
const save = () => page.evaluate(() => stockChange((Stock, doc) => { doc.settings.actor_name += '+'; }));
const pushes = async () => (await requests(site, 'stock_push')).map((r) => ({ auto: r.body.auto, force: r.body.force }));
const bar = () => page.evaluate(() => {
  const b = $('syBar');
  return b && !b.className.includes('hide') ? { text: b.textContent, go: !!$('syBarGo') } : null;
});

/** A live file this device last uploaded, with `account` ({tag, pad}) as the account's copy. */
async function fresh(account = { tag: 'acct' }) {
  const mine = await text('mine');
  await useFiles(page, { [LIVE]: mine });
  await site.srv.control('put', { stock: await text(account.tag, account.pad), device_code: await deviceCode(page) });
  await site.srv.control('calm');
  await page.evaluate(() => { S.lang = 'en'; });
}

test('two saves 30 s apart make one upload, 120 s after the second, and clear the unsent mark', async () => {
  await fresh();
  await save();
  const first = (await marks(page)).bvpro_unsynced;
  await page.clock.runFor(30000);
  await save();
  assert.equal((await marks(page)).bvpro_unsynced, first, 'the first unsent save is kept');
  await page.clock.runFor(119000);
  assert.deepEqual(await pushes(), []);
  await page.clock.runFor(1000);
  await until(async () => (await marks(page)).bvpro_unsynced === undefined);
  assert.deepEqual(await pushes(), [{ auto: true, force: undefined }]);
  const last = JSON.parse((await marks(page)).bvpro_sync);
  assert.equal(last.auto, true);
  const box = await page.evaluate(() => stockSyncHtml());
  assert.match(box, /Last copy on your account \(automatic\)/);
  assert.deepEqual(page.errors, []);
});

test('a save during an upload stays unsent as the later save, and its own upload follows', async () => {
  await fresh();
  await save();
  await site.srv.control('fault', { action: 'stock_push', kind: 'delay', ms: 1500 });
  await page.clock.runFor(120000);
  await until(async () => (await requests(site, 'stock_push')).length === 1);
  await save();
  const later = (await marks(page)).bvpro_saved;
  await until(() => page.evaluate(() => !STOCK.sync.busy));
  const m = await marks(page);
  assert.equal(m.bvpro_unsynced, later);
  assert.ok(JSON.parse(m.bvpro_sync).at, 'the upload itself was accepted');
  await page.clock.runFor(120000);
  await until(async () => (await marks(page)).bvpro_unsynced === undefined);
  assert.equal((await pushes()).length, 2);
});

test('a save unsent for more than three days raises the bar, and an accepted upload takes it away', async () => {
  await fresh();
  const now = await page.evaluate(() => Date.now());
  const at = (ms) => new Date(now - ms).toISOString();
  const cases = [['just three days', at(3 * 864e5), null], ['a minute more', at(3 * 864e5 + 60000), 'sb_stale']];
  for (const [name, unsent, want] of cases) {
    await page.evaluate((u) => { localStorage.setItem('bvpro_unsynced', u); syBanner(); }, unsent);
    const b = await bar();
    assert.equal(b ? 'sb_stale' : null, want, name);
    if (b) {
      assert.match(b.text, /^Stock saved here since \d{4}-\d\d-\d\d \d\d:\d\d has not reached your account\./);
      assert.equal(b.go, true);
    }
  }
  assert.equal(await page.evaluate(() => stockAutoPush()), true);
  assert.equal(await bar(), null);
  assert.equal((await marks(page)).bvpro_unsynced, undefined);
});

test('"shrunk" stops the copy with a bar; its button uploads by hand after the size question', async () => {
  await fresh({ tag: 'huge', pad: 300000 });
  await save();
  assert.equal(await page.evaluate(() => { clearTimeout(STOCK.sync.autoT); STOCK.sync.autoT = null; return stockAutoPush(); }), false);
  const st = await page.evaluate(() => ({ err: STOCK.sync.autoErr, armed: STOCK.sync.autoT !== null }));
  assert.deepEqual(st, { err: 'shrunk', armed: false });
  assert.equal((await marks(page)).bvpro_sync_err, 'shrunk');
  const b = await bar();
  assert.match(b.text, /^Backup to your account has stopped: your account holds a much larger file\./);
  assert.equal(b.go, true);
  assert.match(await page.evaluate(() => stockSyncHtml()), /Automatic backup did not run: The copy on your account is much larger than this one .*\[SY-32\]/);

  await page.click('#syBarGo');
  await until(async () => (await marks(page)).bvpro_sync_err === undefined);
  const said = await takeSaid(page);
  assert.match(said.asked[0], /^The server copy is larger than your file/);
  assert.match(said.said[0], /^Stock uploaded/);
  assert.deepEqual(await pushes(), [{ auto: true, force: undefined }, { auto: undefined, force: false }]);
  assert.equal(await bar(), null);
});

test('"too_big" stops the copy with a bar that offers no button', async () => {
  await fresh();
  await site.srv.control('seed', { limit: 100 });
  try {
    await save();
    assert.equal(await page.evaluate(() => { clearTimeout(STOCK.sync.autoT); STOCK.sync.autoT = null; return stockAutoPush(); }), false);
    assert.equal((await marks(page)).bvpro_sync_err, 'too_big');
    const b = await bar();
    assert.match(b.text, /^Backup to your account has stopped: the file is larger than the server limit\./);
    assert.equal(b.go, false);
    assert.equal(await page.evaluate(() => STOCK.sync.autoT), null, 'no retry');
  } finally {
    await site.srv.control('seed', { limit: 15728640 });
  }
});

test('orders much larger on the account are kept there, and the bar says so until an upload by hand', async () => {
  await fresh();
  const big = 'BVORDERS1\n' + 'o'.repeat(2 * 100 + 4096) + '\n';
  await site.srv.control('put', { stock: await text('acct'), orders: big, device_code: await deviceCode(page) });
  await site.srv.control('calm');
  await page.evaluate(() => { window.ordExportText = () => 'BVORDERS1\n' + 'h'.repeat(88) + '\n'; });
  try {
    assert.equal(await page.evaluate(() => stockAutoPush()), true, 'the stock went up');
    assert.equal((await site.srv.control('copy')).copy.orders, big);
    assert.equal((await marks(page)).bvpro_sync_err, 'orders_kept');
    assert.match((await bar()).text, /^The orders on your account are much larger than the orders file on this device/);
    // By hand the orders question comes first; "yes" replaces them.
    assert.equal(await page.evaluate(() => stockPush(false)), true);
    assert.match((await takeSaid(page)).asked[0], /^The orders on your account are much larger than the orders file here \(4 KB vs 0 KB\)/);
    assert.equal((await site.srv.control('copy')).copy.orders, await page.evaluate(() => ordExportText()));
    assert.equal(await bar(), null);
  } finally {
    await page.evaluate(() => { delete window.ordExportText; });
  }
});
