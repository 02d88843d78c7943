// The optimize run end to end through the real engine: progress, stop,
// stale results, the variants compared, the checks before a run and the
// settings the engine receives.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { kitchen, bigOrder, piece, slab, openProject, runDone, optimize } from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// Records every progress text the run shows and every engine settings record.
async function watchRun(page) {
  await page.evaluate(() => {
    window.__prog = [];
    new MutationObserver(() => window.__prog.push(document.getElementById('progTxt').textContent))
      .observe(document.getElementById('progTxt'), { childList: true, characterData: true, subtree: true });
    window.__st = [];
    const made = window.createOptimizer;
    window.createOptimizer = (pieces, sheets, st) => { window.__st.push(st); return made(pieces, sheets, st); };
  });
}

// Presses Optimize, then runs `act` in the page in the very turn the run
// shows its first progress, so a busy machine cannot let the run end first.
// Slices of 1 ms keep the run going for many slices however fast the engine
// has become (a later page reuses the compiled core); once `act` has run the
// slices are the page's own again, so a run that goes on to its end does not
// crawl there on a slow machine.
async function pressThenAtFirstProgress(page, act) {
  await page.evaluate(() => {
    window.__acted = false;
    const made = window.createOptimizer;
    window.createOptimizer = (...args) => {
      const opt = made(...args);
      const step = opt.step.bind(opt);
      opt.step = (ms) => step(window.__acted ? ms : 1);
      return opt;
    };
  });
  await page.evaluate(`window.__atProgress = new Promise((done) => {
    const seen = new MutationObserver(() => { seen.disconnect(); window.__acted = true; done((${act})()); });
    seen.observe(document.getElementById('progTxt'), { childList: true, characterData: true, subtree: true });
  }); 0`); // the trailing 0: Playwright would wait for a promise the press has not yet made
  await page.click('#goBtn');
  return page.evaluate(() => window.__atProgress);
}

test('a kitchen order runs with progress and lands on the result tab', async () => {
  const page = await openProject(browser, kitchen());
  await page.evaluate(() => {
    window.__progSeen = false;
    new MutationObserver(() => { if (!document.getElementById('prog').classList.contains('hide')) window.__progSeen = true; })
      .observe(document.getElementById('prog'), { attributes: true });
  });
  await optimize(page);
  const got = await page.evaluate(() => ({
    seen: window.__progSeen, hidden: document.getElementById('prog').classList.contains('hide'),
    btn: document.getElementById('goBtn').textContent, stop: document.getElementById('goBtn').classList.contains('stop'),
    tab: document.querySelector('.tab.on').getAttribute('data-t'),
    sheets: RESULT.m.sheets, issues: RESULT.issues, variants: RESULT.comparedVariants, ms: RESULT.ms,
    st: RESULT.st.minOffcutL, info: RUNINFO,
  }));
  assert.equal(got.seen, true);
  assert.equal(got.hidden, true);
  assert.equal(got.btn, 'Optimize');
  assert.equal(got.stop, false);
  assert.equal(got.tab, 'result');
  assert.ok(got.sheets >= 2);
  assert.deepEqual(got.issues, []);
  assert.equal(got.variants, 1);
  assert.ok(got.ms >= 0);
  assert.deepEqual(got.info, { types: 3, all: 3, qty: 7, zeroQty: 0, zeroSheets: 0 });
  assert.match(await page.textContent('#v-result'), /Safety check: no overlaps/);
  assert.deepEqual(page.errors, []);
});

test('a second press stops the run and shows the partial result', async () => {
  const page = await openProject(browser, bigOrder());
  // The second press comes in the turn that shows the first progress.
  const running = await pressThenAtFirstProgress(page, () => {
    const btn = document.getElementById('goBtn');
    const state = { busy: BUSY, btn: btn.textContent };
    btn.click();
    return state;
  });
  assert.equal(running.busy, true, 'the order must need more than one slice');
  assert.equal(running.btn, 'Stop');
  await runDone(page);
  const got = await page.evaluate(() => ({ stop: STOP, has: !!(RESULT && RESULT.layouts), tab: document.querySelector('.tab.on').getAttribute('data-t') }));
  assert.deepEqual(got, { stop: true, has: true, tab: 'result' });
  assert.match(await page.textContent('#v-result'), /Slabs used/);
  assert.deepEqual(page.messages, []);
});

test('an edit during a run drops its result and says so; a stop then an edit says nothing', async () => {
  const page = await openProject(browser, bigOrder());
  await pressThenAtFirstProgress(page, () => { S.pieces[0].w = '55'; invalidate(); });
  await runDone(page);
  assert.equal(await page.evaluate(() => RESULT), null);
  assert.equal(page.messages.length, 1);
  assert.match(page.messages[0], /changed during the calculation/);
  assert.match(await page.textContent('#v-result'), /Press "Optimize"/);

  page.messages.length = 0;
  await page.click('#goBtn');
  await page.evaluate(() => { document.getElementById('goBtn').click(); S.pieces[0].w = '56'; invalidate(); });
  await runDone(page);
  assert.equal(await page.evaluate(() => RESULT), null);
  assert.deepEqual(page.messages, []);
});

test('slabs with defects and pieces with holes compare four variants', async () => {
  const holes = [{ shape: 'rect', w: '40', h: '20', center: true, fromLeft: '', fromBack: '15' }];
  const page = await openProject(browser, kitchen({
    pieces: [piece('p1', 120, 60, 6, { holes }), piece('p2', 80, 40, 10)],
    sheets: [slab('s1', 330, 160, 6, { defects: [{ slabNo: 1, x: 50, y: 40, w: 10, h: 10 }, { slabNo: 2, x: 0, y: 0, w: 0, h: 5 }] })],
  }));
  await watchRun(page);
  await optimize(page);
  const got = await page.evaluate(() => ({
    variants: RESULT.comparedVariants, prog: window.__prog,
    pairs: window.__st.map((s) => [s.defectsFirst, s.holesFirst]),
    kept: RESULT.st.defectsFirst, issues: RESULT.issues,
  }));
  assert.equal(got.variants, 4);
  assert.deepEqual(got.pairs, [[true, false], [false, false], [true, true], [true, 'rev']]);
  assert.ok(got.prog.some((t) => / slabs · path 3 of 4$/.test(t)), got.prog.join(' | '));
  assert.deepEqual(got.issues, []);
  assert.match(await page.textContent('#v-result'), /Used \d+ defective slabs in this order · clean slabs used \d+ — after comparing/);
});

test('the checks before a run refuse with their code and open the tab to fix', async () => {
  const cases = [
    { name: 'no valid piece', pieces: [piece('p1', 100, 50, 0), piece('p2', 0, 50, 2)], code: 'CT-03', tab: 'pieces' },
    { name: 'notch 0 × 5', pieces: [piece('p1', 100, 60, 1, { shape: 'L', notchW: '0', notchH: '5', label: 'Corner' })],
      code: 'CT-07', tab: 'pieces', text: /L piece “Corner”/ },
    { name: 'notch as long as the piece', pieces: [piece('p1', 100, 60, 1, { shape: 'L', notchW: '100', notchH: '20' })],
      code: 'CT-07', tab: 'pieces', text: /“100×60”/ },
    { name: 'no slab enters', sheets: [slab('s1', 330, 160, 5, { enabled: false }), slab('s2', 330, 160, 0), slab('s3', 330, 0, 3)],
      code: 'CT-01', tab: 'sheets' },
    // Typable but out of range: refused before anything is built.
    { name: 'blade −0.5', settings: { kerf: '-0.5' }, code: 'CT-08', tab: 'settings' },
    { name: 'trim −20', settings: { trim: -20 }, code: 'CT-08', tab: 'settings' },
    { name: 'piece of 1e16', pieces: [piece('p1', '1e16', 40, 1, { label: 'Huge' })], code: 'CT-09', tab: 'pieces', text: /“Huge”/ },
    { name: 'slab of 1e300', sheets: [slab('s1', 1e300, 160, 5)], code: 'CT-09', tab: 'sheets' },
    { name: 'hole far away', pieces: [piece('p1', 100, 60, 1, { holes: [{ shape: 'rect', w: 10, h: 10, fromLeft: 2e6, fromBack: 5 }] })],
      code: 'CT-09', tab: 'pieces' },
    { name: 'pasted 50⇥40⇥1e9', pieces: [piece('p1', 50, 40, '1e9'), piece('p2', 50, 40, 1000000000)], code: 'CT-10', tab: 'pieces',
      text: /more than 5,000 pieces/ },
    { name: '5,001 pieces', pieces: [piece('p1', 50, 40, 5000), piece('p2', 30, 20, 1)], code: 'CT-10', tab: 'pieces' },
    { name: '20,000 slabs', sheets: [slab('s1', 330, 160, 20000)], code: 'CT-11', tab: 'sheets' },
  ];
  for (const c of cases) {
    const over = {};
    if (c.pieces) over.pieces = c.pieces;
    if (c.sheets) over.sheets = c.sheets;
    if (c.settings) over.settings = { ...kitchen().settings, ...c.settings };
    const page = await openProject(browser, kitchen(over));
    await page.click('#goBtn');
    await page.waitForFunction(() => document.querySelector('.tab.on').getAttribute('data-t') !== 'result');
    const got = await page.evaluate(() => ({ busy: BUSY, result: RESULT, tab: document.querySelector('.tab.on').getAttribute('data-t') }));
    assert.equal(page.messages.length, 1, c.name);
    assert.ok(page.messages[0].endsWith('[' + c.code + ']'), c.name + ': ' + page.messages[0]);
    if (c.text) assert.match(page.messages[0], c.text, c.name);
    assert.deepEqual(got, { busy: false, result: null, tab: c.tab }, c.name);
    await page.context().close();
  }
});

test('an L with a 0 × 0 notch is cut as a rectangle', async () => {
  const page = await openProject(browser, kitchen({ pieces: [piece('p1', 100, 60, 2, { shape: 'L', notchW: '0', notchH: '' })] }));
  await watchRun(page);
  await optimize(page);
  assert.deepEqual(page.messages, []);
  const got = await page.evaluate(() => ({ placed: RESULT.layouts.reduce((t, L) => t + L.placements.length, 0), area: RESULT.m.used }));
  assert.deepEqual(got, { placed: 2, area: 12000 });
});

test('the engine gets the stage limit in saw mode and none on the waterjet', async () => {
  for (const [mode, maxStages, want] of [['saw', '3', 3], ['saw', 'x', 0], ['jet', '2', 0]]) {
    const page = await openProject(browser, kitchen({ settings: { ...kitchen().settings, mode, maxStages, kerf: '0.4', trim: 'abc' } }));
    await watchRun(page);
    await optimize(page);
    const st = await page.evaluate(() => window.__st[0]);
    assert.equal(st.maxStages, want, mode + ' ' + maxStages);
    assert.equal(st.kerf, 0.4);
    assert.equal(st.trim, 0);
    await page.context().close();
  }
});

test('a slab type with count 0 or blank stays out and is counted', async () => {
  const page = await openProject(browser, kitchen({ sheets: [slab('s1', 330, 160, 5), slab('s2', 300, 150, 0), slab('s3', 280, 140, '')] }));
  await watchRun(page);
  await optimize(page);
  const got = await page.evaluate(() => ({ ids: window.__st.length && RESULT.layouts.map((L) => L.sheet.typeId), zero: RUNINFO.zeroSheets }));
  assert.ok(got.ids.every((id) => id === 's1'));
  assert.equal(got.zero, 2);
  assert.match(await page.textContent('#v-result'), /2 slab types have a valid size but a zero or blank count/);
});

test('variants are compared by pieces left out: a vein block of three counts three', async () => {
  const page = await openProject(browser, kitchen());
  const got = await page.evaluate(() => {
    const m = { cleanSheets: 2, defSheets: 0, usable: 0 };
    const block = { kind: 'group', members: [{}, {}, {}] };
    const single = { kind: 'single', members: [{}] };
    const a = { unplaced: [block], oversize: [], m };
    const b = { unplaced: [single, single], oversize: [], m };
    const c = { unplaced: [], oversize: [single], m: { cleanSheets: 3, defSheets: 0, usable: 0 } };
    return { left: [calcLeftOut(a), calcLeftOut(b), calcLeftOut(c)], bOverA: calcBetter(b, a), aOverB: calcBetter(a, b),
      fewerClean: calcBetter(c, { unplaced: [single], oversize: [], m: { cleanSheets: 2, defSheets: 0, usable: 0 } }) };
  });
  assert.deepEqual(got, { left: [3, 2, 1], bOverA: true, aOverB: false, fewerClean: false });
});

test('a project saved before the minimum offcut sizes existed runs with 120 × 60, not 0', async () => {
  const old = kitchen();
  delete old.settings.minOffcutL;
  delete old.settings.minOffcutW;
  const page = await openProject(browser, old);
  await watchRun(page);
  await optimize(page);
  const got = await page.evaluate(() => ({
    st: [window.__st[0].minOffcutL, window.__st[0].minOffcutW], fields: [document.getElementById('rs-ol').value, document.getElementById('rs-ow').value],
    small: RESULT.m.offcuts.every((o) => Math.max(o.w, o.h) >= 120 && Math.min(o.w, o.h) >= 60),
    stored: [S.settings.minOffcutL, S.settings.minOffcutW],
  }));
  assert.deepEqual(got, { st: [120, 60], fields: ['120', '60'], small: true, stored: [120, 60] });
});

test('a lone surrogate in a label runs; the core refusing a direct caller shows its coded message', async () => {
  const page = await openProject(browser, kitchen({ pieces: [piece('p1', 100, 60, 2, { label: 'Top \uD83D' })] }));
  await optimize(page);
  assert.deepEqual(await page.evaluate(() => [RESULT.error, RESULT.layouts.length]), [undefined, 1]);
  // Past the page's checks (a later caller), the core's own refusal reads as the dictionary's.
  await page.evaluate(() => { window.calcPrecheck = () => validPieces(); S.settings.trim = -20; });
  await optimize(page);
  assert.match(await page.evaluate(() => RESULT.error), /^The optimizer refused .* \[CT-12\]$/);
  assert.deepEqual(page.errors.filter((e) => !/E_ENGINE_INPUT/.test(e)), []);
});

test('an engine failure ends the run as an error result and the button comes back', async () => {
  for (const where of ['create', 'step']) {
    const page = await openProject(browser, kitchen());
    await page.evaluate((w) => {
      const made = window.createOptimizer;
      window.createOptimizer = (...a) => {
        if (w === 'create') throw new Error('E_TEST: no engine');
        const o = made(...a);
        return { ...o, step() { throw new Error('E_TEST: no step'); } };
      };
    }, where);
    await optimize(page);
    const got = await page.evaluate(() => ({ res: RESULT, btn: document.getElementById('goBtn').textContent,
      prog: document.getElementById('prog').classList.contains('hide') }));
    // The workshop reads a coded message, never the engine's own text.
    const failed = 'The calculation stopped on an internal error. Press "Optimize" again; if it happens again, contact support. [CT-13]';
    assert.deepEqual(got, { res: { error: failed }, btn: 'Optimize', prog: true });
    assert.equal(await page.textContent('#v-result'), 'An error occurred: ' + failed);
    await page.context().close();
  }
});
