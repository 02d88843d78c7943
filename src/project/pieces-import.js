// Import of piece lists: rows pasted, picked or dropped as text, previewed,
// then put in place of the table or after its rows.

/** A cell read as a number: first "," as ".", the leading decimal number; null when none. */
function pcCellNum(cell) {
  const n = parseFloat(String(cell).replace(',', '.'));
  return Number.isFinite(n) ? n : null;
}

/**
 * One line of a pasted or read piece list, or null when it is no piece
 * (a header line falls here).
 * @param {string} line
 * @returns {{note:string,label:string,w:number,h:number,qty:number,shape:string,orient:string,notchW:number,notchH:number,group:string}|null}
 */
function parseRow(line) {
  const s = String(line === undefined || line === null ? '' : line);
  let cells;
  if (s.indexOf('\t') >= 0) cells = s.split('\t');
  else if (s.indexOf(';') >= 0) cells = s.split(';');
  else {
    const byComma = s.split(',').map((c) => c.trim()).filter((c) => c !== '');
    // "90,5 60 3": a comma between a digit and one to three digits is a decimal comma.
    const bySpace = s.replace(/(?<=\d),(?=\d{1,3}(?!\d))/g, '\u066B').split(/[\s;]+/)
      .map((c) => c.trim()).filter((c) => c !== '').map((c) => c.replace(/\u066B/g, '.'));
    cells = bySpace.length > byComma.length ? bySpace : byComma;
  }
  cells = cells.map((c) => c.trim());
  while (cells.length && cells[cells.length - 1] === '') cells.pop();
  if (!cells.length) return null;
  let desc = '', at = 0;
  if (pcCellNum(cells[0]) === null) {
    desc = cells[0];
    at = 1;
  }
  const w = pcCellNum(cells[at] === undefined ? '' : cells[at]);
  const h = pcCellNum(cells[at + 1] === undefined ? '' : cells[at + 1]);
  const q = pcCellNum(cells[at + 2] === undefined ? '' : cells[at + 2]);
  if (w === null || h === null || w <= 0 || h <= 0) return null;
  const ex = cells.slice(at + 3);
  const sh = String(ex[0] || '').toLowerCase();
  const shape = sh.indexOf('دائ') >= 0 || sh === 'circle' ? 'circle' : sh === 'l' || sh.indexOf('زاو') >= 0 ? 'L' : 'rect';
  const o = String(ex[1] || '');
  const orient = /عمود|vert/i.test(o) ? 'v' : /أفق|افق|horiz/i.test(o) ? 'h' : 'auto';
  const nw = ex[2] === undefined ? null : pcCellNum(ex[2]);
  const nh = ex[3] === undefined ? null : pcCellNum(ex[3]);
  return {
    note: desc,
    label: desc || w + '×' + h,
    w, h,
    qty: Math.max(1, Math.round(q || 0)),
    shape, orient,
    notchW: nw === null ? 0 : nw,
    notchH: nh === null ? 0 : nh,
    group: ex[4] === undefined ? '' : ex[4],
  };
}

/** At least one row, and every row at most 6 × 6: no stone piece is that small in cm, no slab that long in metres. */
function looksMeters(rows) {
  return rows.length > 0 && rows.every((r) => r.w <= 6 && r.h <= 6);
}

/** The rows of the import text area; fills the dialog's message line. */
function previewImport() {
  const ta = $('imp');
  const lines = String(ta ? ta.value : '').trim().split(/\r?\n/).filter((l) => l.trim() !== '');
  const rows = [], skipped = [];
  lines.forEach((l, i) => {
    const r = parseRow(l);
    if (r) rows.push(r);
    // Tabs would reorder the listed text in a right-to-left line; show them as spaces.
    else skipped.push((i + 1) + ': ' + l.trim().slice(0, 28).trim().replace(/\t+/g, ' '));
  });
  const msg = $('impMsg');
  if (!msg) return rows;
  if (!rows.length) {
    msg.innerHTML = '<span style="color:#b91c1c">' + esc(T('noValidRows')) + '</span>';
    return rows;
  }
  const acc = (v) => '<b style="color:var(--acc)"><bdi>' + esc(v) + '</bdi></b>';
  const qty = rows.reduce((a, r) => a + r.qty, 0);
  let h = '<div>' + acc(rows.length) + ' ' + esc(T('typesN')) + ' · ' + acc(qty) + ' ' + esc(T('piecesN')) +
    (skipped.length ? ' <span style="color:var(--dngTxt)">' + esc(TF('impSkippedN', { n: skipped.length })) + '</span>' : '') +
    '</div>';
  const sep = '  ·  ';
  h += '<div style="white-space:pre-wrap">' + esc(T('impFirstRows')) + '<bdi dir="ltr">' +
    esc(rows.slice(0, 3).map((r) => r.w + '×' + r.h + ' × ' + r.qty).join(sep)) + '</bdi></div>';
  if (skipped.length) {
    h += '<div style="white-space:pre-wrap;color:var(--dngTxt)">' + esc(T('impSkippedReq')) + '<bdi>' +
      esc(skipped.slice(0, 5).join(sep) + (skipped.length > 5 ? ' …' : '')) + '</bdi></div>';
  }
  if (looksMeters(rows)) h += '<div><b>' + esc(T('imp_metersWarn')) + '</b></div>';
  msg.innerHTML = h;
  return rows;
}

/** Reads a picked or dropped file into the text area. */
function pcImportFile(file) {
  if (!file) return;
  file.arrayBuffer().then((buf) => {
    let text = new TextDecoder('utf-8', { ignoreBOM: true }).decode(buf);
    if (text.charCodeAt(0) === 0xFEFF) text = text.slice(1);
    const ta = $('imp');
    if (!ta) return;
    ta.value = text;
    previewImport();
    const t = text.trim();
    const n = t === '' ? 0 : t.split(/\r?\n/).length;
    const msg = $('impMsg');
    msg.innerHTML = '<div style="color:#4ade80;font-weight:600">' + esc(TF('fileRead', { f: file.name, n })) + '</div>' +
      msg.innerHTML;
  }).catch(() => {
    const msg = $('impMsg');
    if (msg) msg.innerHTML = '<span style="color:#f87171">' + esc(T('fileReadErr')) + '</span>';
  });
}

/** The import dialog (the text is kept when the dialog comes back after a "no"). @param {string} [text] */
function openImport(text) {
  modalTake(null);
  const h = '<h3>' + esc(T('importT')) + '</h3>' +
    '<div class="note" style="margin-top:0">' + esc(T('impUpload')) + ' <b>CSV</b> ' + esc(T('impFromXls')) + '<br>' +
    esc(T('impOrder')) + ' <b>' + esc(T('impCols')) + '</b> ' + esc(T('impNote')) + '</div>' +
    '<div id="impZone" style="border:2px dashed var(--brd);border-radius:var(--r);padding:14px;margin:12px 0;' +
    'text-align:center;display:flex;flex-direction:column;align-items:center;gap:6px">' +
    fieldBtn('impPick', ico('upload') + esc(T('impPick')), 'g') +
    '<input type="file" id="impFile" accept=".csv,.txt" class="hide">' +
    '<span class="hint">' + esc(T('impDrop')) + '</span></div>' +
    '<label for="imp" class="hint" style="display:block;margin-bottom:5px">' + esc(T('impPaste')) + '</label>' +
    '<textarea id="imp" dir="ltr" spellcheck="false" placeholder="' + esc('290\t64\t6') + '"></textarea>' +
    '<div id="impMsg" role="status" style="margin:8px 0;font-size:13px;line-height:1.8"></div>' +
    '<div class="toolbar" style="flex-wrap:wrap">' + fieldBtn('impReplace', esc(T('impReplace'))) +
    fieldBtn('impAppend', esc(T('impAppend')), 'g') + fieldBtn('impClose', esc(T('close')), 'mini') + '</div>';
  modalShow(h);
  const ta = $('imp');
  if (text) {
    ta.value = text;
    previewImport();
  }
  ta.addEventListener('input', previewImport);
  $('impPick').addEventListener('click', () => $('impFile').click());
  $('impFile').addEventListener('change', (e) => {
    const f = e.target.files && e.target.files[0];
    e.target.value = '';
    pcImportFile(f);
  });
  const zone = $('impZone');
  const lit = (on) => { zone.style.borderColor = on ? 'var(--acc)' : 'var(--brd)'; };
  zone.addEventListener('dragover', (e) => {
    e.preventDefault();
    lit(true);
  });
  zone.addEventListener('dragleave', () => lit(false));
  zone.addEventListener('drop', (e) => {
    e.preventDefault();
    lit(false);
    const f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
    pcImportFile(f);
  });
  $('impReplace').addEventListener('click', () => doImport(true));
  $('impAppend').addEventListener('click', () => doImport(false));
  $('impClose').addEventListener('click', () => modalClose());
  ta.focus();
}

/** Sizes × f, rounded to two decimals; a zero notch stays 0. */
function pcScale(v, f) {
  return Math.round(v * f * 100) / 100;
}

/**
 * Imports the previewed rows, replacing the table or after its rows with a length.
 * @param {boolean} replace
 */
async function doImport(replace) {
  const text = $('imp') ? $('imp').value : '';
  const parsed = previewImport();
  if (!parsed.length) return;
  const rows = parsed.map((r) => Object.assign(EMPTY(), { veinEdge: 'w', veinAlign: 'start' }, r));
  if (looksMeters(rows) && (await ask(T('imp_metersQ')))) {
    const f = 100 * UF();
    for (const r of rows) {
      const auto = r.label === lblOf(r);
      r.w = pcScale(r.w, f);
      r.h = pcScale(r.h, f);
      if (r.notchW) r.notchW = pcScale(r.notchW, f);
      if (r.notchH) r.notchH = pcScale(r.notchH, f);
      if (auto) r.label = lblOf(r);
    }
  }
  const kept = replace ? [] : S.pieces.filter((p) => num(p.w) > 0);
  const after = kept.length + rows.length;
  if (after > PASTE_CAP) {
    say(withCode(TF('pasteTooMany', { n: after, c: PASTE_CAP }), 'pasteTooMany'));
    return;
  }
  if (after > PASTE_ASK && !(await askInApp(TF('pasteManyQ', { n: after })))) {
    // The question took the dialog's place; bring the list back as it was typed.
    openImport(text);
    return;
  }
  S.pieces = kept.concat(rows);
  pcPad();
  modalClose();
  pcChanged(true);
}
