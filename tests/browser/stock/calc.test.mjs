// The run from stock through the real engine: offcuts first with every
// piece, then the lot slabs with what is left, merged into one result; lots
// alone in one run; stops, faults and the optimizer's memory; the result's
// stock marks.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { piece } from '../run/lib.mjs';
import { openShop, useShop, shopWith, pick, runDone } from './from-stock-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openShop(browser);
  // Every optimizer the page makes, with the settings it got, and the core's
  // own count of optimizers made and freed.
  await page.evaluate(() => {
    const made = window.createOptimizer;
    window.__runs = [];
    window.__core = { create: 0, free: 0 };
    window.__fail = null;
    window.createOptimizer = (pieces, sheets, st) => {
      const o = made(pieces, sheets, st);
      window.__runs.push({ slabs: sheets.map((s) => s.label), pieces: pieces.map((p) => [p.id, p.qty]), remnantsFirst: st.remnantsFirst });
      if (!window.__fail || !window.__fail(sheets)) return o;
      return Object.assign({}, o, { step() { throw new Error('engine fault'); } });
    };
    const core = window.bvCore;
    window.bvCore = (op, args) => {
      if (op === 'optimizerCreate') window.__core.create += 1;
      if (op === 'optimizerFree') window.__core.free += 1;
      return core(op, args);
    };
  });
});
after(async () => { await browser.close(); });

/** Offcuts BG-R0001 150 × 70 and BG-R0002 120 × 60, lot BG-L0001 of three 330 × 160 slabs. */
const SHOP = shopWith((doc, Stock, lot, off) => {
  lot('MAT-001', 2, 330, 160, 3);
  off('MAT-001', 2, 150, 70);
  off('MAT-001', 2, 120, 60);
});

/** Lot BG-L0001 of four 330 × 160 slabs, with or without offcut BG-R0001 150 × 70. */
const SHOP_FOUR = shopWith((doc, Stock, lot) => { lot('MAT-001', 2, 330, 160, 4); });
const SHOP_FOUR_OFF = shopWith((doc, Stock, lot, off) => { lot('MAT-001', 2, 330, 160, 4); off('MAT-001', 2, 150, 70); });

async function setUp(pieces, { settings, build = SHOP } = {}) {
  await useShop(page, build, { pieces, customer: 'Ali', ...(settings ? { settings } : {}) });
  await pick(page, 'MAT-001');
  await page.evaluate(() => {
    window.__runs = [];
    window.__core = { create: 0, free: 0 };
    window.__fail = null;
  });
}

async function optimize() {
  await page.click('#goBtn');
  await runDone(page);
}

/** The result as the test compares it: which slab each layout is, what is left. */
const outcome = () => page.evaluate(() => ({
  twoPass: RESULT.twoPass,
  error: RESULT.error,
  slabs: (RESULT.layouts || []).map((L) => S.sheets.find((s) => s.id === L.sheet.typeId).label),
  unplaced: (RESULT.unplaced || []).map((u) => [u.id, u.qty]),
  oversize: (RESULT.oversize || []).length,
  runs: window.__runs,
  core: window.__core,
}));

test('pieces that fit the offcuts land there; the rest go to the lot, in one result marked two-pass', async () => {
  await setUp([piece('a', 140, 60, 1), piece('b', 110, 50, 1), piece('c', 200, 100, 1)]);
  await page.evaluate(() => {
    window.__prog = [];
    new MutationObserver(() => window.__prog.push(document.getElementById('progTxt').textContent))
      .observe(document.getElementById('progTxt'), { childList: true, characterData: true, subtree: true });
  });
  await optimize();
  const got = await outcome();
  assert.equal(got.twoPass, true);
  assert.deepEqual(got.slabs.slice(0, 2).sort(), ['BG-R0001', 'BG-R0002']);
  assert.deepEqual(got.slabs.slice(2), ['BG-L0001']);
  assert.deepEqual(got.unplaced, []);
  assert.deepEqual(got.runs.map((r) => [r.slabs, r.pieces, r.remnantsFirst]), [
    [['BG-R0001', 'BG-R0002'], [['a', 1], ['b', 1], ['c', 1]], true],
    [['BG-L0001'], [['c', 1]], false],
  ]);
  assert.equal(got.core.create, got.core.free, 'every optimizer is freed');
  const res = await page.evaluate(() => ({ rf: RESULT.st.remnantsFirst, project: S.settings.remnantsFirst, patterns: RESULT.patterns,
    variants: RESULT.comparedVariants, m: RESULT.m.sheets, prog: window.__prog.filter(Boolean) }));
  assert.deepEqual([res.rf, res.project, res.patterns, res.variants, res.m], [false, true, 3, 2, 3]);
  assert.ok(res.prog.some((t) => / slabs · offcut$/.test(t)) && res.prog.some((t) => / slabs · lot$/.test(t)), res.prog.join('|'));
  assert.deepEqual(page.errors, []);
});

test('the result from stock counts its slabs, names the codes and draws the slabs at one scale', async () => {
  const small = shopWith((doc, Stock, lot, off) => {
    lot('MAT-001', 2, 330, 160, 3);
    off('MAT-001', 2, 100, 40);
    off('MAT-001', 2, 90, 40);
  });
  await setUp([piece('a', 90, 30, 1), piece('b', 200, 100, 1)], { build: small });
  await optimize();
  const got = await page.evaluate(() => ({
    stock: document.body.classList.contains('stock-run'),
    stats: [...document.querySelectorAll('[data-sc-stat]')].map((el) => el.textContent),
    after: document.querySelector('.stats > .stat:nth-child(2)').getAttribute('data-sc-stat'),
    rows: [...document.querySelectorAll('.sumtab tr')].slice(1, 3).map((tr) => tr.textContent),
    box: [...document.querySelectorAll('#sc-box .prow')].map((r) => r.textContent),
    titles: [...document.querySelectorAll('.slabhead')].map((h) => h.textContent),
    widths: [...document.querySelectorAll('.slab .sheetwrap')].map((w) => w.style.width),
    caption: Math.max(...[...document.querySelector('.slab').querySelectorAll('text[font-weight="700"]')].map((t) => +t.getAttribute('font-size'))),
  }));
  assert.equal(got.stock, true);
  assert.deepEqual(got.stats, ['1Full slabs used', '1Offcuts used']);
  assert.equal(got.after, 'sc_slabsUsed');
  assert.deepEqual(got.rows, ['Full slabs used1', 'Offcuts used1']);
  assert.deepEqual(got.box, ['Offcuts used1 · BG-R0001', 'Slabs from lots1 · BG-L0001 × 1', 'Not usedBG-R0002']);
  assert.match(got.titles[0], /BG-R0001 · offcut/);
  assert.match(got.titles[1], /BG-L0001 · Slab 1/);
  // 100 of 330 is 30 %: the offcut is drawn at the floor of 35 %.
  assert.deepEqual(got.widths, ['35%', '100%']);
  assert.ok(got.caption <= Math.round(100 / (51.4 * 0.35) * 100) / 100, String(got.caption));

  // The same project made manual: no stock class, the outside-stock note.
  await page.evaluate(() => showTab('sheets'));
  await page.click('[data-sc="mode-manual"]');
  await page.evaluate(() => { S.sheets = [{ id: 'm1', label: '', w: 330, h: 160, qty: 2, cost: 0, enabled: true, defects: [] }]; });
  await optimize();
  assert.equal(await page.evaluate(() => document.body.classList.contains('stock-run')), false);
  assert.equal(await page.textContent('#sc-box'), 'Outside stock — manual slabs, no reservation or consumption');
});

test('when everything fits the offcuts the lots are never opened, and the result is still two-pass', async () => {
  await setUp([piece('a', 140, 60, 1), piece('b', 50, 30, 2)]);
  await optimize();
  const got = await outcome();
  assert.equal(got.twoPass, true);
  assert.deepEqual(got.unplaced, []);
  assert.ok(got.slabs.every((s) => s.startsWith('BG-R')), got.slabs.join());
  assert.equal(got.runs.length, 1);
});

test('a piece larger than every offcut is placed on the lot, not called oversize', async () => {
  await setUp([piece('a', 300, 150, 1), piece('b', 100, 50, 1)]);
  await optimize();
  const got = await outcome();
  assert.deepEqual([got.oversize, got.unplaced], [0, []]);
  assert.ok(got.slabs.includes('BG-L0001'));
  assert.deepEqual(got.runs[1].pieces, [['a', 1]]);
});

test('a stop in the offcut pass skips the lots and lists what was not placed with its quantity', async () => {
  const many = shopWith((doc, Stock, lot, off) => {
    lot('MAT-001', 2, 330, 160, 50);
    for (let i = 0; i < 10; i++) off('MAT-001', 2, 100 + (i % 7) * 10, 50 + (i % 5) * 8);
  });
  const pieces = [];
  for (let i = 0; i < 60; i++) pieces.push(piece('q' + i, 20 + ((i * 37) % 70), 10 + ((i * 53) % 40), 1 + (i % 4)));
  await setUp(pieces, { build: many });
  // The second press comes before the first slice of engine work.
  await page.evaluate(() => {
    document.getElementById('goBtn').click();
    document.getElementById('goBtn').click();
  });
  await runDone(page);
  const got = await outcome();
  assert.equal(got.twoPass, true);
  assert.equal(got.runs.length, 1, 'pass 2 never started');
  assert.ok(got.slabs.every((s) => s.startsWith('BG-R')));
  const placed = await page.evaluate(() => RESULT.layouts.reduce((t, L) => t + L.placements.length, 0));
  const left = got.unplaced.reduce((t, [, q]) => t + q, 0);
  assert.equal(placed + left, pieces.reduce((t, p) => t + +p.qty, 0));
  assert.ok(left > 0);
  assert.equal(got.core.create, got.core.free);
  assert.match(await page.textContent('#v-result'), /Ran out of slabs/);
});

test('an engine fault in either pass ends the run as an error and frees the optimizer', async () => {
  for (const pass of ['BG-R', 'BG-L']) {
    await setUp([piece('a', 140, 60, 1), piece('c', 200, 100, 1)]);
    await page.evaluate((pass) => { window.__fail = (sheets) => sheets[0].label.startsWith(pass); }, pass);
    await optimize();
    const got = await outcome();
    assert.match(got.error || '', /internal error/, pass);
    assert.equal(got.core.create, got.core.free, pass);
    assert.equal(await page.evaluate(() => document.getElementById('goBtn').textContent), 'Optimize');
  }
});

test('lots alone run once with the largest slabs first; with offcuts first off the run is the ordinary one', async () => {
  const lots = shopWith((doc, Stock, lot) => { lot('MAT-001', 2, 330, 160, 2); lot('MAT-001', 2, 200, 100, 2); });
  await setUp([piece('a', 140, 60, 2)], { build: lots });
  await optimize();
  let got = await outcome();
  assert.equal(got.twoPass, undefined);
  assert.deepEqual(got.runs.map((r) => r.remnantsFirst), [false]);
  assert.equal(await page.evaluate(() => S.settings.remnantsFirst), true, 'the project keeps its setting');

  await setUp([piece('a', 140, 60, 1), piece('c', 200, 100, 1)]);
  await page.uncheck('#sc-first');
  await optimize();
  got = await outcome();
  assert.equal(got.twoPass, undefined);
  assert.deepEqual(got.runs.map((r) => [r.slabs.length, r.remnantsFirst]), [[3, false]]);
});

test('from stock a typed slab type the tab hides never enters the run; in manual mode it is cut again', async () => {
  const cases = [
    { name: 'lots alone', build: SHOP_FOUR, pieces: [piece('a', 300, 150, 6)], avail: '4 slabs available',
      runs: [['BG-L0001']], slabs: ['BG-L0001', 'BG-L0001', 'BG-L0001', 'BG-L0001'] },
    { name: 'offcut and lot, two passes', build: SHOP_FOUR_OFF, pieces: [piece('a', 300, 150, 6), piece('b', 140, 60, 1)],
      avail: '5 slabs available', runs: [['BG-R0001'], ['BG-L0001']], slabs: ['BG-R0001', 'BG-L0001', 'BG-L0001', 'BG-L0001', 'BG-L0001'] },
  ];
  const errors = page.errors.length;
  for (const c of cases) {
    await setUp(c.pieces, { build: c.build });
    // What an older or hand-edited project file still holds beside the stock rows.
    await page.evaluate(() => {
      S.sheets.push({ id: 't1', label: '', w: 330, h: 160, qty: 2, cost: 0, enabled: true, defects: [{ slabNo: 1, x: 10, y: 10, w: 20, h: 20 }] },
        { id: 't0', label: '', w: 330, h: 160, qty: 0, cost: 0, enabled: true, defects: [] });
      renderSheets();
    });
    assert.equal((await page.textContent('#v-sheets .sum')).trim().replace(/ · .*/, ''), c.avail, c.name);
    await optimize();
    const got = await outcome();
    // The ordinary run lists left-out units, the two-pass run rows with their quantity: two pieces either way.
    const left = got.unplaced.reduce((t, [, q]) => t + (q === undefined ? 1 : q), 0);
    assert.deepEqual([got.runs.map((r) => r.slabs), got.slabs, left], [c.runs, c.slabs, 2], c.name);
    assert.equal(await page.evaluate(() => RUNINFO.zeroSheets), 0, c.name + ': a hidden type is not named as unused');
    assert.ok(await page.evaluate(() => S.sheets.some((s) => s.id === 't1')), c.name + ': the typed row stays in the project');
    assert.equal(await page.locator('#v-result .defrow').count(), 0, c.name + ': the hidden type\'s defect is not listed');
  }

  // Every stock type unticked: nothing to cut from stock, though the hidden typed one could be.
  await page.evaluate(() => {
    for (const s of S.sheets) if (s.stock_ref) s.enabled = false;
    S.sheets.find((s) => s.id === 't1').defects = [];
    invalidate();
  });
  page.messages.length = 0;
  await page.click('#goBtn');
  await page.waitForFunction(() => !BUSY && document.querySelector('.tab.on').getAttribute('data-t') === 'sheets');
  assert.deepEqual([page.messages.map((m) => (m.match(/\[[A-Z]+-\d+\]$/) || [m])[0]), await page.evaluate(() => RESULT)], [['[CT-01]'], null]);

  await page.click('[data-sc="mode-manual"]');
  await page.waitForFunction(() => S.stockMode === 'manual');
  assert.deepEqual(await page.evaluate(() => S.sheets.map((s) => s.id)), ['t1', 't0']);
  await page.evaluate(() => { window.__runs = []; });
  await optimize();
  const manual = await outcome();
  assert.deepEqual([manual.runs.map((r) => r.slabs), manual.slabs.length], [[['330×160']], 2]);
  assert.deepEqual(page.errors.slice(errors), []);
});
