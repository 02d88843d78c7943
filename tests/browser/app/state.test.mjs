// Project state, autosave and the local-storage road.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openCore, said, rawStored } from './core-lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const DAY = 86400000;

test('a first start with empty storage opens a new English project with ten empty rows and the usual slab', async () => {
  const page = await openCore(browser);
  const st = await page.evaluate(() => ({
    dir: document.documentElement.dir, lang: S.lang, unit: S.settings.unit,
    pieces: S.pieces.length, emptyRows: S.pieces.every((p) => p.w === '' && p.h === '' && p.qty === '' && p.orient === 'auto'),
    ids: new Set(S.pieces.map((p) => p.id)).size, idForm: /^p\d+_[0-9a-z]{1,4}$/.test(S.pieces[0].id),
    sheets: S.sheets.map((s) => [s.w, s.h, s.qty, s.enabled, s.defects.length]),
    again: load(), probeLeft: localStorage.getItem('__t'),
    boot: window.__boot_lines,
  }));
  assert.deepEqual(st, {
    dir: 'ltr', lang: 'en', unit: 'سم', pieces: 10, emptyRows: true, ids: 10, idForm: true,
    sheets: [[330, 160, 30, true, 0]], again: 'ok', probeLeft: null, boot: st.boot,
  });
  assert.ok(st.boot.includes('٢ · الكود الرئيسي بدأ'), 'boot line 2 from the storage module');
  assert.deepEqual(await said(page), []);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a saved project comes back laid over the defaults, and hiding the window saves typed text', async () => {
  const saved = { lang: 'en', project: 'Kitchen', pieces: [{ id: 'p1_a', w: '60', h: '40', qty: '2' }], sheets: [], settings: { unit: 'مم' } };
  const page = await openCore(browser, { stored: { bvpro_v1: JSON.stringify(saved) } });
  const st = await page.evaluate(() => ({ project: S.project, unit: S.settings.unit, kerf: S.settings.kerf, price: S.pricing.pricePerM2, pieces: S.pieces.length }));
  // The saved settings replace the default record whole; readers supply missing fields.
  assert.deepEqual(st, { project: 'Kitchen', unit: 'مم', kerf: undefined, price: 75, pieces: 1 });
  await page.evaluate(() => { S.project = 'Typed, not yet changed'; window.dispatchEvent(new Event('blur')); });
  assert.equal(JSON.parse(await rawStored(page, 'bvpro_v1')).project, 'Typed, not yet changed');
  await page.context().close();
});

test('an unreadable saved project is set aside unchanged with one message and a new project opens', async () => {
  for (const bad of ['{}', '{"pieces": [', '']) {
    const page = await openCore(browser, { stored: { bvpro_v1: bad } });
    await page.waitForFunction(() => window.__said.length > 0);
    const st = await page.evaluate(() => ({ rows: S.pieces.length, keptAt: Number(localStorage.getItem('bvpro_v1_bad_at')) }));
    assert.equal(await rawStored(page, 'bvpro_v1_bad'), bad);
    assert.equal(st.rows, 10);
    assert.ok(Math.abs(st.keptAt - Date.now()) < 60000);
    assert.deepEqual(await said(page), ['The project saved on this device could not be read, so a new project was opened. ' +
      'A copy of the old one is kept as it was — contact support if you need it.']);
    await page.context().close();
  }
});

test('a kept copy lives 30 days from the first start that saw it', async () => {
  const cases = [
    { name: 'older than 30 days', at: String(Date.now() - 31 * DAY), left: [null, null] },
    { name: 'younger', at: String(Date.now() - 29 * DAY), left: ['old text', 'same'] },
    { name: 'without its time', at: null, left: ['old text', 'now'] },
  ];
  for (const c of cases) {
    const stored = { bvpro_v1_bad: 'old text' };
    if (c.at !== null) stored.bvpro_v1_bad_at = c.at;
    const page = await openCore(browser, { stored });
    const bad = await rawStored(page, 'bvpro_v1_bad');
    const at = await rawStored(page, 'bvpro_v1_bad_at');
    const when = at === null ? null : at === c.at ? 'same' : Math.abs(Number(at) - Date.now()) < 60000 ? 'now' : at;
    assert.deepEqual([bad, when], c.left, c.name);
    await page.context().close();
  }
});

test('with storage full, unwritten values stay in memory and win, and the workshop is told once after 300 ms', async () => {
  const page = await openCore(browser, { storage: 'full', clock: true, stored: { bvpro_v1: JSON.stringify({ project: 'Old', pieces: [{}], sheets: [{}], settings: {} }) } });
  await page.evaluate(() => {
    window.__full = true;
    for (const name of ['First', 'Second', 'Third']) { S.project = name; save(); }
  });
  assert.equal(JSON.parse(await page.evaluate(() => ls_get('bvpro_v1'))).project, 'Third');
  assert.equal(JSON.parse(await rawStored(page, 'bvpro_v1')).project, 'Old');
  await page.clock.runFor(290);
  assert.deepEqual(await said(page), [], 'not before 300 ms');
  await page.clock.runFor(20);
  assert.deepEqual(await said(page), ['Data could not be saved — storage is full. Save the project to a file, ' +
    'and try a smaller logo in the quotation. [DB-20]']);
  // Room again: the next write goes through and storage answers once more.
  await page.evaluate(() => { window.__full = false; S.project = 'Fourth'; save(); window.__full = true; save(); });
  await page.clock.runFor(400);
  assert.equal(JSON.parse(await rawStored(page, 'bvpro_v1')).project, 'Fourth');
  assert.equal((await said(page)).length, 1, 'told only once per run');
  await page.context().close();
});

test('an unreadable project that storage is too full to keep is reported as lost', async () => {
  const page = await openCore(browser, { storage: 'full', fullAtStart: true, clock: true, stored: { bvpro_v1: 'not json' } });
  await page.clock.runFor(450);
  const msgs = await said(page);
  assert.ok(msgs.includes('The project saved on this device could not be read, so a new project was opened. ' +
    'Storage is full, so no copy of the old one could be kept.'), msgs.join('\n'));
  assert.equal(await page.evaluate(() => ls_get('bvpro_v1_bad')), 'not json', 'held in memory for this run');
  await page.context().close();
});

test('storage full at start is not storage blocked: the saved project opens and the workshop is told it is full', async () => {
  const saved = { lang: 'en', project: 'Kitchen', pieces: [{ id: 'p1_a', w: '60', h: '40', qty: '2' }], sheets: [], settings: {} };
  const page = await openCore(browser, { storage: 'full', fullAtStart: true, probeFull: true, stored: { bvpro_v1: JSON.stringify(saved) } });
  await page.waitForFunction(() => window.__said.length > 0);
  const st = await page.evaluate(() => ({ ok: STORE_OK, project: S.project, bar: document.getElementById('appBar').className }));
  assert.deepEqual(st, { ok: true, project: 'Kitchen', bar: 'appbar hide noprint' });
  assert.deepEqual(await said(page), ['Data could not be saved — storage is full. Save the project to a file, and try a smaller logo in the quotation. [DB-20]']);
  await page.context().close();
});

test('a saved project of the wrong shape is kept aside and a new project opens, start after start', async () => {
  const bad = JSON.stringify({ pieces: 'notalist', sheets: [null], settings: {} });
  const page = await openCore(browser, { stored: { bvpro_v1: bad } });
  assert.deepEqual(await page.evaluate(() => [S.pieces.length, ls_get('bvpro_v1_bad')]), [10, bad]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('with storage refused, the page works from memory for the session and the top bar says so', async () => {
  const page = await openCore(browser, { storage: 'refused' });
  const st = await page.evaluate(() => {
    ls_set('bvpro_x', 12);
    const got = ls_get('bvpro_x');
    ls_del('bvpro_x');
    return { ok: STORE_OK, got, gone: ls_get('bvpro_x'), bar: document.getElementById('appBar').className,
      text: document.getElementById('appBar').textContent };
  });
  assert.deepEqual(st, { ok: false, got: '12', gone: null, bar: 'appbar warn2 noprint',
    text: 'The browser blocks saving for this file — your work lasts this session only. Use the desktop program or save your project.' });
  await page.evaluate(() => { S.project = 'Session only'; save(); });
  await page.reload();
  assert.equal(await page.evaluate(() => S.project), '');
  assert.deepEqual(await said(page), []);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('unit conversion, size labels and the row queries', async () => {
  const page = await openCore(browser);
  const r = await page.evaluate(() => {
    S.settings.kerf = 0.35; S.settings.trim = ''; S.settings.minOffcutL = 0;
    convertProjectUnits('مم');
    const settings = [S.settings.unit, S.settings.kerf, S.settings.trim, S.settings.minOffcutL, S.settings.minOffcutW];
    S.pieces = [
      { id: 'a', label: '100×60', w: '100', h: '60', notchW: '', notchH: 0, holes: [{ shape: 'circle', d: '5', fromLeft: 10 }] },
      { id: 'b', label: 'Top', w: 100, h: 60 },
    ];
    S.sheets = [{ w: 330, h: 160, defects: [{ slabNo: 1, x: 0, y: 2.5, w: 10, h: 1 }] }];
    convertProjectUnits('مم', true);
    const data = { pieces: S.pieces.map((p) => [p.label, p.w, p.h, p.notchW, p.notchH]), hole: S.pieces[0].holes[0],
      sheet: [S.sheets[0].w, S.sheets[0].h, S.sheets[0].defects[0]], unitKept: S.settings.unit };
    S.settings.kerf = 0.35;
    convertProjectUnits('سم');
    const back = S.settings.kerf;
    S.pieces = ['0', '', 'abc', '0.5', '2.7', '3'].map((qty, i) => ({ id: 'q' + i, w: '10', h: '5', qty }))
      .concat([{ id: 'off', w: '10', h: '5', qty: '1', off: true }, { id: 'nosize', w: '', h: '5', qty: '1' }]);
    S.sheets = [
      { label: '330×160', w: '300', h: '150', qty: 3, enabled: true }, { label: 'MAT-001-L0002', w: 300, h: 150, qty: 0, enabled: true },
      { label: 'كوارتز 330×160', w: 320, h: 150, qty: 'x', enabled: false }, { label: '', w: '', h: 150, qty: 1, enabled: true },
    ];
    return {
      settings, data, back,
      valid: validPieces().map((p) => p.id), all: allValid().map((p) => p.id), zero: zeroQtyRows().map((p) => p.id),
      zeroSheets: zeroSheetRows().map((s) => s.label), labels: S.sheets.map(sheetLbl),
      uf: [UF(), M2(20000), ML(250)],
    };
  });
  assert.deepEqual(r.settings, ['مم', 3.5, '', 0, 600]);
  assert.deepEqual(r.data, {
    pieces: [['1000×600', 1000, 600, '', 0], ['Top', 1000, 600, undefined, undefined]],
    hole: { shape: 'circle', d: 50, fromLeft: 100 },
    sheet: [3300, 1600, { slabNo: 1, x: 0, y: 25, w: 100, h: 10 }], unitKept: 'مم',
  });
  assert.equal(r.back, 0.035);
  assert.deepEqual(r.valid, ['q4', 'q5']);
  assert.deepEqual(r.all, ['q4', 'q5', 'off']);
  assert.deepEqual(r.zero, ['q0', 'q1', 'q2', 'q3']);
  assert.deepEqual(r.zeroSheets, ['MAT-001-L0002']);
  assert.deepEqual(r.labels, ['300×150', 'MAT-001-L0002', '320×150', '—']);
  assert.deepEqual(r.uf, [1, 2, 2.5]);
  await page.context().close();
});

test('invalidate marks a running calculation stale, runs its steps, then drops the result and redraws it', async () => {
  const page = await openCore(browser);
  const r = await page.evaluate(() => {
    const seen = [];
    BV_STEPS.delete('invalidate');
    bvOn('invalidate', 'approve', () => seen.push('step:' + (RESULT ? 'result' : 'none')));
    const draw = window.renderResult;
    window.renderResult = () => seen.push('draw');
    BUSY = true; RESULT = { layouts: [] };
    invalidate();
    const after = [CALC_STALE, RESULT];
    BUSY = false; CALC_STALE = false;
    invalidate();
    window.renderResult = draw;
    return { seen, after, stale: CALC_STALE };
  });
  assert.deepEqual(r, { seen: ['step:result', 'draw', 'step:none'], after: [true, null], stale: false });
  await page.context().close();
});
