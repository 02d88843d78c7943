// The packed data blocks: the Arabic texts of a start in Arabic and the
// core's module, unpacked by the engine, or by the page's own inflater in an
// engine without one; either way the same screen and the same core.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openApp, savedProject } from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const ARABIC_TABS = ['القطع', 'الألواح', 'التسعير', 'عرض السعر', 'المخزون', 'الطلبيات', 'الإعدادات', 'النتيجة'];
const ENGLISH_TABS = ['Parts', 'Slabs', 'Pricing', 'Quotation', 'Stock', 'Orders', 'Settings', 'Result'];

// Every caption comes from the dictionary's tables: in Arabic, the packed one.
const CASES = [
  { name: 'a saved Arabic project, the blocks unpacked by the engine', lang: 'ar', native: true, tabs: ARABIC_TABS },
  { name: 'a saved Arabic project, in an engine with no inflater of its own', lang: 'ar', native: false, tabs: ARABIC_TABS },
  { name: 'a new project in English, which reads no Arabic at all', lang: 'en', native: true, tabs: ENGLISH_TABS },
];

for (const c of CASES) {
  test(`a start from ${c.name}: its screen in its language, then a core from the module readied ahead`, async () => {
    const page = await openApp(browser, {
      saved: c.lang === 'ar' ? savedProject('ar') : undefined,
      onPage: c.native ? undefined : (p) => p.addInitScript(() => { delete window.DecompressionStream; }),
    });
    const start = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      tabs: [...document.querySelectorAll('nav .tab')].map((b) => b.textContent),
      arabicWaits: BV_AR === null,
    }));
    assert.deepEqual(start, { lang: c.lang, tabs: c.tabs, arabicWaits: c.lang === 'en' });
    const core = await page.evaluate(async () => {
      await bvCoreSoon();
      const Real = WebAssembly.Module;
      let compiled = 0;
      WebAssembly.Module = function (...a) {
        compiled += 1;
        return new Real(...a);
      };
      try {
        return { answer: bvCore('jsToFixed', { x: 2.5, digits: 0 }), compiled, inflater: BV_FFLATE !== null };
      } finally {
        WebAssembly.Module = Real;
      }
    });
    // Ahead, the engine compiled the module; without its inflater the first use does it all.
    assert.deepEqual(core, { answer: '3', compiled: c.native ? 0 : 1, inflater: !c.native });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
}

test('a core that faults is made again from the module compiled ahead', async () => {
  const page = await openApp(browser);
  const r = await page.evaluate(async () => {
    await bvCoreSoon();
    const first = bvCoreGen();
    bvCoreFault(new Error('test'));
    return { gens: [first, bvCoreGen()], answer: bvCore('jsToFixed', { x: 0.5, digits: 0 }), inflater: BV_FFLATE !== null };
  });
  assert.deepEqual(r, { gens: [1, 2], answer: '1', inflater: false });
  await page.context().close();
});

test('the engine unpacks a block before any task runs, so nothing of the page comes before the screen; a damaged block is refused', async () => {
  const page = await openApp(browser);
  const r = await page.evaluate(async () => {
    const tasks = [];
    setTimeout(() => tasks.push('timer'), 0);
    const ch = new MessageChannel();
    ch.port1.onmessage = () => tasks.push('message');
    ch.port2.postMessage(0);
    const bytes = await bvUnpackNative(bvDictArBlock());
    const before = tasks.length;
    const damaged = document.createElement('script');
    damaged.type = 'application/octet-stream';
    damaged.textContent = btoa('not a deflate stream at all');
    const refused = await bvUnpackNative(damaged).then(() => 'read', (e) => e.name);
    return { before, texts: typeof bvDictArOf(bytes), refused };
  });
  assert.deepEqual(r, { before: 0, texts: 'object', refused: 'TypeError' });
  assert.deepEqual(page.errors, [], 'no rejection is left unhandled');
  await page.context().close();
});
