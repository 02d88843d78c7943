// DXF and cut list CSV export. The core writes both texts from the result's
// slabs; this side gathers the words of the interface language, names the
// file after the project and saves it through the one file-saving road.

function exResult() {
  return typeof RESULT !== 'undefined' && RESULT && !RESULT.error && Array.isArray(RESULT.layouts) ? RESULT : null;
}

// The project part of an export's file name: its name made safe and "-", or nothing.
function exNamePart() {
  const name = String(S.project == null ? '' : S.project);
  return name !== '' ? fileSafe(name) + '-' : '';
}

function exMin(key) {
  return num(calcMinOff(key));
}

/**
 * The DXF file of the current result, or null without a result or slabs:
 * ASCII, or in code page 1256 when a text is Arabic.
 * @returns {Uint8Array|null}
 */
function buildDxf() {
  const res = exResult();
  if (!res || !res.layouts.length) return null;
  const dxf = bvCoreBytes('buildDxf', {
    layouts: res.layouts,
    mm: S.settings.unit === 'مم',
    minL: exMin('minOffcutL'),
    minW: exMin('minOffcutW'),
    slabText: T('dxfSlab'),
  });
  return dxf.value === null ? null : dxf.bytes;
}

/** @returns {string} the cut list of the current result as CSV text (with its byte order mark) */
function buildCsv() {
  const res = exResult();
  const head = ['csvSlabNo', 'csvSlabType', 'csvSlabIdx', 'csvPart', 'pieceNote', 'length', 'width', 'csvX', 'csvY', 'csvRot', 'vein'];
  return bvCore('buildCsv', { layouts: res ? res.layouts : [], head: head.map((k) => T(k)), yes: T('csvYes'), no: T('csvNo') });
}

/**
 * One spreadsheet cell that is never read as a formula, quoted.
 * @param {any} v @returns {string}
 */
function csvCell(v) {
  return bvCore('csvCell', { v: v === undefined ? null : v });
}

// "Saved" for a save that really happened; a browser download counts once started.
function exSave(name, data, mime) {
  const said = () => sayFlash(T('saved'));
  const got = download(name, data, mime, said);
  if (got === true) said();
}

/** Saves the cutting plans as DXF; without a result says so and writes nothing. */
function exportDxf() {
  const dxf = buildDxf();
  if (dxf == null) {
    say(TC('needRunDxf'));
    return;
  }
  exSave(exNamePart() + T('fileDxf') + '.dxf', dxf, 'application/dxf');
}

/** Saves the cut list as CSV for a spreadsheet. */
function exportCsv() {
  if (!exResult()) return;
  exSave(exNamePart() + T('fileCut') + '.csv', buildCsv(), 'text/csv');
}
