// The manager phone links in the orders settings against the stand-in
// server, clock held: a link made behind the code and kept in the orders
// file, its QR symbol read back by an independent reader, the phone opening
// it, one upload per role after a burst of saves, a renewed link refusing the
// old phone, the server's page checked against this build, and another
// device's summary taken over only when asked; the secrets never leave the
// desk, and a device that got the orders without them offers a new link.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../../lib/browser.mjs';
import { until as poll } from '../account/lib.mjs';
import { phoneSite, mgrModule } from '../phone/lib.mjs';
import { openStock, useFiles as useStockFiles } from '../stock/lib.mjs';
import { useOrders, takeSaid, LIVE } from './lib.mjs';

const MGS = mgrModule();
let browser;
let site;
let dir;
before(async () => {
  browser = await launch();
  site = await phoneSite();
  dir = mkdtempSync(join(tmpdir(), 'bv-mgr-qr-'));
});
after(async () => {
  await site?.close();
  await browser?.close();
  rmSync(dir, { recursive: true, force: true });
});

const log = async () => (await site.srv.control('log')).log;
const boxes = async () => (await site.srv.control('mgr')).boxes;
const pushes = async () => (await log()).filter((e) => e.action === 'mgr_push');

/**
 * The desktop page with its device known to the server, the orders file open
 * with one order, the settings on screen. `reset` false keeps the server as
 * it is (another device of the same account).
 */
async function desk({ reset = true } = {}) {
  if (reset) await site.srv.control('reset');
  const page = await openStock(browser, { url: site.url });
  await page.evaluate(() => {
    const M = OM();
    window.__otext = (tag) => M.encode(M.createEmpty({ now: '2026-12-01T08:00:00Z', app_version: 't', settings: { tag } }));
  });
  await useOrders(page, { [LIVE]: 'live' });
  await poll(() => page.evaluate(() => !!localStorage.getItem('bv_srv')));
  await page.evaluate(async () => {
    await ordLoad();
    await ordCommit((M, d) => M.createOrder(d, { customer: 'Hala <b>', m2: 3, value: 900 }, { now: '2026-12-15T08:00:00Z' }));
    S.lang = 'en';
    window.__box = [];
    window.hdAsk = async (message, options) => { window.__box.push({ message, options }); return '123456'; };
    ORD.view = 'lists';
    renderAll();
    showTab('orders');
    ordRender();
  });
  await takeSaid(page);
  return page;
}

const press = (page, act, role) => page.click(`#v-orders [data-od="${act}"][data-role="${role}"]`);
const record = (page, role) => page.evaluate((r) => JSON.parse(JSON.stringify(OM().decode(__files.get('orders.bvorders')).doc.settings.mgr?.[r] ?? null)), role);
const lastOf = (page, role) => page.evaluate((r) => JSON.parse(localStorage.getItem('bvpro_mgr_last') || '{}')[r] ?? null, role);

/** What zbarimg reads from the drawn QR symbol. */
async function qrText(page) {
  await page.evaluate(() => Object.assign(document.querySelector('.od-mg-qr').style, { background: '#fff', padding: '10mm', display: 'inline-block' }));
  const file = join(dir, 'link.png');
  writeFileSync(file, await page.locator('.od-mg-qr').screenshot());
  return execFileSync('zbarimg', ['-q', '--raw', file], { encoding: 'utf8' }).replace(/\n$/, '');
}

test('a link is made behind the code, kept in the orders file, read back from its QR symbol, uploaded, and opens on the phone', async () => {
  const page = await desk();
  assert.match(await page.locator('#v-orders .od-mgr').innerText(), /Manager phone[\s\S]*No link yet\.[\s\S]*No link yet\./);
  await press(page, 'mgNew', 'manager');
  await poll(async () => (await boxes()).length === 1);
  const box = await page.evaluate(() => window.__box);
  assert.deepEqual(box, [{ message: 'Create "Manager link — with amounts"? The link opens the orders to whoever holds it.',
    options: { title: 'mg_codeTitle', ok: 'dg_ok', danger: false } }]);
  const rec = await record(page, 'manager');
  assert.match(rec.s, /^[A-Za-z0-9_-]{43}$/);
  const { token, th } = await MGS.derive(rec.s);
  assert.equal(rec.th, th);
  const url = site.srv.origin + '/m/#m.' + rec.s;
  assert.equal(await page.inputValue('#mgLink'), url);
  assert.equal(await qrText(page), url);
  await poll(async () => (await lastOf(page, 'manager'))?.at);
  assert.deepEqual(await lastOf(page, 'manager'), { at: (await boxes())[0].updated_at, errKey: '', errArg: '' });

  // The server is told only th: neither the secret nor the token ever leaves the desk.
  const sent = JSON.stringify(await log());
  assert.ok(!sent.includes(rec.s) && !sent.includes(token));
  const push = (await pushes())[0].body;
  assert.deepEqual([push.role, push.th, push.force], ['manager', th, false]);

  // Leaving the settings view hides the link; showing it again asks the code.
  await page.evaluate(async () => { await ordGoView('sheet'); await ordGoView('lists'); });
  assert.equal(await page.locator('#mgLink').count(), 0);
  await press(page, 'mgShow', 'manager');
  await page.waitForSelector('#mgLink');
  assert.equal((await page.evaluate(() => window.__box))[1].message, 'Show "Manager link — with amounts"? Whoever holds the link sees the orders.');

  const ctx = await browser.newContext();
  const phone = await ctx.newPage();
  await phone.goto(url);
  await phone.waitForSelector('[data-view="all"]');
  await phone.click('[data-view="all"]');
  const card = await phone.locator('.card').innerText();
  assert.ok(card.includes('Hala <b>') && card.includes('900'), card);
  await ctx.close();
  await page.context().close();
});

test('three saves within 20 s give one upload per role, 20 s after the last', async () => {
  const page = await desk();
  await press(page, 'mgNew', 'manager');
  await poll(async () => (await pushes()).length === 1);
  await press(page, 'mgNew', 'floor');
  await poll(async () => (await pushes()).length === 2);
  const before = (await pushes()).length;
  for (let i = 0; i < 3; i++) {
    await page.evaluate(() => ordSave());
    await page.clock.runFor(6000);
  }
  await page.clock.runFor(13000);
  await page.evaluate(() => stockSrvCall('status'));
  assert.equal((await pushes()).length, before, 'nothing before 20 s after the last save');
  await page.clock.runFor(1500);
  await poll(async () => (await pushes()).length >= before + 2);
  await page.evaluate(() => stockSrvCall('status'));
  // The two roles upload side by side, so they may arrive in either order.
  const after = (await pushes()).slice(before).map((e) => e.body.role).sort();
  assert.deepEqual(after, ['floor', 'manager']);
  const floor = JSON.parse(JSON.stringify(await MGS.open((await record(page, 'floor')).s, 'floor', (await boxes()).find((b) => b.role === 'floor').data)));
  assert.deepEqual(floor.orders.map((o) => ['value', 'rep'].filter((k) => k in o)), [[]]);
  assert.deepEqual((await takeSaid(page)).said, [], 'an automatic upload tells nothing');
  await page.context().close();
});

test('a renewed link leaves the old phone with not_found', async () => {
  const page = await desk();
  await press(page, 'mgNew', 'manager');
  await poll(async () => (await pushes()).length === 1);
  const old = await MGS.derive((await record(page, 'manager')).s);
  await press(page, 'mgNew', 'manager');
  await poll(async () => (await pushes()).length === 2);
  assert.match((await page.evaluate(() => window.__box))[1].message, /^New link for "Manager link — with amounts"\?/);
  const fresh = await MGS.derive((await record(page, 'manager')).s);
  const pull = async (token) => (await fetch(site.srv.url + '?a=mgr_pull', { method: 'POST', body: JSON.stringify({ token }) })).json();
  assert.deepEqual(await pull(old.token), { ok: false, reason: 'not_found' });
  assert.equal((await pull(fresh.token)).ok, true);
  assert.equal(createHash('sha256').update(fresh.token).digest('hex'), fresh.th);
  await page.context().close();
});

test('a server page that differs from this build, or none, uploads nothing and says which', async () => {
  const page = await desk();
  await press(page, 'mgNew', 'manager');
  await poll(async () => (await boxes()).length === 1);
  const kept = (await boxes())[0];
  const cases = [
    ['changed', 'The manager page on the server does not match this build — nothing was uploaded. Upload the m folder from this build to the server again, then retry. [SY-13]'],
    ['missing', 'The manager page is not on the server — upload the m folder to public_html/bv/, then retry. [SY-14]'],
  ];
  for (const [mode, said] of cases) {
    await site.srv.control('mgr', { page: mode });
    await takeSaid(page);
    await press(page, 'mgPush', 'manager');
    await poll(async () => (await page.evaluate(() => window.__said.length)) === 1);
    assert.deepEqual((await takeSaid(page)).said, [said]);
    assert.deepEqual(await boxes(), [kept], mode);
    const shown = await page.locator('#v-orders [data-mg-role="manager"] .od-mg-err').textContent();
    assert.equal(shown, 'Last upload failed: ' + said);
    assert.equal((await lastOf(page, 'manager')).at, kept.updated_at, 'the time of the last good upload stays');
  }
  await site.srv.control('mgr', { page: 'build' });
  await page.context().close();
});

test('another device\'s summary is taken over only when the manual upload is answered yes', async () => {
  const page = await desk();
  await press(page, 'mgNew', 'manager');
  await poll(async () => (await boxes()).length === 1);
  const mine = (await boxes())[0];
  await site.srv.control('mgr', { put: { role: 'manager', th: mine.th, data: mine.data, device_code: 'D0THER000' } });
  await page.evaluate(() => { window.__answer = false; });
  await takeSaid(page);
  await press(page, 'mgPush', 'manager');
  await poll(async () => (await page.evaluate(() => window.__said.length)) === 1);
  const refused = await takeSaid(page);
  assert.deepEqual(refused.asked, ['Another device (D0THER000) uploaded this summary last. Make this device the uploader?']);
  assert.deepEqual(refused.said, ['Could not upload the phone summary: other_writer [SY-15]']);
  assert.equal((await boxes())[0].device_code, 'D0THER000');
  await page.evaluate(() => { window.__answer = true; });
  await press(page, 'mgPush', 'manager');
  await poll(async () => (await boxes())[0].device_code !== 'D0THER000');
  assert.equal((await pushes()).at(-1).body.force, true);
  await page.context().close();
});

test('the link secrets never leave the desk: the account copy holds none, the desk keeps its own over a download, another device offers a new link', async () => {
  const page = await desk();
  // A stock file of its own, the orders harness staying the one `record` reads.
  const openStockFile = async (p) => {
    await p.evaluate(() => { window.__ord = [window.__files, window.__fx]; });
    await useStockFiles(p, { 'stock.bvstock': 'live' });
    await p.evaluate(() => { [window.__files, window.__fx] = window.__ord; return stockLoad(); });
  };
  await openStockFile(page);
  await press(page, 'mgNew', 'manager');
  await poll(async () => (await boxes()).length === 1);
  await press(page, 'mgNew', 'floor');
  await poll(async () => (await boxes()).length === 2);
  const secrets = [(await record(page, 'manager')).s, (await record(page, 'floor')).s];
  assert.ok(secrets.every((x) => /^[A-Za-z0-9_-]{43}$/.test(x)), 'the local file keeps both');

  assert.equal(await page.evaluate(() => stockPush(true)), true);
  const copy = (await site.srv.control('copy')).copy;
  const decoded = (p, t) => p.evaluate((text) => JSON.stringify(OM().decode(text).doc), t);
  const sent = await decoded(page, copy.orders);
  const mgr = JSON.parse(sent).settings.mgr;
  assert.deepEqual(Object.keys(mgr).sort(), ['floor', 'manager']);
  assert.deepEqual(Object.values(mgr).map((r) => Object.keys(r).sort()), [['created_at', 'th'], ['created_at', 'th']]);
  const seen = sent + JSON.stringify(copy) + JSON.stringify(await log());
  assert.ok(secrets.every((x) => !seen.includes(x)), 'no secret reached the server');

  // The desk downloads its own copy: the same links keep their secrets here.
  assert.equal(await page.evaluate(() => stockPull(false)), true);
  assert.deepEqual([(await record(page, 'manager')).s, (await record(page, 'floor')).s], secrets);

  // Another device takes the account copy: it knows the links but cannot seal for them.
  const other = await desk({ reset: false });
  await openStockFile(other);
  assert.equal(await other.evaluate(() => stockPull(false)), true);
  await other.evaluate(() => { ORD.view = 'lists'; ordRender(); });
  const roles = await other.$$eval('#v-orders .od-mg-role', (els) => els.map((e) => [e.querySelector('.od-mg-status').textContent,
    [...e.querySelectorAll('button')].map((b) => b.textContent.trim())]));
  const renew = 'This link\'s key is not on this device: it never leaves the computer that made the link. Make a new link here — the phone holding the old one stops.';
  assert.deepEqual(roles, [[renew, ['New link (cancels the old one)']], [renew, ['New link (cancels the old one)']]]);
  // Both take-overs after the downloads sent the orders without the secrets too.
  const now = await decoded(page, (await site.srv.control('copy')).copy.orders);
  assert.ok(JSON.parse(now).settings.mgr.manager.th && secrets.every((x) => !now.includes(x)));
  const before = (await pushes()).length;
  assert.equal(await other.evaluate(() => ordMgPush('manager', { manual: true })), false);
  assert.equal((await pushes()).length, before, 'nothing is sealed without the secret');

  const old = await MGS.derive(secrets[0]);
  await press(other, 'mgNew', 'manager');
  // The desk uploaded the summary last, so the new link's upload takes over when asked.
  await poll(async () => (await boxes()).find((b) => b.role === 'manager').th === (await record(other, 'manager'))?.th);
  assert.match((await other.evaluate(() => window.__box)).at(-1).message, /^New link for "Manager link — with amounts"\?/);
  const pull = async (token) => (await fetch(site.srv.url + '?a=mgr_pull', { method: 'POST', body: JSON.stringify({ token }) })).json();
  assert.deepEqual(await pull(old.token), { ok: false, reason: 'not_found' });
  const broken = (p) => p.errors.filter((m) => !/Failed to load resource/.test(m));
  assert.deepEqual([broken(page), broken(other)], [[], []]);
  await other.context().close();
  await page.context().close();
});
