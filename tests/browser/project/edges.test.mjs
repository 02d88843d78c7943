// Edge work: treatments per piece edge from the stock file, the summary and
// its table under the result, the lines on the patterns, the order record and
// the edge work of a period in the stock reports.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { piece } from '../run/lib.mjs';
import { openShop, useShop, shopWith, runDone } from '../stock/from-stock-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  // Amman keeps UTC+3 all year: a local evening is the next day in no zone the test could confuse.
  page = await openShop(browser, { timezoneId: 'Asia/Amman' });
});
after(async () => { await browser.close(); });

/** The seed treatments with polishing at 12 per metre, bevelling switched off, and a sink cutout at 5 a piece when `cutout`. */
const shop = (cutout) => shopWith(new Function('doc', `
  doc.treatments[0].price = 12;
  doc.treatments[1].active = false;
  if (${!!cutout}) doc.treatments.push({ id: 'TRT-008', name_ar: 'فتحة حوض', name_en: 'Sink cutout', unit: 'piece', price: 5,
    consumes_stone: false, strip_width: null, active: true, minutes_per_unit: null });`));

const HOLE = { shape: 'rect', w: 40, h: 20, center: true, fromLeft: 0, fromBack: 10 };

test('the edge work sums metres per treatment in either unit, and holes by a per-piece treatment', async () => {
  const cases = [
    { name: '300 × 60 cm, 2 off, polished front', pieces: [piece('p1', 300, 60, 2, { edges: { front: 'TRT-001' } })],
      want: { byTreat: { 'TRT-001': [6, 72] }, holes: 0, total: 72 } },
    { name: 'the same in millimetres', unit: 'مم', pieces: [piece('p1', 3000, 600, 2, { edges: { front: 'TRT-001' } })],
      want: { byTreat: { 'TRT-001': [6, 72] }, holes: 0, total: 72 } },
    { name: 'right and left run along the width', pieces: [piece('p1', 300, 60, 1, { edges: { right: 'TRT-001', left: 'TRT-001', back: 'TRT-003' } })],
      want: { byTreat: { 'TRT-001': [1.2, 14.4], 'TRT-003': [3, 0] }, holes: 0, total: 14.4 } },
    { name: 'a switched-off piece adds nothing', pieces: [piece('p1', 300, 60, 2, { off: true, edges: { front: 'TRT-001' } })],
      want: { byTreat: {}, holes: 0, total: 0 } },
    { name: 'a switched-off treatment adds nothing', pieces: [piece('p1', 300, 60, 2, { edges: { front: 'TRT-002' } })],
      want: { byTreat: {}, holes: 0, total: 0 } },
    { name: 'two holes on three pieces, cutout at 5', cutout: true, pieces: [piece('p1', 100, 60, 3, { holes: [HOLE, { ...HOLE, fromBack: 35 }] })],
      want: { byTreat: { 'TRT-008': [6, 30] }, holes: 6, total: 30 } },
    { name: 'holes without a hole treatment are only counted', pieces: [piece('p1', 100, 60, 3, { holes: [HOLE, { ...HOLE, fromBack: 35 }] })],
      want: { byTreat: {}, holes: 6, total: 0 } },
  ];
  for (const c of cases) {
    await useShop(page, shop(c.cutout), { pieces: c.pieces, settings: c.unit ? { unit: c.unit } : undefined });
    const got = await page.evaluate(() => {
      const s = edSummary();
      return { byTreat: Object.fromEntries(Object.values(s.byTreat).map((e) => [e.id, [e.qty, e.value]])), holes: s.holes, total: s.total };
    });
    assert.deepEqual(got, c.want, c.name);
  }
});

test('the result shows the edge work table and keeps the summary with the result', async () => {
  for (const [unit, w, h] of [['سم', 300, 60], ['مم', 3000, 600]]) {
    await useShop(page, shop(false), {
      pieces: [piece('p1', w, h, 2, { edges: { front: 'TRT-001', back: 'TRT-002' } })],
      sheets: [{ id: 's1', label: '', w: 330 * (unit === 'مم' ? 10 : 1), h: 160 * (unit === 'مم' ? 10 : 1), qty: 3, cost: 0, enabled: true, defects: [] }],
      settings: unit === 'مم' ? { unit, kerf: 5, trim: 10, minOffcutL: 1200, minOffcutW: 600 } : undefined,
    });
    await page.click('#goBtn');
    await runDone(page);
    const got = await page.evaluate(() => ({
      rows: [...document.querySelectorAll('.ed-box tbody tr')].map((tr) => [...tr.cells].map((c) => c.textContent)),
      total: document.querySelector('.ed-box tfoot').textContent,
      swatch: document.querySelector('.ed-box tbody i').style.background,
      kept: RESULT.edgeWork.total,
      boxes: document.querySelectorAll('.ed-box').length,
    }));
    assert.deepEqual(got, {
      rows: [['Polished edge', '6.00', 'lin.m', '12.00', '72.00']], total: 'Edge work total72.00', swatch: 'rgb(2, 132, 199)', kept: 72, boxes: 1,
    }, unit);
  }
  // A zero price shows a dash, and no open stock file is said.
  await page.evaluate(() => {
    STOCK.data.treatments[0].price = 0;
    document.querySelector('.ed-box').remove();
    renderResult();
  });
  assert.deepEqual(await page.evaluate(() => [...document.querySelector('.ed-box tbody tr').cells].map((c) => c.textContent)),
    ['Polished edge', '6.00', 'lin.m', '—', '—']);
});

test('the edges editor stores a treatment per edge, all four at once, and clears them', async () => {
  await useShop(page, shop(false), { pieces: [piece('p1', 300, 60, 1, { edges: { back: 'TRT-003', left: 'TRT-002' } })] });
  await page.evaluate(() => showTab('pieces'));
  const tool = page.locator('button[data-ed="p1"]');
  assert.equal(await tool.textContent(), 'Edges 2', 'a switched-off treatment still counts on the button');
  await tool.click();
  const state = () => page.evaluate(() => ({
    selects: [...document.querySelectorAll('.edrow select[data-ed-side]')].map((s) => [s.getAttribute('data-ed-side'), s.value]),
    edges: S.pieces[0].edges,
  }));
  assert.deepEqual(await state(), {
    selects: [['front', ''], ['back', 'TRT-003'], ['right', ''], ['left', '']], edges: { back: 'TRT-003', left: 'TRT-002' },
  });
  assert.equal(await page.evaluate(() => document.querySelector('.edrow').innerHTML.includes('selected')), false);
  assert.deepEqual(await page.evaluate(() => [...document.querySelector('.edrow select').options].map((o) => o.textContent).slice(0, 3)),
    ['— none —', 'Polished edge · 12', 'Laminated edge']);
  await page.selectOption('.edrow select[data-ed-side="front"]', 'TRT-001');
  assert.deepEqual((await state()).edges, { back: 'TRT-003', left: 'TRT-002', front: 'TRT-001' });
  await page.click('.edrow button[data-ed="clear"][data-side="back"]');
  assert.deepEqual((await state()).edges, { left: 'TRT-002', front: 'TRT-001' });
  await page.selectOption('.edrow select[data-ed-all]', 'TRT-005');
  await page.click('.edrow button[data-ed="all"]');
  assert.deepEqual((await state()).edges, { left: 'TRT-005', front: 'TRT-005', back: 'TRT-005', right: 'TRT-005' });
  await page.click('.edrow button[data-ed="clearAll"]');
  assert.deepEqual((await state()).edges, {});
  await page.click('.edrow button[data-ed="close"]');
  assert.equal(await page.locator('.edrow').count(), 0);

  // Without a stock file the editor says where the prices come from, and nothing more.
  await useShop(page, null, { pieces: [piece('p1', 300, 60, 1)] });
  await page.evaluate(() => showTab('pieces'));
  await page.click('button[data-ed="p1"]');
  assert.equal(await page.textContent('.edrow .note'), 'Treatment prices come from the stock file — open it to see values.');
  assert.equal(await page.locator('.edrow select').count(), 0);
});

test('treated edges are drawn on their side, turned with a turned piece', async () => {
  await useShop(page, shop(false), { pieces: [piece('p1', 300, 60, 1, { edges: { front: 'TRT-001', right: 'TRT-003', left: 'TRT-002' } })] });
  const lines = (rot) => page.evaluate((rot) => {
    const p = rot ? { x: 10, y: 20, w: 60, h: 300, rot: true } : { x: 10, y: 20, w: 300, h: 60, rot: false };
    const box = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    box.innerHTML = bvFilter('piece-svg', '<g class="pc"></g>', Object.assign(p, { unit: { members: [{ srcId: 'p1' }] } }), 2, svgTheme());
    return [...box.querySelectorAll('line.ed-line')].map((l) => [l.getAttribute('data-side'), ['x1', 'y1', 'x2', 'y2'].map((a) => +l.getAttribute(a)).join(','),
      l.getAttribute('stroke'), l.getAttribute('stroke-width')]);
  }, rot);
  // Laminated is the second treatment offered (bevelled is off), so the second colour.
  assert.deepEqual(await lines(false), [['front', '10,80,310,80', '#0284C7', '7'], ['right', '310,20,310,80', '#B45309', '7']]);
  assert.deepEqual(await lines(true), [['front', '10,20,10,320', '#0284C7', '7'], ['right', '10,320,70,320', '#B45309', '7']]);
});

test('the order record gets the edge work, and the caller\'s own fields win', async () => {
  await useShop(page, shop(false), { pieces: [piece('p1', 300, 60, 2, { edges: { front: 'TRT-001' } })] });
  const got = await page.evaluate(() => {
    const a = { status: 'approved', extra: { approval_id: 'APR-0001' }, args: [] };
    const b = { status: 'approved', extra: { edge_work: null }, args: [] };
    bvRun('record:before', a);
    bvRun('record:before', b);
    return [a.extra, b.extra];
  });
  assert.deepEqual(got, [{
    edge_work: { byTreat: [{ id: 'TRT-001', name_ar: 'مجلي', name_en: 'Polished edge', unit: 'linear_m', qty: 6, price: 12, value: 72 }], holes: 0, total: 72 },
    approval_id: 'APR-0001',
  }, { edge_work: null }]);
});

test('the period report lists the edge work of approvals up to the last local minute of its last day', async () => {
  await useShop(page, shop(true), {});
  await page.evaluate(() => {
    const rec = (ref, localTime, status, rows) => ({
      ref, status, approved_at: new Date(localTime).toISOString(), updated_at: new Date(localTime).toISOString(),
      edge_work: { byTreat: rows, holes: 0, total: 0 },
    });
    const polish = (qty) => ({ id: 'TRT-001', name_ar: 'مجلي', name_en: 'Polished edge', unit: 'linear_m', qty, price: 12, value: qty * 12 });
    const gone = { id: 'TRT-090', name_ar: 'قديم', name_en: 'Old work', unit: 'linear_m', qty: 1, price: 500, value: 500 };
    const sink = { id: 'TRT-008', name_ar: 'فتحة حوض', name_en: 'Sink cutout', unit: 'piece', qty: 2, price: 5, value: 10 };
    STOCK.data.orders = [
      rec('ORD-2026-0001', '2026-11-03T09:00:00', 'approved', [polish(2.5), sink]),
      rec('ORD-2026-0002', '2026-11-30T23:30:00', 'approved', [polish(1.25), gone]),
      rec('ORD-2026-0003', '2026-12-01T00:10:00', 'approved', [polish(100)]),
      rec('ORD-2026-0004', '2026-11-10T10:00:00', 'undone', [polish(100)]),
      rec('ORD-2026-0005', '2026-10-31T23:50:00', 'approved', [polish(100)]),
    ];
    OR.period = 'custom';
    OR.from = '2026-11-01';
    OR.to = '2026-11-30';
  });
  const got = await page.evaluate(() => {
    const box = document.createElement('div');
    box.innerHTML = rpScreen();
    const table = box.querySelector('table.rp-treats');
    const next = table.closest('.scroll').nextElementSibling;
    return {
      rows: [...table.querySelectorAll('tbody tr')].map((tr) => [...tr.cells].map((c) => c.textContent)),
      total: table.querySelector('tfoot').textContent,
      beforeExport: !!(next && next.querySelector('[data-action="rp-export"]')),
    };
  });
  assert.deepEqual(got, {
    rows: [['Old work', '1.00', 'lin.m', '500.00'], ['Polished edge', '3.75', 'lin.m', '45.00'], ['Sink cutout', '2.00', 'pcs', '10.00']],
    total: 'Edge work total555.00',
    beforeExport: true,
  });
  // Text with pattern characters goes in as it stands.
  assert.equal(await page.evaluate(() => {
    STOCK.data.orders[1].edge_work.byTreat[1].name_en = '$& $1 $`';
    return bvFilter('report:html', '<p>x</p><div class="toolbar"><button data-action="rp-export"></button></div>', null, '2026-11-01', '2026-11-30')
      .includes('<td>$&amp; $1 $`</td>');
  }), true);

  const sheets = await page.evaluate(() => {
    S.lang = 'ar';
    return rpSheets(STOCK.data, '2026-11-01', '2026-11-30').map((s) => ({ name: s.name, rtl: s.rtl, widths: s.widths, rows: s.rows }));
  });
  const at = sheets.findIndex((s) => s.name === 'أعمال الحروف في الفترة');
  assert.equal(at, sheets.length - 2, 'just before the last sheet');
  assert.deepEqual(sheets[at].widths, [24, 12, 10, 14]);
  assert.equal(sheets[at].rtl, true);
  assert.deepEqual(sheets[at].rows, [['المعالجة', 'الكمية', 'الوحدة', 'القيمة'], ['قديم', 1, 'م.ط', 500], ['مجلي', 3.75, 'م.ط', 45],
    ['فتحة حوض', 2, 'قطعة', 10]]);
  await page.evaluate(() => { S.lang = 'en'; });
});
