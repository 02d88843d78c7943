// The live stock file in the page: opening with its fall-backs, the
// read-only backup view and its re-read, the save queue, creating over a
// vanished file, restoring, importing and exporting. Files live in the
// store's fault harness; the page's clock is held and run on by the tests.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openStock, useFiles, stockState, takeSaid } from './lib.mjs';
import { sealShapeless } from '../../lib/shapeless.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const LIVE = 'stock.bvstock';
// Names in local time around the held clock (2026-12-15 09:00 UTC).
const BK_NEW = 'backups/stock-20261214-100000.bvstock';
const BK_OLD = 'backups/stock-20261213-100000.bvstock';
const BK_AHEAD = 'backups/stock-20270301-120000.bvstock';
const name = (path) => path.slice('backups/'.length);

const liveTag = (page) => page.evaluate(() => (STOCK.data ? STOCK.data.settings.actor_name : null));
const fileTag = (page, path) => page.evaluate((p) => (__files.has(p) ? __tagOf(__files.get(p)) : undefined), path);
const writes = (page) => page.evaluate(() => __fx.calls.filter((c) => c.op === 'write').map((c) => c.path));
// The page's clock is held, so a condition is awaited round trip by round
// trip: each evaluate lets the page finish the work the clock released.
async function until(page, fn, arg) {
  for (let i = 0; i < 200; i++) if (await page.evaluate(fn, arg)) return;
  throw new Error('condition not reached: ' + fn);
}
const saveError = (page) => page.evaluate(() => stockSave().then(() => 'saved', (e) => stockErrText(e)));

test('a locked file at start: a backup shown read-only, saves refused, and the file opens by itself once free', async () => {
  const page = await openStock(browser);
  await useFiles(page, { [LIVE]: 'live', [BK_AHEAD]: 'ahead', [BK_NEW]: 'new', [BK_OLD]: 'old' });
  await page.evaluate((p) => { __locked.add(p); S.lang = 'en'; }, LIVE);
  await page.evaluate(() => stockLoad());
  const st = await stockState(page);
  // A backup dated ahead of the clock is never "the latest".
  assert.deepEqual(st.viewBk, { name: name(BK_NEW) });
  assert.equal(st.status, 'ok');
  assert.equal(st.readFail, true);
  assert.equal(st.writable, false);
  assert.equal(await liveTag(page), 'new');
  assert.match(st.error, /could not be read.*\[DB-15\]$/);
  assert.match(await saveError(page), /cannot be written on this device now.*\[DB-16\]$/);
  assert.deepEqual(await writes(page), [], 'nothing is written while the file cannot be read');
  const held = await page.evaluate(() => { window.__held = STOCK.data; return true; });
  assert.ok(held);

  // Still locked at the first re-read; free before the second.
  const refused = await page.evaluate(() => __refused);
  await page.clock.runFor(4900);
  assert.equal(await page.evaluate(() => __refused), refused, 'no re-read before 5 s');
  await page.clock.runFor(100);
  await until(page, (n) => STOCK.readT !== null && __refused > n, refused);
  assert.equal((await stockState(page)).readFail, true);
  await page.evaluate((p) => __locked.delete(p), LIVE);
  await page.clock.runFor(5000);
  await until(page, () => !STOCK.readFail && STOCK.status === 'ok');
  const after = await stockState(page);
  assert.equal(after.viewBk, null);
  assert.equal(after.writable, true);
  assert.equal(await liveTag(page), 'live');
  assert.equal(await page.evaluate(() => STOCK.data === window.__held), true, 'screens holding the document see the file');
  assert.equal(await saveError(page), 'saved');
  assert.equal(await fileTag(page, LIVE), 'live');
  assert.equal((await writes(page)).filter((p) => p === LIVE).length, 1);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a read failure after a good read shows what was read earlier, and nothing when no backup reads', async () => {
  const page = await openStock(browser);
  await useFiles(page, { [LIVE]: 'live', [BK_NEW]: 'new' });
  await page.evaluate(() => stockLoad());
  await page.evaluate((p) => { window.__held = STOCK.data; __locked.add(p); }, LIVE);
  await page.evaluate(() => stockLoad());
  let st = await stockState(page);
  assert.deepEqual(st.viewBk, { mem: true });
  assert.equal(await liveTag(page), 'live');
  assert.equal(await page.evaluate(() => STOCK.data === __held), true);

  // First start with the file and the folder both unreadable: no view, the error stays.
  const page2 = await openStock(browser);
  await useFiles(page2, { [LIVE]: 'live', [BK_NEW]: 'new' });
  await page2.evaluate(({ a, b }) => { __locked.add(a); __locked.add(b); }, { a: LIVE, b: BK_NEW });
  await page2.evaluate(() => stockLoad());
  st = await stockState(page2);
  assert.deepEqual([st.status, st.readFail, st.viewBk], ['error', true, null]);
  assert.equal(await liveTag(page2), null);
  // A backups folder that cannot be listed while the file is missing is the same error.
  const page3 = await openStock(browser);
  await useFiles(page3, { [BK_NEW]: 'new' });
  await page3.evaluate(() => { __locked.add('backups'); return stockLoad(); });
  st = await stockState(page3);
  assert.deepEqual([st.status, st.readFail, st.vanished], ['error', true, false]);
  for (const p of [page, page2, page3]) await p.context().close();
});

test('missing, empty and damaged files open in the state that offers the right way out', async () => {
  const cases = [
    { files: {}, want: { status: 'none', vanished: false, wasEmpty: false } },
    { files: { [LIVE]: '' }, want: { status: 'none', vanished: false, wasEmpty: true } },
    { files: { [LIVE]: '', [BK_NEW]: 'new' }, want: { status: 'corrupt', vanished: false, wasEmpty: false, error: 'E_EMPTY' } },
    { files: { [BK_NEW]: 'new' }, want: { status: 'none', vanished: true, wasEmpty: false } },
  ];
  for (const c of cases) {
    const page = await openStock(browser);
    await useFiles(page, c.files);
    await page.evaluate(() => stockLoad());
    const st = await stockState(page);
    const got = { status: st.status, vanished: st.vanished, wasEmpty: st.wasEmpty };
    if (c.want.error) got.error = st.error;
    assert.deepEqual(got, c.want, JSON.stringify(c.files));
    assert.equal(await liveTag(page), null);
    await page.context().close();
  }
});

test('creating over a vanished file keeps the latest backups as permanent copies first', async () => {
  const page = await openStock(browser);
  await useFiles(page, { [BK_AHEAD]: 'ahead', [BK_NEW]: 'new', [BK_OLD]: 'old' });
  await page.evaluate(() => { S.lang = 'en'; return stockLoad(); });
  assert.equal((await stockState(page)).vanished, true);
  // No: nothing is written.
  await page.evaluate(() => { __answer = false; return stockCreate(); });
  let q = await takeSaid(page);
  assert.equal(q.asked.length, 1);
  assert.match(q.asked[0], /^This device has 3 backups of the stock file, the latest 2026-12-14 10:00\./);
  assert.deepEqual(await writes(page), []);

  await page.evaluate(() => { __answer = true; return stockCreate(); });
  const w = await writes(page);
  const keptNew = 'backups/kept-' + name(BK_NEW);
  const keptAhead = 'backups/kept-' + name(BK_AHEAD);
  assert.deepEqual(w.slice(0, 2), [keptNew, keptAhead], 'the copies come before the new file');
  assert.equal(w[w.length - 1], LIVE);
  assert.equal(await fileTag(page, keptNew), 'new');
  assert.equal(await fileTag(page, keptAhead), 'ahead');
  const st = await stockState(page);
  assert.deepEqual([st.status, st.vanished], ['ok', false]);
  assert.deepEqual(await page.evaluate(() => STOCK.kept.slice().sort()), ['kept-' + name(BK_NEW), 'kept-' + name(BK_AHEAD)]);
  assert.equal(await fileTag(page, LIVE), '', 'a new empty file');
  await page.context().close();
});

test('creating finds a file that came back meanwhile and opens it; a failed kept copy creates nothing', async () => {
  const page = await openStock(browser);
  await useFiles(page, { [BK_NEW]: 'new' });
  await page.evaluate(() => stockLoad());
  await page.evaluate(() => __files.set('stock.bvstock', __text('back')));
  await page.evaluate(() => stockCreate());
  assert.equal(await liveTag(page), 'back');
  assert.deepEqual(await writes(page), []);
  assert.deepEqual((await takeSaid(page)).asked, []);

  // The kept copy does not read back: the error reaches the caller, no new file.
  const page2 = await openStock(browser);
  await useFiles(page2, { [BK_NEW]: 'new' }, { kind: 'tearHalf', at: 1 });
  await page2.evaluate(() => stockLoad());
  const err = await page2.evaluate(() => stockCreate().then(() => 'created', (e) => e.code));
  assert.equal(err, 'E_BACKUP_VERIFY');
  assert.equal(await fileTag(page2, LIVE), undefined);
  assert.equal((await stockState(page2)).status, 'none');
  assert.equal(await liveTag(page2), null);
  for (const p of [page, page2]) await p.context().close();
});

test('saves run one at a time, each caller with its own answer, and write the live document', async () => {
  const page = await openStock(browser);
  await useFiles(page, { [LIVE]: 'v1' });
  await page.evaluate(() => stockLoad());
  const r = await page.evaluate(async () => {
    STOCK.data.settings.actor_name = 'v2';
    const a = stockSave().then((x) => x.backup.made, (e) => e.code);
    STOCK.data.settings.actor_name = 'v3';
    const b = stockSave().then((x) => x.backup.made, (e) => e.code);
    return [await a, await b];
  });
  assert.deepEqual(r, [true, true]);
  assert.equal(await fileTag(page, LIVE), 'v3', 'what is written is taken at the queued turn');

  // A failure of the first does not stop the second.
  await page.evaluate(() => {
    let n = 0;
    const store = STOCK.store;
    const save = store.save;
    store.save = (...args) => (++n === 1 ? Promise.reject(Object.assign(new Error('E_WRITE_VERIFY'), { code: 'E_WRITE_VERIFY' })) : save(...args));
  });
  const r2 = await page.evaluate(async () => {
    STOCK.data.settings.actor_name = 'v4';
    const a = stockSave().then(() => 'ok', (e) => stockErrText(e));
    const b = stockSave().then((x) => x.ok, (e) => e.code);
    return [await a, await b];
  });
  assert.match(r2[0], /\[DB-11\]$/);
  assert.equal(r2[1], true);
  assert.equal(await fileTag(page, LIVE), 'v4');

  // A year archive comes on screen while a save waits: the live document is written.
  const r3 = await page.evaluate(async () => {
    let release;
    const held = new Promise((res) => { release = res; });
    const gate = stockQueued(() => held);
    STOCK.data.settings.actor_name = 'v5';
    const saved = stockSave();
    stkStashLive();
    STOCK.data = __doc('archive 2025');
    release();
    await gate;
    await saved;
    await stockSaveIdle();
    const shown = STOCK.data.settings.actor_name;
    stkRestoreLive();
    return { shown, live: STOCK.data.settings.actor_name, swapped: stkSwapped() };
  });
  assert.deepEqual(r3, { shown: 'archive 2025', live: 'v5', swapped: false });
  assert.equal(await fileTag(page, LIVE), 'v5');
  // Nothing open: refused before the queue.
  assert.match(await page.evaluate(() => { STOCK.data = null; return stockSave().catch((e) => stockErrText(e)); }), /\[DB-17\]$/);
  // The browser and the phone never write the live file.
  const page2 = await openStock(browser, { desktop: false });
  await useFiles(page2, { [LIVE]: 'v1' });
  await page2.evaluate(() => stockLoad());
  assert.match(await saveError(page2), /\[DB-16\]$/);
  assert.deepEqual(await writes(page2), []);
  for (const p of [page, page2]) await p.context().close();
});

test('restore and import replace the contents of the document screens hold', async () => {
  const page = await openStock(browser);
  await useFiles(page, { [LIVE]: 'live', [BK_OLD]: 'old' });
  await page.evaluate(() => { S.lang = 'en'; return stockLoad(); });
  await page.evaluate(() => { window.__held = STOCK.data; });
  await page.evaluate((n) => stockRestore(n), name(BK_OLD));
  let q = await takeSaid(page);
  assert.deepEqual(q.asked, ['Restore this backup? The current file will be backed up first.']);
  assert.deepEqual(q.said, ['Backup restored']);
  assert.equal(await page.evaluate(() => STOCK.data === __held && STOCK.data.settings.actor_name), 'old');
  assert.equal(await fileTag(page, LIVE), 'old');
  // The file replaced was backed up first.
  const tags = await page.evaluate(() => [...__files.keys()].filter((k) => k.startsWith('backups/')).map((k) => __tagOf(__files.get(k))).sort());
  assert.deepEqual(tags, ['live', 'old']);

  // Through the file dialog, as the button does.
  const text = await page.evaluate(() => __text('imported'));
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.evaluate(() => stockImportPick())]);
  await chooser.setFiles({ name: 'stock.bvstock', mimeType: 'application/octet-stream', buffer: Buffer.from(text) });
  await until(page, () => window.__said.length > 0);
  assert.equal(await page.evaluate(() => document.getElementById('stk-import-file').value), '', 'the field is cleared');
  q = await takeSaid(page);
  assert.deepEqual(q.asked, ['Importing replaces the whole stock. A backup is taken first. Continue?']);
  assert.deepEqual(q.said, ['Stock imported']);
  assert.equal(await page.evaluate(() => STOCK.data === __held && STOCK.data.settings.actor_name), 'imported');
  assert.equal(await fileTag(page, LIVE), 'imported');

  // An invalid text is refused before any question; a "no" changes nothing.
  const before = (await writes(page)).length;
  await page.evaluate(() => stockImportText('not a stock file'));
  q = await takeSaid(page);
  assert.deepEqual(q, { said: ['That is not a valid stock file. [ST-47]'], asked: [] });
  await page.evaluate((n) => { __answer = false; return stockRestore(n); }, name(BK_OLD));
  assert.equal((await writes(page)).length, before);
  assert.equal(await liveTag(page), 'imported');
  await page.context().close();
});

test('restore and import are refused while a backup is on view; a failed export is told with its code', async () => {
  const page = await openStock(browser);
  await useFiles(page, { [LIVE]: 'live', [BK_NEW]: 'new' });
  await page.evaluate((p) => { S.lang = 'en'; __locked.add(p); return stockLoad(); }, LIVE);
  await page.evaluate((n) => stockRestore(n), name(BK_NEW));
  await page.evaluate(() => stockImportText(__text('imported')));
  const q = await takeSaid(page);
  assert.equal(q.asked.length, 0);
  assert.equal(q.said.length, 2);
  assert.deepEqual(await writes(page), []);

  await page.evaluate(() => { STOCK.data.movements = 'broken'; stockExport(); });
  const said = (await takeSaid(page)).said;
  assert.deepEqual(said, ['Error: The file could not be encoded. [IM-12]']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a file sealed over rows that are no records is refused at import and at opening, and the screens stay whole', async () => {
  const page = await openStock(browser);
  await useFiles(page, { [LIVE]: 'live', [BK_NEW]: 'new' });
  await page.evaluate(() => { S.lang = 'en'; return stockLoad(); });
  await page.evaluate(() => { window.__held = STOCK.data; });
  const shapeless = await page.evaluate(sealShapeless);
  await page.evaluate((t) => stockImportText(t), shapeless);
  assert.deepEqual(await takeSaid(page), { said: ['That is not a valid stock file. [ST-47]'], asked: [] });
  assert.equal(await page.evaluate(() => STOCK.data === __held && STOCK.data.settings.actor_name), 'live');
  assert.equal(await fileTag(page, LIVE), 'live');

  // The same text as the live file: opened as damaged, never as a document.
  await page.evaluate((t) => { __files.set('stock.bvstock', t); return stockLoad(); }, shapeless);
  const st = await stockState(page);
  assert.equal(st.status, 'corrupt');
  assert.equal(await page.evaluate(() => STOCK.data && STOCK.data.settings.actor_name), null);
  await page.evaluate(() => { showTab('stock'); stockRender(); });
  assert.deepEqual(await writes(page), [], 'nothing written');
  assert.equal(await page.evaluate(() => __files.get('stock.bvstock')), shapeless);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a save on a full disk says so in both languages and leaves the file as it was', async () => {
  const page = await openStock(browser);
  await useFiles(page, { [LIVE]: 'live' }, { kind: 'diskFull', at: 1 });
  await page.evaluate(() => { S.lang = 'en'; return stockLoad(); });
  assert.equal(await saveError(page), 'The disk is full — nothing was written; free some space and try again. [ST-99]');
  await page.evaluate(() => { S.lang = 'ar'; });
  assert.equal(await saveError(page), 'القرص ممتلئ — لم يُكتب شيء؛ أفرغ بعض المساحة ثم حاول مجدداً. [ST-99]');
  assert.equal(await fileTag(page, LIVE), 'live');
  assert.equal(await liveTag(page), 'live');
  await page.context().close();
});
