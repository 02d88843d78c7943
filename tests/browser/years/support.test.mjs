// Support mode against the stand-in server: the maker's support staff open a
// customer's copy in memory on their own desktop, correct it, check it and
// upload it back, while their own files stay set aside and untouched.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, servePage, PAGE_DIR } from '../../lib/browser.mjs';
import { accountSite, openAccountPage, until } from '../account/lib.mjs';
import { MGR, openDesk, useFiles, localFiles, takeSaid, requests } from '../account/copy-lib.mjs';
import { seal, keyTh, newSecret } from '../../lib/legacy-sealer.mjs';
import { sealShapeless } from '../../lib/shapeless.mjs';

const PASS = 'adm-Pw-4471';
const LIVE = 'stock.bvstock';
const BK = 'backups/stock-20261214-100000.bvstock';

let browser;
let site;
let page;
before(async () => {
  browser = await launch();
  site = await accountSite();
  await site.srv.control('manager', { code: MGR });
  await site.srv.control('support', { pass: PASS });
  page = await openDesk(browser, site);
  await page.evaluate(() => {
    // A stock file told apart by its recorder name, with one lot of five slabs.
    window.__sdoc = (tag) => {
      const S0 = Brelvano.Stock;
      const d = S0.createEmpty({ now: '2026-12-01T08:00:00Z', app_version: 't', settings: { actor_name: tag } });
      const m = S0.addMaterial(d, { name_ar: 'رخام', name_en: 'Marble', kind: 'marble', default_thickness: 2 });
      S0.addLot(d, { material_id: m.id, thickness: 2, length: 300, width: 180, qty_total: 5 }, { now: '2026-12-01T08:00:00Z' });
      return d;
    };
    window.__stext = (tag, bad) => {
      const d = __sdoc(tag);
      if (bad) d.lots[0].qty_total = 9;
      return Brelvano.Stock.encode(d);
    };
    // A correction on the stock screens: a new lot, entered through the commit.
    window.__change = () => skCommit((S0, doc) => S0.addLot(doc, { material_id: doc.materials[0].id, thickness: 2, length: 200, width: 100, qty_total: 1 }, {}));
  });
});
after(async () => {
  await page?.context().close();
  await site?.close();
  await browser?.close();
});

const stext = (tag, bad) => page.evaluate(([t, b]) => __stext(t, b), [tag, !!bad]);
const served = async (account) => (await site.srv.control('copy', { account })).copy;
async function putCustomer(id, customer, stock, extra = {}) {
  await site.srv.control('seed', { account: { id, customer } });
  await site.srv.control('put', { account: id, stock, device_code: 'DCUST01', ...extra });
}
async function ownFiles() {
  const own = await stext('own');
  await useFiles(page, { [LIVE]: own, [BK]: own }, null, { bvpro_unsynced: '2026-12-15T08:00:00.000Z' });
  return own;
}
const login = () => page.evaluate((p) => spLogin(p), PASS);
const writes = () => page.evaluate(() => window.__fx.calls.filter((c) => c.op !== 'read' && c.op !== 'list').length);

test('a correction in support mode writes nothing, marks the banner, closes the orders tab, and the own files come back untouched', async () => {
  const own = await ownFiles();
  await putCustomer('L7', 'Marmo Sud', await stext('cust'));
  await page.evaluate(() => { ORD.data = Brelvano.Orders.createEmpty({}); ORD.status = 'ok'; });
  assert.equal(await login(), true);
  assert.equal(await page.evaluate(() => SPT.list.some((r) => r.id === 'L7' && r.customer === 'Marmo Sud' && r.stock_size > 0)), true);
  await takeSaid(page);

  assert.equal(await page.evaluate(() => spOpen('L7', '')), true);
  const opened = await takeSaid(page);
  assert.match(opened.said[0], /^File of "Marmo Sud" opened for correction \(last upload \d{4}-\d\d-\d\d \d\d:\d\d from DCUST01\)\./);
  const writesBefore = await writes();
  assert.notEqual(await page.evaluate(() => __change()), null);
  const state = await page.evaluate(() => {
    showTab('stock');
    const v = $('v-stock');
    const doc = STOCK.data;
    return {
      on: spOn(), dirty: SPT.dirty, section: STOCK.section, actor: doc.settings.actor_name,
      lastActor: doc.movements[doc.movements.length - 1].actor,
      banner: v.firstElementChild.className.includes('sp-banner') ? v.firstElementChild.textContent : '',
      fileBtn: !!v.querySelector('[data-sk-sec="file"], [data-sk-sec="import"]'),
      sync: stockSyncHtml(), auto: STOCK.sync.autoT !== null, ordData: ORD.data,
    };
  });
  assert.equal(await writes(), writesBefore, 'a change in support mode writes nothing');
  assert.deepEqual({ ...state, banner: undefined, sync: undefined }, { on: true, dirty: true, section: 'lots', actor: 'support:Brelvano',
    lastActor: 'support:Brelvano', banner: undefined, fileBtn: false, sync: undefined, auto: false, ordData: null });
  assert.match(state.banner, /^Support mode: customer file "Marmo Sud" \(last upload .*\) — .* · unsent changes/);
  assert.match(state.sync, /Sync and backups are off in support mode/);

  const orders = await page.evaluate(() => {
    showTab('orders');
    const v = $('v-orders');
    return [...v.children].map((c) => c.className.split(' ').filter((k) => k.startsWith('sp-')).join(' ') || c.className);
  });
  assert.deepEqual(orders, ['sp-banner', 'sp-ordoff']);
  assert.match(await page.evaluate(() => $('v-orders').textContent), /The orders tab is off in support mode/);
  // A past year is never put over the customer's copy: the own files would be lost.
  assert.equal(await page.evaluate(() => yrView(2025)), false);
  assert.deepEqual((await takeSaid(page)).said, ['A customer\'s copy is on screen — leave support mode first.']);
  assert.equal(await page.evaluate(() => spOn() && STOCK.data.settings.actor_name), 'support:Brelvano');

  // Exit asks first because of the unsent change; "no" stays, "yes" leaves.
  await page.evaluate(() => { window.__answers = [false]; document.querySelector('#v-orders [data-sp="exit"]').click(); });
  await until(() => page.evaluate(() => window.__asked.length === 1));
  assert.equal(await page.evaluate(() => spOn()), true);
  await page.evaluate(() => { window.__answers = [true]; document.querySelector('#v-orders [data-sp="exit"]').click(); });
  await until(() => page.evaluate(() => !spOn()));
  const back = await takeSaid(page);
  assert.match(back.asked[1], /^Changes not uploaded to the customer — exiting loses them\. Exit\?$/);
  assert.deepEqual(back.said, ['Left support mode — your own files are back.']);
  const after = await page.evaluate(() => ({ actor: STOCK.data.settings.actor_name, lots: STOCK.data.lots.length, ord: !!ORD.data && ORD.status,
    auto: STOCK.sync.autoT !== null }));
  assert.deepEqual(after, { actor: 'own', lots: 1, ord: 'ok', auto: true }, 'the own files are back and the waiting upload is armed again');
  assert.deepEqual(await localFiles(page), { [LIVE]: own, [BK]: own });
  assert.equal(await writes(), writesBefore);
  assert.equal((await served('L7')).device_code, 'DCUST01', 'nothing reached the customer');
  await page.evaluate(() => { clearTimeout(STOCK.sync.autoT); STOCK.sync.autoT = null; });
  assert.deepEqual(page.errors, []);
});

test('entering support mode waits for a queued stock save and a queued orders save', async () => {
  await ownFiles();
  await page.evaluate(() => {
    window.__seen = [];
    stockQueued(() => new Promise((r) => { window.__freeStock = r; })).then(() => __seen.push('stock save:' + spOn()));
    ordQueued(() => new Promise((r) => { window.__freeOrders = r; })).then(() => __seen.push('orders save:' + spOn()));
    window.__opening = spOpen('L7', '');
  });
  // The customer copy has arrived and waits for the stock queue, then for the orders queue.
  await until(() => page.evaluate(() => BV_COMMITS.stock > 0));
  assert.equal(await page.evaluate(() => spOn()), false);
  await page.evaluate(() => __freeStock());
  await until(() => page.evaluate(() => BV_COMMITS.orders > 1));
  assert.equal(await page.evaluate(() => spOn()), false);
  await page.evaluate(() => __freeOrders());
  assert.equal(await page.evaluate(() => __opening), true);
  assert.deepEqual(await page.evaluate(() => __seen), ['stock save:false', 'orders save:false']);
  await page.evaluate(() => spExit(true));
});

test('an upload carries the customer\'s recorder name and the support actor on the new movements; the customer downloads it', async () => {
  await ownFiles();
  const code = await page.evaluate(() => localStorage.getItem('bv_code'));
  await putCustomer('main', 'Own account', await stext('cust'), { device_code: code });
  await page.evaluate(() => spList());
  assert.equal(await page.evaluate(() => spOpen('main', '')), true);
  await page.evaluate(() => __change());
  await takeSaid(page);
  await page.evaluate(() => { window.__answers = [true]; });
  assert.equal(await page.evaluate(() => spPush()), true);
  const pushed = await takeSaid(page);
  assert.equal(pushed.asked.length, 1, 'an intact ledger asks once');
  assert.match(pushed.asked[0], /^Upload the corrected file of "Own account" to the server\?/);
  assert.match(pushed.said[0], /^File of "Own account" uploaded \(\d+ KB\)\. The customer downloads it from the File screen\.$/);

  const copy = await served('main');
  assert.equal(copy.device_code, 'SUPPORT');
  const inCopy = await page.evaluate((t) => {
    const d = Brelvano.Stock.decode(t).stock;
    return { actor: d.settings.actor_name, moves: d.movements.map((m) => m.actor) };
  }, copy.stock);
  assert.deepEqual(inCopy, { actor: 'cust', moves: ['cust', 'support:Brelvano'] });
  const lic = await page.evaluate(() => {
    const bar = document.createElement('div');
    bar.innerHTML = spBannerHtml();
    return { ...SPT.lic, dirty: SPT.dirty, banner: bar.textContent, memActor: STOCK.data.settings.actor_name };
  });
  assert.equal(lic.dev, 'SUPPORT');
  assert.equal(lic.at, copy.updated_at);
  assert.equal(lic.dirty, false);
  assert.equal(lic.memActor, 'support:Brelvano');
  const shown = await page.evaluate((at) => syAtLocal(at), copy.updated_at);
  assert.ok(lic.banner.includes('(last upload ' + shown + ')') && !lic.banner.includes('unsent changes'));
  const prev = (await site.srv.control('copy', { account: 'main' })).prev;
  assert.equal(prev.device_code, code, 'the customer\'s copy is kept as the previous one');

  await page.evaluate(() => spExit(true));
  await page.evaluate((m) => { window.__code = m; window.__answers = [true, true, true]; }, MGR);
  assert.equal(await page.evaluate(() => stockPull(false)), true);
  const down = await page.evaluate(() => ({ actor: STOCK.data.settings.actor_name, moves: STOCK.data.movements.map((m) => m.actor) }));
  assert.deepEqual(down, { actor: 'cust', moves: ['cust', 'support:Brelvano'] });
  await page.evaluate(() => { clearTimeout(STOCK.sync.autoT); STOCK.sync.autoT = null; });
  assert.deepEqual(page.errors, []);
});

test('a copy whose ledger does not match its balances is uploaded only after two yeses; the check names the mismatch', async () => {
  await ownFiles();
  await putCustomer('L8', 'Pietra Bad', await stext('bad', true));
  await page.evaluate(() => spList());
  assert.equal(await page.evaluate(() => spOpen('L8', '')), true);
  await page.evaluate(() => spVerify());
  const code = await page.evaluate(() => STOCK.data.lots[0].code);
  assert.deepEqual((await takeSaid(page)).said.slice(-1), ['Ledger: OK · balances: ' + code]);
  await site.srv.control('calm');
  for (const answers of [[false], [true, false]]) {
    await page.evaluate((a) => { window.__answers = a; }, answers);
    assert.equal(await page.evaluate(() => spPush()), false);
    assert.equal((await takeSaid(page)).asked.length, answers.length);
  }
  assert.deepEqual(await requests(site, 'support_push'), []);
  await page.evaluate(() => { window.__answers = [true, true]; });
  assert.equal(await page.evaluate(() => spPush()), true);
  const both = await takeSaid(page);
  assert.match(both.asked[0], /^The ledger does not match the balances — upload anyway\?$/);
  assert.equal((await served('L8')).device_code, 'SUPPORT');
  await page.evaluate(() => spExit(true));
});

test('a customer copy sealed over rows that are no records is refused, and the own files stay on screen', async () => {
  await ownFiles();
  await putCustomer('L6', 'Pietra Vuota', await page.evaluate(sealShapeless));
  await page.evaluate(() => spList());
  await takeSaid(page);
  assert.equal(await page.evaluate(() => spOpen('L6', '')), false);
  assert.equal((await takeSaid(page)).said.length, 1);
  assert.deepEqual(await page.evaluate(() => [spOn(), STOCK.data.settings.actor_name, stkSwapped()]), [false, 'own', false]);
  assert.equal(await writes(), 0);
});

test('a sealed copy that no secret here opens gives SY-29 and keeps the own files; one this computer holds the secret of opens', async () => {
  await ownFiles();
  const secret = newSecret();
  const plain = await stext('sealed-cust');
  await putCustomer('L9', 'Marmo Nord', await seal(secret, plain), { key_th: await keyTh(secret) });
  await page.evaluate(() => spList());
  assert.equal(await page.evaluate(() => SPT.list.find((r) => r.id === 'L9').sealed), true);
  assert.equal(await page.evaluate(() => spOpen('L9', '')), false);
  const said = (await takeSaid(page)).said;
  assert.match(said[0], /^The copy of customer "Marmo Nord" is from an older version .*\[SY-29\]$/);
  assert.deepEqual(await page.evaluate(() => [spOn(), STOCK.data.settings.actor_name, stkSwapped()]), [false, 'own', false]);

  await page.evaluate((s) => localStorage.setItem('bv_stocksec', s), secret);
  assert.equal(await page.evaluate(() => spOpen('L9', '')), true);
  assert.equal(await page.evaluate(() => SPT.actor), 'sealed-cust');
  await page.evaluate(() => { localStorage.removeItem('bv_stocksec'); return spExit(true); });

  // Another file already set aside (a past year on view): opening would set it aside again and lose the own files.
  await site.srv.control('calm');
  await takeSaid(page);
  await page.evaluate(() => { window.__aside = stkStashLive(); });
  assert.equal(await page.evaluate(() => spOpen('L9', '')), false);
  assert.deepEqual((await takeSaid(page)).said, ['Another file is on screen (a past year) — go back to your own files first.']);
  assert.deepEqual(await requests(site, 'support_pull'), []);
  assert.equal(await page.evaluate(() => { stkRestoreLive(__aside); return STOCK.data.settings.actor_name; }), 'own');
});

test('a pull without a verified reply shows SY-01, another refusal SP-03 with its reason, and the own files stay', async () => {
  await ownFiles();
  const cases = [
    [{ kind: 'unsigned' }, 'Could not reach the server. [SY-01]'],
    [{ kind: 'reason', reason: 'server_error' }, 'The customer file was not pulled: Server fault. Try again shortly, and if it repeats give us the code. [SP-03]'],
    [{ kind: 'reason', reason: 'odd_reason' }, 'The customer file was not pulled: odd_reason [SP-03]'],
  ];
  for (const [fault, text] of cases) {
    await site.srv.control('fault', { ...fault, action: 'support_pull' });
    assert.equal(await page.evaluate(() => spOpen('L7', '')), false);
    assert.deepEqual((await takeSaid(page)).said, [text]);
    assert.deepEqual(await page.evaluate(() => [spOn(), STOCK.data.settings.actor_name, !!SPT.token]), [false, 'own', true]);
  }
});

test('the previous copy replaces the one in memory after a yes; a session ended on the server answers SP-02 and the login field returns', async () => {
  await ownFiles();
  await putCustomer('L7', 'Marmo Sud', await stext('cust-newer'));
  await page.evaluate(() => spList());
  assert.equal(await page.evaluate(() => spOpen('L7', '')), true);
  await page.evaluate(() => { window.__answers = [true]; });
  assert.equal(await page.evaluate(() => spPrev()), true);
  assert.equal(await page.evaluate(() => SPT.actor), 'cust', 'the copy before the last upload');
  assert.equal((await requests(site, 'support_pull')).at(-1).body.version, 'prev');
  await takeSaid(page);

  await site.srv.control('support', { end: true });
  assert.equal(await page.evaluate(() => spOpen('L7', '')), false);
  assert.match((await takeSaid(page)).said[0], /^The support session expired — log in again\. \[SP-02\]$/);
  assert.equal(await page.evaluate(() => SPT.token), null);
  await page.evaluate(() => spExit(true));
  await login();
  await site.srv.control('support', { end: true });
  assert.equal(await page.evaluate(() => spList()), false);
  assert.match((await takeSaid(page)).said.at(-1), /\[SP-02\]$/);
  const box = await page.evaluate(() => { STOCK.section = 'file'; showTab('stock'); stockRender(); return !!document.querySelector('#v-stock #sp-pass'); });
  assert.equal(box, true);
});

test('the password travels in the login request alone and the token only in support calls; neither stays in storage or on screen', async () => {
  await ownFiles();
  await site.srv.control('calm');
  await page.evaluate((p) => {
    STOCK.section = 'file';
    showTab('stock');
    stockRender();
    $('sp-pass').value = p;
    $('sp-login').click();
  }, PASS);
  await until(() => page.evaluate(() => !!SPT.token && !SPT.busy));
  const token = await page.evaluate(() => SPT.token);
  await page.evaluate(() => spOpen('L7', ''));
  await page.evaluate(() => stockPush(true));
  await page.evaluate(() => spExit(true));
  await page.evaluate(() => stockPush(true));
  const left = await page.evaluate(() => {
    const all = [];
    for (const st of [localStorage, sessionStorage]) for (const k of Object.keys(st)) all.push(k + '=' + st.getItem(k));
    return { store: all.join('\n'), screen: document.documentElement.outerHTML + [...document.querySelectorAll('input')].map((i) => i.value).join() };
  });
  const log = (await site.srv.control('log')).log;
  const carrying = (s) => [...new Set(log.filter((e) => JSON.stringify(e.body).includes(s)).map((e) => e.action))].sort();
  assert.deepEqual(carrying(PASS), ['support_login']);
  assert.deepEqual(carrying(token), ['support_list', 'support_pull']);
  assert.ok(log.some((e) => e.action === 'stock_push'), 'an own upload was sent meanwhile');
  for (const secret of [PASS, token]) {
    assert.equal(left.store.includes(secret), false);
    assert.equal(left.screen.includes(secret), false);
  }
  await page.evaluate(() => document.querySelector('#v-stock #sp-logout').click());
  await until(() => page.evaluate(() => SPT.token === null && !SPT.busy));
  assert.deepEqual((await requests(site, 'support_logout')).map((e) => e.body.token), [token]);
  await page.evaluate(() => { clearTimeout(STOCK.sync.autoT); STOCK.sync.autoT = null; });
});

test('the support box is offered only on the desktop host of a build with a server', async () => {
  const probe = () => ({ can: spCan(), box: bvFilter('stock:sync-html', '<div class="box sy-box"></div>').includes('sp-box') });
  assert.deepEqual(await page.evaluate(probe), { can: true, box: true });
  const phone = await openAccountPage(browser, site.url);
  await phone.evaluate(() => { window.Capacitor = { isNativePlatform: () => true }; });
  const web = await openAccountPage(browser, site.url);
  const plain = await servePage({ dir: PAGE_DIR });
  const serverless = await openAccountPage(browser, plain.url + 'brelvano-standalone.html', { machineId: '0123456789abcdef0123' });
  try {
    const got = {
      phone: [await phone.evaluate(() => envKind()), await phone.evaluate(probe)],
      web: [await web.evaluate(() => envKind()), await web.evaluate(probe)],
      serverless: [await serverless.evaluate(() => envKind()), await serverless.evaluate(probe)],
    };
    assert.deepEqual(got, {
      phone: ['cap', { can: false, box: false }],
      web: ['web', { can: false, box: false }],
      serverless: ['desktop', { can: false, box: false }],
    });
  } finally {
    for (const p of [phone, web, serverless]) await p.context().close();
    await plain.close();
  }
});

test('a wrong password is refused with SP-01, and too many lock the login with the rate text', async () => {
  await takeSaid(page);
  for (let i = 0; i < 6; i++) assert.equal(await page.evaluate(() => spLogin('not-it')), false);
  const said = (await takeSaid(page)).said;
  assert.equal(said[0], 'Wrong admin password. [SP-01]');
  assert.equal(said.at(-1), 'Too many attempts — login is locked for a while (up to an hour). Try again later. [SP-01]');
  assert.equal(await login(), false, 'the right password waits for the lock too');
  assert.equal(await page.evaluate(() => SPT.token), null);
});
