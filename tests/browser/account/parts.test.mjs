// An account copy sent and fetched in parts through the stand-in server:
// server faults and a dropped connection are retried, a part lost or cut
// short on the server leaves the served copy as it was, a part later than
// its time-out is sent again, and a download is taken only whole.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { accountSite, openAccountPage, until } from './lib.mjs';

const MGR = '482913';
let browser;
let site;
before(async () => {
  browser = await launch();
  site = await accountSite();
});
after(async () => {
  await site?.close();
  await browser?.close();
});

const partPuts = async () => (await site.srv.control('log')).log.filter((e) => e.action === 'part_put').map((e) => e.body.idx);
const served = async () => (await site.srv.control('copy')).copy;

/** A fresh server with a manager code, and a page whose device it knows. */
async function knownDevice(opts) {
  await site.srv.control('reset');
  await site.srv.control('manager', { code: MGR });
  const page = await openAccountPage(browser, site.url, opts);
  if (opts && opts.clock) await page.clock.runFor(3000);
  await until(() => page.evaluate(() => !!localStorage.getItem('bv_srv')));
  return page;
}

// In the page: a stock text of three parts (the last one short) and a small orders text.
const makeTexts = () => {
  window.__stock = 'BVSTOCK1\n' + Array.from({ length: 2097152 / 16 + 4 }, (_, i) => String(i).padStart(15, '0') + '\n').join('');
  window.__orders = 'BVORDERS1\n{"orders":[]}\n';
};

/** Uploads the page's texts: the upload body, then stock_push naming it. */
const upload = () => syBody(window.__stock, window.__orders).then(async (b) => {
  const push = b.body ? await stockSrvCall('stock_push', { ...b.body, force: true }, 120000) : null;
  const sent = b.body && { keys: Object.keys(b.body), ...(b.body.stock_up ? { n: b.body.stock_up.n } : {}) };
  return { b: sent || b, push: push && (push.ok || push.reason) };
});

/** Downloads the current copy with the manager code; true when the stock came back whole. */
const download = (mgr) => stockSrvCall('stock_pull', { mgr }, 120000).then(async (full) => {
  if (!full || full.ok !== true) return full && full.reason;
  const text = await syDown('stock_pull', { mgr }, 'stock', full.stock_parts, full.stock_sha);
  return text === false || text === null ? text : text === window.__stock && full.orders === window.__orders;
});

test('a copy goes up in parts through server faults and a dropped connection, and comes back only whole', async () => {
  const page = await knownDevice();
  await page.evaluate(makeTexts);
  await site.srv.control('fault', { action: 'part_put', kind: 'reason', reason: 'server_error', part: 1, times: 2 });
  await site.srv.control('fault', { action: 'part_put', kind: 'drop', part: 2 });
  assert.deepEqual(await page.evaluate(upload), { b: { keys: ['stock_up', 'orders'], n: 3 }, push: true });
  assert.deepEqual(await partPuts(), [0, 1, 1, 1, 2, 2]);
  assert.equal((await served()).size, await page.evaluate(() => window.__stock.length));

  // The copy is described first, and given only with the manager code.
  const desc = await page.evaluate(() => stockSrvCall('stock_pull', {}));
  assert.deepEqual([desc.ok, desc.reason, desc.sealed], [false, 'code_required', false]);
  assert.equal(await page.evaluate(download, MGR), true);
  const faults = [
    ['parts served in another order', { kind: 'reorder', part: 0 }, false],
    ['a part the server no longer has', { kind: 'reason', reason: 'no_part', part: 2 }, false],
    ['a part served one character short', { kind: 'size_mismatch', part: 1 }, false],
    ['a description with another digest', { kind: 'wrong_sha' }, false],
    ['a part dropped twice, then sent', { kind: 'drop', part: 1, times: 2 }, true],
    ['server faults three times on a part', { kind: 'reason', reason: 'server_error', part: 1, times: 3 }, false],
  ];
  for (const [name, fault, want] of faults) {
    await site.srv.control('fault', { action: 'stock_pull', ...fault });
    assert.equal(await page.evaluate(download, MGR), want, name);
    assert.equal(await page.evaluate(download, MGR), true, 'the next try after ' + name);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a part lost or cut short on the server is refused when the copy names it, and the served copy stays as it was', async () => {
  const page = await knownDevice();
  await page.evaluate(makeTexts);
  await site.srv.control('put', { stock: 'BVSTOCK1\nold\n', orders: 'BVORDERS1\nold\n' });
  const before = await served();
  for (const [kind, reason] of [['lose_part', 'parts_missing'], ['size_mismatch', 'parts_bad']]) {
    await site.srv.control('fault', { action: 'part_put', kind, part: 1 });
    assert.deepEqual(await page.evaluate(upload), { b: { keys: ['stock_up', 'orders'], n: 3 }, push: reason }, kind);
    assert.deepEqual(await served(), before, kind);
  }
  assert.equal((await page.evaluate(upload)).push, true);
  assert.equal((await served()).size, await page.evaluate(() => window.__stock.length));
  assert.equal((await site.srv.control('copy')).uploads.length, 2, 'only the refused transfers are left unused');

  // A server without parts takes a 3 MiB copy inline.
  await site.srv.control('seed', { parts: false });
  await page.evaluate(() => { window.__stock = window.__stock + 'y'.repeat(1048576); });
  assert.deepEqual(await page.evaluate(upload), { b: { keys: ['stock', 'orders'] }, push: true });
  assert.equal((await served()).size, await page.evaluate(() => window.__stock.length));
  await page.context().close();
});

test('a part later than its time-out is sent again', async () => {
  const page = await knownDevice({ clock: Date.now() });
  await page.evaluate(makeTexts);
  await site.srv.control('fault', { action: 'part_put', kind: 'delay', ms: 30000, part: 0 });
  await page.evaluate(() => { window.__up = syUp('stock', window.__stock); });
  await until(async () => (await partPuts()).length === 1);
  await page.clock.runFor(120000);
  const up = await page.evaluate(() => window.__up.then((r) => r.stock_up && r.stock_up.n));
  assert.equal(up, 3);
  assert.deepEqual(await partPuts(), [0, 0, 1, 2]);
  await page.context().close();
});
