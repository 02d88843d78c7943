// The stock workbook and the saving of generated spreadsheets, on the built
// page; the saved bytes are read back with the page's own reader, and by
// LibreOffice where it is installed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../../lib/browser.mjs';
import { loadPage } from '../../lib/page-core.mjs';
import { openStock, useStock } from './screens-lib.mjs';

const Xlsx = loadPage(['core/seam', 'core/xlsx']).run('window.Brelvano.Xlsx');
/** The sheets of a workbook as plain data of this realm (absent cells as null). */
const readBook = (bytes) => JSON.parse(JSON.stringify(Xlsx.read(bytes)));
const HAS_SOFFICE = spawnSync('soffice', ['--version'], { encoding: 'utf8' }).status === 0;

let browser, page;
before(async () => {
  browser = await launch();
  page = await openStock(browser, { timezoneId: 'Pacific/Kiritimati' });
});
after(async () => { await browser.close(); });

/** The shop with a user kind whose name spreadsheet programs would refuse as it stands. */
function build(Stock, now, shop) {
  const doc = shop(Stock, now);
  Stock.addKind(doc, { name_ar: 'خشب', name_en: 'Wood: oak/ash [solid] and other long names' });
  Stock.addMaterial(doc, { name_ar: 'بلوط', name_en: 'Oak', kind: 'wood_oak_ash_solid_and_other_long_names', default_thickness: 3, code: 'OK' });
  Stock.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 160, qty_total: 3, location: 'A1' });
  Stock.reserve(doc, 'lot', 'BG-L0001', 1, { order_ref: 'RSV-0001' });
  Stock.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 101, width: 33, source_lot: 'BG-L0001' });
  return doc;
}

const KIND_SHEETS = ['Marble', 'Granite', 'Porcelain', 'Quartz', 'Other', 'Wood oakash solid and other lon'];

test('sheet names drop what spreadsheets refuse, stay within 31 characters and never repeat', async () => {
  const cases = [
    [['Summary', 'a:b\\c/d?e*f[g]h', 'x'.repeat(40), 'SUMMARY', '', '[]', 'x'.repeat(40)],
      ['Summary', 'abcdefgh', 'x'.repeat(31), 'SUMMARY (2)', 'Sheet5', 'Sheet6', 'x'.repeat(27) + ' (2)']],
  ];
  for (const [wanted, names] of cases) assert.deepEqual(await page.evaluate((w) => skSheetNames(w), wanted), names);
});

test('the stock workbook holds a summary, one sheet per kind and the ledger, named by the local day', async () => {
  await useStock(page, build, { section: 'file' });
  await page.evaluate(() => { window.BrelvanoHost = null; });
  const [dl] = await Promise.all([page.waitForEvent('download'), page.evaluate(() => skExportXlsx())]);
  // 12:00 UTC is already the next day in Kiritimati.
  assert.equal(dl.suggestedFilename(), 'stock-2026-12-16.xlsx');
  const bytes = readFileSync(await dl.path());
  const sheets = readBook(bytes);
  assert.deepEqual(sheets.map((s) => s.name), ['Summary', ...KIND_SHEETS, 'Ledger']);
  const rowsOf = (name) => sheets.find((s) => s.name === name).rows;
  assert.deepEqual(rowsOf('Granite'), [
    ['BG · Black Galaxy', 'Granite', 2],
    ['Code', 'Type', 'Length (cm)', 'Width (cm)', 'Quantity', 'm²', 'Location', 'Block', 'Supplier', 'Status'],
    ['BG-L0001', 'Slab', 300, 160, 3, 14.4, 'A1', null, null, 'Reserved 1'],
    ['BG-R0001', 'Offcut', 101, 33, 1, 0.33, null, null, 'BG-L0001', 'Available'],
    ['Material total', null, null, null, null, 14.73],
  ]);
  assert.deepEqual(sheets.find((s) => s.name === 'Marble').rows[0], ['CR · Carrara', 'Marble', 2]);
  assert.deepEqual(sheets.find((s) => s.name === 'Porcelain').rows, [['No materials of this kind']]);
  const ledger = sheets.at(-1).rows;
  assert.deepEqual(ledger.map((r) => r[0]), ['#', 1, 2, 3]);
  assert.equal(ledger[2][8], 'RSV-0001');

  if (HAS_SOFFICE) {
    // LibreOffice opens it without repair and writes the same sheets back.
    const dir = mkdtempSync(join(tmpdir(), 'bv-stock-xlsx-'));
    try {
      writeFileSync(join(dir, 'in.xlsx'), bytes);
      execFileSync('soffice', ['--headless', '-env:UserInstallation=file://' + join(dir, 'profile'), '--convert-to', 'xlsx',
        '--outdir', join(dir, 'back'), join(dir, 'in.xlsx')], { stdio: 'ignore', timeout: 180000 });
      assert.deepEqual(readBook(readFileSync(join(dir, 'back', 'in.xlsx'))).map((s) => s.name), ['Summary', ...KIND_SHEETS, 'Ledger']);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }
});

test('on the desktop the save dialog starts in the last folder; cancelling saves nothing, a failed write downloads', async () => {
  await useStock(page, build, { section: 'file' });
  const run = (answer, writeFails) => page.evaluate(async ({ answer, writeFails }) => {
    const seen = { dialogs: [], writes: [] };
    window.BrelvanoHost = {
      dialog: { save: async (o) => { seen.dialogs.push(o); return answer; } },
      fs: { writeFile: async (p, b) => { if (writeFails) throw new Error('E_WRITE'); seen.writes.push([p, b.length]); } },
      core: { invoke: async () => 'test-machine' },
    };
    seen.result = await downloadBytes('stock-x.xlsx', new Uint8Array([1, 2, 3]));
    seen.lastdir = ls_get('bv_lastdir');
    return seen;
  }, { answer, writeFails });
  await page.evaluate(() => ls_del('bv_lastdir'));
  let r = await run('C:\\Users\\shop\\Exports\\stock-x.xlsx', false);
  assert.deepEqual(r.dialogs, [{ defaultPath: 'stock-x.xlsx', filters: [{ name: 'XLSX', extensions: ['xlsx'] }] }]);
  assert.deepEqual([r.result, r.writes, r.lastdir], ['ok', [['C:\\Users\\shop\\Exports\\stock-x.xlsx', 3]], 'C:\\Users\\shop\\Exports']);
  r = await run(null, false);
  assert.equal(r.dialogs[0].defaultPath, 'C:\\Users\\shop\\Exports\\stock-x.xlsx');
  assert.deepEqual([r.result, r.writes], ['cancel', []]);
  const [dl] = await Promise.all([page.waitForEvent('download'), run('/home/shop/stock-x.xlsx', true)]);
  assert.equal(dl.suggestedFilename(), 'stock-x.xlsx');
  assert.equal(await page.evaluate(() => ls_get('bv_lastdir')), 'C:\\Users\\shop\\Exports', 'a failed write moves nothing');
});
