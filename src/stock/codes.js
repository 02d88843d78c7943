// Stock core: codes and numbering (yearly order and reservation numbers,
// material and item codes) and the operations that add and edit kinds,
// materials, lots, offcuts, treatments and cutting speeds. Quantities never
// change here except through a new item's own entry movement.
(function () {
  'use strict';
  const STK_NS = ((window.Brelvano = window.Brelvano || {}).Stock = window.Brelvano.Stock || {});

  // One coded refusal and one clock reading for the whole stock core (the
  // document file's), looked up at call time so load order never matters.
  const fail = (code, detail) => STK_NS.fail(code, detail);
  const isoOf = (now) => STK_NS.isoOf(now);

  /** Material codes: a letter and 1 to 9 letters or digits. */
  const CODE_RE = /^[A-Z][A-Z0-9]{1,9}$/;
  // References: prefix, optional four-digit year, a sequence of four or more digits.
  const REF_RE = /^([A-Z]+)-(?:(\d{4})-)?(\d{4,})$/;

  // Code kinds: prefix and digit width; the yearly kinds carry the year too.
  const CODE_KINDS = {
    lot: { prefix: 'L', width: 4 },
    offcut: { prefix: 'R', width: 4 },
    material: { prefix: 'MAT', width: 3 },
    approval: { prefix: 'APR', width: 4 },
    import: { prefix: 'IMP', width: 4 },
    order: { prefix: 'ORD', width: 4, yearly: true },
    reservation: { prefix: 'RSV', width: 4, yearly: true },
  };

  const pad = (n, width) => String(n).padStart(width, '0');
  const whole = (v) => (typeof v === 'number' && Number.isInteger(v) ? v : 0);
  const positive = (v) => typeof v === 'number' && isFinite(v) && v > 0;
  const blank = (v) => v === undefined || v === null || String(v).trim() === '';
  const trimmed = (v) => (v === undefined || v === null ? '' : String(v).trim());
  const textOr = (v, dflt) => (v === undefined || v === null ? dflt : String(v));
  const touch = (doc) => {
    if (doc.meta && typeof doc.meta === 'object') doc.meta.updated_at = isoOf();
  };

  /** Local calendar year of `now`, or of the device clock. */
  function yearOf(now) {
    const d = now === undefined || now === null ? new Date() : new Date(now);
    if (isNaN(d.getTime())) throw fail('E_TIME', String(now));
    return d.getFullYear();
  }

  /** {prefix, year, seq} of a reference (year 0 when it has none), or null. */
  function refParse(ref) {
    if (typeof ref !== 'string') return null;
    const m = REF_RE.exec(ref);
    return m ? { prefix: m[1], year: m[2] ? Number(m[2]) : 0, seq: Number(m[3]) } : null;
  }

  /** Sort key: year × 100,000 + sequence; 0 for a text that is not a reference. */
  function refKey(ref) {
    const p = refParse(ref);
    return p ? p.year * 100000 + p.seq : 0;
  }

  /** Worker label: "61" this year, "61/2026" another year; other texts as they are. */
  function refLabel(ref, now) {
    const p = refParse(ref);
    if (!p) return ref;
    return p.year === 0 || p.year === yearOf(now) ? String(p.seq) : p.seq + '/' + p.year;
  }

  /** The yearly counter of a kind; missing counters read as {0, 0}. */
  function yearCounter(counters, kind) {
    const c = counters || {};
    return { year: whole(c[kind + '_year']), seq: whole(c[kind + '_seq']) };
  }

  function setYearCounter(counters, kind, c) {
    counters[kind + '_year'] = c.year;
    counters[kind + '_seq'] = c.seq;
  }

  /** The later of two yearly counters; a plain number is year 0 with that sequence. */
  function counterMax(a, b) {
    if (typeof b === 'number') b = { year: 0, seq: b };
    if (!b || typeof b.year !== 'number' || isNaN(b.year)) return a;
    if (!a) return b;
    if (b.year !== a.year) return b.year > a.year ? b : a;
    return whole(b.seq) > whole(a.seq) ? b : a;
  }

  /** Raises a counter to a reference already issued; true when it changed. */
  function bumpCounter(counters, kind, ref) {
    const p = refParse(ref);
    if (!p || !counters) return false;
    if (p.year === 0) {
      if (p.seq <= whole(counters[kind])) return false;
      counters[kind] = p.seq;
      return true;
    }
    const cur = yearCounter(counters, kind);
    const next = counterMax(cur, { year: p.year, seq: p.seq });
    if (next.year === cur.year && next.seq === cur.seq) return false;
    setYearCounter(counters, kind, { year: next.year, seq: next.seq });
    return true;
  }

  /** The code a kind would get now and the counter change that issues it. */
  function planCode(counters, kind, now, floor) {
    const k = Object.prototype.hasOwnProperty.call(CODE_KINDS, kind) ? CODE_KINDS[kind] : null;
    if (!k) throw fail('E_CODE_KIND', kind);
    const c = counters || {};
    if (!k.yearly) {
      const n = whole(c[kind]) + 1;
      return { code: k.prefix + '-' + pad(n, k.width), apply: (to) => { to[kind] = n; } };
    }
    let yc = yearCounter(c, kind);
    if (floor !== undefined && floor !== null) yc = counterMax(yc, floor);
    let yearless = whole(c[kind]);
    if (typeof floor === 'number') yearless = Math.max(yearless, whole(floor));
    const year = Math.max(yearOf(now), whole(yc.year));
    let seq = whole(yc.seq);
    // The first yearly number after yearless ones continues their sequence.
    if (whole(yc.year) !== year) seq = whole(yc.year) === 0 && yearless > 0 ? yearless : 0;
    const next = { year, seq: seq + 1 };
    return {
      code: k.prefix + '-' + year + '-' + pad(next.seq, k.width),
      apply: (to) => setYearCounter(to, kind, next),
    };
  }

  /** The next code of a kind; advances the document's counter. */
  function nextCode(doc, kind, now, floor) {
    const plan = planCode(doc.counters, kind, now, floor);
    if (!doc.counters || typeof doc.counters !== 'object') doc.counters = {};
    plan.apply(doc.counters);
    return plan.code;
  }

  /** The code nextCode would give now; changes nothing. */
  function peekCode(doc, kind, now, floor) {
    return planCode(doc && doc.counters, kind, now, floor).code;
  }

  /** Trimmed, upper case, only A–Z and 0–9. */
  const normCode = (v) => trimmed(v).toUpperCase().replace(/[^A-Z0-9]/g, '');

  /**
   * A code for a material from its English name.
   * @returns {{code:string, provisional:boolean}}
   */
  function suggestCode(doc, nameEn, materialId) {
    const mats = doc && Array.isArray(doc.materials) ? doc.materials : [];
    const taken = (code) => mats.some((m) => m && m.id !== materialId && m.code === code);
    const mCode = (n) => {
      while (taken('M' + pad(n, 2))) n++;
      return 'M' + pad(n, 2);
    };
    const words = String(nameEn === undefined || nameEn === null ? '' : nameEn).split(/[^A-Za-z0-9]+/).filter(Boolean);
    const base = normCode(words.length >= 2 ? words.slice(0, 3).map((w) => w[0]).join('') : words.length ? words[0].slice(0, 2) : '');
    if (!CODE_RE.test(base)) {
      const n = parseInt(String(materialId === undefined || materialId === null ? '' : materialId).replace(/[^0-9]/g, ''), 10);
      return { code: mCode(n > 0 ? n : mats.length + 1), provisional: true };
    }
    if (!taken(base)) return { code: base, provisional: false };
    const alt = normCode(words.length >= 2 ? words[0].slice(0, 2) + words[1][0] : words[0].slice(0, 3));
    if (CODE_RE.test(alt) && !taken(alt)) return { code: alt, provisional: false };
    for (let d = 2; d <= 8; d++) if (!taken(base.slice(0, 3) + d)) return { code: base.slice(0, 3) + d, provisional: false };
    return { code: mCode(mats.length + 1), provisional: false };
  }

  function materialOrFail(doc, id) {
    const m = STK_NS.findMaterial(doc, id);
    if (!m) throw fail('E_ITEM_NOT_FOUND', id);
    return m;
  }

  /** Sets a material's code (normalised); the lots and offcuts keep theirs. */
  function setMaterialCode(doc, id, code) {
    const m = materialOrFail(doc, id);
    const norm = normCode(code);
    if (!CODE_RE.test(norm)) throw fail('E_MATERIAL_CODE', code);
    if (doc.materials.some((o) => o && o !== m && o.code === norm)) throw fail('E_MATERIAL_CODE_TAKEN', norm);
    m.code = norm;
    m.code_provisional = false;
    touch(doc);
    return m;
  }

  const itemCodeOf = (m, kind, seq) => m.code + (kind === 'lot' ? '-L' : '-R') + pad(seq, 4);
  const seqKey = (kind) => (kind === 'lot' ? 'seq_lot' : 'seq_offcut');

  /** The material's next lot ("lot") or offcut code; advances its sequence. */
  function nextItemCode(doc, materialId, kind) {
    const m = materialOrFail(doc, materialId);
    const seq = whole(m[seqKey(kind)]) + 1;
    m[seqKey(kind)] = seq;
    return itemCodeOf(m, kind, seq);
  }

  /** The code nextItemCode would give; an empty text without the material. */
  function peekItemCode(doc, materialId, kind) {
    const m = STK_NS.findMaterial(doc, materialId);
    return m ? itemCodeOf(m, kind, whole(m[seqKey(kind)]) + 1) : '';
  }

  // ---- kinds

  function addKind(doc, k) {
    const rec = k || {};
    if (blank(rec.name_ar) || blank(rec.name_en)) throw fail('E_KIND_NAME');
    const id = trimmed(blank(rec.id) ? rec.name_en : rec.id).toLowerCase().replace(/[^a-z0-9]+/g, '_').replace(/^_+|_+$/g, '');
    if (!id) throw fail('E_KIND_ID');
    if (STK_NS.findKind(doc, id)) throw fail('E_KIND_DUPLICATE', id);
    const kind = { id, name_ar: trimmed(rec.name_ar), name_en: trimmed(rec.name_en), builtin: false };
    if (!Array.isArray(doc.kinds)) doc.kinds = STK_NS.clone(STK_NS.DEFAULT_KINDS);
    doc.kinds.push(kind);
    touch(doc);
    return kind;
  }

  function updateKind(doc, id, names) {
    const kind = Array.isArray(doc.kinds) ? doc.kinds.find((k) => k && k.id === id) : null;
    if (!kind) throw fail('E_ITEM_NOT_FOUND', id);
    const n = names || {};
    for (const f of ['name_ar', 'name_en']) if (n[f] !== undefined && blank(n[f])) throw fail('E_KIND_NAME', f === 'name_ar' ? 'ar' : 'en');
    for (const f of ['name_ar', 'name_en']) if (n[f] !== undefined) kind[f] = trimmed(n[f]);
    touch(doc);
    return kind;
  }

  /** Removes a user kind that no material uses, with its speed rows. */
  function removeKind(doc, id) {
    const at = Array.isArray(doc.kinds) ? doc.kinds.findIndex((k) => k && k.id === id) : -1;
    if (at < 0) throw fail('E_ITEM_NOT_FOUND', id);
    if (doc.kinds[at].builtin === true || STK_NS.KINDS.includes(id)) throw fail('E_KIND_BUILTIN', id);
    if ((doc.materials || []).some((m) => m && m.kind === id)) throw fail('E_KIND_IN_USE', id);
    doc.kinds.splice(at, 1);
    if (Array.isArray(doc.speeds)) doc.speeds = doc.speeds.filter((s) => !(s && s.material_kind === id));
    touch(doc);
    return true;
  }

  // ---- metadata edits

  const EDITABLE = {
    material: ['name_ar', 'name_en', 'kind', 'default_thickness', 'active', 'aliases'],
    lot: ['location', 'supplier', 'block_ref', 'purchase_price', 'price_basis', 'purchase_date', 'min_alert', 'notes', 'active', 'barcode'],
    offcut: ['location', 'has_defect', 'defect_note', 'notes', 'barcode'],
    treatment: ['name_ar', 'name_en', 'price', 'consumes_stone', 'strip_width', 'active', 'unit', 'minutes_per_unit'],
  };

  /** The patch's fields that carry a value, every one checked against the list first. */
  function patchFields(patch, record) {
    const fields = Object.keys(patch || {}).filter((f) => patch[f] !== undefined);
    for (const f of fields) if (!EDITABLE[record].includes(f)) throw fail('E_FIELD_LOCKED', f);
    return fields;
  }

  // Texts stored trimmed.
  const TRIMMED = ['name_ar', 'name_en', 'location', 'barcode'];
  function writePatch(rec, patch, fields) {
    for (const f of fields) rec[f] = TRIMMED.includes(f) ? trimmed(patch[f]) : patch[f];
  }

  // ---- materials

  function addMaterial(doc, m) {
    const rec = m || {};
    if (blank(rec.name_ar) || blank(rec.name_en)) throw fail('E_MATERIAL_NAME', blank(rec.name_ar) ? 'ar' : 'en');
    if (!STK_NS.kindIds(doc).includes(rec.kind)) throw fail('E_MATERIAL_KIND', rec.kind);
    if (!positive(rec.default_thickness)) throw fail('E_MATERIAL_THICKNESS', rec.default_thickness);
    const auto = blank(rec.id);
    const id = auto ? peekCode(doc, 'material') : String(rec.id);
    if (STK_NS.findMaterial(doc, id)) throw fail('E_MATERIAL_DUPLICATE', id);
    let code, provisional;
    if (!blank(rec.code)) {
      code = normCode(rec.code);
      if (!CODE_RE.test(code)) throw fail('E_MATERIAL_CODE', rec.code);
      if ((doc.materials || []).some((o) => o && o.code === code)) throw fail('E_MATERIAL_CODE_TAKEN', code);
      provisional = false;
    } else {
      ({ code, provisional } = suggestCode(doc, rec.name_en, id));
    }
    const mat = {
      id, code, code_provisional: provisional, name_ar: trimmed(rec.name_ar), name_en: trimmed(rec.name_en),
      kind: rec.kind, default_thickness: rec.default_thickness, seq_lot: 0, seq_offcut: 0, active: rec.active !== false,
    };
    if (Array.isArray(rec.aliases)) mat.aliases = rec.aliases.slice();
    if (!blank(rec.import_id)) mat.import_id = String(rec.import_id);
    if (auto) nextCode(doc, 'material');
    if (!Array.isArray(doc.materials)) doc.materials = [];
    doc.materials.push(mat);
    touch(doc);
    return mat;
  }

  function updateMaterial(doc, id, patch) {
    const m = materialOrFail(doc, id);
    const p = patch || {};
    if (p.kind !== undefined && !STK_NS.kindIds(doc).includes(p.kind)) throw fail('E_MATERIAL_KIND', p.kind);
    if (p.name_ar !== undefined && blank(p.name_ar)) throw fail('E_MATERIAL_NAME', 'ar');
    if (p.name_en !== undefined && blank(p.name_en)) throw fail('E_MATERIAL_NAME', 'en');
    const fields = patchFields(p, 'material');
    if (p.default_thickness !== undefined && !positive(p.default_thickness)) throw fail('E_MATERIAL_THICKNESS', p.default_thickness);
    writePatch(m, p, fields);
    touch(doc);
    return m;
  }

  // ---- lots and offcuts

  /** True when a remnant reaches the stock minimum, either way round. */
  function offcutMeetsMinimum(doc, length, width) {
    const s = Object.assign({}, STK_NS.DEFAULT_SETTINGS, (doc && doc.settings) || {});
    const a = Number(s.offcut_min_length);
    const b = Number(s.offcut_min_width);
    return Math.max(length, width) >= Math.max(a, b) && Math.min(length, width) >= Math.min(a, b);
  }

  /** True when l × w fits within L × W, rotation allowed. */
  function fitsWithin(l, w, L, W) {
    return Math.max(l, w) <= Math.max(L, W) && Math.min(l, w) <= Math.min(L, W);
  }

  /** The entry movement's fields from the caller's context. */
  function entryOf(type, code, item, qty, c, orderRef) {
    return {
      type, item_type: item, item_code: code, qty, reason: c.reason, order_ref: orderRef === undefined ? null : orderRef,
      approval_id: c.approval_id === undefined ? null : c.approval_id, actor: c.actor, now: c.now,
    };
  }

  /**
   * Appends an item and writes its entry movement; a refused movement takes
   * the item and its sequence number back out.
   */
  function enter(doc, list, item, mat, seqField, issued, mv) {
    const seqBefore = mat[seqField];
    if (issued) mat[seqField] = whole(seqBefore) + 1;
    if (!Array.isArray(doc[list])) doc[list] = [];
    doc[list].push(item);
    try {
      STK_NS.applyMovement(doc, mv);
    } catch (e) {
      doc[list].splice(doc[list].lastIndexOf(item), 1);
      mat[seqField] = seqBefore;
      throw e;
    }
    return item;
  }

  /** A new lot of whole slabs, entered by a "purchase" (or "import") row. */
  function addLot(doc, l, ctx) {
    const rec = l || {};
    const c = ctx || {};
    const mat = STK_NS.findMaterial(doc, rec.material_id);
    if (!mat) throw fail('E_LOT_MATERIAL', rec.material_id);
    if (!positive(rec.thickness)) throw fail('E_LOT_THICKNESS', rec.thickness);
    if (!positive(rec.length) || !positive(rec.width)) throw fail('E_LOT_SIZE', rec.length + '×' + rec.width);
    if (rec.length > 1000 || rec.width > 1000 || rec.thickness > 30)
      throw fail('E_LOT_SIZE_MAX', [rec.length, rec.width, rec.thickness].join('×'));
    if (!(Number.isInteger(rec.qty_total) && rec.qty_total > 0)) throw fail('E_LOT_QTY', rec.qty_total);
    if (rec.price_basis !== undefined && rec.price_basis !== null && !STK_NS.PRICE_BASIS.includes(rec.price_basis))
      throw fail('E_LOT_PRICE_BASIS', rec.price_basis);
    const issued = blank(rec.code);
    const code = issued ? peekItemCode(doc, mat.id, 'lot') : String(rec.code);
    if (STK_NS.findLot(doc, code)) throw fail('E_LOT_DUPLICATE', code);
    const lot = {
      code, material_id: mat.id, thickness: rec.thickness, length: rec.length, width: rec.width,
      qty_total: 0, qty_reserved: 0, qty_consumed: 0,
      block_ref: textOr(rec.block_ref, ''), supplier: textOr(rec.supplier, ''),
      purchase_price: typeof rec.purchase_price === 'number' && isFinite(rec.purchase_price) ? rec.purchase_price : null,
      price_basis: rec.price_basis || 'per_slab', purchase_date: rec.purchase_date === undefined ? null : rec.purchase_date,
      location: trimmed(rec.location), min_alert: Number.isInteger(rec.min_alert) ? rec.min_alert : null,
      barcode: trimmed(rec.barcode), notes: textOr(rec.notes, ''), active: true, created_at: isoOf(c.now),
    };
    if (!blank(rec.import_id)) lot.import_id = String(rec.import_id);
    const mv = entryOf(c.as_import ? 'import' : 'purchase', code, 'lot', rec.qty_total, c, c.order_ref);
    return enter(doc, 'lots', lot, mat, 'seq_lot', issued, mv);
  }

  function updateLotMeta(doc, code, patch) {
    const lot = STK_NS.findLot(doc, code);
    if (!lot) throw fail('E_ITEM_NOT_FOUND', code);
    const fields = patchFields(patch, 'lot');
    if (fields.includes('price_basis') && !STK_NS.PRICE_BASIS.includes(patch.price_basis))
      throw fail('E_LOT_PRICE_BASIS', patch.price_basis);
    writePatch(lot, patch, fields);
    touch(doc);
    return lot;
  }

  /** A new remnant, entered as "available" by an "offcut_in" (or "import") row. */
  function addOffcut(doc, o, ctx) {
    const rec = o || {};
    const c = ctx || {};
    const mat = STK_NS.findMaterial(doc, rec.material_id);
    if (!mat) throw fail('E_OFFCUT_MATERIAL', rec.material_id);
    if (!positive(rec.thickness)) throw fail('E_OFFCUT_THICKNESS', rec.thickness);
    if (!positive(rec.length) || !positive(rec.width)) throw fail('E_OFFCUT_SIZE', rec.length + 'x' + rec.width);
    if (!offcutMeetsMinimum(doc, rec.length, rec.width)) throw fail('E_OFFCUT_BELOW_MINIMUM', rec.length + 'x' + rec.width);
    let src = null;
    if (!blank(rec.source_lot)) {
      src = STK_NS.findLot(doc, rec.source_lot);
      if (!src) throw fail('E_OFFCUT_LOT_NOT_FOUND', rec.source_lot);
      if (src.material_id !== mat.id) throw fail('E_OFFCUT_LOT_MATERIAL', src.code);
      if (src.thickness !== rec.thickness) throw fail('E_OFFCUT_LOT_THICKNESS', src.code);
      if (!fitsWithin(rec.length, rec.width, src.length, src.width))
        throw fail('E_OFFCUT_LARGER_THAN_SLAB', rec.length + 'x' + rec.width + ' > ' + src.length + 'x' + src.width);
    } else {
      // Too big only when lots of its material and thickness exist and none
      // holds it; the first that holds it ends the look, so a batch of
      // offcuts does not walk every lot for each.
      let same = false;
      let fits = false;
      for (const l of doc.lots || []) {
        if (!l || l.material_id !== mat.id || l.thickness !== rec.thickness) continue;
        same = true;
        if (fitsWithin(rec.length, rec.width, l.length, l.width)) {
          fits = true;
          break;
        }
      }
      if (same && !fits) throw fail('E_OFFCUT_LARGER_THAN_SLAB', rec.length + 'x' + rec.width);
    }
    const issued = blank(rec.code);
    const code = issued ? peekItemCode(doc, mat.id, 'offcut') : String(rec.code);
    if (STK_NS.findOffcut(doc, code)) throw fail('E_OFFCUT_DUPLICATE', code);
    const sourceOrder = blank(rec.source_order) ? null : rec.source_order;
    const off = {
      code, material_id: mat.id, thickness: rec.thickness, length: rec.length, width: rec.width,
      status: 'available', location: trimmed(rec.location), source_order: sourceOrder,
      source_lot: src ? src.code : null,
      block_ref: !blank(rec.block_ref) ? String(rec.block_ref) : src ? textOr(src.block_ref, '') : '',
      has_defect: rec.has_defect === true, defect_note: textOr(rec.defect_note, ''),
      barcode: trimmed(rec.barcode), notes: textOr(rec.notes, ''),
      approval_id: c.approval_id === undefined ? null : c.approval_id, created_at: isoOf(c.now),
    };
    if (!blank(rec.import_id)) off.import_id = String(rec.import_id);
    const orderRef = !blank(c.order_ref) ? c.order_ref : sourceOrder;
    const mv = entryOf(c.as_import ? 'import' : 'offcut_in', code, 'offcut', 1, c, orderRef);
    return enter(doc, 'offcuts', off, mat, 'seq_offcut', issued, mv);
  }

  function updateOffcutMeta(doc, code, patch) {
    const off = STK_NS.findOffcut(doc, code);
    if (!off) throw fail('E_ITEM_NOT_FOUND', code);
    writePatch(off, patch, patchFields(patch, 'offcut'));
    touch(doc);
    return off;
  }

  // ---- treatments and speeds

  const minutesOk = (v) => v === undefined || v === null || (typeof v === 'number' && isFinite(v) && v >= 0);

  function addTreatment(doc, t) {
    const rec = t || {};
    if (blank(rec.name_ar) || blank(rec.name_en)) throw fail('E_TREATMENT_NAME');
    const list = Array.isArray(doc.treatments) ? doc.treatments : [];
    let n = list.length + 1;
    while (list.some((x) => x && x.id === 'TRT-' + pad(n, 3))) n++;
    const id = 'TRT-' + pad(n, 3);
    if (!minutesOk(rec.minutes_per_unit)) throw fail('E_TREATMENT_MINUTES', id);
    const consumes = rec.consumes_stone === true;
    if (consumes && !positive(rec.strip_width)) throw fail('E_TREATMENT_STRIP_WIDTH', id);
    const trt = {
      id, name_ar: trimmed(rec.name_ar), name_en: trimmed(rec.name_en), unit: blank(rec.unit) ? 'linear_m' : String(rec.unit),
      price: typeof rec.price === 'number' && isFinite(rec.price) ? rec.price : 0, consumes_stone: consumes,
      strip_width: consumes ? rec.strip_width : null, active: rec.active !== false,
      minutes_per_unit: typeof rec.minutes_per_unit === 'number' ? rec.minutes_per_unit : null,
    };
    if (!Array.isArray(doc.treatments)) doc.treatments = list;
    doc.treatments.push(trt);
    touch(doc);
    return trt;
  }

  function updateTreatment(doc, id, patch) {
    const trt = Array.isArray(doc.treatments) ? doc.treatments.find((x) => x && x.id === id) : null;
    if (!trt) throw fail('E_ITEM_NOT_FOUND', id);
    const p = patch || {};
    if (!minutesOk(p.minutes_per_unit)) throw fail('E_TREATMENT_MINUTES', id);
    const fields = patchFields(p, 'treatment');
    for (const f of ['name_ar', 'name_en']) if (fields.includes(f) && blank(p[f])) throw fail('E_TREATMENT_NAME', id);
    const after = Object.assign({}, trt);
    writePatch(after, p, fields);
    if (after.consumes_stone && !positive(after.strip_width)) throw fail('E_TREATMENT_STRIP_WIDTH', id);
    writePatch(trt, p, fields);
    touch(doc);
    return trt;
  }

  const sameSpeed = (s, kind, thickness, machine) =>
    s && s.material_kind === kind && s.thickness === thickness && s.machine === machine;

  function upsertSpeed(doc, row) {
    const r = row || {};
    if (!STK_NS.kindIds(doc).includes(r.material_kind)) throw fail('E_MATERIAL_KIND', r.material_kind);
    if (!STK_NS.MACHINES.includes(r.machine)) throw fail('E_SPEED_MACHINE', r.machine);
    if (!positive(r.thickness)) throw fail('E_SPEED_THICKNESS', r.thickness);
    if (!positive(r.m_per_min)) throw fail('E_SPEED_VALUE', r.m_per_min);
    if (!Array.isArray(doc.speeds)) doc.speeds = [];
    let s = findSpeed(doc, r.material_kind, r.thickness, r.machine);
    if (s) {
      s.m_per_min = r.m_per_min;
      s.is_default = false;
    } else {
      s = { material_kind: r.material_kind, thickness: r.thickness, machine: r.machine, m_per_min: r.m_per_min, is_default: false };
      doc.speeds.push(s);
    }
    touch(doc);
    return s;
  }

  /** Removes the matching speed rows; the number removed (0 is no error). */
  function removeSpeed(doc, kind, thickness, machine) {
    if (!Array.isArray(doc.speeds)) return 0;
    const kept = doc.speeds.filter((s) => !sameSpeed(s, kind, thickness, machine));
    const removed = doc.speeds.length - kept.length;
    if (removed) {
      doc.speeds = kept;
      touch(doc);
    }
    return removed;
  }

  function findSpeed(doc, kind, thickness, machine) {
    const list = doc && Array.isArray(doc.speeds) ? doc.speeds : [];
    return list.find((s) => sameSpeed(s, kind, thickness, machine)) || null;
  }

  Object.assign(STK_NS, {
    CODE_RE, yearOf, refParse, refKey, refLabel, yearCounter, setYearCounter, counterMax, bumpCounter,
    nextCode, peekCode, suggestCode, setMaterialCode, nextItemCode, peekItemCode,
    addKind, updateKind, removeKind, addMaterial, updateMaterial,
    addLot, updateLotMeta, addOffcut, updateOffcutMeta, offcutMeetsMinimum, fitsWithin,
    addTreatment, updateTreatment, upsertSpeed, removeSpeed, findSpeed,
  });
})();
