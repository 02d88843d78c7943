// The orders document: a new file, older files filled in, validation, the
// owner lists, creating and editing orders, numbers, the move of the stock
// file's old order records and the sealed file binding.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inZones, loadOrders, workshop, refuses, same, plain, local, NOW } from './kit.mjs';

inZones(import.meta.url, ({ OM, STK }) => {
  const ctx = { now: NOW };
  const errorCodes = (doc) => plain(OM.validate(doc).errors).map((e) => e.code);
  // A file text written without validation, as an older program wrote it.
  const oldFile = (doc) => STK.envelope('BVORDERS1', { validate: () => ({ ok: true, errors: [] }), migrate: () => [], counts: () => ({}) }).encode(doc);

  test('a new document validates with zero counters, the default settings and no deleted list', () => {
    const doc = OM.createEmpty({ now: NOW, settings: { week_days: 5 } });
    assert.equal(OM.validate(doc).ok, true);
    same(doc.counters, { order: 0, stages: 0, requirements: 0, order_types: 0, reps: 0 });
    same(doc.settings, { week_start: 6, week_days: 5, page_size: 50, cut_min_per_m2: 12 });
    same(OM.createEmpty().settings, { week_start: 6, week_days: 6, page_size: 50, cut_min_per_m2: 12 });
    assert.equal('deleted' in doc, false);
    same(Object.keys(doc), ['schema', 'stages', 'requirements', 'order_types', 'reps', 'orders', 'log', 'counters', 'settings', 'meta']);
    same(doc.meta, { created_at: NOW, updated_at: NOW, app_version: 'unknown', legacy_imported_at: null });
    OM.DEFAULT_SETTINGS.week_days = 1;
    assert.equal(OM.DEFAULT_SETTINGS.week_days, 6, 'the defaults are handed out as copies');
  });

  test('an older file decodes with its log, reps, loads and settings filled in; only the first line is the cut line', () => {
    const old = OM.createEmpty({ now: NOW });
    delete old.log;
    delete old.reps;
    delete old.counters.reps;
    delete old.settings.page_size;
    old.stages = [
      { id: 'STG-01', name_ar: 'تلميع', name_en: 'Polishing', active: true, owner: '', capacity_hours: 6, sort: 2 },
      { id: 'STG-02', name_ar: 'قص', name_en: 'Cutting', active: true, owner: '', capacity_hours: 8, sort: 1 },
      { id: 'STG-03', name_ar: 'تسليم', name_en: 'Delivered', active: true, owner: '', capacity_hours: null, sort: 3 },
    ];
    old.counters.stages = 3;
    const r = OM.decode(oldFile(old));
    assert.equal(r.ok, true, JSON.stringify(plain(r)));
    same([...r.migrated].sort(), ['STG-01:load', 'STG-02:load', 'STG-03:load', 'counters.reps', 'log', 'reps', 'settings.page_size'].sort());
    same(r.doc.stages.map((s) => [s.id, s.load]), [['STG-01', 'works'], ['STG-02', 'cut'], ['STG-03', 'works']]);
    same([r.doc.log, r.doc.reps, r.doc.settings.page_size], [[], [], 50]);
  });

  test('a missing list counter never falls below an id already issued', () => {
    const item = (id) => ({ id, name_ar: 'م', name_en: 'S', active: true });
    const cases = [
      // ids in the list, the counter migration must set, the next id
      { list: 'stages', ids: ['STG-01', 'STG-07'], counter: 7, next: 'STG-08' },
      { list: 'reps', ids: ['REP-01', 'REP-02', 'REP-03'], counter: 3, next: 'REP-04' },
      { list: 'order_types', ids: ['x', 'y'], counter: 2, next: 'TYP-03' },
      { list: 'requirements', ids: [], counter: 0, next: 'REQ-01' },
    ];
    for (const c of cases) {
      const doc = OM.createEmpty({ now: NOW });
      doc[c.list] = c.ids.map(item);
      delete doc.counters[c.list];
      assert.ok(OM.migrate(doc).includes('counters.' + c.list));
      assert.equal(doc.counters[c.list], c.counter, c.list);
      assert.equal(OM.addItem(doc, c.list, { name_ar: 'ج', name_en: 'New' }, ctx).id, c.next, c.list);
      assert.equal(OM.validate(doc).ok, true, c.list);
    }
  });

  test('validation reports each fault of shape and content', () => {
    const base = () => {
      const { doc, order } = workshop(OM);
      order();
      return doc;
    };
    const cases = [
      ['not an object', () => 'x', ['E_NOT_OBJECT']],
      ['schema 2 and no log', (d) => Object.assign(d, { schema: 2, log: null }), ['E_SCHEMA', 'E_MISSING_ARRAY']],
      ['settings missing', (d) => { delete d.settings; return d; }, ['E_MISSING_META']],
      ['repeated stage id', (d) => { d.stages[1].id = 'STG-01'; return d; }, ['E_DUPLICATE_CODE']],
      ['a number that is not one', (d) => { d.orders[0].ref = 'ORD-12A'; return d; }, ['E_ORD_REF']],
      ['a repeated number', (d) => { d.orders.push(plain(d.orders[0])); return d; }, ['E_DUPLICATE_CODE']],
      ['a bad status', (d) => { d.orders[0].stages['STG-01'] = { status: 'busy', day: null }; return d; }, ['E_ORD_STATUS']],
      ['ORD-2026-0007 under {2026, 5}', (d) => { d.orders[0].ref = 'ORD-2026-0007'; d.counters.order_seq = 5; return d; }, ['E_ORD_COUNTER']],
      ['ORD-2025-0900 under {2026, 5}', (d) => { d.orders[0].ref = 'ORD-2025-0900'; d.counters.order_seq = 5; return d; }, []],
      ['ORD-0061 over an older counter of 60', (d) => { d.orders[0].ref = 'ORD-0061'; d.counters.order = 60; return d; }, ['E_ORD_COUNTER']],
      ['ORD-0060 under an older counter of 60', (d) => { d.orders[0].ref = 'ORD-0060'; d.counters.order = 60; return d; }, []],
      ['a history row that is no record', (d) => { d.log.push(null); return d; }, ['E_NOT_OBJECT']],
      ['a deletion row that is no record', (d) => { d.deleted = [{ kind: 'order', ref: 'ORD-0001' }, 'x']; return d; }, ['E_NOT_OBJECT']],
      ['an order that is no record', (d) => { d.orders.push(null); return d; }, ['E_ORD_REF']],
      ['a rep without id', (d) => { d.reps.push({ name_ar: 'أ', name_en: 'A', active: true }); return d; }, ['E_DUPLICATE_CODE']],
    ];
    for (const [name, make, want] of cases) same(errorCodes(make(base())), want, name);
  });

  test('list items: refusals leave the document and its counter as they were, ids are never issued twice', () => {
    const { doc } = workshop(OM);
    const add = (list, f) => () => OM.addItem(doc, list, { name_ar: 'ق', name_en: 'Line', ...f }, ctx);
    const refusals = [
      ['stages', { capacity_hours: '0' }, 'E_ORD_CAPACITY', '0'],
      ['stages', { capacity_hours: '-3' }, 'E_ORD_CAPACITY', '-3'],
      ['stages', { capacity_hours: 'abc' }, 'E_ORD_CAPACITY', 'abc'],
      ['stages', { load: 'saw' }, 'E_ORD_LOAD', 'saw'],
      ['stages', { name_ar: '  ' }, 'E_ORD_ITEM_NAME', 'ar'],
      ['reps', { name_en: '' }, 'E_ORD_ITEM_NAME', 'en'],
      ['reps', { name_ar: null, name_en: ' ' }, 'E_ORD_ITEM_NAME', 'ar,en'],
      ['colours', {}, 'E_ORD_LIST', 'colours'],
    ];
    for (const [list, f, code, detail] of refusals) refuses(doc, add(list, f), code, detail);
    refuses(doc, () => OM.updateItem(doc, 'stages', 'STG-09', { name_en: 'X' }), 'E_ORD_ITEM_NOT_FOUND', 'STG-09');
    refuses(doc, () => OM.updateItem(doc, 'stages', 'STG-01', { name_en: ' ', capacity_hours: 4 }), 'E_ORD_ITEM_NAME', 'en');
    refuses(doc, () => OM.updateItem(doc, 'stages', 'STG-01', { name_en: 'Saw', capacity_hours: 0 }), 'E_ORD_CAPACITY');

    const s4 = add('stages', { capacity_hours: ' 7.5 ', owner: ' Ali ' })();
    same(s4, { id: 'STG-04', name_ar: 'ق', name_en: 'Line', active: true, owner: 'Ali', capacity_hours: 7.5, load: 'works', sort: 4 });
    const s5 = add('stages', {})();
    doc.stages[0].sort = 9; // the highest sort, whoever holds it
    OM.purgeItem(doc, 'stages', s5.id, ctx);
    const s6 = add('stages', {})();
    same([s6.id, s6.sort, s6.capacity_hours], ['STG-06', 10, null]);
    assert.equal(OM.updateItem(doc, 'stages', 'STG-06', { name_ar: ' صقل ', active: false, load: 'cut' }, ctx).name_ar, 'صقل');
    same(plain(doc.deleted), [{ kind: 'item', ref: 'ق · STG-05', list: 'stages', at: NOW, device: '' }]);
  });

  test('moving a stage swaps sorts with its neighbour, hidden ones included, and stops at either end', () => {
    const { doc } = workshop(OM);
    OM.updateItem(doc, 'stages', 'STG-02', { active: false });
    const order = () => OM.stagesSorted(doc, true).map((s) => s.id);
    const before = plain(doc);
    assert.equal(OM.moveStage(doc, 'STG-01', -1), false);
    assert.equal(OM.moveStage(doc, 'STG-03', 1), false);
    same(doc, before);
    assert.equal(OM.moveStage(doc, 'STG-03', -1, ctx), true);
    same(order(), ['STG-01', 'STG-03', 'STG-02']);
    same(OM.stagesSorted(doc).map((s) => s.id), ['STG-01', 'STG-03']);
    refuses(doc, () => OM.moveStage(doc, 'STG-99', 1), 'E_ORD_ITEM_NOT_FOUND', 'STG-99');
  });

  test('creating an order: refusals change nothing, the fields are normalised and the number registered', () => {
    const { doc, order } = workshop(OM, { requirement: true });
    order();
    const refusals = [
      [{ customer: '   ' }, {}, 'E_ORD_CUSTOMER', null],
      [{ m2: -1 }, {}, 'E_ORD_NUMBER', 'm2'],
      [{ value: 'ten' }, {}, 'E_ORD_NUMBER', 'value'],
      [{ works: { 'TRT-001': -2 } }, {}, 'E_ORD_NUMBER', 'works:TRT-001'],
      [{ date: '10/03/2026' }, {}, 'E_ORD_DATE', 'date'],
      [{ due_date: '2026-3-1' }, {}, 'E_ORD_DATE', 'due_date'],
      [{ type_id: 'TYP-09' }, {}, 'E_ORD_ITEM_NOT_FOUND', 'TYP-09'],
      [{ rep_id: 'REP-09' }, {}, 'E_ORD_ITEM_NOT_FOUND', 'REP-09'],
      [{ requirements: { 'REQ-09': true } }, {}, 'E_ORD_ITEM_NOT_FOUND', 'REQ-09'],
      [{}, { ref: 'ORD-2026-0001' }, 'E_ORD_REF_TAKEN', 'ORD-2026-0001'],
      [{}, { ref: 'ORD-12A' }, 'E_ORD_REF', 'ORD-12A'],
    ];
    for (const [f, c, code, detail] of refusals) refuses(doc, () => order(f, c), code, detail);

    const o = order({ customer: ' Nour ', phone: null, m2: '3.5', thickness: '', due_date: '', type_id: 'TYP-01',
      works: { 'TRT-001': '', 'TRT-002': 0, 'TRT-003': 4, 'TRT-004': null }, requirements: { 'REQ-01': true }, shop_ref: '' },
    { now: local(2026, 3, 10, 0, 30), device: 'desktop' });
    same(o, {
      ref: 'ORD-2026-0002', date: '2026-03-10', due_date: null, customer: 'Nour', phone: '', material_id: '', material_name: '',
      thickness: null, type_id: 'TYP-01', m2: 3.5, value: null, rep_id: '', board_note: '', notes: '', plan_ref: '',
      works: { 'TRT-003': 4 }, requirements: { 'REQ-01': true }, stages: {}, recut: { count: 0, reasons: [] },
      archived_at: null, reactivations: 0, created_at: local(2026, 3, 10, 0, 30), updated_at: local(2026, 3, 10, 0, 30),
    });
    same(plain(doc.log.at(-1)), { at: local(2026, 3, 10, 0, 30), type: 'created', ref: 'ORD-2026-0002', device: 'desktop' });
    // A number the stock file issued is taken as it is and raises the counter.
    order({}, { ref: 'ORD-2026-0040' });
    same([doc.counters.order_year, doc.counters.order_seq, OM.peekRef(doc, NOW)], [2026, 40, 'ORD-2026-0041']);
    assert.equal(OM.peekRef(doc, NOW, { year: 2026, seq: 70 }), 'ORD-2026-0071', 'the stock file\'s counter is a floor');
    assert.equal(doc.counters.order_seq, 40, 'peeking takes nothing');
    assert.equal(OM.validate(doc).ok, true);
  });

  test('editing an order: the plan lock compares as text, a null date keeps the date and a null due date clears it', () => {
    const { doc, order } = workshop(OM);
    const marks = { link: { state: 'approved', at: NOW }, rsv_ref: 'RSV-2026-0003', manual: '1', plan: 'BREL1 …' };
    for (const [mark, v] of Object.entries(marks)) {
      const o = order({ material_id: 'MAT-001', material_name: 'Black Galaxy', thickness: 2, due_date: '2026-04-01' });
      o[mark] = v;
      assert.equal(OM.lockedFromPlan(o), true, mark);
      OM.updateOrder(doc, o.ref, { material_id: 'MAT-001', material_name: ' Black Galaxy ', thickness: '2', customer: 'Hala B' }, ctx);
      refuses(doc, () => OM.updateOrder(doc, o.ref, { thickness: 3 }), 'E_ORD_LOCKED', 'thickness');
      refuses(doc, () => OM.updateOrder(doc, o.ref, { material_id: '' }), 'E_ORD_LOCKED', 'material_id');
    }
    const o = order({ thickness: 2, date: '2026-03-01', due_date: '2026-04-01' });
    Object.assign(o, { plan_trimmed: true, plan_stats: {} });
    assert.equal(OM.lockedFromPlan(o), false, 'a trimmed plan alone does not lock');
    refuses(doc, () => OM.updateOrder(doc, o.ref, { customer: ' ' }), 'E_ORD_CUSTOMER');
    refuses(doc, () => OM.updateOrder(doc, 'ORD-2026-0099', {}), 'E_ORD_NOT_FOUND', 'ORD-2026-0099');
    OM.updateOrder(doc, o.ref, { date: null, due_date: '', thickness: 3, m2: null, shop_ref: 'K-17' }, { now: '2026-03-12T10:00:00.000Z' });
    same([o.date, o.due_date, o.thickness, o.m2, o.shop_ref, o.updated_at, doc.meta.updated_at],
      ['2026-03-01', null, 3, 0, 'K-17', '2026-03-12T10:00:00.000Z', '2026-03-12T10:00:00.000Z']);
    OM.updateOrder(doc, o.ref, { shop_ref: '' });
    assert.equal('shop_ref' in o, false);
    o.archived_at = NOW;
    refuses(doc, () => OM.updateOrder(doc, o.ref, { notes: 'x' }), 'E_ORD_ARCHIVED', o.ref);
  });

  test('numbers: sort keys, labels and the number form', () => {
    const mid = (y) => local(y, 6, 15, 12);
    const cases = [
      ['ORD-0061', 61, 61, 0, mid(2026), '61'],
      ['ORD-2025-0001', 2025 * 100000 + 1, 1, 2025, mid(2025), '1'],
      ['ORD-2025-0061', 2025 * 100000 + 61, 61, 2025, mid(2026), '61/2025'],
      ['ORD-2026-12345', 2026 * 100000 + 12345, 12345, 2026, mid(2026), '12345'],
      ['RSV-2026-0001', 0, 0, 0, mid(2026), 'RSV-2026-0001'],
      ['ORD-12A', 0, 0, 0, mid(2026), 'ORD-12A'],
    ];
    for (const [ref, key, seq, year, now, label] of cases)
      same([OM.refNumber(ref), OM.refSeq(ref), OM.refYear(ref), OM.refLabel(ref, now)], [key, seq, year, label], ref);
    assert.ok(OM.refNumber('ORD-0061') < OM.refNumber('ORD-2025-0001'));
    // The label's year is the local year of the time given.
    assert.equal(OM.refLabel('ORD-2026-0061', local(2027, 1, 1, 0, 30)), '61/2026');
    assert.equal(OM.refLabel('ORD-2026-0061', local(2026, 12, 31, 23, 30)), '61');
  });

  test('moving the stock file\'s old order records in happens once and never lowers a counter', () => {
    const { doc, order } = workshop(OM);
    order({}, { ref: 'ORD-2026-0002' });
    const records = [
      { ref: 'ORD-0007', customer: 'Old Co', material_id: 'MAT-001', material_name: 'Galaxy', thickness: 2, m2: 5.5, total: 900,
        project: 'Kitchen 7', status: 'done', approval_id: 'APR-0003', created_at: local(2025, 11, 2, 0, 30), updated_at: '2025-11-05T10:00:00.000Z' },
      { ref: 'ORD-2026-0002', customer: 'already here' },
      { ref: 'ORD-12A' },
      null,
      { ref: 'ORD-2026-0005', created_at: 'not a time' },
    ];
    const r = OM.importLegacy(doc, records, { now: NOW, stockCounter: 9, stockCounters: { order_year: 2026, order_seq: 8 } });
    same(r, { imported: 2, already: false });
    const old = plain(OM.findOrder(doc, 'ORD-0007'));
    same(old, {
      ref: 'ORD-0007', date: '2025-11-02', due_date: null, customer: 'Old Co', phone: '', material_id: 'MAT-001', material_name: 'Galaxy',
      thickness: 2, type_id: '', m2: 5.5, value: 900, rep_id: '', board_note: '', notes: 'Kitchen 7', plan_ref: 'ORD-0007',
      works: {}, requirements: {}, stages: {}, recut: { count: 0, reasons: [] }, archived_at: '2025-11-05T10:00:00.000Z',
      reactivations: 0, created_at: local(2025, 11, 2, 0, 30), updated_at: NOW,
      legacy: { status: 'done', approval_id: 'APR-0003', shop_ref: '' },
    });
    same([OM.findOrder(doc, 'ORD-2026-0005').date, OM.findOrder(doc, 'ORD-2026-0002').customer], [OM.dayKey(new Date(NOW)), 'Hala']);
    same([doc.counters.order, doc.counters.order_year, doc.counters.order_seq], [9, 2026, 8]);
    same(doc.log.filter((e) => e.type === 'imported').map((e) => e.ref), ['ORD-0007', 'ORD-2026-0005']);
    const before = plain(doc);
    same(OM.importLegacy(doc, [{ ref: 'ORD-0008' }], { now: NOW }), { imported: 0, already: true });
    same(doc, before);
    assert.equal(OM.validate(doc).ok, true);
  });

  test('the sealed file: encode then decode is JSON-equal, bad input is refused or reported', () => {
    const { doc, order } = workshop(OM);
    const o = order({ customer: 'نور الهدى', notes: 'مطبخ ٣' });
    OM.setStage(doc, o.ref, 'STG-01', 'doing', ctx);
    o.archived_at = NOW;
    const text = OM.encode(doc, { app_version: '2.0.1' });
    const r = OM.decode(text);
    assert.equal(r.ok, true);
    same(r.doc, plain(Object.assign(plain(doc), { meta: { ...plain(doc.meta), app_version: '2.0.1' } })));
    same(r.header.counts, { orders: 1, archived: 1, log: 2 });
    assert.equal(r.header.magic, 'BVORDERS1');
    same(OM.decode(OM.encode(doc)).doc, plain(doc));
    assert.equal(doc.meta.app_version, 'test', 'encoding leaves the document as it was');

    assert.throws(() => OM.encode({ schema: 1 }), (e) => e.code === 'E_ENCODE_INVALID');
    for (const bad of [undefined, '', 'BVORDERS1\n{}\nAAAA', STK.encode(STK.createEmpty())])
      assert.equal(OM.decode(bad).ok, false);
    const invalid = plain(doc);
    invalid.orders[0].ref = 'ORD-2026-0099';
    const rr = OM.decode(oldFile(invalid));
    same([rr.ok, rr.error, rr.stage, plain(rr.errors).map((e) => e.code)], [false, 'E_INVALID', 'validate', ['E_ORD_COUNTER']]);
  });

  test('without the stock module only the calls that need it fail, with E_ORD_NO_STOCK_MODULE', () => {
    const { OM: bare } = loadOrders({ stock: false });
    const doc = bare.createEmpty({ now: NOW });
    bare.addItem(doc, 'stages', { name_ar: 'قص', name_en: 'Cutting', capacity_hours: 8, load: 'cut' }, ctx);
    assert.equal(bare.validate(doc).ok, true);
    assert.equal(bare.refLabel('ORD-2025-0061', local(2026, 6, 1, 12)), '61/2025');
    const calls = [
      () => bare.peekRef(doc, NOW),
      () => bare.createOrder(doc, { customer: 'Hala' }, ctx),
      () => bare.encode(doc),
      () => bare.createStore({}),
      () => bare.memoryAdapter(),
      () => bare.importLegacy(doc, [], ctx),
      () => bare.summary(doc, []),
    ];
    for (const call of calls) refuses(doc, call, 'E_ORD_NO_STOCK_MODULE');
    same(plain(bare.decode('anything')), { ok: false, doc: null, header: null, error: 'E_ORD_NO_STOCK_MODULE', stage: 'read' });
  });
});
