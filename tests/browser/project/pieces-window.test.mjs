// A long pieces table draws the rows on view between gap rows: every row is
// still reached by scrolling, keys, redraws and print, and edits of rows
// drawn late land in the project.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, until, STANDALONE_URL } from '../../lib/browser.mjs';

let browser, page;

before(async () => {
  browser = await launch();
  page = await openPage(browser, STANDALONE_URL);
});
after(async () => { await browser.close(); });

/** A project of `n` rows p0…, row i `100 + i` long, the pieces tab on view at the top. */
async function table(n, { on = page, lang = 'en' } = {}) {
  await on.evaluate(([n, lang]) => {
    modalClose();
    window.scrollTo(0, 0);
    S = freshState();
    S.lang = lang;
    S.pieces = Array.from({ length: n }, (_, i) => Object.assign(EMPTY(), { id: 'p' + i, w: String(100 + i), h: '50', qty: '1' }));
    renderAll();
    showTab('pieces');
  }, [n, lang]);
}

/** The drawn rows as [their number, their id, their length field], in order. */
const drawn = () => page.evaluate(() => [...document.querySelectorAll('#pt tbody tr[data-id]')].map((tr) =>
  [+tr.querySelector('.rn').textContent, tr.getAttribute('data-id'), tr.querySelector('[data-k=w]').value]));

/** Every drawn row is the project's row of its number, in the project's order. */
function sameOrder(rows, what) {
  assert.ok(rows.length > 0, what + ': rows drawn');
  rows.forEach(([no, id, w], k) => {
    assert.deepEqual([id, w], ['p' + (no - 1), String(99 + no)], `${what}: row ${no}`);
    if (k) assert.equal(no, rows[k - 1][0] + 1, `${what}: rows follow each other`);
  });
}

/** The number and id of the focused cell's row. */
const focusedRow = () => page.evaluate(() => {
  const tr = document.activeElement && document.activeElement.closest('#pt tr[data-id]');
  return tr ? tr.getAttribute('data-id') : null;
});

test('up to 120 rows the table is drawn whole; past that a window of rows between two gaps', async () => {
  for (const [n, whole] of [[12, true], [120, true], [121, false], [3000, false]]) {
    await table(n);
    const rows = await drawn();
    sameOrder(rows, n + ' rows');
    const gaps = await page.evaluate(() => document.querySelectorAll('#pt tr.pc-gap').length);
    if (whole) assert.deepEqual([rows.length, gaps], [n, 0], n + ' rows drawn whole');
    else assert.ok(rows.length < 100 && gaps === 2 && rows[0][0] === 1, `${n} rows: a window of ${rows.length} at the top`);
  }
});

test('a row far down is reached by scrolling, with its tools, and its edit is saved', async () => {
  await table(3000);
  // Where row 2000 would stand if every row were drawn.
  await page.evaluate(() => {
    const body = document.querySelector('#pt tbody').getBoundingClientRect();
    window.scrollTo(0, body.top + window.scrollY + 1999 * (body.height / 3000));
  });
  await page.waitForFunction(() => {
    const tr = document.querySelector('#pt tr[data-id="p1999"]');
    const r = tr && tr.getBoundingClientRect();
    return r && r.top >= -2 && r.bottom <= innerHeight;
  });
  const rows = await drawn();
  sameOrder(rows, 'after the scroll');
  assert.ok(rows.length < 100, 'still a window: ' + rows.length);
  const tools = await page.evaluate(() => ['data-ho', 'data-ed'].map((a) => !!document.querySelector(`#pt tr[data-id="p1999"] [${a}]`)));
  assert.deepEqual(tools, [true, true], 'holes and edges buttons on a row drawn late');

  await page.fill('#pt tr[data-id="p1999"] [data-k=w]', '777');
  await page.fill('#pt tr[data-id="p1999"] [data-k=note]', 'far down');
  const kept = await page.evaluate(() => {
    const saved = JSON.parse(localStorage.getItem('bvpro_v1')).pieces[1999];
    return [S.pieces[1999].w, saved.w, saved.note];
  });
  assert.deepEqual(kept, ['777', '777', 'far down']);

  // A redraw (a row copied) keeps the same rows on view, the copy under its row.
  await page.click('#pt tr[data-id="p1999"] [data-action=dup]');
  await page.waitForFunction(() => S.pieces.length === 3001);
  const after = await page.evaluate(() => {
    const tr = document.querySelector('#pt tr[data-id="p1999"]');
    return tr && [tr.querySelector('.rn').textContent, tr.nextElementSibling.querySelector('[data-k=w]').value];
  });
  assert.deepEqual(after, ['2000', '777']);
});

test('keys move over the window edge row by row; the last row of the project still adds one', async () => {
  await table(400);
  const last = (await drawn()).at(-1)[0];
  await page.focus('#pt tr[data-id="p0"] [data-c="0"]');
  for (let i = 1; i <= last + 5; i++) {
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedRow(), 'p' + i, 'ArrowDown ' + i);
  }
  await page.keyboard.press('ArrowUp');
  assert.equal(await focusedRow(), 'p' + (last + 4));
  sameOrder(await drawn(), 'after the keys');

  // Enter on a row's last field goes to the next row, drawn or not.
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.waitForSelector('#pt tr[data-id="p0"]');
  const end = (await drawn()).at(-1)[1];
  const lastCell = await page.evaluate((id) => {
    const cells = [...document.querySelectorAll(`#pt tr[data-id="${id}"] [data-c]`)];
    return cells.sort((a, b) => a.getAttribute('data-c') - b.getAttribute('data-c')).at(-1).getAttribute('data-c');
  }, end);
  await page.focus(`#pt tr[data-id="${end}"] [data-c="${lastCell}"]`);
  await page.keyboard.press('Enter');
  assert.equal(await focusedRow(), 'p' + (+end.slice(1) + 1), 'Enter past the window');

  // "Down a column" from the project's last row adds a row, as in a short table.
  await page.evaluate(() => pcCellAt('p399', 0).focus());
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => S.pieces.length), 401);
  assert.equal(await page.evaluate(() => document.activeElement.closest('tr').getAttribute('data-id')), await page.evaluate(() => S.pieces[400].id));
});

test('a print of the pieces screen holds every row; afterwards the window again', async () => {
  await table(500);
  const counts = await page.evaluate(() => {
    const n = () => document.querySelectorAll('#pt tbody tr[data-id]').length;
    window.dispatchEvent(new Event('beforeprint'));
    const printing = n();
    window.dispatchEvent(new Event('afterprint'));
    return [printing, n()];
  });
  assert.equal(counts[0], 500);
  assert.ok(counts[1] < 100, 'the window after the print: ' + counts[1]);
  sameOrder(await drawn(), 'after the print');
});

/** Resolves once the page has stopped scrolling for two frames, so its last scroll has been handled. */
const scrolled = (p) => p.evaluate(() => new Promise((done) => {
  let last = NaN;
  let still = 0;
  const frame = () => {
    still = scrollY === last ? still + 1 : 0;
    last = scrollY;
    if (still >= 2) done();
    else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}));

/** Scrolls the top of the view to where row `no` (from 1) stands in the whole table. */
const scrollToRow = (p, no) => p.evaluate((no) => {
  const body = document.querySelector('#pt tbody').getBoundingClientRect();
  window.scrollTo(0, body.top + window.scrollY + (no - 1) * (body.height / S.pieces.length));
}, no);

/** The gap rows with height that stand on view (blank bands), and whether the first and last rows are drawn. */
const onView = (p) => p.evaluate(() => ({
  blank: [...document.querySelectorAll('#pt tr.pc-gap')].filter((tr) => {
    const r = tr.getBoundingClientRect();
    return r.height > 1 && r.bottom > 0 && r.top < innerHeight;
  }).map((tr) => tr.getAttribute('data-gap')),
  first: !!document.querySelector('#pt tr[data-id="p0"]'),
  last: !!document.querySelector(`#pt tr[data-id="p${S.pieces.length - 1}"]`),
}));

test('a jump to either end of a long table draws the rows there, whatever row the view started near', async () => {
  const ways = {
    End: (p) => p.keyboard.press('End'),
    Home: (p) => p.keyboard.press('Home'),
    'scrollbar to the bottom': (p) => p.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight)),
    'scrollbar to the top': (p) => p.evaluate(() => window.scrollTo(0, 0)),
  };
  const cases = [
    { end: 'last', starts: [567, 568, 569, 570], ways: ['End', 'scrollbar to the bottom'] },
    { end: 'first', starts: [12, 13, 14, 15], ways: ['Home', 'scrollbar to the top'] },
  ];
  const wrong = [];
  for (const [lang, width] of [['en', 1024], ['ar', 1366]]) {
    const p = await openPage(browser, STANDALONE_URL, { viewport: { width, height: 768 } });
    for (const c of cases) {
      for (const start of c.starts) {
        for (const way of c.ways) {
          const what = `${lang} ${width} px, from row ${start}, ${way}`;
          await table(600, { on: p, lang });
          // From the middle, so the window has moved to the starting row.
          for (const no of [300, start]) {
            await scrollToRow(p, no);
            await scrolled(p);
          }
          await p.evaluate(() => document.activeElement && document.activeElement.blur());
          await ways[way](p);
          // On a busy machine the jump itself may come after two still frames.
          const good = (seen) => seen[c.end] && !seen.blank.length;
          const seen = await until(async () => {
            await scrolled(p);
            const now = await onView(p);
            return good(now) && now;
          }, what, 30000).catch(() => onView(p));
          if (!good(seen)) wrong.push(what + ': ' + JSON.stringify(seen));
        }
      }
    }
    assert.deepEqual(p.errors, []);
    await p.context().close();
  }
  assert.deepEqual(wrong, []);
});
