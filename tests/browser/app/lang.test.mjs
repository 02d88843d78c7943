// Language switch, dictionary look-ups and coded errors.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openCore } from './core-lib.mjs';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import vm from 'node:vm';
import { ROOT } from '../../lib/page-core.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const shell = (page) => page.evaluate(() => ({
  dir: document.documentElement.dir, lang: document.documentElement.lang, bodyDir: document.body.dir,
  tabs: [...document.querySelectorAll('nav .tab')].map((b) => b.textContent),
  go: document.getElementById('goBtn').textContent, goIcon: !!document.querySelector('#goBtn svg'),
  langBtn: document.getElementById('langBtn').textContent, tip: document.getElementById('langBtn').title,
  tagline: document.getElementById('tagline').textContent, title: document.title,
  units: [S.settings.unit, UL(), UM(), UA(), PCT()],
}));

test('the language button flips the page to Arabic right to left at once, and the choice survives a reload', async () => {
  const page = await openCore(browser);
  assert.deepEqual(await shell(page), {
    dir: 'ltr', lang: 'en', bodyDir: 'ltr',
    tabs: ['Parts', 'Slabs', 'Pricing', 'Quotation', 'Stock', 'Orders', 'Settings', 'Result'],
    go: 'Optimize', goIcon: true, langBtn: 'ع', tip: 'Language',
    tagline: 'Less waste · Cuts you can actually make · Works offline', title: 'Brelvano Pro — Workshop system',
    units: ['سم', 'cm', 'm', 'm²', '%'],
  });
  await page.click('#langBtn');
  const arabic = {
    dir: 'rtl', lang: 'ar', bodyDir: 'rtl',
    tabs: ['القطع', 'الألواح', 'التسعير', 'عرض السعر', 'المخزون', 'الطلبيات', 'الإعدادات', 'النتيجة'],
    go: 'احسب التوزيع', goIcon: true, langBtn: 'EN', tip: 'اللغة',
    tagline: 'أقلّ هدر · قصّ قابل للتنفيذ · بلا إنترنت', title: 'Brelvano Pro — نظام الورشة',
    units: ['سم', 'سم', 'م', 'م²', '٪'],
  };
  assert.deepEqual(await shell(page), arabic);
  await page.reload();
  assert.deepEqual(await shell(page), arabic);
  await page.click('#langBtn');
  assert.equal((await shell(page)).dir, 'ltr');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a running calculation keeps its button caption through a language switch', async () => {
  const page = await openCore(browser);
  const go = await page.evaluate(() => {
    const b = document.getElementById('goBtn');
    BUSY = true;
    b.textContent = 'Stop';
    document.getElementById('langBtn').click();
    const during = b.textContent;
    BUSY = false;
    applyLang();
    return [during, b.textContent];
  });
  assert.deepEqual(go, ['Stop', 'احسب التوزيع']);
  await page.context().close();
});

test('look-ups fall back to Arabic, then to the key; placeholders are filled once and literally', async () => {
  const page = await openCore(browser);
  const r = await page.evaluate(() => {
    Object.assign(STR.ar, { tst_only_ar: 'عربي فقط', tst_name: 'القطعة «{p}» ({p}) {q}' });
    Object.assign(STR.en, { tst_only_ar: '', tst_name: 'Piece “{p}” ({p}) {q}' });
    const out = {
      fallback: T('tst_only_ar'), missing: T('no_such_key_anywhere'), proto: T('constructor'),
      filled: TF('tst_name', { p: 'a $& {p} b' }), noValues: TF('tst_name'),
      fillOwn: fill('{x}{toString}', Object.assign(Object.create({ x: 'inherited' }), {})),
    };
    S.lang = 'ar';
    out.arabic = TF('tst_name', { p: 'Top', q: 2 });
    S.lang = '';
    out.emptyLang = [T('calc'), isRTL()];
    S.lang = 'en';
    out.digits = DG('١٢٫٥ and 7');
    return out;
  });
  assert.deepEqual(r, {
    fallback: 'عربي فقط', missing: 'no_such_key_anywhere', proto: 'constructor',
    filled: 'Piece “a $& {p} b” (a $& {p} b) {q}', noValues: 'Piece “{p}” ({p}) {q}', fillOwn: '{x}{toString}',
    arabic: 'القطعة «Top» (Top) 2', emptyLang: ['احسب التوزيع', true], digits: '12٫5 and 7',
  });
  await page.context().close();
});

test('coded messages end with two spaces and the code, and only codes of the table are reported', async () => {
  const page = await openCore(browser);
  const r = await page.evaluate(() => {
    const sent = [];
    const shown = [TC('projCorrupt')];
    window.errReport = (code, key) => sent.push(code + ' ' + key);
    shown.push(TC('projCorrupt'), TC('projOpened'), withCode('Typed elsewhere', 'ap_needStock'), withCode('Plain', 'nope'));
    window.errReport = () => { throw new Error('server down'); };
    shown.push(TC('storeFull').slice(-8));
    return { shown, sent };
  });
  assert.deepEqual(r.shown, [
    'The project file is damaged — it could not be opened. [PJ-01]',
    'The project file is damaged — it could not be opened. [PJ-01]',
    'Project opened.', 'Typed elsewhere [ST-41]', 'Plain', ' [DB-20]',
  ]);
  // The once-an-hour limit belongs to the report itself; here every call reaches it.
  assert.deepEqual(r.sent, ['PJ-01 projCorrupt', 'ST-41 ap_needStock']);
  await page.context().close();
});

// The page build refuses a text in one language only, and a key two files give other texts (tests/node/shell/texts.test.mjs).
test('the dictionary holds the same keys in both languages', async () => {
  const page = await openCore(browser);
  const r = await page.evaluate(() => {
    const en = Object.keys(STR.en).sort(), ar = Object.keys(STR.ar).sort();
    const codes = Object.values(ERRC);
    return {
      same: JSON.stringify(en) === JSON.stringify(ar), emptyArabic: ar.filter((k) => !STR.ar[k]),
      codesWellFormed: codes.every((c) => /^[A-Z]{2}-\d\d$/.test(c)), uniqueCodes: new Set(codes).size === codes.length,
    };
  });
  assert.deepEqual(r, {
    same: true, emptyArabic: [],
    codesWellFormed: true, uniqueCodes: true,
  });
  await page.context().close();
});

test('no text in either language, the phone page\'s included, calls the desktop program "Windows"', async () => {
  const page = await openCore(browser);
  const office = await page.evaluate(() => ['ar', 'en'].flatMap((l) => Object.entries(STR[l]).map(([k, v]) => [l, k, String(v)])));
  const src = readFileSync(join(ROOT, 'src/phone/page.js'), 'utf8');
  const phoneText = vm.runInNewContext('(' + /const PH_TEXT = (\{[\s\S]*?\n\});/.exec(src)[1] + ')');
  const phone = ['ar', 'en'].flatMap((l) => Object.entries(phoneText[l]).map(([k, v]) => [l, 'phone ' + k, String(v)]));
  assert.ok(office.length > 1000 && phone.length > 40, 'both dictionaries were read');
  assert.deepEqual([...office, ...phone].filter(([, , v]) => /windows|ويندوز/i.test(v)), []);
  await page.close();
});
