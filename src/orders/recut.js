// Orders tab: the re-cut box. Sends a started or archived order back to the
// cutting queue with a reason; the broken pieces are read from the order's
// plan text, and a replacement plan for them deducts its slab on the same
// order when it is approved. The queue it lands in is today's, or the next
// working day's when today is not one, and the texts name that day.

/** The day a re-cut made now lands on: today, or the first working day after it. */
function odRecutDay(doc) {
  const om = OM();
  let day = odToday();
  for (let i = 0; i < 7 && !om.weekDays(doc && doc.settings, day).includes(day); i++) day = om.addDays(day, 1);
  return day;
}

/** A re-cut text naming the queue's day when it is not today. */
function odRecutText(key, day, values) {
  return day && day !== odToday() ? TF(key + 'Day', { ...values, day: odDayLabel(day) }) : TF(key, values);
}

/** The plan's pieces with length, width and quantity above 0; none when the plan text cannot be read. */
function odPlanPieces(order) {
  const text = order && typeof order.plan === 'string' ? order.plan : '';
  if (!text) return [];
  let data = null;
  try {
    const got = brelUnpack(text);
    if (got.ok) data = got.data;
    else if (got.reason === 'notBrel') data = JSON.parse(text);
  } catch (e) {
    data = null;
  }
  const pieces = data && Array.isArray(data.pieces) ? data.pieces : [];
  return pieces.filter((p) => p && num(p.w) > 0 && num(p.h) > 0 && Math.trunc(num(p.qty)) > 0);
}

/** The stock the box may cut from: available offcuts, then active lots with slabs, of the order's material and thickness. */
function odRecutSources(order) {
  const st = odfStock();
  if (!st) return [];
  const fits = (x) => (!order.material_id || x.material_id === order.material_id) &&
    (order.thickness === null || order.thickness === undefined || order.thickness === '' || Number(x.thickness) === Number(order.thickness));
  const out = [];
  for (const o of st.offcuts || []) if (o && !o.voided && o.status === 'available' && fits(o))
    out.push(['offcut:' + o.code, o.code + ' · ' + ltrT(o.length + '×' + o.width)]);
  for (const l of st.lots || []) {
    if (!l || l.active === false || !fits(l)) continue;
    const n = num(l.qty_total) - num(l.qty_reserved) - num(l.qty_consumed);
    if (n > 0) out.push(['lot:' + l.code, l.code + ' · ' + ltrT(l.length + '×' + l.width) + TF('od_recutAvail', { n })]);
  }
  return out;
}

/** The order in the re-cut box, or null. */
function odRecutOrder() {
  return ORD.recut ? OM().findOrder(odbDoc(), ORD.recut) : null;
}

/** Whether the box offers broken pieces: a readable plan, an open stock file, a writing device. */
function odRecutPieces(order) {
  return odfStock() && odbW() ? odPlanPieces(order) : [];
}

/** The re-cut box, when open (markup). */
function odRecutHtml() {
  const o = odRecutOrder();
  if (!o || !odbW()) return '';
  const pieces = odRecutPieces(o);
  let h = '<div class="box od-recutbox" id="odRecut" data-ref="' + esc(o.ref) + '" style="border:2px solid #B91C1C">' +
    '<h3>' + esc(T('od_recut')) + ' ' + ltr(odNo(o)) + ' · <bdi>' + esc(o.customer) + '</bdi></h3>';
  h += fld(esc(T('od_recutReason')), fieldSel('odrReason', [['', '—'], ...OM().RECUT_REASONS.map((r) => [r, T('od_rs_' + r)])], ''));
  if (pieces.length) {
    h += '<div class="scroll"><table class="od-recutpieces"><thead><tr><th>' + esc(T('od_recutPiece')) + '</th><th>' + esc(T('od_recutSize')) +
      '</th><th>' + esc(T('od_recutQty')) + '</th><th>' + esc(T('od_recutBroken')) + '</th></tr></thead><tbody>';
    pieces.forEach((p, i) => {
      const q = Math.trunc(num(p.qty));
      const label = p.label !== undefined && p.label !== null && String(p.label).trim() ? String(p.label) : '#' + (i + 1);
      h += '<tr><td>' + esc(label) + '</td><td>' + ltr(num(p.w) + ' × ' + num(p.h)) + '</td><td>' + q + '</td><td>' +
        fieldIn('odrQ-' + i, 'number', 0, 'min="0" max="' + q + '" step="1" inputmode="numeric" style="width:80px"') + '</td></tr>';
    });
    h += '</tbody></table></div><div class="note">' + esc(T('od_recutPiecesNote')) + '</div>';
    h += fld(esc(T('od_recutFrom')), fieldSel('odrFrom', [['', T('od_recutFromAuto')], ...odRecutSources(o)], ''));
  }
  h += '<div class="note od-recutnote">' + esc(odRecutText('od_recutNote', odRecutDay(odbDoc()), {})) + '</div>';
  h += '<div class="toolbar">' + fieldBtn('odrGo', esc(T(pieces.length ? 'od_recutGo' : 'od_recut')), 'danger') +
    fieldBtn('odrCancel', esc(T('cancel')), 'g') + '</div></div>';
  return h;
}

/** Opens the box: the form and the archive details close; the schedule shows unless the week board is on. */
function odRecutOpen(ref) {
  ORD.recut = ref;
  ORD.form = null;
  ORD.open = null;
  if (ORD.view !== 'board') ORD.view = 'sheet';
  odbRedraw();
  const box = $('odRecut');
  if (box && typeof box.scrollIntoView === 'function') box.scrollIntoView({ block: 'start' });
}

/** Re-cuts the order in the box with its reason and broken pieces. */
async function odRecutGo() {
  const o = odRecutOrder();
  if (!o) return null;
  const om = OM();
  const reason = fieldV('odrReason');
  if (!reason) {
    say(ordErrText(om.fail('E_ORD_RECUT_REASON', '')));
    return null;
  }
  const broken = [];
  odRecutPieces(o).forEach((p, i) => {
    const n = Math.trunc(num(latinNum(fieldV('odrQ-' + i))));
    if (n > 0) broken.push({ ...p, qty: Math.min(n, Math.trunc(num(p.qty))) });
  });
  const src = broken.length ? String(fieldV('odrFrom') || '') : '';
  const source = src ? { type: src.slice(0, src.indexOf(':')), code: src.slice(src.indexOf(':') + 1) } : null;
  const ref = o.ref;
  const no = odNo(o);
  const r = await ordCommit((m, d) => {
    const order = m.recut(d, ref, reason, { device: odDevice(), pieces: broken });
    const cut = m.cutStage(d);
    return { order, day: cut ? m.stageOf(order, cut.id).day : null };
  });
  if (r === null) return null;
  ORD.recut = null;
  odbRedraw();
  // After the redraw that closed the box, so the line stays on screen.
  const msg = broken.length ? odRecutText('od_recutDonePieces', r.day, { ref: no, n: broken.length }) : odRecutText('od_recutDone', r.day, { ref: no });
  bvQuiet(() => sayFlash(msg));
  if (broken.length) ordRecutPlan(ref, broken, source);
  return r;
}

/** Binds the box's buttons after a draw. @param {HTMLElement} root */
function odRecutBind(root) {
  const go = $('odrGo');
  if (go && root.contains(go)) go.addEventListener('click', () => odRecutGo());
  const cancel = $('odrCancel');
  if (cancel && root.contains(cancel)) cancel.addEventListener('click', () => {
    ORD.recut = null;
    odbRedraw();
  });
}
