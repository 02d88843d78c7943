// Saving generated spreadsheets, and the stock workbook: one sheet per kind
// with its materials, lots and offcuts, a summary first and the whole ledger
// last, for the workshop to open in a spreadsheet program.

const SK_XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

/**
 * Saves a generated spreadsheet: the desktop's save dialog (starting in the
 * last folder used), the phone's documents folder and share sheet, else a
 * browser download; a failing desktop or phone save falls back to the download,
 * except on a full disk, which is said and saves nothing ('cancel').
 * @param {string} name @param {Uint8Array} bytes
 * @returns {Promise<'ok'|'cancel'|'download'>}
 */
async function downloadBytes(name, bytes) {
  const kind = envKind();
  try {
    if (kind === 'desktop') {
      const host = bvHost();
      const last = ls_get('bv_lastdir');
      const start = last ? last + (String(last).includes('\\') ? '\\' : '/') + name : name;
      const path = await host.dialog.save({ defaultPath: start, filters: [{ name: 'XLSX', extensions: ['xlsx'] }] });
      if (!path) return 'cancel';
      await host.fs.writeFile(path, bytes);
      const p = String(path);
      const cut = Math.max(p.lastIndexOf('/'), p.lastIndexOf('\\'));
      if (cut > 0) ls_set('bv_lastdir', p.slice(0, cut));
      bvQuiet(() => sayFlash(T('sk_saved')));
      return 'ok';
    }
    if (kind === 'cap') {
      const plugins = (window.Capacitor && window.Capacitor.Plugins) || {};
      if (plugins.Filesystem && typeof plugins.Filesystem.writeFile === 'function') {
        const data = bvCoreBytes('brelB64', null, bytes).value;
        const res = await plugins.Filesystem.writeFile({ path: String(name), data, directory: 'DOCUMENTS' });
        const share = plugins.Share;
        if (res && res.uri && share && typeof share.share === 'function') {
          try {
            Promise.resolve(share.share({ title: String(name), url: res.uri })).catch(() => {});
          } catch (e) { /* the file is saved; the sheet is a nicety */ }
        }
        return 'ok';
      }
    }
  } catch (e) {
    // A full disk would swallow the download too: nothing was saved, and
    // the workshop is told why.
    if (e && e.code === 'E_DISK_FULL') {
      await say(T('e_DISK_FULL'));
      return 'cancel';
    }
    // Otherwise the download below keeps the file.
  }
  bvDownloadBlob(name, new Blob([bytes], { type: SK_XLSX_TYPE }));
  return 'download';
}

/** Characters spreadsheet programs refuse in a sheet name. */
const SK_SHEET_BAD = /[:\\/?*[\]]/g;

/**
 * Sheet names a spreadsheet program opens without repair: refused characters
 * dropped, at most 31 characters, no two alike (letter case ignored).
 * @param {string[]} wanted @returns {string[]}
 */
function skSheetNames(wanted) {
  const taken = new Set();
  return wanted.map((w, i) => {
    let base = String(w == null ? '' : w).replace(SK_SHEET_BAD, '').replace(/^'+|'+$/g, '').trim();
    if (!base) base = 'Sheet' + (i + 1);
    let name = base.slice(0, 31);
    for (let n = 2; taken.has(name.toLowerCase()); n++) {
      const tail = ' (' + n + ')';
      name = base.slice(0, 31 - tail.length) + tail;
    }
    taken.add(name.toLowerCase());
    return name;
  });
}

const skRound2 = (x) => Math.round(x * 100) / 100;
const skM2 = (it, count) => skRound2(skN(it.length) * skN(it.width) * count / 10000);

/** A kind's English name (the built-in one, else its id). */
function skKindEn(d, k) {
  const kind = (Array.isArray(d.kinds) ? d.kinds : STK().DEFAULT_KINDS).find((x) => x && x.id === k);
  return kind ? String(kind.name_en || kind.name_ar || k) : String(k == null ? '' : k);
}
const skMatEn = (m) => String(m.name_en || m.name_ar || m.id);

/**
 * The sheets of the stock workbook for a document: Summary, one per kind,
 * Ledger.
 * @param {any} d @returns {XlsxSheet[]}
 */
function skStockSheets(d) {
  const rtl = isRTL();
  const kinds = (Array.isArray(d.kinds) && d.kinds.length ? d.kinds : STK().DEFAULT_KINDS).filter((k) => k && k.id);
  const mats = (d.materials || []).filter((m) => m && m.active !== false);
  const matOf = (id) => (d.materials || []).find((m) => m && m.id === id) || null;

  const sum = STK().areaSummary(d);
  const summary = [[T('sk_matCode'), T('sk_material'), T('sk_matKind'), T('sk_areaSlabs'), T('sk_areaSlabsM2'), T('sk_areaOffcuts'),
    T('sk_areaOffM2'), T('sk_areaTotal'), T('sk_areaReserved')]];
  const figures = (r) => [r.slabs, r.slabsM2, r.offcuts, r.offM2, r.totalM2, r.reservedM2];
  for (const k of sum.kinds) {
    for (const r of sum.materials.filter((m) => m.kind === k.kind)) {
      const m = matOf(r.material_id);
      summary.push([m ? m.code : r.material_id, m ? skMatEn(m) : r.material_id, skKindEn(d, r.kind), ...figures(r)]);
    }
    summary.push(['', TF('sk_areaKindTotal', { k: skKindEn(d, k.kind) }), '', ...figures(k)]);
  }
  summary.push(['', T('sk_areaAll'), '', ...figures(sum.total)]);

  const kindSheets = kinds.map((k) => {
    const rows = [];
    const list = mats.filter((m) => m.kind === k.id);
    if (!list.length) rows.push([T('sk_xNoMaterials')]);
    for (const m of list) {
      rows.push([m.code + ' · ' + skMatEn(m), skKindEn(d, k.id), m.default_thickness]);
      rows.push([T('sk_code'), T('sk_xType'), T('sk_length'), T('sk_width'), T('sk_qty'), T('sk_xM2'), T('sk_location'), T('sk_block'),
        T('sk_supplier'), T('sk_status')]);
      let total = 0;
      for (const l of (d.lots || []).filter((x) => x && x.material_id === m.id && x.active !== false)) {
        const onHand = skN(l.qty_total) - skN(l.qty_consumed);
        const m2 = skM2(l, onHand);
        total += m2;
        rows.push([l.code, T('sk_xSlab'), l.length, l.width, onHand, m2, l.location || '', l.block_ref || '', l.supplier || '',
          skN(l.qty_reserved) > 0 ? T('sk_reservedCol') + ' ' + skN(l.qty_reserved) : '']);
      }
      for (const o of (d.offcuts || []).filter((x) => x && x.material_id === m.id && !x.voided && (x.status === 'available' || x.status === 'reserved'))) {
        const m2 = skM2(o, 1);
        total += m2;
        rows.push([o.code, T('sk_xOffcut'), o.length, o.width, 1, m2, o.location || '', o.block_ref || '',
          o.source_lot || o.source_lot_archived || '', T('sk_st_' + o.status)]);
      }
      rows.push([T('sk_xMaterialTotal'), '', '', '', '', skRound2(total)]);
      rows.push([]);
    }
    return { name: skKindEn(d, k.id), rows, widths: [16, 10, 10, 10, 8, 10, 14, 12, 14, 14], rtl };
  });

  const ledger = [['#', T('sk_when'), T('sk_type'), T('sk_item'), T('sk_material'), T('sk_qty'), T('sk_before'), T('sk_after'),
    T('sk_order'), T('sk_reasonCol'), T('sk_by')]];
  for (const mv of d.movements || []) {
    if (!mv) continue;
    ledger.push([mv.id, skDate(mv.datetime), skMoveLabel(mv.type), mv.item_code, skItemRaw(mv.item_type, mv.item_code), skN(mv.qty),
      mv.qty_before, mv.qty_after, mv.order_ref || '', mv.reason || '', mv.actor || '']);
  }

  const sheets = [
    { name: T('sk_xSummary'), rows: summary, widths: [8, 26, 12, 8, 10, 8, 10, 12, 12], rtl },
    ...kindSheets,
    { name: T('sk_xLedger'), rows: ledger, widths: [6, 16, 12, 14, 28, 6, 6, 6, 10, 28, 12], rtl },
  ];
  const names = skSheetNames(sheets.map((s) => s.name));
  sheets.forEach((s, i) => { s.name = names[i]; });
  return sheets;
}

/** The stock workbook of the open document, saved as "stock-YYYY-MM-DD.xlsx" (the local day). */
async function skExportXlsx() {
  if (!STOCK.data) return null;
  const bytes = XL().write(skStockSheets(STOCK.data));
  return downloadBytes(T('sk_xFile') + '-' + skToday() + '.xlsx', bytes);
}

SK_ACTS['stk-xlsx'] = () => skExportXlsx();
