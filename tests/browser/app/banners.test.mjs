// The update bar and the server's notices, drawn from the signed device
// status of the stand-in server: version order, "Later", important notices
// once in the box, the language of a notice, which links get a button, the
// seen list's length, and a status cache that no longer verifies.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch } from '../../lib/browser.mjs';
import { ROOT } from '../../lib/page-core.mjs';
import { accountSite, openAccountPage, until } from '../account/lib.mjs';

const { makerHost: MAKER, chatHost: CHAT } = JSON.parse(readFileSync(join(ROOT, 'tools/build-config.json'), 'utf8'));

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

const note = (id, extra = {}) => ({ id, ta: 'عنوان ' + id, ba: 'نص ' + id, lv: 'info', ...extra });

/** The bars and the box as shown. */
const bars = (page) => page.evaluate(() => {
  const vis = (id) => {
    const el = document.getElementById(id);
    return el && !el.classList.contains('hide') ? el : null;
  };
  const modal = vis('modal');
  return {
    upd: vis('updBar')?.querySelector('.txt').textContent ?? null,
    note: vis('noteBar')?.querySelector('.txt').textContent ?? null,
    noteOpen: !!vis('noteBar')?.querySelector('#noteBarOpen'),
    box: modal ? modal.querySelector('.bv-askmsg b')?.textContent ?? null : null,
    boxOpen: !!(modal && modal.querySelector('#noteOpenBtn')),
    seen: (() => { try { return JSON.parse(localStorage.getItem('bv_notes_seen')); } catch (e) { return localStorage.getItem('bv_notes_seen'); } })(),
  };
});

/** A page whose device got the seeded status; `version` stands in for this build's. */
async function statusPage({ latest = '', notes = [], storage, version, lang = 'ar' }) {
  await site.srv.control('reset');
  await site.srv.control('seed', { account: { latest, notes } });
  const page = await openAccountPage(browser, site.url, { storage });
  await until(() => page.evaluate(() => !!localStorage.getItem('bv_srv')));
  await page.evaluate(({ version, lang }) => {
    if (version) window.APP_VERSION = version;
    S.lang = lang;
    appBanner();
  }, { version, lang });
  return page;
}

const click = (page, id) => page.evaluate((id) => document.getElementById(id).click(), id);
const nextStatus = async (page, account) => {
  await site.srv.control('seed', { account });
  await page.evaluate(() => srvStatus());
};

test('versions compare part by part as numbers, and a notice link needs https on an allowed host followed by "/"', async () => {
  const page = await openAccountPage(browser, site.url);
  const r = await page.evaluate(({ MAKER, CHAT }) => ({
    lt: [['1.22.9', '1.22.13'], ['1.22.13', '1.22.9'], ['1.24', '1.24.0'], ['1.24.0', '1.24'], ['1.24', '1.24.1'], ['1.x.3', '1.0.4'],
      ['2', '10'], ['1.25.0', '1.25.0']].map(([a, b]) => verLt(a, b)),
    links: [`https://${MAKER}/news`, `https://${CHAT}/123`, `http://${MAKER}/news`, `https://other.example/`, `https://${MAKER}@evil.example/`,
      `https://${MAKER}.evil.example/`, `https://${MAKER}`, `https://${MAKER}:8443/`, `javascript:alert(1)//https://${MAKER}/`, 42]
      .map(noteLinkOk),
  }), { MAKER, CHAT });
  assert.deepEqual(r.lt, [true, false, false, false, true, true, true, false]);
  assert.deepEqual(r.links, [true, true, false, false, false, false, false, false, false, false]);
  await page.context().close();
});

test('the bars follow the verified status', async (t) => {
  const cases = [
    ['1.22.9 is older than 1.22.13', { version: '1.22.9', latest: '1.22.13' }, null, { upd: 'إصدار جديد متوفر: 1.22.13' }],
    ['1.24 is not older than 1.24.0', { version: '1.24', latest: '1.24.0' }, null, { upd: null }],
    ['"Later" hides 1.25.0 and 1.25.1 brings the bar back', { version: '1.24.11', latest: '1.25.0' }, async (page) => {
      await click(page, 'updLaterBtn');
      assert.equal((await bars(page)).upd, null);
      await page.reload();
      await until(() => page.evaluate(() => !!document.getElementById('appBar')));
      await page.evaluate(() => appBanner());
      assert.equal((await bars(page)).upd, null, 'put off across a restart');
      await nextStatus(page, { latest: '1.25.1' });
    }, { upd: 'إصدار جديد متوفر: 1.25.1' }],
    ['two important notices: the first in the box at once, the second after it closed', {
      notes: [note(7, { lv: 'important' }), note(8, { lv: 'important', link: `https://${MAKER}/x` }), note(9)],
    }, async (page) => {
      const first = await bars(page);
      assert.deepEqual([first.box, first.boxOpen, first.note, first.seen], ['عنوان 7', false, 'عنوان 9 — نص 9', [7]]);
      await click(page, 'noteOkBtn');
      await page.evaluate(() => appBanner());
    }, { box: 'عنوان 8', boxOpen: true, note: 'عنوان 9 — نص 9', seen: [7, 8] }],
    ['English without an English body shows the Arabic notice', { lang: 'en', notes: [note(3, { te: 'Title only' })] }, null,
      { note: 'عنوان 3 — نص 3' }],
    ['English with both shows the English notice', { lang: 'en', notes: [note(3, { te: 'Title', be: 'Body' })] }, null, { note: 'Title — Body' }],
    ...[`http://${MAKER}/a`, `https://other.example/a`, `https://${MAKER}@evil.example/a`, `https://${MAKER}.evil.example/a`].map((link) =>
      [`no button for ${link}`, { notes: [note(4, { link })] }, null, { noteOpen: false }]),
    ['a button for the chat address', { notes: [note(4, { link: `https://${CHAT}/966500000000` })] }, null, { noteOpen: true }],
    ['the 61st seen id pushes out the oldest', {
      notes: [note(61)], storage: { bv_notes_seen: JSON.stringify(Array.from({ length: 60 }, (_, i) => i + 1)) },
    }, (page) => click(page, 'noteBarOk'), { note: null, seen: Array.from({ length: 60 }, (_, i) => i + 2) }],
    ['a broken seen list reads as empty', { notes: [note(2), note(5, { id: -1 }), { id: 6, ta: '', ba: 'x' }], storage: { bv_notes_seen: '{oops' } },
      null, { note: 'عنوان 2 — نص 2' }],
    ['a tampered status cache shows no bars', { version: '1.0.0', latest: '1.25.0', notes: [note(5)] }, async (page) => {
      assert.notEqual((await bars(page)).upd, null);
      await page.evaluate(() => {
        const e = JSON.parse(localStorage.getItem('bv_srv'));
        localStorage.setItem('bv_srv', JSON.stringify({ t: e.t.replace('1.25.0', '1.26.0'), at: e.at }));
        appBanner();
      });
    }, { upd: null, note: null, box: null }],
  ];
  for (const [name, setup, act, want] of cases) {
    await t.test(name, async () => {
      const page = await statusPage(setup);
      if (act) await act(page);
      const got = await bars(page);
      assert.deepEqual(Object.fromEntries(Object.keys(want).map((k) => [k, got[k]])), want);
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });
  }
});

test('the download page opens through the desktop opener, in the interface\'s language', async () => {
  await site.srv.control('reset');
  await site.srv.control('seed', { account: { latest: '9.0.0' } });
  const page = await openAccountPage(browser, site.url);
  await until(() => page.evaluate(() => !!localStorage.getItem('bv_srv')));
  const opened = await page.evaluate(() => {
    const urls = [];
    window.BrelvanoHost = { opener: { openUrl: async (u) => { urls.push(u); } } };
    for (const lang of ['ar', 'en']) {
      S.lang = lang;
      appBanner();
      // The opener is called at once, inside the click.
      document.getElementById('updGetBtn').click();
    }
    return urls;
  });
  assert.deepEqual(opened, [`https://${MAKER}/ar/download/`, `https://${MAKER}/download/`]);
  await page.context().close();
});

// The core that checks the cached status is read after the page script: a
// start that holds one still shows its bar, with no reply from the server.
test('a start holding a cached status shows its update bar from the cache alone', async () => {
  await site.srv.control('reset');
  await site.srv.control('seed', { account: { latest: '9.0.0' } });
  const first = await openAccountPage(browser, site.url);
  await until(() => first.evaluate(() => !!localStorage.getItem('bv_srv')));
  const cached = await first.evaluate(() => localStorage.getItem('bv_srv'));
  await first.context().close();
  const context = await browser.newContext();
  await context.addInitScript((text) => localStorage.setItem('bv_srv', text), cached);
  let asked = 0;
  await context.route(/api\.php/, (route) => {
    asked += 1;
    return route.abort();
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(site.url);
  await page.waitForFunction(() => !document.getElementById('bootPanel'));
  await until(() => bars(page).then((b) => b.upd !== null));
  assert.match((await bars(page)).upd, /9\.0\.0/);
  assert.deepEqual(errors, []);
  assert.ok(asked <= 1, 'at most the status request, refused');
  await context.close();
});
