// The live stock file: opening it, the one-at-a-time save queue, the
// read-only view that stands in for a file that cannot be read, creating,
// restoring, importing and exporting. Only the desktop program writes the
// live file, never over a file it failed to read, never without a verified
// backup of what was there, and one write at a time. The orders file and the
// year files reuse the stk… helpers for their own files.

/** The state of the live stock file while the program runs. */
const STOCK = {
  status: 'idle',
  data: null,
  header: null,
  error: null,
  stage: null,
  backups: [],
  kept: [],
  store: null,
  adapterKind: 'web',
  wherePath: null,
  readFail: false,
  viewBk: null,
  vanished: false,
  wasEmpty: false,
  readT: null,
  section: 'file',
  ui: {},
  imp: {},
  sync: {},
};

const STK_REREAD_MS = 5000;
const STK_FUTURE_MS = 86400000;
const STK_VIEW_TRIES = 3;

/** The tail of the save queue; it never rejects, so one failure never blocks the next save. */
let STK_QUEUE = Promise.resolve();
/** The live state set aside while a year archive or a customer file is on screen. */
let STK_STASHED = null;
let STK_WHERE_ASKED = false;

function stkCoded(code, detail) {
  const e = new Error(detail === undefined || detail === null ? code : code + ': ' + detail);
  e.code = code;
  if (detail !== undefined) e.detail = detail;
  return e;
}

const stkVersion = () => (typeof APP_VERSION === 'string' && APP_VERSION ? APP_VERSION : 'unknown');
// The decoded document, whichever field the file's decoder puts it in.
const stkDocOf = (r) => (!r ? undefined : r.stock !== undefined ? r.stock : r.doc !== undefined ? r.doc : r.orders);

// Page services of other files, each only when its file is in the page.
function stkCall(name, ...args) {
  const f = typeof window !== 'undefined' ? window[name] : undefined;
  return typeof f === 'function' ? f(...args) : undefined;
}

/** Redraws the stock tab when it is shown; a drawing fault never escapes. */
function stkRedraw() {
  bvQuiet(() => {
    if (typeof stockRenderIfVisible === 'function') stockRenderIfVisible();
  });
}

/** The orders tab state, when the orders file service is in the page. */
function stkOrd() {
  try {
    return typeof ORD !== 'undefined' ? ORD : null;
  } catch (e) {
    return null;
  }
}

// ---- backup names: "[kept-]name-YYYYMMDD-HHMMSS…", local time ----

const STK_BK_RE = /^(?:kept-)?[a-z]+-(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})/;

/** "YYYY-MM-DD HH:MM" from a backup name; the name itself when it is none. */
function stkBkLabel(name) {
  const m = STK_BK_RE.exec(String(name));
  return m ? m[1] + '-' + m[2] + '-' + m[3] + ' ' + m[4] + ':' + m[5] : String(name);
}

/** A backup dated more than a day after the device clock (a clock that ran ahead). */
function stkBkFuture(name, now) {
  const m = STK_BK_RE.exec(String(name));
  if (!m) return false;
  const t = new Date(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]).getTime();
  return t - (now === undefined ? Date.now() : now) > STK_FUTURE_MS;
}

/** The list in its order, future-dated names last: "the latest" is the latest real one. */
function stkBkRealFirst(list) {
  const all = Array.isArray(list) ? list : [];
  const now = Date.now();
  return all.filter((n) => !stkBkFuture(n, now)).concat(all.filter((n) => stkBkFuture(n, now)));
}

// ---- replacing a document in the object screens hold ----

/** Puts `doc` into `X.data`, keeping the object when both exist. */
function stkSwap(X, doc) {
  if (X.data && doc && typeof X.data === 'object' && X.data !== doc) {
    for (const k of Object.keys(X.data)) delete X.data[k];
    Object.assign(X.data, doc);
  } else {
    X.data = doc;
  }
}

/**
 * Puts a snapshot back into the same document object (default the open
 * stock document); with none open the snapshot becomes it.
 */
function stockRevert(snapshot, doc) {
  const target = doc === undefined ? STOCK.data : doc;
  if (!target) {
    STOCK.data = snapshot;
    return;
  }
  for (const k of Object.keys(target)) delete target[k];
  Object.assign(target, snapshot);
}

// ---- another file on screen ----

/** Sets the live stock and orders state aside while another file is shown. */
function stkStashLive() {
  const ord = stkOrd();
  STK_STASHED = {
    stock: { data: STOCK.data, status: STOCK.status, section: STOCK.section, backups: STOCK.backups },
    ord: { data: ord ? ord.data : null, status: ord ? ord.status : null, view: ord ? ord.view : null },
  };
  return STK_STASHED;
}

/** Puts the set-aside live state back (default the last one set aside). */
function stkRestoreLive(stash) {
  const s = stash || STK_STASHED;
  STK_STASHED = null;
  if (!s) return;
  STOCK.data = s.stock.data;
  STOCK.status = s.stock.status;
  STOCK.section = s.stock.section || 'file';
  STOCK.backups = s.stock.backups || [];
  if (STOCK.ui) STOCK.ui.form = null;
  const ord = stkOrd();
  if (ord && s.ord) {
    ord.data = s.ord.data;
    ord.status = s.ord.status;
    ord.view = s.ord.view || 'sheet';
    if ('form' in ord) ord.form = null;
    if ('open' in ord) ord.open = null;
  }
}

/** A year archive or a customer file is on screen in place of the live files. */
function stkSwapped() {
  return STK_STASHED !== null;
}

/** The workshop's live document, even while another file is on screen. */
function stockLiveData() {
  return STK_STASHED ? STK_STASHED.stock.data : STOCK.data;
}

/** A backup view of the stock or the orders file is in force. */
function stkViewing() {
  const ord = stkOrd();
  return !!(STOCK.viewBk || (ord && ord.viewBk));
}

/**
 * Refuses while a backup is on view, with the view's text, and while another
 * file stands in for the live ones (restore, import and download write the
 * live file past the save queue); true when refused.
 * @returns {boolean}
 */
function stkViewBlocked() {
  if (stkSwapped()) {
    say(stockErrText(stkCoded('E_READ_ONLY')));
    return true;
  }
  if (!stkViewing()) return false;
  const text = stkCall('syViewBkText');
  say(typeof text === 'string' && text ? text : stockErrText(stkCoded('E_READ_ONLY')));
  return true;
}

// ---- write policy and the save queue ----

/** Whether the live stock data may be written now. */
function stockWritable() {
  const t = bvTake('stock:writable');
  if (t) return !!t.v;
  if (stkViewing()) return false;
  return envKind() === 'desktop';
}

/** Runs `fn` after every earlier queued write; each caller gets its own result. */
function stockQueued(fn) {
  const run = STK_QUEUE.then(() => fn());
  STK_QUEUE = run.then(() => undefined, () => undefined);
  return run;
}

/** Resolves once the save queue has nothing left to run. */
async function stockSaveIdle() {
  let tail;
  do {
    tail = STK_QUEUE;
    await tail;
  } while (tail !== STK_QUEUE);
}

/**
 * Saves the live document through the queue: backup written and read back,
 * file written, read back and decoded in full. Whether to write, and where,
 * is decided now; what is written, at the queued turn. A long document is
 * encoded and read back in slices, the page answering meanwhile; `opts.job`
 * shows it on its bar, and a cancel heard before the save begins refuses it
 * with E_CANCELLED.
 * @param {{job?: any}} [opts] @returns {Promise<{ok: true, backup: any, bytes: number}>}
 */
async function stockSave(opts) {
  const job = (opts && opts.job) || null;
  const taken = bvTake('stock:save');
  if (taken) return taken.v;
  if (!stockWritable()) throw stkCoded('E_READ_ONLY');
  if (!stockLiveData()) throw stkCoded('E_NO_DATA');
  const store = stockStore();
  return stockQueued(async () => {
    const doc = stockLiveData();
    if (!doc) throw stkCoded('E_NO_DATA');
    const r = await store.save(doc, stkSaveOpts(doc, job));
    const names = await store.listBackups();
    if (STK_STASHED) STK_STASHED.stock.backups = names;
    else STOCK.backups = names;
    stkAfterWrite();
    return r;
  });
}

/** The store's save options: the version, and for a long document the page's turns. */
function stkSaveOpts(doc, job) {
  const o = { app_version: stkVersion() };
  if (typeof bvLongDoc === 'function' && bvLongDoc(doc) && typeof bvSlicer === 'function') {
    if (job) bvJobPhase(job, 'save');
    o.slices = bvSlicer(job);
  }
  return o;
}

// A write of the live file is not yet on the account: note it, and arm the
// automatic upload. Neither ever affects the write.
function stkAfterWrite() {
  try { stkCall('syNoteSaved'); } catch (e) { /* the account copy is a nicety here */ }
  try { stkCall('stockAutoSchedule'); } catch (e) { /* same */ }
}

// ---- opening ----

/**
 * The read-only view for a file that cannot be read: what was read earlier
 * in this run, else the first readable of the three latest real backups.
 * @returns {Promise<boolean>} whether something is on view
 */
async function stkViewBackup(X, store, decode, had) {
  if (X.viewBk && X.data) {
    X.status = 'ok';
    return true;
  }
  if (had) {
    stkSwap(X, had);
    X.status = 'ok';
    X.viewBk = { mem: true };
    return true;
  }
  const adapter = store.adapter;
  const dir = store.paths.backupsDir;
  const join = typeof adapter.join === 'function' ? adapter.join : stkJoin;
  // Each unreadable backup costs the whole retry time, so only three.
  for (const name of stkBkRealFirst(X.backups).slice(0, STK_VIEW_TRIES)) {
    let text;
    try {
      text = await adapter.read(join(dir, name));
    } catch (e) {
      continue;
    }
    if (text === null || text === undefined) continue;
    const r = decode(text);
    if (!r || !r.ok) continue;
    stkSwap(X, stkDocOf(r));
    X.status = 'ok';
    X.viewBk = { name };
    return true;
  }
  return false;
}

/** Re-reads the file 5 s from now while the last read failed; replaces a pending one. */
function stkRetryLater(X, load) {
  clearTimeout(X.readT);
  X.readT = setTimeout(() => {
    X.readT = null;
    if (X.readFail) Promise.resolve().then(() => load(true)).catch(() => {});
  }, STK_REREAD_MS);
}

function stkEndView() {
  STOCK.readFail = false;
  STOCK.viewBk = null;
  clearTimeout(STOCK.readT);
  STOCK.readT = null;
}

async function stkOpen(quiet) {
  let S_;
  try {
    S_ = STK();
  } catch (e) {
    STOCK.status = 'error';
    STOCK.error = 'E_MODULE';
    return;
  }
  if (stkSwapped()) {
    if (STOCK.readFail) stkRetryLater(STOCK, stockLoad);
    return;
  }
  const had = STOCK.status === 'ok' && !STOCK.viewBk && STOCK.data ? STOCK.data : null;
  if (!quiet) {
    STOCK.status = 'loading';
    stkRedraw();
  }
  let store = null;
  try {
    store = stockStore();
    const r = await store.load();
    const viewing = !!STOCK.viewBk;
    if (r.ok) {
      STOCK.status = 'ok';
      if (viewing && STOCK.data) stkSwap(STOCK, stkDocOf(r));
      else STOCK.data = stkDocOf(r);
      STOCK.header = r.header || null;
      STOCK.error = null;
      STOCK.stage = null;
    } else if (r.missing) {
      STOCK.status = 'none';
      STOCK.data = null;
      STOCK.header = null;
      STOCK.error = null;
      STOCK.stage = null;
    } else {
      STOCK.status = 'corrupt';
      STOCK.data = null;
      STOCK.error = r.error || null;
      STOCK.stage = r.stage || null;
      STOCK.header = r.header || null;
    }
    stkEndView();
    if (r.ok) {
      // Saved at once so an older file is not migrated at every opening.
      if (r.migrated && r.migrated.length && stockWritable()) {
        try { await stockSave(); } catch (e) { /* the next save writes it */ }
      }
      try { stkCall('syResume'); } catch (e) { /* the upload waits for the next save */ }
    }
    // Listed through the adapter, so a folder that cannot be read stops here
    // instead of passing for "no backups".
    if (STOCK.status !== 'ok') await store.adapter.list(store.paths.backupsDir);
    STOCK.backups = await store.listBackups();
    try {
      STOCK.kept = await store.listKept();
    } catch (e) {
      STOCK.kept = [];
    }
    STOCK.vanished = !!r.missing && STOCK.backups.length > 0;
    STOCK.wasEmpty = false;
    // An empty file on a device that never had backups never held stock.
    if (STOCK.status === 'corrupt' && STOCK.error === 'E_EMPTY' && !STOCK.backups.length) {
      STOCK.status = 'none';
      STOCK.wasEmpty = true;
      STOCK.error = null;
      STOCK.stage = null;
    }
    if (!STK_WHERE_ASKED && typeof store.adapter.where === 'function') {
      STK_WHERE_ASKED = true;
      try { STOCK.wherePath = await store.adapter.where(); } catch (e) { /* shown without the path */ }
    }
  } catch (e) {
    STOCK.status = 'error';
    STOCK.error = stockErrText(e);
    STOCK.vanished = false;
    STOCK.readFail = !!e && e.code === 'E_READ';
    if (STOCK.readFail && store) {
      try { STOCK.backups = await store.listBackups(); } catch (e2) { /* the last list stands */ }
      await stkViewBackup(STOCK, store, (t) => S_.decode(t), had);
      stkRetryLater(STOCK, stockLoad);
    }
  }
}

/**
 * Opens the live stock file, then runs the "stock:loaded" steps whatever
 * the outcome. `quiet` skips the loading state (the re-read).
 * @param {boolean} [quiet] @returns {Promise<typeof STOCK>}
 */
async function stockLoad(quiet) {
  await stkOpen(quiet);
  stkRedraw();
  try {
    stkCall('syBanner');
  } catch (e) {
    try { console.error(e); } catch (e2) { /* no console */ }
  }
  await bvRunAsync('stock:loaded');
  return STOCK;
}

// ---- creating, restoring, importing, exporting ----

/**
 * With backups on the device, asks first, then keeps the latest real-dated
 * backup (and a newer future-dated one) as permanent "kept-" copies, each
 * written and read back.
 * @returns {Promise<boolean>} whether to go on
 */
async function stkVanishedKeep(store, backups, q) {
  const list = Array.isArray(backups) ? backups : [];
  if (!list.length) return true;
  const ordered = stkBkRealFirst(list);
  const real = ordered.find((n) => !stkBkFuture(n)) || null;
  const latest = real || ordered[0];
  if (!(await ask(TF(q, { n: list.length, at: ltrT(stkBkLabel(latest)) })))) return false;
  const copies = [latest];
  // A clock that ran ahead and was put right may hold the latest work.
  const future = list.find((n) => stkBkFuture(n));
  if (future && !copies.includes(future)) copies.push(future);
  const adapter = store.adapter;
  const dir = store.paths.backupsDir;
  const join = typeof adapter.join === 'function' ? adapter.join : stkJoin;
  for (const name of copies) {
    const text = await adapter.read(join(dir, name));
    if (text === null || text === undefined) throw stkCoded('E_READ', name);
    const to = join(dir, 'kept-' + name);
    await adapter.write(to, text);
    if ((await adapter.read(to)) !== text) throw stkCoded('E_BACKUP_VERIFY', 'kept-' + name);
  }
  return true;
}

/** Creates an empty live file (desktop only); never over a file that exists or cannot be read. */
async function stockCreate() {
  if (!stockWritable()) return;
  const store = stockStore();
  const text = await store.adapter.read(store.paths.file);
  if (text !== null && text !== undefined && text !== '') {
    await stockLoad();
    return;
  }
  await store.adapter.list(store.paths.backupsDir);
  const backups = await store.listBackups();
  if (backups.length && !(await stkVanishedKeep(store, backups, 'stkVanishedCreateQ'))) {
    stkRedraw();
    return;
  }
  const before = { data: STOCK.data, vanished: STOCK.vanished };
  STOCK.vanished = false;
  STOCK.data = STK().createEmpty({ app_version: stkVersion() });
  try {
    await stockSave();
  } catch (e) {
    // Nothing was created: memory goes back to what the files say.
    STOCK.data = before.data;
    STOCK.vanished = before.vanished;
    throw e;
  }
  try { STOCK.kept = await store.listKept(); } catch (e) { /* the list is refreshed at the next opening */ }
  STOCK.status = 'ok';
  STOCK.error = null;
  STOCK.stage = null;
  STOCK.wasEmpty = false;
  stkRedraw();
  sayFlash(T('sk_saved'));
}

// After a restore or an import wrote the live file: the new content in the
// same object, the state open, the account copy told.
async function stkReplaced(store, doc) {
  ls_del('bvpro_takeover');
  stkSwap(STOCK, doc);
  STOCK.status = 'ok';
  STOCK.error = null;
  STOCK.stage = null;
  STOCK.vanished = false;
  STOCK.wasEmpty = false;
  try { STOCK.backups = await store.listBackups(); } catch (e) { /* refreshed at the next opening */ }
  try { STOCK.kept = await store.listKept(); } catch (e) { /* same */ }
  stkAfterWrite();
  stkRedraw();
}

const stkGated = () => typeof dgGate === 'function' && !!dgGate();

/** Restores a backup or a permanent copy by its file name. */
async function stockRestore(name) {
  if (stkViewBlocked()) return;
  const gated = stkGated();
  if (gated) {
    const at = typeof dgBackupTime === 'function' ? dgBackupTime(name) : null;
    const ok = await dgAsk('restore', TF('dg_whatBackup', { at: ltrT(stkBkLabel(name)) }), dgCompare(at));
    if (!ok) return;
  } else if (!(await ask(T('stkRestoreQ')))) return;
  try {
    const store = stockStore();
    const r = await stockQueued(() => store.restore(name));
    await stkReplaced(store, stkDocOf(r));
    say(T('stkRestored') + (gated ? ' ' + T('dg_after') : ''));
  } catch (e) {
    say(T('stkErr') + ': ' + stockErrText(e));
  }
}

let STK_IMPORT_INPUT = null;

/** Opens the file dialog for a stock file to import; one hidden field kept in the page. */
function stockImportPick() {
  if (!STK_IMPORT_INPUT) {
    const input = document.createElement('input');
    input.type = 'file';
    input.id = 'stk-import-file';
    input.accept = '.bvstock,text/plain';
    input.style.display = 'none';
    input.addEventListener('change', async () => {
      const file = input.files && input.files[0];
      if (!file) return;
      let text;
      try {
        text = await file.text();
      } catch (e) {
        input.value = '';
        say(T('stkErr') + ': ' + stockErrText(stockReadErr(e, file.name)));
        return;
      }
      input.value = '';
      await stockImportText(text);
    });
    document.body.appendChild(input);
    STK_IMPORT_INPUT = input;
  }
  STK_IMPORT_INPUT.click();
}

// "YYYY-MM-DD HH:MM" of an ISO time, local; the text as it stands otherwise.
function stkLocalTime(iso) {
  const d = new Date(iso);
  if (iso === undefined || iso === null || iso === '' || isNaN(d.getTime())) return iso ? String(iso) : '—';
  const p = (n) => String(n).padStart(2, '0');
  return d.getFullYear() + '-' + p(d.getMonth() + 1) + '-' + p(d.getDate()) + ' ' + p(d.getHours()) + ':' + p(d.getMinutes());
}

/** Replaces the whole stock with an imported stock file's text; it never merges. */
async function stockImportText(text) {
  if (stkViewBlocked()) return;
  const S_ = STK();
  const decoded = S_.decode(text);
  if (!decoded || !decoded.ok) {
    say(TC('stkImportBad'));
    return;
  }
  const doc = stkDocOf(decoded);
  const gated = stkGated();
  if (gated) {
    const n = (k) => (Array.isArray(doc[k]) ? doc[k].length : 0);
    const at = doc.meta && doc.meta.updated_at;
    const what = TF('dg_whatFile', { l: n('lots'), o: n('offcuts'), mv: n('movements'), at: ltrT(stkLocalTime(at)) });
    const ok = await dgAsk('import', what, dgCompare(at));
    if (!ok) return;
  } else if (!(await ask(T('stkImportQ')))) return;
  try {
    const store = stockStore();
    const r = await stockQueued(() => store.importText(text, { confirmed: true }));
    await stkReplaced(store, stkDocOf(r));
    say(T('stkImported') + (gated ? ' ' + T('dg_after') : ''));
  } catch (e) {
    say(T('stkErr') + ': ' + stockErrText(e));
  }
}

/** Saves the open document as a sealed stock file wherever the environment allows. */
function stockExport() {
  if (!STOCK.data) return;
  let text;
  try {
    text = STK().encode(STOCK.data);
  } catch (e) {
    // A document that cannot be sealed is told like any other refusal.
    say(T('stkErr') + ': ' + stockErrText(e));
    return;
  }
  download(T('stkFile'), text, 'application/octet-stream', () => sayFlash(T('sk_saved')));
}
