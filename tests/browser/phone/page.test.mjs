// The manager phone page as the account server serves it, with summaries
// sealed by the office's module: the link and its errors, the age bar, the
// week, the roles, a renewed link, the offline copy, no platform cipher,
// its own content policy, and texts that stay texts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { readPng } from '../../lib/png.mjs';
import { until } from '../account/lib.mjs';
import { phoneSite, mgrModule } from './lib.mjs';

const MGS = mgrModule();
// A Tuesday, noon local time.
const NOW = new Date(2026, 2, 10, 12, 0).getTime();
const HOUR = 3600000;
const STAGES = [{ id: 'STG-01', ar: 'قص', en: 'Cutting', cut: true }, { id: 'STG-02', ar: 'تلميع', en: 'Polishing', cut: false }];

let browser;
let site;
before(async () => {
  browser = await launch();
  site = await phoneSite();
});
after(async () => {
  await site?.close();
  await browser?.close();
});

const order = (o) => ({ ref: 'ORD-2026-0001', shop: '', customer: 'Hala', material: 'Galaxy', th: 2, type: null, m2: 4, date: '2026-03-01',
  due: null, cut_day: null, st: { 'STG-01': 'todo', 'STG-02': 'todo' }, link: null, recut: 0, archived: null, value: 100, rep: null, ...o });

function summaryOf(role, { age = HOUR, orders = [order({ cut_day: '2026-03-10' })], ...rest } = {}) {
  const list = role === 'floor' ? orders.map(({ value, rep, ...o }) => o) : orders;
  return { v: 1, role, generated_at: new Date(NOW - age).toISOString(), week_start: 6, week_days: 6, currency: '', stages: STAGES,
    orders: list, ...rest };
}

/** A fresh link of a role whose summary is on the server; returns its fragment. */
async function link(role, summary = summaryOf(role)) {
  const secret = MGS.newSecret();
  const { data, th } = await MGS.seal(secret, role, summary);
  await site.srv.control('mgr', { put: { role, th, data } });
  return { hash: MGS.fragment(role, secret), secret, th };
}

async function put(l, role, summary) {
  const { data, th } = await MGS.seal(l.secret, role, summary);
  await site.srv.control('mgr', { put: { role, th, data } });
}

/** What the page shows once it settled: error, bars, tabs, figures and cards. */
const shown = (page) => page.evaluate(() => {
  const q = (s) => document.querySelector(s);
  const all = (s) => [...document.querySelectorAll(s)];
  return {
    noLink: !!q('#noLink'),
    err: q('#errBox')?.getAttribute('data-err') ?? null,
    offline: !!q('#offBar'),
    age: q('#ageBar') ? { text: q('#ageBar').textContent, cls: q('#ageBar').className } : null,
    role: q('#rolePill')?.textContent ?? null,
    tabs: all('[data-view]').map((b) => b.textContent),
    figs: Object.fromEntries(all('[data-fig]').map((f) => [f.getAttribute('data-fig'), f.querySelector('b').textContent])),
    cards: all('.card').map((c) => ({ num: c.querySelector('.num').textContent, amt: c.querySelector('.amt')?.textContent ?? null,
      late: c.classList.contains('late'), text: c.textContent, stages: [...c.querySelectorAll('.stg')].map((s) => s.getAttribute('data-st')) })),
  };
});

const settled = (page) => until(() => page.evaluate(() => !document.querySelector('#loading') && !!document.querySelector('main')));

async function openPhone(hash = '', { init, storage } = {}) {
  const context = await browser.newContext();
  if (storage) await context.addInitScript((items) => {
    if (sessionStorage.getItem('seeded')) return;
    sessionStorage.setItem('seeded', '1');
    for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
  }, storage);
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  page.errors = [];
  page.requests = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.on('request', (r) => page.requests.push(r.url()));
  await page.clock.install({ time: NOW });
  await page.goto(site.phone + hash);
  await settled(page);
  return page;
}

test('without a link the page explains itself, a damaged link says so, and a good one is kept for later visits', async () => {
  await site.srv.control('reset');
  const bare = await openPhone();
  assert.deepEqual([(await shown(bare)).noLink, (await shown(bare)).err], [true, null]);
  const l = await link('manager');
  for (const [i, bad] of ['#x.' + l.hash.slice(3), l.hash.slice(0, -1), '#m.'].entries()) {
    await bare.goto(site.phone + '?visit=' + i + bad);
    await settled(bare);
    assert.equal((await shown(bare)).err, 'bad_link', bad);
  }
  await bare.goto(site.phone + l.hash);
  await until(async () => (await shown(bare)).cards.length === 1);
  assert.equal(await bare.evaluate(() => localStorage.getItem('bvm_link')), l.hash);
  // The same visit without the fragment opens with the kept link.
  await bare.goto(site.phone);
  await until(async () => (await shown(bare)).cards.length === 1);
  assert.equal((await shown(bare)).role, 'المدير');
  assert.deepEqual(bare.errors, []);
  await bare.context().close();
});

test('the age bar: within a day plain, amber with hours past a day, days from 48 hours, red past seven days', async () => {
  await site.srv.control('reset');
  const l = await link('floor');
  const page = await openPhone(l.hash);
  const cases = [
    [30 * 60000, 'bar', '30 دقيقة'],
    [23 * HOUR, 'bar', '23 ساعة'],
    [25 * HOUR, 'bar warn', '25 ساعة'],
    [47 * HOUR, 'bar warn', '47 ساعة'],
    [49 * HOUR, 'bar warn', '2 يوم'],
    [7 * 24 * HOUR - HOUR, 'bar warn', '7 يوم'],
    [8 * 24 * HOUR, 'bar old', '8 يوم'],
  ];
  for (const [age, cls, text] of cases) {
    await put(l, 'floor', summaryOf('floor', { age }));
    await page.click('#refreshBtn');
    await until(async () => (await shown(page)).age?.text.includes(text));
    assert.equal((await shown(page)).age.cls, cls, text);
  }
  assert.match((await shown(page)).age.text, /^الملخّص قديم/);
  await page.click('#langBtn');
  assert.equal((await shown(page)).age.text, 'The summary is old — last upload from the office computer 8 days ago. Check that the office computer is on and online.');
  await page.reload();
  await settled(page);
  assert.equal((await shown(page)).role, 'Floor supervisor', 'the language survives a restart');
  await page.context().close();
});

test('lists: today, a week of six days from Saturday on a Tuesday, all live orders; in order, with numbers and lates', async () => {
  await site.srv.control('reset');
  const orders = [
    order({ ref: 'ORD-2026-0007', cut_day: '2026-03-12', customer: 'Thu' }),
    order({ ref: 'ORD-2026-0003', cut_day: '2026-03-06', customer: 'Fri before' }),
    order({ ref: 'ORD-2025-0040', cut_day: '2026-03-07', customer: 'Sat' }),
    order({ ref: 'ORD-2026-0009', due: '2026-03-10', customer: 'due today', shop: 'K-7' }),
    order({ ref: 'ORD-2026-0011', cut_day: '2026-03-13', customer: 'Fri after', due: '2026-03-05', recut: 1, link: 'released',
      st: { 'STG-01': 'done', 'STG-02': 'doing' } }),
    order({ ref: 'ORD-2026-0012', cut_day: '2026-03-10', customer: 'archived', archived: '2026-03-09' }),
  ];
  const l = await link('manager', summaryOf('manager', { orders }));
  const page = await openPhone(l.hash);
  await page.click('#langBtn');
  let s = await shown(page);
  assert.deepEqual(s.tabs, ['Today (1)', 'This week (3)', 'All live orders (5)']);
  assert.deepEqual(s.cards.map((c) => c.num), ['#K-7']);
  await page.click('[data-view="week"]');
  s = await shown(page);
  assert.deepEqual(s.cards.map((c) => c.num), ['40/2025', '7', '#K-7']);
  await page.click('[data-view="all"]');
  s = await shown(page);
  assert.deepEqual(s.cards.map((c) => c.num), ['3', '40/2025', '7', '11', '#K-7']);
  assert.deepEqual(s.figs, { count: '5', m2: '20', money: '500', lateN: '1' });
  const late = s.cards[3];
  assert.equal(late.late, true);
  assert.deepEqual(late.stages, ['done', 'doing']);
  for (const part of ['Due 2026-03-05 · 5 days late', '⚠ Reservation released', '⚠ Re-cut', 'Cutting day 2026-03-13', 'Galaxy 2 · 4 m²'])
    assert.ok(late.text.includes(part), part);
  assert.equal(late.amt, '100');
  await page.context().close();
});

test('the floor link shows no amounts and no money figure', async () => {
  await site.srv.control('reset');
  const l = await link('floor');
  const page = await openPhone(l.hash);
  const s = await shown(page);
  assert.equal(s.role, 'المشرف');
  assert.deepEqual(Object.keys(s.figs), ['count', 'm2', 'lateN']);
  assert.deepEqual(s.cards.map((c) => c.amt), [null]);
  await page.context().close();
});

test('a renewed link forgets the stored copy, so going offline then shows no old orders', async () => {
  await site.srv.control('reset');
  const l = await link('manager');
  const page = await openPhone(l.hash);
  assert.equal((await shown(page)).cards.length, 1);
  assert.ok(await page.evaluate(() => localStorage.getItem('bvm_box_manager')));
  // Offline with a stored copy: the copy with the offline bar.
  await page.context().setOffline(true);
  await page.click('#refreshBtn');
  await until(async () => (await shown(page)).offline);
  assert.equal((await shown(page)).cards.length, 1);
  await page.context().setOffline(false);
  await link('manager');
  await page.click('#refreshBtn');
  await until(async () => (await shown(page)).err === 'revoked');
  assert.equal(await page.evaluate(() => localStorage.getItem('bvm_box_manager')), null);
  await page.context().setOffline(true);
  await page.click('#refreshBtn');
  await until(async () => (await shown(page)).err === 'offline');
  assert.deepEqual([(await shown(page)).cards.length, (await shown(page)).offline], [0, false]);
  await page.context().close();
});

test('a summary that does not open with the link, a server fault and no platform cipher each get their own text', async () => {
  await site.srv.control('reset');
  const l = await link('manager');
  // The floor's box stored under the manager's th: the cipher refuses it.
  const other = await MGS.seal(MGS.newSecret(), 'manager', summaryOf('manager'));
  await site.srv.control('mgr', { put: { role: 'manager', th: l.th, data: other.data } });
  const page = await openPhone(l.hash);
  assert.equal((await shown(page)).err, 'decrypt');
  await site.srv.control('fault', { kind: 'reason', action: 'mgr_pull', reason: 'server_error' });
  await page.click('#refreshBtn');
  await until(async () => (await shown(page)).err === 'server');
  await page.context().close();
  const bare = await openPhone(l.hash, { init: () => { Object.defineProperty(window.crypto, 'subtle', { value: undefined }); } });
  assert.equal((await shown(bare)).err, 'no_crypto');
  assert.ok(!bare.requests.some((u) => u.includes('api.php')), 'nothing is fetched without the cipher');
  await bare.context().close();
});

test('only the page\'s own script runs, no request leaves its origin, and markup in a name stays text', async () => {
  await site.srv.control('reset');
  const evil = '<img src="https://evil.example/x.png" onerror="window.__bvmHit=1"><b>Hala</b>';
  const l = await link('manager', summaryOf('manager', { orders: [order({ customer: evil, material: '<i>m</i>', cut_day: '2026-03-10' })] }));
  await site.srv.control('mgr', { page: 'changed' });
  const page = await openPhone(l.hash);
  const r = await page.evaluate(() => ({ added: window.__bvmAdded, hit: window.__bvmHit, imgs: document.querySelectorAll('.card img, .card b, .card i').length,
    html: document.documentElement.outerHTML.includes('window.__bvmAdded') }));
  assert.deepEqual(r, { added: undefined, hit: undefined, imgs: 0, html: true });
  assert.ok((await shown(page)).cards[0].text.includes(evil));
  const origin = new URL(site.phone).origin;
  assert.deepEqual(page.requests.filter((u) => new URL(u).origin !== origin), []);
  const pull = (await site.srv.control('log')).log.filter((e) => e.action === 'mgr_pull').at(-1);
  assert.deepEqual(Object.keys(pull.body), ['token']);
  await site.srv.control('mgr', { page: 'build' });
  await page.context().close();
});

test('the first cross on a phone without an emoji font draws as a bold cross, not an empty box', async () => {
  await site.srv.control('reset');
  const l = await link('manager');
  const page = await openPhone(l.hash);
  await until(async () => (await shown(page)).cards.length === 1);
  await until(() => page.evaluate(() => document.fonts.check('700 16px "Brelvano Marks"', '❌')));
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const sym = page.locator('.stg.todo .sym').first();
  assert.equal(await sym.evaluate((el) => [el.textContent, getComputedStyle(el).fontWeight].join(' ')), '❌ 700');
  // Red ink on the light red pill: a cross is inked where its strokes meet, an empty box is not.
  const png = readPng(await sym.screenshot());
  const inked = (x, y) => { const [r, g] = png.px(x, y); return r > 100 && g < 110; };
  let l0 = Infinity, t0 = Infinity, r0 = -1, b0 = -1;
  for (let y = 0; y < png.height; y++) for (let x = 0; x < png.width; x++) {
    if (!inked(x, y)) continue;
    l0 = Math.min(l0, x); t0 = Math.min(t0, y); r0 = Math.max(r0, x); b0 = Math.max(b0, y);
  }
  assert.ok(r0 >= 0, 'the mark has ink');
  const cx = Math.round((l0 + r0) / 2), cy = Math.round((t0 + b0) / 2);
  let middle = false;
  for (let y = cy - 1; y <= cy + 1; y++) for (let x = cx - 1; x <= cx + 1; x++) middle = middle || inked(x, y);
  assert.ok(middle, 'inked where the strokes meet');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
