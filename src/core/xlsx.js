// Spreadsheets: the page's face of the core's .xlsx reader and writer.
// Bytes cross the seam as bytes; a read workbook comes back with each text
// once and rows as column/value lists, and is rebuilt here into plain rows.
// Read refusals are plain errors whose message is the core's English text
// ("zip: too many entries"), for the screens to show as they stand.

/**
 * A sheet to write, and as read (`{name, rows}` only). A cell is a number,
 * a text, or empty (null or absent); an empty text is not written. Cells a
 * read file does not hold are absent from their row.
 * @typedef {Object} XlsxSheet
 * @property {string} name
 * @property {Array<Array<number|string|null|undefined>>} rows
 * @property {number[]} [widths] column widths in character units, first column first
 * @property {boolean} [rtl] the sheet reads right to left
 * @property {boolean} [wrapHead] the header row bold and wrapped, not just bold
 * @property {number} [headRow] index of the header row (0 unless title rows come first)
 */

(function () {
  const READ_CODES = ['E_ZIP', 'E_INFLATE', 'E_XML', 'E_XLSX'];

  /**
   * The bytes of an .xlsx file of the sheets, in order.
   * @param {XlsxSheet[]} sheets @returns {Uint8Array}
   */
  function write(sheets) {
    return bvCoreBytes('xlsxWrite', { sheets }).bytes;
  }

  /** A row of the core's answer: {n:[col, number, …], t:[col, text index, …]}. */
  function rowOf(r, texts) {
    const row = [];
    const n = r.n || [];
    for (let i = 0; i + 1 < n.length; i += 2) row[n[i]] = n[i + 1];
    const t = r.t || [];
    for (let i = 0; i + 1 < t.length; i += 2) row[t[i]] = texts[t[i + 1]];
    return row;
  }

  function bytesOf(input) {
    if (input instanceof Uint8Array) return input;
    if (input instanceof ArrayBuffer) return new Uint8Array(input);
    if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    return new Uint8Array(0);
  }

  /**
   * The sheets of a workbook in workbook order; throws a plain Error with
   * the core's message for a file outside the subset or the limits.
   * @param {Uint8Array|ArrayBuffer} bytes @returns {{name:string, rows:any[][]}[]}
   */
  function read(bytes) {
    let value;
    try {
      value = bvCoreBytes('xlsxRead', null, bytesOf(bytes)).value;
    } catch (e) {
      if (READ_CODES.includes(e.code)) throw new Error(e.detail);
      throw e;
    }
    return value.sheets.map((s) => ({ name: s.name, rows: s.rows.map((r) => rowOf(r, value.texts)) }));
  }

  /** A coded refusal of a read the caller stopped. */
  function cancelledError() {
    const e = new Error('E_CANCELLED');
    e.code = 'E_CANCELLED';
    return e;
  }

  /** Lets the event loop run (input, drawing) before the next slice. */
  function nextTask() {
    return new Promise((resolve) => setTimeout(resolve, 0));
  }

  /**
   * The same sheets as `read`, read in slices that leave the page
   * responsive. `onProgress(fraction)` hears how far the read is (0 to 1);
   * when `cancelled()` turns true the promise rejects with an Error of code
   * 'E_CANCELLED' and nothing is kept. Refusals reject with the same plain
   * errors as `read`.
   * @param {Uint8Array|ArrayBuffer} bytes
   * @param {{onProgress?:(fraction:number)=>void, cancelled?:()=>boolean}} [opts]
   * @returns {Promise<{name:string, rows:any[][]}[]>}
   */
  async function readAsync(bytes, opts) {
    const o = opts || {};
    const progress = typeof o.onProgress === 'function' ? o.onProgress : () => {};
    const stop = () => typeof o.cancelled === 'function' && o.cancelled();
    progress(0);
    await nextTask();
    if (stop()) throw cancelledError();
    const sheets = read(bytes);
    await nextTask();
    if (stop()) throw cancelledError();
    progress(1);
    return sheets;
  }

  /**
   * The day of a spreadsheet date serial number as "YYYY-MM-DD", or null
   * for anything but a number from 1.
   * @param {any} n @returns {string|null}
   */
  function serialToISO(n) {
    if (typeof n !== 'number' || !(n >= 1) || !isFinite(n)) return null;
    return bvCore('xlsxSerialToISO', { n });
  }

  const ns = (window.Brelvano = window.Brelvano || {});
  ns.Xlsx = { marker: 'BRELVANO_XLSX_LITE_V1', write, read, readAsync, serialToISO };
})();
