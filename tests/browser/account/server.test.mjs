// The account server link in the page against the stand-in server: the
// device's first contact and status cache, signed replies only, device_auth,
// the hardware id, error reports once an hour, refusal texts, and a build
// without a server that sends nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, servePage, STANDALONE_URL } from '../../lib/browser.mjs';
import { ROOT } from '../../lib/page-core.mjs';
import { startAccountServer, hideDigest } from '../../server/account-server.mjs';
import { accountSite, openAccountPage, until } from './lib.mjs';

const config = JSON.parse(readFileSync(join(ROOT, 'tools/build-config.json'), 'utf8'));
const hwOf = (prefix, raw) => prefix + createHash('sha256').update(config.hwSalt + raw).digest('hex');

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

const log = async () => (await site.srv.control('log')).log;
const errs = async () => (await site.srv.control('log')).errs;

/** A page whose device is already known to the server, with its status cached. */
async function knownDevice() {
  await site.srv.control('reset');
  await site.srv.control('manager', { code: '482913' });
  const page = await openAccountPage(browser, site.url);
  await until(() => page.evaluate(() => !!localStorage.getItem('bv_srv')));
  return page;
}

test('first contact: the status call is granted a code and secret, and only a status without the secret is cached', async () => {
  await site.srv.control('reset');
  await site.srv.control('seed', { account: { latest: '1.25.0', notes: [{ id: 3, ta: 'تحديث' }], backup: { at: '2026-12-01 10:00', kb: 120, dev: 'D1' } } });
  await site.srv.control('manager', { code: '482913' });
  const page = await openAccountPage(browser, site.url);
  await until(() => page.evaluate(() => !!localStorage.getItem('bv_srv')));
  const r = await page.evaluate(() => ({
    code: localStorage.getItem('bv_code'), sec: localStorage.getItem('bv_sec'), hw: localStorage.getItem('bv_hw'),
    cacheText: localStorage.getItem('bv_srv'), status: srvCacheRead(), hideCode: stockHideCode(),
    match: [hdMatch('٤٨٢٩١٣'), hdMatch(' 482 913 '), hdMatch('4829130'), hdMatch('')],
  }));
  assert.match(r.code, /^D[0-9A-F]{8}$/);
  assert.ok(r.sec.length > 20);
  assert.equal(r.status.latest, '1.25.0');
  assert.deepEqual(r.status.backup, { at: '2026-12-01 10:00', kb: 120, dev: 'D1' });
  assert.equal(r.status.hide_h, hideDigest('482913'));
  assert.equal(r.hideCode, '#');
  assert.deepEqual(r.match, [true, true, false, false]);
  assert.ok(!r.cacheText.includes(r.sec), 'the cache never holds the secret');
  assert.equal(JSON.parse(r.cacheText).t.endsWith('"}'), true);

  const [first, second] = await log();
  assert.deepEqual(Object.keys(first.body), ['fp', 'hw', 'code', 'sec', 'product', 'ver', 'platform']);
  assert.equal(first.url, '/api.php?a=status');
  assert.equal(first.type, 'application/json');
  assert.deepEqual([first.body.code, first.body.sec], ['', '']);
  assert.deepEqual([second.body.code, second.body.sec], [r.code, '(set)']);
  assert.equal(first.body.hw, hwOf('web:', r.hw));
  assert.deepEqual([first.body.product, first.body.ver, first.body.platform], ['brelvano-pro', config.appVersion, 'web']);
  assert.equal(first.body.fp.split('|').length, 8);
  assert.ok(!/\d/.test(first.body.fp.split('|')[7]), 'no digits of the browser version in the fingerprint');

  // The cache is verified on every read: an edited text or an entry without it is not trusted.
  const tampered = await page.evaluate(() => {
    const e = JSON.parse(localStorage.getItem('bv_srv'));
    const out = [];
    localStorage.setItem('bv_srv', JSON.stringify({ t: e.t.replace('1.25.0', '9.99.0'), at: e.at }));
    out.push(srvCacheRead(), stockHideCode(), hdMatch('482913'));
    localStorage.setItem('bv_srv', JSON.stringify({ at: e.at, latest: '9.99.0' }));
    out.push(srvCacheRead());
    localStorage.setItem('bv_srv', '{');
    out.push(srvCacheRead());
    return out;
  });
  assert.deepEqual(tampered, [null, '', false, null, null]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('an older server that sends the code itself still confirms it', async () => {
  await site.srv.control('reset');
  await site.srv.control('manager', { code: '070809', old: true });
  const page = await openAccountPage(browser, site.url);
  await until(() => page.evaluate(() => !!localStorage.getItem('bv_srv')));
  assert.deepEqual(await page.evaluate(() => [stockHideCode(), hdMatch('٠٧٠٨٠٩'), hdMatch('70809')]), ['070809', true, false]);
  await page.context().close();
});

test('a reply counts only when it ends with a valid signature, fits its bound and comes in time', async () => {
  const page = await knownDevice();
  const faults = [
    ['a trailing line break', { kind: 'newline' }],
    ['a member after the signature', { kind: 'after_rsig' }],
    ['no signature', { kind: 'unsigned' }],
    ['a wrong signature', { kind: 'bad_sig' }],
    ['a signature one byte short', { kind: 'short_sig' }],
    ['a signature one byte long', { kind: 'long_sig' }],
    ['a dropped connection', { kind: 'drop' }],
    ['a reply over 1 MiB', { kind: 'huge', bytes: 1024 * 1024 + 10 }],
    ['a reply later than the time-out', { kind: 'delay', ms: 20000 }, 400],
  ];
  for (const [name, fault, ms] of faults) {
    await site.srv.control('fault', { action: 'status', ...fault });
    assert.equal(await page.evaluate((t) => stockSrvCall('status', {}, t), ms), null, name);
    // The device keeps its identity and the next reply is taken again.
    const next = await page.evaluate(() => stockSrvCall('status'));
    assert.equal(next && next.ok, true, 'after ' + name);
  }
  // A copy download may be larger; a small bound does not apply to it.
  await site.srv.control('fault', { action: 'stock_pull', kind: 'huge', bytes: 2 * 1024 * 1024 });
  const big = await page.evaluate(() => stockSrvCall('stock_pull').then((r) => r && [r.ok, r.reason, r.pad.length]));
  assert.deepEqual(big, [false, 'no_stock', 2 * 1024 * 1024]);
  assert.deepEqual(await page.evaluate(() => [!!localStorage.getItem('bv_code'), !!localStorage.getItem('bv_sec')]), [true, true]);
  await page.context().close();
});

test('device_auth forgets the code and secret, shows SY-09, and the next request carries neither', async () => {
  const page = await knownDevice();
  await site.srv.control('fault', { action: 'status', kind: 'device_auth' });
  const r = await page.evaluate(async () => {
    const reply = await stockSrvCall('status');
    return { reply, code: localStorage.getItem('bv_code'), sec: localStorage.getItem('bv_sec'), text: syFail(reply) };
  });
  assert.deepEqual(r.reply, { ok: false, reason: 'device_auth' });
  assert.deepEqual([r.code, r.sec], [null, null]);
  assert.match(r.text, /not authorised.*\[SY-09\]$/);
  await page.evaluate(() => stockSrvCall('year_list'));
  const next = (await log()).filter((e) => e.action === 'year_list');
  assert.deepEqual(next.map((e) => [e.body.code, e.body.sec]), [['', '']]);
  await page.context().close();
});

test('a machine id of 15 hex digits gives a web id; a full one a win id; a failing or silent host falls back', async () => {
  const cases = [
    ['0123456789abcde', 'web:'],
    [' 4C4C4544-0042-3610-8057-B4C04F4A4B32\n', 'win:'],
    [{ throws: true }, 'web:'],
  ];
  // The ids the pages above sent: a start-up call of theirs may reach the
  // server after the next reset.
  const earlier = new Set();
  for (const [machineId, prefix] of cases) {
    await site.srv.control('reset');
    const page = await openAccountPage(browser, site.url, { machineId });
    const r = await page.evaluate(async () => ({ hw: await hwReady(), web: localStorage.getItem('bv_hw'), body: srvBody({ hw: 'x', extra: 1 }) }));
    const want = prefix === 'win:' ? hwOf('win:', machineId.trim().toLowerCase()) : hwOf('web:', r.web);
    assert.equal(r.hw, want, JSON.stringify(machineId));
    earlier.add(r.hw);
    assert.deepEqual([r.body.platform, r.body.hw, r.body.extra, Object.keys(r.body).at(-1)], ['windows', 'x', 1, 'extra']);
    await page.context().close();
  }
  // A host that never answers: the request leaves after 3 s with an empty hardware id.
  await site.srv.control('reset');
  const page = await openAccountPage(browser, site.url, { machineId: { hang: true }, clock: Date.now() });
  const call = page.evaluate(() => stockSrvCall('status'));
  await page.clock.runFor(3000);
  const reply = await call;
  assert.equal(reply && reply.ok, true);
  const bodies = (await log()).map((e) => e.body.hw).filter((hw) => !earlier.has(hw));
  assert.ok(bodies.length >= 1 && bodies.every((hw) => hw === ''), JSON.stringify(bodies));
  await page.context().close();
});

test('a shown code is reported once an hour; SY-99 is shown and never reported; the report holds no secret', async () => {
  await site.srv.control('reset');
  const start = Date.parse('2026-12-15T08:00:00Z');
  const page = await openAccountPage(browser, site.url, { clock: start });
  await page.clock.runFor(3000);
  await until(() => page.evaluate(() => !!localStorage.getItem('bv_srv')));
  const texts = await page.evaluate(() => [TC('sy_noNet'), TC('sy_noNet'), TC('hd_noCode'), TC('sy_noNet'), syReason('xyz'), syReason(''),
    syReason('no_stock', 'prev'), syReason('no_stock', 'day:2026-12-01'), syReason('read_only'), syFail({ ok: true }), syFail(null)]);
  assert.equal(texts[0], 'Could not reach the server. [SY-01]');
  assert.deepEqual(texts.slice(4), ['Sync failed (xyz) [SY-99]', 'Sync failed (—) [SY-99]', 'No previous copy on the server. [SY-05]',
    'No copy for this day on your account. [SY-34]', 'This device is read-only. Approvals and edits are done from the office computer (desktop program).',
    '', 'Could not reach the server. [SY-01]']);
  // Reports go out without waiting for each other, so they may arrive in any order.
  await until(async () => (await errs()).length === 4);
  assert.deepEqual((await errs()).map((e) => e.ec).sort(), ['ST-49', 'SY-01', 'SY-05', 'SY-34']);

  // Within the hour nothing more; after it the same code goes again.
  await page.clock.fastForward(59 * 60 * 1000);
  await page.evaluate(() => [TC('sy_noNet'), errReport('SY-99', 'x'), errReport('ST-07', 'e_NEGATIVE_CONSUMED'), errReport('', 'x')]);
  await page.clock.fastForward(60 * 1000 + 1);
  await page.evaluate(() => TC('sy_noNet'));
  await until(async () => (await errs()).length === 5);
  const sent = (await log()).filter((e) => e.action === 'err');
  const pairs = sent.map((e) => e.body.ec + ' ' + e.body.ctx);
  assert.deepEqual(pairs.slice(0, 4).sort(), ['ST-49 hd_noCode', 'SY-01 sy_noNet', 'SY-05 sy_noPrev', 'SY-34 sy_noDay']);
  assert.deepEqual(pairs.slice(4), ['SY-01 sy_noNet']);
  assert.ok(sent.every((e) => e.body.sec === '' && e.body.code === sent[0].body.code && e.body.code));
  // Each report names the document that showed the code, for support's trace.
  const doc = await page.evaluate(() => BUILD_ID);
  assert.match(doc, /^bv-[0-9a-f]{12}$/);
  assert.ok(sent.every((e) => e.body.doc === doc), JSON.stringify(sent.map((e) => e.body.doc)));

  // Nothing the device keeps secret reaches the server's log outside the secret's own member.
  const secret = await page.evaluate(() => [localStorage.getItem('bv_sec'), localStorage.getItem('bv_hw')]);
  const all = JSON.stringify(await log());
  for (const s of secret) assert.ok(s && !all.includes(s));
  assert.ok((await log()).every((e) => !e.url.includes('sec')));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a build without a server sends nothing at all', async () => {
  const srv = await startAccountServer();
  const plain = await servePage();
  const page = await openAccountPage(browser, plain.url + 'brelvano-standalone.html');
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  const r = await page.evaluate(async () => [SRV, await stockSrvCall('status'), await srvStatus(), TC('sy_noNet'), errReport('SY-01', 'sy_noNet') ?? 'quiet', srvCacheRead(), stockHideCode()]);
  assert.deepEqual(r, ['', null, null, 'Could not reach the server. [SY-01]', 'quiet', null, '']);
  assert.deepEqual(requests, []);
  assert.deepEqual((await srv.control('log')).log, []);
  await page.context().close();
  await plain.close();
  await srv.close();
});
