// Shared pieces of the stock tests: the stock module loaded as the page
// loads it, a run of every test file under two time zones, the check that a
// refused operation leaves the document as it was, and a small shop.
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadStock as loadStockPage } from './lib.mjs';

/** UTC+3 all year, and a zone west of UTC with summer time. */
export const ZONES = ['Asia/Riyadh', 'America/Santiago'];

/** `Brelvano.Stock` from the core and the stock files, in the page's order. */
export const loadStock = () => loadStockPage().STK;

/**
 * A runner of a test file's tests in a child node per time zone: inside a
 * child (BV_TZ set) it defines them, with what `load` gives.
 */
export function zoneRunner(load) {
  return (url, body) => {
    if (process.env.BV_TZ) {
      body(load());
      return;
    }
    for (const tz of ZONES) {
      test(`every case holds under TZ=${tz}`, () => {
        const env = { ...process.env, TZ: tz, BV_TZ: tz };
        delete env.NODE_TEST_CONTEXT;
        const r = spawnSync(process.execPath, [fileURLToPath(url)], { env, encoding: 'utf8' });
        assert.equal(r.status, 0, r.stdout + r.stderr);
      });
    }
  };
}

/** Runs the file's tests under each time zone with the stock namespace. */
export const inZones = zoneRunner(loadStock);

/** A value of the page's realm as plain JSON data of this one. */
export const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

/** Deep equality of a value of the page's realm with plain data. */
export const same = (actual, expected, message) => assert.deepEqual(plain(actual), expected, message);

/**
 * Asserts that `fn` is refused with `code` (and `detail` when given, a text
 * or a pattern) and that the document is JSON-equal to what it was before.
 */
export function refuses(doc, fn, code, detail) {
  const before = plain(doc);
  let err = null;
  try {
    fn();
  } catch (e) {
    err = e;
  }
  assert.ok(err, `expected ${code}, but the operation went through`);
  assert.equal(err.code, code, String(err && err.stack));
  if (detail instanceof RegExp) assert.match(String(err.detail), detail);
  else if (detail !== undefined) assert.equal(err.detail, detail);
  assert.deepEqual(plain(doc), before, `refused with ${code} but the document changed`);
  return err;
}

/** ISO text of a local wall-clock time in the zone the test runs under. */
export const local = (y, mo, d, h = 0, mi = 0, s = 0, ms = 0) => new Date(y, mo - 1, d, h, mi, s, ms).toISOString();

/**
 * A shop with one granite material (code BG) and slab lots of 310 × 170 × 2.
 * `lot(n)` adds a lot of n slabs; `offcut(extra)` a 120 × 60 offcut.
 */
export function shop(S, now = '2026-03-02T06:00:00.000Z') {
  const doc = S.createEmpty({ now });
  const mat = S.addMaterial(doc, { name_ar: 'بلاك جالاكسي', name_en: 'Black Galaxy', kind: 'granite', default_thickness: 2 });
  const lot = (n, extra = {}, ctx = {}) => S.addLot(doc, { material_id: mat.id, thickness: 2, length: 310, width: 170, qty_total: n, ...extra }, { now, ...ctx });
  const offcut = (extra = {}, ctx = {}) => S.addOffcut(doc, { material_id: mat.id, thickness: 2, length: 120, width: 60, ...extra }, { now, ...ctx });
  return { doc, mat, lot, offcut };
}

/** The rows of the ledger after the first `from` ones, as plain data. */
export const rowsAfter = (doc, from) => plain(doc.movements.slice(from));
