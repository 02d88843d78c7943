// Pattern cards, the cut-order list, cut counts, zoom and the DXF and CSV
// exports in the page. Fixed layouts (the core's export fixture) show the
// drawing rules; one real run shows the card and the totals end to end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, until } from '../../lib/browser.mjs';
import { ROOT, BUILD } from '../../lib/page-core.mjs';
import { kitchen, piece, slab, openProject, optimize } from './lib.mjs';
import { partLefts } from '../../lib/reading-order.mjs';

const SHOTS = join(BUILD, 'shots');
const FIXTURE = JSON.parse(readFileSync(join(ROOT, 'core/export/fixtures/two-slabs.json'), 'utf8'));
let browser;
before(async () => { browser = await launch(); mkdirSync(SHOTS, { recursive: true }); });
after(async () => { await browser?.close(); });

// A result made of the fixture's slabs, drawn by the result screen.
async function showFixture(page, { mode = 'saw', defect = true } = {}) {
  await page.evaluate(({ fx, mode, defect }) => {
    S.settings.mode = mode;
    S.settings.minOffcutL = fx.minL;
    S.settings.minOffcutW = fx.minW;
    const layouts = JSON.parse(JSON.stringify(fx.layouts));
    if (defect) layouts[0].sheet.defects = [{ x: 240, y: 20, w: 10, h: 10 }];
    const st = calcSettings();
    RESULT = { layouts, unplaced: [], oversize: [], st, m: metricsOf({ layouts }, st), issues: [], comparedVariants: 1 };
    showTab('result');
  }, { fx: FIXTURE, mode, defect });
  await page.waitForSelector('#v-result .slab');
}

test('a storable offcut is captioned on its drawing as the offcut table writes it: longer side first, one decimal', async () => {
  const page = await openProject(browser, kitchen());
  await page.evaluate((fx) => {
    S.settings.minOffcutL = 50;
    S.settings.minOffcutW = 30;
    const layouts = JSON.parse(JSON.stringify(fx.layouts)).slice(0, 1);
    layouts[0].free = [{ x: 180, y: 5, w: 117.5, h: 140.5 }];
    const st = calcSettings();
    RESULT = { layouts, unplaced: [], oversize: [], st, m: metricsOf({ layouts }, st), issues: [], comparedVariants: 1 };
    showTab('result');
  }, FIXTURE);
  const got = await until(() => page.evaluate(() => {
    const caption = [...document.querySelectorAll('#v-result .slab svg text')].find((el) => el.getAttribute('fill') === svgTheme().offT);
    const table = [...document.querySelectorAll('#v-result .box')].find((b) => b.querySelector('h3')?.textContent === T('storableOffcuts'));
    const row = table && table.querySelector('tbody tr');
    return caption && row ? { drawn: caption.textContent, listed: [...row.cells].slice(1, 3).map((c) => c.textContent) } : null;
  }), 'the drawing and the offcut table');
  assert.deepEqual(got, { drawn: '140.5×117.5', listed: ['140.5', '117.5'] });
  await page.context().close();
});

test('a card draws its pieces, offcuts, waste, defects and numbered cuts', async () => {
  const page = await openProject(browser, kitchen());
  await showFixture(page);
  const card = page.locator('#v-result .slab').first();
  const got = await card.evaluate((el) => {
    const plan = cutPlan(RESULT.layouts[0], num(S.settings.kerf), num(S.settings.trim));
    const texts = [...el.querySelectorAll('svg text')].map((t) => t.textContent);
    return {
      pieces: el.querySelectorAll('svg g.pc').length,
      polygons: [...el.querySelectorAll('svg g.pc polygon')].map((p) => p.getAttribute('points')),
      ellipses: el.querySelectorAll('svg g.pc ellipse').length,
      offFill: [...el.querySelectorAll('svg > rect')].filter((r) => r.getAttribute('fill') === svgTheme().off).length,
      hatched: [...el.querySelectorAll('svg > rect')].filter((r) => /^url\(#/.test(r.getAttribute('fill'))).length,
      defects: el.querySelectorAll('svg g.df').length,
      cutLines: el.querySelectorAll('svg line.cut').length,
      badges: [...el.querySelectorAll('svg g.cutno text')].map((t) => +t.textContent),
      planCuts: plan.cuts.map((c) => ({ no: c.no, stage: c.stage })),
      texts,
      title: el.querySelector('.slabhead').textContent,
      stats: el.querySelector('.slabstats').textContent,
      legend: el.querySelector('.legend').textContent,
      stats0: cutStats(RESULT.layouts[0]),
      planLen: plan.cuts.reduce((t, c) => t + c.b - c.a, 0),
    };
  });
  assert.equal(got.pieces, 5);
  // The L 120 × 80 at (1, 1): its notch 40 × 30 cut out of the bottom right.
  assert.deepEqual(got.polygons, ['1,1 121,1 121,51 81,51 81,81 1,81']);
  assert.equal(got.ellipses, 1);
  assert.equal(got.offFill, 1, 'one usable offcut 298 × 64');
  assert.equal(got.hatched, 1, 'the 20 × 10 leftover is waste');
  assert.ok(got.texts.includes('298.0×64.0'), 'written as the offcut table writes it');
  assert.ok(!got.texts.includes('20×10'), 'a 20 × 10 leftover gets no label');
  assert.equal(got.defects, 1);
  assert.ok(got.planCuts.length > 0);
  assert.equal(got.cutLines, got.planCuts.length);
  assert.deepEqual(got.badges, got.planCuts.filter((c) => c.stage !== 0).map((c) => c.no));
  assert.deepEqual(got.stats0, { n: got.planCuts.length, len: got.planLen });
  assert.match(got.title, /^Pattern 1\/2 — Size 300×150 · in stock 1 · 1 defects/);
  assert.ok(got.stats.includes('Parts 5') && got.stats.includes('Number of cuts ' + got.planCuts.length), got.stats);
  assert.ok(got.legend.includes('Kitchen L × 1') && got.legend.includes('Usable offcut') && got.legend.includes('Defect'), got.legend);
  assert.deepEqual(page.errors, []);
});

test('a turned L has its notch at the bottom left; a vein block gets its outline and vein line', async () => {
  const page = await openProject(browser, kitchen());
  await showFixture(page);
  const got = await page.locator('#v-result .slab').nth(1).evaluate((el) => ({
    polygons: [...el.querySelectorAll('svg g.pc polygon')].map((p) => p.getAttribute('points')),
    block: [...el.querySelectorAll('svg g.pc')][0].querySelectorAll('rect').length,
    vein: [...el.querySelectorAll('svg g.pc line')].map((l) => [l.getAttribute('y1'), l.getAttribute('y2')]),
  }));
  // Turned 100 × 60 with notch 30 × 20 at (100, 1): 60 × 100 on the slab, notch 20 × 30.
  assert.deepEqual(got.polygons, ['100,1 160,1 160,101 120,101 120,71 100,71']);
  assert.equal(got.block, 4, 'three pieces and the block outline');
  // Turned block whose length edges carry the vein: the line runs across, through the middle.
  assert.deepEqual(got.vein, [['26', '26']]);
});

test('waterjet: no cut lines or badges, and the card counts the recorded cuts', async () => {
  const page = await openProject(browser, kitchen());
  await showFixture(page, { mode: 'jet' });
  const got = await page.evaluate(() => {
    const L = RESULT.layouts[0];
    L.cuts = [{ x1: 0, y1: 82, x2: 300, y2: 82 }, { x1: 122, y1: 0, x2: 122, y2: 82 }];
    $('v-result').innerHTML = slabHTML(L, 0, [1]);
    return { lines: document.querySelectorAll('#v-result line.cut, #v-result g.cutno').length, stats: cutStats(L),
      plans: document.querySelectorAll('#v-result details.cutplan').length, text: $('v-result').textContent };
  });
  assert.equal(got.lines, 0);
  assert.equal(got.plans, 0);
  assert.deepEqual(got.stats, { n: 2, len: 382 });
  assert.ok(got.text.includes('Cut length 3.8 m'), got.text);
});

test('a kerf clash is told in the title and the cuts of the kerf-0 plan are still numbered', async () => {
  const page = await openProject(browser, kitchen());
  const got = await page.evaluate(() => {
    const unit = (id, w, h) => ({ id: id + '#0', typeKey: id, kind: 'single', w, h,
      members: [{ uid: id + '#0', srcId: id, label: id, w, h, shape: 'rect', holes: [], group: '', ox: 0, oy: 0 }] });
    const L = { sheet: { id: 's#1', typeId: 's', no: 1, label: 'S', w: 300, h: 150, defects: [] },
      placements: [{ unit: unit('a', 100, 148), x: 1, y: 1, w: 100, h: 148, rot: false },
        { unit: unit('b', 100, 148), x: 101, y: 1, w: 100, h: 148, rot: false }], free: [], cuts: [] };
    $('v-result').innerHTML = slabHTML(L, 0, [1]);
    return { title: document.querySelector('#v-result .slabhead').textContent, badges: document.querySelectorAll('#v-result g.cutno').length,
      summary: document.querySelector('#v-result details.cutplan summary').textContent };
  });
  assert.ok(got.title.includes('Two pieces touch with no room for the blade — one will lose the kerf'), got.title);
  assert.ok(got.badges > 0);
  assert.match(got.summary, /^Cut order · \d+ cuts — Two pieces touch/);
});

test('the cut-order list: grouped by stage, lengths in the unit, closed on screen, printed only when asked', async () => {
  const page = await openProject(browser, kitchen());
  await showFixture(page);
  const list = await page.evaluate(() => {
    const d = document.querySelector('#v-result details.cutplan');
    return { open: d.open, heads: [...d.querySelectorAll('h4')].map((h) => h.textContent), first: d.querySelector('li').textContent,
      noprint: d.classList.contains('noprint') };
  });
  assert.equal(list.open, false);
  assert.equal(list.heads[0], 'Trim the slab edges');
  assert.ok(list.heads.includes('Through cuts, from edge to edge of the slab'), list.heads.join(' | '));
  // Trim 1 on a 300 × 150 slab: the first edge cut runs along at 1 from the top over the whole length.
  assert.equal(list.first, '1 · along · 1 cm from the top · length 300 cm');
  assert.equal(list.noprint, true);

  for (const [hide, shown] of [[true, 0], [false, 2]]) {
    await page.evaluate((h) => { S.settings.hidePlanPrint = h; renderResult(); }, hide);
    await page.emulateMedia({ media: 'print' });
    await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
    const got = await page.evaluate(() => [...document.querySelectorAll('#v-result details.cutplan')]
      .filter((d) => d.open && getComputedStyle(d).display !== 'none').length);
    assert.equal(got, shown, 'hidePlanPrint ' + hide);
    await page.emulateMedia({ media: 'screen' });
  }
});

test('zoom: steps, limits, reset and Ctrl with the wheel', async () => {
  const page = await openProject(browser, kitchen());
  await showFixture(page);
  const wrap = page.locator('#v-result .sheetwrap').first();
  const z = () => wrap.evaluate((w) => ({ z: +w.getAttribute('data-z'), val: w.querySelector('.zval').textContent,
    width: w.querySelector('svg.sheet').style.width, zoomed: w.querySelector('.sheetview').classList.contains('zoomed') }));
  const seen = [];
  for (let i = 0; i < 5; i++) {
    await wrap.locator('[data-zoom="in"]').click();
    seen.push((await z()).z);
  }
  assert.deepEqual(seen, [1.25, 1.5, 1.75, 2, 2.5]);
  assert.deepEqual(await z(), { z: 2.5, val: '250%', width: '250%', zoomed: true });
  await wrap.locator('[data-zoom="out"]').click();
  assert.equal((await z()).z, 2);
  await wrap.locator('[data-zoom="out"]').click();
  assert.equal((await z()).z, 1.75);
  for (let i = 0; i < 12; i++) await wrap.locator('[data-zoom="in"]').click();
  assert.equal((await z()).z, 6);
  await wrap.locator('[data-zoom="fit"]').click();
  assert.deepEqual(await z(), { z: 1, val: '100%', width: '100%', zoomed: false });
  // The other card keeps its own zoom.
  assert.equal(await page.locator('#v-result .sheetwrap').nth(1).getAttribute('data-z'), '1');

  const scrolled = await page.evaluate(() => {
    const view = document.querySelector('#v-result .sheetview');
    const ev = new WheelEvent('wheel', { deltaY: -100, ctrlKey: true, bubbles: true, cancelable: true });
    view.querySelector('svg.sheet').dispatchEvent(ev);
    return ev.defaultPrevented;
  });
  assert.equal(scrolled, true, 'the page does not scroll');
  assert.equal((await z()).z, 1.25);
});

test('a real run: card totals are the result totals, drawn in English and Arabic', async () => {
  for (const lang of ['en', 'ar']) {
    const page = await openProject(browser, kitchen({
      lang,
      pieces: [piece('pL', 120, 80, 1, { label: 'Kitchen L', shape: 'L', notchW: '40', notchH: '30', note: 'Worktop by the window' }),
        piece('pS', 30, 20, 2, { label: 'Sill' }), piece('pC', 60, 60, 1, { label: 'Table', shape: 'circle' }),
        piece('pA', 50, 30, 1, { label: 'Splash A', group: 'V1' }), piece('pB', 50, 30, 1, { label: 'Splash B', group: 'V1' }),
        piece('pH', 80, 50, 1, { label: 'Vanity', holes: [{ shape: 'rect', w: 30, h: 20, fromLeft: 10, fromBack: 10 }] })],
      sheets: [slab('s1', 300, 150, 2, { defects: [{ slabNo: 1, x: 250, y: 100, w: 15, h: 10 }] })],
    }));
    await optimize(page);
    await page.waitForSelector('#v-result .slab');
    const got = await page.evaluate(() => {
      const t = cutTotals(RESULT);
      const sum = RESULT.layouts.map(cutStats).reduce((a, c) => ({ n: a.n + c.n, len: a.len + c.len }), { n: 0, len: 0 });
      return { t, sum, cards: document.querySelectorAll('#v-result .slab').length, stats: document.querySelector('#v-result .stats').textContent };
    });
    assert.deepEqual(got.t, got.sum);
    assert.ok(got.t.n > 0);
    assert.ok(got.stats.includes(String(got.t.n)), got.stats);
    await page.evaluate(() => document.querySelectorAll('details.cutplan').forEach((d) => { d.open = true; }));
    await page.locator('#v-result .slab').first().screenshot({ path: join(SHOTS, 'pattern-' + lang + '.png') });
    assert.deepEqual(page.errors, []);
  }
});

test('DXF and CSV: refused without a result, saved under the project name with it', async () => {
  const page = await openProject(browser, kitchen({ project: 'Villa: A/B' }));
  await page.evaluate(() => exportDxf());
  await until(() => page.messages.length > 0, 'the refusal');
  assert.deepEqual(page.messages, ['Run the optimizer first. [PR-03]']);
  assert.equal(await page.evaluate(() => buildDxf()), null);

  await optimize(page);
  const [dxf] = await Promise.all([page.waitForEvent('download'), page.click('#expDxf')]);
  assert.equal(dxf.suggestedFilename(), 'Villa- A-B-cut-plans.dxf');
  const dxfText = readFileSync(await dxf.path(), 'utf8');
  assert.ok(dxfText.startsWith('0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$INSUNITS\n70\n5\n'));
  assert.ok(dxfText.endsWith('\n0\nEOF'));
  assert.ok(dxfText.includes('\nSlab 1  330x160\n'));
  await page.waitForSelector('.bv-flash');
  assert.equal(await page.textContent('.bv-flash'), 'Saved');

  const [csv] = await Promise.all([page.waitForEvent('download'), page.click('#expCsv')]);
  assert.equal(csv.suggestedFilename(), 'Villa- A-B-cut-list.csv');
  const bytes = readFileSync(await csv.path());
  assert.deepEqual([...bytes.subarray(0, 3)], [0xEF, 0xBB, 0xBF]);
  const lines = bytes.subarray(3).toString('utf8').split('\n');
  assert.equal(lines[0], 'Slab no.,Slab type,Slab no. in type,Part,Location,Length,Width,X,Y,Rotated,Vein');
  const pieces = await page.evaluate(() => RESULT.layouts.reduce((t, L) => t + L.placements.reduce((u, p) => u + p.unit.members.length, 0), 0));
  assert.equal(lines.length, pieces + 2, 'one line per piece and a final line feed');
  assert.equal(lines.at(-1), '');

  // Arabic words name the files; a project without a name has no prefix.
  await page.evaluate(() => { S.lang = 'ar'; S.project = ''; });
  const [ar] = await Promise.all([page.waitForEvent('download'), page.evaluate(() => exportDxf())]);
  assert.equal(ar.suggestedFilename(), 'مخططات-القص.dxf');
  // In code page 1256, which the header names: release 12 has no UTF-8.
  const arText = new TextDecoder('windows-1256').decode(readFileSync(await ar.path()));
  assert.ok(arText.includes('\n$DWGCODEPAGE\n3\nANSI_1256\n') && arText.includes('\nلوح 1  330x160\n'));
  assert.deepEqual(page.errors, []);
});

// The entities on one DXF layer, each as its group-code pairs up to the next entity.
function dxfEntities(text, kind, layer) {
  const ls = text.split('\n');
  const out = [];
  for (let i = 0; i + 3 < ls.length; i += 2) {
    if (ls[i] !== '0' || ls[i + 1] !== kind || ls[i + 3] !== layer) continue;
    const e = [];
    for (let j = i + 2; j + 1 < ls.length && ls[j + 1] !== 'SEQEND' && !(ls[j] === '0' && kind !== 'POLYLINE'); j += 2) e.push([ls[j], ls[j + 1]]);
    out.push(e);
  }
  return out;
}

test('a sink in a piece of a vein group is drawn, counted and cut in the DXF, the block turned or not', async () => {
  // B and A (100 × 60) share a vein, so they make one 100 × 120.5 block, A
  // below B at 60.5; A's 40 × 30 sink starts 30 from its left, 10 from its
  // back. A 110 wide slab takes the block only as built, a 110 high one only turned.
  const sink = { shape: 'rect', w: 40, h: 30, fromLeft: 30, fromBack: 10 };
  for (const [w, h, rot] of [[110, 300, false], [300, 110, true]]) {
    const page = await openProject(browser, kitchen({
      pieces: [piece('pB', 100, 60, 1, { group: 'V' }), piece('pA', 100, 60, 1, { group: 'V', holes: [sink] })],
      sheets: [slab('s1', w, h, 1)],
    }));
    await optimize(page);
    await page.waitForSelector('#v-result .slab svg g.pc');
    const got = await page.evaluate(() => {
      const p = RESULT.layouts[0].placements[0];
      const marks = [...document.querySelectorAll('#v-result .slab svg g.pc [fill-opacity="0.55"]')];
      return { n: RESULT.layouts[0].placements.length, kind: p.unit.kind, rot: p.rot, x: p.x, y: p.y,
        marks: marks.map((r) => ['x', 'y', 'width', 'height'].map((k) => +r.getAttribute(k))),
        stat: document.querySelector('#v-result [data-stat="holes"]')?.textContent,
        label: lbPieces()[0].lines.filter((l) => l.startsWith('holes')) };
    });
    const where = rot ? 'turned' : 'as built';
    assert.deepEqual([got.n, got.kind, got.rot], [1, 'group', rot], where);
    // Turned, A stands right of B and its sink turns with it: 30 × 40, at
    // 60.5 + 60 − 10 − 30 = 80.5 across and 30 down.
    const want = rot ? [got.x + 80.5, got.y + 30, 30, 40] : [got.x + 30, got.y + 70.5, 40, 30];
    assert.deepEqual(got.marks, [want], where + ': one hole mark');
    assert.match(got.stat || '', /^1holes in this order$/, where);
    // The block's one label describes B, and still names A's sink.
    assert.deepEqual(got.label, ['holes: 40×30'], where);
    const [dxf] = await Promise.all([page.waitForEvent('download'), page.click('#expDxf')]);
    const holes = dxfEntities(readFileSync(await dxf.path(), 'utf8'), 'POLYLINE', 'HOLES');
    assert.equal(holes.length, 1, where + ': one hole on HOLES');
    const vertex = (k) => holes[0].filter(([c]) => c === k).slice(1).map(([, v]) => +v);
    const [x, y, hw, hh] = want;
    assert.deepEqual([vertex('10'), vertex('20')], [[x, x + hw, x + hw, x], [y, y, y + hh, y + hh]], where);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test('each size on a narrow strip stays inside its piece, smaller, or is left out', async () => {
  const page = await openProject(browser, kitchen({
    pieces: [piece('s1', 150, 10, 2, { orient: 'v' }), piece('s2', 240, 10, 2, { orient: 'h' }), piece('s3', 150, 6, 1, { orient: 'v' }),
      piece('s4', 200, 12, 1, { orient: 'v', note: 'Splash by the window' })],
    sheets: [slab('s1', 330, 160, 3)],
  }));
  await optimize(page);
  await page.waitForSelector('#v-result .slab svg g.pc');
  const got = await page.evaluate(() => {
    const out = [];
    for (const g of document.querySelectorAll('#v-result .slab svg g.pc')) {
      const r = g.querySelector('rect');
      const box = ['x', 'y', 'width', 'height'].map((k) => +r.getAttribute(k));
      for (const t of g.querySelectorAll('text')) {
        const b = t.getBBox();
        out.push({ text: t.textContent, box, inside: b.x >= box[0] - 1e-6 && b.y >= box[1] - 1e-6 &&
          b.x + b.width <= box[0] + box[2] + 1e-6 && b.y + b.height <= box[1] + box[3] + 1e-6,
        ext: [b.x, b.y, b.width, b.height].map((v) => +v.toFixed(2)) });
      }
    }
    return out;
  });
  assert.deepEqual(got.filter((t) => !t.inside), []);
  const texts = got.map((t) => t.text);
  assert.ok(texts.includes('240×10') && texts.includes('150×10'), texts.join(' | '));
  assert.ok(!texts.includes('150×6'), 'a 6 wide strip has no room for a readable size');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('in Arabic the legend keeps each size length first, typed labels and counts in their places', async () => {
  const page = await openProject(browser, kitchen({
    lang: 'ar', pieces: [piece('p1', 300, 60, 1), piece('p2', 120, 40, 2, { label: 'مغسلة 80×40' })],
    sheets: [slab('s1', 330, 160, 1)],
  }));
  await optimize(page);
  await page.waitForSelector('#v-result .legend');
  const [l300, l60, l80, l40, word] = await partLefts(page, '#v-result .legend', ['300', '60', '80', '40', 'مغسلة']);
  assert.ok(l300 < l60, `300×60 drawn as 300 at ${l300}, 60 at ${l60}`);
  assert.ok(l80 < l40, `80×40 drawn as 80 at ${l80}, 40 at ${l40}`);
  assert.ok(word > l40, 'the Arabic word comes first, on the right');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
