// Loads the stock core the way the page does: the core's seam face first,
// then the stock files in the order src/files lists them.
import { loadPage } from '../../lib/page-core.mjs';
import { stockFiles } from '../../lib/stock-page.mjs';

export { stockFiles };

/** A fresh page context with the stock core; `files` overrides the order. */
export function loadStock(files = stockFiles()) {
  const page = loadPage(['core/seam', ...files]);
  return { page, STK: page.run('window.Brelvano.Stock') };
}

/** A value copied into this realm, so deepEqual compares content only. */
export const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

export const NOW = '2026-03-10T09:00:00.000Z';

/**
 * A document with one material (Black Galaxy, BG, granite 2 cm) and one lot
 * BG-L0001 of twelve 310 × 170 slabs.
 */
export function shopDoc(STK, { qty = 12 } = {}) {
  const doc = STK.createEmpty({ now: NOW, app_version: 'test' });
  STK.addMaterial(doc, { name_ar: 'بلاك جالاكسي', name_en: 'Black Galaxy', kind: 'granite', default_thickness: 2 });
  STK.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 310, width: 170, qty_total: qty }, { now: NOW });
  return doc;
}

/** Asserts that fn throws a coded stock error with this code (and detail). */
export function refuses(assert, fn, code, detail) {
  assert.throws(fn, (e) => {
    assert.equal(e.code, code, `expected ${code}, got ${e.code} (${e.message})`);
    if (detail !== undefined) assert.equal(e.detail, detail);
    assert.equal(e.message, e.detail ? `${code}: ${e.detail}` : code);
    return true;
  });
}
