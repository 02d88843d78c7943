import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, notWhole, STANDALONE_URL } from '../../lib/browser.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openPage(browser, STANDALONE_URL);
});
after(async () => { await browser.close(); });

/** A fresh English project whose first row is `row`, the pieces tab drawn. */
async function fresh(row, unit) {
  await page.evaluate(({ row, unit }) => {
    modalClose();
    S = freshState();
    S.lang = 'en';
    if (unit) S.settings.unit = unit;
    Object.assign(S.pieces[0], row);
    HO.open = null;
    RESULT = null;
    renderAll();
  }, { row, unit });
}

const FIRST = '#pt tbody tr[data-id]:first-child';
const HOLE = 'tr.horow tr[data-hi="0"]';
const holes = () => page.evaluate(() => S.pieces[0].holes);

// In the page: the placement of row `r` (a single piece) at x, y, turned or not.
const PLACE = `(r, rot, x = 0, y = 0) => ({
  unit: { id: r.id + '#0', typeKey: r.id, kind: 'single', w: +r.w, h: +r.h,
    members: [{ uid: r.id + '#0', srcId: r.id, w: +r.w, h: +r.h, holes: r.holes || [] }] },
  x, y, w: rot ? +r.h : +r.w, h: rot ? +r.w : +r.h, rot })`;

test('the screen accepts exactly the holes the engine packs', async () => {
  await fresh({});
  const rect = (w, h, fromLeft, fromBack, center = false) => ({ shape: 'rect', w, h, fromLeft, fromBack, center });
  const circle = (d, fromLeft, fromBack) => ({ shape: 'circle', d, fromLeft, fromBack, center: false });
  // [piece length, piece width, hole, valid]
  const cases = [
    [50, 60, rect(60, 40, 5, 5), false],
    [200, 60, rect(60, 40, 5, 5), true],
    [200, 60, rect(60, 40, 999, 5, true), true],
    [200, 60, rect(60, 40, 140, 20), true],
    [200, 60, rect(60, 40, 140.0000001, 20), false],
    [200, 60, rect(60, 40, 5, 20.0000001), false],
    [200, 60, rect(60, 40, -1, 5), false],
    [200, 60, rect(220, 10, 0, 5, true), false],
    [200, 60, rect(0, 40, 5, 5), false],
    [200, 60, circle(10, 0, 50), true],
    [200, 60, circle(10, 0, 55), false],
    [200, 60, circle(0, 5, 5), false],
  ];
  const got = await page.evaluate(({ cases, PLACE }) => {
    const place = eval(PLACE);
    return cases.map(([w, h, ho]) => {
      const row = { id: 'p', w, h, holes: [ho] };
      return [hoValid(ho, w, h), holeRects(place(row, false)).length === 1];
    });
  }, { cases, PLACE });
  cases.forEach(([w, h, ho, want], i) => {
    assert.deepEqual(got[i], [want, want], `${JSON.stringify(ho)} in ${w}×${h}: screen, engine`);
  });
});

test('a hole that leaves its piece turns its row red and is not counted on the button', async () => {
  await fresh({ w: '50', h: '60', qty: '1' });
  const btn = `${FIRST} [data-ho]`;
  assert.equal(await page.textContent(btn), 'Holes');
  await page.click(btn);
  assert.equal(await page.textContent('tr.horow .note:last-child'), 'No holes.');
  await page.click('tr.horow [data-ho="add"]');
  assert.deepEqual(await holes(), [{ shape: 'rect', w: 60, h: 40, center: false, fromLeft: 5, fromBack: 5 }]);
  assert.equal(await page.getAttribute(HOLE, 'class'), 'defrow');
  assert.match(await page.textContent(HOLE), /Hole extends outside the piece/);
  assert.equal(await page.textContent(btn), 'Holes');
  assert.match(await page.getAttribute(btn, 'class'), /\bg\b/);

  await page.fill(`${HOLE} [data-hk="w"]`, '40');
  await page.press(`${HOLE} [data-hk="w"]`, 'Tab');
  await page.waitForFunction(() => S.pieces[0].holes[0].w === 40 && !document.querySelector('tr.horow .defrow'));
  assert.equal(await page.textContent(btn), 'Holes 1');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('data-hk')), 'h', 'Tab still lands in the next field');
  assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('bvpro_v1')).pieces[0].holes[0].w), 40);

  await page.click(`${HOLE} [data-ho="del"]`);
  assert.deepEqual(await holes(), []);
  await page.click('tr.horow [data-ho="close"]');
  assert.equal(await page.$('tr.horow'), null);
});

test('a centred hole starts in the middle and keeps its typed start from the left', async () => {
  await fresh({ w: '200', h: '60', qty: '1', holes: [{ shape: 'rect', w: 60, h: 40, fromLeft: 5, fromBack: 5, center: false }] });
  await page.click(`${FIRST} [data-ho]`);
  await page.check(`${HOLE} [data-hk="center"]`);
  await page.waitForFunction(() => document.querySelector('tr.horow [data-hk="fromLeft"]').disabled);
  assert.equal(await page.inputValue(`${HOLE} [data-hk="fromLeft"]`), '5');
  assert.deepEqual(await page.evaluate(() => hoStart(S.pieces[0].holes[0], 200)), [70, 5]);
});

test('a rectangle turned into a circle takes its length as diameter, or 10 per cm without one', async () => {
  const cases = [
    [{ shape: 'rect', w: 60, h: 40, fromLeft: 5, fromBack: 5 }, 'سم', 60],
    [{ shape: 'rect', w: 0, h: 40, fromLeft: 5, fromBack: 5 }, 'سم', 10],
    [{ shape: 'rect', w: 0, h: 0, fromLeft: 5, fromBack: 5 }, 'مم', 100],
    [{ shape: 'rect', w: 60, h: 40, d: 25, fromLeft: 5, fromBack: 5 }, 'سم', 25],
  ];
  for (const [ho, unit, d] of cases) {
    await fresh({ w: '2000', h: '600', qty: '1', holes: [ho] }, unit);
    await page.click(`${FIRST} [data-ho]`);
    await page.selectOption(`${HOLE} [data-hk="shape"]`, 'circle');
    await page.waitForFunction(() => !!document.querySelector('tr.horow [data-hk="d"]'));
    assert.equal((await holes())[0].d, d, JSON.stringify(ho));
    assert.equal(await page.textContent(`${HOLE} td:nth-child(4)`), '—');
  }
  // A new hole in a millimetre project.
  await fresh({ w: '2000', h: '600', qty: '1' }, 'مم');
  await page.click(`${FIRST} [data-ho]`);
  await page.click('tr.horow [data-ho="add"]');
  assert.deepEqual(await holes(), [{ shape: 'rect', w: 600, h: 400, center: false, fromLeft: 50, fromBack: 50 }]);
});

test('the outlines of the holes are drawn dashed under the piece number, turned with the piece', async () => {
  await fresh({ w: '200', h: '60', qty: '1', holes: [{ shape: 'rect', w: 60, h: 40, fromLeft: 5, fromBack: 5 }, { shape: 'circle', d: 10, fromLeft: 150, fromBack: 20 }] });
  const out = await page.evaluate((PLACE) => {
    const place = eval(PLACE);
    const r = S.pieces[0];
    const piece = '<rect x="0" y="0"/><text>1</text><text>200×60</text>';
    return {
      flat: bvFilter('piece-svg', piece, place(r, false, 10, 10), 2, { ink: '#111111' }),
      turned: bvFilter('piece-svg', piece, place(r, true), 1, { bg: '#EEEEEE', ink: '#111111' }),
      none: bvFilter('piece-svg', '<rect/>', place(S.pieces[1], false), 1, {}),
      noText: bvFilter('piece-svg', '<rect/>', place(r, false), 1, {}),
    };
  }, PLACE);
  const look = (fill, s) => `fill="${fill}" fill-opacity="0.55" stroke="#111111" stroke-width="${s}" stroke-dasharray="${3 * s} ${2 * s}"`;
  assert.equal(out.flat, '<rect x="0" y="0"/>' +
    `<rect x="15" y="15" width="60" height="40" ${look('#FFFFFF', 2)}/>` +
    `<circle cx="165" cy="35" r="5" ${look('#FFFFFF', 2)}/>` + '<text>1</text><text>200×60</text>');
  assert.match(out.turned, new RegExp(`<rect x="15" y="5" width="40" height="60" ${look('#EEEEEE', 1)}/><circle cx="35" cy="155" r="5"`));
  assert.equal(out.none, '<rect/>');
  assert.match(out.noText, /^<rect\/><rect x="5"/);
});

test('a piece\'s caption stands beside its holes, never in a sink, turned or not', async () => {
  const sink = (extra) => Object.assign({ shape: 'rect', w: 60, h: 40, fromLeft: 5, fromBack: 10 }, extra);
  const cases = [
    ['a centred sink', [sink({ center: true })]],
    ['a sink at the left', [sink({})]],
    ['a sink and a hob', [sink({ fromLeft: 20 }), sink({ fromLeft: 110, w: 50 })]],
    ['a round hole in the middle', [{ shape: 'circle', d: 40, center: true, fromBack: 10 }]],
  ];
  for (const [name, hs] of cases) {
    await fresh({ w: '200', h: '60', qty: '1', holes: hs });
    for (const rot of [false, true]) {
      const got = await page.evaluate(({ PLACE, rot }) => {
        const p = eval(PLACE)(S.pieces[0], rot, 10, 10);
        const svg = new DOMParser().parseFromString('<svg xmlns="http://www.w3.org/2000/svg">' + pieceSVGBase(p, 1, svgTheme()) + '</svg>', 'image/svg+xml');
        const texts = [...svg.querySelectorAll('text')].map((el) => {
          const f = +el.getAttribute('font-size');
          const half = (0.56 * f * el.textContent.length) / 2;
          return { x0: +el.getAttribute('x') - half, x1: +el.getAttribute('x') + half, y0: +el.getAttribute('y') - f / 2, y1: +el.getAttribute('y') + f / 2 };
        });
        return { texts, holes: holeRects(p) };
      }, { PLACE, rot });
      const where = name + (rot ? ', turned' : '');
      assert.equal(got.texts.length, 1, where);
      const [c] = got.texts;
      // Touching a hole's edge is beside it.
      const inside = got.holes.filter((h) => c.x0 < h.x + h.w - 0.5 && h.x + 0.5 < c.x1 && c.y0 < h.y + h.h - 0.5 && h.y + 0.5 < c.y1);
      assert.deepEqual(inside, [], where);
    }
  }
});

test('piece labels get a holes line, and the result shows one holes statistic however often it is drawn', async () => {
  await fresh({ w: '200', h: '60', qty: '1', holes: [{ shape: 'rect', w: 60, h: 40, fromLeft: 5, fromBack: 5 }, { shape: 'circle', d: 10, fromLeft: 150, fromBack: 20 }, { shape: 'rect', w: 60, h: 40, fromLeft: 190, fromBack: 5 }] });
  const got = await page.evaluate((PLACE) => {
    const place = eval(PLACE);
    const [a, b] = S.pieces;
    Object.assign(b, { w: '80', h: '40', qty: '1' });
    const labels = () => [{ code: 'X-001', lines: ['Size: 200 × 60'] }, { code: 'X-002', lines: ['Size: 80 × 40'] }];
    const step = BV_STEPS.get('result').get('holes');
    const before = bvFilter('labels:pieces', labels());
    // A defect at 30,30 lies inside the first hole of the piece placed at 10,10.
    RESULT = { layouts: [
      { sheet: { defects: [{ x: 30, y: 30, w: 5, h: 5 }] }, placements: [place(a, false, 10, 10), place(b, false, 0, 100)] },
      { sheet: { defects: [] }, placements: [place(a, true)] },
    ] };
    const after = bvFilter('labels:pieces', [...labels(), { code: 'X-003', lines: [] }]);
    $('v-result').innerHTML = '<div class="stats"><div class="stat"><b>3</b>Slabs used</div></div>';
    step();
    step();
    const stats = Array.from($('v-result').querySelectorAll('[data-stat="holes"]')).map((e) => e.textContent);
    RESULT = { error: 'E_X' };
    step();
    const afterError = $('v-result').querySelectorAll('[data-stat="holes"]').length;
    return { before, after, stats, afterError };
  }, PLACE);
  assert.deepEqual(got.before[0].lines, ['Size: 200 × 60'], 'without a result the list passes unchanged');
  assert.deepEqual(got.after.map((l) => l.lines), [
    ['Size: 200 × 60', 'holes: 60×40 · ⌀10'], ['Size: 80 × 40'], ['holes: 60×40 · ⌀10']]);
  assert.deepEqual(got.stats, ['4holes in this order · 1 piece over a defect inside its hole']);
  assert.equal(got.afterError, 0);
});

test('on a 390 px phone the holes editor shows every field whole, in both languages', async () => {
  const phone = await openPage(browser, STANDALONE_URL, { viewport: { width: 390, height: 844 } });
  for (const lang of ['en', 'ar']) {
    await phone.evaluate((lang) => {
      S = freshState();
      S.lang = lang;
      Object.assign(S.pieces[0], { w: '240', h: '62', qty: '1', holes: [
        { shape: 'rect', w: 60.5, h: 40.25, center: false, fromLeft: 125.5, fromBack: 10.75 },
        { shape: 'circle', d: 8, center: true, fromLeft: 5, fromBack: 20 }] });
      HO.open = S.pieces[0].id;
      renderAll();
    }, lang);
    assert.equal(await phone.locator('tr.horow input[data-hk]').count(), 9);
    assert.deepEqual(await notWhole(phone, 'tr.horow input, tr.horow select, tr.horow button'), [], lang);
  }
  await phone.context().close();
});
