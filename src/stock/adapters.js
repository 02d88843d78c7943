// Storage adapters: the stock file, the orders file, their backups and the
// year archives are whole text files at short relative paths, read and
// written through one small interface on every platform. The one rule the
// data safety rests on: a file or folder that cannot be read is never
// reported as missing. `null` (read) and an empty list (list) come only
// when the storage says positively that the thing does not exist.

const STOCK_FILE = 'stock.bvstock';
const STOCK_BACKUPS = 'backups';
const IO_TRIES = 5;
// Short locks of sync tools and virus scanners pass within these waits.
const IO_WAIT_MS = 150;

/** The wait between tries; tests put their own clock in its place. */
let ioSleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Runs `fn` up to IO_TRIES times, waiting 150, 300, 600 and 1200 ms between
 * tries; rejects with the last error.
 * @template T @param {() => Promise<T>|T} fn @returns {Promise<T>}
 */
async function ioRetry(fn) {
  let last;
  for (let i = 0; i < IO_TRIES; i++) {
    try {
      return await fn();
    } catch (e) {
      last = e;
      if (i < IO_TRIES - 1) await ioSleep(IO_WAIT_MS * 2 ** i);
    }
  }
  throw last;
}

const stkJoin = (dir, name) => String(dir) + '/' + String(name);
const stkText = (t) => (t === undefined || t === null ? '' : String(t));
const stkPaths = (paths) => ({
  file: (paths && paths.file) || STOCK_FILE,
  backupsDir: (paths && paths.backupsDir) || STOCK_BACKUPS,
});

/** The host's file service, or null when its bridge offers none. */
function stkHostFs() {
  const host = bvHost();
  const fs = host && host.fs;
  const ok = fs && ['exists', 'readTextFile', 'writeTextFile', 'mkdir', 'readDir', 'remove']
    .every((m) => typeof fs[m] === 'function');
  return ok ? fs : null;
}

/** The desktop adapter over the host file service, relative to the application data folder. */
function stockAdapterDesktop(paths) {
  const p = stkPaths(paths);
  const fs = stkHostFs();
  const opt = () => ({ baseDir: (fs.BaseDirectory && fs.BaseDirectory.AppData) || 'AppData' });
  let dirMade = false;
  const exists = async (path) => {
    try {
      return !!(await ioRetry(() => fs.exists(path, opt())));
    } catch (e) {
      throw stockReadErr(e, path);
    }
  };
  return {
    kind: 'desktop',
    paths: p,
    join: stkJoin,
    async read(path) {
      if (!(await exists(path))) return null;
      try {
        return await ioRetry(async () => {
          const t = await fs.readTextFile(path, opt());
          // A reply without text is no file content, and never "missing".
          if (typeof t !== 'string') throw new Error('no text in the reply');
          return t;
        });
      } catch (e) {
        throw stockReadErr(e, path);
      }
    },
    async write(path, text) {
      try {
        // Made once; the flag only after it worked, so a failure is tried again.
        if (!dirMade) {
          await ioRetry(() => fs.mkdir(p.backupsDir, Object.assign(opt(), { recursive: true })));
          dirMade = true;
        }
        await ioRetry(() => fs.writeTextFile(path, stkText(text), opt()));
      } catch (e) {
        throw stockErr(e, 'E_WRITE');
      }
    },
    async list(dir) {
      if (!(await exists(dir))) return [];
      let entries;
      try {
        entries = await ioRetry(() => fs.readDir(dir, opt()));
      } catch (e) {
        throw stockReadErr(e, dir);
      }
      return (entries || []).filter((en) => en && en.isFile !== false).map((en) => String(en.name));
    },
    async remove(path) {
      try {
        await fs.remove(path, opt());
      } catch (e) { /* pruning never stops a save */ }
    },
    async where() {
      try {
        const host = bvHost();
        const at = await host.path.appDataDir();
        return at === undefined || at === null ? null : String(at);
      } catch (e) {
        return null;
      }
    },
  };
}

/**
 * The desktop program without its file service: every read and write fails
 * with a message for the workshop. Falling back to browser storage would
 * report saves that no file holds.
 */
function stkAdapterNoHost(paths) {
  const fail = () => Promise.reject(bvErr('E_HOST_FS', 'E_HOST_FS'));
  return {
    kind: 'desktop', paths: stkPaths(paths), join: stkJoin,
    read: fail, write: fail, list: fail,
    remove: () => Promise.resolve(),
    where: () => Promise.resolve(null),
  };
}

/** The phone shell's file plugin, or null. */
function stkCapFs() {
  try {
    const plugins = (window.Capacitor && window.Capacitor.Plugins) || {};
    const fs = plugins.Filesystem;
    const ok = fs && ['readFile', 'writeFile', 'readdir', 'deleteFile'].every((m) => typeof fs[m] === 'function');
    return ok ? fs : null;
  } catch (e) {
    return null;
  }
}

/** A missing file or folder as the phone's file service reports it. */
function stkCapMissing(e) {
  if (!e) return false;
  if (e.code === 'OS-PLUG-FILE-0008') return true;
  const msg = typeof e === 'string' ? e : e.message;
  return typeof msg === 'string' && /does not exist/i.test(msg);
}

/** The phone adapter over the shell's file service in its data folder, as UTF-8. */
function stockAdapterCap(paths) {
  const p = stkPaths(paths);
  const fs = stkCapFs();
  const DIR = 'DATA';
  const MISSING = {};
  // One try that turns "does not exist" into MISSING; a missing file on
  // the first try answers at once, with no waiting.
  const tryMissing = (op) => ioRetry(async () => {
    try {
      return await op();
    } catch (e) {
      if (stkCapMissing(e)) return MISSING;
      throw e;
    }
  });
  return {
    kind: 'cap',
    paths: p,
    join: stkJoin,
    async read(path) {
      let r;
      try {
        r = await tryMissing(async () => {
          const res = await fs.readFile({ path, directory: DIR, encoding: 'utf8' });
          if (!res || typeof res.data !== 'string') throw new Error('no text in the reply');
          return res.data;
        });
      } catch (e) {
        throw stockReadErr(e, path);
      }
      return r === MISSING ? null : r;
    },
    async write(path, text) {
      try {
        await ioRetry(() => fs.writeFile({ path, data: stkText(text), directory: DIR, encoding: 'utf8', recursive: true }));
      } catch (e) {
        throw stockErr(e, 'E_WRITE');
      }
    },
    async list(dir) {
      let r;
      try {
        r = await tryMissing(() => fs.readdir({ path: dir, directory: DIR }));
      } catch (e) {
        throw stockReadErr(e, dir);
      }
      if (r === MISSING) return [];
      const files = (r && r.files) || [];
      return files.map((f) => (typeof f === 'string' ? f : f && f.name))
        .filter((n) => typeof n === 'string' && n !== '');
    },
    async remove(path) {
      try {
        await fs.deleteFile({ path, directory: DIR });
      } catch (e) { /* pruning never stops a save */ }
    },
  };
}

const STK_IDB = 'bvpro-stock';
const STK_IDB_STORE = 'files';

/** The coded error of a failed database transaction or request. */
function stkIdbErr(op, key, err) {
  let msg = 'IndexedDB · ' + op + ' · ' + key;
  if (err && err.name) msg += ' · ' + err.name;
  if (err && err.message) msg += ' — ' + err.message;
  const e = new Error(msg);
  e.code = 'E_IDB';
  return e;
}

/**
 * The browser adapter over the indexed database "bvpro-stock" (store
 * "files", keyed by path). Where the database cannot be opened at all, an
 * in-memory map of this adapter serves for the rest of the page's life.
 */
function stockAdapterWeb(paths) {
  const p = stkPaths(paths);
  const mem = new Map();
  let memOnly = false;

  function open() {
    return new Promise((resolve, reject) => {
      let req;
      try {
        req = indexedDB.open(STK_IDB, 1);
      } catch (e) {
        reject(e);
        return;
      }
      req.onupgradeneeded = () => {
        const db = req.result;
        if (!db.objectStoreNames.contains(STK_IDB_STORE)) db.createObjectStore(STK_IDB_STORE);
      };
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error || new Error('open'));
      req.onblocked = () => reject(new Error('open blocked'));
    });
  }

  // The database, or null when it cannot be opened (then memory from now on).
  async function db() {
    if (memOnly) return null;
    try {
      if (typeof indexedDB === 'undefined' || !indexedDB) throw new Error('no indexedDB');
      return await open();
    } catch (e) {
      memOnly = true;
      return null;
    }
  }

  // One transaction on "files"; resolves with the request's result once it completed.
  function run(d, mode, op, key, make) {
    return new Promise((resolve, reject) => {
      let done = false;
      const fail = (err) => {
        if (done) return;
        done = true;
        try { d.close(); } catch (e) { /* closing is best effort */ }
        reject(stkIdbErr(op, key, err));
      };
      try {
        const tx = d.transaction(STK_IDB_STORE, mode);
        const req = make(tx.objectStore(STK_IDB_STORE));
        tx.oncomplete = () => {
          if (done) return;
          done = true;
          d.close();
          resolve(req.result);
        };
        tx.onabort = () => fail(tx.error || req.error);
        tx.onerror = () => fail(tx.error || req.error);
      } catch (e) {
        fail(e);
      }
    });
  }

  return {
    kind: 'web',
    paths: p,
    join: stkJoin,
    async read(path) {
      let v;
      try {
        v = await ioRetry(async () => {
          const d = await db();
          if (!d) return mem.has(path) ? mem.get(path) : null;
          return run(d, 'readonly', 'read', path, (s) => s.get(path));
        });
      } catch (e) {
        throw stockReadErr(e, path);
      }
      return v === undefined || v === null ? null : v;
    },
    async write(path, text) {
      const t = stkText(text);
      const d = await db();
      if (!d) {
        mem.set(path, t);
        return;
      }
      await run(d, 'readwrite', 'write', path + ' (' + t.length + ' chars)', (s) => s.put(t, path));
    },
    async list(dir) {
      const pre = dir + '/';
      let keys;
      try {
        keys = await ioRetry(async () => {
          const d = await db();
          if (!d) return [...mem.keys()];
          return run(d, 'readonly', 'list', dir, (s) => s.getAllKeys());
        });
      } catch (e) {
        throw stockReadErr(e, dir);
      }
      // Only entries under the folder, without its prefix, as every adapter answers.
      return (keys || []).map(String).filter((k) => k.startsWith(pre)).map((k) => k.slice(pre.length));
    },
    async remove(path) {
      try {
        const d = await db();
        if (!d) mem.delete(path);
        else await run(d, 'readwrite', 'delete', path, (s) => s.delete(path));
      } catch (e) { /* pruning never stops a save */ }
    },
  };
}

/**
 * The adapter of this environment for one file family (default the stock
 * file). The desktop program uses only its host's files.
 * @param {{file: string, backupsDir: string}} [paths]
 */
function stockAdapter(paths) {
  const kind = envKind();
  if (kind === 'desktop') return stkHostFs() ? stockAdapterDesktop(paths) : stkAdapterNoHost(paths);
  if (kind === 'cap' && stkCapFs()) return stockAdapterCap(paths);
  return stockAdapterWeb(paths);
}

/** The one store of the live stock file, made on first use. */
function stockStore() {
  if (!STOCK.store) {
    const adapter = stockAdapter();
    STOCK.store = STK().createStore(adapter);
    STOCK.adapterKind = adapter.kind;
  }
  return STOCK.store;
}
