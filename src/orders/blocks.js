// Orders tab: the display building blocks every view, print and form shares.
// Status symbols and tags, day labels and short dates, the number a worker
// sees, the material's name, the marks after the customer and the load cell.
// A tag reads in black-and-white print too: fill, border style and word
// each tell the status apart.

const OD_SYM = Object.freeze({ done: '✓', doing: '*', todo: '❌' });
const OD_SYM_COLORS = Object.freeze({ done: ['#047857', '#ECFDF5'], doing: ['#B45309', '#FEF3C7'], todo: ['#B91C1C', '#FEE2E2'] });
// [text, fill, border]: dashed, solid and double borders tell the three apart without colour.
const OD_TAG_STYLE = Object.freeze({
  todo: ['#334155', '#F8FAFC', '2px dashed #94A3B8'],
  doing: ['#78350F', '#FEF3C7', '2px solid #F97316'],
  done: ['#065F46', '#ECFDF5', '3px double #059669'],
});

/** A status as one of the three, `todo` for anything else. */
function odStatus(s) {
  return s === 'doing' || s === 'done' ? s : 'todo';
}

/** The status word. @param {string} s */
function odStatusWord(s) {
  return T('od_st_' + odStatus(s));
}

/**
 * Markup with each cross of "not yet" in its red, bold look (class `xmark`);
 * the text keeps its characters.
 * @param {string} html @returns {string}
 */
function odX(html) {
  return html.replace(/❌/g, '<span class="xmark">❌</span>');
}

/** The status symbol in a fixed 40 px box, titled with the status word (markup). @param {string} s */
function odSym(s) {
  const st = odStatus(s);
  const c = OD_SYM_COLORS[st];
  return '<span class="od-sym od-sym-' + st + '" title="' + esc(odStatusWord(st)) + '" style="display:inline-block;width:40px;' +
    'text-align:center;font-weight:700;border-radius:6px;color:' + c[0] + ';background:' + c[1] + '">' + odX(OD_SYM[st]) + '</span>';
}

/** The status pill: fill, border style and word (markup). @param {string} s */
function odTag(s) {
  const st = odStatus(s);
  const c = OD_TAG_STYLE[st];
  return '<span class="od-tag od-tag-' + st + '" style="display:inline-block;white-space:nowrap;font-size:12px;padding:2px 8px;' +
    'border-radius:999px;color:' + c[0] + ';background:' + c[1] + ';border:' + c[2] + '">' + esc(odStatusWord(st)) + '</span>';
}

// A day text as its parts, or null.
function odParts(day) {
  const m = typeof day === 'string' ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(day) : null;
  return m ? { y: Number(m[1]), m: Number(m[2]), d: Number(m[3]) } : null;
}

/** The weekday (0 Sunday … 6 Saturday) of a day text, or null. */
function odWeekday(day) {
  const p = odParts(day);
  return p ? new Date(Date.UTC(p.y, p.m - 1, p.d)).getUTCDay() : null;
}

/** "Saturday 19/12": the weekday name and day/month without leading zeros. */
function odDayLabel(day) {
  const p = odParts(day);
  if (!p) return day == null ? '' : String(day);
  return T('od_day' + odWeekday(day)) + ' ' + p.d + '/' + p.m;
}

/** "19/12": day and month without leading zeros. */
function odDm(day) {
  const p = odParts(day);
  return p ? p.d + '/' + p.m : '';
}

/** "19/12/2026": day, month and four-digit year without leading zeros; "" when unreadable. */
function odShortDate(day) {
  const p = odParts(day);
  return p ? p.d + '/' + p.m + '/' + p.y : '';
}

/** The date and its weekday written out as the interface language's locale writes it (under date fields). */
function odDateHint(day) {
  const p = odParts(day);
  if (!p) return '';
  let wd = '';
  try {
    wd = new Date(Date.UTC(p.y, p.m - 1, p.d)).toLocaleDateString(isRTL() ? 'ar-JO' : 'en-GB', { weekday: 'long', timeZone: 'UTC' });
  } catch (e) {
    wd = T('od_day' + odWeekday(day));
  }
  return day + ' · ' + wd;
}

/** Today as a local day text. */
function odToday() {
  return OM().dayKey(new Date());
}

/** The number workers see: the workshop's own, else the sequence (with the year for another year). */
function odNo(order) {
  if (!order) return '';
  const shop = order.shop_ref == null ? '' : String(order.shop_ref).trim();
  return shop || OM().refLabel(order.ref);
}

/** The stock material's name in the interface language when the stock file knows it, else the order's text. */
function odMatName(order) {
  if (!order) return '';
  const st = typeof STOCK !== 'undefined' && STOCK && STOCK.status === 'ok' ? STOCK.data : null;
  const m = st && order.material_id ? (st.materials || []).find((x) => x && x.id === order.material_id) : null;
  if (m) return String((isRTL() ? m.name_ar || m.name_en : m.name_en || m.name_ar) || order.material_name || '');
  return order.material_name == null ? '' : String(order.material_name);
}

/** Material and, when set, the thickness after a blank. */
function odMatThick(order) {
  const t = order && order.thickness !== null && order.thickness !== undefined && order.thickness !== '' ? ' ' + order.thickness : '';
  return odMatName(order) + t;
}

/** A stock treatment by id, or null. */
function odTreatment(id) {
  const st = typeof STOCK !== 'undefined' && STOCK && STOCK.status === 'ok' ? STOCK.data : null;
  return st ? (st.treatments || []).find((t) => t && t.id === id) || null : null;
}

/** A work's name: the treatment's in the interface language, else its id. */
function odWorkName(id) {
  const t = odTreatment(id);
  return t ? String((isRTL() ? t.name_ar || t.name_en : t.name_en || t.name_ar) || id) : String(id);
}

/** A list item's name in the interface language, else the other one. */
function odItemName(item) {
  if (!item) return '';
  return String((isRTL() ? item.name_ar || item.name_en : item.name_en || item.name_ar) || item.id || '');
}

/** A pill (markup); `txt` is escaped here. */
function odPill(txt, color, bg, border, bold) {
  return '<span class="od-pill" style="display:inline-block;white-space:nowrap;font-size:12px;padding:1px 8px;border-radius:999px;' +
    'color:' + color + ';background:' + bg + (border ? ';border:' + border : '') + (bold ? ';font-weight:700' : '') + '">' + esc(txt) + '</span>';
}

// One broken piece as "120×60 ×2".
function odPieceText(p) {
  const q = Math.trunc(Number(p && p.qty));
  return ltrT((p && p.w) + '×' + (p && p.h) + ' ×' + (q > 0 ? q : 1));
}

/** The lines of the re-cuts whose replacement plan was approved (raw texts). */
function odRecutLines(order) {
  const reasons = order && order.recut && Array.isArray(order.recut.reasons) ? order.recut.reasons : [];
  const out = [];
  for (const e of reasons) {
    if (!e || !e.stock || typeof e.stock !== 'object') continue;
    const s = e.stock;
    const pieces = Array.isArray(s.pieces) && s.pieces.length ? s.pieces : Array.isArray(e.pieces) ? e.pieces : [];
    const lots = s.lots && typeof s.lots === 'object' ? s.lots : {};
    const from = [...Object.entries(lots).map(([code, n]) => ltrT(code + (Number(n) > 1 ? ' ×' + n : ''))),
      ...(Array.isArray(s.offcut_codes) ? s.offcut_codes : [])];
    out.push(TF('od_recutLine', {
      no: ltrT(odNo(order) + '-' + (s.sub ? s.sub : '?')),
      pieces: pieces.length ? pieces.map(odPieceText).join(' · ') : '—',
      from: from.length ? from.join(' · ') : '—',
    }) + (s.undone ? T('od_recutLineUndone') : ''));
  }
  return out;
}

/** The marks after the customer's name: link, reservation, re-cut (markup). */
function odMarks(order) {
  if (!order) return '';
  const bits = [];
  const link = order.link && order.link.state ? order.link.state : null;
  if (!link && order.manual) bits.push(odPill(T('od_link_manual'), '#92400E', '#FEF3C7'));
  else if (link === 'reserved' || link === 'approved') bits.push(odPill(T('od_link_' + link), '#047857', '#ECFDF5'));
  else if (link === 'released' || link === 'undone') bits.push(odPill(T('od_link_' + link), '#B91C1C', '#FEF2F2', '2px solid #B91C1C', true));
  if (order.rsv_ref) bits.push('<span class="od-rsv" style="font-size:12px;color:#1D4ED8">' + esc(TF('od_fromRsv', { ref: order.rsv_ref })) + '</span>');
  if (order.review) bits.push(odPill(T('od_reviewMark'), '#92400E', '#FEF3C7'));
  const rc = order.recut && typeof order.recut === 'object' ? order.recut : null;
  if (rc && Number(rc.count) > 0) {
    const txt = TF('od_recutMark', { n: rc.count });
    bits.push(rc.pending ? odPill('⚠ ' + txt, '#B91C1C', '#FEF2F2', '1px solid #B91C1C') : odPill(txt, '#475569', '#F1F5F9'));
  }
  let html = bits.length ? ' ' + bits.join(' ') : '';
  for (const line of odRecutLines(order)) html += '<div class="od-recutline" style="font-size:12px;color:#475569">' + esc(line) + '</div>';
  return html;
}

/** "{n} days late" when the due date is before today, else "". */
function odLateText(order, today) {
  const due = order && typeof order.due_date === 'string' ? order.due_date : '';
  const t = today || odToday();
  if (!due || !(due < t)) return '';
  return TF('od_late', { n: OM().dayDiff(due, t) });
}

/** The load cell of a day: hours against capacity, the over mark and the square metres (markup). */
function odLoadCell(load) {
  const l = load || {};
  const over = !!l.over;
  // "≈ 3.5 / 8" is one unit: in Arabic the pair would otherwise read 8 / 3.5.
  const hours = (l.estimated ? '≈ ' : '') + (Number(l.hours) || 0) + (l.capacity !== null && l.capacity !== undefined ? ' / ' + l.capacity : '');
  let html = '<div class="od-load' + (over ? ' od-over' : '') + '" style="' +
    (over ? 'color:#B91C1C;background:#FEF2F2;border:2px solid #B91C1C;' : '') + 'padding:2px 4px;border-radius:4px">' +
    '<div>' + ltr(hours) + esc(T('od_hoursWord')) + '</div>';
  if (over) html += '<div style="font-weight:700">' + esc(T('od_overCap')) + '</div>';
  html += '<div style="color:#64748B"><bdi>' + esc((Number(l.m2) || 0) + ' ' + T('od_unitM2')) + '</bdi></div></div>';
  return html;
}

/** What the hours of a line need from the stock file: minutes per unit, cutting speeds and the slab load minutes. */
function odHoursCtx() {
  const st = typeof STOCK !== 'undefined' && STOCK && STOCK.status === 'ok' ? STOCK.data : null;
  const minutes = {};
  if (!st) return { minutes, ctx: { slabLoadMin: 0 } };
  for (const t of st.treatments || []) if (t && typeof t.minutes_per_unit === 'number' && isFinite(t.minutes_per_unit)) minutes[t.id] = t.minutes_per_unit;
  const Stock = STK();
  const speedFor = (kind, thickness, machine) => {
    try {
      const s = Stock.findSpeed(st, kind, thickness, machine);
      return s && typeof s.m_per_min === 'number' ? s.m_per_min : null;
    } catch (e) {
      return null;
    }
  };
  const slab = st.settings && typeof st.settings.slab_load_minutes === 'number' ? st.settings.slab_load_minutes : 0;
  return { minutes, ctx: { speedFor, slabLoadMin: slab } };
}

/** Values and sales reps are shown: never while the stock tab is hidden on this device. */
function odShowValues() {
  return !stockHidden();
}
