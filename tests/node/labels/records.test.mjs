// Labels without a browser: the records built from a result, the stock and
// an order; the four "TMP" digits; and how the layouts cut labels into pages
// and what each layout keeps of a label.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { loadPage, ROOT } from '../../lib/page-core.mjs';
import { stockFiles } from '../../lib/stock-page.mjs';

const page = loadPage(['core/seam', 'app/points', 'app/toolkit', 'app/lang', 'app/device', ...stockFiles(), 'labels/code128',
  'labels/records', 'labels/layouts']);
page.run(readFileSync(join(ROOT, 'node_modules/qrcode-generator/qrcode.js'), 'utf8'));
page.run(readFileSync(join(ROOT, 'src/labels/qr.js'), 'utf8'));
page.run('var S = {}; var RESULT = null; var STOCK = null;');
const STK = page.run('window.Brelvano.Stock');
const fn = (name) => page.run(name);
const plain = (v) => JSON.parse(JSON.stringify(v));
const NOW = '2026-03-10T09:00:00.000Z';

/** The project state and result of a test, in English unless said. */
function project(over = {}) {
  page.context.S = { lang: 'en', project: 'Villa', customer: 'Noor', shopRef: '', order: null, stockSel: null, pieces: [], ...over };
}

/** A result of `perLayout[i]` placements on layout i, of piece rows p1, p2, … */
function result(perLayout) {
  let k = 0;
  page.context.RESULT = {
    layouts: perLayout.map((n) => ({
      placements: Array.from({ length: n }, () => {
        k += 1;
        const src = 'p' + (((k - 1) % 2) + 1);
        return { x: 0, y: 0, w: 60, h: 40, rot: false, unit: { members: [{ srcId: src, w: src === 'p1' ? 60 : 55.5, h: 40 }] } };
      }),
    })),
  };
}

/** A stock document: one material, a lot and three offcuts. */
function stock({ hideBelowMin } = {}) {
  const doc = STK.createEmpty({ now: NOW, app_version: 'test' });
  STK.addMaterial(doc, { name_ar: 'بلاك جالاكسي', name_en: 'Black Galaxy', kind: 'granite', default_thickness: 2 });
  STK.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 310, width: 170, qty_total: 12 }, { now: NOW });
  STK.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 120, width: 60, location: 'R3', source_order: 'ORD-2026-0007', block_ref: 'B9' }, { now: NOW });
  STK.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 80, width: 40 }, { now: NOW });
  STK.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 60, width: 12 }, { now: NOW });
  if (hideBelowMin !== undefined) doc.settings.hide_below_min = hideBelowMin;
  page.context.STOCK = { status: 'ok', data: doc };
  return doc;
}

test('piece labels: one per placement across all layouts, coded from the shop reference', () => {
  project({ shopRef: 'ws-77', pieces: [{ id: 'p1', note: 'Kitchen' }, { id: 'p2', note: '  ' }] });
  result([5, 7]);
  const labels = plain(fn('lbPiecesBase')());
  assert.deepEqual(labels.map((l) => l.code), Array.from({ length: 12 }, (_, i) => 'WS-77-' + String(i + 1).padStart(3, '0')));
  assert.deepEqual(labels[0], { code: 'WS-77-001',
    lines: ['Size: 60 × 40', 'Location: Kitchen', 'Piece 1 of 12', 'Customer: Noor', 'Order: ws-77'], blank: 'Slab: 1 · Rack: ___' });
  assert.deepEqual(labels[2].lines, ['Size: 60 × 40', 'Location: Kitchen', 'Piece 3 of 12', 'Customer: Noor', 'Order: ws-77']);
  assert.deepEqual(labels[1].lines.slice(0, 2), ['Size: 55.5 × 40', 'Piece 2 of 12'], 'an empty note gives no line');
  assert.equal(labels[11].blank, 'Slab: 2 · Rack: ___');
  // A vein block is one label of its first piece; a piece without a size shows the placement's.
  page.context.RESULT = { layouts: [{ placements: [{ w: 90, h: 30, unit: { members: [{ srcId: 'p2', w: 0, h: 0 }, { srcId: 'p1', w: 60, h: 40 }] } }] }] };
  assert.deepEqual(plain(fn('lbPiecesBase')()).map((l) => [l.code, l.lines[0]]), [['WS-77-001', 'Size: 90 × 30']]);
  // The stock material in use, and Arabic texts.
  stock();
  project({ lang: 'ar', shopRef: 'ws-77', customer: '', stockSel: { material_id: 'MAT-001', thickness: 2 } });
  assert.deepEqual(plain(fn('lbPiecesBase')())[0].lines, ['المقاس: \u206690 × 30\u2069', 'قطعة 1 من 1', 'الطلبية: ws-77', 'المادة: بلاك جالاكسي · 2 سم']);
  for (const none of [null, { error: 'x' }, { layouts: [] }]) {
    page.context.RESULT = none;
    assert.deepEqual(plain(fn('lbPiecesBase')()), []);
  }
});

test('the code base: the shop reference upper-cased, else the order number as it stands, else TMP and four digits', () => {
  result([2]);
  const tmp = (text) => {
    // Independent of the page: 32-bit signed steps in BigInt.
    let h = 0n;
    for (let i = 0; i < text.length; i++) h = BigInt.asIntN(32, h * 31n + BigInt(text.charCodeAt(i)));
    return 'TMP' + String((h < 0n ? -h : h) % 10000n).padStart(4, '0');
  };
  const cases = [
    [{ shopRef: 'ws 77/ب' }, 'WS77'],
    [{ shopRef: 'ورشة', order: { ref: 'ord-2026-0001' } }, 'ord-2026-0001'],
    [{ shopRef: '--', order: { ref: 'ORD-2026-0004' } }, 'ORD-2026-0004'],
    [{ shopRef: 'ورشة ٧٧', order: { ref: '' } }, tmp('Villa' + 'Noor' + '2')],
    [{ project: 'فيلا الياسمين — المطبخ الكبير والحمّامات', customer: 'شركة البناء الحديث' }, tmp('فيلا الياسمين — المطبخ الكبير والحمّامات' + 'شركة البناء الحديث' + '2')],
    [{ project: '𝒜 stone', customer: '' }, tmp('𝒜 stone2')],
    [{ project: '', customer: '' }, 'TMP0050'],
  ];
  for (const [over, base] of cases) {
    project(over);
    const codes = plain(fn('lbPiecesBase')()).map((l) => l.code);
    assert.deepEqual(codes, [base + '-001', base + '-002'], JSON.stringify(over));
    assert.deepEqual(plain(fn('lbPiecesBase')()).map((l) => l.code), codes, 'the same digits every time');
  }
  assert.equal(fn('lbTmpDigits')('\u0000'), '0000');
});

test('lot and offcut labels, and the offcuts an order sends back', () => {
  const doc = stock();
  project();
  const lot = plain(fn('lbLot')(doc.lots[0]));
  assert.deepEqual(lot, { code: 'BG-L0001', lines: ['Black Galaxy · 2 cm', '310 × 170', '', 'Original qty: 12'] });
  assert.deepEqual(plain(fn('lbLot')({ ...doc.lots[0], block_ref: 'B7', location: 'Yard 2' })).lines[2], 'Block B7 · Yard 2');
  const [o1, o2] = doc.offcuts.map((o) => plain(fn('lbOffcut')(o)));
  assert.deepEqual(o1, { code: doc.offcuts[0].code, lines: ['Black Galaxy · 2 cm', '120 × 60', 'from ORD-2026-0007 · Block B9'], blank: 'Rack: R3' });
  assert.deepEqual([o2.lines[2], o2.blank], ['', 'Rack: ___________']);

  const codes = plain(doc.offcuts.map((o) => o.code));
  const approved = (created) => project({ order: { ref: 'ORD-2026-0009', approval: { created } } });
  // After approval: the created offcuts still in stock; below the stock minimum only when not hidden.
  doc.settings.offcut_min_length = 70;
  doc.settings.offcut_min_width = 20;
  approved([codes[0], 'GONE-1', codes[1], codes[2]]);
  assert.deepEqual(plain(fn('lbOffcutsBack')()).map((l) => l.code), [codes[0], codes[1]]);
  doc.settings.hide_below_min = false;
  assert.deepEqual(plain(fn('lbOffcutsBack')()).map((l) => l.code), codes);
  // Before approval: the predicted offcuts, with no code yet; nothing while the stock is closed.
  project({ order: { ref: 'ORD-2026-0009', approval: null } });
  assert.deepEqual(plain(fn('lbOffcutsBack')()), [], 'no prediction without the approval screens');
  page.context.apPredictedOffcuts = () => [{ length: 95.5, width: 41, from: 'BG-L0001 #2', material_id: 'MAT-001', thickness: 2 }];
  try {
    assert.deepEqual(plain(fn('lbOffcutsBack')()), [{ code: 'Code assigned on approval',
      lines: ['Black Galaxy · 2 cm', '95.5 × 41', 'from BG-L0001 #2 · ORD-2026-0009'], blank: 'Rack: ___________' }]);
    page.context.STOCK = { status: 'none', data: null };
    assert.deepEqual(plain(fn('lbOffcutsBack')()), []);
  } finally {
    delete page.context.apPredictedOffcuts;
  }
  // The material label.
  stock();
  assert.deepEqual(plain(fn('lbMaterial')(page.context.STOCK.data.materials[0])),
    { code: page.context.STOCK.data.materials[0].code, lines: ['Black Galaxy', 'Granite · 2 cm'], blank: 'material' });
});

/** The pages of a sheet: for each table, its rows as counts of [labels, empty cells]. */
function pagesOf(html) {
  return [...html.matchAll(/<table class="lbtab">(.*?)<\/table>/g)].map(([, t]) =>
    [...t.matchAll(/<tr>(.*?)<\/tr>/g)].map(([, r]) => [(r.match(/<td class="lbcell"><div class="lb">/g) || []).length,
      (r.match(/<td class="lbcell"><\/td>/g) || []).length]));
}

test('each A4 page is one table of its own labels, the last row padded; the roll has one page per label', () => {
  project();
  const many = (n) => Array.from({ length: n }, (_, i) => ({ code: 'BG-L' + String(i + 1).padStart(4, '0'), lines: ['x'] }));
  const full = (rows, cols) => Array.from({ length: rows }, () => [cols, 0]);
  const cases = [
    ['a4_12', 13, [full(4, 3), [[1, 2]]]],
    ['a4_12', 12, [full(4, 3)]],
    ['a4_8', 9, [full(4, 2), [[1, 1]]]],
    ['a4_24', 25, [full(8, 3), [[1, 2]]]],
    ['a4_50x30', 28, [full(9, 3), [[1, 2]]]],
    ['a4_50x30', 5, [[[3, 0], [2, 1]]]],
  ];
  for (const [layout, n, want] of cases) {
    const html = fn('lbHtml')(many(n), layout);
    assert.deepEqual(pagesOf(html), want, `${n} on ${layout}`);
    assert.equal((html.match(/<div class="lbpg">/g) || []).length, want.length);
    assert.equal((html.match(/<style>/g) || []).length, 1, 'one style element');
  }
  const grid = fn('LB_GRID');
  assert.deepEqual(Object.keys(grid).map((k) => [k, grid[k].cols * grid[k].w, grid[k].rows * grid[k].h]),
    [['a4_8', 198, 268], ['a4_12', 198, 268], ['a4_24', 198, 264], ['a4_50x30', 150, 270]]);
  const roll = fn('lbHtml')(many(3), 'thermal');
  assert.equal(roll.includes('<table'), false);
  assert.equal((roll.match(/<div class="lb">/g) || []).length, 3);
  assert.match(roll, /@page\{size:50mm 30mm;margin:0\}/);
});

test('what each layout keeps of a label, and every text escaped without a style attribute', () => {
  project();
  const lab = { code: 'WS-77-001', lines: ['one', '', 'two', 'three', 'four', 'five', 'six'], blank: 'Rack: <R3>' };
  const cases = [
    // layout, lines kept, QR size (mm) or none, Code 128 height (mm)
    ['a4_8', ['one', 'two', 'three', 'four', 'five'], 20, 11],
    ['a4_12', ['one', 'two', 'three', 'four', 'five'], 20, 11],
    ['a4_24', ['one', 'two', 'three'], 13, 7],
    ['a4_50x30', ['one', 'two'], null, 6],
    ['thermal', ['one', 'two'], null, 6],
  ];
  for (const [layout, lines, qr, bar] of cases) {
    const html = fn('lbHtml')([lab], layout);
    assert.deepEqual([...html.matchAll(/<div class="lbln">(.*?)<\/div>/g)].map((m) => m[1]), lines, layout);
    const svgs = [...html.matchAll(/<svg [^>]*width="([\d.]+)mm" height="([\d.]+)mm"/g)].map((m) => [Number(m[1]), Number(m[2])]);
    assert.deepEqual(svgs.map((s) => s[1]), qr ? [qr, bar] : [bar], layout + ': symbols');
    assert.match(html, /<div class="lbblank">Rack: &lt;R3&gt;<\/div>/);
    assert.equal(/\sstyle=/.test(html), false, layout + ': no style attribute');
  }
  // Codes a reader cannot take print as text only, escaped.
  for (const code of ['<b>1', 'ws-77-001', 'AB', '-AB1', 'AB C', 'بلوك-1']) {
    const html = fn('lbHtml')([{ code, lines: [] }], 'a4_12');
    assert.equal(html.includes('<svg'), false, code);
    assert.ok(html.includes('<span dir="ltr">' + code.replace('<', '&lt;').replace('>', '&gt;') + '</span>'), code);
  }
});
