// The .brel project file: sealing in the page, opening and its messages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { nativeCall } from '../../lib/page-core.mjs';
import { openCore, said } from './core-lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const TRICKY = 'رخام كرّارا ✓ 🙂🪨 60×40 "quoted" \\ back';

test('a packed project opens to the same state, every save differs, and the file is two lines', async () => {
  const page = await openCore(browser);
  const r = await page.evaluate((tricky) => {
    S.project = tricky;
    S.pieces[0].label = tricky;
    S.quote.notes = 'line 1\nline 2\u2028';
    const a = brelPack(S), b = brelPack(S);
    const ua = brelUnpack(a), ub = brelUnpack(b);
    return {
      differ: a !== b, same: JSON.stringify(ua.data) === JSON.stringify(S) && JSON.stringify(ub.data) === JSON.stringify(S),
      ok: [ua.ok, ub.ok], lines: a.split('\n').length, head: a.slice(0, 6), line2: /^[A-Za-z0-9+/]+={0,2}$/.test(a.split('\n')[1]),
      readable: a.includes('Kitchen') || a.includes('pieces'), project: ua.data.project, file: a,
    };
  }, TRICKY);
  assert.deepEqual({ ...r, file: undefined }, {
    differ: true, same: true, ok: [true, true], lines: 2, head: 'BREL1\n', line2: true, readable: false, project: TRICKY, file: undefined,
  });
  // The WebAssembly core and the native core read the same file alike.
  const native = JSON.parse(nativeCall('projectUnpack', { text: r.file }));
  assert.equal(JSON.parse(native.value).project, TRICKY);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a changed character gives PJ-01 and leaves the project alone; white space inside the line is ignored', async () => {
  const page = await openCore(browser);
  const r = await page.evaluate(() => {
    S.project = 'Current';
    const file = brelPack({ ...S, project: 'From file' });
    const i = 40;
    const changed = file.slice(0, i) + (file[i] === 'A' ? 'B' : 'A') + file.slice(i + 1);
    const spaced = file.slice(0, 20) + '\r\n  ' + file.slice(20, 50) + '\t' + file.slice(50) + '\n';
    const reasons = [changed, 'BREL1\n' + brelB64(new Uint8Array(8)), 'BREL1' + file.slice(6), 'BREL1\n@@@', undefined, '{"a":1}']
      .map((t) => brelUnpack(t).reason);
    const opened = openProjectText(changed);
    const kept = S.project;
    return { reasons, opened, kept, spaced: brelUnpack(spaced).data.project };
  });
  assert.deepEqual(r, {
    reasons: ['corrupt', 'corrupt', 'corrupt', 'corrupt', 'notBrel', 'notBrel'],
    opened: false, kept: 'Current', spaced: 'From file',
  });
  assert.deepEqual(await said(page), ['The project file is damaged — it could not be opened. [PJ-01]']);
  await page.context().close();
});

test('older plain JSON projects open; other files give PJ-02 or PJ-03 with the project untouched', async () => {
  const page = await openCore(browser);
  const r = await page.evaluate(() => {
    S.project = 'Current';
    const results = [
      openProjectText(JSON.stringify({ pieces: [{ id: 'x', w: '1', h: '1', qty: '1' }], sheets: [{ id: 's', w: 0, h: 0 }], settings: {} })),
    ];
    const legacy = [S.pieces.length, S.stockMode];
    S.project = 'Current';
    results.push(openProjectText('{"pieces":[],"sheets":[]}'), openProjectText('hello, world'),
      openProjectText(brelPack({ pieces: [1] })));
    return { results, legacy, kept: S.project };
  });
  assert.deepEqual(r, { results: [true, false, false, false], legacy: [1, ''], kept: 'Current' });
  assert.deepEqual(await said(page), [
    'Project opened.',
    'This file is not a Brelvano project. [PJ-02]',
    'The file could not be read. [PJ-03]',
    'This file is not a Brelvano project. [PJ-02]',
  ]);
  await page.context().close();
});

test('opening keeps the user\'s language, drops the result, saves, and opens hand-typed slabs in manual mode', async () => {
  const page = await openCore(browser);
  const r = await page.evaluate(() => {
    const file = (extra) => brelPack({ ...freshState(), lang: 'ar', project: 'Arabic job', ...extra });
    S.stockMode = 'stock';
    RESULT = { layouts: [] };
    BUSY = true;
    const first = openProjectText(file({}), true);
    const after = { lang: S.lang, dir: document.documentElement.dir, result: RESULT, stale: CALC_STALE,
      mode: [S.stockMode, S.stockModeUser], saved: JSON.parse(ls_get('bvpro_v1')).project };
    BUSY = false; CALC_STALE = false;
    const stockRow = { id: 's1', w: 300, h: 150, qty: 2, enabled: true, defects: [], stock_ref: { lot: 'MAT-001-L0001' } };
    openProjectText(file({ sheets: [stockRow], stockMode: 'stock' }), true);
    const fromStock = [S.stockMode, S.stockModeUser];
    openProjectText(file({ stockMode: 'stock', stockModeUser: true }), true);
    const chosen = [S.stockMode, S.stockModeUser];
    return { first, after, fromStock, chosen };
  });
  assert.deepEqual(r, {
    first: true,
    after: { lang: 'en', dir: 'ltr', result: null, stale: true, mode: ['manual', true], saved: 'Arabic job' },
    fromStock: ['stock', false], chosen: ['stock', true],
  });
  assert.deepEqual(await said(page), [], 'quiet opening shows no message');
  await page.context().close();
});

test('the byte helpers: base64 both ways, UTF-8 with the byte-order mark kept and bad bytes replaced', async () => {
  const page = await openCore(browser);
  const r = await page.evaluate(() => {
    const bytes = new Uint8Array([0, 1, 2, 250, 251, 252, 253, 254, 255]);
    let bad = '';
    try { brelUnB64('Zh=='); } catch (e) { bad = e.code; }
    return {
      b64: brelB64(bytes), back: Array.from(brelUnB64(' AAEC\n+vv8/f7/ ')), bad,
      utf8: Array.from(brelUtf8('×')), text: brelFromUtf8(new Uint8Array([0xEF, 0xBB, 0xBF, 0x41, 0xC3])),
    };
  });
  assert.deepEqual(r, { b64: 'AAEC+vv8/f7/', back: [0, 1, 2, 250, 251, 252, 253, 254, 255], bad: 'E_BASE64',
    utf8: [0xC3, 0x97], text: '\uFEFFA\uFFFD' });
  await page.context().close();
});

test('a file of the wrong shape or past the bounds is refused with one code; the open project stays byte for byte', async () => {
  const page = await openCore(browser);
  const r = await page.evaluate(() => {
    S.project = 'Current';
    save();
    const before = JSON.stringify(S);
    const stored = localStorage.getItem('bvpro_v1');
    const base = { pieces: [], sheets: [], settings: {} };
    let deep = {};
    for (let i = 0; i < 30000; i++) deep = { x: deep };
    const rows = Array.from({ length: 5001 }, (_, i) => ({ id: 'p' + i, w: 1, h: 1, qty: 1 }));
    const files = [
      ['pieces not a list', brelPack({ ...base, pieces: 'notalist' })],
      ['null rows', JSON.stringify({ ...base, pieces: [null], sheets: [null] })],
      ['a field nested 30,000 deep', brelPack({ ...base, pieces: [{ id: 'p', w: 1, h: 1, note: deep }] })],
      ['holes not a list', JSON.stringify({ ...base, pieces: [{ id: 'p', holes: 'x' }] })],
      ['settings a list', JSON.stringify({ ...base, settings: [1] })],
      ['5,001 rows', JSON.stringify({ ...base, pieces: rows })],
      ['past 10 million characters', 'BREL1\n' + 'A'.repeat(10000000)],
    ];
    window.__said.length = 0;
    const out = files.map(([name, text]) => [name, openProjectText(text), window.__said.splice(0).map((m) => m.slice(-7))]);
    return { out, same: JSON.stringify(S) === before, stored: localStorage.getItem('bvpro_v1') === stored };
  });
  assert.deepEqual(r.out, [
    ['pieces not a list', false, ['[PJ-04]']], ['null rows', false, ['[PJ-04]']], ['a field nested 30,000 deep', false, ['[PJ-04]']],
    ['holes not a list', false, ['[PJ-04]']], ['settings a list', false, ['[PJ-04]']],
    ['5,001 rows', false, ['[PJ-05]']], ['past 10 million characters', false, ['[PJ-05]']],
  ]);
  assert.equal(r.same, true);
  assert.equal(r.stored, true);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
