// Stock core: the movement ledger. applyMovement is the only writer of lot
// quantities and offcut statuses; every row is chained to the one before by
// a hash, so a deleted, edited or reordered row shows up in verifyLedger.
(function () {
  'use strict';
  const STK_NS = ((window.Brelvano = window.Brelvano || {}).Stock = window.Brelvano.Stock || {});

  // One coded refusal and one clock reading for the whole stock core (the
  // document file's), looked up at call time so load order never matters.
  const fail = (code, detail) => STK_NS.fail(code, detail);
  const isoOf = (now) => STK_NS.isoOf(now);

  // The two fixed values of the chain. Every stock file ever written is
  // chained from them: the first row hashes FIRST_SEAL as its previous seal,
  // and both checksums are mixed with CHAIN_SEED. Changing either makes every
  // existing ledger fail its check, so they never change.
  const FIRST_SEAL = 'BVLEDG1';
  const CHAIN_SEED = 0x5B2D;

  const MOVE_TYPES = Object.freeze(['purchase', 'reserve', 'unreserve', 'consume', 'unconsume', 'offcut_in',
    'offcut_out', 'adjust', 'scrap', 'import', 'opening']);

  // Offcut transitions: allowed current statuses and the new status; null
  // means the caller's target decides.
  const OFFCUT_TRANSITION = Object.freeze({
    offcut_in: { from: ['available'], to: 'available' },
    import: { from: ['available'], to: 'available' },
    opening: { from: ['available'], to: 'available' },
    reserve: { from: ['available'], to: 'reserved' },
    unreserve: { from: ['reserved'], to: 'available' },
    consume: { from: ['available', 'reserved'], to: 'consumed' },
    offcut_out: { from: ['available', 'reserved'], to: 'consumed' },
    unconsume: { from: ['consumed'], to: null },
    scrap: { from: ['available', 'reserved'], to: 'scrapped' },
    adjust: { from: ['available', 'reserved', 'consumed', 'scrapped'], to: null },
  });
  for (const t of Object.values(OFFCUT_TRANSITION)) Object.freeze(t.from), Object.freeze(t);

  const POSITIVE_QTY = ['purchase', 'import', 'opening', 'scrap', 'reserve', 'unreserve', 'consume', 'unconsume'];
  const isWhole = (v) => typeof v === 'number' && Number.isInteger(v);

  /**
   * The lot rules: the lot's three quantities after a row, with the share f
   * taken from the reservation by a consume and t given back to it by an
   * unconsume. Throws the rule's coded error.
   * @param {{code:string, qty_total:number, qty_reserved:number, qty_consumed:number}} lot
   * @param {{type:string, qty:any, from_reserved?:any, to_reserved?:any}} row
   */
  function lotEffect(lot, row) {
    const type = row.type;
    const qty = row.qty;
    if (!MOVE_TYPES.includes(type)) throw fail('E_MOVE_TYPE', type);
    if (!isWhole(qty)) throw fail('E_QTY_INT', String(qty));
    if (type === 'offcut_in' || type === 'offcut_out') throw fail('E_MOVE_TYPE_ITEM', type + '/lot');
    if (POSITIVE_QTY.includes(type) && !(qty > 0)) throw fail('E_QTY_POSITIVE', type);
    let total = lot.qty_total;
    let reserved = lot.qty_reserved;
    let consumed = lot.qty_consumed;
    let f;
    let t;
    switch (type) {
      case 'purchase': case 'import': case 'opening': case 'adjust': total += qty; break;
      case 'scrap': total -= qty; break;
      case 'reserve': reserved += qty; break;
      case 'unreserve': reserved -= qty; break;
      case 'consume':
        // A reservation belongs to the lot, not to an order: the caller says
        // how much of its own hold the cut uses; older rows take what is held.
        f = isWhole(row.from_reserved) ? row.from_reserved : Math.max(0, Math.min(qty, reserved));
        if (f < 0 || f > qty) throw fail('E_UNCONSUME_SPLIT', lot.code);
        reserved -= f;
        consumed += qty;
        break;
      case 'unconsume':
        t = isWhole(row.to_reserved) ? row.to_reserved : 0;
        if (t < 0 || t > qty) throw fail('E_UNCONSUME_SPLIT', lot.code);
        reserved += t;
        consumed -= qty;
        break;
      default: break;
    }
    if (total < 0) throw fail('E_NEGATIVE_TOTAL', lot.code);
    if (reserved < 0) throw fail('E_NEGATIVE_RESERVED', lot.code);
    if (consumed < 0) throw fail('E_NEGATIVE_CONSUMED', lot.code);
    if (total - reserved - consumed < 0) throw fail('E_NEGATIVE_AVAILABLE', lot.code);
    return { qty_total: total, qty_reserved: reserved, qty_consumed: consumed, from_reserved: f, to_reserved: t };
  }

  /** An offcut's status after a movement; throws the transition's coded error. */
  function offcutEffect(off, type, target) {
    const tr = Object.prototype.hasOwnProperty.call(OFFCUT_TRANSITION, type) ? OFFCUT_TRANSITION[type] : null;
    if (!tr) throw fail('E_MOVE_TYPE_ITEM', type + '/offcut');
    if (!tr.from.includes(off.status)) throw fail('E_OFFCUT_TRANSITION', off.code + ' ' + off.status + '→' + type);
    if (tr.to) return tr.to;
    if (type === 'unconsume') {
      if (target === undefined || target === null) return 'available';
      if (target !== 'available' && target !== 'reserved') throw fail('E_OFFCUT_TARGET_STATUS', String(target));
      return target;
    }
    if (!STK_NS.OFFCUT_STATUS.includes(target)) throw fail('E_OFFCUT_TARGET_STATUS', String(target));
    return target;
  }

  /**
   * Canonical JSON: members sorted by name in code-unit order, absent members
   * left out, no white space, strings escaped as JSON.stringify does.
   * @param {any} value @returns {string}
   */
  function canonical(value) {
    if (value === null || typeof value !== 'object') {
      const s = JSON.stringify(value);
      return s === undefined ? 'null' : s;
    }
    if (typeof value.toJSON === 'function') return canonical(value.toJSON());
    if (Array.isArray(value)) return '[' + value.map((v) => (v === undefined || typeof v === 'function' ? 'null' : canonical(v))).join(',') + ']';
    const parts = [];
    for (const k of Object.keys(value).sort()) {
      const v = value[k];
      if (v === undefined || typeof v === 'function') continue;
      parts.push(JSON.stringify(k) + ':' + canonical(v));
    }
    return '{' + parts.join(',') + '}';
  }

  const utf8 = new TextEncoder();
  const ascii = new TextDecoder();

  /**
   * The chain hash of every row, the first one chained to `firstSeal`: over
   * the fifteen members id, datetime, type, item_type, item_code, qty,
   * qty_before, qty_after, order_ref, reason, approval_id, actor,
   * from_reserved, to_reserved and to_status (the hash itself and any other
   * member left out), in canonical form. The core reads the rows as JSON.stringify writes them (each value's text is
   * the very text the canonical form holds) and hashes each row's
   * "previous seal|canonical seed" in one call: a year's ledger is tens of
   * thousands of rows, too many to write out one by one in page code. A row
   * whose stored hash is no text gives the next row its seal as String()
   * writes it, which the JSON text cannot tell.
   * @param {any[]} rows @param {string} firstSeal @returns {string[]}
   */
  function chainHashesJson(rows, firstSeal) {
    const seals = {};
    for (let i = 0; i + 1 < rows.length; i++) {
      const r = rows[i];
      if (!(r !== null && typeof r === 'object' && !Array.isArray(r) && typeof r.hash === 'string')) seals[i + 1] = String(r && r.hash);
    }
    const text = bvCoreBytes('ledgerChain', { seal: firstSeal, seed: CHAIN_SEED, seals }, JSON.stringify(rows),
      (view) => ascii.decode(view)).bytes;
    const out = new Array(rows.length);
    for (let i = 0; i < rows.length; i++) out[i] = text.substring(16 * i, 16 * i + 16);
    return out;
  }

  const HEX = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, '0'));
  const hex8 = (v) => HEX[v >>> 24] + HEX[(v >>> 16) & 255] + HEX[(v >>> 8) & 255] + HEX[v & 255];

  /** The checksum pairs mixed with the chain seed, as 16 hexadecimal digits each. */
  function mixed(sums, count) {
    const out = new Array(count);
    for (let i = 0; i < count; i++) out[i] = hex8((sums[2 * i] ^ CHAIN_SEED) >>> 0) + hex8((sums[2 * i + 1] ^ (CHAIN_SEED << 13)) >>> 0);
    return out;
  }

  // The hashed members in canonical order, and each one's place in it.
  const SEED_KEYS = ['actor', 'approval_id', 'datetime', 'from_reserved', 'id', 'item_code', 'item_type', 'order_ref',
    'qty', 'qty_after', 'qty_before', 'reason', 'to_reserved', 'to_status', 'type'];
  const SEED_HEAD = SEED_KEYS.map((k) => new TextEncoder().encode('"' + k + '":'));
  const SEED_BYTES = SEED_HEAD.reduce((n, h) => n + h.length + 1, 0);
  // A seal the chain text can hold as it is: printable ASCII (stored hashes are hex).
  const PLAIN_SEAL = /^[\x20-\x7e]*$/;
  // Printable ASCII with nothing JSON escapes: the text's JSON is the text in quotes.
  const PLAIN_TEXT = /^[\x20\x21\x23-\x5b\x5d-\x7e]*$/;

  /** Whether the rows' own members are all JSON.stringify sees of them: no member names inherited. */
  const cleanBase = () => SEED_KEYS.every((k) => !(k in Object.prototype)) && !('hash' in Object.prototype) &&
    !('toJSON' in Object.prototype);

  // Room the chain bytes are written in, kept from check to check.
  let room = new Uint8Array(1 << 20);

  /**
   * Each row's chain bytes (the UTF-8 of "previous seal|canonical seed"),
   * rows end to end, and each row's byte count, written in one pass. The
   * members are read by name, not listed: rows are records read from a file
   * or written by applyMovement, so their members are their own. ASCII goes
   * in byte by byte; any other text has its JSON coded once and kept for the
   * rows after (actors and reasons repeat). Null when a row is anything but
   * a flat record of texts, numbers, true/false and null, or a seal is odd:
   * such a ledger takes the JSON path, which settles them.
   */
  function chainBytes(rows, firstSeal) {
    if (!PLAIN_SEAL.test(firstSeal) || !cleanBase()) return null;
    const lengths = new Uint32Array(rows.length);
    const coded = new Map();
    const vals = new Array(SEED_KEYS.length);
    // Which values are texts (written in quotes) rather than a number's text.
    const quoted = new Uint8Array(SEED_KEYS.length);
    let out = room;
    let at = 0;
    let seal = firstSeal;
    for (let i = 0; i < rows.length; i++) {
      const r = rows[i];
      if (r === null || typeof r !== 'object') return null;
      const base = Object.getPrototypeOf(r);
      if (base !== Object.prototype && base !== null) return null;
      vals[0] = r.actor; vals[1] = r.approval_id; vals[2] = r.datetime; vals[3] = r.from_reserved; vals[4] = r.id;
      vals[5] = r.item_code; vals[6] = r.item_type; vals[7] = r.order_ref; vals[8] = r.qty; vals[9] = r.qty_after;
      vals[10] = r.qty_before; vals[11] = r.reason; vals[12] = r.to_reserved; vals[13] = r.to_status; vals[14] = r.type;
      // The longest the row can come to: seal, "|{}", names and commas, values.
      let need = seal.length + 3 + SEED_BYTES;
      quoted.fill(0);
      for (let k = 0; k < SEED_KEYS.length; k++) {
        const v = vals[k];
        switch (typeof v) {
          case 'undefined': break;
          case 'string':
            if (PLAIN_TEXT.test(v)) (quoted[k] = 1), (need += v.length + 2);
            else {
              let e = coded.get(v);
              if (e === undefined) coded.set(v, (e = utf8.encode(JSON.stringify(v))));
              vals[k] = e;
              need += e.length;
            }
            break;
          case 'number': vals[k] = Number.isFinite(v) ? String(v) : null; need += 24; break;
          case 'boolean': need += 5; break;
          default:
            if (v !== null) return null;
            need += 4;
        }
      }
      if (at + need > out.length) {
        const bigger = new Uint8Array(Math.max(out.length * 2, at + need));
        bigger.set(out.subarray(0, at));
        out = room = bigger;
      }
      const start = at;
      for (let c = 0; c < seal.length; c++) out[at++] = seal.charCodeAt(c);
      out[at++] = 0x7c; // |
      out[at++] = 0x7b; // {
      for (let k = 0; k < SEED_KEYS.length; k++) {
        const v = vals[k];
        if (v === undefined) continue;
        if (at - start > seal.length + 2) out[at++] = 0x2c; // ,
        const head = SEED_HEAD[k];
        for (let c = 0; c < head.length; c++) out[at++] = head[c];
        if (typeof v === 'string') {
          if (quoted[k]) out[at++] = 0x22;
          for (let c = 0; c < v.length; c++) out[at++] = v.charCodeAt(c);
          if (quoted[k]) out[at++] = 0x22;
        } else if (v === null) {
          out[at++] = 0x6e, out[at++] = 0x75, out[at++] = 0x6c, out[at++] = 0x6c; // null
        } else if (v === true) {
          out[at++] = 0x74, out[at++] = 0x72, out[at++] = 0x75, out[at++] = 0x65; // true
        } else if (v === false) {
          out[at++] = 0x66, out[at++] = 0x61, out[at++] = 0x6c, out[at++] = 0x73, out[at++] = 0x65; // false
        } else {
          out.set(v, at);
          at += v.length;
        }
      }
      out[at++] = 0x7d; // }
      lengths[i] = at - start;
      const h = r.hash;
      // The next row is chained to this row's stored hash, whatever it holds.
      seal = typeof h === 'string' ? h : String(h);
      if (!PLAIN_SEAL.test(seal)) return null;
    }
    return { bytes: out.subarray(0, at), lengths };
  }

  /**
   * The chain hash of every row, the first one chained to `firstSeal`: the
   * rows' chain texts written here in one pass and hashed in one core call;
   * a ledger with odd rows goes the JSON way, which reads every kind of row.
   * @param {any[]} rows @param {string} firstSeal @returns {string[]}
   */
  function chainHashes(rows, firstSeal) {
    const written = chainBytes(rows, firstSeal);
    if (!written) return chainHashesJson(rows, firstSeal);
    const { bytes, lengths } = written;
    const sums = bvCoreBytes('checksums', { count: rows.length }, (sink) => {
      sink.bytes(new Uint8Array(lengths.buffer, lengths.byteOffset, lengths.byteLength));
      sink.bytes(bytes);
    }, (view) => new Uint32Array(view.slice().buffer)).bytes; // little-endian, as wasm and every host here
    return mixed(sums, rows.length);
  }

  /**
   * The 16-hex-digit chain hash of a text (its UTF-8 bytes).
   * @param {string} text @returns {string}
   */
  function textHash(text) {
    const bytes = utf8.encode(String(text));
    return mixed(bvChecksums(bytes, [bytes.length]), 1)[0];
  }

  /** The chain hash of a row after the given seal. */
  function rowHash(prevSeal, row) {
    return chainHashes([row], String(prevSeal))[0];
  }

  /**
   * Writes one movement: checks everything first, then changes the item,
   * the movement counter, the ledger and the seal together.
   * @returns {object} the row written
   */
  function applyMovement(doc, mv) {
    const m = mv || {};
    const type = m.type;
    if (!MOVE_TYPES.includes(type)) throw fail('E_MOVE_TYPE', type);
    if (m.item_type !== 'lot' && m.item_type !== 'offcut') throw fail('E_ITEM_TYPE', m.item_type);
    const reason = m.reason === undefined || m.reason === null ? '' : String(m.reason).trim();
    if ((type === 'adjust' || type === 'scrap') && !reason) throw fail('E_REASON_REQUIRED', type);
    const item = STK_NS.findItem(doc, m.item_type, m.item_code);
    if (!item) throw fail('E_ITEM_NOT_FOUND', m.item_code);

    const settings = doc.settings || {};
    const actor = m.actor !== undefined && m.actor !== null && m.actor !== '' ? m.actor
      : settings.actor_name ? settings.actor_name : null;
    const counters = doc.counters && typeof doc.counters === 'object' ? doc.counters : {};
    const row = {
      id: (isWhole(counters.movement) ? counters.movement : 0) + 1,
      datetime: isoOf(m.now), type, item_type: m.item_type, item_code: m.item_code,
      qty: 0, qty_before: 0, qty_after: 0,
      order_ref: m.order_ref === undefined ? null : m.order_ref,
      reason: reason || null,
      approval_id: m.approval_id === undefined ? null : m.approval_id,
      actor,
    };
    let commit;
    if (m.item_type === 'lot') {
      const e = lotEffect(item, { type, qty: m.qty, from_reserved: m.from_reserved, to_reserved: m.to_reserved });
      row.qty = m.qty;
      row.qty_before = STK_NS.lotAvailable(item);
      row.qty_after = e.qty_total - e.qty_reserved - e.qty_consumed;
      if (type === 'consume') row.from_reserved = e.from_reserved;
      if (type === 'unconsume') row.to_reserved = e.to_reserved;
      commit = () => {
        item.qty_total = e.qty_total;
        item.qty_reserved = e.qty_reserved;
        item.qty_consumed = e.qty_consumed;
      };
    } else {
      const status = offcutEffect(item, type, m.target_status);
      row.qty_before = STK_NS.offcutAvailable(item);
      row.qty_after = status === 'available' ? 1 : 0;
      row.qty = row.qty_after - row.qty_before;
      if (type === 'unconsume' || type === 'adjust') row.to_status = status;
      commit = () => {
        item.status = status;
      };
    }
    const meta = doc.meta && typeof doc.meta === 'object' ? doc.meta : {};
    row.hash = rowHash(typeof meta.ledger_seal === 'string' ? meta.ledger_seal : FIRST_SEAL, row);

    // Nothing below can fail: the document changes all at once.
    commit();
    if (doc.counters !== counters) doc.counters = counters;
    counters.movement = row.id;
    if (!Array.isArray(doc.movements)) doc.movements = [];
    doc.movements.push(row);
    if (doc.meta !== meta) doc.meta = meta;
    meta.ledger_seal = row.hash;
    meta.updated_at = row.datetime;
    return row;
  }

  /**
   * Walks the chain: sequence and hash of each row, then the seal.
   * Never throws. @returns {{ok:boolean, problems:object[]}}
   */
  function verifyLedger(doc) {
    // In one go the whole ledger is one core call: runs cost slices and calls.
    return bvRunSteps(verifyLedgerSteps(doc, Infinity));
  }

  // Rows hashed in one core call when the ledger is walked in steps.
  const VERIFY_RUN = 4096;

  /** The seal the row after `r` is chained to: its stored hash, whatever it holds. */
  const sealAfter = (r) => (r !== null && typeof r === 'object' && !Array.isArray(r) && typeof r.hash === 'string' ? r.hash : String(r && r.hash));

  /**
   * verifyLedger as steps: a long ledger is hashed a run of rows at a time
   * (each run chained to the stored hash before it), yielding between runs.
   */
  function* verifyLedgerSteps(doc, run = VERIFY_RUN) {
    const problems = [];
    try {
      const rows = doc && Array.isArray(doc.movements) ? doc.movements : [];
      // Each row is chained to the row before's stored hash, so one altered
      // row gives one problem, not one for every row after it.
      for (let from = 0; from < rows.length || from === 0; from += run) {
        if (from) yield;
        const part = rows.length <= run ? rows : rows.slice(from, from + run);
        const hashes = chainHashes(part, from ? sealAfter(rows[from - 1]) : FIRST_SEAL);
        for (let k = 0; k < part.length; k++) {
          const i = from + k;
          const r = rows[i] || {};
          if (r.id !== i + 1) problems.push({ index: i, code: 'E_LEDGER_SEQUENCE', got: r.id, expected: i + 1 });
          if (hashes[k] !== r.hash) problems.push({ index: i, code: 'E_LEDGER_HASH', id: r.id });
        }
        if (rows.length <= run) break;
      }
      const seal = rows.length ? String(rows[rows.length - 1] && rows[rows.length - 1].hash) : FIRST_SEAL;
      const stored = doc && doc.meta ? doc.meta.ledger_seal : undefined;
      if (seal !== stored) problems.push({ index: -1, code: 'E_LEDGER_SEAL' });
    } catch (e) {
      problems.push({ index: -1, code: (e && e.code) || 'E_UNEXPECTED', detail: String(e && e.message) });
    }
    return { ok: problems.length === 0, problems };
  }

  // New offcut status of a replayed row of a type with a fixed outcome.
  const FIXED_STATUS = { offcut_in: 'available', import: 'available', opening: 'available', reserve: 'reserved',
    unreserve: 'available', consume: 'consumed', offcut_out: 'consumed', scrap: 'scrapped' };
  const UNKNOWN = {};

  /**
   * Replays the ledger from nothing and compares with the stored numbers;
   * throws the lot rule's error when a lot row cannot be replayed.
   * @returns {{ok:boolean, mismatches:object[]}}
   */
  function recomputeFromLedger(doc) {
    const mismatches = [];
    const lots = new Map();
    const offcuts = new Map();
    for (const l of doc.lots || [])
      if (l && !lots.has(l.code)) lots.set(l.code, { lot: l, q: { code: l.code, qty_total: 0, qty_reserved: 0, qty_consumed: 0 } });
    for (const o of doc.offcuts || []) if (o && !offcuts.has(o.code)) offcuts.set(o.code, { off: o, status: undefined, seen: false });
    for (const r of doc.movements || []) {
      if (!r) continue;
      const entry = r.item_type === 'lot' ? lots.get(r.item_code) : r.item_type === 'offcut' ? offcuts.get(r.item_code) : undefined;
      if (!entry) {
        mismatches.push({ code: r.item_code, reason: 'E_LEDGER_ORPHAN' });
        continue;
      }
      if (r.item_type === 'lot') {
        const e = lotEffect(entry.q, r);
        entry.q.qty_total = e.qty_total;
        entry.q.qty_reserved = e.qty_reserved;
        entry.q.qty_consumed = e.qty_consumed;
        continue;
      }
      entry.seen = true;
      if (r.type === 'adjust') entry.status = r.to_status !== undefined ? r.to_status : UNKNOWN;
      else if (r.type === 'unconsume') entry.status = r.to_status !== undefined ? r.to_status : r.qty_after === 1 ? 'available' : 'reserved';
      else if (FIXED_STATUS[r.type]) entry.status = FIXED_STATUS[r.type];
    }
    for (const { lot, q } of lots.values())
      for (const field of ['qty_total', 'qty_reserved', 'qty_consumed'])
        if (lot[field] !== q[field]) mismatches.push({ code: lot.code, field, stored: lot[field], ledger: q[field] });
    for (const { off, status, seen } of offcuts.values()) {
      if (!seen) mismatches.push({ code: off.code, reason: 'E_LEDGER_ORPHAN', field: 'no_movement' });
      else if (status !== UNKNOWN && status !== undefined && status !== off.status)
        mismatches.push({ code: off.code, field: 'status', stored: off.status, ledger: status });
    }
    return { ok: mismatches.length === 0, mismatches };
  }

  Object.assign(STK_NS, {
    FIRST_SEAL, MOVE_TYPES, OFFCUT_TRANSITION,
    lotEffect, canonical, textHash, rowHash, applyMovement, verifyLedger, verifyLedgerSteps, recomputeFromLedger,
  });
})();
