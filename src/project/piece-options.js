// The options dialog of one piece row.

/** The options dialog of one row. @param {string} id */
function pieceOpts(id) {
  const row = pcRow(id);
  if (!row) return;
  modalTake(null);
  const rot = !!(S.settings && S.settings.allowRotation);
  const sel = (fid, pairs, cur) => '<select id="' + fid + '" style="min-height:44px">' +
    pairs.map(([v, t]) => opt(v, t, cur)).join('') + '</select>';
  const numF = (fid, v) => fieldIn(fid, 'number', v, '');
  const title = esc(T('pieceOptsT')) + (num(row.w) > 0 ? ' <bdi dir="ltr">' + esc(row.w + '×' + row.h) + '</bdi>' : '');
  let h = '<h3>' + title + '</h3><div class="grid">' +
    fld(esc(T('length')) + ' (' + esc(UL()) + ')', numF('po_w', row.w)) +
    fld(esc(T('width')) + ' (' + esc(UL()) + ')', numF('po_h', row.h)) +
    fld(esc(T('qty')), fieldIn('po_qty', 'number', row.qty, 'min="1" step="1" inputmode="numeric"')) +
    fld(esc(T('shape')), sel('po_shape', [['rect', T('rect')], ['circle', T('circle')], ['L', T('lshape')]], row.shape || 'rect'));
  if (rot) h += fld(esc(T('dir')), sel('po_orient', [['auto', T('auto')], ['h', T('horiz')], ['v', T('vert')]], row.orient || 'auto'));
  h += fld(esc(T('vein')), fieldIn('po_group', 'text', row.group, 'dir="auto" placeholder="' + esc(T('emptyNone')) + '"')) +
    fld(esc(T('veinEdge')), sel('po_veinEdge', [['w', T('length')], ['h', T('width')]], row.veinEdge || 'w')) +
    fld(esc(T('veinAlign')), sel('po_veinAlign', [['start', T('start')], ['center', T('center')], ['end', T('end')]],
      row.veinAlign || 'start')) +
    '</div><div id="po_notch" class="grid' + (row.shape === 'L' ? '' : ' hide') + '" style="margin-top:13px">' +
    fld(esc(T('notchLF')) + ' (' + esc(UL()) + ')', numF('po_notchW', row.notchW)) +
    fld(esc(T('notchWF')) + ' (' + esc(UL()) + ')', numF('po_notchH', row.notchH)) + '</div>' +
    '<div class="toolbar" style="margin-top:16px">' + fieldBtn('po_ok', esc(T('ok'))) +
    fieldBtn('po_cancel', esc(T('cancel')), 'mini') + '</div>';
  modalShow(h);
  $('po_shape').addEventListener('change', (e) => $('po_notch').classList.toggle('hide', e.target.value !== 'L'));
  $('po_cancel').addEventListener('click', () => modalClose());
  $('po_ok').addEventListener('click', () => {
    const r = pcRow(id);
    if (!r) {
      modalClose();
      return;
    }
    const wasAuto = pcAutoLabel(r);
    r.w = $('po_w').value;
    r.h = $('po_h').value;
    r.qty = $('po_qty').value;
    r.shape = $('po_shape').value;
    if (rot) r.orient = $('po_orient').value;
    r.group = $('po_group').value;
    r.veinEdge = $('po_veinEdge').value;
    r.veinAlign = $('po_veinAlign').value;
    r.notchW = $('po_notchW').value;
    r.notchH = $('po_notchH').value;
    if (wasAuto) r.label = lblOf(r);
    modalClose();
    pcChanged(true);
  });
  $('po_w').focus();
}
