// Slabs screen and the defect editor, on the built page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, until, STANDALONE_URL } from '../../lib/browser.mjs';

let browser, page;
// Native boxes: every question shown; the answers the next confirm and prompt get.
let asked = [];
let confirmAnswer = true;
let promptAnswer = null;

before(async () => {
  browser = await launch();
  page = await openPage(browser, STANDALONE_URL);
  page.on('dialog', async (d) => {
    asked.push({ type: d.type(), message: d.message(), value: d.defaultValue() });
    if (d.type() === 'confirm') await (confirmAnswer ? d.accept() : d.dismiss());
    else if (d.type() === 'prompt' && promptAnswer !== null) await d.accept(promptAnswer);
    else await d.dismiss();
  });
});
after(async () => { await browser.close(); });

/** A fresh project whose first slab type is `sheet`, the slabs tab drawn. */
async function fresh(sheet = {}, { lang = 'en', unit } = {}) {
  asked = [];
  confirmAnswer = true;
  promptAnswer = null;
  await page.evaluate(({ sheet, lang, unit }) => {
    modalClose();
    S = freshState();
    S.lang = lang;
    if (unit) S.settings.unit = unit;
    Object.assign(S.sheets[0], sheet);
    renderAll();
    showTab('sheets');
  }, { sheet, lang, unit });
}

const openEditor = (no = 1) => page.evaluate((no) => drawDefect(S.sheets[0], no), no);
const editorOpen = () => page.evaluate(() => !!document.querySelector('#modal:not(.hide) .defed'));
const defects = () => page.evaluate(() => S.sheets[0].defects);

/** The centre of cell (r, c) in page pixels. */
async function cellPoint(r, c) {
  return page.evaluate(([r, c]) => {
    const svg = document.getElementById('gsvg');
    const vb = svg.viewBox.baseVal;
    const b = svg.getBoundingClientRect();
    const G = 5 * UF();
    return { x: b.left + ((c + 0.5) * G - vb.x) / vb.width * b.width, y: b.top + ((r + 0.5) * G - vb.y) / vb.height * b.height };
  }, [r, c]);
}

/** Sends pointer events of one kind to the drawing: [type, id, r, c] each. */
async function pointers(kind, steps) {
  for (const [type, id, r, c] of steps) {
    const p = await cellPoint(r, c);
    await page.evaluate(({ type, id, kind, p }) => {
      document.getElementById('gsvg').dispatchEvent(new PointerEvent(type, {
        pointerId: id, pointerType: kind, clientX: p.x, clientY: p.y, button: 0, buttons: type === 'pointerup' ? 0 : 1,
        bubbles: true, cancelable: true, isPrimary: id === 1,
      }));
    }, { type, id, kind, p });
  }
}

const selected = () => page.evaluate(() => {
  const cells = [...document.querySelectorAll('#gregs rect')].length;
  return { regions: cells, info: document.getElementById('ginfo').textContent };
});

test('the editor grid has 5 cm cells with a narrower last column and row', async () => {
  const cases = [
    { w: 332, h: 161, unit: 'سم', cols: 67, rows: 33, narrow: true, lastW: 2, lastH: 1 },
    { w: 330, h: 160, unit: 'سم', cols: 66, rows: 32, narrow: false, lastW: 5, lastH: 5 },
    { w: 3320, h: 1610, unit: 'مم', cols: 67, rows: 33, narrow: true, lastW: 20, lastH: 10 },
  ];
  for (const c of cases) {
    await fresh({ w: c.w, h: c.h }, { unit: c.unit });
    const g = await page.evaluate(({ w, h }) => {
      const g = defGrid(w, h);
      return { cols: g.cols, rows: g.rows, narrow: g.narrow, lastW: g.cw(g.cols - 1), lastH: g.ch(g.rows - 1) };
    }, c);
    assert.deepEqual(g, { cols: c.cols, rows: c.rows, narrow: c.narrow, lastW: c.lastW, lastH: c.lastH }, `${c.w} × ${c.h} ${c.unit}`);
    await openEditor();
    const hint = await page.evaluate(() => document.querySelector('.defed .note').textContent);
    assert.equal(hint.includes('Edge squares are smaller'), c.narrow);
    assert.ok(hint.includes(c.unit === 'مم' ? '50 mm' : '5 cm'));
  }
});

test('rectsFromSel merges only runs of exactly the same columns', async () => {
  await fresh();
  const cases = [
    // An L: two cells on row 0, one under the first: two rectangles.
    { sel: ['0,0', '0,1', '1,0'], want: [{ x: 0, y: 0, w: 10, h: 5 }, { x: 0, y: 5, w: 5, h: 5 }] },
    // A 2 × 2 block: one rectangle.
    { sel: ['0,2', '0,3', '1,2', '1,3'], want: [{ x: 10, y: 0, w: 10, h: 10 }] },
    // Two stretches on one row: two rectangles, left to right.
    { sel: ['3,0', '3,2'], want: [{ x: 0, y: 15, w: 5, h: 5 }, { x: 10, y: 15, w: 5, h: 5 }] },
    // The narrow last column of a 332 cm slab ends at the slab edge.
    { sel: ['0,65', '0,66'], want: [{ x: 325, y: 0, w: 7, h: 5 }] },
  ];
  for (const c of cases) {
    const got = await page.evaluate((sel) => {
      const g = defGrid(332, 161);
      return rectsFromSel(sel, g.cols, g.rows, g.cx, g.cy, g.cw, g.ch);
    }, c.sel);
    assert.deepEqual(got, c.want, c.sel.join(' '));
  }
});

test('reopened defects: whole cells open as cells, others stay exact and survive Apply unchanged', async () => {
  const stored = [
    { slabNo: 1, x: 5, y: 0, w: 10, h: 5 },
    { slabNo: 1, x: 3, y: 3, w: 7, h: 7 },
    { slabNo: 2, x: 0, y: 0, w: 20, h: 20 },
  ];
  await fresh({ w: 330, h: 160, qty: 3, defects: stored });
  const split = await page.evaluate(() => {
    const s = defSplit(defGrid(330, 160), S.sheets[0].defects.filter((d) => d.slabNo === 1));
    return { sel: [...s.sel].sort(), exact: s.exact };
  });
  assert.deepEqual(split, { sel: ['0,1', '0,2'], exact: [{ x: 3, y: 3, w: 7, h: 7 }] });
  await openEditor(1);
  assert.match((await selected()).info, /#1 x=5 y=0 \(10×5\).*#2 x=3 y=3 \(7×7\) · by numbers/);
  await page.click('#gOk');
  assert.equal(await editorOpen(), false);
  assert.deepEqual(await defects(), [stored[2], stored[0], stored[1]]);
});

test('a mouse stroke marks an L of cells, stored as two rectangles on that slab only', async () => {
  await fresh({ w: 330, h: 160, qty: 2, defects: [{ slabNo: 2, x: 0, y: 0, w: 5, h: 5 }] });
  await openEditor(1);
  for (const [r, c] of [[0, 0], [0, 1], [1, 1]]) {
    const p = await cellPoint(r, c);
    if (r === 0 && c === 0) {
      await page.mouse.move(p.x, p.y);
      await page.mouse.down();
    } else await page.mouse.move(p.x, p.y, { steps: 4 });
  }
  await page.mouse.up();
  // A stroke starting on a marked cell clears.
  const p = await cellPoint(1, 1);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.mouse.up();
  await page.click('#gOk');
  assert.deepEqual(await defects(), [
    { slabNo: 2, x: 0, y: 0, w: 5, h: 5 },
    { slabNo: 1, x: 0, y: 0, w: 10, h: 5 },
  ]);
  const row = await page.evaluate(() => [...document.querySelectorAll('#st tr.defrow td:first-child')].map((td) => td.textContent.trim()));
  assert.deepEqual(row, [
    '↳ Slab no. 1 — 1 defect areas · 0.005 m² (10×5)',
    '↳ Slab no. 2 — 1 defect areas · 0.003 m² (5×5)',
  ]);
});

test('touch: a tap marks one cell, a tap on it clears it, a second finger undoes the stroke', async () => {
  await fresh({ w: 330, h: 160 });
  await openEditor(1);
  await pointers('touch', [['pointerdown', 1, 2, 2], ['pointerup', 1, 2, 2]]);
  assert.equal((await selected()).regions, 1, 'the tap marked a cell');
  await pointers('touch', [['pointerdown', 1, 2, 2], ['pointerup', 1, 2, 2]]);
  assert.equal((await selected()).regions, 0, 'the second tap cleared it');
  // A drag over three cells, then a second finger: the three cells go again.
  await pointers('touch', [['pointerdown', 1, 4, 0], ['pointermove', 1, 4, 1], ['pointermove', 1, 4, 2]]);
  assert.match((await selected()).info, /\(15×5\)/);
  await pointers('touch', [['pointerdown', 2, 8, 8], ['pointermove', 2, 9, 12]]);
  assert.equal((await selected()).regions, 0, 'the second finger removed the stroke');
  await pointers('touch', [['pointerup', 2, 9, 12], ['pointermove', 1, 4, 6], ['pointerup', 1, 4, 6]]);
  assert.equal((await selected()).regions, 0, 'the finger left after a pinch marks nothing');
  assert.ok(await page.evaluate(() => parseFloat(document.getElementById('gzval').textContent) > 100), 'the pinch zoomed in');
});

test('defects by numbers accept Arabic-Indic and Persian digits and refuse regions off the slab', async () => {
  await fresh({ w: 100, h: 50 });
  await openEditor(1);
  const add = async (x, y, w, h) => {
    for (const [id, v] of [['#gnx', x], ['#gny', y], ['#gnw', w], ['#gnh', h]]) await page.fill(id, v);
    await page.press('#gnh', 'Enter');
    return page.evaluate(() => ({ err: document.getElementById('gerr').classList.contains('hide') ? '' : document.getElementById('gerr').textContent }));
  };
  assert.deepEqual(await add('١٢٫٥', '۳', '10', '5'), { err: '' });
  const bad = [['95', '0', '6', '5'], ['0', '0', '0', '5'], ['-1', '0', '5', '5'], ['', '0', '5', '5'], ['abc', '0', '5', '5']];
  for (const b of bad) {
    const r = await add(...b);
    assert.equal(r.err, 'The defect is outside the slab or has zero size — check the numbers (slab 100 × 50 cm).', b.join(' '));
  }
  assert.deepEqual(await add('90', '45', '10', '5'), { err: '' }, 'a region touching both far edges fits');
  await page.click('#gOk');
  assert.deepEqual(await defects(), [{ slabNo: 1, x: 12.5, y: 3, w: 10, h: 5 }, { slabNo: 1, x: 90, y: 45, w: 10, h: 5 }]);
});

test('Apply asks above 40 % coverage; no keeps the editor open', async () => {
  const cases = [
    { across: '41', asks: true, answer: false, stored: 0 },
    { across: '41', asks: true, answer: true, stored: 1 },
    { across: '40', asks: false, answer: true, stored: 1 },
  ];
  for (const c of cases) {
    await fresh({ w: 100, h: 100 });
    confirmAnswer = c.answer;
    await openEditor(1);
    for (const [id, v] of [['#gnx', '0'], ['#gny', '0'], ['#gnw', c.across], ['#gnh', '100']]) await page.fill(id, v);
    await page.click('[data-g=numAdd]');
    await page.click('#gOk');
    // Applied, or asked first.
    await until(async () => asked.length > 0 || !(await editorOpen()), 'the editor closed or a question');
    assert.equal(asked.length, c.asks ? 1 : 0, `${c.across} % asks`);
    if (c.asks) assert.equal(asked[0].message, 'The marked defects cover 41% of the slab, leaving very little of it.\n\nIs that intended?');
    assert.equal(await editorOpen(), c.stored === 0);
    assert.equal((await defects()).length, c.stored);
  }
});

test('"Slab with defect" proposes the first clean slab and clamps the answer', async () => {
  const cases = [
    { qty: 3, on: [1, 2, 3], proposal: '3', answer: '2', opens: 2 },
    { qty: 3, on: [1], proposal: '2', answer: '9', opens: 3 },
    { qty: 4, on: [], proposal: '1', answer: 'x', opens: 1 },
  ];
  for (const c of cases) {
    await fresh({ w: 330, h: 160, qty: c.qty, defects: c.on.map((n) => ({ slabNo: n, x: 100, y: 100, w: 7, h: 7 })) });
    promptAnswer = c.answer;
    await page.click('#st [data-action=defect]');
    await page.waitForSelector('#modal:not(.hide) .defed');
    assert.equal(asked[0].message, `Which slab in this type has the defect (1–${c.qty}):`);
    assert.equal(asked[0].value, c.proposal);
    assert.match(await page.textContent('.defed h3'), new RegExp(`slab #${c.opens} —`));
  }
  await fresh({ w: '', h: 160 });
  await page.click('#st [data-action=defect]');
  await until(() => asked.length > 0, 'the message');
  assert.equal(asked[0].message, 'Enter the slab size first. [CT-04]');
  assert.equal(await editorOpen(), false);
});

test('the table edits the type in place and the summary counts available slabs', async () => {
  await fresh({ w: 330, h: 160, qty: 30 });
  await page.click('[data-action=addSheet]');
  const added = await page.evaluate(() => S.sheets[1]);
  assert.deepEqual({ w: added.w, h: added.h, qty: added.qty, enabled: added.enabled, defects: added.defects },
    { w: 330, h: 160, qty: 1, enabled: true, defects: [] });
  await page.fill('#st tr[data-id]:nth-child(2) [data-k=w]', '300');
  assert.equal(await page.evaluate(() => S.sheets[1].label), '300×160');
  await page.fill('#st tr[data-id]:nth-child(2) [data-k=qty]', '0');
  await page.evaluate(() => renderSheets());
  assert.match(await page.textContent('#v-sheets .sum'), /^30 slabs available · 158\.40 m²$/);
  assert.match(await page.textContent('#v-sheets .warn'), /^1 slab types have a valid size but a zero or blank count/);
  await page.uncheck('#st tr[data-id]:nth-child(1) [data-k=enabled]');
  assert.equal(await page.evaluate(() => S.sheets[0].enabled), false);
  await page.click('#st tr[data-id]:nth-child(2) [data-action=delType]');
  assert.equal(await page.evaluate(() => S.sheets.length), 1);
  assert.deepEqual(page.errors, []);
});

test('zoom steps, Fit width and Ctrl+wheel keep the point under the pointer', async () => {
  await fresh({ w: 330, h: 160 });
  await openEditor(1);
  const z = () => page.textContent('#gzval');
  await page.click('[data-g=zoomIn]');
  assert.equal(await z(), '150%');
  await page.click('[data-g=zoomIn]');
  await page.click('[data-g=zoomIn]');
  assert.equal(await z(), '300%');
  await page.click('[data-g=zoomOut]');
  assert.equal(await z(), '200%');
  await page.click('[data-g=zoomReset]');
  assert.equal(await z(), '100%');
  // From 200 % the frame scrolls both ways, so the anchor can hold in x and y.
  await page.click('[data-g=zoomIn]');
  await page.click('[data-g=zoomIn]');
  await page.evaluate(() => { const v = document.getElementById('gview'); v.scrollLeft = 300; v.scrollTop = 100; });
  const p = await cellPoint(12, 30);
  await page.mouse.move(p.x, p.y);
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, -100);
  await page.keyboard.up('Control');
  assert.equal(await z(), '250%');
  const after = await cellPoint(12, 30);
  assert.ok(Math.abs(after.x - p.x) < 2 && Math.abs(after.y - p.y) < 2, 'the cell stayed under the pointer');
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, 100);
  await page.keyboard.up('Control');
  assert.equal(await z(), '200%');
});
