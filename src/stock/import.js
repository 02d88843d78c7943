// Stock import: a shop's stocktake from a workbook into the stock file. The
// template we hand out, reading it (or any other layout through a column
// mapping), a preview in which every row is ready, warned, rejected or a
// possible duplicate, one IMP- batch for what the user approved, and the
// undo of that batch while nothing has touched its items since. Nothing is
// written before the preview and the user's decisions. A pure module: it
// reaches the stock core and the spreadsheet face on the namespace at call
// time, so the order in which the page loads them does not matter.
{
const IM_MARK = 'BRELVANO_STOCK_IMPORT_V1';

const COLS_SLAB = Object.freeze(['material', 'kind', 'thickness_cm', 'length_cm', 'width_cm', 'qty', 'location',
  'block_ref', 'supplier', 'price', 'price_basis', 'purchase_date', 'barcode', 'notes']);
const COLS_OFF = Object.freeze(['material', 'kind', 'thickness_cm', 'length_cm', 'width_cm', 'location', 'block_ref',
  'supplier', 'price', 'price_basis', 'purchase_date', 'has_defect', 'defect_note', 'barcode', 'notes']);
const REQ_SLAB = Object.freeze(['material', 'thickness_cm', 'length_cm', 'width_cm']);
const REQ_OFF = Object.freeze(['material', 'thickness_cm', 'length_cm', 'width_cm']);

// Header texts that name a field, in the order a cell is tried against them.
const IM_ALIASES = [
  ['material', ['material', 'المادة', 'مادة']],
  ['kind', ['kind', 'النوع', 'نوع']],
  ['thickness_cm', ['thickness_cm', 'thickness', 'السماكة', 'سماكة', 'السمك']],
  ['length_cm', ['length_cm', 'length', 'الطول', 'طول']],
  ['width_cm', ['width_cm', 'width', 'العرض', 'عرض']],
  ['qty', ['qty', 'quantity', 'العدد', 'عدد', 'الكمية']],
  ['location', ['location', 'المكان', 'مكان', 'الموقع']],
  ['block_ref', ['block_ref', 'block', 'البلوك', 'بلوك']],
  ['supplier', ['supplier', 'المورد', 'المورّد', 'مورد']],
  ['price', ['price', 'السعر', 'سعر']],
  ['price_basis', ['price_basis', 'أساس السعر', 'أساس']],
  ['purchase_date', ['purchase_date', 'date', 'تاريخ الشراء', 'التاريخ', 'تاريخ']],
  ['notes', ['notes', 'note', 'ملاحظات', 'ملاحظة']],
  ['has_defect', ['has_defect', 'defect', 'فيه عيب', 'عيب']],
  ['defect_note', ['defect_note', 'وصف العيب', 'العيب']],
  ['barcode', ['barcode', 'باركود', 'الباركود', 'bar code', 'ean']],
];

// Words that hint at a field in a header of someone else's layout. A word
// written with a trailing blank ("l ", "w ") is a lone letter before a unit:
// it must be a whole word of the header, or "shelf" would be a length.
const IM_HINTS = [
  ['material', ['خام', 'صنف', 'اسم', 'name', 'stone', 'item']],
  ['thickness_cm', ['ثخ', 'سمك', 'thick', 'مم']],
  ['length_cm', ['طول', 'len', 'l ']],
  ['width_cm', ['عرض', 'wid', 'w ']],
  ['qty', ['كم', 'عدد', 'qty', 'count', 'pcs', 'قطع']],
  ['location', ['مكان', 'موقع', 'رف', 'حامل', 'loc', 'rack', 'shelf']],
];

const IM_SLAB_SHEETS = ['الألواح', 'slabs', 'sheet1', 'ألواح'];
const IM_OFF_SHEETS = ['البواقي', 'offcuts', 'sheet2', 'بواقي'];

const IM_INVISIBLE = /[\u200B-\u200F\uFEFF\u061C]/g;
const IM_DIRECTION = /[\u202A-\u202E\u2066-\u2069]/g;
const IM_DIACRITICS = /[\u064B-\u0652\u0640]/g;
const imDigits = (s) => s.replace(/[\u0660-\u0669]/g, (c) => String(c.charCodeAt(0) - 0x0660));

/** Text for comparing only, never stored: marks, case, diacritics and alef forms gone. */
function imNorm(v) {
  if (v === undefined || v === null) return '';
  let s = String(v).replace(IM_INVISIBLE, '').replace(IM_DIACRITICS, '').trim().toLowerCase();
  s = imDigits(s.replace(/[\u0623\u0625\u0622]/g, '\u0627')).replace(/\s+/g, ' ').trim();
  return s.replace(/\u0629$/, '\u0647');
}

const imBlank = (v) => v === undefined || v === null || (typeof v !== 'number' && imNorm(v) === '');
const imText = (v) => (imBlank(v) ? '' : String(v).trim());

/**
 * The number in a cell, or null. Arabic-Indic digits and the Arabic decimal
 * mark read; "1,5" and "1,250" take the comma as decimal mark, while an
 * Arabic comma between digits could be either, so it gives no number.
 */
function imNum(v) {
  if (typeof v === 'number') return isFinite(v) ? v : null;
  if (typeof v !== 'string') return null;
  let s = imDigits(v.replace(IM_INVISIBLE, '').replace(IM_DIRECTION, ''))
    .replace(/\u066B/g, '.').replace(/\u066C/g, '').trim();
  if (s === '' || /\d\u060C\d/.test(s)) return null;
  if (!s.includes('.') && /^-?\d+,\d{1,3}$/.test(s)) s = s.replace(',', '.');
  s = s.replace(/[^0-9.-]/g, '');
  if (s === '') return null;
  const n = Number(s);
  return isFinite(n) ? n : null;
}

function imTruthy(v) {
  return v === 1 || ['1', 'true', 'yes', 'نعم', 'y'].includes(imNorm(v));
}

/**
 * A calendar day "YYYY-MM-DD" from a date serial or a typed date, else null.
 * A date-time text, as a date cell of the ISO kind reads, is the day written
 * before its time, with no zone shift.
 */
function imDate(v) {
  if (imBlank(v)) return null;
  if (typeof v === 'number') return imXlsx().serialToISO(v);
  const s = imDigits(String(v).replace(IM_INVISIBLE, '').replace(IM_DIRECTION, '')).trim();
  let m = /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})/.exec(s);
  let y, mo, d;
  if (m) [y, mo, d] = [+m[1], +m[2], +m[3]];
  else if ((m = /^(\d{1,2})[-/](\d{1,2})[-/](\d{4})/.exec(s))) [d, mo, y] = [+m[1], +m[2], +m[3]];
  else return null;
  // A typed 31 February is no day at all.
  const t = new Date(Date.UTC(y, mo - 1, d));
  if (t.getUTCFullYear() !== y || t.getUTCMonth() !== mo - 1 || t.getUTCDate() !== d) return null;
  return String(y).padStart(4, '0') + '-' + String(mo).padStart(2, '0') + '-' + String(d).padStart(2, '0');
}

const IM_LATIN = {
  'ا': 'a', 'أ': 'a', 'إ': 'i', 'آ': 'a', 'ب': 'b', 'ت': 't', 'ث': 'th', 'ج': 'j', 'ح': 'h', 'خ': 'kh', 'د': 'd',
  'ذ': 'dh', 'ر': 'r', 'ز': 'z', 'س': 's', 'ش': 'sh', 'ص': 's', 'ض': 'd', 'ط': 't', 'ظ': 'z', 'ع': 'a', 'غ': 'gh',
  'ف': 'f', 'ق': 'q', 'ك': 'k', 'ل': 'l', 'م': 'm', 'ن': 'n', 'ه': 'h', 'ة': 'a', 'و': 'w', 'ؤ': 'w', 'ي': 'y',
  'ى': 'a', 'ئ': 'y', 'ء': '',
};

/**
 * An English name for a material typed only in Arabic, spelled letter by
 * letter (رخام → Rkham); a name that already has a Latin letter is kept.
 * @param {string} name @returns {string}
 */
function imLatinize(name) {
  const s = name === undefined || name === null ? '' : String(name);
  if (/[A-Za-z]/.test(s)) return s;
  let out = '';
  for (const ch of imDigits(s)) {
    if (/\s/.test(ch)) out += ' ';
    else if (/[0-9]/.test(ch)) out += ch;
    else if (Object.prototype.hasOwnProperty.call(IM_LATIN, ch)) out += IM_LATIN[ch];
  }
  out = out.replace(/\s+/g, ' ').trim().replace(/(^| )([a-z])/g, (_, b, c) => b + c.toUpperCase());
  return out === '' ? s : out;
}

function imStock() {
  const S = window.Brelvano && window.Brelvano.Stock;
  if (!S || typeof S.applyMovement !== 'function') throw new Error('stock-import: Brelvano.Stock is not loaded');
  return S;
}

function imXlsx() {
  const X = window.Brelvano && window.Brelvano.Xlsx;
  if (!X || typeof X.write !== 'function') throw new Error('stock-import: Brelvano.Xlsx is not loaded');
  return X;
}

// ---- template

const IM_TEXTS = {
  en: {
    slabs: 'Slabs', offcuts: 'Offcuts', help: 'Instructions', material: 'Black Galaxy granite',
    rack7: 'Rack 7', rack3: 'Rack 3',
    lines: [
      'Stock template instructions — Brelvano Pro',
      '',
      '1 · Do not rename the header row. Row 2 is an example — delete or replace it.',
      '2 · Only four columns are required: material · thickness_cm · length_cm · width_cm. The rest are optional: no qty = 1, no kind = Other, no location = blank.',
      '3 · Offcuts: same columns without qty (one offcut per row).',
      '4 · Sizes in centimetres. Thickness in centimetres (2, not 20).',
      '5 · price_basis: per_slab or per_m2.',
      '6 · has_defect: yes or no. purchase_date: an Excel date or YYYY-MM-DD text.',
      '7 · material: the material name. Existing names link automatically; new ones are offered for creation or mapping.',
      '8 · Nothing is written to stock before the preview screen and your approval.',
      '',
      'Allowed kind values:',
    ],
    kindHead: ['kind', 'Arabic', 'English'],
    existing: 'Existing materials:', matHead: ['Arabic', 'English', 'kind', 'Thickness'], none: '(none yet)',
  },
  ar: {
    slabs: 'الألواح', offcuts: 'البواقي', help: 'تعليمات', material: 'جرانيت أسود غالاكسي',
    rack7: 'حامل ٧', rack3: 'حامل ٣',
    lines: [
      'تعليمات نموذج المخزون — Brelvano Pro',
      '',
      '١ · لا تغيّر أسماء الأعمدة في الصف الأول. الصف الثاني مثال — احذفه أو استبدله.',
      '٢ · الإلزامي أربعة فقط: material · thickness_cm · length_cm · width_cm. الباقي اختياري: بلا qty = ١، بلا kind = «أخرى»، بلا location = فارغ.',
      '٣ · البواقي: نفس الأعمدة بلا qty (كل سطر باقٍ واحد).',
      '٤ · المقاسات بالسنتيمتر. السماكة بالسنتيمتر (2 لا 20).',
      '٥ · price_basis: per_slab (للوح) أو per_m2 (للمتر المربّع).',
      '٦ · has_defect: yes أو no. purchase_date: تاريخ إكسل أو نصّ YYYY-MM-DD.',
      '٧ · material: اسم المادة. إن كان موجوداً في القائمة أدناه يُربط به، وإلا يُعرض عليك إنشاؤه أو ربطه.',
      '٨ · لا يُكتب شيء في المخزون قبل شاشة المعاينة والموافقة.',
      '',
      'قيم kind المسموحة:',
    ],
    kindHead: ['kind', 'بالعربية', 'بالإنجليزية'],
    existing: 'المواد الموجودة سلفاً:', matHead: ['بالعربية', 'بالإنجليزية', 'kind', 'السماكة'], none: '(لا مواد بعد)',
  },
};

function imKinds(doc) {
  const list = doc && Array.isArray(doc.kinds) && doc.kinds.length ? doc.kinds : null;
  if (list) return list;
  const S = window.Brelvano && window.Brelvano.Stock;
  return S && S.DEFAULT_KINDS ? S.DEFAULT_KINDS : [];
}

/**
 * The .xlsx bytes of the three-sheet template: slabs and offcuts with one
 * example row each, and the instructions with the kinds and materials of
 * the document. `lang` "en" gives English, anything else Arabic.
 * @param {object} doc @param {string} lang @returns {Uint8Array}
 */
function imBuildTemplate(doc, lang) {
  const X = imXlsx();
  const t = lang === 'en' ? IM_TEXTS.en : IM_TEXTS.ar;
  const rtl = lang !== 'en';
  const firstKind = doc && Array.isArray(doc.kinds) && doc.kinds.length && doc.kinds[0] ? doc.kinds[0].id : 'granite';
  const help = t.lines.map((l) => (l === '' ? [] : [l]));
  help.push(t.kindHead);
  for (const k of imKinds(doc)) help.push([k.id, k.name_ar, k.name_en]);
  help.push([], [t.existing], t.matHead);
  const mats = (doc && Array.isArray(doc.materials) ? doc.materials : []).filter((m) => m && m.active !== false);
  for (const m of mats) help.push([m.name_ar, m.name_en, m.kind, m.default_thickness]);
  if (!mats.length) help.push([t.none]);
  return X.write([
    {
      name: t.slabs, rtl, widths: [24, 12, 12, 12, 12, 8, 14, 12, 14, 10, 12, 14, 24],
      rows: [COLS_SLAB.slice(), [t.material, firstKind, 2, 310, 170, 12, t.rack7, 'B-2291', null, 45, 'per_m2',
        '2026-09-01', '6291001234567', null]],
    },
    {
      name: t.offcuts, rtl, widths: [24, 12, 12, 12, 12, 14, 12, 14, 10, 12, 14, 10, 20, 24],
      rows: [COLS_OFF.slice(), [t.material, firstKind, 2, 162, 78, t.rack3, 'B-2291', null, null, null, null, 'no']],
    },
    { name: t.help, rtl, widths: [60, 20, 20, 12], rows: help },
  ]);
}

// ---- reading sheets

/** {field: column} of a header row by the aliases; a field keeps its first column. */
function imAliasMap(headerCells) {
  const map = {};
  const cells = Array.isArray(headerCells) ? headerCells : [];
  for (let i = 0; i < cells.length; i++) {
    const h = imNorm(cells[i]);
    if (!h) continue;
    const hit = IM_ALIASES.find(([, names]) => names.some((n) => imNorm(n) === h));
    if (hit && map[hit[0]] === undefined) map[hit[0]] = i;
  }
  return map;
}

/**
 * A column for each field that a free-layout header seems to name: the
 * aliases first, then hint words in the remaining header cells.
 * @param {any[]} headerCells @returns {Object<string, number>}
 */
function imGuessMapping(headerCells) {
  const map = imAliasMap(headerCells);
  const cells = Array.isArray(headerCells) ? headerCells : [];
  const used = new Set(Object.values(map));
  for (let i = 0; i < cells.length; i++) {
    const h = imNorm(cells[i]);
    if (!h || used.has(i)) continue;
    const words = h.split(/[^\p{L}\p{N}]+/u);
    const hit = IM_HINTS.find(([field, hints]) => map[field] === undefined && hints.some((w) =>
      (w.endsWith(' ') ? words.includes(imNorm(w)) : h.includes(imNorm(w)))));
    if (hit) {
      map[hit[0]] = i;
      used.add(i);
    }
  }
  return map;
}

function imSheetIndex(sheets, names, fallback) {
  const want = names.map(imNorm);
  const i = sheets.findIndex((s) => s && want.includes(imNorm(s.name)));
  if (i >= 0) return i;
  return fallback < sheets.length ? fallback : null;
}

/** The slabs and offcuts sheets by their names, else the first and second. */
function imTemplateSheets(sheets) {
  const list = Array.isArray(sheets) ? sheets : [];
  const slabs = imSheetIndex(list, IM_SLAB_SHEETS, 0);
  let offcuts = imSheetIndex(list, IM_OFF_SHEETS, 1);
  // One sheet read as both would enter every row twice.
  if (offcuts === slabs) offcuts = null;
  return { list, slabs, offcuts };
}

const imFilled = (row) => Array.isArray(row) && row.some((c) => !imBlank(c));

// Rows between two looks at the clock when a job runs in slices.
const IM_STEP = 200;

const imRowCount = (sheet) => (sheet && Array.isArray(sheet.rows) ? sheet.rows.length : 0);

/**
 * Parsed rows of one sheet under a mapping: {row, field…} for the sheet's
 * columns. Yields {done, total} now and then; `prog` counts across sheets.
 */
function* imRowsSteps(sheet, headerRow, map, cols, prog) {
  const rows = sheet && Array.isArray(sheet.rows) ? sheet.rows : [];
  const fields = cols.filter((f) => Number.isInteger(map[f]) && map[f] >= 0);
  const out = [];
  for (let r = headerRow + 1; r < rows.length; r++) {
    if (++prog.done % IM_STEP === 0) yield prog;
    if (!imFilled(rows[r])) continue;
    const rec = { row: r + 1 };
    for (const f of fields) {
      const v = rows[r][map[f]];
      // A date as the sheet shows it, whichever date system its workbook counts in.
      rec[f] = v === undefined ? null : f === 'purchase_date' && sheet.date1904 ? imXlsx().serial1900(v, sheet) : v;
    }
    out.push(rec);
  }
  return out;
}

const imMissing = (map, cols) => cols.filter((f) => !(Number.isInteger(map[f]) && map[f] >= 0));

/**
 * A workbook in the template's layout: headers in the first row.
 * @param {{name:string, rows:any[][]}[]} sheets
 */
function imParseWorkbook(sheets) {
  return bvRunSteps(imParseWorkbookSteps(sheets));
}

/** parseWorkbook as steps: yields {done, total} rows now and then. */
function* imParseWorkbookSteps(sheets) {
  const { list, slabs, offcuts } = imTemplateSheets(sheets);
  const headOf = (i) => (i === null || !list[i] || !Array.isArray(list[i].rows) ? [] : list[i].rows[0]);
  const mapS = imAliasMap(headOf(slabs));
  const mapO = imAliasMap(headOf(offcuts));
  const prog = { done: 0, total: imRowCount(list[slabs]) + imRowCount(list[offcuts]) };
  return {
    slabs: slabs === null ? [] : yield* imRowsSteps(list[slabs], 0, mapS, COLS_SLAB, prog),
    offcuts: offcuts === null ? [] : yield* imRowsSteps(list[offcuts], 0, mapO, COLS_OFF, prog),
    slabsMissingHeader: imMissing(mapS, COLS_SLAB),
    offcutsMissingHeader: imMissing(mapO, COLS_OFF),
  };
}

/** True when the slabs sheet's first row names the four required columns. */
function imLooksLikeTemplate(sheets) {
  const { list, slabs } = imTemplateSheets(sheets);
  if (slabs === null || !list[slabs] || !Array.isArray(list[slabs].rows)) return false;
  const map = imAliasMap(list[slabs].rows[0]);
  return REQ_SLAB.every((f) => map[f] !== undefined);
}

/**
 * A free-layout workbook through the user's mapping.
 * @param {{name:string, rows:any[][]}[]} sheets
 * @param {{slabsSheet:?number, offcutsSheet:?number, headerRow:number, mapSlabs:Object, mapOffcuts?:Object}} cfg
 */
function imParseWithMapping(sheets, cfg) {
  return bvRunSteps(imParseWithMappingSteps(sheets, cfg));
}

/** parseWithMapping as steps: yields {done, total} rows now and then. */
function* imParseWithMappingSteps(sheets, cfg) {
  const list = Array.isArray(sheets) ? sheets : [];
  const c = cfg || {};
  const head = Number.isInteger(c.headerRow) && c.headerRow > 0 ? c.headerRow : 0;
  const mapS = c.mapSlabs || {};
  const mapO = c.mapOffcuts || mapS;
  const sheetAt = (i) => (Number.isInteger(i) && i >= 0 && i < list.length ? list[i] : null);
  const s = sheetAt(c.slabsSheet);
  const o = sheetAt(c.offcutsSheet);
  const prog = { done: 0, total: imRowCount(s) + imRowCount(o) };
  return {
    slabs: s ? yield* imRowsSteps(s, head, mapS, COLS_SLAB, prog) : [],
    offcuts: o ? yield* imRowsSteps(o, head, mapO, COLS_OFF, prog) : [],
    slabsMissingHeader: imMissing(mapS, COLS_SLAB),
    offcutsMissingHeader: imMissing(mapO, COLS_OFF),
  };
}

// ---- analysis

const IM_BASES = ['per_slab', 'per_m2', 'perslab', 'perm2'];

/** The kind whose id or either name is the text, or null. */
function imKindOf(doc, v) {
  const t = imNorm(v);
  if (!t) return null;
  return imKinds(doc).find((k) => k && [k.id, k.name_ar, k.name_en].some((n) => imNorm(n) === t)) || null;
}

function imMaterialOf(doc, name) {
  const t = imNorm(name);
  if (!t) return null;
  return (doc.materials || []).find((m) => m &&
    [m.name_ar, m.name_en, ...(Array.isArray(m.aliases) ? m.aliases : [])].some((n) => imNorm(n) === t)) || null;
}

const imSameSize = (S, l, w, L, W) => S.fitsWithin(l, w, L, W) && S.fitsWithin(L, W, l, w);
const imPositive = (n) => typeof n === 'number' && n > 0;

/**
 * The look-ups of one analysis, each name or kind text found once: a big
 * file repeats a handful of materials over thousands of rows. The document's
 * lots and offcuts are grouped by material and thickness, in document order.
 */
function imLookups(doc) {
  const kinds = new Map();
  const mats = new Map();
  let groups = null;
  const group = (list, m) => {
    for (const x of Array.isArray(list) ? list : []) {
      if (!x) continue;
      const k = x.material_id + '\u0000' + x.thickness;
      if (!m.has(k)) m.set(k, []);
      m.get(k).push(x);
    }
    return m;
  };
  return {
    kindOf(v) {
      const t = imNorm(v);
      if (!kinds.has(t)) kinds.set(t, imKindOf(doc, t));
      return kinds.get(t);
    },
    materialOf(name) {
      const t = imNorm(name);
      if (!mats.has(t)) mats.set(t, imMaterialOf(doc, t));
      return mats.get(t);
    },
    /** Lots or offcuts ('lots', 'offcuts') of a material and thickness. */
    items(which, materialId, thickness) {
      if (!groups) groups = { lots: group(doc.lots, new Map()), offcuts: group(doc.offcuts, new Map()) };
      return groups[which].get(materialId + '\u0000' + thickness) || [];
    },
  };
}

/** One parsed row read, checked and turned into a preview row (before duplicates). */
function imRow(S, doc, p, kind, defKind, look) {
  const reasons = [];
  const warns = [];
  const cell = (f) => (p[f] === undefined ? null : p[f]);
  const req = kind === 'slab' ? REQ_SLAB : REQ_OFF;
  const missing = new Set(req.filter((f) => imBlank(cell(f))));
  for (const f of missing) reasons.push({ code: 'E_MISSING', col: f });

  const size = {};
  for (const f of ['thickness_cm', 'length_cm', 'width_cm']) {
    const n = imNum(cell(f));
    size[f] = imPositive(n) ? n : null;
    if (cell(f) !== null && !missing.has(f) && size[f] === null) reasons.push({ code: 'E_NUMBER', col: f });
  }
  let qty = 1;
  if (kind === 'slab' && !imBlank(cell('qty'))) {
    const n = imNum(cell('qty'));
    if (Number.isInteger(n) && n > 0) qty = n;
    else {
      qty = null;
      reasons.push({ code: 'E_NUMBER', col: 'qty' });
    }
  }
  let price = null;
  if (!imBlank(cell('price'))) {
    price = imNum(cell('price'));
    if (price === null) reasons.push({ code: 'E_NUMBER', col: 'price' });
  }
  const [thickness, length, width] = [size.thickness_cm, size.length_cm, size.width_cm];
  if (thickness !== null && thickness >= 10) warns.push({ code: 'W_THICK_MM' });
  if ((length !== null && length > 400) || (width !== null && width > 250))
    warns.push({ code: 'W_SIZE_MM', col: length !== null && length > 400 ? 'length_cm' : 'width_cm' });

  let kindId = null;
  const defaulted = imBlank(cell('kind'));
  if (defaulted) kindId = defKind;
  else {
    const k = look.kindOf(cell('kind'));
    if (k) kindId = k.id;
    else reasons.push({ code: 'E_KIND', col: 'kind', value: cell('kind') });
  }

  let basis = 'per_slab';
  if (!imBlank(cell('price_basis'))) {
    const b = imNorm(cell('price_basis')).replace(/\s/g, '');
    if (!IM_BASES.includes(b)) reasons.push({ code: 'E_BASIS', col: 'price_basis', value: cell('price_basis') });
    else if (b.includes('m2')) basis = 'per_m2';
  }

  const name = imText(cell('material'));
  const mat = look.materialOf(name);
  const data = {
    material_name: name, material_id: mat ? mat.id : null, kind: kindId, thickness, length, width, qty,
    location: imText(cell('location')), block_ref: imText(cell('block_ref')), supplier: imText(cell('supplier')),
    purchase_price: price, price_basis: basis, purchase_date: imDate(cell('purchase_date')),
    notes: imText(cell('notes')), barcode: imText(cell('barcode')),
  };
  if (kind === 'offcut') {
    data.has_defect = imTruthy(cell('has_defect'));
    data.defect_note = imText(cell('defect_note'));
  }
  return { out: { row: p.row, kind, status: 'ready', reasons, warns, dup: null, data }, mat, defaulted };
}

/**
 * The file's slab sizes by normalised material name and thickness, each size
 * once: what an offcut of the same file must fit within.
 */
function imFileSlabSizes() {
  const by = new Map();
  return {
    add(d) {
      if (!(imPositive(d.length) && imPositive(d.width))) return;
      const k = imNorm(d.material_name) + '\u0000' + d.thickness;
      if (!by.has(k)) by.set(k, new Map());
      by.get(k).set(d.length + 'x' + d.width, [d.length, d.width]);
    },
    of: (name, thickness) => [...(by.get(imNorm(name) + '\u0000' + thickness) || new Map()).values()],
  };
}

/** Slabs that an offcut of this material and thickness must fit: stock lots and the file's slab rows. */
function imComparable(look, mat, name, thickness, fileSizes) {
  const sizes = [];
  if (mat) for (const l of look.items('lots', mat.id, thickness)) sizes.push([l.length, l.width]);
  for (const sz of fileSizes.of(name, thickness)) sizes.push(sz);
  return sizes;
}

/** The code of the stock item a clean row repeats, or null. */
function imStockDup(S, look, r) {
  const d = r.data;
  const loc = imNorm(d.location);
  const like = (x) => x && x.material_id === d.material_id && x.thickness === d.thickness &&
    imSameSize(S, d.length, d.width, x.length, x.width) && imNorm(x.location) === loc;
  const hit = r.kind === 'offcut'
    ? look.items('offcuts', d.material_id, d.thickness).find((o) => like(o) && !o.voided && o.status === 'available')
    : look.items('lots', d.material_id, d.thickness).find((l) => like(l) && l.active !== false);
  return hit ? hit.code : null;
}

function imFileKey(r) {
  const d = r.data;
  return JSON.stringify([r.kind, d.kind, imNorm(d.material_name), d.thickness, Math.min(d.length, d.width),
    Math.max(d.length, d.width), d.qty, imNorm(d.location), imNorm(d.block_ref), imNorm(d.supplier), d.purchase_price]);
}

/**
 * The preview of parsed rows: every row with its status, reasons, warnings
 * and possible duplicate, the counts and the names that match no material.
 * Odd cells never throw; each becomes a reason or a warning on its row.
 * @param {object} doc @param {object} parsed @param {{kind?:string}} [defaults]
 */
function imAnalyze(doc, parsed, defaults) {
  return bvRunSteps(imAnalyzeSteps(doc, parsed, defaults));
}

/** analyze as steps: yields {done, total} rows now and then; writes nothing. */
function* imAnalyzeSteps(doc, parsed, defaults) {
  const S = imStock();
  const p = parsed || {};
  const look = imLookups(doc);
  const fileSizes = imFileSlabSizes();
  const count = (l) => (Array.isArray(l) ? l.length : 0);
  const prog = { done: 0, total: 2 * (count(p.slabs) + count(p.offcuts)) };
  const defFound = imKindOf(doc, defaults && defaults.kind);
  const defKind = defFound ? defFound.id : 'other';
  const newMaterials = [];
  const byName = new Map();
  const slabs = [];
  const offcuts = [];
  for (const [kind, list, rows] of [['slab', slabs, p.slabs], ['offcut', offcuts, p.offcuts]]) {
    for (const src of Array.isArray(rows) ? rows : []) {
      if (++prog.done % IM_STEP === 0) yield prog;
      const { out: r, mat, defaulted } = imRow(S, doc, src || {}, kind, defKind, look);
      const d = r.data;
      if (kind === 'slab') fileSizes.add(d);
      if (kind === 'offcut' && imPositive(d.length) && imPositive(d.width)) {
        if (!S.offcutMeetsMinimum(doc, d.length, d.width)) r.reasons.push({ code: 'E_BELOW_MIN' });
        if (imPositive(d.thickness)) {
          const sizes = imComparable(look, mat, d.material_name, d.thickness, fileSizes);
          if (sizes.length && !sizes.some(([L, W]) => S.fitsWithin(d.length, d.width, L, W)))
            r.reasons.push({ code: 'E_TOO_BIG', value: d.length + 'x' + d.width });
        }
      }
      if (mat && !defaulted && d.kind && mat.kind !== d.kind) r.warns.push({ code: 'W_KIND_MISMATCH', value: mat.kind });
      if (!mat && defaulted) r.warns.push({ code: 'W_KIND_DEFAULT', value: defKind });
      if (r.reasons.length) r.status = 'reject';
      else if (!mat) {
        r.status = 'warn';
        r.warns.push({ code: 'W_NEW_MATERIAL', value: d.material_name });
        const key = imNorm(d.material_name);
        let nm = byName.get(key);
        if (!nm) {
          nm = { name: d.material_name, kind: d.kind, thickness: d.thickness, rows: [], key };
          byName.set(key, nm);
          newMaterials.push(nm);
        }
        nm.rows.push(r.row);
      } else {
        r.dup = imStockDup(S, look, r);
        if (r.dup) r.status = 'dup';
      }
      list.push(r);
    }
  }
  const seen = new Map();
  for (const r of [...slabs, ...offcuts]) {
    if (++prog.done % IM_STEP === 0) yield prog;
    if (r.status === 'reject') continue;
    const key = imFileKey(r);
    if (seen.has(key)) {
      r.dupRow = seen.get(key);
      r.status = 'dup';
    } else seen.set(key, r.row);
  }
  const summary = { ready: 0, warn: 0, reject: 0, dup: 0, total: 0 };
  for (const r of [...slabs, ...offcuts]) {
    summary[r.status]++;
    summary.total++;
  }
  const slabsMissingHeader = Array.isArray(p.slabsMissingHeader) ? p.slabsMissingHeader.slice() : [];
  return {
    slabs, offcuts, summary, newMaterials, slabsMissingHeader,
    offcutsMissingHeader: Array.isArray(p.offcutsMissingHeader) ? p.offcutsMissingHeader.slice() : [],
    headerOk: !REQ_SLAB.some((f) => slabsMissingHeader.includes(f)),
  };
}

// ---- writing the batch

/**
 * The key of a preview row: "s2" for slab row 2, "o2" for offcut row 2.
 * @param {{kind:string, row:number}} r @returns {string}
 */
function imRowKey(r) {
  return (r && r.kind === 'offcut' ? 'o' : 's') + (r ? r.row : '');
}

/**
 * Reads the user's decisions for rows, by key, or by a bare row number
 * where only one of the two sheets has that row.
 */
function imDecider(analysis, decisions) {
  const dec = decisions || {};
  const count = new Map();
  for (const r of [...(analysis.slabs || []), ...(analysis.offcuts || [])]) count.set(r.row, (count.get(r.row) || 0) + 1);
  const bare = (r) => count.get(r.row) === 1;
  const dups = dec.dups || {};
  const skip = new Set(Array.isArray(dec.skipRows) ? dec.skipRows.map(String) : []);
  const mats = dec.materials || {};
  return {
    dup(r) {
      const own = dups[imRowKey(r)];
      const v = own !== undefined ? own : bare(r) ? dups[String(r.row)] : undefined;
      return v === undefined || v === null || v === '' ? 'skip' : String(v);
    },
    skipped: (r) => skip.has(imRowKey(r)) || (bare(r) && skip.has(String(r.row))),
    material(key) {
      if (Object.prototype.hasOwnProperty.call(mats, key)) return mats[key];
      const k = Object.keys(mats).find((x) => imNorm(x) === key);
      return k === undefined ? undefined : mats[k];
    },
  };
}

const IM_BATCH_KEYS = ['materials', 'lots', 'offcuts', 'movements', 'counters', 'meta'];

// Items of a list copied between two yields of the batch's steps.
const IM_COPY_RUN = 2048;

/** A deep copy of a list, as steps: a run of items at a time. */
function* imCopySteps(S, v) {
  const copy = [];
  for (let i = 0; i < v.length; i += IM_COPY_RUN) {
    for (const x of S.clone(v.slice(i, i + IM_COPY_RUN))) copy.push(x);
    yield;
  }
  return copy;
}

/**
 * A copy of the members a batch writes, as steps: a long list is copied a
 * run of items at a time. The function returned puts them back.
 */
function* imSnapshotSteps(S, doc) {
  const snap = {};
  for (const k of IM_BATCH_KEYS) {
    const v = Object.prototype.hasOwnProperty.call(doc, k) ? doc[k] : undefined;
    if (!Array.isArray(v) || v.length <= IM_COPY_RUN) {
      snap[k] = v === undefined ? undefined : S.clone(v);
      continue;
    }
    snap[k] = yield* imCopySteps(S, v);
  }
  return () => {
    for (const k of IM_BATCH_KEYS) {
      if (snap[k] === undefined) delete doc[k];
      else doc[k] = snap[k];
    }
  };
}

/**
 * Writes the rows the user approved as one IMP- batch. A row the stock core
 * refuses is listed in `skipped` and the batch goes on; a mapping to a
 * material that does not exist refuses the whole batch.
 * @param {object} doc @param {object} analysis @param {object} decisions
 * @param {{file?:string, actor?:string, now?:any}} ctx
 */
function imApply(doc, analysis, decisions, ctx) {
  return bvRunSteps(imApplySteps(doc, analysis, decisions, ctx));
}

/**
 * apply as steps: yields {done, total} rows now and then. Stopped before its
 * end (a throw, or the caller ending it), it puts the batch's members back
 * as they were: the batch is written whole or not at all. With
 * `ctx.restored` the caller puts the document back itself.
 */
function* imApplySteps(doc, analysis, decisions, ctx) {
  const S = imStock();
  const a = analysis || {};
  const c = ctx || {};
  // Nothing is changed before the copy is whole, so a stop while it is taken
  // has nothing to put back. A caller that puts the whole document back on a
  // stop itself (`restored`) needs no second copy of a long file.
  const restore = c.restored ? () => {} : yield* imSnapshotSteps(S, doc);
  let whole = false;
  try {
    const out = yield* imApplyRows(S, doc, a, decisions, c);
    whole = true;
    return out;
  } finally {
    if (!whole) restore();
  }
}

/** The rows of one batch written, in the order the preview lists them. */
function* imApplyRows(S, doc, a, decisions, c) {
  const importId = S.nextCode(doc, 'import');
  const file = imText(c.file);
  const entryCtx = { as_import: true, approval_id: importId, reason: file ? importId + ' ' + file : importId, actor: c.actor, now: c.now };
  const decide = imDecider(a, decisions);
  const created = { materials: [], lots: [], offcuts: [] };
  const merged = [];
  const movements = [];
  const skipped = [];
  const skippedDup = [];
  const matFor = new Map();
  const mergedSeen = new Set();
  const listMerged = (code) => {
    if (!mergedSeen.has(code)) merged.push(code);
    mergedSeen.add(code);
  };
  const lastRow = () => doc.movements[doc.movements.length - 1];

  const materialOf = (r) => {
    const d = r.data;
    if (d.material_id) return d.material_id;
    const key = imNorm(d.material_name);
    if (matFor.has(key)) return matFor.get(key);
    const choice = decide.material(key);
    let id;
    if (choice !== undefined && choice !== null && choice !== '' && choice !== 'create') {
      const m = S.findMaterial(doc, String(choice));
      if (!m) throw S.fail('E_MAP_MATERIAL', String(choice));
      // The shop's own name for it links by itself next time.
      const known = [m.name_ar, m.name_en, ...(m.aliases || [])].some((n) => imNorm(n) === key);
      if (!known) S.updateMaterial(doc, m.id, { aliases: [...(m.aliases || []), d.material_name] });
      id = m.id;
    } else {
      const m = S.addMaterial(doc, {
        name_ar: d.material_name, name_en: imLatinize(d.material_name), kind: d.kind,
        default_thickness: imPositive(d.thickness) ? d.thickness : 2, import_id: importId,
      });
      created.materials.push(m.id);
      id = m.id;
    }
    matFor.set(key, id);
    return id;
  };

  const all = [...(a.slabs || []), ...(a.offcuts || [])];
  const prog = { done: 0, total: all.length };
  for (const r of all) {
    if (++prog.done % IM_STEP === 0) yield prog;
    if (!r || r.status === 'reject' || decide.skipped(r)) continue;
    const choice = decide.dup(r);
    const ref = { row: r.row, kind: r.kind, key: imRowKey(r) };
    if (r.dupRow !== undefined && r.dupRow !== null && choice === 'skip') {
      skippedDup.push(Object.assign(ref, { dupRow: r.dupRow }));
      continue;
    }
    const d = r.data;
    try {
      const materialId = materialOf(r);
      if (r.dup && choice === 'skip') {
        listMerged(r.dup);
        continue;
      }
      if (r.kind === 'slab' && r.dup && choice === 'merge') {
        movements.push(S.applyMovement(doc, { type: 'import', item_type: 'lot', item_code: r.dup, qty: d.qty,
          reason: entryCtx.reason, approval_id: importId, actor: c.actor, now: c.now }));
        listMerged(r.dup);
        continue;
      }
      if (r.kind === 'slab') {
        const lot = S.addLot(doc, {
          material_id: materialId, thickness: d.thickness, length: d.length, width: d.width, qty_total: d.qty,
          location: d.location, block_ref: d.block_ref, supplier: d.supplier, purchase_price: d.purchase_price,
          price_basis: d.price_basis, purchase_date: d.purchase_date, barcode: d.barcode, notes: d.notes,
          import_id: importId,
        }, entryCtx);
        created.lots.push(lot.code);
      } else {
        const off = S.addOffcut(doc, {
          material_id: materialId, thickness: d.thickness, length: d.length, width: d.width, location: d.location,
          block_ref: d.block_ref, has_defect: d.has_defect === true, defect_note: d.defect_note, notes: d.notes,
          barcode: d.barcode, import_id: importId,
        }, entryCtx);
        created.offcuts.push(off.code);
      }
      movements.push(lastRow());
    } catch (e) {
      if (e && e.code === 'E_MAP_MATERIAL') throw e;
      skipped.push(Object.assign(ref, { code: (e && e.code) || 'E_ROW' }));
    }
  }
  if (!doc.meta || typeof doc.meta !== 'object') doc.meta = {};
  // The batch's own record keeps a copy of what it created: for a long
  // batch, a copy as long as the batch.
  const kept = {};
  for (const k of Object.keys(created)) kept[k] = yield* imCopySteps(S, created[k]);
  doc.meta.last_import = {
    id: importId, at: S.isoOf(c.now), file, created: kept, merged: merged.slice(),
    movements: movements.map((m) => m.id),
  };
  return { import_id: importId, created, merged, movements, skipped, skippedDup };
}

/**
 * Takes a whole batch back: minus its slabs, its offcuts scrapped, what it
 * created made inactive. Refused before anything is written when a later
 * row touched one of its items, so nothing built on the import is undone
 * under it. The import number is not given back.
 * @param {object} doc @param {string} importId @param {{reason?:string, actor?:string, now?:any}} ctx
 * @returns {object[]} the movements written
 */
function imUndoImport(doc, importId, ctx) {
  return bvRunSteps(imUndoImportSteps(doc, importId, ctx));
}

// Ledger rows looked at between two yields of the undo's scans.
const IM_SCAN_RUN = 4096;

/**
 * undo as steps: yields {done, total} now and then. Stopped before its end
 * (a throw, or the caller ending it), it puts the batch's members back as
 * they were: the undo is written whole or not at all. With `ctx.restored`
 * the caller puts the document back itself.
 */
function* imUndoImportSteps(doc, importId, ctx) {
  const S = imStock();
  const c = ctx || {};
  const rows = doc.movements || [];
  // The scan counts one per row; the write, one per row of the batch, at most as many again.
  const prog = { done: 0, total: 2 * rows.length };
  const itemKey = (r) => r.item_type + ' ' + r.item_code;
  const mine = [];
  const items = new Set();
  for (let i = 0; i < rows.length; i++) {
    if (++prog.done % IM_SCAN_RUN === 0) yield prog;
    const r = rows[i];
    if (r && r.type === 'import' && r.approval_id === importId) {
      mine.push(i);
      items.add(itemKey(r));
    }
  }
  if (!mine.length) throw S.fail('E_IMPORT_NOT_FOUND', importId);
  prog.total = rows.length + mine.length;
  const touched = [];
  const seen = new Set();
  for (let i = mine[mine.length - 1] + 1; i < rows.length; i++) {
    if ((i & (IM_SCAN_RUN - 1)) === 0) yield prog;
    const r = rows[i];
    if (r && items.has(itemKey(r)) && !seen.has(r.item_code)) {
      seen.add(r.item_code);
      touched.push(r.item_code);
    }
  }
  if (touched.length) throw S.fail('E_UNDO_BLOCKED', touched.join(','));

  // Nothing is changed before the copy is whole, so a stop while it is taken
  // has nothing to put back. A caller that puts the whole document back on a
  // stop itself (`restored`) needs no second copy of a long file.
  const restore = c.restored ? () => {} : yield* imSnapshotSteps(S, doc);
  let whole = false;
  try {
    const base = { reason: (imText(c.reason) || 'undo') + ' ' + importId, approval_id: importId + '-UNDO', actor: c.actor, now: c.now };
    const written = [];
    for (let j = mine.length - 1; j >= 0; j--) {
      if (++prog.done % IM_STEP === 0) yield prog;
      const r = rows[mine[j]];
      if (r.item_type === 'lot') {
        written.push(S.applyMovement(doc, Object.assign({ type: 'adjust', item_type: 'lot', item_code: r.item_code, qty: -r.qty }, base)));
        const lot = S.findLot(doc, r.item_code);
        if (lot.import_id === importId && lot.qty_total === 0 && lot.active !== false) S.updateLotMeta(doc, lot.code, { active: false });
      } else {
        written.push(S.applyMovement(doc, Object.assign({ type: 'adjust', item_type: 'offcut', item_code: r.item_code, qty: 0,
          target_status: 'scrapped' }, base)));
      }
    }
    // The materials that still hold stock, in one pass over the lots and the offcuts.
    const held = new Set();
    for (const l of doc.lots || []) if (l && l.active !== false) held.add(l.material_id);
    yield prog;
    for (const o of doc.offcuts || []) if (o && o.status !== 'scrapped') held.add(o.material_id);
    yield prog;
    for (const m of doc.materials || []) {
      if (!m || m.import_id !== importId || m.active === false) continue;
      if (!held.has(m.id)) S.updateMaterial(doc, m.id, { active: false });
    }
    if (doc.meta && doc.meta.last_import && doc.meta.last_import.id === importId) doc.meta.last_import.undone = true;
    whole = true;
    return written;
  } finally {
    if (!whole) restore();
  }
}

const IM_NS = (window.Brelvano = window.Brelvano || {});
IM_NS.StockImport = {
  MARK: IM_MARK, COLS_SLAB, COLS_OFF, REQ_SLAB, REQ_OFF,
  buildTemplate: imBuildTemplate, parseWorkbook: imParseWorkbook, looksLikeTemplate: imLooksLikeTemplate,
  guessMapping: imGuessMapping, parseWithMapping: imParseWithMapping, analyze: imAnalyze, apply: imApply,
  // The same four as step generators, for a page that runs them in slices.
  parseWorkbookSteps: imParseWorkbookSteps, parseWithMappingSteps: imParseWithMappingSteps, analyzeSteps: imAnalyzeSteps,
  applySteps: imApplySteps,
  undoImport: imUndoImport, undoImportSteps: imUndoImportSteps, rowKey: imRowKey, latinize: imLatinize,
};
}
