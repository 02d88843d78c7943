// Stock error texts: every failure shown as one sentence of the dictionary
// with its short code, in the user's language, never as a bare internal code.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadService } from '../../lib/stock-service.mjs';

const en = loadService({ lang: 'en' });
const ar = loadService({ lang: 'ar' });

const coded = (page, code, message, detail) => page.run(`(() => {
  const e = new Error(${JSON.stringify(message === undefined ? code : message)});
  ${code === undefined ? '' : `e.code = ${JSON.stringify(code)};`}
  ${detail === undefined ? '' : `e.detail = ${JSON.stringify(detail)};`}
  return stockErrText(e);
})()`);

test('every code of the table and every message key has an Arabic and an English text', () => {
  const { table, keys, strEn, strAr } = en.run(`({ table: { ...ERRC_STOCK },
    keys: Object.keys(STR.en).filter((k) => k.startsWith('e_')), strEn: STR.en, strAr: STR.ar })`);
  for (const code of Object.keys(table)) {
    assert.match(table[code], /^(ST|DB|IM)-\d\d$/, code);
    if (code === 'E_IDB') continue; // shown with the generic text by design
    const key = 'e_' + code.slice(2);
    assert.ok(strEn[key] && strAr[key], key + ' in both languages');
  }
  for (const k of keys) {
    assert.ok(strAr[k] && strEn[k], k);
    assert.match(strAr[k], /[\u0600-\u06FF]/, k + ' Arabic text is Arabic');
    // Placeholders travel with the text.
    assert.deepEqual((strAr[k].match(/\{\w+\}/g) || []).sort(), (strEn[k].match(/\{\w+\}/g) || []).sort(), k);
  }
  assert.equal(new Set(Object.values(table)).size, Object.keys(table).length, 'short codes are unique');
});

test('stockCode: the table, ST-99 for other internal codes, nothing for the rest', () => {
  const cases = [['E_LOT_QTY', 'ST-01'], ['E_READ', 'DB-15'], ['E_ENCODE_INVALID', 'IM-12'],
    ['E_MAGIC', 'ST-99'], ['E_WRITE', 'ST-99'], ['', ''], [null, ''], ['QuotaExceeded', ''], [22, '']];
  for (const [code, short] of cases) assert.equal(en.run(`stockCode(${JSON.stringify(code)})`), short, String(code));
});

test('the sentences shown for each kind of failure', () => {
  const generic = (c) => 'The operation failed. Try again, and if it repeats give support this code: ' + c;
  const cases = [
    // A lot count of zero refused by the stock module.
    [coded(en, 'E_LOT_QTY'), 'Slab count must be a positive number. [ST-01]'],
    // A missing field name fills {f}; without a detail a dash.
    [coded(en, 'E_MATERIAL_NAME', 'E_MATERIAL_NAME: ar', 'ar'), 'Material name is required — missing: Arabic name [ST-10]'],
    [coded(en, 'E_MATERIAL_NAME'), 'Material name is required — missing: — [ST-10]'],
    // An uncoded error whose message is an internal code takes that code.
    [coded(en, undefined, 'E_YEAR_VERIFY'), 'The year archive did not read back as written — nothing was closed and both files are as they were. Try again. [DB-19]'],
    // A failed browser-database write has no text of its own.
    [coded(en, 'E_IDB', 'IndexedDB · write · stock.bvstock (12 chars)'), generic('DB-14')],
    [coded(en, 'E_EMPTY'), generic('ST-99')],
    [coded(en, 'E_WRITE', 'E_WRITE: disk'), generic('ST-99')],
    // The desktop host's own code for a full disk has its own sentence.
    [coded(en, 'E_DISK_FULL', 'E_DISK_FULL: stock.bvstock: No space left on device'),
      'The disk is full — nothing was written; free some space and try again. [ST-99]'],
    [coded(ar, 'E_DISK_FULL'), 'القرص ممتلئ — لم يُكتب شيء؛ أفرغ بعض المساحة ثم حاول مجدداً. [ST-99]'],
    // A program error: its message, no tail.
    [coded(en, undefined, 'x is not a function'), 'x is not a function'],
    // A coded dictionary message: shown as it stands.
    [coded(en, '', 'Ready text.'), 'Ready text.'],
    // An internal code with digits and no text; a browser's numeric code.
    [coded(en, 'E_X1', 'odd'), 'odd (Error) · E_X1'],
    [en.run(`stockErrText(Object.assign(new Error('The quota has been exceeded.'), { name: 'QuotaExceededError', code: 22 }))`),
      'The quota has been exceeded. (QuotaExceededError) · 22'],
    // Thrown texts and other values.
    [en.run(`stockErrText('Permission denied (os error 13)')`), 'Permission denied (os error 13) [ST-99]'],
    [en.run(`stockErrText({ path: 'a' })`), '{"path":"a"} [ST-99]'],
    [en.run('stockErrText(undefined)'), 'undefined [ST-99]'],
    [en.run(`stockErrText({ code: 'E_HOST_FS' })`).slice(-8), ' [ST-99]'],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
});

test('Arabic by default and as the fallback of a key English lacks', () => {
  assert.equal(coded(ar, 'E_READ_ONLY').slice(-8), ' [DB-16]');
  assert.match(coded(ar, 'E_READ_ONLY'), /^لا يمكن الكتابة/);
  const page = loadService();
  assert.match(coded(page, 'E_QTY_INT'), /^الكمية يجب أن تكون عدداً صحيحاً\. \[ST-03\]$/);
  page.run(`globalThis.S = { lang: 'en' }; STR.ar.e_ONLY_AR = 'نص عربي فقط'`);
  assert.equal(coded(page, 'E_ONLY_AR'), 'نص عربي فقط [ST-99]');
});

test('stockErr and stockReadErr normalise what adapters catch', () => {
  const r = en.run(`(() => {
    const a = stockErr(new Error('E_BACKUP_VERIFY'));
    const b = stockErr('host said no', 'E_WRITE');
    const c = stockErr(42);
    const keep = new Error('plain'); const d = stockErr(keep, 'E_WRITE');
    const f = stockReadErr(new Error('locked'), 'backups');
    const g = stockReadErr(undefined, 'stock.bvstock');
    return { a: [a.code, a.message], b: [b.code, b.message], c: [c.code, c.message], same: d === keep && d.code === undefined,
      f: [f.code, f.message, f.path], g: [g.code, g.message, g.path] };
  })()`);
  assert.deepEqual(JSON.parse(JSON.stringify(r)), {
    a: ['E_BACKUP_VERIFY', 'E_BACKUP_VERIFY'], b: ['E_WRITE', 'host said no'], c: ['E_NATIVE', '42'], same: true,
    f: ['E_READ', 'locked', 'backups'], g: ['E_READ', 'read', 'stock.bvstock'],
  });
});
