// The Excel import with a file of a few hundred rows on the built page: the
// preview draws one page of rows under the counts of the whole file, its
// filters, decisions that stay with their rows across pages, Cancel in
// every phase of the job (nothing written), and the done note's count of
// lots that really received slabs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openStock, useStock, liveDoc, commitsDone } from './screens-lib.mjs';
import { holdTurns, letGo, runTo } from '../../lib/slices.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openStock(browser);
});
after(async () => { await browser.close(); });

/** The small shop with one lot of Black Galaxy 310 × 170 on Rack 1. */
const withLot = (Stock, now, shop) => {
  const doc = shop(Stock, now);
  Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 310, width: 170, qty_total: 4, location: 'Rack 1' }, { now });
  return doc;
};
async function wizard() {
  await useStock(page, withLot, { section: 'import' });
  await page.evaluate(() => { STOCK.imp = null; skRender(); });
}
const stage = () => page.evaluate(() => STOCK.imp.stage);
const writes = () => page.evaluate(() => window.__files.calls.filter((c) => c.op === 'write').length);

/**
 * A template of 452 slab rows (sheet rows 2 … 453): Black Galaxy 2 cm, each
 * with its own location; rows 2, 42 … 442 have an unreadable thickness (12
 * rejected), rows 27, 77 … 427 the new material Blue Pearl (9 warned), row
 * 452 is the lot already on Rack 1 and row 453 repeats row 451.
 */
function bigBook() {
  return page.evaluate(() => {
    const X = window.Brelvano.Xlsx;
    const sheets = X.read(window.Brelvano.StockImport.buildTemplate(STOCK.data, 'en'));
    const head = sheets[0].rows[0];
    const row = (o) => head.map((h) => (o[h] === undefined ? null : o[h]));
    const rows = [head];
    for (let i = 0; i < 450; i++) {
      rows.push(row({ material: i % 50 === 25 ? 'Blue Pearl' : 'Black Galaxy', kind: 'granite', thickness_cm: i % 40 === 0 ? 'x' : 2,
        length_cm: 300, width_cm: 160, qty: 1, location: 'R' + (i + 2) }));
    }
    rows.push(row({ material: 'Black Galaxy', kind: 'granite', thickness_cm: 2, length_cm: 310, width_cm: 170, qty: 2, location: 'Rack 1' }));
    rows.push(rows[rows.length - 2]);
    sheets[0].rows = rows;
    sheets[1].rows = [sheets[1].rows[0]];
    window.__book = X.write(sheets);
  });
}

const shownRows = () => page.$$eval('#v-stock .im-rows tbody tr', (trs) => trs.map((tr) => tr.getAttribute('data-im-row')));
/** Jumps to a page of the rows through the pager's number field. */
async function goPage(n) {
  const field = page.locator('#v-stock .im-preview .bv-pager input[data-im-pageat="rows"]');
  await field.fill(String(n));
  await field.dispatchEvent('change');
}
const counts = async () => (await page.locator('#v-stock .im-counts').innerText()).replace(/\s+/g, ' ');

test('the preview shows a page of rows under the counts of the whole file, and filters rejected and warned rows', async () => {
  await wizard();
  await bigBook();
  await page.evaluate(() => skImportRead(window.__book, 'big.xlsx'));
  assert.equal(await stage(), 'preview');
  const rows = await shownRows();
  assert.equal(rows.length, 50);
  assert.deepEqual([rows[0], rows[49]], ['s2', 's51']);
  assert.equal(await counts(), 'Ready to add: 429 Warning: 9 Rejected: 12 Possible duplicate: 2');
  const tally = await page.locator('#v-stock .im-tally li').allInnerTexts();
  assert.deepEqual(tally, ['Not a valid number: Thickness (cm): 12', 'New material: Blue Pearl: 9']);
  assert.equal(await page.locator('#v-stock .bv-pager-rows').first().innerText(), 'Rows 1–50 of 452');

  await goPage(10);
  assert.deepEqual(await shownRows(), ['s452', 's453']);
  await page.selectOption('#im-filter', 'reject');
  const rejected = await shownRows();
  assert.equal(rejected.length, 12);
  assert.deepEqual(rejected.slice(0, 2), ['s2', 's42']);
  assert.equal(await page.locator('#v-stock .bv-pager-rows').first().innerText(), 'Rows 1–12 of 12', 'a new filter starts at its first page');
  await page.selectOption('#im-filter', 'warn');
  assert.deepEqual((await shownRows()).slice(0, 2), ['s27', 's77']);
  assert.equal((await shownRows()).length, 9);
  // The counts stay those of the whole file whatever is shown.
  assert.match(await counts(), /Rejected: 12/);
  // Next and previous step through the pages as well.
  await page.selectOption('#im-filter', 'all');
  await page.click('#v-stock .im-preview .bv-pager [data-action="im-page"][data-id="2"]');
  assert.deepEqual((await shownRows()).slice(0, 1), ['s52']);
  assert.deepEqual(page.errors, []);
});

test('decisions made on different pages stay with their rows, and the one batch writes them', async () => {
  await wizard();
  await bigBook();
  await page.evaluate(() => skImportRead(window.__book, 'big.xlsx'));
  await page.locator('#v-stock input[data-im-inc="s4"]').uncheck();
  await goPage(10);
  await page.selectOption('#v-stock select[data-im-dup="s453"]', 'add');
  await page.selectOption('#v-stock select[data-im-dup="s452"]', 'merge');
  await goPage(9);
  await page.locator('#v-stock input[data-im-inc="s450"]').uncheck();
  await page.selectOption('#im-filter', 'warn');
  await page.selectOption('#im-filter', 'all');
  await goPage(1);
  assert.equal(await page.locator('#v-stock input[data-im-inc="s4"]').isChecked(), false);
  await goPage(10);
  assert.equal(await page.locator('#v-stock select[data-im-dup="s453"]').inputValue(), 'add');
  await goPage(9);
  assert.equal(await page.locator('#v-stock input[data-im-inc="s450"]').isChecked(), false);
  // 452 rows less 12 rejected and 2 unticked.
  assert.equal(await page.locator('#v-stock [data-action="im-apply"]').textContent(), 'Write to stock (438)');
  await page.click('#v-stock [data-action="im-apply"]');
  await page.locator('.im-done').waitFor();
  await commitsDone(page);
  const doc = await liveDoc(page);
  const id = doc.meta.last_import.id;
  const mine = doc.lots.filter((l) => l.import_id === id);
  assert.equal(mine.length, 437, 'the merged row adds to the lot on Rack 1');
  const at = new Set(mine.map((l) => l.location));
  assert.ok(!at.has('R4') && !at.has('R450') && at.has('R5'), 'unticked rows are left out');
  assert.equal(mine.filter((l) => l.location === 'R451').length, 2, 'the repeated row added too');
  assert.equal(doc.lots[0].qty_total, 6);
  assert.match(await page.textContent('.im-done'), /new lots 437 · offcuts 0 · added to existing lots 1\./);
});

const phase = () => STOCK.imp.job && STOCK.imp.job.phase;

test('Cancel while reading, parsing, checking or writing ends the job and writes nothing', async () => {
  for (const at of ['read', 'parse', 'analyse', 'apply']) {
    await wizard();
    await bigBook();
    if (at === 'apply') await page.evaluate(() => skImportRead(window.__book, 'big.xlsx'));
    const doc = await liveDoc(page);
    const wrote = await writes();
    await holdTurns(page);
    const job = page.evaluate(() => (STOCK.imp.stage === 'preview' ? SK_ACTS['im-apply']() : skImportRead(window.__book, 'big.xlsx')));
    await runTo(page, phase, at);
    assert.equal(await page.locator('#v-stock .bv-progress progress').count(), 1, at + ': the progress bar shows');
    await page.click('#v-stock .bv-progress button');
    await letGo(page);
    await job;
    await commitsDone(page);
    assert.deepEqual(await liveDoc(page), doc, at);
    assert.equal(await writes(), wrote, at + ': nothing saved');
    assert.equal(await page.locator('#v-stock .bv-progress').count(), 0, at);
    assert.equal(await stage(), at === 'apply' ? 'preview' : 'idle', at);
    assert.equal(await page.locator('#v-stock .im-error').count(), 0, at + ': a cancel is no error');
    assert.deepEqual(page.said.filter((m) => !/^Add, not replace/.test(m)), [], at);
  }
  // The preview after a cancelled write still holds the file, and writing it works.
  await page.click('#v-stock [data-action="im-apply"]');
  await page.locator('.im-done').waitFor();
  assert.equal((await liveDoc(page)).lots.length, 1 + 438);
});

test('the done note counts only the lots that received slabs: a duplicate left on Skip is not added', async () => {
  for (const [choice, grown] of [['skip', 0], ['merge', 1]]) {
    await wizard();
    await page.evaluate((choice) => {
      const X = window.Brelvano.Xlsx;
      const sheets = X.read(window.Brelvano.StockImport.buildTemplate(STOCK.data, 'en'));
      const head = sheets[0].rows[0];
      const row = (o) => head.map((h) => (o[h] === undefined ? null : o[h]));
      sheets[0].rows = [head, row({ material: 'Black Galaxy', thickness_cm: 2, length_cm: 310, width_cm: 170, qty: 2, location: 'Rack 1' }),
        row({ material: 'Carrara', thickness_cm: 2, length_cm: 280, width_cm: 160, qty: 1 })];
      sheets[1].rows = [sheets[1].rows[0]];
      return skImportRead(X.write(sheets), 'again.xlsx').then(() => { STOCK.imp.decisions.dups.s2 = choice; });
    }, choice);
    await page.evaluate(() => SK_ACTS['im-apply']());
    assert.match(await page.textContent('.im-done'), new RegExp('new lots 1 · offcuts 0 · added to existing lots ' + grown + '\\.'), choice);
  }
});

test('a long stock file is copied and saved in slices: Cancel while it is copied writes nothing, the save shows no Cancel, a full disk leaves all as it was', async () => {
  const files = () => page.evaluate(() => JSON.stringify([...window.__files.files].sort()));
  const open = async (fault) => {
    await useStock(page, withLot, { section: 'import', fault });
    // Long from 20 items on, so this small shop goes the way of a long file.
    await page.evaluate(() => { STOCK.imp = null; BV_LONG_DOC = 20; skRender(); });
    await bigBook();
    await page.evaluate(() => skImportRead(window.__book, 'big.xlsx'));
    return { doc: await liveDoc(page), files: await files() };
  };
  const press = async (at, then) => {
    await holdTurns(page);
    const job = page.evaluate(() => SK_ACTS['im-apply']());
    await runTo(page, phase, at);
    await then();
    await letGo(page);
    await job;
    await commitsDone(page);
  };
  try {
    let was = await open(null);
    await press('apply', () => page.click('#v-stock .bv-progress button'));
    assert.deepEqual([await liveDoc(page), await files(), await stage()], [was.doc, was.files, 'preview'], 'cancelled while copied');

    was = await open({ kind: 'diskFull', at: 1 });
    await press('save', async () => {
      assert.equal(await page.locator('#v-stock .bv-progress button').isHidden(), true, 'a save that has begun is not cancelled');
    });
    assert.deepEqual([await liveDoc(page), await files(), await stage()], [was.doc, was.files, 'preview'], 'the disk was full');
    assert.equal(page.said.filter((m) => !/^Add, not replace/.test(m)).length, 1, 'the failure is told');

    await open(null);
    await press('save', async () => {});
    assert.equal(await stage(), 'done');
    const saved = await page.evaluate(() => {
      const r = window.Brelvano.Stock.decode(window.__files.files.get(STOCK.store.paths.file));
      return r.ok && JSON.stringify(r.stock) === JSON.stringify(STOCK.data);
    });
    assert.equal(saved, true, 'the file opens to the document on screen');
    assert.equal((await liveDoc(page)).lots.length, 1 + 438);
  } finally {
    await page.evaluate(() => { BV_LONG_DOC = 5000; });
  }
});

test('the undo of a long import goes in slices: Cancel while it writes changes nothing, a finished undo saves what is on screen', async () => {
  const files = () => page.evaluate(() => JSON.stringify([...window.__files.files].sort()));
  await useStock(page, withLot, { section: 'import' });
  await page.evaluate(() => { STOCK.imp = null; BV_LONG_DOC = 20; skRender(); });
  try {
    await bigBook();
    await page.evaluate(() => skImportRead(window.__book, 'big.xlsx'));
    await page.evaluate(() => SK_ACTS['im-apply']());
    await commitsDone(page);
    const id = (await liveDoc(page)).meta.last_import.id;
    const was = { doc: await liveDoc(page), files: await files() };
    page.said.length = 0;

    // Stopped once the undo has written some of its movements.
    await page.evaluate(() => { window.__mv0 = STOCK.data.movements.length; });
    await holdTurns(page);
    let job = page.evaluate((id) => SK_ACTS['im-undo'](id), id);
    const writing = () => (STOCK.imp.job && STOCK.imp.job.phase === 'undo' && STOCK.data.movements.length > window.__mv0 ? 'writing' : '');
    await runTo(page, writing, 'writing');
    assert.match(await page.locator('#v-stock .bv-progress .bv-progress-text').innerText(), /^Undoing the import…/);
    await page.click('#v-stock .bv-progress button');
    await letGo(page);
    assert.equal(await job, null);
    await commitsDone(page);
    assert.deepEqual([await liveDoc(page), await files(), await stage()], [was.doc, was.files, 'done'], 'cancelled while written');
    assert.deepEqual(page.said, [], 'a cancel is no error');
    assert.equal(await page.locator('#v-stock .im-done [data-action="im-undo"]').count(), 1, 'the done note is back with its Undo');

    await holdTurns(page);
    job = page.evaluate((id) => SK_ACTS['im-undo'](id), id);
    await runTo(page, phase, 'save');
    assert.equal(await page.locator('#v-stock .bv-progress button').isHidden(), true, 'a save that has begun is not cancelled');
    await letGo(page);
    assert.equal(await job, true);
    await commitsDone(page);
    const doc = await liveDoc(page);
    assert.equal(doc.meta.last_import.undone, true);
    assert.ok(doc.lots.filter((l) => l.import_id === id).every((l) => l.qty_total === 0 && l.active === false));
    assert.equal(doc.lots[0].qty_total, 4, 'the merged lot keeps its own slabs');
    assert.equal(await stage(), 'idle');
    const saved = await page.evaluate(() => {
      const r = window.Brelvano.Stock.decode(window.__files.files.get(STOCK.store.paths.file));
      return r.ok && JSON.stringify(r.stock) === JSON.stringify(STOCK.data);
    });
    assert.equal(saved, true, 'the file opens to the document on screen');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.evaluate(() => { BV_LONG_DOC = 5000; });
  }
});
