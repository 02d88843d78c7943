import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, until, notWhole, STANDALONE_URL } from '../../lib/browser.mjs';

let browser, page;
// Native boxes: every message shown, and the answer the next confirm gets.
let said = [];
let confirmAnswer = true;

before(async () => {
  browser = await launch();
  page = await openPage(browser, STANDALONE_URL);
  page.on('dialog', async (d) => {
    said.push(d.message());
    if (d.type() === 'confirm') await (confirmAnswer ? d.accept() : d.dismiss());
    else await d.dismiss();
  });
});
after(async () => { await browser.close(); });

/** A fresh project in `lang` with the given piece rows over empty ones, the pieces tab drawn. */
async function fresh({ lang = 'en', rows = [], unit } = {}) {
  said = [];
  confirmAnswer = true;
  await page.evaluate(({ lang, rows, unit }) => {
    modalClose();
    S = freshState();
    S.lang = lang;
    if (unit) S.settings.unit = unit;
    rows.forEach((r, i) => Object.assign(S.pieces[i] || (S.pieces[i] = EMPTY()), r));
    renderAll();
  }, { lang, rows, unit });
}

const pieces = () => page.evaluate(() => S.pieces.map((p) => ({ label: p.label, w: p.w, h: p.h, qty: p.qty, note: p.note })));
const cell = (row, c) => `#pt tbody tr[data-id]:nth-child(${row + 1}) [data-c="${c}"]`;
/** Row number and cell number of the focused cell. */
const focused = () => page.evaluate(() => {
  const el = document.activeElement;
  const tr = el && el.closest('tr[data-id]');
  if (!tr) return null;
  return [Array.from(document.querySelectorAll('#pt tbody tr[data-id]')).indexOf(tr), +el.getAttribute('data-c')];
});

test('pasted lines are read as length, width and quantity in every format a workshop pastes', async () => {
  await fresh();
  const cases = [
    ['90,5;60;3', { w: 90.5, h: 60, qty: 3, label: '90.5×60', note: '' }],
    ['90,5 60 3', { w: 90.5, h: 60, qty: 3 }],
    ['120,60,3', { w: 120, h: 60, qty: 3 }],
    ['Vanity\t181\t60\t2', { w: 181, h: 60, qty: 2, label: 'Vanity', note: 'Vanity' }],
    ['181\t60', { w: 181, h: 60, qty: 1, label: '181×60' }],
    ['100;60;2.6', { qty: 3 }],
    ['100;60;0', { qty: 1 }],
    ['Sink top\t100\t60\t1\tدائري\tعمودي', { shape: 'circle', orient: 'v' }],
    ['80 60 1 L horiz 20 10 A', { shape: 'L', orient: 'h', notchW: 20, notchH: 10, group: 'A' }],
    ['80;60;1;زاوية;أفقي', { shape: 'L', orient: 'h', notchW: 0, notchH: 0 }],
    ['Length, Width, Qty', null],
    ['0;60;2', null],
    ['abc', null],
    ['   ', null],
  ];
  const got = await page.evaluate((lines) => lines.map((l) => parseRow(l)), cases.map((c) => c[0]));
  cases.forEach(([line, want], i) => {
    if (want === null) assert.equal(got[i], null, line);
    else for (const [k, v] of Object.entries(want)) assert.equal(got[i][k], v, `${line} → ${k}`);
  });
});

test('the preview counts rows and lists a skipped header line by its number', async () => {
  await fresh();
  await page.click('#impBtn');
  await page.fill('#imp', 'Length, Width, Qty\n90,5;60;3\n\n120,60,3\n');
  const msg = await page.textContent('#impMsg');
  assert.match(msg, /2 types · 6 parts/);
  assert.match(msg, /\(1 skipped\)/);
  assert.match(msg, /Skipped \(length, width and qty required\): 1: Length, Width, Qty/);
  assert.match(msg, /First rows: 90\.5×60 × 3 {2}· {2}120×60 × 3/);
  await page.fill('#imp', 'Length, Width, Qty');
  assert.equal(await page.textContent('#impMsg'), 'No valid rows — columns must be: Length · Width · Qty');
});

test('replace and append put the imported rows where they belong and pad the table to ten rows', async () => {
  await fresh({ rows: [{ w: '50', h: '40', qty: '1' }, { w: '', h: '', label: '' }, { w: '70', h: '30', qty: '2' }] });
  await page.click('#impBtn');
  await page.fill('#imp', 'Top\t181\t60\t2');
  await page.click('#impAppend');
  let rows = await pieces();
  assert.deepEqual(rows.slice(0, 3).map((r) => [r.w, r.h]), [['50', '40'], ['70', '30'], [181, 60]]);
  assert.equal(rows.length, 10);
  assert.equal(await page.isHidden('#modal'), true, 'the dialog closes');

  await page.click('#impBtn');
  await page.fill('#imp', '120,60,3');
  await page.click('#impReplace');
  rows = await pieces();
  assert.deepEqual(rows[0], { label: '120×60', w: 120, h: 60, qty: 3, note: '' });
  assert.equal(rows.filter((r) => +r.w > 0).length, 1);
  assert.equal(rows.length, 10);
});

test('sizes of 6 or less are taken for metres and converted on yes, in cm and in mm', async () => {
  for (const [unit, want] of [['سم', [210, 64]], ['مم', [2100, 640]]]) {
    await fresh({ unit });
    await page.click('#impBtn');
    await page.fill('#imp', '2.1\t0.64\t3');
    assert.match(await page.textContent('#impMsg'), /they look like metres/);
    await page.click('#impReplace');
    await page.waitForFunction(() => S.pieces[0].w !== '');
    const [r] = await pieces();
    assert.deepEqual([r.w, r.h, r.qty, r.label], [...want, 3, want.join('×')]);
    assert.match(said[0], /look like metres/);
  }
  await fresh();
  confirmAnswer = false;
  await page.click('#impBtn');
  await page.fill('#imp', '2.1\t0.64\t3');
  await page.click('#impReplace');
  await page.waitForFunction(() => S.pieces[0].w !== '');
  assert.deepEqual((await pieces())[0].w, 2.1, 'Cancel imports as written');
});

test('an import past 400 part types is refused with CT-05; past 120 it asks first', async () => {
  const many = (n, from) => Array.from({ length: n }, (_, i) => `${from + i}\t50\t1`).join('\n');
  await fresh();
  await page.evaluate(() => {
    S.pieces = Array.from({ length: 101 }, (_, i) => Object.assign(EMPTY(), { w: String(100 + i), h: '50', qty: '1' }));
    renderPieces();
  });
  await page.click('#impBtn');
  await page.fill('#imp', many(300, 300));
  await page.click('#impAppend');
  await until(() => said.length > 0, 'the refusal');
  assert.equal(said.length, 1);
  assert.match(said[0], /^401 part types in one table — the limit is 400\. .* \[CT-05\]$/);
  assert.equal(await page.evaluate(() => S.pieces.length), 101, 'the table is unchanged');
  assert.equal(await page.isVisible('#imp'), true, 'the dialog stays open');

  // Replacing with 121 rows asks in the app; "no" keeps the table and gives the list back.
  await page.fill('#imp', many(121, 300));
  await page.click('#impReplace');
  await page.waitForSelector('#ciNo');
  assert.match(await page.textContent('#modalBody'), /This will put 121 part types in the table/);
  await page.click('#ciNo');
  await page.waitForSelector('#imp');
  assert.equal((await page.inputValue('#imp')).split('\n').length, 121);
  assert.equal(await page.evaluate(() => S.pieces.length), 101);
  await page.click('#impReplace');
  await page.click('#ciOk');
  await page.waitForFunction(() => S.pieces.length === 121);
  assert.equal(await page.evaluate(() => S.pieces[0].w), 300);
});

test('a picked file is read without its byte-order mark and previewed', async () => {
  await fresh();
  await page.click('#impBtn');
  await page.setInputFiles('#impFile', { name: 'kitchen.csv', mimeType: 'text/csv', buffer: Buffer.from('\uFEFFLength;Width;Qty\r\n90;60;2\r\n') });
  await page.waitForFunction(() => /read/.test($('impMsg').textContent));
  assert.equal(await page.inputValue('#imp'), 'Length;Width;Qty\n90;60;2\n');
  assert.match(await page.textContent('#impMsg'), /^File "kitchen\.csv" read — 2 lines\. Press "Import"\./);
});

test('arrow keys follow the text direction and Enter walks the row, then makes a new one', async () => {
  // [language, from row, from cell, key, to row, to cell]
  const cases = [
    ['en', 0, 0, 'ArrowRight', 0, 1],
    ['en', 0, 0, 'ArrowLeft', 0, 0],
    ['en', 0, 2, 'ArrowRight', 0, 2],
    ['ar', 0, 0, 'ArrowLeft', 0, 1],
    ['ar', 0, 1, 'ArrowRight', 0, 0],
    ['ar', 0, 0, 'ArrowRight', 0, 0],
    ['en', 0, 1, 'ArrowDown', 1, 1],
    ['en', 1, 1, 'ArrowUp', 0, 1],
    ['en', 0, 1, 'ArrowUp', 0, 1],
    ['en', 0, 0, 'Enter', 0, 1],
    ['en', 0, 2, 'Enter', 1, 0],
    ['ar', 9, 2, 'Enter', 10, 0],
    ['en', 9, 1, 'ArrowDown', 10, 1],
  ];
  for (const [lang, r, c, key, tr, tc] of cases) {
    await fresh({ lang });
    await page.focus(cell(r, c));
    await page.keyboard.press(key);
    assert.deepEqual(await focused(), [tr, tc], `${lang} ${key} from ${r}/${c}`);
    const rows = await page.evaluate(() => S.pieces.length);
    assert.equal(rows, tr === 10 ? 11 : 10, `${lang} ${key} from ${r}/${c}: rows`);
  }
});

test('a focused cell has its text selected, and "Down a column" keeps the focus moving down', async () => {
  await fresh({ rows: [{ w: '120' }, { w: '80' }] });
  await page.click(cell(0, 1));
  await page.click(cell(0, 0));
  assert.equal(await page.evaluate(() => String(window.getSelection()) || document.activeElement.value), '120');
  await page.keyboard.type('95');
  await page.click('#colDown');
  assert.deepEqual(await focused(), [1, 0]);
  await page.keyboard.type('60');
  await page.click('#colDown');
  assert.deepEqual(await focused(), [2, 0]);
  assert.deepEqual((await pieces()).slice(0, 2).map((r) => r.w), ['95', '60']);
  // From the last row the button makes the next one.
  await page.focus(cell(9, 2));
  await page.click('#colDown');
  assert.deepEqual(await focused(), [10, 2]);
});

test('typing a size keeps an automatic label in step and leaves a typed one alone', async () => {
  await fresh({ rows: [{ w: '100', h: '60', qty: '1', label: '100×60' }, { w: '100', h: '60', qty: '1', label: 'Island' }] });
  await page.fill(cell(0, 0), '110');
  await page.fill(cell(1, 0), '110');
  const rows = await pieces();
  assert.equal(rows[0].label, '110×60');
  assert.equal(rows[1].label, 'Island');
  assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('bvpro_v1')).pieces[0].w), '110', 'saved as typed');
});

test('the summary counts valid parts, the area and perimeter, and warns about zero quantities', async () => {
  await fresh({ rows: [{ w: '100', h: '60', qty: '2' }, { w: '50', h: '50', qty: '1', off: true }, { w: '30', h: '20', qty: '' }] });
  assert.equal((await page.textContent('#pcSum')).trim(), '1 types · 2 parts · 1 off · 1.20 m² · Total perimeter 6.4 m');
  await page.fill(cell(0, 2), '3');
  assert.equal((await page.textContent('#pcSum')).trim(), '1 types · 3 parts · 1.80 m² · Total perimeter 9.6 m');
  assert.equal(await page.textContent('#pcZero'),
    '1 rows have valid sizes but zero quantity — they were not included. Set a quantity or delete the row.');
});

test('row tools switch a row off, duplicate it with its own holes and delete it', async () => {
  await fresh({ rows: [{ w: '100', h: '60', qty: '1', holes: [{ shape: 'rect', w: 20, h: 10, fromLeft: 5, fromBack: 5 }] }] });
  const first = '#pt tbody tr[data-id]:first-child';
  await page.click(`${first} [data-action="off"]`);
  assert.equal(await page.getAttribute(first, 'class'), 'off');
  assert.equal(await page.evaluate(() => S.pieces[0].off), true);
  await page.click(`${first} [data-action="off"]`);
  await page.click(`${first} [data-action="dup"]`);
  const dup = await page.evaluate(() => {
    S.pieces[1].holes[0].w = 99;
    return [S.pieces.length, S.pieces[0].id !== S.pieces[1].id, S.pieces[0].holes[0].w, S.pieces[1].w];
  });
  assert.deepEqual(dup, [11, true, 20, '100']);
  for (let i = 0; i < 11; i++) await page.click(`${first} [data-action="del"]`);
  assert.equal(await page.evaluate(() => S.pieces.length), 10, 'an emptied table gets ten rows');
});

test('clearing: nothing to clear says CT-06, clear all asks, clear empty keeps rows with content', async () => {
  await fresh();
  await page.click('#clrAll');
  await until(() => said.length > 0, 'the message');
  assert.deepEqual(said, ['There are no parts to clear. [CT-06]']);

  await fresh({ rows: [{ w: '100', h: '60', qty: '1' }, { w: '', label: '—' }, { w: '', label: 'Keep me' }] });
  await page.click('#clrRows');
  assert.deepEqual((await pieces()).map((r) => [r.w, r.label]), [['100', ''], ['', 'Keep me']]);

  confirmAnswer = false;
  const before = said.length;
  await page.click('#clrAll');
  await until(() => said.length > before, 'the question');
  assert.equal(said.at(-1), '1 part types will be permanently cleared.\n\nAre you sure?');
  assert.equal(await page.evaluate(() => S.pieces[0].w), '100');
  confirmAnswer = true;
  await page.click('#clrAll');
  await page.waitForFunction(() => S.pieces.length === 10 && S.pieces.every((p) => p.w === ''));
});

test('the options dialog writes every field back and shows the notch only for an L', async () => {
  await fresh({ rows: [{ w: '100', h: '60', qty: '1', label: '100×60' }] });
  await page.click('#pt tbody tr[data-id]:first-child [data-action="opts"]');
  assert.match(await page.textContent('#modalBody h3'), /^Part options 100×60/);
  assert.equal(await page.isHidden('#po_notch'), true);
  await page.selectOption('#po_shape', 'L');
  assert.equal(await page.isVisible('#po_notch'), true);
  await page.fill('#po_w', '120');
  await page.fill('#po_notchW', '30');
  await page.fill('#po_notchH', '20');
  await page.fill('#po_group', 'V1');
  await page.click('#po_ok');
  const r = await page.evaluate(() => S.pieces[0]);
  assert.deepEqual([r.w, r.shape, r.notchW, r.notchH, r.group, r.label], ['120', 'L', '30', '20', 'V1', '120×60']);
  assert.equal(await page.isHidden('#modal'), true);
  // The notch and vein columns come with the rows that need them.
  assert.equal(await page.locator('#pt thead th').count(), 13);
  assert.equal(await page.isEnabled('#pt tbody tr[data-id]:nth-child(2) [data-k="notchW"]'), false);
});

test('a project name of five digits alone is not written to storage', async () => {
  await fresh();
  const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('bvpro_v1') || '{}').project);
  await page.fill('#projName', 'Kitchen');
  assert.equal(await stored(), 'Kitchen');
  await page.fill('#projName', '');
  await page.type('#projName', '12345');
  assert.notEqual(await stored(), '12345');
  await page.type('#projName', '6');
  assert.equal(await stored(), '123456');
});

test('every text of the screen comes from the dictionary in both languages', async () => {
  for (const lang of ['en', 'ar']) {
    await fresh({ lang, rows: [{ w: '100', h: '60', qty: '1', shape: 'L', group: 'A', off: true }, { w: '1', h: '1', qty: '' }] });
    await page.fill(cell(1, 2), '');
    const raw = await page.evaluate(() => {
      const text = $('v-pieces').innerText + ' ' + Array.from($('v-pieces').querySelectorAll('[title],[placeholder],[aria-label]'))
        .map((el) => [el.title, el.placeholder, el.getAttribute('aria-label')].join(' ')).join(' ');
      return Object.keys(STR.en).filter((k) => /[A-Z_]/.test(k) && new RegExp('\\b' + k + '\\b').test(text));
    });
    assert.deepEqual(raw, [], lang);
  }
  assert.deepEqual(page.errors, []);
});

test('on a 390 px phone the sizes and counts of a part show every digit', async () => {
  const phone = await openPage(browser, STANDALONE_URL, { viewport: { width: 390, height: 844 } });
  for (const lang of ['en', 'ar']) {
    await phone.evaluate((lang) => {
      S = freshState();
      S.lang = lang;
      Object.assign(S.pieces[0], { w: '1262.25', h: '240.5', qty: '120' });
      renderAll();
    }, lang);
    const first = '#pt tbody tr[data-id]:first-child';
    assert.deepEqual(await notWhole(phone, `${first} input[data-k=w], ${first} input[data-k=h], ${first} input[data-k=qty]`), [], lang);
  }
  await phone.context().close();
});

test('at 1366 and 1024 px every header reads whole and every field and tool takes its own click, with and without L-shapes and holes', async () => {
  const hole = { shape: 'rect', w: 60, h: 40, fromLeft: 5, fromBack: 5, center: false };
  const tables = {
    plain: [{ w: '200', h: '60', qty: '1' }, { w: '120', h: '60', qty: '2' }],
    full: [{ w: '200', h: '60', qty: '1', shape: 'L', notchW: '40', notchH: '20', group: 'A', note: 'Kitchen' },
      { w: '120', h: '60', qty: '2', holes: [hole] }, { w: '90', h: '60', qty: '1', holes: [hole, hole] }],
  };
  for (const width of [1366, 1024]) {
    await page.setViewportSize({ width, height: 900 });
    for (const lang of ['en', 'ar']) {
      for (const [name, rows] of Object.entries(tables)) {
        const got = await page.evaluate(({ lang, rows }) => {
          modalClose();
          S = freshState();
          S.lang = lang;
          S.settings.allowRotation = true;
          rows.forEach((r, i) => Object.assign(S.pieces[i], r));
          // The holes editor open under the second row, when it has holes.
          HO.open = rows[1].holes ? S.pieces[1].id : null;
          renderAll();
          bvTabOpen('pieces');
          const miss = [];
          const hits = (el) => {
            // As a click scrolls: only as far as brings the whole element into the box.
            el.scrollIntoView({ block: 'center', inline: 'nearest' });
            const b = el.getBoundingClientRect();
            const at = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
            return el === at || el.contains(at);
          };
          for (const th of document.querySelectorAll('#pt > thead th')) {
            if (th.scrollWidth > th.clientWidth + 1) miss.push('cut head ' + th.textContent);
            if (th.textContent && !hits(th)) miss.push('covered head ' + th.textContent);
          }
          const live = [...document.querySelectorAll('#pt tbody tr[data-id]')].slice(0, rows.length + 1);
          const editor = [...document.querySelectorAll('#pt tr.horow input, #pt tr.horow select, #pt tr.horow button')];
          for (const el of live.flatMap((tr) => [...tr.querySelectorAll('[data-k], button')]).concat(editor)) {
            if (!hits(el)) miss.push('covered ' + (el.getAttribute('data-f') || el.outerHTML.slice(0, 60)));
          }
          // Each row's switch-off button stands where every other row's does.
          const xs = live.map((tr) => Math.round(tr.querySelector('[data-action="off"]').getBoundingClientRect().left));
          return { miss, tools: [...new Set(xs)].length, heads: document.querySelectorAll('#pt > thead th').length };
        }, { lang, rows });
        const where = `${width} px ${lang} ${name}`;
        assert.deepEqual(got.miss, [], where);
        assert.equal(got.tools, 1, where + ': the row tools stand in one line');
        assert.equal(got.heads, name === 'full' ? 13 : 9, where);
      }
    }
  }
  await page.setViewportSize({ width: 1280, height: 860 });
  assert.deepEqual(page.errors, []);
});
