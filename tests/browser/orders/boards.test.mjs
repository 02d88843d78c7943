// The planning views of the orders tab on the built page, at phone width:
// the schedule sheet, the week board with its load foot, the day board, the
// prints and the schedule workbook. The clock stands on Tuesday 15 December
// 2026; the default week runs Saturday 12 to Thursday 17.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../../lib/browser.mjs';
import { loadPage } from '../../lib/page-core.mjs';
import { openOrders, useOrders, ordersIdle, ordersDoc, takeSaid, headOf } from './boards-lib.mjs';
import { partLefts } from '../../lib/reading-order.mjs';

const Xlsx = loadPage(['core/seam', 'core/xlsx']).run('window.Brelvano.Xlsx');
const readBook = (bytes) => JSON.parse(JSON.stringify(Xlsx.read(bytes)));

let browser, page;
before(async () => {
  browser = await launch();
  page = await openOrders(browser);
});
after(async () => { await browser.close(); });

/**
 * Cutting (the cut line, 8 h) and Finishing; one type and one rep. Orders:
 * 1 Hala, Kitchen, 30 m², value 1200, cut on Tuesday 15;
 * 2 Omar, 15 m², cut on Tuesday 15 after Hala; 3 Sara, 2.5 m², no cut day.
 */
function shop(M) {
  const doc = M.createEmpty({ app_version: 't' });
  M.addItem(doc, 'stages', { name_ar: 'قص', name_en: 'Cutting', capacity_hours: 8, load: 'cut' });
  M.addItem(doc, 'stages', { name_ar: 'تشطيب', name_en: 'Finishing' });
  M.addItem(doc, 'order_types', { name_ar: 'مطبخ', name_en: 'Kitchen' });
  M.addItem(doc, 'reps', { name_ar: 'سامي', name_en: 'Sami' });
  const hala = M.createOrder(doc, { customer: 'Hala', m2: 30, value: 1200, type_id: 'TYP-01', rep_id: 'REP-01', material_name: 'Galaxy', thickness: 2,
    works: { 'TRT-001': 12.5 } });
  const omar = M.createOrder(doc, { customer: 'Omar', m2: 15, due_date: '2026-12-10' });
  M.createOrder(doc, { customer: 'Sara', m2: 2.5 });
  M.setStageDay(doc, hala.ref, 'STG-01', '2026-12-15');
  M.setStageDay(doc, omar.ref, 'STG-01', '2026-12-15');
  return doc;
}

const dayHeads = () => page.$$eval('#v-orders table.od-sheet thead th.od-dayh', (ths) => ths.map((th) => th.innerText.replace(/\s+/g, ' ').trim()));

test('day columns and week buttons exist only while a stage is the cutting column, in both languages', async () => {
  for (const lang of ['en', 'ar']) {
    await useOrders(page, (M) => {
      const doc = M.createEmpty({ app_version: 't' });
      M.addItem(doc, 'stages', { name_ar: 'قص', name_en: 'Cutting', load: 'works' });
      M.createOrder(doc, { customer: 'Hala', m2: 3 });
      return doc;
    }, { lang });
    assert.deepEqual(await dayHeads(), [], lang);
    assert.equal(await page.locator('#v-orders [data-od="od-week"]').count(), 0, lang);
    const note = await page.evaluate(() => T('od_sh_noCut'));
    assert.ok((await page.locator('#v-orders .od-view').innerText()).includes(note), lang);

    await useOrders(page, shop, { lang });
    const heads = await dayHeads();
    assert.deepEqual(heads, lang === 'en'
      ? ['Saturday 12/12', 'Sunday 13/12', 'Monday 14/12', 'Tuesday 15/12', 'Wednesday 16/12', 'Thursday 17/12']
      : ['السبت 12/12', 'الأحد 13/12', 'الاثنين 14/12', 'الثلاثاء 15/12', 'الأربعاء 16/12', 'الخميس 17/12']);
    assert.equal(await page.locator('#v-orders [data-od="od-week"]').count(), 3);
  }
  await page.locator('#v-orders [data-od="od-week"][data-dir="1"]').click();
  assert.equal((await dayHeads())[0], 'السبت 19/12');
  await page.locator('#v-orders [data-od="od-week"][data-dir="0"]').click();
  assert.equal((await dayHeads())[0], 'السبت 12/12');
  assert.deepEqual(page.errors, []);
});

test('an empty workshop gets its two columns from the start button, once', async () => {
  await useOrders(page, (M) => M.createEmpty({ app_version: 't' }), { lang: 'ar' });
  await page.click('#odShStart');
  await ordersIdle(page);
  const stages = (await ordersDoc(page)).stages.map((s) => [s.name_ar, s.name_en, s.load, s.capacity_hours]);
  assert.deepEqual(stages, [['قص', 'Cutting', 'cut', null], ['تشطيب', 'Finishing', 'works', null]]);
  assert.equal(await page.locator('#odShStart').count(), 0);
});

test('marks after the customer: link, reservation and re-cut with the approved replacement\'s line', async () => {
  await useOrders(page, (M) => {
    const doc = M.createEmpty({ app_version: 't' });
    M.addItem(doc, 'stages', { name_ar: 'قص', name_en: 'Cutting', load: 'cut' });
    const a = M.createOrder(doc, { customer: 'Hala', m2: 1, rsv_ref: 'RSV-0004' });
    M.setLink(doc, a.ref, 'undone');
    const b = M.createOrder(doc, { customer: 'Omar', m2: 1, shop_ref: 'K-7', manual: '1' });
    b.recut = { count: 2, pending: false, reasons: [
      { reason: 'break', pieces: [{ label: '', w: 120, h: 60, qty: 2 }],
        stock: { sub: 'A', lots: { 'BG-L0001': 2 }, offcut_codes: ['BG-R0003'], pieces: null, undone: true } },
      { reason: 'defect', stock: { sub: '', lots: {}, offcut_codes: [], pieces: [{ w: 50, h: 40, qty: 'x' }] } },
    ] };
    return doc;
  });
  const cells = await page.$$eval('#v-orders table.od-sheet tbody tr', (trs) => trs.map((tr) => tr.cells[3].innerText.replace(/\s*\n\s*/g, ' | ').trim()));
  assert.deepEqual(cells, [
    'Hala ⚠ Approval undone from reservation RSV-0004',
    'Omar Cut fee Re-cut ×2 | Re-cut K-7-A: 120×60 ×2 · from BG-L0001 ×2 · BG-R0003 (undone) | Re-cut K-7-?: 50×40 ×1 · from —',
  ]);
});

test('a device that does not write sees the same schedule without buttons', async () => {
  await useOrders(page, shop, { lang: 'en' });
  await page.evaluate(() => { window.BrelvanoHost = null; ordRender(); });
  assert.equal(await page.locator('#v-orders table.od-sheet tbody tr').count(), 3);
  assert.equal(await page.locator('#v-orders table.od-sheet button').count(), 0);
  await page.evaluate(() => { window.BrelvanoHost = { dialog: {}, core: { invoke: async () => 'test-machine' } }; });
});

test('the schedule lists cut days first in queue order, the undated last, with totals and a late mark', async () => {
  await useOrders(page, shop, { lang: 'en' });
  const rows = await page.$$eval('#v-orders table.od-sheet tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((td) => td.innerText.trim())));
  // Stages, no., date, name (with marks), material, type, m², six days, value, one work column.
  assert.deepEqual(rows.map((r) => r.slice(2, 8)), [
    ['1', '15/12/2026', 'Hala', 'Galaxy 2', 'Kitchen', '30'],
    ['2', '15/12/2026', 'Omar 5 days late', '', '', '15'],
    ['3', '15/12/2026', 'Sara', '', '', '2.5'],
  ]);
  assert.deepEqual(rows.map((r) => r.slice(8, 14).join('')), ['*', '*', '']);
  assert.deepEqual(rows.map((r) => r.slice(14)), [['1200', '12.5'], ['', ''], ['', '']]);
  const foot = await page.$$eval('#v-orders table.od-sheet tfoot th', (ths) => ths.map((th) => th.innerText.trim()));
  assert.deepEqual(foot, ['Total', '47.5', '0', '0', '0', '45', '0', '0', '1200', '12.5']);
  assert.equal(await page.locator('#v-orders tr.od-late').count(), 1);
  assert.deepEqual(page.errors, []);
});

test('a star moved to another day goes last in that day\'s queue; its own day clears it, asking first for a pending re-cut', async () => {
  await useOrders(page, (M) => {
    const doc = M.createEmpty({ app_version: 't' });
    M.addItem(doc, 'stages', { name_ar: 'قص', name_en: 'Cutting', capacity_hours: 8, load: 'cut' });
    for (const [c, day] of [['A', '2026-12-15'], ['B', '2026-12-16'], ['C', '2026-12-16']]) {
      const o = M.createOrder(doc, { customer: c, m2: 1 });
      M.setStageDay(doc, o.ref, 'STG-01', day);
    }
    doc.orders[2].recut = { count: 1, reasons: [], pending: true };
    return doc;
  });
  const cell = (ref, day) => page.locator(`#v-orders [data-od="od-day"][data-ref="${ref}"][data-day="${day}"]`);
  const queue = (day) => page.evaluate((d) => OM().dayQueue(ORD.data, 'STG-01', d).map((o) => o.customer), day);
  await cell('ORD-2026-0001', '2026-12-16').click();
  await ordersIdle(page);
  assert.deepEqual([await queue('2026-12-16'), await queue('2026-12-15')], [['B', 'C', 'A'], []]);
  await cell('ORD-2026-0001', '2026-12-16').click();
  await ordersIdle(page);
  assert.deepEqual(await queue('2026-12-16'), ['B', 'C']);

  // C waits for its re-cut: clearing its star asks, and "Cancel" keeps it.
  await page.evaluate(() => { window.__answer = false; });
  await cell('ORD-2026-0003', '2026-12-16').click();
  assert.equal((await takeSaid(page)).asked.length, 1);
  await ordersIdle(page);
  assert.deepEqual(await queue('2026-12-16'), ['B', 'C']);
  assert.deepEqual(page.errors, []);
});

test('with the stock tab hidden, values and reps leave the schedule, the week board, its print and the workbook', async () => {
  await useOrders(page, shop, { lang: 'en', hidden: true });
  assert.ok(!(await headOf(page, '#v-orders table.od-sheet')).includes('Value'));
  assert.ok(!(await page.locator('#v-orders .od-view').innerText()).includes('1200'));
  await useOrders(page, shop, { lang: 'en', hidden: true, adv: true, view: 'board' });
  assert.ok(!(await headOf(page, '#v-orders table.od-board')).includes('Value'));
  assert.equal(await page.locator('#odFRep').count(), 0);
  const html = await page.evaluate(() => odPrintHtml('week').html + odPrintHtml('sheet').html);
  assert.ok(!html.includes('1200') && !html.includes('>Value<'));
  const book = await page.evaluate(() => odSheetBook());
  assert.ok(!book.rows[1].includes('Value'));
  // The totals row shifts: after the days come the works at once.
  assert.deepEqual(book.rows[5].slice(8), [47.5, 0, 0, 0, 45, 0, 0, 12.5]);
});

test('the week board\'s load foot counts every order of the line: a filter leaves it, 9 h on 8 shows over', async () => {
  for (const lang of ['en', 'ar']) {
    await useOrders(page, shop, { lang, adv: true, view: 'board' });
    const foot = () => page.locator('#v-orders table.od-board tfoot th.od-loadcell[data-day="2026-12-15"]').innerText();
    const before = await foot();
    assert.deepEqual(before.split('\n').map((s) => s.trim()).filter(Boolean), lang === 'en'
      ? ['≈ 9 / 8 hours', '⚠ over capacity', '45 m²'] : ['≈ 9 / 8 ساعة', '⚠ فوق الطاقة', '45 م²']);
    await page.selectOption('#odFType', 'TYP-01');
    assert.equal(await page.locator('#v-orders table.od-board tbody tr.od-row').count(), 1);
    assert.equal(await foot(), before);
    assert.equal(await page.locator('#v-orders table.od-board tfoot th.od-loadcell[data-day="2026-12-16"] .od-over').count(), 0);
  }
  assert.deepEqual(page.errors, []);
});

test('the day board lists the line\'s queue with hours and moves an order down', async () => {
  await useOrders(page, shop, { lang: 'en', adv: true, view: 'day' });
  const names = () => page.$$eval('#v-orders table.od-day tbody tr', (trs) => trs.map((tr) => tr.cells[2].innerText.trim() + ' ' + tr.cells[6].innerText.trim()));
  assert.deepEqual(await names(), ['Hala ≈ 6', 'Omar ≈ 3']);
  assert.equal(await page.locator('#v-orders .od-dayhead').innerText(), 'Cutting · Tuesday 15/12');
  await page.locator('#v-orders [data-od="od-move"][data-ref="ORD-2026-0001"][data-dir="1"]').click();
  await ordersIdle(page);
  assert.deepEqual(await names(), ['Omar ≈ 3', 'Hala ≈ 6']);
  assert.ok(await page.locator('#v-orders [data-od="od-move"][data-ref="ORD-2026-0002"][data-dir="-1"]').isDisabled());
});

test('prints go through the one print sheet: titled, stamped, without buttons, the week with every order', async () => {
  await useOrders(page, shop, { lang: 'en', adv: true, view: 'board' });
  await page.selectOption('#odFType', 'TYP-01');
  const printed = async (kind) => {
    await page.evaluate((k) => {
      window.__printed = null;
      window.print = () => {
        const el = document.getElementById('qprint');
        window.__printed = { title: document.title, html: el ? el.innerHTML : '' };
      };
      ordPrint(k);
    }, kind);
    await page.clock.runFor(100);
    return page.evaluate(() => window.__printed);
  };
  const week = await printed('week');
  assert.equal(week.title, 'Orders · Week board (hours)');
  assert.match(week.html, /Orders · printed 2026-12-15 \d\d:\d\d</);
  assert.ok(week.html.includes('size:297mm 210mm;margin:8mm'));
  assert.ok(week.html.includes('Omar') && week.html.includes('Sara'), 'the screen filter does not apply');
  assert.ok(!/<button/.test(week.html));
  await page.check('#odGroup');
  const grouped = await printed('week');
  assert.deepEqual([...grouped.html.matchAll(/class="od-group"[^>]*><td colspan="\d+"><b>([^<]*)</g)].map((m) => m[1]), ['Galaxy · 2', '—']);
  const sheet = await printed('sheet');
  assert.equal(sheet.title, 'Orders · Schedule');
  assert.ok(sheet.html.includes('<th>Thickness</th>'));
  // The printed cross is the character, in its red, bold look.
  assert.ok(sheet.html.includes('<span class="xmark">❌</span>') && sheet.html.includes('.od-print .xmark{'), 'the printed cross');
  const day = await printed('day');
  assert.equal(day.title, 'Orders · Day board');
  assert.ok(day.html.includes('size:210mm 297mm;margin:10mm') && day.html.includes('Cutting · <bdi>Tuesday 15/12</bdi>'));

  // The phone shell's print bridge gets a whole document of the same markup.
  const bridged = await page.evaluate(() => {
    const host = window.BrelvanoHost;
    window.BrelvanoHost = null;
    window.Capacitor = { isNativePlatform: () => true };
    let got = null;
    window.BrelvanoPrint = { print: (html, title) => { got = { html, title }; } };
    try { ordPrint('sheet'); } finally { window.BrelvanoHost = host; delete window.Capacitor; }
    return got;
  });
  assert.equal(bridged.title, 'Orders · Schedule');
  // The whole document carries the marks' face, so a phone without a font for them draws them.
  assert.ok(bridged.html.includes('<span class="xmark">❌</span>'), 'the cross');
  assert.match(bridged.html, /<head>.*<style>@font-face\{font-family:'Brelvano Marks';[^}]*unicode-range:[^}]*U\+274C\}.*<\/head>/s);
  assert.match(bridged.html, /^<!DOCTYPE html><html lang="en" dir="ltr">.*<table class="od-sheet"/s);
  assert.deepEqual(page.errors, []);
});

test('the schedule workbook reads back through the page\'s reader and through openpyxl', async () => {
  await useOrders(page, shop, { lang: 'ar', stock: (Stock) => Stock.createEmpty({ app_version: 't' }) });
  const [dl] = await Promise.all([page.waitForEvent('download'), page.locator('#odShExport').click()]);
  assert.equal(dl.suggestedFilename(), 'schedule-2026-12-15.xlsx');
  const bytes = readFileSync(await dl.path());
  const [sheet] = readBook(bytes);
  assert.equal(sheet.name, 'جدول المواعيد');
  const rows = sheet.rows;
  assert.deepEqual(rows[0], ['جدول الإنتاج الأسبوعي']);
  assert.deepEqual(rows[1], ['قص', 'تشطيب', 'رقم الطلبية', 'التاريخ', 'الاسم', 'المادة', 'السماكة', 'نوع الطلبية', 'الكمية م²',
    'السبت\n12/12', 'الأحد\n13/12', 'الاثنين\n14/12', 'الثلاثاء\n15/12', 'الأربعاء\n16/12', 'الخميس\n17/12', 'القيمة', 'مجلي']);
  assert.deepEqual(rows[2], ['❌', '❌', '1', '15/12/2026', 'Hala', 'Galaxy', 2, 'مطبخ', 30, null, null, null, '*', null, null, 1200, 12.5]);
  assert.deepEqual(rows[4].slice(0, 9), ['❌', '❌', '3', '15/12/2026', 'Sara', null, null, null, 2.5]);
  assert.deepEqual(rows[5], [null, null, null, null, 'المجموع', null, null, null, 47.5, 0, 0, 0, 45, 0, 0, 1200, 12.5]);
  assert.deepEqual(rows.slice(6), [[], [null, null, 'الرموز:'], [null, null, '✓', 'انتهت'], [null, null, '*', 'داخل القسم'], [null, null, '❌', 'لم تدخل القسم']]);

  const dir = mkdtempSync(join(tmpdir(), 'bv-schedule-'));
  try {
    const file = join(dir, 'schedule.xlsx');
    writeFileSync(file, bytes);
    const script = `
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps({"rtl": bool(ws.sheet_view.rightToLeft), "wrap": bool(ws["A2"].alignment.wrap_text),
  "widths": [ws.column_dimensions[k].width for k in ("A", "E", "J", "P")], "row3": [c.value for c in ws[3]]}))`;
    const seen = JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, file], { encoding: 'utf8' }));
    assert.equal(seen.rtl, true);
    assert.equal(seen.wrap, true, 'the head row is wrapped');
    assert.deepEqual(seen.widths, [6, 26, 9, 14]);
    assert.deepEqual(seen.row3.slice(0, 9), ['❌', '❌', '1', '15/12/2026', 'Hala', 'Galaxy', 2, 'مطبخ', 30]);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  assert.deepEqual(await ordersDoc(page).then((d) => d.orders.length), 3);
});

test('the week board\'s load reads in the order of the day beside it, hours before capacity, on screen and in print', async () => {
  await useOrders(page, shop, { lang: 'ar', adv: true, view: 'board' });
  // Whether the day head and the load under it each draw their first part to the left of their second.
  const order = async (root) => {
    await page.evaluate((root) => {
      const scope = document.querySelector(root);
      [...scope.querySelectorAll('thead th')].find((th) => th.textContent.includes('15/12')).setAttribute('data-part', 'day');
      [...scope.querySelectorAll('tfoot th')].find((th) => th.textContent.includes('9 / 8')).setAttribute('data-part', 'load');
    }, root);
    const [d1, d2] = await partLefts(page, root + ' [data-part="day"]', ['15', '12']);
    const [l1, l2] = await partLefts(page, root + ' [data-part="load"]', ['9', '8']);
    return [d1 < d2, l1 < l2];
  };
  assert.deepEqual(await order('#v-orders table.od-board'), [true, true], 'screen');
  await page.evaluate(() => { window.print = () => {}; ordPrint('week'); });
  await page.clock.runFor(100);
  await page.emulateMedia({ media: 'print' });
  try {
    assert.deepEqual(await order('#qprint table'), [true, true], 'print');
  } finally {
    await page.emulateMedia({ media: null });
    await page.evaluate(() => { document.querySelectorAll('#qprint').forEach((el) => el.remove()); document.body.classList.remove('printing-quote'); });
  }
  assert.deepEqual(page.errors, []);
});
