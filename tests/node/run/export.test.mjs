// The page's DXF and cut list come from the WebAssembly core; they must be
// the very bytes of the native core's golden files.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, BV_CALL, loadPage, nativeCall } from '../../lib/page-core.mjs';

const page = loadPage(['core/seam']);
const bvCore = page.run('bvCore');
const bvCoreBytes = page.run('bvCoreBytes');
const dir = join(ROOT, 'core/export/fixtures');
const fx = JSON.parse(readFileSync(join(dir, 'two-slabs.json'), 'utf8'));
const HEAD = ['Slab no.', 'Slab type', 'Slab no. in type', 'Part', 'Location', 'Length', 'Width', 'X', 'Y', 'Rotated', 'Vein'];

// The native core's byte answer for one call.
function nativeBytes(name, args) {
  const tmp = mkdtempSync(join(tmpdir(), 'bv-dxf-'));
  try {
    const out = join(tmp, 'out');
    execFileSync(BV_CALL, [name, '-', '--out', out], { input: JSON.stringify(args) });
    return readFileSync(out);
  } finally {
    rmSync(tmp, { recursive: true, force: true });
  }
}

test('WebAssembly and native cores write the golden DXF and CSV', () => {
  const dxfArgs = { layouts: fx.layouts, mm: false, minL: fx.minL, minW: fx.minW, slabText: 'Slab {n}' };
  const csvArgs = { layouts: fx.layouts, head: HEAD, yes: 'yes', no: 'no' };
  const dxf = Buffer.from(bvCoreBytes('buildDxf', dxfArgs).bytes);
  const csv = bvCore('buildCsv', csvArgs);
  assert.deepEqual(dxf, readFileSync(join(dir, 'two-slabs.dxf')));
  assert.equal(csv, readFileSync(join(dir, 'two-slabs.csv'), 'utf8'));
  assert.deepEqual(nativeBytes('buildDxf', dxfArgs), dxf);
  assert.equal(JSON.parse(nativeCall('buildCsv', csvArgs)).value, csv);
});

test('no slabs give no DXF; a header of the wrong size is refused with a code', () => {
  assert.equal(bvCore('buildDxf', { layouts: [] }), null);
  assert.equal(bvCoreBytes('buildDxf', { layouts: [] }).bytes.length, 0);
  assert.throws(() => bvCore('buildCsv', { layouts: fx.layouts, head: ['a'] }), (e) => e.code === 'E_EXPORT_INPUT');
  assert.equal(bvCore('csvCell', { v: '=1+1' }), '"\'=1+1"');
});

// ezdxf reads the title as written: the English file plain ASCII with no code
// page, the Arabic one in code page 1256 and saying so; a character the page
// lacks (Arabic-Indic digits) comes as \U+XXXX, which ezdxf decodes.
test('ezdxf reads the English and Arabic slab titles as written', () => {
  const titles = { en: 'Slab {n}', ar: 'لوح {n}', digits: 'لوح ١-{n}' };
  const tmp = mkdtempSync(join(tmpdir(), 'bv-dxf-'));
  try {
    const files = Object.entries(titles).map(([lang, slabText]) => {
      const file = join(tmp, lang + '.dxf');
      writeFileSync(file, bvCoreBytes('buildDxf', { layouts: fx.layouts, mm: false, minL: fx.minL, minW: fx.minW, slabText }).bytes);
      return file;
    });
    const script = `
import json, sys, ezdxf
from ezdxf import decode_dxf_unicode
out = []
for name in sys.argv[1:]:
    doc = ezdxf.readfile(name)
    auditor = doc.audit()
    texts = [decode_dxf_unicode(e.dxf.text) for e in doc.modelspace().query("TEXT") if e.dxf.layer == "TEXT"]
    out.append({"codepage": doc.header.get("$DWGCODEPAGE"), "encoding": doc.encoding, "errors": len(auditor.errors),
                "title": texts[0]})
print(json.dumps(out))`;
    const seen = JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, ...files], { encoding: 'utf8' }));
    const [w, h] = [fx.layouts[0].sheet.w, fx.layouts[0].sheet.h];
    assert.deepEqual(seen.map((s) => s.title), [`Slab 1  ${w}x${h}`, `لوح 1  ${w}x${h}`, `لوح ١-1  ${w}x${h}`]);
    assert.deepEqual(seen.map((s) => [s.codepage, s.encoding, s.errors]),
      [[null, 'cp1252', 0], ['ANSI_1256', 'cp1256', 0], ['ANSI_1256', 'cp1256', 0]]);
  } finally {
    rmSync(tmp, { recursive: true, force: true });
  }
  // The Arabic file names its code page after the release and holds no UTF-8.
  const ar = Buffer.from(bvCoreBytes('buildDxf', { layouts: fx.layouts, slabText: 'لوح {n}' }).bytes);
  assert.ok(ar.toString('latin1').startsWith('0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$DWGCODEPAGE\n3\nANSI_1256\n9\n$INSUNITS\n'));
  assert.ok(ar.includes(Buffer.from([0xE1, 0xE6, 0xCD, 0x20, 0x31])), 'لوح 1 in code page 1256');
});
