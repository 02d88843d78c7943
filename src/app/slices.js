// Big inputs in a page that keeps answering: a long job runs in short slices
// with a progress bar and a Cancel button between them, and a long preview
// shows its rows a page at a time. A shop importing a year's spreadsheet
// must never see a dead window it is tempted to kill.

/**
 * A dictionary text as markup with each {name} filled by its value escaped
 * inside <bdi>, so numbers, sizes and codes keep their order in Arabic.
 * @param {string} key @param {object} values @returns {string}
 */
function bvTFBdi(key, values) {
  return esc(T(key)).replace(/\{([A-Za-z0-9_]+)\}/g, (m, name) => (bvOwn(values, name) ? '<bdi>' + esc(values[name]) + '</bdi>' : m));
}

/**
 * A job the screens show: what it does now, how far it is, whether the user
 * cancelled it. `id` names its progress bar on the page.
 * @param {string} id @returns {{id:string, phase:string, done:number, total:number, cancel:boolean}}
 */
function bvJob(id) {
  return { id, phase: 'read', done: 0, total: 0, cancel: false };
}

/** Starts a phase of a job and shows it. */
function bvJobPhase(job, phase) {
  job.phase = phase;
  job.done = 0;
  job.total = 0;
  bvProgressShow(job);
}

/**
 * Runs a step iterator (a generator that yields {done, total} now and then)
 * in slices of BV_SLICE_MS, showing the job's progress between them. Resolves
 * with the iterator's return value; a cancelled job stops the iterator (its
 * `finally` puts back what it changed) and rejects with E_CANCELLED.
 * @template T @param {Iterator<any, T>} it @param {any} job @returns {Promise<T>}
 */
async function bvSlices(it, job) {
  for (;;) {
    if (job && job.cancel) {
      if (typeof it.return === 'function') it.return(undefined);
      throw bvCancelledErr();
    }
    const end = performance.now() + BV_SLICE_MS;
    let r;
    do {
      r = it.next();
      if (!r.done && r.value && job) {
        job.done = Number(r.value.done) || 0;
        job.total = Number(r.value.total) || 0;
      }
    } while (!r.done && performance.now() < end);
    if (r.done) return r.value;
    bvProgressShow(job);
    await bvNextSlice();
  }
}

/** Waits for the page's turn, then throws E_CANCELLED when the job was cancelled meanwhile. */
async function bvJobTurn(job) {
  bvProgressShow(job);
  await bvNextSlice();
  if (job && job.cancel) throw bvCancelledErr();
}

/**
 * The bytes of a chosen file, taken as the browser hands them over, a slice
 * of the page's time at a time: a file read whole is copied in one task,
 * which on a slow computer held the page for a quarter of a second with a
 * 10 MiB workbook. Rejects when the file cannot be read, or changes while
 * it is.
 * @param {Blob} file @returns {Promise<Uint8Array>}
 */
async function bvFileBytes(file) {
  const out = new Uint8Array(file.size);
  const reader = file.stream().getReader();
  const slice = bvSlicer(null);
  let at = 0;
  for (;;) {
    if (slice.due()) await slice.turn();
    const { done, value } = await reader.read();
    if (done) break;
    if (value.length > out.length - at) {
      reader.cancel();
      throw new Error('the file changed while it was read');
    }
    out.set(value, at);
    at += value.length;
  }
  if (at !== out.length) throw new Error('the file changed while it was read');
  return out;
}

/**
 * The sheets of a workbook for an import job, read in slices when the reader
 * can, the bar following; a cancel rejects with E_CANCELLED.
 * @param {Uint8Array} bytes @param {any} job @returns {Promise<{name:string, rows:any[][]}[]>}
 */
async function bvReadBook(bytes, job) {
  const X = XL();
  await bvJobTurn(job);
  const sheets = await X.readAsync(bytes, {
    cancelled: () => job.cancel,
    onProgress: (p) => {
      job.done = typeof p === 'number' ? p : Number(p && p.done) || 0;
      job.total = typeof p === 'number' ? 1 : Number(p && p.total) || 0;
      bvProgressShow(job);
    },
  });
  if (job.cancel) throw bvCancelledErr();
  return sheets;
}

/**
 * The page's turns for a long save or copy, as the file store and the
 * sealed file take them: `due()` when the slice is used up, `turn()` the
 * page's turn (the job's bar shown first), `stopped()` the job cancelled.
 * @param {any} [job] @returns {{due: () => boolean, turn: () => Promise<void>, stopped: () => boolean}}
 */
function bvSlicer(job) {
  let end = performance.now() + BV_SLICE_MS;
  return {
    due: () => performance.now() >= end,
    turn: async () => {
      bvProgressShow(job);
      await bvNextSlice();
      end = performance.now() + BV_SLICE_MS;
    },
    stopped: () => !!(job && job.cancel),
  };
}

/** Items in a file's lists from which its save and its copy go in slices. */
let BV_LONG_DOC = 5000;

/** Whether a document's lists are long enough to be saved and copied in slices. @param {any} doc */
function bvLongDoc(doc) {
  if (!doc || typeof doc !== 'object') return false;
  let n = 0;
  for (const k of Object.keys(doc)) if (Array.isArray(doc[k])) n += doc[k].length;
  return n >= BV_LONG_DOC;
}

// Items of a list copied between two looks at the clock.
const BV_CLONE_RUN = 512;

/**
 * A deep copy of a plain document, as JSON.parse(JSON.stringify(doc)) makes
 * it, as steps: its lists a run of items at a time.
 * @param {any} doc @returns {Generator<any, any>}
 */
function* bvCloneSteps(doc) {
  if (doc === null || typeof doc !== 'object' || Array.isArray(doc) || typeof doc.toJSON === 'function')
    return doc === undefined ? undefined : JSON.parse(JSON.stringify(doc));
  const out = {};
  const keys = Object.keys(doc);
  const prog = { done: 0, total: keys.length };
  for (const key of keys) {
    const v = doc[key];
    prog.done++;
    if (Array.isArray(v) && typeof v.toJSON !== 'function' && v.length > BV_CLONE_RUN) {
      const list = [];
      for (let i = 0; i < v.length; i += BV_CLONE_RUN) {
        for (const x of JSON.parse(JSON.stringify(v.slice(i, i + BV_CLONE_RUN)))) list.push(x);
        yield prog;
      }
      out[key] = list;
      continue;
    }
    const t = JSON.stringify(v);
    if (t !== undefined) out[key] = JSON.parse(t);
  }
  return out;
}

/** The share of a phase done, 0 … 1. */
const bvJobShare = (job) => (job && job.total > 0 ? Math.min(1, job.done / job.total) : 0);

/**
 * A job's progress bar with its Cancel button (markup); `cancelAttrs` are the
 * button's own attributes for the screen's action.
 * @param {any} job @param {string} cancelAttrs @returns {string}
 */
function bvProgressHtml(job, cancelAttrs) {
  const share = bvJobShare(job);
  return '<div class="toolbar bv-progress" data-bv-job="' + esc(job.id) + '" style="margin:8px 0">' +
    '<progress max="1" value="' + share + '" style="flex:1 1 200px"></progress> <span class="bv-progress-text">' +
    bvProgressText(job) + '</span> ' +
    fieldBtn('', esc(T('bv_job_cancel')), 'g', (job.phase === 'save' ? 'style="display:none" ' : '') + 'data-busy-ok="1" ' + cancelAttrs) + '</div>';
}

function bvProgressText(job) {
  const key = 'bv_job_' + job.phase;
  let h = esc(bvOwn(STR.en, key) ? T(key) : job.phase);
  if (job.total > 0) h += ' <bdi>' + Math.round(bvJobShare(job) * 100) + '%</bdi>';
  return h;
}

/** Moves a job's bar on the page without drawing the screen again. */
function bvProgressShow(job) {
  if (!job || typeof document === 'undefined') return;
  for (const el of document.querySelectorAll('[data-bv-job="' + job.id + '"]')) {
    const bar = el.querySelector('progress');
    if (bar) bar.value = bvJobShare(job);
    const text = el.querySelector('.bv-progress-text');
    if (text) text.innerHTML = bvProgressText(job);
    // A save runs to its end once it has begun: nothing left to cancel.
    const stop = el.querySelector('button');
    if (stop) stop.style.display = job.phase === 'save' ? 'none' : '';
  }
}

/**
 * One page of `total` rows: its number (kept within the pages), the count of
 * pages and the first and last index (from inclusive, to exclusive).
 * @param {number} total @param {any} page 1-based @param {number} size
 * @returns {{page:number, pages:number, from:number, to:number, total:number}}
 */
function bvPage(total, page, size) {
  const pages = Math.max(1, Math.ceil(total / size));
  const p = Math.min(Math.max(1, Math.floor(Number(page)) || 1), pages);
  return { page: p, pages, from: (p - 1) * size, to: Math.min(total, p * size), total };
}

/**
 * The navigation line of a page: "Rows a–b of n" and, with more than one
 * page, previous, the page number as a field to jump to any page, and next.
 * `attrsFor(n)` gives a button's attributes that go to page n; `fieldAttrs`
 * the number field's, whose change the screen reads as the page wanted.
 * @param {{page:number, pages:number, from:number, to:number, total:number}} pg
 * @param {(page: number) => string} attrsFor @param {string} fieldAttrs @returns {string}
 */
function bvPagerHtml(pg, attrsFor, fieldAttrs) {
  let h = '<div class="toolbar bv-pager noprint" style="margin:8px 0"><span class="bv-pager-rows">' +
    bvTFBdi('bv_pg_rows', { a: pg.total ? pg.from + 1 : 0, b: pg.to, n: pg.total }) + '</span>';
  if (pg.pages > 1) {
    h += ' ' + fieldBtn('', esc(T('bv_pg_prev')), 'mini', attrsFor(pg.page - 1) + (pg.page <= 1 ? ' disabled' : '')) +
      ' <bdi class="bv-pager-at">' + fieldIn('', 'number', pg.page, 'min="1" max="' + pg.pages + '" style="width:6em" ' + fieldAttrs) +
      ' / ' + pg.pages + '</bdi> ' +
      fieldBtn('', esc(T('bv_pg_next')), 'mini', attrsFor(pg.page + 1) + (pg.page >= pg.pages ? ' disabled' : ''));
  }
  return h + '</div>';
}
