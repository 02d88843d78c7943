// Stock core: the stock document, its constants and defaults, migration of
// older files, validation, snapshots, finders and computed availability.
// A pure module: no screen, no storage, no user texts. The stock files each
// add their part to one namespace object, whichever of them runs first.
(function () {
  'use strict';
  const STK_NS = ((window.Brelvano = window.Brelvano || {}).Stock = window.Brelvano.Stock || {});

  /** Deep-freezes a constant so no caller can change the shared defaults. */
  function frozen(value) {
    if (value && typeof value === 'object') {
      for (const k of Object.keys(value)) frozen(value[k]);
      Object.freeze(value);
    }
    return value;
  }

  /** A coded refusal: message "CODE" or "CODE: detail". */
  function fail(code, detail) {
    const d = detail === undefined || detail === null ? null : String(detail);
    const e = new Error(d === null || d === '' ? code : code + ': ' + d);
    e.code = code;
    e.detail = d;
    return e;
  }

  /** ISO UTC text with milliseconds of a caller's time, else of the clock. */
  function isoOf(now) {
    const d = now === undefined || now === null ? new Date() : new Date(now);
    if (isNaN(d.getTime())) throw fail('E_TIME', String(now));
    return d.toISOString();
  }

  const MARK = 'BRELVANO_STOCK_MODULE_V1';
  const SCHEMA_VERSION = 1;
  const FILE_MAGIC = 'BVSTOCK1';
  const BACKUP_KEEP = 10;
  const BACKUP_HOURS = 24;
  const BACKUP_DAYS = 14;

  const DEFAULT_KINDS = frozen([
    { id: 'marble', name_ar: 'رخام', name_en: 'Marble', builtin: true },
    { id: 'granite', name_ar: 'جرانيت', name_en: 'Granite', builtin: true },
    { id: 'porcelain', name_ar: 'بورسلان', name_en: 'Porcelain', builtin: true },
    { id: 'quartz', name_ar: 'كوارتز', name_en: 'Quartz', builtin: true },
    { id: 'other', name_ar: 'أخرى', name_en: 'Other', builtin: true },
  ]);
  const KINDS = frozen(DEFAULT_KINDS.map((k) => k.id));
  const PRICE_BASIS = frozen(['per_slab', 'per_m2']);
  const OFFCUT_STATUS = frozen(['available', 'reserved', 'consumed', 'scrapped']);
  const MACHINES = frozen(['bridge_saw', 'waterjet']);

  function treatment(id, nameAr, nameEn, consumes, strip) {
    return { id, name_ar: nameAr, name_en: nameEn, unit: 'linear_m', price: 0, consumes_stone: consumes,
      strip_width: strip, active: true, minutes_per_unit: null };
  }
  const DEFAULT_TREATMENTS = frozen([
    treatment('TRT-001', 'مجلي', 'Polished edge', false, null),
    treatment('TRT-002', 'مكسوح', 'Bevelled edge', false, null),
    treatment('TRT-003', 'تلزيق', 'Laminated edge', true, 6),
    treatment('TRT-004', 'شرشف', 'Drop apron', true, 10),
    treatment('TRT-005', 'نص برمة', 'Half bullnose', false, null),
    treatment('TRT-006', 'برمة كاملة', 'Full bullnose', false, null),
    treatment('TRT-007', 'زاوية ٤٥', 'Mitre 45', false, null),
  ]);

  const DEFAULT_SPEEDS = frozen([
    ['marble', 2, 'bridge_saw', 1.8], ['marble', 3, 'bridge_saw', 1.2],
    ['granite', 2, 'bridge_saw', 1.0], ['granite', 3, 'bridge_saw', 0.6],
    ['porcelain', 1.2, 'bridge_saw', 1.5], ['quartz', 2, 'bridge_saw', 1.4],
    ['marble', 2, 'waterjet', 0.9], ['granite', 2, 'waterjet', 0.5],
    ['granite', 3, 'waterjet', 0.35], ['porcelain', 1.2, 'waterjet', 1.1],
  ].map(([kind, thickness, machine, speed]) => ({
    material_kind: kind, thickness, machine, m_per_min: speed, is_default: true })));

  const DEFAULT_SETTINGS = frozen({
    offcut_min_length: 50,
    offcut_min_width: 10,
    slab_load_minutes: 4,
    piece_handling_minutes: 0,
    reservation_stale_days: 30,
    actor_name: '',
    hide_below_min: true,
    page_size: 50,
  });

  /**
   * Deep copy through JSON text: the snapshot taken before a change.
   * @param {any} value @returns {any}
   */
  function clone(value) {
    return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
  }

  const isObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const listOf = (v) => (Array.isArray(v) ? v : []);

  /**
   * A new, empty stock document.
   * @param {{now?:any, app_version?:string, settings?:object, seed_treatments?:boolean, seed_speeds?:boolean}} [opts]
   */
  function createEmpty(opts) {
    const o = opts || {};
    const at = isoOf(o.now);
    return {
      schema: SCHEMA_VERSION,
      kinds: clone(DEFAULT_KINDS),
      materials: [],
      lots: [],
      offcuts: [],
      treatments: o.seed_treatments === false ? [] : clone(DEFAULT_TREATMENTS),
      speeds: o.seed_speeds === false ? [] : clone(DEFAULT_SPEEDS),
      movements: [],
      orders: [],
      reservations: [],
      app_settings: null,
      counters: { lot: 0, offcut: 0, order: 0, material: 0, movement: 0, approval: 0, import: 0, reservation: 0 },
      settings: Object.assign(clone(DEFAULT_SETTINGS), clone(o.settings || {})),
      meta: {
        created_at: at,
        updated_at: at,
        app_version: o.app_version === undefined || o.app_version === null ? 'unknown' : String(o.app_version),
        ledger_seal: STK_NS.FIRST_SEAL,
      },
    };
  }

  /**
   * Brings an older document to the current shape in place; a second run
   * finds nothing to do.
   * @param {any} doc @returns {string[]} the change tags
   */
  function migrate(doc) {
    const tags = [];
    if (!isObj(doc)) return tags;
    if (!Array.isArray(doc.kinds) || doc.kinds.length === 0) {
      doc.kinds = clone(DEFAULT_KINDS);
      tags.push('kinds');
    }
    const counters = isObj(doc.counters) ? doc.counters : null;
    if (counters && counters.import === undefined) {
      counters.import = 0;
      tags.push('counters.import');
    }
    if (!Array.isArray(doc.orders)) {
      doc.orders = [];
      tags.push('orders');
    }
    if (!Array.isArray(doc.reservations)) {
      doc.reservations = [];
      tags.push('reservations');
    }
    if (counters && counters.reservation === undefined) {
      counters.reservation = 0;
      tags.push('counters.reservation');
    }
    if (!('app_settings' in doc)) {
      doc.app_settings = null;
      tags.push('app_settings');
    }
    for (const m of listOf(doc.materials)) {
      if (!isObj(m) || m.code) continue;
      const s = STK_NS.suggestCode(doc, m.name_en, m.id);
      m.code = s.code;
      m.code_provisional = s.provisional;
      if (m.seq_lot === undefined) m.seq_lot = 0;
      if (m.seq_offcut === undefined) m.seq_offcut = 0;
      tags.push(m.id + ':code');
    }
    for (const t of listOf(doc.treatments)) {
      if (!isObj(t)) continue;
      // Two edge names were corrected after the first workshops had files.
      if ((t.id === 'TRT-005' && t.name_ar === 'نص طبلون') || (t.id === 'TRT-006' && t.name_ar === 'طبلون')) {
        t.name_ar = t.id === 'TRT-005' ? 'نص برمة' : 'برمة كاملة';
        tags.push(t.id + ':rename');
      }
      if (t.minutes_per_unit === undefined) {
        t.minutes_per_unit = null;
        tags.push(t.id + ':minutes');
      }
      // The old seventh seed was a work nobody priced; switch it off only
      // while it is still untouched.
      if (t.id === 'TRT-007' && t.name_ar === 'سيما' && t.price === 0 && t.active === true) {
        t.active = false;
        tags.push('TRT-007:off');
      }
    }
    return tags;
  }

  const positive = (v) => typeof v === 'number' && isFinite(v) && v > 0;

  /**
   * Checks a document's shape and content; never throws.
   * @param {any} doc @returns {{ok:boolean, errors:object[]}}
   */
  function validate(doc) {
    return bvRunSteps(validateSteps(doc));
  }

  /** validate as steps: yields now and then over a long document, so a save can give the page its turns. */
  function* validateSteps(doc) {
    const errors = [];
    try {
      yield* validateInto(doc, errors);
    } catch (e) {
      errors.push({ code: 'E_UNEXPECTED', detail: String(e && e.message) });
    }
    return { ok: errors.length === 0, errors };
  }

  // Rows checked between two yields of validateSteps.
  const VALIDATE_RUN = 4096;

  // The field that names a row of each list; the screens and every finder
  // rely on it, so a row without it is no row of the file.
  const ROW_KEYS = { kinds: 'id', materials: 'id', lots: 'code', offcuts: 'code', treatments: 'id', speeds: 'material_kind' };
  const ROW_LISTS = ['kinds', 'materials', 'lots', 'offcuts', 'treatments', 'speeds', 'movements', 'orders', 'reservations'];

  // Rows that are not records, and records without their naming field, are
  // reported here; the content checks then see only the well-shaped rows.
  function* shapedRows(doc, errors) {
    const out = {};
    for (const field of ROW_LISTS) {
      const list = Array.isArray(doc[field]) ? doc[field] : [];
      const key = ROW_KEYS[field];
      const kept = [];
      for (let at = 0; at < list.length; at++) {
        if (at % VALIDATE_RUN === VALIDATE_RUN - 1) yield;
        const row = list[at];
        if (!isObj(row)) errors.push({ code: 'E_NOT_OBJECT', field, at });
        else if (key && !(typeof row[key] === 'string' && row[key] !== '')) errors.push({ code: 'E_MISSING_KEY', field, key, at });
        else kept.push(row);
      }
      out[field] = kept;
    }
    return out;
  }

  function* validateInto(doc, errors) {
    if (!isObj(doc)) {
      errors.push({ code: 'E_NOT_OBJECT' });
      return;
    }
    if (doc.schema !== SCHEMA_VERSION) errors.push({ code: 'E_SCHEMA', got: doc.schema, expected: SCHEMA_VERSION });
    for (const field of ['kinds', 'materials', 'lots', 'offcuts', 'treatments', 'speeds', 'movements'])
      if (!Array.isArray(doc[field])) errors.push({ code: 'E_MISSING_ARRAY', field });
    if (!isObj(doc.counters)) errors.push({ code: 'E_MISSING_COUNTERS' });
    if (!isObj(doc.meta)) errors.push({ code: 'E_MISSING_META' });
    if (errors.length) return;

    const kinds = kindIds(doc);
    const codeRe = STK_NS.CODE_RE;
    const ids = new Set();
    const codes = new Set();
    const rows = yield* shapedRows(doc, errors);
    for (const m of rows.materials) {
      if (ids.has(m.id)) errors.push({ code: 'E_DUPLICATE_CODE', at: m.id });
      ids.add(m.id);
      if (!kinds.includes(m.kind)) errors.push({ code: 'E_MATERIAL_KIND', at: m.id });
      if (m.code !== undefined && m.code !== null) {
        if (!codeRe.test(String(m.code))) errors.push({ code: 'E_MATERIAL_CODE', at: m.id });
        else if (codes.has(m.code)) errors.push({ code: 'E_MATERIAL_CODE_TAKEN', at: m.id });
        codes.add(m.code);
      }
    }
    yield;
    const lotCodes = new Set();
    let n = 0;
    for (const l of rows.lots) {
      if (++n % VALIDATE_RUN === 0) yield;
      if (lotCodes.has(l.code)) errors.push({ code: 'E_DUPLICATE_CODE', at: l.code });
      lotCodes.add(l.code);
      if (!ids.has(l.material_id)) errors.push({ code: 'E_DANGLING_MATERIAL', at: l.code });
      if (l.qty_total < 0 || l.qty_reserved < 0 || l.qty_consumed < 0) errors.push({ code: 'E_NEGATIVE', at: l.code });
      else if (lotAvailable(l) < 0) errors.push({ code: 'E_NEGATIVE_AVAILABLE', at: l.code });
    }
    const offCodes = new Set();
    for (const o of rows.offcuts) {
      if (++n % VALIDATE_RUN === 0) yield;
      if (offCodes.has(o.code)) errors.push({ code: 'E_DUPLICATE_CODE', at: o.code });
      offCodes.add(o.code);
      if (!ids.has(o.material_id)) errors.push({ code: 'E_DANGLING_MATERIAL', at: o.code });
      if (!OFFCUT_STATUS.includes(o.status)) errors.push({ code: 'E_OFFCUT_STATUS', at: o.code });
    }
    for (const t of rows.treatments) {
      const min = t.minutes_per_unit;
      if (min !== undefined && min !== null && !(typeof min === 'number' && isFinite(min) && min >= 0))
        errors.push({ code: 'E_TREATMENT_MINUTES', at: t.id });
      if (t.consumes_stone && !positive(t.strip_width)) errors.push({ code: 'E_TREATMENT_STRIP_WIDTH', at: t.id });
    }
    doc.speeds.forEach((s, i) => {
      if (!isObj(s)) return;
      if (!MACHINES.includes(s.machine)) errors.push({ code: 'E_SPEED_MACHINE', at: i });
      if (!positive(s.m_per_min)) errors.push({ code: 'E_SPEED_VALUE', at: i });
    });
    yield;
    for (const p of (yield* STK_NS.verifyLedgerSteps(doc)).problems) {
      const row = p.index >= 0 ? doc.movements[p.index] : null;
      const at = p.index < 0 ? -1 : row && row.id !== undefined ? row.id : p.index;
      errors.push(Object.assign({ code: p.code, at }, p));
    }
  }

  /**
   * Arabic-Indic digits made ASCII, then everything but ASCII digits dropped.
   * @param {any} value @returns {string}
   */
  function digitsOnly(value) {
    if (value === null || value === undefined) return '';
    return String(value)
      .replace(/[\u0660-\u0669]/g, (c) => String(c.charCodeAt(0) - 0x0660))
      .replace(/[^0-9]/g, '');
  }

  /** Ids of the document's kinds; the built-in five when it has none. */
  function kindIds(doc) {
    const list = doc && Array.isArray(doc.kinds) ? doc.kinds : [];
    return list.length ? list.map((k) => k && k.id) : KINDS.slice();
  }

  /** A kind by id, or null; without a kind list, a copy of the built-in one. */
  function findKind(doc, id) {
    if (doc && Array.isArray(doc.kinds)) return bvFindIn(doc.kinds, 'id', id);
    const k = bvFindIn(DEFAULT_KINDS, 'id', id);
    return k ? clone(k) : null;
  }

  const findMaterial = (doc, id) => bvFindIn(doc && doc.materials, 'id', id);
  const findLot = (doc, code) => bvFindIn(doc && doc.lots, 'code', code);
  const findOffcut = (doc, code) => bvFindIn(doc && doc.offcuts, 'code', code);
  /** The lot when itemType is "lot", else the offcut; null when none. */
  const findItem = (doc, itemType, code) => (itemType === 'lot' ? findLot(doc, code) : findOffcut(doc, code));

  /** Slabs free to take: total less reserved less consumed. */
  function lotAvailable(lot) {
    return lot.qty_total - lot.qty_reserved - lot.qty_consumed;
  }

  /** 1 while the offcut is "available", else 0. */
  function offcutAvailable(offcut) {
    return offcut.status === 'available' ? 1 : 0;
  }

  /** Availability of an item found by code; E_ITEM_NOT_FOUND when none. */
  function itemAvailable(doc, itemType, code) {
    const item = findItem(doc, itemType, code);
    if (!item) throw fail('E_ITEM_NOT_FOUND', code);
    return itemType === 'lot' ? lotAvailable(item) : offcutAvailable(item);
  }

  Object.assign(STK_NS, {
    fail,
    isoOf,
    MARK, SCHEMA_VERSION, FILE_MAGIC, BACKUP_KEEP, BACKUP_HOURS, BACKUP_DAYS,
    KINDS, DEFAULT_KINDS, PRICE_BASIS, OFFCUT_STATUS, MACHINES,
    DEFAULT_TREATMENTS, DEFAULT_SPEEDS, DEFAULT_SETTINGS,
    createEmpty, migrate, validate, validateSteps, clone, digitsOnly, kindIds,
    findKind, findMaterial, findLot, findOffcut, findItem,
    lotAvailable, offcutAvailable, itemAvailable,
  });
})();
