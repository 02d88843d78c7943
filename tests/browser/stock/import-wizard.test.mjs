// The Excel import section on the built page: choosing a workbook, the
// column mapping, writing one batch and taking it back, and saves that fail.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { LONG } from '../../lib/long-name.mjs';
import { openStock, useStock, liveDoc, commitsDone } from './screens-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openStock(browser);
});
after(async () => { await browser.close(); });

const MiB = 1024 * 1024;
const wizard = (opts) => useStock(page, (Stock, now, shop) => shop(Stock, now), { section: 'import', ...opts });
const stage = () => page.evaluate(() => STOCK.imp.stage);

/** Reads a workbook written in the page from `sheets` through the wizard's own reader. */
const readBook = (sheets, name = 'shop.xlsx') =>
  page.evaluate(({ sheets, name }) => skImportRead(window.Brelvano.Xlsx.write(sheets), name), { sheets, name });

test('a workbook above 10 MiB is refused before reading; one of exactly 10 MiB is read whole, every byte in its place', async () => {
  await wizard();
  for (const [size, read] of [[10 * MiB + 1, false], [10 * MiB, true]]) {
    const r = await page.evaluate(async (size) => {
      // Bytes that differ from one place to the next over the whole file.
      const sent = new Uint8Array(size);
      for (let i = 0; i < size; i++) sent[i] = (i * 7 + (i >>> 16)) & 255;
      const real = window.skImportRead;
      let got = null;
      let same = false;
      window.skImportRead = (bytes, name) => {
        got = bytes.length;
        same = bytes.length === sent.length && bytes.every((b, i) => b === sent[i]);
        return real(bytes, name);
      };
      try {
        await imTakeFile(new File([sent], 'stock.xlsx'));
      } finally {
        window.skImportRead = real;
      }
      return { got, same, error: document.querySelector('.im-error').textContent };
    }, size);
    if (read) {
      assert.equal(r.got, size);
      assert.ok(r.same, 'the bytes read are the file\'s, in order');
      assert.match(r.error, /^Could not read the file\./, 'these bytes are no workbook, but they were read');
    } else {
      assert.equal(r.got, null);
      assert.equal(r.error, 'File is larger than 10 MB — a stock sheet never comes close.');
    }
    assert.equal(await stage(), 'idle');
  }
});

test('continue stays hidden until the four required columns are mapped, and offcuts keep their own columns', async () => {
  await wizard();
  await readBook([
    { name: 'Stones', rows: [['Stone', 'Thick', 'Long side', 'Short side', 'Pcs'], ['Carrara', 2, 300, 160, 4]] },
    { name: 'Pieces', rows: [['Width', 'Length', 'Material', 'Thickness'], [60, 120, 'Carrara', 2]] },
  ]);
  assert.equal(await stage(), 'mapping');
  const go = page.locator('[data-action="im-map-go"]');
  assert.deepEqual(await page.evaluate(() => ['material', 'thickness_cm', 'qty'].map((f) => $('im-col-' + f).value)), ['0', '1', '4']);
  assert.equal(await go.count(), 0);
  await page.selectOption('#im-col-length_cm', '2');
  assert.equal(await go.count(), 0);
  await page.selectOption('#im-col-width_cm', '3');
  assert.equal(await go.count(), 1);
  // An offcuts sheet laid out otherwise gets its own guessed columns.
  await page.selectOption('#im-sheet-o', '1');
  assert.deepEqual(await page.evaluate(() => ['material', 'thickness_cm', 'length_cm', 'width_cm'].map((f) => $('im-ocol-' + f).value)),
    ['2', '3', '1', '0']);
  await page.selectOption('#im-ocol-width_cm', '');
  assert.equal(await go.count(), 0);
  await page.selectOption('#im-ocol-width_cm', '0');
  await go.click();
  // The analysis goes in slices: its job ends with the preview.
  await page.waitForFunction(() => !STOCK.imp.job);
  assert.equal(await stage(), 'preview');
  const rows = await page.evaluate(() => [...STOCK.imp.analysis.slabs, ...STOCK.imp.analysis.offcuts].map((r) =>
    [r.kind, r.data.material_id, r.data.length, r.data.width, r.status]));
  assert.deepEqual(rows, [['slab', 'MAT-002', 300, 160, 'ready'], ['offcut', 'MAT-002', 120, 60, 'ready']]);
});

/** A template with one new name close to a registered one, and a lot repeated in the file. */
async function templateBook() {
  await page.evaluate(() => {
    const sheets = window.Brelvano.Xlsx.read(window.Brelvano.StockImport.buildTemplate(STOCK.data, 'en'));
    const head = sheets[0].rows[0];
    const row = (m, len) => head.map((h) => ({ material: m, kind: 'granite', thickness_cm: 2, length_cm: len, width_cm: 160, qty: 3 })[h] ?? null);
    sheets[0].rows = [head, row('Black Galaxy Premium', 300), row('Black Galaxy Premium', 300), row('Blue Pearl', 280)];
    sheets[1].rows = [sheets[1].rows[0]];
    return skImportRead(window.Brelvano.Xlsx.write(sheets), 'count.xlsx');
  });
}

test('a template import writes one batch, a near name maps to its material, and undo takes it back', async () => {
  await wizard();
  await templateBook();
  assert.equal(await stage(), 'preview');
  assert.match(await page.textContent('.im-newmat'), /Looks like an existing material: “بلاك جالاكسي”/);
  await page.click('[data-action="im-apply"]');
  await page.locator('.im-done').waitFor();
  await commitsDone(page);
  const doc = await liveDoc(page);
  const id = doc.meta.last_import.id;
  assert.deepEqual(doc.lots.map((l) => [l.material_id, l.length, l.qty_total, l.import_id]),
    [['MAT-001', 300, 3, id], ['MAT-003', 280, 3, id]], 'the repeated row is written once');
  assert.deepEqual(doc.materials.map((m) => m.name_ar), ['بلاك جالاكسي', 'كرارا', 'Blue Pearl']);
  assert.ok(doc.movements.every((m) => m.approval_id === id));
  assert.match(await page.textContent('.im-done'), new RegExp('Id ' + id + ': new materials 1 · new lots 2 · offcuts 0'));

  await page.click('.im-done [data-action="im-undo"]');
  await page.waitForFunction(() => STOCK.imp.stage === 'idle');
  const back = await liveDoc(page);
  assert.equal(back.meta.last_import.undone, true);
  assert.deepEqual(back.lots.map((l) => [l.qty_total, l.active]), [[0, false], [0, false]]);
  assert.equal(back.materials.find((m) => m.id === 'MAT-003').active, false);
  assert.equal(await stage(), 'idle');
  assert.equal(await page.locator('.im-last').count(), 0);
});

test('an undo refused because a later movement touched the import changes nothing', async () => {
  await wizard();
  await templateBook();
  await page.evaluate(() => SK_ACTS['im-apply']());
  await page.evaluate(() => skCommit((Stock, doc) => Stock.consume(doc, 'lot', doc.lots[0].code, 1, { order_ref: 'ORD-0001' })));
  await commitsDone(page);
  const before = await liveDoc(page);
  page.said.length = 0;
  assert.equal(await page.evaluate(() => SK_ACTS['im-undo'](STOCK.data.meta.last_import.id)), null);
  assert.deepEqual(await liveDoc(page), before);
  assert.deepEqual(page.said, ['Error: Cannot undo: later movements touched items from this import.']);
});

test('a failed save after "Write to stock" leaves the document and the preview as they were', async () => {
  await wizard({ fault: { kind: 'failFrom', at: 1 } });
  await templateBook();
  const before = await liveDoc(page);
  assert.equal(await page.evaluate(() => SK_ACTS['im-apply']()), null);
  assert.deepEqual(await liveDoc(page), before);
  assert.equal(await stage(), 'preview');
  assert.equal(await page.locator('[data-action="im-apply"]').count(), 1);
  assert.match(page.said.at(-1), /^Error: /);
});

test('the template message shows only after the file was saved', async () => {
  await wizard();
  const tell = () => page.locator('.im-tpldone');
  await page.evaluate(() => { window.BrelvanoHost.dialog.save = async () => null; });
  assert.equal(await page.evaluate(() => SK_ACTS['im-template']()), 'cancel');
  assert.equal(await tell().count(), 0, 'a cancelled save dialog says nothing');
  await page.evaluate(() => { window.BrelvanoHost = null; });
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click('[data-action="im-template"]')]);
  assert.equal(dl.suggestedFilename(), 'stock-template.xlsx');
  await tell().waitFor();
  assert.match(await tell().textContent(), /^“stock-template\.xlsx” was saved to your Downloads folder\./);
});

test('the preview names kinds by the words of the kinds list, never by their codes, in both languages', async () => {
  const seen = {};
  // The English default kind is chosen by hand; the Arabic one is left as it comes.
  for (const [lang, defKind] of [['en', 'marble'], ['ar', null]]) {
    await wizard({ lang });
    await readBook([{ name: 'Stones', rows: [['Stone', 'Sort', 'Thick', 'Long side', 'Short side'],
      ['Blue Pearl', null, 2, 300, 160], ['Carrara', 'granite', 2, 280, 150]] }]);
    for (const [f, col] of [['material', '0'], ['kind', '1'], ['thickness_cm', '2'], ['length_cm', '3'], ['width_cm', '4']])
      await page.selectOption('#im-col-' + f, col);
    if (defKind) await page.selectOption('#im-defkind', defKind);
    await page.click('[data-action="im-map-go"]');
    await page.waitForFunction(() => STOCK.imp.stage === 'preview' && !STOCK.imp.job);
    seen[lang] = await page.evaluate(() => ({
      rows: [...document.querySelectorAll('.im-rows tbody tr')].map((tr) => tr.lastElementChild.textContent),
      tally: [...document.querySelectorAll('.im-tally li')].map((li) => li.textContent).filter((t) => /kind|نوع/i.test(t)).sort(),
    }));
  }
  assert.deepEqual(seen.en.rows, ['New material without a kind — default used: Marble · New material: Blue Pearl',
    'Registered material has a different kind: Marble']);
  assert.deepEqual(seen.ar.rows, ['مادة جديدة بلا نوع — استُعمل الافتراضي: أخرى · مادة جديدة: Blue Pearl',
    'للمادة المسجّلة نوع مختلف: رخام']);
  assert.deepEqual(seen.en.tally, ['New material without a kind — default used: Marble: 1', 'Registered material has a different kind: Marble: 1']);
  assert.deepEqual(seen.ar.tally, ['للمادة المسجّلة نوع مختلف: رخام: 1', 'مادة جديدة بلا نوع — استُعمل الافتراضي: أخرى: 1']);
});

test('a preview of a long material and location stays inside the window, its table columns in view, at 1366 and 1024 px, in both languages', async () => {
  try {
    for (const width of [1366, 1024]) {
      await page.setViewportSize({ width, height: 768 });
      for (const lang of ['en', 'ar']) {
        await wizard({ lang });
        await page.evaluate((name) => {
          const sheets = window.Brelvano.Xlsx.read(window.Brelvano.StockImport.buildTemplate(STOCK.data, 'en'));
          const head = sheets[0].rows[0];
          const row = (m, len) => head.map((h) => ({ material: m, kind: 'granite', thickness_cm: 2, length_cm: len, width_cm: 160, qty: 3, location: name })[h] ?? null);
          sheets[0].rows = [head, row(name, 300), row('Blue Pearl', 280)];
          sheets[1].rows = [sheets[1].rows[0]];
          return skImportRead(window.Brelvano.Xlsx.write(sheets), name + '.xlsx');
        }, LONG[lang]);
        assert.equal(await stage(), 'preview');
        const got = await page.evaluate(() => {
          const box = document.querySelector('.im-preview').getBoundingClientRect();
          const t = document.querySelector('table.im-rows');
          const frame = t.closest('.scroll').getBoundingClientRect();
          const out = [...document.querySelectorAll('.im-preview *')].filter((el) => {
            const r = el.getBoundingClientRect();
            return r.width > 0 && !el.closest('.scroll') && (r.left < box.left - 1 || r.right > box.right + 1);
          }).map((el) => el.tagName + ' ' + el.textContent.trim().slice(0, 20));
          const heads = [...t.querySelectorAll('thead th')].filter((th) => {
            const r = th.getBoundingClientRect();
            return r.left < frame.left - 1 || r.right > frame.right + 1;
          }).map((th) => th.textContent);
          return { out, heads, page: document.documentElement.scrollWidth - innerWidth, inside: box.right <= innerWidth && box.left >= 0 };
        });
        const where = width + ' ' + lang;
        assert.deepEqual(got.out, [], where + ': past the preview box');
        assert.deepEqual(got.heads, [], where + ': columns out of view');
        assert.ok(got.inside && got.page <= 0, where + ': the preview runs ' + got.page + ' px past the window');
      }
    }
  } finally {
    await page.setViewportSize({ width: 1280, height: 860 });
  }
  assert.deepEqual(page.errors, []);
});
