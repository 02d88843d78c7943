// The settings screen: mode and blade, unit change with and without the
// data, the stored choices, and "Reset all".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, until } from '../../lib/browser.mjs';
import { kitchen, openProject, optimize } from '../run/lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

async function openSettings(project) {
  const page = await openProject(browser, project);
  await page.click('.tab[data-t="settings"]');
  return page;
}

const empty = (over = {}) => kitchen({ pieces: [], sheets: [], ...over });

test('a mode change resets the blade to the mode\'s usual value in the project unit', async () => {
  const page = await openSettings(kitchen({ settings: { ...kitchen().settings, unit: 'مم', kerf: 4 } }));
  await optimize(page);
  await page.click('.tab[data-t="settings"]');
  await page.selectOption('#st-mode', 'jet');
  assert.deepEqual(await page.evaluate(() => [S.settings.kerf, RESULT]), [10, null]);
  assert.equal(await page.locator('#st-maxst, #st-planprt').count(), 0);
  assert.match(await page.textContent('#v-settings'), /Gap between parts/);
  await page.selectOption('#st-mode', 'saw');
  assert.equal(await page.evaluate(() => S.settings.kerf), 5);
  await page.fill('#st-kerf', '3');
  await page.selectOption('#st-mode', 'saw');
  assert.equal(await page.evaluate(() => S.settings.kerf), '3', 'the same mode again changes nothing');
  assert.equal(await page.inputValue('#st-maxst'), '2', 'the stored stage limit comes back with the saw');
});

test('a unit change converts the settings; the sizes only when the user says yes', async () => {
  let page = await openSettings(empty({ settings: { ...kitchen().settings, kerf: 0.5 } }));
  await page.selectOption('#st-unit', 'مم');
  let got = await page.evaluate(() => [S.settings.unit, S.settings.kerf, S.settings.trim, S.settings.minOffcutL, S.settings.minOffcutW]);
  assert.deepEqual(got, ['مم', 5, 10, 1200, 600]);
  assert.equal(await page.locator('#ciOk').count(), 0, 'an empty project is not asked');
  assert.match(page.messages.at(-1), /^Unit is now Millimeter/);
  await page.context().close();

  for (const [button, want] of [['#ciNo', '240'], ['#ciOk', '2400']]) {
    page = await openSettings(kitchen());
    await page.selectOption('#st-unit', 'مم');
    await page.waitForSelector('#ciOk');
    assert.match(await page.textContent('#modalBody'), /Unit changed to Millimeter\. Convert part, slab and defect sizes too\?/);
    await page.click(button);
    // The change ends with its message.
    await until(() => page.messages.some((m) => /^Unit is now Millimeter/.test(m)), 'the unit message');
    got = await page.evaluate(() => [String(S.pieces[0].w), S.settings.kerf]);
    assert.deepEqual(got, [want, 5], button);
    await page.context().close();
  }
});

test('stored choices: slab order on unless false, typed limits drop the result', async () => {
  const st = { ...kitchen().settings };
  delete st.remnantsFirst;
  st.defectsFirst = false;
  const page = await openSettings(kitchen({ settings: st }));
  assert.deepEqual(await page.evaluate(() => [document.getElementById('st-rem').checked, document.getElementById('st-def').checked,
    document.getElementById('st-planprt').checked]), [true, false, true]);
  await optimize(page);
  await page.click('.tab[data-t="settings"]');
  await page.fill('#st-ol', '90');
  assert.deepEqual(await page.evaluate(() => [S.settings.minOffcutL, RESULT, JSON.parse(localStorage.getItem('bvpro_v1')).settings.minOffcutL]),
    ['90', null, '90']);
  assert.match(await page.textContent('#v-settings'), /long side ≥ 90 and short side ≥ 60/);
  await page.click('#st-def');
  assert.equal(await page.evaluate(() => S.settings.defectsFirst), true);
});

test('"Reset all" keeps the language and clears the project', async () => {
  const page = await openSettings(kitchen({ lang: 'ar', customer: 'علي', project: 'مطبخ', order: { ref: 'ORD-2026-0001' },
    pricing: { mode: 'slab', pricePerM2: 99 } }));
  page.answer = false;
  await page.click('#resetAll');
  await until(() => page.messages.length > 0, 'the question');
  assert.equal(await page.evaluate(() => S.customer), 'علي', 'no changes without yes');
  page.answer = true;
  await page.click('#resetAll');
  await page.waitForFunction(() => S.customer === '');
  const got = await page.evaluate(() => ({ lang: S.lang, project: S.project, order: S.order, price: S.pricing.pricePerM2,
    rows: S.pieces.length, sheets: S.sheets.length, saved: JSON.parse(localStorage.getItem('bvpro_v1')).customer }));
  assert.deepEqual(got, { lang: 'ar', project: '', order: null, price: 75, rows: 10, sheets: 1, saved: '' });
  assert.match(page.messages[0], /هل أنت متأكد/);
});
