// The page's DXF and cut list come from the WebAssembly core; they must be
// the very bytes of the native core's golden files.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, loadPage, nativeCall } from '../../lib/page-core.mjs';

const bvCore = loadPage(['core/seam']).run('bvCore');
const dir = join(ROOT, 'core/export/fixtures');
const fx = JSON.parse(readFileSync(join(dir, 'two-slabs.json'), 'utf8'));
const HEAD = ['Slab no.', 'Slab type', 'Slab no. in type', 'Part', 'Location', 'Length', 'Width', 'X', 'Y', 'Rotated', 'Vein'];

test('WebAssembly and native cores write the golden DXF and CSV', () => {
  const dxfArgs = { layouts: fx.layouts, mm: false, minL: fx.minL, minW: fx.minW, slabText: 'Slab {n}' };
  const csvArgs = { layouts: fx.layouts, head: HEAD, yes: 'yes', no: 'no' };
  const dxf = bvCore('buildDxf', dxfArgs);
  const csv = bvCore('buildCsv', csvArgs);
  assert.equal(dxf, readFileSync(join(dir, 'two-slabs.dxf'), 'utf8'));
  assert.equal(csv, readFileSync(join(dir, 'two-slabs.csv'), 'utf8'));
  assert.equal(JSON.parse(nativeCall('buildDxf', dxfArgs)).value, dxf);
  assert.equal(JSON.parse(nativeCall('buildCsv', csvArgs)).value, csv);
});

test('no slabs give no DXF; a header of the wrong size is refused with a code', () => {
  assert.equal(bvCore('buildDxf', { layouts: [] }), null);
  assert.throws(() => bvCore('buildCsv', { layouts: fx.layouts, head: ['a'] }), (e) => e.code === 'E_EXPORT_INPUT');
  assert.equal(bvCore('csvCell', { v: '=1+1' }), '"\'=1+1"');
});
