// Spreadsheets: the page's face of the core's .xlsx reader and writer.
// Bytes cross the seam as bytes. A workbook is read in the core behind a
// handle; its texts (each once) and its rows come back as compact bytes in
// ranges, and are rebuilt here into plain rows. `readAsync` does the same in
// slices, yielding to the event loop between them.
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

  function bytesOf(input) {
    if (input instanceof Uint8Array) return input;
    if (input instanceof ArrayBuffer) return new Uint8Array(input);
    if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    return new Uint8Array(0);
  }

  // A leading U+FEFF is a text's own character here, not a byte order mark.
  const UTF8 = new TextDecoder('utf-8', { ignoreBOM: true });

  // A plain ASCII run shorter than this stays in the run around it.
  const ASCII_RUN = 64;

  /**
   * Texts of the core's answer: count, UTF-16 length of each, UTF-8 length
   * of each, then all as UTF-8. Decoded in runs: long runs of plain ASCII
   * texts on their own, so that their texts are one-byte strings (slicing a
   * string that holds any wider character is several times slower).
   */
  function textsOf(bytes, out) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const n = view.getUint32(0, true);
    const len16 = (i) => view.getUint32(4 + 4 * i, true);
    const len8 = (i) => view.getUint32(4 + 4 * n + 4 * i, true);
    let k = 0;
    let at = 4 + 8 * n;
    while (k < n) {
      // The run from k: plain ASCII texts, or, from the first other one on,
      // anything up to the next long enough ASCII run.
      let e = k;
      let b = at;
      let mixed = false;
      let streak = 0;
      let streakFrom = k;
      let streakAt = at;
      for (; e < n; e++) {
        const l8 = len8(e);
        if (len16(e) === l8) {
          if (streak++ === 0) {
            streakFrom = e;
            streakAt = b;
          }
          if (mixed && streak >= ASCII_RUN) {
            e = streakFrom;
            b = streakAt;
            break;
          }
        } else {
          if (!mixed && e - k >= ASCII_RUN) break;
          mixed = true;
          streak = 0;
        }
        b += l8;
      }
      const all = UTF8.decode(bytes.subarray(at, b));
      let c = 0;
      for (let i = k; i < e; i++) {
        const len = len16(i);
        out.push(all.slice(c, c + len));
        c += len;
      }
      k = e;
      at = b;
    }
  }

  // The cell count of a row that the answer's list text holds.
  const LISTED = 0xffffffff;

  /** The rows of the list text at `at` of the answer, `length` bytes long. */
  function listsOf(bytes, at, length) {
    return length ? JSON.parse(UTF8.decode(bytes.subarray(at, at + length))) : [];
  }

  /**
   * Rows of the core's answer (read before the next core call): counts and
   * the length of the list text, the value of each cell, the cell count of
   * each row, and of each cell its column times two, plus one for a text
   * (the value is then its index); then the list text, JSON of the rows of
   * whole numbers, which JSON.parse builds where they last when the text is
   * long (a wide sheet's millions of numbers, built one by one, would be
   * copied again and again by the collector while the read goes on).
   */
  function rowsOf(answer, texts, out) {
    // Read where the answer lies in core memory when its numbers are aligned there.
    const bytes = answer.byteOffset % 8 ? answer.slice() : answer;
    const buf = bytes.buffer;
    const base = bytes.byteOffset;
    const head = new Uint32Array(buf, base, 3);
    const rows = head[0];
    const cells = head[1];
    const values = new Float64Array(buf, base + 16, cells);
    const lens = new Uint32Array(buf, base + 16 + 8 * cells, rows);
    const cols = new Uint32Array(buf, base + 16 + 8 * cells + 4 * rows, cells);
    const lists = listsOf(bytes, 16 + 12 * cells + 4 * rows, head[2]);
    let listed = 0;
    const at = (i) => (cols[i] & 1 ? texts[values[i]] : values[i]);
    let k = 0;
    for (let r = 0; r < rows; r++) {
      const n = lens[r];
      if (n === LISTED) {
        out.push(lists[listed++]);
        continue;
      }
      // A row's list takes room for its width at once when it is about as
      // wide as its cells: no growing, and no room to spare for 200,000 rows.
      const width = n ? (cols[k + n - 1] >> 1) + 1 : 0;
      // Narrow rows without gaps, the most common, as literal lists: the
      // engine makes those fastest.
      if (width === n && n <= 4) {
        out.push(n === 2 ? [at(k), at(k + 1)] : n === 1 ? [at(k)] : n === 3 ? [at(k), at(k + 1), at(k + 2)] : n === 4 ? [at(k), at(k + 1), at(k + 2), at(k + 3)] : []);
        k += n;
        continue;
      }
      const row = width <= 2 * n + 8 ? new Array(width) : [];
      for (const end = k + n; k < end; k++) {
        const c = cols[k];
        if (c & 1) row[c >> 1] = texts[values[k]];
        else row[c >> 1] = values[k];
      }
      out.push(row);
    }
  }

  /**
   * A sheet as read: its name and rows, and `date1904` true in a workbook
   * whose date serials count from 1904-01-01 (see `serial1900`).
   */
  function sheetOf(st, name, rows) {
    return st.date1904 ? { name, rows, date1904: true } : { name, rows };
  }

  /** The core's refusals of a file as plain errors with its English message. */
  function plain(e) {
    return READ_CODES.includes(e.code) ? new Error(e.detail) : e;
  }

  /**
   * A workbook opened in the core: the calls that read it, and `close`.
   * From `bytes` it is read at once while it opens (no copy of the file is
   * kept); from `held` (bvCoreHeldAsync) a step at a time.
   */
  function openBook(bytes, held) {
    let id;
    try {
      id = (held ? held.call('xlsxOpen', { held: true }) : bvCoreBytes('xlsxOpen', { whole: true }, bytesOf(bytes))).value.id;
    } catch (e) {
      throw plain(e);
    }
    const gen = bvCoreGen();
    return {
      // The next step: all the rest, or about `ms` milliseconds of it.
      step(ms) {
        try {
          return held ? held.call('xlsxStep', { id, ms }).value : bvCore('xlsxStep', { id });
        } catch (e) {
          throw plain(e);
        }
      },
      // Texts or rows from `from` to `to`, or as many as keep within `most`
      // (bytes of texts, cells of rows), appended to `out`.
      texts(from, to, out, most) {
        bvCoreBytes('xlsxTexts', most ? { id, from, to, most } : { id, from, to }, null, (view) => textsOf(view, out));
      },
      rows(sheet, from, to, texts, out, most) {
        bvCoreBytes('xlsxRows', most ? { id, sheet, from, to, most } : { id, sheet, from, to }, null, (view) => rowsOf(view, texts, out));
      },
      // A core that failed and was made anew holds nothing of this workbook.
      close() {
        if (gen === bvCoreGen()) bvCore('xlsxClose', { id });
      },
    };
  }

  /**
   * The sheets of a workbook in workbook order; throws a plain Error with
   * the core's message for a file outside the subset or the limits. Sheets
   * that name the same part share one list of its rows.
   * @param {Uint8Array|ArrayBuffer} bytes @returns {{name:string, rows:any[][], date1904?:boolean}[]}
   */
  function read(bytes) {
    const book = openBook(bytes);
    try {
      let st;
      do st = book.step(0);
      while (!st.done);
      const texts = [];
      book.texts(0, st.texts, texts);
      const sheets = [];
      st.sheets.forEach((s, i) => {
        const rows = s.same === undefined ? [] : sheets[s.same].rows;
        if (s.same === undefined) book.rows(i, 0, s.rows, texts, rows);
        sheets.push(sheetOf(st, s.name, rows));
      });
      return sheets;
    } finally {
      book.close();
    }
  }

  // Each slice keeps to the page's slice budget: a reading step keeps to it
  // in the core; the size of a fetch follows the time the last one took.
  // Bytes of the file written into core memory in one piece.
  const FILL_BYTES = 1 << 18;
  // The most one fetch takes, however fast the last was: bytes of texts,
  // cells of rows. A fetch of millions of values is one task the page
  // cannot break, and the collection of its garbage another; a million
  // one-letter texts cost by their count, not their bytes, so a fetch of
  // them that seemed quick may take far longer than its budget.
  const TEXTS_MOST = 1 << 20;
  const CELLS_MOST = 1 << 18;

  /** The next slice's size: scaled to the time the last took, at most fourfold. */
  function nextSize(size, ms, least, most) {
    const scaled = size * Math.min(4, BV_SLICE_MS / Math.max(ms, 0.5));
    return Math.max(least, Math.min(most, Math.round(scaled)));
  }

  /**
   * The same sheets as `read`, read in slices that leave the page
   * responsive. `onProgress(fraction)` hears how far the read is (0 to 1);
   * when `cancelled()` turns true the promise rejects with an Error of code
   * 'E_CANCELLED' and nothing is kept. Refusals reject with the same plain
   * errors as `read`.
   * @param {Uint8Array|ArrayBuffer} bytes
   * @param {{onProgress?:(fraction:number)=>void, cancelled?:()=>boolean}} [opts]
   * @returns {Promise<{name:string, rows:any[][], date1904?:boolean}[]>}
   */
  async function readAsync(bytes, opts) {
    const o = opts || {};
    const progress = (f) => {
      if (typeof o.onProgress === 'function') o.onProgress(f);
    };
    const pause = async () => {
      await bvNextSlice();
      if (typeof o.cancelled === 'function' && o.cancelled()) throw bvCancelledErr();
    };
    progress(0);
    await pause();
    // The file goes into core memory in pieces, as many a task as its time
    // allows: memory touched for the first time costs far more than the copy.
    const file = bytesOf(bytes);
    const held = await bvCoreHeldAsync('xlsxOpen', async (sink) => {
      let t0 = performance.now();
      for (let at = 0; at < file.length; at += FILL_BYTES) {
        if (performance.now() - t0 > BV_SLICE_MS) {
          await pause();
          t0 = performance.now();
        }
        sink.bytes(file.subarray(at, at + FILL_BYTES));
      }
    }, file.length);
    let book;
    try {
      book = openBook(null, held);
    } catch (e) {
      held.free();
      throw e;
    }
    try {
      // Inflating and scanning: 80% of the way.
      let st;
      for (;;) {
        st = book.step(BV_SLICE_MS);
        progress(0.8 * st.progress);
        if (st.done) break;
        await pause();
      }
      // Then the texts and the rows, in ranges, the rest of the way.
      const total = st.texts + st.sheets.reduce((n, s) => n + (s.same === undefined ? s.rows : 0), 0) || 1;
      // Each fetch is as large as the last one's time allows, counted in
      // bytes of texts and cells of rows, since a text or a row may be long.
      let fetched = 0;
      const texts = [];
      for (let most = TEXTS_MOST; texts.length < st.texts; ) {
        await pause();
        const t0 = performance.now();
        const from = texts.length;
        book.texts(from, st.texts, texts, most);
        most = nextSize(most, performance.now() - t0, 1 << 16, TEXTS_MOST);
        fetched += texts.length - from;
        progress(0.8 + (0.2 * fetched) / total);
      }
      const sheets = [];
      for (let i = 0; i < st.sheets.length; i++) {
        const same = st.sheets[i].same;
        if (same !== undefined) {
          sheets.push(sheetOf(st, st.sheets[i].name, sheets[same].rows));
          continue;
        }
        const rows = [];
        for (let most = 65536; rows.length < st.sheets[i].rows; ) {
          await pause();
          const t0 = performance.now();
          const from = rows.length;
          book.rows(i, from, st.sheets[i].rows, texts, rows, most);
          most = nextSize(most, performance.now() - t0, 1024, CELLS_MOST);
          fetched += rows.length - from;
          progress(0.8 + (0.2 * fetched) / total);
        }
        sheets.push(sheetOf(st, st.sheets[i].name, rows));
      }
      await pause();
      progress(1);
      return sheets;
    } finally {
      book.close();
      held.free();
    }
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

  // Days from 1900-01-01's serial 1 to 1904-01-01 (serial 0 of the 1904
  // system), counting the 1900-02-29 the 1900 system holds.
  const DAYS_1904 = 1462;

  /**
   * A date cell's serial as serialToISO reads it (the 1900 date system):
   * moved by the days between the two systems' starts for a sheet whose
   * workbook counts from 1904; anything else as it is.
   * @param {any} v @param {{date1904?: boolean}} [sheet] @returns {any}
   */
  function serial1900(v, sheet) {
    return typeof v === 'number' && sheet && sheet.date1904 === true ? v + DAYS_1904 : v;
  }

  const ns = (window.Brelvano = window.Brelvano || {});
  ns.Xlsx = { write, read, readAsync, serialToISO, serial1900 };
})();
