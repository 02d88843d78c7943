// The live orders file: opening it with its fall-backs, the one write queue,
// creating it (with the move of the stock file's old order records),
// restoring a backup (with the reconciliation against the stock ledger), the
// account copy's way in and out, and the numbering handshake with the stock
// file. The floor plans its days on this file, so it is never opened empty
// or stale after a failure, and two writers never cross: every write runs
// as one unit on the orders queue and takes its copy of the document at its
// own turn, so a revert never undoes another unit's change.

const ORD_ADV_KEY = 'bvpro_odadv';

/** The orders tab's one state. */
const ORD = {
  status: 'idle',
  data: null,
  store: null,
  backups: [],
  kept: [],
  error: null,
  stage: null,
  readFail: false,
  viewBk: null,
  vanished: false,
  readT: null,
  view: 'sheet',
  adv: ls_get(ORD_ADV_KEY) === '1',
  week: '',
  day: '',
  line: '',
  form: null,
  open: null,
  recut: null,
  group: false,
  imp: null,
  impUndo: null,
  f: { stage: '', rep: '', type: '' },
  q: '',
  from: '',
  to: '',
  page: 1,
  rFrom: '',
  rTo: '',
  dellog: false,
};

/** The store of the live orders file, beside the stock file; made on first use. */
function ordStore() {
  if (!ORD.store) {
    const M = OM();
    ORD.store = M.createStore(stockAdapter({ file: M.FILE_NAME, backupsDir: M.BACKUPS_DIR }));
  }
  return ORD.store;
}

/** The workshop's live orders document, even while a year archive is on screen. */
function ordLiveDoc() {
  return stkSwapped() && STK_STASHED && STK_STASHED.ord ? STK_STASHED.ord.data : ORD.data;
}

/** Redraws the tab when shown and the account-copy bar; a drawing fault never escapes. */
function ordRedraw() {
  bvQuiet(() => {
    ordRenderIfVisible();
  });
}

// ---- the one write queue ----

/** The end of the chain every unit of the orders file waits on. */
let ORD_TAIL = Promise.resolve();

/**
 * Runs `fn` as one unit of the orders file: after every earlier unit has
 * finished, before any later one starts. Every write of the file (commits,
 * link updates, the save after a migrated open, create, restore, adopt, the
 * import and its undo) is such a unit. A unit that also changes stock takes
 * the stock-writer lock (`stockLocked`) first and outside this queue, never
 * from inside a unit. A failed unit never blocks the next.
 * @template T @param {() => T|Promise<T>} fn @returns {Promise<T>}
 */
function ordQueued(fn) {
  const q = bvQueued('orders', ORD_TAIL, fn);
  ORD_TAIL = q.tail;
  return q.p;
}

/**
 * The write itself: backup written and read back, file written, read back
 * and decoded in full, then the account upload and the manager summary are
 * armed. Only from inside a unit (`ordQueued`); elsewhere use `ordSave`.
 * @param {{job?: any}} [opts] @returns {Promise<{ok: true, backup: any, bytes: number}>}
 */
async function ordWrite(opts) {
  if (!stockWritable()) throw stkCoded('E_READ_ONLY');
  const doc = ordLiveDoc();
  if (!doc) throw stkCoded('E_NO_DATA');
  const store = ordStore();
  // A long file in slices, as the stock file's save does (`opts.job`: its bar and its cancel before the save begins).
  const r = await store.save(doc, stkSaveOpts(doc, (opts && opts.job) || null));
  try { ORD.backups = await store.listBackups(); } catch (e) { /* refreshed at the next opening */ }
  // Each in its own guard: none of them may undo a save that is on disk.
  try { stkCall('syNoteSaved'); } catch (e) { /* the account copy is told at the next save */ }
  try { stkCall('ordMgSchedule'); } catch (e) { /* the manager summary waits for the next save */ }
  try { stkCall('stockAutoSchedule'); } catch (e) { /* same for the account upload */ }
  return r;
}

/**
 * Saves the live orders document as a unit of its own, for callers that hold
 * no unit. Never call it from inside a unit: it would wait for itself.
 * @returns {Promise<{ok: true, backup: any, bytes: number}>}
 */
function ordSave() {
  return ordQueued(() => ordWrite());
}

/** Puts a copy back into the same document object, so screens that hold it see the right data. */
function ordRevert(doc, snapshot) {
  for (const k of Object.keys(doc)) delete doc[k];
  Object.assign(doc, snapshot);
}

/**
 * One change of the live orders document as a unit: a deep copy taken at its
 * turn, `fn(Orders, doc)`, the save; on any failure the copy goes back into
 * the same object and the promise rejects with the failure. Shows nothing.
 * @template T @param {(M: any, doc: any) => T|Promise<T>} fn @returns {Promise<T>}
 */
function ordChange(fn) {
  return ordQueued(async () => {
    const doc = ORD.data;
    if (!doc || ORD.status !== 'ok') throw stkCoded('E_NO_DATA');
    if (!stockWritable()) throw stkCoded('E_READ_ONLY');
    const M = OM();
    const snap = M.clone(doc);
    try {
      const out = await fn(M, doc);
      await ordWrite();
      return out;
    } catch (e) {
      ordRevert(doc, snap);
      throw e;
    }
  });
}

/**
 * The commit of every screen edit: `fn(Orders, doc)` and the save as one
 * unit, then the tab drawn and `okMsg` (a text, or a function of the result)
 * shown. Resolves to fn's result (true when it gave none), or null after a
 * failure, which is shown with its code and leaves the document exactly as
 * before. Never rejects.
 * @param {(M: any, doc: any) => any} fn @param {string|((out: any) => string)} [okMsg] @returns {Promise<any>}
 */
function ordCommit(fn, okMsg) {
  return ordChange(fn).then((out) => {
    ordRedraw();
    const msg = typeof okMsg === 'function' ? bvQuiet(() => okMsg(out)) : okMsg;
    if (msg) bvQuiet(() => sayFlash(String(msg)));
    return out === undefined || out === null ? true : out;
  }, (e) => {
    ordRedraw();
    bvQuiet(() => say(ordErrText(e)));
    return null;
  });
}

// ---- opening ----

function ordEndView() {
  const ended = !!ORD.viewBk;
  ORD.readFail = false;
  ORD.viewBk = null;
  clearTimeout(ORD.readT);
  ORD.readT = null;
  return ended;
}

/** Opens the live file into ORD; runs inside a unit. */
async function ordOpen(quiet) {
  let M;
  try {
    M = OM();
  } catch (e) {
    ORD.status = 'error';
    ORD.error = 'E_MODULE';
    return;
  }
  // A closed year or a customer file is on screen: the live file is not opened over it.
  if (stkSwapped()) {
    if (ORD.readFail) stkRetryLater(ORD, ordLoad);
    return;
  }
  const had = ORD.status === 'ok' && !ORD.viewBk && ORD.data ? ORD.data : null;
  if (!quiet) {
    ORD.status = 'loading';
    ordRedraw();
  }
  let store = null;
  try {
    store = ordStore();
    const r = await store.load();
    if (r.ok) {
      ORD.status = 'ok';
      if (ORD.viewBk && ORD.data) stkSwap(ORD, r.doc);
      else ORD.data = r.doc;
      ORD.error = null;
      ORD.stage = null;
    } else if (r.missing) {
      ORD.status = 'none';
      ORD.data = null;
      ORD.error = null;
      ORD.stage = null;
    } else {
      ORD.status = 'corrupt';
      ORD.data = null;
      ORD.error = r.error || null;
      ORD.stage = r.stage || null;
    }
    const viewEnded = ordEndView();
    // Saved at once, so an older file is not migrated again at every opening.
    if (r.ok && r.migrated && r.migrated.length && stockWritable()) {
      try { await ordWrite(); } catch (e) { /* the next save writes it */ }
    }
    if (viewEnded) {
      try { stkCall('syResume'); } catch (e) { /* the upload waits for the next save */ }
    }
    // Listed through the adapter, so a folder that cannot be read counts as
    // a read failure, never as "no file".
    if (ORD.status !== 'ok') await store.adapter.list(store.paths.backupsDir);
    ORD.backups = await store.listBackups();
    try {
      ORD.kept = await store.listKept();
    } catch (e) {
      ORD.kept = [];
    }
    // An empty file on a device that never had backups never held orders.
    if (ORD.status === 'corrupt' && ORD.error === 'E_EMPTY' && !ORD.backups.length) {
      ORD.status = 'none';
      ORD.error = null;
      ORD.stage = null;
    }
    ORD.vanished = ORD.status === 'none' && ORD.backups.length > 0;
  } catch (e) {
    ORD.status = 'error';
    ORD.error = ordErrText(e);
    ORD.vanished = false;
    ORD.readFail = !!e && e.code === 'E_READ';
    if (ORD.readFail && store) {
      try { ORD.backups = await store.listBackups(); } catch (e2) { /* the last list stands */ }
      await stkViewBackup(ORD, store, (t) => M.decode(t), had);
      stkRetryLater(ORD, ordLoad);
    }
  }
}

/** Starts the one-time reservation migration when its file is in the page; never awaited. */
function ordMigrateLater(again) {
  try {
    const p = stkCall('rsvMigrateSafe', again === true);
    if (p && typeof p.catch === 'function') p.catch(() => {});
  } catch (e) { /* the migration runs at the next opening */ }
}

/**
 * Opens the live orders file (a unit of the queue, so it never replaces the
 * document under a running commit), then starts the reservation migration
 * without waiting for it. `quiet` skips the loading state (the re-read).
 * @param {boolean} [quiet] @returns {Promise<typeof ORD>}
 */
async function ordLoad(quiet) {
  await ordQueued(() => ordOpen(quiet));
  ordRedraw();
  try { stkCall('syBanner'); } catch (e) { /* the bar is drawn at the next change */ }
  if (ORD.status === 'ok') ordMigrateLater(false);
  return ORD;
}

// ---- the account copy ----

/**
 * Takes an account copy as the live orders file: a backup first, then a
 * verified write. Rejects when the text cannot be imported; the local file
 * stays as it was.
 * @param {string} text @returns {Promise<any>}
 */
async function ordAdoptText(text) {
  const r = await ordQueued(async () => {
    const store = ordStore();
    const got = await store.importText(text, { confirmed: true });
    stkSwap(ORD, got.doc);
    ORD.status = 'ok';
    ORD.error = null;
    ORD.stage = null;
    ordEndView();
    ORD.vanished = false;
    try { ORD.backups = await store.listBackups(); } catch (e) { /* refreshed at the next opening */ }
    try { ORD.kept = await store.listKept(); } catch (e) { ORD.kept = []; }
    return got;
  });
  ordRedraw();
  return r;
}

/**
 * The orders file text for the account upload, without the phone link
 * secrets; empty when the file is not open or cannot be sealed.
 */
function ordExportText() {
  const doc = ordLiveDoc();
  if (ORD.status !== 'ok' || !doc || ORD.viewBk) return '';
  try {
    return OM().encode(ordMgBare(doc), { app_version: stkVersion() });
  } catch (e) {
    return '';
  }
}

// ---- creating ----

/** The stock file's document when it is open, else null. */
function ordStockDoc() {
  return STOCK.status === 'ok' ? stockLiveData() : null;
}

/**
 * Creates the orders file (desktop only), moving the stock file's old order
 * records into its archive. A file that has content is opened instead;
 * backups on the device are kept as permanent copies first.
 * @returns {Promise<boolean>} whether a file was created
 */
async function ordCreateFile() {
  if (!stockWritable()) return false;
  const store = ordStore();
  const has = (t) => t !== null && t !== undefined && t !== '';
  if (has(await store.adapter.read(store.paths.file))) {
    await ordLoad();
    return false;
  }
  await store.adapter.list(store.paths.backupsDir);
  const backups = await store.listBackups();
  if (backups.length && !(await stkVanishedKeep(store, backups, 'od_vanishedCreateQ'))) {
    ordRedraw();
    return false;
  }
  if (STOCK.status === 'idle') {
    try { await stockLoad(); } catch (e) { /* created without the old records */ }
  }
  const made = await ordQueued(async () => {
    // Another program may have written the file while the question was open.
    if (has(await store.adapter.read(store.paths.file))) {
      await ordOpen(true);
      return null;
    }
    const M = OM();
    const doc = M.createEmpty({ app_version: stkVersion() });
    const sd = ordStockDoc();
    const counters = sd && sd.counters && typeof sd.counters === 'object' ? sd.counters : null;
    const moved = M.importLegacy(doc, sd && Array.isArray(sd.orders) ? sd.orders : [], {
      stockCounter: counters && typeof counters.order === 'number' ? counters.order : undefined,
      stockCounters: counters || undefined,
      device: odDevice(),
    });
    const before = { data: ORD.data, status: ORD.status, vanished: ORD.vanished };
    ORD.data = doc;
    ORD.vanished = false;
    try {
      await ordWrite();
    } catch (e) {
      // Nothing was created: memory goes back to what the files say.
      ORD.data = before.data;
      ORD.status = before.status;
      ORD.vanished = before.vanished;
      throw e;
    }
    ORD.status = 'ok';
    ORD.error = null;
    ORD.stage = null;
    try { ORD.kept = await store.listKept(); } catch (e) { ORD.kept = []; }
    return moved.imported;
  });
  ordRedraw();
  if (made === null) return false;
  bvQuiet(() => say(TF('od_migrated', { n: made })));
  ordMigrateLater(false);
  return true;
}

// ---- restoring ----

/** @returns {boolean} a restore needs the red danger path: a writing device, an open file with orders */
function dgOrdGate() {
  if (!stockWritable()) return false;
  const d = ORD.status === 'ok' ? ORD.data : null;
  return !!d && Array.isArray(d.orders) && d.orders.length > 0;
}

/** "a · b · c", the first `max` and " …" when there are more. */
function ordRefList(refs, max) {
  const list = refs.slice(0, max).join(' · ');
  return refs.length > max ? list + ' …' : list;
}

/** A stock order record that still holds stock: reserved with something held, or approved and not undone. */
function ordHoldsStock(S0, stock, rec) {
  if (!rec || typeof rec !== 'object') return false;
  if (rec.status === 'reserved') {
    const held = S0.orderReservation(stock, rec.ref);
    return Object.keys(held.lots || {}).length > 0 || (held.offcuts || []).length > 0;
  }
  return rec.status === 'approved' && !(rec.approval_id && S0.isApprovalUndone(stock, rec.approval_id));
}

/** The stock records that still hold stock and are missing from a backup; empty on any failure. */
async function ordMissingFromBackup(name) {
  const stock = ordStockDoc();
  if (!stock) return [];
  try {
    const store = ordStore();
    const join = typeof store.adapter.join === 'function' ? store.adapter.join : stkJoin;
    const text = await store.adapter.read(join(store.paths.backupsDir, name));
    const r = OM().decode(text);
    if (!r || !r.ok) return [];
    const inBackup = new Set((r.doc.orders || []).map((o) => o && o.ref));
    const S0 = STK();
    return (stock.orders || []).filter((rec) => rec && !inBackup.has(rec.ref) && ordHoldsStock(S0, stock, rec));
  } catch (e) {
    return [];
  }
}

/** The newest change time of the live orders, in ms, or null. */
function ordNewestChange(doc) {
  let top = null;
  for (const o of (doc && doc.orders) || []) {
    const t = dgMs(o && (o.updated_at || o.created_at));
    if (t !== null && (top === null || t > top)) top = t;
  }
  return top;
}

/** The question in front of a restore; false when it was not confirmed. */
async function ordRestoreAsk(name, missing) {
  let extra = '';
  if (missing.length) {
    extra = '\n\n' + TF('od_restoreMissingQ', { n: missing.length, refs: ordRefList(missing.map((r) => r.ref), 12) });
  }
  if (!dgOrdGate()) return ask(T('od_restoreQ') + extra);
  const doc = ORD.data;
  const lines = [TF('dg_restoreOrders', { at: ltrT(stkBkLabel(name)), n: doc.orders.length })];
  const bk = dgBackupTime(name);
  const newest = ordNewestChange(doc);
  if (bk && newest !== null) {
    const days = Math.round((newest - bk.getTime()) / 86400000);
    if (days >= 1) {
      const later = doc.orders.filter((o) => {
        const t = dgMs(o && (o.updated_at || o.created_at));
        return t !== null && t > bk.getTime();
      }).length;
      lines.push(TF('dg_olderOrders', { d: days, o: later }));
    }
  }
  const text = lines.join('\n') + extra + '\n' + T('dg_backupNote');
  return !!(await hdAsk(text, { title: 'dg_title', ok: 'dg_ok', danger: true }));
}

/** The four states an order's stock link can take. */
const ORD_LINK_STATES = Object.freeze(['reserved', 'approved', 'released', 'undone']);

/** A stock record's number as a finite number, else null. */
const ordNumOrNull = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** Puts the listed stock records back as live orders; returns the numbers made and skipped. */
function ordRecreate(M, doc, records) {
  const made = [];
  const skipped = [];
  for (const rec of records) {
    if (M.findOrder(doc, rec.ref)) continue;
    const customer = rec.customer === undefined || rec.customer === null ? '' : String(rec.customer).trim();
    if (!customer) {
      skipped.push(rec.ref);
      continue;
    }
    const snap = M.clone(doc);
    try {
      const th = ordNumOrNull(rec.thickness);
      M.createOrder(doc, {
        customer, shop_ref: rec.shop_ref || '', material_id: rec.material_id || '', material_name: rec.material_name || '',
        thickness: th, m2: ordNumOrNull(rec.m2) === null ? 0 : rec.m2, value: ordNumOrNull(rec.total),
        notes: rec.project || '', rsv_ref: rec.rsv_ref || '',
      }, { ref: rec.ref, device: odDevice() });
      if (typeof rec.snapshot === 'string' && rec.snapshot) {
        M.setPlan(doc, rec.ref, { text: rec.snapshot, stats: { slabs: rec.slabs, pieces: rec.pieces, thickness: th } }, { device: odDevice() });
      }
      M.setLink(doc, rec.ref, rec.status, { device: odDevice() });
      made.push(rec.ref);
    } catch (e) {
      ordRevert(doc, snap);
      skipped.push(rec.ref);
    }
  }
  return { made, skipped };
}

/**
 * The stock file's order records are the truth for the link: each live
 * order with a link takes its record's state when that differs.
 * @param {any} [doc] @returns {number} the links corrected
 */
function ordReconcileStock(doc) {
  const d = doc || ORD.data;
  const stock = ordStockDoc();
  if (!d || !stock) return 0;
  const M = OM();
  const S0 = STK();
  const byRef = new Map((stock.orders || []).filter((r) => r && r.ref).map((r) => [r.ref, r]));
  let n = 0;
  for (const o of d.orders || []) {
    if (!o || o.archived_at || !o.link || !o.link.state) continue;
    const rec = byRef.get(o.ref);
    if (!rec || !rec.status) continue;
    const state = rec.status === 'approved' && rec.approval_id && S0.isApprovalUndone(stock, rec.approval_id) ? 'undone' : rec.status;
    if (!ORD_LINK_STATES.includes(state) || state === o.link.state) continue;
    M.setLink(d, o.ref, state, { device: odDevice() });
    n++;
  }
  return n;
}

/**
 * Restores a backup (or a permanent copy) by its file name: the question,
 * the verified replacement, then the orders the backup lacks put back from
 * the stock ledger and the links matched to it, saved as the same unit.
 * @param {string} name @returns {Promise<boolean>}
 */
async function ordRestore(name) {
  if (stkViewBlocked()) return false;
  const missing = await ordMissingFromBackup(name);
  const gated = dgOrdGate();
  if (!(await ordRestoreAsk(name, missing))) return false;
  let out;
  try {
    out = await ordQueued(async () => {
      const store = ordStore();
      const r = await store.restore(name);
      stkSwap(ORD, r.doc);
      ORD.status = 'ok';
      ORD.error = null;
      ORD.stage = null;
      ORD.vanished = false;
      try { ORD.backups = await store.listBackups(); } catch (e) { /* refreshed at the next opening */ }
      try { ORD.kept = await store.listKept(); } catch (e) { ORD.kept = []; }
      const M = OM();
      const doc = ORD.data;
      const snap = M.clone(doc);
      const again = ordRecreate(M, doc, missing);
      const matched = ordReconcileStock(doc);
      let saveErr = null;
      if (again.made.length || matched) {
        try {
          await ordWrite();
        } catch (e) {
          // The restored file is on disk; memory goes back to it.
          ordRevert(doc, snap);
          saveErr = e;
        }
      }
      return { again, matched, saveErr };
    });
  } catch (e) {
    ordRedraw();
    bvQuiet(() => say(T('stkErr') + ': ' + ordErrText(e)));
    return false;
  }
  ordRedraw();
  if (out.saveErr) {
    bvQuiet(() => say(T('stkErr') + ': ' + ordErrText(out.saveErr)));
  } else {
    let msg = (gated ? T('dg_after') + ' ' : '') + T('od_restored');
    if (out.matched) msg += ' ' + TF('od_reconciled', { n: out.matched });
    if (out.again.made.length) msg += ' ' + TF('od_recreated', { n: out.again.made.length, refs: out.again.made.join(' · ') });
    if (out.again.skipped.length) msg += ' ' + TF('od_recreateSkipped', { refs: out.again.skipped.join(' · ') });
    bvQuiet(() => say(msg));
  }
  // A backup from before the migration may bring old reserved rows back.
  ordMigrateLater(true);
  return true;
}

// ---- numbering with the stock file ----

/**
 * The floor for a new order number: the stock file's yearly order counter,
 * else its older counter (0 when absent); null when the stock file is not open.
 * @returns {{year: number, seq: number}|number|null}
 */
function ordStockFloor() {
  const sd = ordStockDoc();
  if (!sd) return null;
  const c = sd.counters && typeof sd.counters === 'object' ? sd.counters : {};
  const whole = (v) => (typeof v === 'number' && Number.isInteger(v) ? v : 0);
  if (whole(c.order_year) > 0) return { year: whole(c.order_year), seq: whole(c.order_seq) };
  return whole(c.order);
}

/**
 * Raises the stock file's order counter to a number the orders file issued,
 * and saves the stock file when that changed it, under the stock-writer
 * lock. Call it after the orders unit, never from inside one. A failed save
 * is shown and puts the counter back, so memory holds what is on disk.
 * @param {string} ref @returns {Promise<boolean>} whether the stock file was saved
 */
async function ordBumpStockCounter(ref) {
  if (!ordStockDoc() || !stockWritable()) return false;
  try {
    return await stockLocked(async () => {
      const doc = STOCK.data;
      if (!doc || STOCK.status !== 'ok') return false;
      const S0 = STK();
      if (!doc.counters || typeof doc.counters !== 'object') doc.counters = {};
      const before = S0.clone(doc.counters);
      if (!S0.bumpCounter(doc.counters, 'order', ref)) return false;
      try {
        await stockSave();
      } catch (e) {
        ordRevert(doc.counters, before);
        throw e;
      }
      return true;
    });
  } catch (e) {
    bvQuiet(() => say(T('stkErr') + ': ' + stockErrText(e)));
    return false;
  }
}
