// Texts that once said something internal or untrue, as the screens show
// them now, in both languages; and the "Saved." line that lies over the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, STANDALONE_URL } from '../../lib/browser.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openPage(browser, STANDALONE_URL);
});
after(async () => { await browser.close(); });

test('the day board, the ledger, the undo box and the label count say what is true, in both languages', async () => {
  const seen = {};
  for (const lang of ['en', 'ar']) {
    seen[lang] = await page.evaluate(async (lang) => {
      S.lang = lang;
      const Stock = Brelvano.Stock;
      const doc = Stock.createEmpty({ app_version: 't' });
      Stock.addMaterial(doc, { name_ar: 'بلاك', name_en: 'Black', kind: 'granite', default_thickness: 2 });
      Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 180, qty_total: 2 });
      STOCK.status = 'ok';
      STOCK.data = doc;
      const box = document.createElement('div');
      box.innerHTML = skLedgerHtml();
      const heads = [...box.querySelectorAll('table.sk-ledger thead th')].map((th) => th.textContent);
      let undoBox = null;
      window.hdAsk = async (message, options) => { undoBox = T(options.title); return false; };
      S.order = { ref: 'ORD-2026-0001', approval: { id: 'APR-2026-0001' } };
      await apUndo();
      S.order = null;
      return { planLater: T('od_planLater'), reasonHead: heads[heads.length - 2], undoBox,
        counts: [0, 1, 2, 3, 9, 11, 100].map((n) => n + ' ' + lbCountWord(n)) };
    }, lang);
  }
  assert.deepEqual(seen, {
    en: {
      planLater: 'Cutting plans print after this list, in the same order, once orders are linked to their plans.',
      reasonHead: 'Reason', undoBox: 'Undo the approval — manager code',
      counts: ['0 labels', '1 label', '2 labels', '3 labels', '9 labels', '11 labels', '100 labels'],
    },
    ar: {
      planLater: 'خطط القص تُطبع بعد هذه القائمة، بالترتيب نفسه، حين تُربط الطلبيات بخططها.',
      reasonHead: 'السبب', undoBox: 'إلغاء الاعتماد — رمز المدير',
      counts: ['0 ملصق', '1 ملصق', '2 ملصقان', '3 ملصقات', '9 ملصقات', '11 ملصقًا', '100 ملصق'],
    },
  });
  assert.deepEqual(page.errors, []);
});

test('the "Saved." line lies over the top of the window: the page under it does not move', async () => {
  const got = await page.evaluate(() => {
    S.lang = 'en';
    renderAll();
    showTab('pieces');
    const first = () => document.querySelector('#v-pieces > :not(.bv-flash)').getBoundingClientRect().top;
    const before = first();
    sayFlash('Saved.');
    sayFlash('Saved.');
    const lines = [...document.querySelectorAll('.bv-flash')].map((l) => l.getBoundingClientRect());
    return { before, after: first(), lines: lines.map((r) => [r.top >= 0 && r.bottom <= innerHeight, Math.round(r.height)]),
      // The newest line comes first in the view.
      apart: lines[0].top >= lines[1].bottom };
  });
  assert.equal(got.after, got.before);
  assert.deepEqual(got.lines.map(([inView]) => inView), [true, true]);
  assert.ok(got.apart, 'the second line stands under the first');
});
