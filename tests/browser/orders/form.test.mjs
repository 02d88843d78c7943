// The order form, the status cycling and the re-cut box on the built page, at
// phone width. The clock stands on Tuesday 15 December 2026 (the default week
// runs Saturday to Thursday, so Friday is no working day).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openOrders, useOrders, ordersIdle, ordersDoc, takeSaid, oneMaterialStock as stock } from './boards-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openOrders(browser);
});
after(async () => { await browser.close(); });

/** Cutting (cut line) and Finishing, one requirement; Hala with a polished edge, cut on Tuesday. */
function shop(M) {
  const doc = M.createEmpty({ app_version: 't' });
  M.addItem(doc, 'stages', { name_ar: 'قص', name_en: 'Cutting', capacity_hours: 8, load: 'cut' });
  M.addItem(doc, 'stages', { name_ar: 'تشطيب', name_en: 'Finishing' });
  M.addItem(doc, 'requirements', { name_ar: 'عربون', name_en: 'Deposit' });
  const o = M.createOrder(doc, { customer: 'Hala', m2: 4, works: { 'TRT-001': 6 } });
  M.setStageDay(doc, o.ref, 'STG-01', '2026-12-15');
  return doc;
}

const REF = 'ORD-2026-0001';
const openForm = async () => {
  await page.locator(`#v-orders [data-od="od-form"][data-ref="${REF}"]`).click();
  await page.locator('#odForm').waitFor();
};
const shownWorks = () => page.$$eval('#odForm .od-work:not(.hide)', (els) => els.map((e) => e.getAttribute('data-work')));

test('a refused save keeps every typed field, tick and work, and names the field in both languages', async () => {
  for (const lang of ['en', 'ar']) {
    await useOrders(page, shop, { lang, stock });
    await openForm();
    const before = await ordersDoc(page);
    await page.fill('#odfCust', 'Hala Nasser');
    await page.fill('#odfDue', '2026-12-24');
    await page.check('#odfReq-REQ-01');
    await page.selectOption('#odfWAdd', 'TRT-003');
    await page.fill('#odfWq-TRT-003', '2.5');
    await page.locator('#odForm [data-odf-wdel="TRT-001"]').click();
    await page.fill('#odfValue', '-5');
    await page.click('#odfSave');
    await ordersIdle(page);
    const { said } = await takeSaid(page);
    if (lang === 'en') assert.deepEqual(said, ['Invalid number — no negative values. — Value [OR-06]']);
    else assert.match(said[0], /\[OR-06\]$/);
    assert.deepEqual(await ordersDoc(page), before, 'the file is as it was');
    assert.deepEqual(await page.evaluate(() => ['odfCust', 'odfDue', 'odfValue', 'odfWq-TRT-003', 'odfWq-TRT-001'].map((id) => $(id).value)),
      ['Hala Nasser', '2026-12-24', '-5', '2.5', '']);
    assert.equal(await page.isChecked('#odfReq-REQ-01'), true);
    assert.deepEqual(await shownWorks(), ['TRT-003']);
    const offered = await page.$$eval('#odfWAdd option', (os) => os.map((o) => o.value));
    assert.ok(offered.includes('TRT-001') && !offered.includes('TRT-003'), 'the removed work is offered again, the added one not');
    assert.equal(await page.evaluate(() => ordFormDirty()), true);

    // Mended, it saves what was typed and the form closes.
    await page.fill('#odfValue', '900');
    await page.click('#odfSave');
    await ordersIdle(page);
    const o = (await ordersDoc(page)).orders[0];
    assert.deepEqual([o.customer, o.due_date, o.value, o.works, o.requirements], ['Hala Nasser', '2026-12-24', 900, { 'TRT-003': 2.5 }, { 'REQ-01': true }]);
    assert.equal(await page.locator('#odForm').count(), 0);
  }
  assert.deepEqual(page.errors, []);
});

test('a work added but left empty blocks the save with its name; a locked order sends no material or thickness', async () => {
  await useOrders(page, (M, Stock, shop) => {
    const doc = shop(M);
    doc.orders[0].link = { state: 'approved', at: '2026-12-14T08:00:00.000Z' };
    doc.orders[0].material_name = 'Galaxy';
    doc.orders[0].thickness = 3;
    return doc;
  }, { stock, base: shop });
  await openForm();
  assert.deepEqual(await page.evaluate(() => [$('odfMat').disabled, $('odfThick').disabled]), [true, true]);
  await page.selectOption('#odfWAdd', 'TRT-002');
  await page.click('#odfSave');
  assert.deepEqual((await takeSaid(page)).said, ['The quantity of "Bevelled edge" is empty — enter it or remove the work with "✕", then save.']);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'odfWq-TRT-002');
  await page.locator('#odForm [data-odf-wdel="TRT-002"]').click();
  await page.fill('#odfM2', '5');
  await page.click('#odfSave');
  await ordersIdle(page);
  const o = (await ordersDoc(page)).orders[0];
  assert.deepEqual([o.m2, o.material_name, o.thickness, o.works], [5, 'Galaxy', 3, { 'TRT-001': 6 }]);
});

test('saving the form keeps a material the stock file does not know: a name without an id, or a removed material', async () => {
  const cases = [
    ['', 'Crema Marfil', (M, Stock, shop) => { const d = shop(M); d.orders[0].material_name = 'Crema Marfil'; return d; }],
    ['MAT-09', 'Old granite', (M, Stock, shop) => { const d = shop(M); Object.assign(d.orders[0], { material_id: 'MAT-09', material_name: 'Old granite' }); return d; }],
  ];
  for (const [id, name, build] of cases) {
    await useOrders(page, build, { stock, base: shop });
    await openForm();
    assert.equal(await page.evaluate(() => $('odfMat').selectedOptions[0].textContent), name, 'the current material is offered and chosen');
    await page.fill('#odfPhone', '0551234567');
    await page.click('#odfSave');
    await ordersIdle(page);
    const o = (await ordersDoc(page)).orders[0];
    assert.deepEqual([o.phone, o.material_id || '', o.material_name], ['0551234567', id, name]);
  }
});

test('the form\'s history shows the newest rows first, with our words for the re-cut stock rows', async () => {
  await useOrders(page, (M, Stock, shop) => {
    const doc = shop(M);
    const ctx = (at) => ({ now: at, device: 'desktop' });
    M.logEv(doc, 'stage', 'ORD-2026-0001', { stage: 'STG-02', from: 'todo', to: 'doing', skipped: ['STG-01'] }, ctx('2026-12-15T10:00:00Z'));
    M.logEv(doc, 'recut_stock', 'ORD-2026-0001', { approval_id: 'AP-3', slabs: 1 }, { now: '2026-12-15T11:00:00Z', device: 'cap' });
    M.logEv(doc, 'recut_stock_undone', 'ORD-2026-0001', { approval_id: 'AP-3' }, { now: '2026-12-15T12:00:00Z', device: 'pc-7' });
    return doc;
  }, { base: shop, stock });
  await openForm();
  const rows = await page.$$eval('#odForm .od-history tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent.trim())));
  assert.deepEqual(rows.slice(0, 3).map((r) => [r[1], r[2], r[3]]), [
    ['Re-cut deduction undone', '', 'pc-7'],
    ['Re-cut slab deducted', '', 'Android'],
    ['Status changed · Not in the section ← In the section · skipping Cutting', 'Finishing', 'Office computer'],
  ]);
  assert.equal(rows.at(-1)[1], 'Created');
});

test('cycling: a missing requirement refuses without asking; skipping and archiving ask first', async () => {
  await useOrders(page, shop);
  const click = async (stage) => {
    await page.locator(`#v-orders [data-od="od-cycle"][data-ref="${REF}"][data-stage="${stage}"]`).click();
    await ordersIdle(page);
  };
  const statuses = async () => Object.fromEntries(Object.entries((await ordersDoc(page)).orders[0].stages).map(([k, v]) => [k, v.status]));
  const before = await ordersDoc(page);
  await click('STG-02');
  assert.deepEqual(await takeSaid(page), { said: ['The order cannot start before: Deposit [OR-10]'], asked: [] });
  assert.deepEqual(await ordersDoc(page), before);

  await page.evaluate(() => { ORD.data.orders[0].requirements = { 'REQ-01': true }; window.__answer = false; });
  await click('STG-02');
  assert.deepEqual(await takeSaid(page), { said: [], asked: ['Stage "Cutting" has not started yet. Move straight to this stage?'] });
  assert.equal((await statuses())['STG-02'], undefined);
  await page.evaluate(() => { window.__answer = true; });
  await click('STG-02');
  await click('STG-01');
  await click('STG-01');
  assert.deepEqual(await statuses(), { 'STG-01': 'done', 'STG-02': 'doing' });
  await takeSaid(page);

  await page.evaluate(() => { window.__answer = false; });
  await click('STG-02');
  const q = await takeSaid(page);
  assert.deepEqual(q.asked, ['This finishes every section of order 1, so it leaves the schedule for the archive. Continue? (To bring it back by mistake: Archive → "Reactivate")']);
  assert.equal((await statuses())['STG-02'], 'doing', 'No changes nothing');
  await page.evaluate(() => { window.__answer = true; });
  await click('STG-02');
  assert.deepEqual((await takeSaid(page)).said, ['All stages of order 1 are done — moved to the archive. To bring it back by mistake: Archive → "Reactivate".']);
  assert.ok((await ordersDoc(page)).orders[0].archived_at);
});

test('archive as cancelled shows only for a released or undone link and asks first', async () => {
  await useOrders(page, (M, Stock, shop) => {
    const doc = shop(M);
    M.createOrder(doc, { customer: 'Omar', m2: 1 });
    M.setLink(doc, 'ORD-2026-0002', 'released');
    return doc;
  }, { base: shop });
  assert.deepEqual(await page.$$eval('#v-orders [data-od="od-cancel"]', (bs) => bs.map((b) => b.getAttribute('data-ref'))), ['ORD-2026-0002']);
  await page.locator('#v-orders [data-od="od-cancel"]').click();
  await ordersIdle(page);
  assert.equal((await takeSaid(page)).asked.length, 1);
  const o = (await ordersDoc(page)).orders[1];
  assert.deepEqual([!!o.archived_at, o.cancelled.link], [true, 'released']);
});

test('a re-cut on Friday names Saturday\'s queue, in both languages, and lands there', async () => {
  await page.clock.setSystemTime(new Date('2026-12-18T10:00:00Z'));
  for (const [lang, day] of [['en', 'Saturday 19/12'], ['ar', 'السبت 19/12']]) {
    await useOrders(page, (M, Stock, shop) => {
      const doc = shop(M);
      doc.orders[0].requirements = { 'REQ-01': true };
      M.setStage(doc, 'ORD-2026-0001', 'STG-01', 'done');
      return doc;
    }, { lang, stock, base: shop });
    await openForm();
    await page.locator('#odForm [data-od="od-recut"]').click();
    await page.locator('#odRecut').waitFor();
    assert.equal(await page.locator('#odForm').count(), 0, 'the form closes');
    assert.ok((await page.locator('#odRecut .od-recutnote').innerText()).includes(day), lang);
    await page.click('#odrGo');
    assert.match((await takeSaid(page)).said[0], /\[OR-20\]$/, 'no reason, no re-cut');
    await page.selectOption('#odrReason', 'break');
    await page.click('#odrGo');
    await ordersIdle(page);
    assert.ok((await page.locator('#v-orders .bv-flash').first().innerText()).includes(day));
    const o = (await ordersDoc(page)).orders[0];
    assert.deepEqual([o.stages['STG-01'], o.recut.count, o.recut.pending], [{ status: 'todo', day: '2026-12-19', seq: 1 }, 1, true]);
    assert.equal(await page.locator('#odRecut').count(), 0);
  }
  await page.clock.setSystemTime(new Date('2026-12-15T09:00:01Z'));
  assert.deepEqual(page.errors, []);
});

test('the re-cut box reads its pieces from the plan text and sends only the broken ones', async () => {
  await useOrders(page, (M, Stock, shop) => {
    const doc = shop(M);
    doc.orders[0].requirements = { 'REQ-01': true };
    M.setStage(doc, 'ORD-2026-0001', 'STG-01', 'doing');
    const plan = brelPack({ pieces: [{ id: 'a', label: 'Top', w: '120', h: '60', qty: '2' }, { id: 'b', label: '', w: '80', h: '40', qty: '1' },
      { id: 'c', label: 'bad', w: '0', h: '40', qty: '3' }] });
    M.setPlan(doc, 'ORD-2026-0001', { text: plan, stats: {} });
    return doc;
  }, { stock, base: shop });
  await page.evaluate(() => odRecutOpen('ORD-2026-0001'));
  const rows = await page.$$eval('#odRecut table tbody tr', (trs) => trs.map((tr) => [...tr.cells].slice(0, 3).map((c) => c.innerText.trim())));
  assert.deepEqual(rows, [['Top', '120 × 60', '2'], ['#2', '80 × 40', '1']]);
  assert.equal(await page.locator('#odrGo').innerText(), 'Re-cut and approve the replacement');
  await page.selectOption('#odrReason', 'defect');
  await page.fill('#odrQ-0', '5');
  await page.click('#odrGo');
  await ordersIdle(page);
  const rc = (await ordersDoc(page)).orders[0].recut.reasons[0];
  assert.deepEqual([rc.reason, rc.pieces], ['defect', [{ label: 'Top', w: 120, h: 60, qty: 2 }]]);
});
