// Lots, offcuts and the m² summary of the stock tab, on the built page with
// the stock file held in memory.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { LONG } from '../../lib/long-name.mjs';
import { openStock, useStock, liveDoc, commitsDone } from './screens-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openStock(browser);
});
after(async () => { await browser.close(); });

const DAY = 86400000;

/** Fills the open form's fields by id. */
async function fill(values) {
  for (const [id, v] of Object.entries(values)) await page.fill('#' + id, String(v));
}

const rowOf = (code) => page.locator(`tr[data-lot="${code}"], tr[data-off="${code}"]`);

test('a double click on save adds one lot, and the form closes after the save', async () => {
  await useStock(page, (Stock, now, shop) => shop(Stock, now), { hold: true });
  await page.click('[data-action="lot-new"]');
  await fill({ 'skf-len': 300, 'skf-wid': 160, 'skf-qty': 4 });
  await page.dblclick('.sk-form [data-action="lot-save"]');
  assert.equal(await page.evaluate(() => BV_COMMITS.stock), 1, 'the second click never reached the form');
  await page.evaluate(() => window.__release());
  await commitsDone(page);
  const doc = await liveDoc(page);
  assert.deepEqual(doc.lots.map((l) => [l.code, l.qty_total, l.length, l.width]), [['BG-L0001', 4, 300, 160]]);
  assert.equal(doc.movements.length, 1);
  assert.equal(await page.locator('.sk-form').count(), 0);
  assert.equal(await rowOf('BG-L0001').count(), 1);
});

test('a save that fails leaves the document as it was and the form filled', async () => {
  await useStock(page, (Stock, now, shop) => shop(Stock, now), { fault: { kind: 'failFrom', at: 1 } });
  const before = await liveDoc(page);
  await page.click('[data-action="lot-new"]');
  await fill({ 'skf-len': 300, 'skf-wid': 160, 'skf-qty': 4, 'skf-sup': 'Quarry 7' });
  await page.click('.sk-form [data-action="lot-save"]');
  await commitsDone(page);
  assert.deepEqual(await liveDoc(page), before);
  assert.deepEqual(await page.evaluate(() => ['skf-len', 'skf-qty', 'skf-sup'].map((id) => document.getElementById(id).value)),
    ['300', '4', 'Quarry 7']);
  assert.equal(page.said.length, 1);
  assert.match(page.said[0], /^Error: /);
});

test('a new lot is dated today by the workshop\'s calendar, not by UTC', async () => {
  // 12:00 UTC is already the next day east of +12 h and still this day west of it.
  for (const [zone, day] of [['Pacific/Kiritimati', '2026-12-16'], ['America/Santiago', '2026-12-15']]) {
    const p = await openStock(browser, { timezoneId: zone });
    await useStock(p, (Stock, now, shop) => shop(Stock, now));
    await p.click('[data-action="lot-new"]');
    assert.equal(await p.inputValue('#skf-date'), day, zone);
    await p.context().close();
  }
});

test('the lot list marks exhausted, low and stale lots by their own rules', async () => {
  await useStock(page, (Stock, now, shop) => {
    const DAY = 86400000;
    const doc = shop(Stock, now - 40 * DAY);
    const lot = (len, qty, extra) => Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: len, width: 160, qty_total: qty, ...extra },
      { now: now - 40 * DAY });
    lot(300, 3); // L0001: all consumed below
    lot(301, 5, { min_alert: 3 }); // L0002: 3 available after 2 reserved
    lot(302, 5); // L0003: reserved 31 days ago
    lot(303, 5); // L0004: reserved exactly 30 days ago
    Stock.consume(doc, 'lot', 'BG-L0001', 3, { order_ref: 'ORD-0001', now: now - 35 * DAY });
    Stock.reserve(doc, 'lot', 'BG-L0002', 2, { order_ref: 'RSV-0001', now: now - 2 * DAY });
    Stock.reserve(doc, 'lot', 'BG-L0003', 1, { order_ref: 'RSV-0002', now: now - 31 * DAY });
    Stock.reserve(doc, 'lot', 'BG-L0004', 1, { order_ref: 'RSV-0003', now: now - 30 * DAY });
    return doc;
  });
  const tags = () => page.evaluate(() => Object.fromEntries([...document.querySelectorAll('tr[data-lot]')].map((tr) =>
    [tr.getAttribute('data-lot'), [...tr.querySelectorAll('span')].map((s) => s.textContent)])));
  assert.deepEqual(await tags(), {
    'BG-L0002': ['Below alert threshold'],
    'BG-L0003': ['Stale reservation — is the order still on?'],
    'BG-L0004': [],
  });
  await page.check('#sk-inactive');
  assert.deepEqual((await tags())['BG-L0001'], ['exhausted']);
  assert.equal(await rowOf('BG-L0001').evaluate((tr) => tr.style.opacity), '0.55');
});

test('deleting a lot with 3 available and 2 reserved scraps the 3 and keeps the 2', async () => {
  await useStock(page, (Stock, now, shop) => {
    const doc = shop(Stock, now);
    Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 160, qty_total: 5 });
    Stock.reserve(doc, 'lot', 'BG-L0001', 2, { order_ref: 'RSV-0001' });
    return doc;
  });
  await rowOf('BG-L0001').locator('[data-action="lot-del"]').click();
  await commitsDone(page);
  const doc = await liveDoc(page);
  const lot = doc.lots[0];
  assert.deepEqual([lot.qty_total - lot.qty_reserved - lot.qty_consumed, lot.qty_reserved, lot.qty_consumed, lot.active], [0, 2, 0, false]);
  const last = doc.movements.at(-1);
  assert.deepEqual([last.type, last.qty, last.reason], ['scrap', 3, 'hd_reason']);
  assert.deepEqual(doc.deleted_log.map((r) => [r.kind, r.ref]), [['lot', 'BG-L0001']]);
  assert.match((await page.evaluate(() => window.__asked))[0].message, /BG-L0001/);
  assert.equal(await rowOf('BG-L0001').count(), 0, 'the lot leaves the list');
});

test('scrap and correction refuse before asking for the manager code', async () => {
  const build = (Stock, now, shop) => {
    const doc = shop(Stock, now);
    Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 160, qty_total: 5 });
    Stock.reserve(doc, 'lot', 'BG-L0001', 2, { order_ref: 'RSV-0001' });
    return doc;
  };
  const cases = [
    { name: 'scrap without a reason', open: 'lot-scrap', fields: { 'skf-sqty': 1 }, save: 'lot-scrap-save', said: 'Error: Write a reason.' },
    { name: 'the same count', open: 'lot-adjust', fields: { 'skf-actual': 5 }, save: 'lot-adjust-save', said: 'Same count — nothing to correct.' },
    { name: 'fewer than reserved', open: 'lot-adjust', fields: { 'skf-actual': 1 }, save: 'lot-adjust-save', said: /\[ST-61\]$/ },
  ];
  for (const c of cases) {
    await useStock(page, build);
    const before = await liveDoc(page);
    await rowOf('BG-L0001').locator(`[data-action="${c.open}"]`).click();
    await fill(c.fields);
    await page.click(`.sk-form [data-action="${c.save}"]`);
    await commitsDone(page);
    assert.equal(page.said.length, 1, c.name);
    if (typeof c.said === 'string') assert.equal(page.said[0], c.said, c.name);
    else assert.match(page.said[0], c.said, c.name);
    assert.deepEqual(await page.evaluate(() => window.__asked), [], `${c.name}: no manager code asked`);
    assert.deepEqual(await liveDoc(page), before, c.name);
  }
});

test('a correction writes the difference as an adjustment after the red box', async () => {
  await useStock(page, (Stock, now, shop) => {
    const doc = shop(Stock, now);
    Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 160, qty_total: 5 });
    return doc;
  });
  await rowOf('BG-L0001').locator('[data-action="lot-adjust"]').click();
  await fill({ 'skf-actual': 3 });
  await page.selectOption('#skf-reason', 'broken');
  await page.click('.sk-form [data-action="lot-adjust-save"]');
  await commitsDone(page);
  const asked = await page.evaluate(() => window.__asked);
  assert.equal(asked[0].message, 'Correct lot BG-L0001?\nWas: 5 slabs on hand → becomes: 3 (-2)\nReason: Breakage\n' +
    'An adjustment for the difference is written to the ledger and shows in reports and the corrections log.');
  assert.deepEqual(asked[0].options, { title: 'sk_hardTitle', ok: 'dg_ok', danger: true });
  const last = (await liveDoc(page)).movements.at(-1);
  assert.deepEqual([last.type, last.qty, last.reason], ['adjust', -2, 'hard_edit:broken']);
});

test('a new offcut must reach the minimum one way or the other', async () => {
  const cases = [[49, 80, true], [80, 49, true], [9, 40, false]];
  for (const [len, wid, kept] of cases) {
    await useStock(page, (Stock, now, shop) => shop(Stock, now), { section: 'offcuts' });
    await page.click('[data-action="off-new"]');
    await fill({ 'skf-len': len, 'skf-wid': wid });
    await page.click('.sk-form [data-action="off-save"]');
    await commitsDone(page);
    const doc = await liveDoc(page);
    assert.equal(doc.offcuts.length, kept ? 1 : 0, `${len}×${wid}`);
    if (!kept) assert.deepEqual(page.said, ['Below the offcut minimum (50×10 cm). Change it in "Stock settings" on the File screen if you want it accepted.']);
  }
});

test('the clean-up scraps exactly the offcuts now below the minimum and counts them only after the save', async () => {
  const build = (Stock, now, shop) => {
    const doc = shop(Stock, now);
    for (const [l, w] of [[100, 60], [55, 12], [90, 15], [70, 15]]) Stock.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: l, width: w });
    Stock.scrap(doc, 'offcut', 'BG-R0004', 1, 'broken');
    doc.settings.offcut_min_length = 60;
    doc.settings.offcut_min_width = 20;
    return doc;
  };
  for (const fault of [null, { kind: 'failFrom', at: 1 }]) {
    await useStock(page, build, { section: 'offcuts', fault });
    await page.click('[data-action="off-clean"]');
    await commitsDone(page);
    const doc = await liveDoc(page);
    const asked = await page.evaluate(() => window.__asked);
    assert.equal(asked[0].message, 'Scrap 2 offcuts now below the threshold (60×20 cm)? They stay in the ledger, nothing is deleted.');
    const status = Object.fromEntries(doc.offcuts.map((o) => [o.code, o.status]));
    if (!fault) {
      assert.deepEqual(status, { 'BG-R0001': 'available', 'BG-R0002': 'scrapped', 'BG-R0003': 'scrapped', 'BG-R0004': 'scrapped' });
      assert.equal(doc.movements.at(-1).reason, 'تنظيف: تحت حدّ المخزون / Cleanup: below stock threshold');
      assert.deepEqual(page.said, ['2 offcuts scrapped.']);
    } else {
      assert.equal(status['BG-R0002'], 'available');
      assert.equal(page.said.length, 1);
      assert.match(page.said[0], /^Error: /, 'no count after a failed save');
    }
  }
});

test('the m² summary gives each material, each kind and the whole stock', async () => {
  await useStock(page, (Stock, now, shop) => {
    const doc = shop(Stock, now);
    Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 200, qty_total: 3 });
    Stock.addLot(doc, { material_id: 'MAT-002', thickness: 2, length: 250, width: 100, qty_total: 2 });
    Stock.reserve(doc, 'lot', 'BG-L0001', 1, { order_ref: 'RSV-0001' });
    Stock.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 100, width: 50 });
    return doc;
  }, { section: 'area' });
  const rows = await page.evaluate(() => [...document.querySelectorAll('.sk-area tr')].map((tr) =>
    [...tr.children].map((td) => td.textContent.trim())));
  assert.deepEqual(rows.slice(1), [
    ['BG Black Galaxy', '3', '18', '1', '0.5', '18.5', '6'],
    ['Granite total', '3', '18', '1', '0.5', '18.5', '6'],
    ['CR Carrara', '2', '5', '0', '0', '5', '0'],
    ['Marble total', '2', '5', '0', '0', '5', '0'],
    ['Whole stock total', '5', '23', '1', '0.5', '23.5', '6'],
  ]);
});

test('a long material, location and supplier wrap inside their cells: the lot and offcut rows keep the buttons a short name does, all in view at 1366 px, in both languages', async () => {
  try {
    for (const width of [1366, 1024]) {
      await page.setViewportSize({ width, height: 768 });
      for (const lang of ['en', 'ar']) {
        for (const section of ['lots', 'offcuts']) {
          const where = width + ' ' + lang + ' ' + section;
          const seen = [];
          // The same stock with a short name first: what it keeps in view, the long name must keep too.
          for (const name of ['Rack 3', LONG[lang]]) {
            await useStock(page, `(Stock, now, shop) => {
              const doc = shop(Stock, now);
              const name = ${JSON.stringify(name)};
              Stock.addMaterial(doc, { name_ar: name, name_en: name, kind: 'granite', default_thickness: 2, code: 'AM' });
              Stock.addLot(doc, { material_id: 'MAT-003', thickness: 2, length: 300, width: 160, qty_total: 3, location: name, supplier: name, block_ref: name }, { now });
              Stock.addOffcut(doc, { material_id: 'MAT-003', thickness: 2, length: 150, width: 80, location: name, source_order: name }, { now });
              return doc;
            }`, { lang, section });
            seen.push(await page.evaluate((sel) => {
              const t = document.querySelector(sel);
              const frame = t.closest('.scroll').getBoundingClientRect();
              const out = [...t.querySelectorAll('button, thead th')].filter((el) => {
                const r = el.getBoundingClientRect();
                return r.left < frame.left - 1 || r.right > frame.right + 1;
              }).map((el) => el.textContent.trim());
              return { out, rows: t.querySelectorAll('tbody tr').length, page: document.documentElement.scrollWidth - innerWidth };
            }, section === 'lots' ? 'table.sk-lots' : 'table.sk-offcuts'));
          }
          const [short, long] = seen;
          assert.equal(long.rows, 1, where);
          if (width === 1366) assert.deepEqual(short.out, [], where + ': out of view with a short name');
          assert.deepEqual(long.out.filter((x) => !short.out.includes(x)), [], where + ': out of view');
          assert.ok(long.page <= 0, where + ': the page runs ' + long.page + ' px past the window');
        }
      }
    }
  } finally {
    await page.setViewportSize({ width: 1280, height: 860 });
  }
  assert.deepEqual(page.errors, []);
});
