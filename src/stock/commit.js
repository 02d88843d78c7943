// One writer at a time for the stock document, and the commit through which
// every button of the stock screens changes it. A change is snapshot →
// change → save; a failure puts the snapshot back. Two writers must never
// overlap there: the later one's snapshot would hold the earlier one's
// unsaved change, and the earlier one's failure would wipe out the later
// one's saved change in memory. So every writer of the stock document —
// these screens, reservation, approval, undo, the orders and account flows —
// goes through the one lock below.

/** Commits queued or running, per file; the busy guard reads them. */
const BV_COMMITS = { stock: 0, orders: 0 };

/** Per file, the commits queued or running, as promises that settle with them. */
const BV_PENDING = { stock: new Set(), orders: new Set() };

/**
 * Counts one commit of `kind` in BV_COMMITS and runs `run` once `queue` has
 * settled (its failure ignored). `p` is the run's own result (the count is
 * released when it settles); `tail` is the same with failures swallowed, to
 * chain the next commit on.
 * @param {'stock'|'orders'} kind @param {Promise<any>|null} queue @param {() => any} run
 * @returns {{p: Promise<any>, tail: Promise<void>}}
 */
function bvQueued(kind, queue, run) {
  BV_COMMITS[kind] = (BV_COMMITS[kind] || 0) + 1;
  const p = Promise.resolve(queue).then(() => undefined, () => undefined).then(() => run());
  const release = () => { BV_COMMITS[kind] = Math.max(0, (BV_COMMITS[kind] || 0) - 1); };
  p.then(release, release);
  const tail = p.then(() => undefined, () => undefined);
  const pending = BV_PENDING[kind] || (BV_PENDING[kind] = new Set());
  pending.add(tail);
  tail.then(() => pending.delete(tail));
  return { p, tail };
}

/**
 * Resolves once no commit of `kind` is queued or running, including those
 * queued while waiting (the account upload waits so, never sending a change
 * whose save may still fail and be put back).
 * @param {'stock'|'orders'} kind @returns {Promise<void>}
 */
async function bvSettled(kind) {
  const pending = BV_PENDING[kind];
  while (pending && pending.size) await Promise.all([...pending]);
}

/** The end of the one chain that every writer of the stock document waits on. */
let SK_LOCK_TAIL = Promise.resolve();

/**
 * Runs `run` alone: after every earlier writer of the stock document has
 * finished, and before any later one starts. A writer puts its whole
 * snapshot → change → save (and any restore) inside `run`. A failed writer
 * never blocks the next one.
 * @template T @param {() => T|Promise<T>} run @returns {Promise<T>}
 */
function stockLocked(run) {
  const q = bvQueued('stock', SK_LOCK_TAIL, run);
  SK_LOCK_TAIL = q.tail;
  return q.p;
}

/**
 * A deep copy of a document to put back after a failure; a long one is
 * copied in slices (a cancelled job stops it before anything changed).
 * @param {any} doc @param {any} [job] @returns {Promise<any>}
 */
function bvSnapshot(doc, job) {
  if (!skLongDoc(doc)) return Promise.resolve(JSON.parse(JSON.stringify(doc)));
  return bvSlices(bvCloneSteps(doc), job || null);
}

/** A document long enough to be copied and saved in slices (never without the slices file in the page). */
const skLongDoc = (doc) => bvLongDoc(doc);

/**
 * One change of the live stock document under the lock: take a deep copy,
 * run `fn(Stock, doc)`, save; on any failure the copy goes back into the same
 * document object (a year archive shown meanwhile is never overwritten) and
 * the promise rejects with the failure. `opts.job`: the job whose bar shows
 * the copy and the save, and whose cancel is heard until the save begins.
 * @template T @param {(Stock: any, doc: any) => T|Promise<T>} fn @param {{job?: any}} [opts] @returns {Promise<T>}
 */
function stockChange(fn, opts) {
  const job = (opts && opts.job) || null;
  return stockLocked(async () => {
    const doc = STOCK.data;
    if (!doc) throw bvErr('E_NO_DATA');
    const Stock = STK();
    const snap = skLongDoc(doc) ? await bvSnapshot(doc, job) : Stock.clone(doc);
    try {
      const out = await fn(Stock, doc);
      await stockSave({ job });
      return out;
    } catch (e) {
      stockRevert(snap, doc);
      throw e;
    }
  });
}

/** Refusals the screens explain in their own words; {l}×{w} is the offcut minimum. */
const SK_FAIL_KEYS = Object.freeze({
  E_LOT_QTY: 'sk_qtyPositive',
  E_OFFCUT_BELOW_MINIMUM: 'sk_belowMinMsg',
  E_MATERIAL_CODE: 'sk_codeBad',
  E_MATERIAL_CODE_TAKEN: 'sk_codeTaken',
  E_OFFCUT_LARGER_THAN_SLAB: 'sk_tooBig',
  E_OFFCUT_LOT_MATERIAL: 'sk_lotMismatch',
  E_OFFCUT_LOT_THICKNESS: 'sk_lotMismatch',
});

/** The stock settings' offcut minimum in cm, defaults filled in. */
function skMinSize() {
  const s = (STOCK.data && STOCK.data.settings) || {};
  const n = (v, d) => (Number.isFinite(Number(v)) && Number(v) > 0 ? Number(v) : d);
  return { l: n(s.offcut_min_length, 50), w: n(s.offcut_min_width, 10) };
}

/** The sentence shown for a failed commit. @param {any} e @returns {string} */
function skFailText(e) {
  const code = bvErrCode(e);
  if (bvOwn(SK_FAIL_KEYS, code)) return TF(SK_FAIL_KEYS[code], skMinSize());
  return T('stkErr') + ': ' + stockErrText(e);
}

/**
 * Applies `fn(Stock, doc)` to the live stock document and saves it. Resolves
 * with fn's result (true when it gave none) after the save, or with null after
 * a failure, which is shown and leaves the document and the open form as they
 * were. Never rejects. `opts`: as stockChange's.
 * @param {(Stock: any, doc: any) => any} fn @param {{job?: any}} [opts] @returns {Promise<any>}
 */
function skCommit(fn, opts) {
  const run = bvFilter('stock:commit-fn', fn);
  return stockChange(typeof run === 'function' ? run : fn, opts).then((out) => {
    skUi().form = null;
    bvQuiet(() => skRenderIfVisible());
    bvQuiet(() => sayFlash(T('sk_saved')));
    return out === undefined || out === null ? true : out;
  }, (e) => {
    // A job the user cancelled has nothing to tell.
    if (!(e && e.code === 'E_CANCELLED')) bvQuiet(() => say(skFailText(e)));
    return null;
  });
}

/**
 * The busy guard: while a commit of a file is queued or running, clicks on
 * buttons and action elements of that file's tab are stopped before any other
 * handler sees them, so two fast clicks never save twice.
 * @param {Event} ev
 */
function skBusyGuard(ev) {
  const t = ev.target && typeof ev.target.closest === 'function' ? ev.target.closest('button, [data-action]') : null;
  // A running job's Cancel must get through while the job holds the file.
  if (!t || t.hasAttribute('data-busy-ok')) return;
  const busy = (BV_COMMITS.stock > 0 && t.closest('#v-stock')) || (BV_COMMITS.orders > 0 && t.closest('#v-orders'));
  if (!busy) return;
  ev.stopImmediatePropagation();
  ev.preventDefault();
}

if (typeof window !== 'undefined' && typeof window.addEventListener === 'function')
  window.addEventListener('click', skBusyGuard, true);
