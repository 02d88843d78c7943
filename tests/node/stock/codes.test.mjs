import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadStock, plain, shopDoc, refuses, NOW } from './lib.mjs';

const { STK } = loadStock();
// Mid-year instants: the same calendar year in every time zone.
const Y2026 = '2026-06-15T12:00:00.000Z';
const Y2027 = '2027-06-15T12:00:00.000Z';

test('yearly numbers follow the counter, the clock, the floor and the old yearless sequence', () => {
  const cases = [
    // [name, counters, now, floor, next code, counters after]
    ['after a yearless 60', { order: 60 }, Y2026, undefined, 'ORD-2026-0061', { order: 60, order_year: 2026, order_seq: 61 }],
    ['a new year restarts', { order_year: 2026, order_seq: 61 }, Y2027, undefined, 'ORD-2027-0001', { order_year: 2027, order_seq: 1 }],
    ['a year opened early keeps its year', { order_year: 2027, order_seq: 0 }, Y2026, undefined, 'ORD-2027-0001', { order_year: 2027, order_seq: 1 }],
    ['floor above the counter', { order_year: 2026, order_seq: 61 }, Y2026, { year: 2026, seq: 75 }, 'ORD-2026-0076', { order_year: 2026, order_seq: 76 }],
    ['floor below the counter', { order_year: 2026, order_seq: 61 }, Y2026, { year: 2025, seq: 900 }, 'ORD-2026-0062', { order_year: 2026, order_seq: 62 }],
    ['yearless floor', { order: 3 }, Y2026, 75, 'ORD-2026-0076', { order: 3, order_year: 2026, order_seq: 76 }],
    ['reservations of their own', { reservation: 9, order_year: 2026, order_seq: 5 }, Y2026, undefined, 'RSV-2026-0010', null],
    ['past four digits', { order_year: 2026, order_seq: 9999 }, Y2026, undefined, 'ORD-2026-10000', { order_year: 2026, order_seq: 10000 }],
  ];
  for (const [name, counters, now, floor, code, after] of cases) {
    const kind = code.startsWith('RSV') ? 'reservation' : 'order';
    const doc = { counters: { ...counters } };
    assert.equal(STK.peekCode(doc, kind, now, floor), code, name + ' (peek)');
    assert.equal(STK.peekCode(doc, kind, now, floor), code, name + ' (peek again)');
    assert.deepEqual(plain(doc.counters), counters, name + ' (peek changes nothing)');
    assert.equal(STK.nextCode(doc, kind, now, floor), code, name);
    if (after) assert.deepEqual(plain(doc.counters), after, name + ' (stored)');
  }
});

test('plain kinds count up with their own prefix and width', () => {
  const doc = { counters: { material: 998 } };
  assert.deepEqual([STK.nextCode(doc, 'material'), STK.nextCode(doc, 'material')], ['MAT-999', 'MAT-1000']);
  const d2 = STK.createEmpty({ now: NOW });
  assert.deepEqual(['approval', 'approval', 'import', 'lot', 'offcut'].map((k) => STK.nextCode(d2, k)),
    ['APR-0001', 'APR-0002', 'IMP-0001', 'L-0001', 'R-0001']);
  refuses(assert, () => STK.nextCode(d2, 'invoice'), 'E_CODE_KIND', 'invoice');
  refuses(assert, () => STK.peekCode(d2, 'toString'), 'E_CODE_KIND', 'toString');
});

test('references parse, sort and label as workers read them', () => {
  assert.deepEqual(plain(STK.refParse('ORD-2026-0061')), { prefix: 'ORD', year: 2026, seq: 61 });
  assert.deepEqual(plain(STK.refParse('ORD-0060')), { prefix: 'ORD', year: 0, seq: 60 });
  for (const bad of ['MAT-001', 'ord-0060', ' ORD-0060', 'ORD-2026-061', 'ORD-0060x', '', null, 61])
    assert.equal(STK.refParse(bad), null, String(bad));
  assert.equal(STK.refKey('ORD-0060'), 60);
  assert.equal(STK.refKey('ORD-2026-0001'), 202600001);
  assert.equal(STK.refKey('nonsense'), 0);
  const sorted = ['RSV-2027-0001', 'ORD-2026-0010', 'ORD-0060', 'ORD-2026-0002'].sort((a, b) => STK.refKey(a) - STK.refKey(b));
  assert.deepEqual(sorted, ['ORD-0060', 'ORD-2026-0002', 'ORD-2026-0010', 'RSV-2027-0001']);
  assert.equal(STK.refLabel('ORD-2026-0061', Y2026), '61');
  assert.equal(STK.refLabel('ORD-2026-0061', Y2027), '61/2026');
  assert.equal(STK.refLabel('ORD-0060', Y2027), '60');
  assert.equal(STK.refLabel('shop 12', Y2027), 'shop 12');
});

test('counters are raised to references issued elsewhere, never lowered', () => {
  const cases = [
    // [counters, ref, changed, after]
    [{ order_year: 2026, order_seq: 3 }, 'ORD-2025-0100', false, { order_year: 2026, order_seq: 3 }],
    [{ order_year: 2026, order_seq: 3 }, 'ORD-2026-0007', true, { order_year: 2026, order_seq: 7 }],
    [{ order_year: 2026, order_seq: 3 }, 'ORD-2027-0001', true, { order_year: 2027, order_seq: 1 }],
    [{ order: 60 }, 'ORD-0042', false, { order: 60 }],
    [{ order: 60 }, 'ORD-0061', true, { order: 61 }],
    [{}, 'not a ref', false, {}],
  ];
  for (const [counters, ref, changed, after] of cases) {
    const c = { ...counters };
    assert.equal(STK.bumpCounter(c, 'order', ref), changed, ref);
    assert.deepEqual(c, after, ref);
  }
  const a = { year: 2026, seq: 5 };
  assert.deepEqual(plain(STK.counterMax(a, { year: 2026, seq: 9 })), { year: 2026, seq: 9 });
  assert.equal(STK.counterMax(a, { year: 2025, seq: 90 }), a);
  assert.equal(STK.counterMax(a, 400), a);
  assert.equal(STK.counterMax(a, undefined), a);
  assert.equal(STK.counterMax(a, { seq: 9 }), a);
  assert.deepEqual(plain(STK.counterMax({ year: 0, seq: 2 }, 7)), { year: 0, seq: 7 });
  assert.deepEqual(plain(STK.yearCounter({}, 'order')), { year: 0, seq: 0 });
});

test('material codes come from the English name and step aside when taken', () => {
  const withCodes = (...codes) => ({ materials: codes.map((code, i) => ({ id: 'MAT-9' + i, code })) });
  const cases = [
    // [name, taken codes, material id, proposal]
    ['Black Galaxy', [], 'MAT-001', { code: 'BG', provisional: false }],
    ['Black Galaxy', ['BG'], 'MAT-001', { code: 'BLG', provisional: false }],
    ['Black Galaxy', ['BG', 'BLG'], 'MAT-001', { code: 'BG2', provisional: false }],
    ['Black Galaxy', ['BG', 'BLG', 'BG2', 'BG3', 'BG4', 'BG5', 'BG6', 'BG7', 'BG8'], 'MAT-001', { code: 'M10', provisional: false }],
    ['Rosso Levanto Extra Dark', [], 'MAT-001', { code: 'RLE', provisional: false }],
    ['Carrara', ['CA'], 'MAT-001', { code: 'CAR', provisional: false }],
    ['x', [], 'MAT-007', { code: 'M07', provisional: true }],
    ['', ['M03'], 'MAT-003', { code: 'M04', provisional: true }],
    ['123 marble', [], 'MAT-001', { code: 'M01', provisional: true }],
  ];
  for (const [name, taken, id, want] of cases)
    assert.deepEqual(plain(STK.suggestCode(withCodes(...taken), name, id)), want, `${name} with ${taken}`);
  // The material's own code does not count as taken.
  assert.deepEqual(plain(STK.suggestCode({ materials: [{ id: 'MAT-001', code: 'BG' }] }, 'Black Galaxy', 'MAT-001')),
    { code: 'BG', provisional: false });
});

test('materials, lots and offcuts take their numbers from their own sequences', () => {
  const doc = shopDoc(STK);
  assert.equal(doc.materials[0].id, 'MAT-001');
  assert.equal(doc.lots[0].code, 'BG-L0001');
  const off = STK.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 162, width: 78, source_lot: 'BG-L0001' },
    { now: NOW, order_ref: 'ORD-2026-0001' });
  assert.equal(off.code, 'BG-R0001');
  assert.deepEqual([off.status, off.source_lot, off.block_ref], ['available', 'BG-L0001', '']);
  assert.deepEqual([STK.peekItemCode(doc, 'MAT-001', 'lot'), STK.peekItemCode(doc, 'MAT-001', 'offcut'), STK.peekItemCode(doc, 'MAT-404', 'lot')],
    ['BG-L0002', 'BG-R0002', '']);
  const row = doc.movements[1];
  assert.deepEqual([row.type, row.item_code, row.qty, row.qty_before, row.qty_after, row.order_ref], ['offcut_in', 'BG-R0001', 0, 1, 1, 'ORD-2026-0001']);

  // A new material code leaves the codes already issued as they were.
  STK.setMaterialCode(doc, 'MAT-001', ' ng-1 ');
  assert.equal(doc.materials[0].code, 'NG1');
  assert.equal(STK.nextItemCode(doc, 'MAT-001', 'lot'), 'NG1-L0002');
  assert.equal(doc.lots[0].code, 'BG-L0001');
  STK.addMaterial(doc, { name_ar: 'ب', name_en: 'Nero Grande', kind: 'marble', default_thickness: 3, code: 'ng' });
  refuses(assert, () => STK.setMaterialCode(doc, 'MAT-002', 'ng1'), 'E_MATERIAL_CODE_TAKEN', 'NG1');
  refuses(assert, () => STK.setMaterialCode(doc, 'MAT-002', '1NG'), 'E_MATERIAL_CODE', '1NG');
  refuses(assert, () => STK.setMaterialCode(doc, 'MAT-404', 'AB'), 'E_ITEM_NOT_FOUND', 'MAT-404');
  refuses(assert, () => STK.nextItemCode(doc, 'MAT-404', 'lot'), 'E_ITEM_NOT_FOUND');
});

test('a refused operation leaves the document as it was, counters and sequences included', () => {
  const doc = shopDoc(STK);
  const cases = [
    ['material name', () => STK.addMaterial(doc, { name_ar: 'x', name_en: ' ', kind: 'marble', default_thickness: 2 }), 'E_MATERIAL_NAME', 'en'],
    ['material kind', () => STK.addMaterial(doc, { name_ar: 'x', name_en: 'X', kind: 'basalt', default_thickness: 2 }), 'E_MATERIAL_KIND', 'basalt'],
    ['material thickness', () => STK.addMaterial(doc, { name_ar: 'x', name_en: 'X', kind: 'marble', default_thickness: 0 }), 'E_MATERIAL_THICKNESS'],
    ['material id', () => STK.addMaterial(doc, { id: 'MAT-001', name_ar: 'x', name_en: 'X', kind: 'marble', default_thickness: 2 }), 'E_MATERIAL_DUPLICATE', 'MAT-001'],
    ['material code taken', () => STK.addMaterial(doc, { name_ar: 'x', name_en: 'X', kind: 'marble', default_thickness: 2, code: 'bg' }), 'E_MATERIAL_CODE_TAKEN', 'BG'],
    ['lot too long', () => STK.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 1001, width: 170, qty_total: 1 }), 'E_LOT_SIZE_MAX', '1001×170×2'],
    ['lot too thick', () => STK.addLot(doc, { material_id: 'MAT-001', thickness: 31, length: 300, width: 170, qty_total: 1 }), 'E_LOT_SIZE_MAX'],
    ['lot of no slabs', () => STK.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 310, width: 170, qty_total: 0 }), 'E_LOT_QTY'],
    ['lot of half a slab', () => STK.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 310, width: 170, qty_total: 1.5 }), 'E_LOT_QTY'],
    ['lot material', () => STK.addLot(doc, { material_id: 'MAT-404', thickness: 2, length: 310, width: 170, qty_total: 1 }), 'E_LOT_MATERIAL', 'MAT-404'],
    ['lot size', () => STK.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: -1, width: 170, qty_total: 1 }), 'E_LOT_SIZE'],
    ['lot price basis', () => STK.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 310, width: 170, qty_total: 1, price_basis: 'per_kg' }), 'E_LOT_PRICE_BASIS'],
    ['lot code taken', () => STK.addLot(doc, { code: 'BG-L0001', material_id: 'MAT-001', thickness: 2, length: 310, width: 170, qty_total: 1 }), 'E_LOT_DUPLICATE', 'BG-L0001'],
    ['offcut 45 × 45', () => STK.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 45, width: 45 }), 'E_OFFCUT_BELOW_MINIMUM', '45x45'],
    ['offcut 60 × 9', () => STK.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 60, width: 9 }), 'E_OFFCUT_BELOW_MINIMUM', '60x9'],
    ['offcut larger than its slab', () => STK.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 80, width: 320, source_lot: 'BG-L0001' }),
      'E_OFFCUT_LARGER_THAN_SLAB', '80x320 > 310x170'],
    ['offcut larger than every slab', () => STK.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 400, width: 100 }), 'E_OFFCUT_LARGER_THAN_SLAB', '400x100'],
    ['offcut of another thickness', () => STK.addOffcut(doc, { material_id: 'MAT-001', thickness: 3, length: 100, width: 100, source_lot: 'BG-L0001' }), 'E_OFFCUT_LOT_THICKNESS'],
    ['offcut lot missing', () => STK.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 100, width: 100, source_lot: 'BG-L0404' }), 'E_OFFCUT_LOT_NOT_FOUND'],
    ['offcut material', () => STK.addOffcut(doc, { material_id: 'MAT-404', thickness: 2, length: 100, width: 100 }), 'E_OFFCUT_MATERIAL'],
    ['locked lot field after an allowed one', () => STK.updateLotMeta(doc, 'BG-L0001', { location: 'Yard 2', qty_total: 99 }), 'E_FIELD_LOCKED', 'qty_total'],
    ['lot code is locked', () => STK.updateLotMeta(doc, 'BG-L0001', { code: 'X' }), 'E_FIELD_LOCKED', 'code'],
    ['offcut not found', () => STK.updateOffcutMeta(doc, 'BG-R0404', { notes: 'x' }), 'E_ITEM_NOT_FOUND', 'BG-R0404'],
    ['material code only through its own call', () => STK.updateMaterial(doc, 'MAT-001', { name_en: 'B G', code: 'XX' }), 'E_FIELD_LOCKED', 'code'],
    ['material seq is locked', () => STK.updateMaterial(doc, 'MAT-001', { seq_lot: 0 }), 'E_FIELD_LOCKED', 'seq_lot'],
    ['material blank name', () => STK.updateMaterial(doc, 'MAT-001', { name_ar: '' }), 'E_MATERIAL_NAME', 'ar'],
    ['built-in kind', () => STK.removeKind(doc, 'marble'), 'E_KIND_BUILTIN'],
    ['treatment strip', () => STK.updateTreatment(doc, 'TRT-003', { strip_width: 0, price: 5 }), 'E_TREATMENT_STRIP_WIDTH'],
    ['treatment minutes', () => STK.updateTreatment(doc, 'TRT-001', { price: 5, minutes_per_unit: -2 }), 'E_TREATMENT_MINUTES'],
    ['treatment id is locked', () => STK.updateTreatment(doc, 'TRT-001', { price: 5, id: 'TRT-009' }), 'E_FIELD_LOCKED', 'id'],
    ['new treatment without a strip', () => STK.addTreatment(doc, { name_ar: 'ح', name_en: 'Groove', consumes_stone: true }), 'E_TREATMENT_STRIP_WIDTH'],
    ['speed kind', () => STK.upsertSpeed(doc, { material_kind: 'basalt', thickness: 2, machine: 'waterjet', m_per_min: 1 }), 'E_MATERIAL_KIND'],
    ['speed machine', () => STK.upsertSpeed(doc, { material_kind: 'marble', thickness: 2, machine: 'laser', m_per_min: 1 }), 'E_SPEED_MACHINE'],
    ['speed thickness', () => STK.upsertSpeed(doc, { material_kind: 'marble', thickness: 0, machine: 'waterjet', m_per_min: 1 }), 'E_SPEED_THICKNESS'],
    ['speed value', () => STK.upsertSpeed(doc, { material_kind: 'marble', thickness: 2, machine: 'waterjet', m_per_min: 0 }), 'E_SPEED_VALUE'],
  ];
  for (const [name, fn, code, detail] of cases) {
    const before = JSON.stringify(doc);
    assert.throws(fn, (e) => e.code === code && (detail === undefined || e.detail === detail), name);
    assert.equal(JSON.stringify(doc), before, name + ' changed the document');
  }
});

test('a lot or offcut whose entry movement fails is taken back out', () => {
  const doc = shopDoc(STK);
  const before = JSON.stringify(doc);
  const apply = STK.applyMovement;
  STK.applyMovement = () => { throw Object.assign(new Error('E_CORE'), { code: 'E_CORE' }); };
  try {
    assert.throws(() => STK.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 300, width: 150, qty_total: 3 }), { code: 'E_CORE' });
    assert.throws(() => STK.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 100, width: 60 }), { code: 'E_CORE' });
  } finally {
    STK.applyMovement = apply;
  }
  assert.equal(JSON.stringify(doc), before);
});

test('accepted sizes: rotation counts for the stock minimum and for the slab', () => {
  const doc = shopDoc(STK);
  for (const [l, w] of [[10, 50], [50, 10], [162, 78], [170, 310]])
    assert.ok(STK.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: l, width: w, source_lot: 'BG-L0001' }), `${l}x${w}`);
  // Without a lot of the same material and thickness the size is not limited.
  assert.ok(STK.addOffcut(doc, { material_id: 'MAT-001', thickness: 3, length: 900, width: 400 }));
  assert.equal(STK.offcutMeetsMinimum({ settings: { offcut_min_length: 20, offcut_min_width: 80 } }, 79, 30), false);
  assert.equal(STK.offcutMeetsMinimum({}, 50, 10), true);
  assert.equal(STK.fitsWithin(170, 310, 310, 170), true);
  const lot = STK.addLot(doc, { material_id: 'MAT-001', thickness: 2, length: 310, width: 170, qty_total: 12, purchase_price: 80,
    price_basis: 'per_m2', location: ' A1 ', min_alert: 2 }, { now: NOW, as_import: true, approval_id: 'IMP-0001' });
  assert.deepEqual([lot.qty_total, lot.purchase_price, lot.price_basis, lot.location, lot.min_alert], [12, 80, 'per_m2', 'A1', 2]);
  const row = doc.movements.at(-1);
  assert.deepEqual([row.type, row.qty, row.approval_id], ['import', 12, 'IMP-0001']);
});

test('metadata edits change only the fields they may', () => {
  const doc = shopDoc(STK);
  STK.updateLotMeta(doc, 'BG-L0001', { location: ' B3 ', notes: 'chipped corner', supplier: undefined });
  assert.deepEqual([doc.lots[0].location, doc.lots[0].notes, doc.lots[0].supplier], ['B3', 'chipped corner', '']);
  const off = STK.addOffcut(doc, { material_id: 'MAT-001', thickness: 2, length: 100, width: 60 }, { now: NOW });
  refuses(assert, () => STK.updateOffcutMeta(doc, off.code, { has_defect: true, status: 'scrapped' }), 'E_FIELD_LOCKED', 'status');
  assert.equal(off.has_defect, false);
  STK.updateOffcutMeta(doc, off.code, { has_defect: true, defect_note: 'crack' });
  assert.deepEqual([off.has_defect, off.defect_note, off.status], [true, 'crack', 'available']);
  STK.updateMaterial(doc, 'MAT-001', { name_en: ' Black Galaxy Extra ', active: false });
  assert.deepEqual([doc.materials[0].name_en, doc.materials[0].active, doc.materials[0].code], ['Black Galaxy Extra', false, 'BG']);
  const t = STK.addTreatment(doc, { name_ar: 'حفر', name_en: 'Groove', consumes_stone: true, strip_width: 4, minutes_per_unit: 3 });
  assert.deepEqual(plain(t), { id: 'TRT-008', name_ar: 'حفر', name_en: 'Groove', unit: 'linear_m', price: 0, consumes_stone: true,
    strip_width: 4, active: true, minutes_per_unit: 3 });
  STK.updateTreatment(doc, 'TRT-003', { consumes_stone: false, strip_width: null });
  assert.equal(doc.treatments[2].consumes_stone, false);
});

test('kinds: ids from names, built-in ones stay, a removed kind takes its speeds along', () => {
  const doc = shopDoc(STK);
  const k = STK.addKind(doc, { name_ar: 'حجر', name_en: ' Lime--Stone! ' });
  assert.deepEqual(plain(k), { id: 'lime_stone', name_ar: 'حجر', name_en: 'Lime--Stone!', builtin: false });
  refuses(assert, () => STK.addKind(doc, { name_ar: 'x', name_en: 'lime stone' }), 'E_KIND_DUPLICATE', 'lime_stone');
  refuses(assert, () => STK.addKind(doc, { name_ar: 'x', name_en: '!!!' }), 'E_KIND_ID');
  refuses(assert, () => STK.addKind(doc, { name_ar: '', name_en: 'Slate' }), 'E_KIND_NAME');
  STK.updateKind(doc, 'lime_stone', { name_en: 'Limestone ' });
  assert.equal(k.name_en, 'Limestone');
  STK.upsertSpeed(doc, { material_kind: 'lime_stone', thickness: 2, machine: 'bridge_saw', m_per_min: 2 });
  STK.upsertSpeed(doc, { material_kind: 'lime_stone', thickness: 3, machine: 'waterjet', m_per_min: 1 });
  STK.addMaterial(doc, { name_ar: 'ت', name_en: 'Travertine', kind: 'lime_stone', default_thickness: 2 });
  refuses(assert, () => STK.removeKind(doc, 'lime_stone'), 'E_KIND_IN_USE', 'lime_stone');
  doc.materials.pop();
  assert.equal(STK.removeKind(doc, 'lime_stone'), true);
  assert.equal(STK.findKind(doc, 'lime_stone'), null);
  assert.equal(doc.speeds.filter((s) => s.material_kind === 'lime_stone').length, 0);
  assert.equal(doc.speeds.length, 10);
  refuses(assert, () => STK.removeKind(doc, 'marble'), 'E_KIND_BUILTIN');
});

test('speeds: an edited seed row loses its default mark; a new key adds a row', () => {
  const doc = STK.createEmpty({ now: NOW });
  const row = STK.upsertSpeed(doc, { material_kind: 'marble', thickness: 2, machine: 'bridge_saw', m_per_min: 2.1 });
  assert.equal(row, doc.speeds[0]);
  assert.deepEqual([row.m_per_min, row.is_default], [2.1, false]);
  STK.upsertSpeed(doc, { material_kind: 'quartz', thickness: 3, machine: 'waterjet', m_per_min: 0.4 });
  assert.equal(doc.speeds.length, 11);
  assert.equal(STK.findSpeed(doc, 'quartz', 3, 'waterjet').m_per_min, 0.4);
  assert.equal(STK.removeSpeed(doc, 'quartz', 3, 'waterjet'), 1);
  assert.equal(STK.removeSpeed(doc, 'quartz', 3, 'waterjet'), 0);
  assert.equal(STK.findSpeed(doc, 'quartz', 3, 'waterjet'), null);
});
