// Stock reports: what a period consumed and brought in, read from the
// ledger and the order log, and the square metres standing in stock now.
// Pure reading: no report changes the document.
(function () {
  'use strict';
  const STK_NS = ((window.Brelvano = window.Brelvano || {}).Stock = window.Brelvano.Stock || {});

  /**
   * Two decimals, halves upward. The product is first cut to 12 significant
   * digits so that binary noise (5.27 × 3 is 15.809999…) never decides a half.
   * @param {number} x @returns {number}
   */
  function round2(x) {
    return Math.round(Number((x * 100).toPrecision(12))) / 100;
  }

  /** Square metres of one slab or offcut from its stored size in cm. */
  function areaOf(item) {
    return ((Number(item.length) || 0) * (Number(item.width) || 0)) / 10000;
  }

  function coded(code, detail) {
    const err = new Error(detail == null ? code : code + ': ' + detail);
    err.code = code;
    err.detail = detail == null ? null : String(detail);
    return err;
  }

  /** Local midnight (start) or the last millisecond (end) of a day text. */
  function dayBound(day, end) {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(day));
    if (!m) throw coded('E_REPORT_DAY', day);
    const d = end
      ? new Date(+m[1], +m[2] - 1, +m[3], 23, 59, 59, 999)
      : new Date(+m[1], +m[2] - 1, +m[3], 0, 0, 0, 0);
    // 2026-02-31 would roll into March: refuse it rather than report a wrong span.
    if (d.getMonth() !== +m[2] - 1 || d.getDate() !== +m[3]) throw coded('E_REPORT_DAY', day);
    return d.getTime();
  }

  function isoBound(iso) {
    const t = Date.parse(iso);
    if (Number.isNaN(t)) throw coded('E_REPORT_DAY', iso);
    return t;
  }

  /** A test of "this time counts" for the day bounds and the cut of a year share. */
  function periodTest(fromISO, toISO, opts) {
    const from = fromISO ? dayBound(fromISO, false) : -Infinity;
    const to = toISO ? dayBound(toISO, true) : Infinity;
    const since = opts && opts.sinceISO ? isoBound(opts.sinceISO) : -Infinity;
    const until = opts && opts.untilISO ? isoBound(opts.untilISO) : Infinity;
    return (iso) => {
      if (!iso) return false;
      const t = Date.parse(iso);
      return !Number.isNaN(t) && t >= from && t <= to && t >= since && t < until;
    };
  }

  function byCode(list) {
    const map = new Map();
    for (const x of list || []) if (x && !map.has(x.code)) map.set(x.code, x);
    return map;
  }

  function sortByM2(rows) {
    return rows.sort((a, b) => b.m2 - a.m2);
  }

  /** Material rows summed per kind (unrounded m², rounded once at the end). */
  function kindRows(materialRows, m2Of) {
    const kinds = new Map();
    for (const r of materialRows) {
      let k = kinds.get(r.kind);
      if (!k) kinds.set(r.kind, (k = { kind: r.kind, slabs: 0, m2: 0, offIn: 0, offUsed: 0, scrapped: 0 }));
      k.slabs += r.slabs;
      k.m2 += m2Of(r);
      k.offIn += r.offIn;
      k.offUsed += r.offUsed;
      k.scrapped += r.scrapped;
    }
    const rows = [...kinds.values()];
    for (const k of rows) k.m2 = round2(k.m2);
    return sortByM2(rows);
  }

  /** An offcut scrap that counts: the offcut existed and no undo wrote it. */
  function countedOffcutScrap(row, off) {
    if (!off || off.voided) return false;
    if (String(row.approval_id || '').endsWith('-UNDO')) return false;
    return (row.type === 'adjust' && row.to_status === 'scrapped') || row.type === 'scrap';
  }

  /**
   * Consumption and entries of a period of local days.
   * @param {object} doc @param {string} [fromISO] @param {string} [toISO]
   * @param {{sinceISO?:string, untilISO?:string}} [opts]
   */
  function periodReport(doc, fromISO, toISO, opts) {
    const counts = periodTest(fromISO, toISO, opts);
    const lots = byCode(doc.lots);
    const offcuts = byCode(doc.offcuts);
    const materials = new Map((doc.materials || []).map((m) => [m.id, m]));
    const rows = (doc.movements || []).filter((r) => counts(r.datetime));
    const rep = {
      from: fromISO || null, to: toISO || null, movements: rows.length, orders: 0, approved: 0, offPlan: 0,
      slabsConsumed: 0, m2Consumed: 0, offcutsConsumed: 0, offcutsIn: 0, m2OffcutsIn: 0, scrapped: 0,
      byMaterial: [], byKind: [],
    };
    const mats = new Map();
    const matRow = (item) => {
      let r = mats.get(item.material_id);
      if (!r) {
        const m = materials.get(item.material_id);
        r = { material_id: item.material_id, kind: m ? m.kind : '?', slabs: 0, m2: 0, offIn: 0, offUsed: 0, scrapped: 0 };
        mats.set(item.material_id, r);
      }
      return r;
    };
    for (const row of rows) {
      const qty = Math.abs(Number(row.qty) || 0);
      if (row.item_type === 'lot') {
        const lot = lots.get(row.item_code);
        const sign = row.type === 'consume' ? 1 : row.type === 'unconsume' ? -1 : 0;
        if (sign) {
          rep.slabsConsumed += sign * qty;
          if (lot) {
            rep.m2Consumed += sign * qty * areaOf(lot);
            const r = matRow(lot);
            r.slabs += sign * qty;
            r.m2 += sign * qty * areaOf(lot);
          }
        } else if (row.type === 'scrap') {
          rep.scrapped += qty;
          if (lot) matRow(lot).scrapped += qty;
        }
      } else if (row.item_type === 'offcut') {
        const off = offcuts.get(row.item_code);
        const sign = row.type === 'consume' ? 1 : row.type === 'unconsume' ? -1 : 0;
        if (sign) {
          rep.offcutsConsumed += sign;
          if (off) matRow(off).offUsed += sign;
        } else if (row.type === 'offcut_in') {
          // An offcut generated and then undone never existed.
          if (off && !off.voided) {
            rep.offcutsIn += 1;
            rep.m2OffcutsIn += areaOf(off);
            matRow(off).offIn += 1;
          }
        } else if (countedOffcutScrap(row, off)) {
          rep.scrapped += 1;
          matRow(off).scrapped += 1;
        }
      }
    }
    rep.m2Consumed = round2(rep.m2Consumed);
    rep.m2OffcutsIn = round2(rep.m2OffcutsIn);
    const matRows = [...mats.values()];
    const unrounded = new Map(matRows.map((r) => [r, r.m2]));
    for (const r of matRows) r.m2 = round2(r.m2);
    const kept = matRows.filter((r) => r.slabs || r.m2 || r.offIn || r.offUsed || r.scrapped);
    rep.byKind = kindRows(kept, (r) => unrounded.get(r));
    rep.byMaterial = sortByM2(kept);
    for (const o of doc.orders || []) {
      if (counts(o.approved_at || o.updated_at || o.created_at)) rep.orders += 1;
      if (o.status === 'approved' && o.approved_at && counts(o.approved_at)) {
        rep.approved += 1;
        if (o.off_plan) rep.offPlan += 1;
      }
    }
    return rep;
  }

  function mergeRows(a, b, key) {
    const out = new Map();
    for (const r of [...(a || []), ...(b || [])]) {
      const k = r[key];
      const have = out.get(k);
      if (!have) {
        out.set(k, { ...r });
        continue;
      }
      for (const f of ['slabs', 'm2', 'offIn', 'offUsed', 'scrapped']) have[f] = (have[f] || 0) + (r[f] || 0);
    }
    const rows = [...out.values()];
    for (const r of rows) r.m2 = round2(r.m2 || 0);
    return sortByM2(rows);
  }

  /** The sum of two period reports (a later year's share added to an earlier one). */
  function mergeReports(a, b) {
    const sum = (f) => (a[f] || 0) + (b[f] || 0);
    return {
      from: a.from === undefined ? null : a.from,
      to: a.to === undefined ? null : a.to,
      years: [...(a.years || []), ...(b.years || [])],
      movements: sum('movements'), orders: sum('orders'), approved: sum('approved'), offPlan: sum('offPlan'),
      slabsConsumed: sum('slabsConsumed'), m2Consumed: round2(sum('m2Consumed')),
      offcutsConsumed: sum('offcutsConsumed'), offcutsIn: sum('offcutsIn'), m2OffcutsIn: round2(sum('m2OffcutsIn')),
      scrapped: sum('scrapped'),
      byMaterial: mergeRows(a.byMaterial, b.byMaterial, 'material_id'),
      byKind: mergeRows(a.byKind, b.byKind, 'kind'),
    };
  }

  function areaRow(extra) {
    return { ...extra, lots: 0, slabs: 0, slabsM2: 0, slabsResM2: 0, offcuts: 0, offM2: 0, offResM2: 0, totalM2: 0, reservedM2: 0 };
  }

  function addArea(to, from) {
    for (const f of ['lots', 'slabs', 'slabsM2', 'slabsResM2', 'offcuts', 'offM2', 'offResM2']) to[f] += from[f];
  }

  function finishArea(r) {
    r.slabsM2 = round2(r.slabsM2);
    r.slabsResM2 = round2(r.slabsResM2);
    r.offM2 = round2(r.offM2);
    r.offResM2 = round2(r.offResM2);
    r.totalM2 = round2(r.slabsM2 + r.offM2);
    r.reservedM2 = round2(r.slabsResM2 + r.offResM2);
    return r;
  }

  /** Square metres on hand and reserved, per material, per kind and in all. */
  function areaSummary(doc) {
    const materials = new Map((doc.materials || []).map((m) => [m.id, m]));
    const rows = new Map();
    const rowOf = (id) => {
      let r = rows.get(id);
      if (!r) {
        const m = materials.get(id);
        rows.set(id, (r = areaRow({ material_id: id, kind: m ? m.kind : '' })));
      }
      return r;
    };
    for (const lot of doc.lots || []) {
      const q = (lot.qty_total || 0) - (lot.qty_consumed || 0);
      if (q <= 0) continue;
      const r = rowOf(lot.material_id);
      const a = areaOf(lot);
      r.lots += 1;
      r.slabs += q;
      r.slabsM2 += a * q;
      r.slabsResM2 += a * Math.min(lot.qty_reserved || 0, q);
    }
    for (const off of doc.offcuts || []) {
      if (off.voided || (off.status !== 'available' && off.status !== 'reserved')) continue;
      const r = rowOf(off.material_id);
      const a = areaOf(off);
      r.offcuts += 1;
      r.offM2 += a;
      if (off.status === 'reserved') r.offResM2 += a;
    }
    const matRows = [...rows.values()];
    const kinds = new Map();
    const total = areaRow({ kind: '' });
    for (const r of matRows) {
      let k = kinds.get(r.kind);
      if (!k) kinds.set(r.kind, (k = areaRow({ kind: r.kind })));
      addArea(k, r);
      addArea(total, r);
    }
    return {
      materials: matRows.map(finishArea),
      kinds: [...kinds.values()].map(finishArea),
      total: finishArea(total),
    };
  }

  STK_NS.round2 = round2;
  STK_NS.periodReport = periodReport;
  STK_NS.mergeReports = mergeReports;
  STK_NS.areaSummary = areaSummary;
})();
