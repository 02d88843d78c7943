import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadStock, stockFiles, plain, shopDoc, refuses, NOW } from './lib.mjs';

const { STK } = loadStock();

test('the stock files build one module whichever of them runs first', () => {
  const { page, STK: reversed } = loadStock([...stockFiles()].reverse());
  assert.equal(reversed.MARK, 'BRELVANO_STOCK_MODULE_V1');
  assert.equal(page.run('window.Brelvano.Stock'), reversed);
  assert.deepEqual(Object.keys(reversed).sort(), Object.keys(STK).sort());
  const doc = shopDoc(reversed);
  assert.equal(reversed.verifyLedger(doc).ok, true);
  assert.equal(reversed.lotAvailable(doc.lots[0]), 12);
});

test('a new document has its members in file order, the seeds and independent copies', () => {
  const doc = STK.createEmpty({ now: '2026-01-02T03:04:05Z', app_version: '1.2.3', settings: { page_size: 20 } });
  assert.deepEqual(Object.keys(doc), ['schema', 'kinds', 'materials', 'lots', 'offcuts', 'treatments', 'speeds',
    'movements', 'orders', 'reservations', 'app_settings', 'counters', 'settings', 'meta']);
  assert.equal(doc.schema, 1);
  assert.deepEqual(plain(doc.kinds.map((k) => k.id)), ['marble', 'granite', 'porcelain', 'quartz', 'other']);
  assert.equal(doc.treatments.length, 7);
  assert.deepEqual(plain(doc.treatments[3]), { id: 'TRT-004', name_ar: 'شرشف', name_en: 'Drop apron', unit: 'linear_m',
    price: 0, consumes_stone: true, strip_width: 10, active: true, minutes_per_unit: null });
  assert.equal(doc.speeds.length, 10);
  assert.deepEqual(plain(doc.speeds[8]), { material_kind: 'granite', thickness: 3, machine: 'waterjet', m_per_min: 0.35, is_default: true });
  assert.deepEqual(plain(doc.counters), { lot: 0, offcut: 0, order: 0, material: 0, movement: 0, approval: 0, import: 0, reservation: 0 });
  assert.equal(doc.settings.page_size, 20);
  assert.equal(doc.settings.offcut_min_length, 50);
  assert.deepEqual(plain(doc.meta), { created_at: '2026-01-02T03:04:05.000Z', updated_at: '2026-01-02T03:04:05.000Z',
    app_version: '1.2.3', ledger_seal: STK.FIRST_SEAL });
  assert.equal(STK.FIRST_SEAL.length, 7);
  assert.match(STK.FIRST_SEAL, /^[\x20-\x7e]{7}$/);
  assert.equal(STK.validate(doc).ok, true);

  // What a document holds is its own: editing it leaves the constants and the next document alone.
  doc.kinds[0].name_en = 'X';
  doc.treatments[0].price = 99;
  doc.settings.offcut_min_length = 1;
  const next = STK.createEmpty({ seed_treatments: false, seed_speeds: false });
  assert.equal(next.kinds[0].name_en, 'Marble');
  assert.equal(STK.DEFAULT_TREATMENTS[0].price, 0);
  assert.equal(STK.DEFAULT_SETTINGS.offcut_min_length, 50);
  assert.deepEqual([next.treatments.length, next.speeds.length, next.meta.app_version], [0, 0, 'unknown']);
  assert.throws(() => { STK.DEFAULT_KINDS[0].id = 'x'; }, TypeError);
});

// A file written before reservations, app settings and material codes existed.
function oldDoc() {
  const doc = STK.createEmpty({ now: NOW });
  delete doc.reservations;
  delete doc.counters.reservation;
  delete doc.app_settings;
  doc.materials.push({ id: 'MAT-001', name_ar: 'بلاك', name_en: 'Black Galaxy', kind: 'granite', default_thickness: 2, active: true });
  doc.treatments[4].name_ar = 'نص طبلون';
  doc.treatments[5].name_ar = 'طبلون';
  Object.assign(doc.treatments[6], { name_ar: 'سيما' });
  delete doc.treatments[1].minutes_per_unit;
  return doc;
}

test('migration brings an old file to the current shape once, and a second run changes nothing', () => {
  const doc = oldDoc();
  assert.deepEqual(plain(STK.migrate(doc)), ['reservations', 'counters.reservation', 'app_settings', 'MAT-001:code',
    'TRT-002:minutes', 'TRT-005:rename', 'TRT-006:rename', 'TRT-007:off']);
  assert.deepEqual(plain(doc.reservations), []);
  assert.equal(doc.counters.reservation, 0);
  assert.equal(doc.app_settings, null);
  assert.deepEqual([doc.materials[0].code, doc.materials[0].code_provisional, doc.materials[0].seq_lot], ['BG', false, 0]);
  assert.deepEqual([doc.treatments[4].name_ar, doc.treatments[5].name_ar, doc.treatments[6].active], ['نص برمة', 'برمة كاملة', false]);
  assert.equal(doc.treatments[1].minutes_per_unit, null);
  const once = JSON.stringify(doc);
  assert.deepEqual(plain(STK.migrate(doc)), []);
  assert.equal(JSON.stringify(doc), once);
  assert.equal(STK.validate(doc).ok, true);
});

test('migration fills an empty kind list and missing counters but leaves unknown fields whole', () => {
  const doc = STK.createEmpty({ now: NOW });
  doc.kinds = [];
  delete doc.counters.import;
  delete doc.orders;
  doc.lots.push({ code: 'X', extra: { kept: [1, 2] } });
  assert.deepEqual(plain(STK.migrate(doc)), ['kinds', 'counters.import', 'orders']);
  assert.equal(doc.kinds.length, 5);
  assert.deepEqual(plain(doc.lots[0].extra), { kept: [1, 2] });
  assert.deepEqual(plain(STK.migrate('not a document')), []);
});

test('validation reports structure first, then content with where it was found', () => {
  const withLedger = () => shopDoc(STK);
  const cases = [
    ['not an object', () => 7, [{ code: 'E_NOT_OBJECT' }]],
    ['missing ledger: no content errors', () => {
      const d = withLedger();
      delete d.movements;
      d.lots[0].material_id = 'MAT-404';
      return d;
    }, [{ code: 'E_MISSING_ARRAY', field: 'movements' }]],
    ['schema and counters', () => Object.assign(withLedger(), { schema: 2, counters: null }),
      [{ code: 'E_SCHEMA', got: 2, expected: 1 }, { code: 'E_MISSING_COUNTERS' }]],
    ['lot without its material', () => {
      const d = withLedger();
      d.materials = [];
      return d;
    }, [{ code: 'E_DANGLING_MATERIAL', at: 'BG-L0001' }]],
    ['5 total, 3 reserved, 3 consumed', () => {
      const d = STK.createEmpty({ now: NOW });
      d.materials.push({ id: 'MAT-001', code: 'BG', kind: 'granite' });
      d.lots.push({ code: 'BG-L0001', material_id: 'MAT-001', qty_total: 5, qty_reserved: 3, qty_consumed: 3 });
      d.lots.push({ code: 'BG-L0002', material_id: 'MAT-001', qty_total: 5, qty_reserved: -1, qty_consumed: 0 });
      return d;
    }, [{ code: 'E_NEGATIVE_AVAILABLE', at: 'BG-L0001' }, { code: 'E_NEGATIVE', at: 'BG-L0002' }]],
    ['materials, offcuts, treatments and speeds', () => {
      const d = STK.createEmpty({ now: NOW });
      d.materials.push({ id: 'MAT-001', code: 'BG', kind: 'granite' }, { id: 'MAT-001', code: 'BG', kind: 'basalt' },
        { id: 'MAT-002', code: 'b-1', kind: 'marble' });
      d.offcuts.push({ code: 'R1', material_id: 'MAT-001', status: 'lost' }, { code: 'R1', material_id: 'MAT-009', status: 'available' });
      d.treatments[0].minutes_per_unit = -1;
      d.treatments[1].consumes_stone = true;
      d.speeds[2].machine = 'laser';
      d.speeds[3].m_per_min = 0;
      return d;
    }, [
      { code: 'E_DUPLICATE_CODE', at: 'MAT-001' }, { code: 'E_MATERIAL_KIND', at: 'MAT-001' },
      { code: 'E_MATERIAL_CODE_TAKEN', at: 'MAT-001' }, { code: 'E_MATERIAL_CODE', at: 'MAT-002' },
      { code: 'E_OFFCUT_STATUS', at: 'R1' }, { code: 'E_DUPLICATE_CODE', at: 'R1' }, { code: 'E_DANGLING_MATERIAL', at: 'R1' },
      { code: 'E_TREATMENT_MINUTES', at: 'TRT-001' }, { code: 'E_TREATMENT_STRIP_WIDTH', at: 'TRT-002' },
      { code: 'E_SPEED_MACHINE', at: 2 }, { code: 'E_SPEED_VALUE', at: 3 },
    ]],
    ['a broken chain', () => {
      const d = withLedger();
      d.movements[0].qty = 13;
      d.meta.ledger_seal = 'x';
      return d;
    }, [{ code: 'E_LEDGER_HASH', at: 1, index: 0, id: 1 }, { code: 'E_LEDGER_SEAL', at: -1, index: -1 }]],
  ];
  for (const [name, make, want] of cases) {
    const got = STK.validate(make());
    assert.deepEqual(plain(got), { ok: false, errors: want }, name);
  }
  assert.doesNotThrow(() => STK.validate({ schema: 1, kinds: [], materials: [null], lots: [null], offcuts: [], treatments: [],
    speeds: [], movements: [null], counters: {}, meta: {} }));
});

test('rows that are no records, and records without the field that names them, are refused in every list', () => {
  const cases = [
    ['a kind without id', (d) => d.kinds.push({ name_en: 'Wood' }), [{ code: 'E_MISSING_KEY', field: 'kinds', key: 'id', at: 5 }]],
    ['a material that is null', (d) => d.materials.push(null), [{ code: 'E_NOT_OBJECT', field: 'materials', at: 1 }]],
    ['a material without id', (d) => { delete d.materials[0].id; },
      [{ code: 'E_MISSING_KEY', field: 'materials', key: 'id', at: 0 }, { code: 'E_DANGLING_MATERIAL', at: 'BG-L0001' }]],
    ['a lot that is null', (d) => d.lots.push(null), [{ code: 'E_NOT_OBJECT', field: 'lots', at: 1 }]],
    ['a lot with an empty code', (d) => { d.lots[0].code = ''; }, [{ code: 'E_MISSING_KEY', field: 'lots', key: 'code', at: 0 }]],
    ['an offcut that is a text', (d) => d.offcuts.push('BG-R0001'), [{ code: 'E_NOT_OBJECT', field: 'offcuts', at: 0 }]],
    ['a treatment without id', (d) => { delete d.treatments[2].id; }, [{ code: 'E_MISSING_KEY', field: 'treatments', key: 'id', at: 2 }]],
    ['a speed without its kind', (d) => { d.speeds[1].material_kind = null; },
      [{ code: 'E_MISSING_KEY', field: 'speeds', key: 'material_kind', at: 1 }]],
    ['an order record that is null', (d) => d.orders.push(null), [{ code: 'E_NOT_OBJECT', field: 'orders', at: 0 }]],
    ['a reservation that is a list', (d) => d.reservations.push([]), [{ code: 'E_NOT_OBJECT', field: 'reservations', at: 0 }]],
  ];
  for (const [name, change, want] of cases) {
    const d = shopDoc(STK);
    change(d);
    assert.deepEqual(plain(STK.validate(d)), { ok: false, errors: want }, name);
  }
  // A movement that is no record breaks the chain as well.
  const d = shopDoc(STK);
  d.movements.push(null);
  assert.deepEqual(plain(STK.validate(d).errors)[0], { code: 'E_NOT_OBJECT', field: 'movements', at: 1 });
});

test('a correctly sealed file over shapeless rows is refused before anything reads them', () => {
  const lenient = STK.envelope('BVSTOCK1', { field: 'stock', validate: () => ({ ok: true, errors: [] }), migrate: () => [], counts: () => ({}) });
  const cases = [
    ['an empty kind', { kinds: [{}] }, ['E_MISSING_KEY']],
    ['an empty kind, a null material and a null lot', { kinds: [{}], materials: [null], lots: [null] },
      ['E_MISSING_KEY', 'E_NOT_OBJECT', 'E_NOT_OBJECT']],
  ];
  for (const [name, rows, codes] of cases) {
    const r = STK.decode(lenient.encode({ ...STK.createEmpty({ now: NOW }), ...rows }));
    assert.deepEqual([r.ok, r.stock, r.error, r.stage], [false, null, 'E_INVALID', 'validate'], name);
    assert.deepEqual(plain(r.errors).map((e) => e.code), codes, name);
  }
});

test('finders, kinds and availability', () => {
  const doc = shopDoc(STK);
  assert.equal(STK.findLot(doc, 'BG-L0001'), doc.lots[0]);
  assert.equal(STK.findItem(doc, 'lot', 'BG-L0001'), doc.lots[0]);
  assert.equal(STK.findItem(doc, 'offcut', 'BG-L0001'), null);
  assert.equal(STK.findMaterial(doc, 'MAT-001').code, 'BG');
  assert.equal(STK.findLot(doc, 'bg-l0001'), null);
  assert.equal(STK.itemAvailable(doc, 'lot', 'BG-L0001'), 12);
  refuses(assert, () => STK.itemAvailable(doc, 'offcut', 'BG-R0009'), 'E_ITEM_NOT_FOUND', 'BG-R0009');
  assert.equal(STK.offcutAvailable({ status: 'reserved' }), 0);
  assert.equal(STK.offcutAvailable({ status: 'available' }), 1);

  const noKinds = { kinds: [] };
  assert.equal(STK.findKind(noKinds, 'marble'), null);
  assert.deepEqual(plain(STK.kindIds(noKinds)), ['marble', 'granite', 'porcelain', 'quartz', 'other']);
  assert.equal(STK.findKind({}, 'quartz').name_ar, 'كوارتز');
});

test('digitsOnly keeps ASCII digits and reads Arabic-Indic ones', () => {
  assert.equal(STK.digitsOnly('١٢-٣٤ab'), '1234');
  assert.equal(STK.digitsOnly(null), '');
  assert.equal(STK.digitsOnly(' 0x5٠'), '050');
});

test('clone is a deep copy through JSON text', () => {
  const doc = shopDoc(STK);
  const copy = STK.clone(doc);
  copy.lots[0].qty_total = 1;
  assert.equal(doc.lots[0].qty_total, 12);
  assert.equal(JSON.stringify(STK.clone(doc)), JSON.stringify(doc));
  assert.equal(STK.clone(undefined), undefined);
});
