// The file store: one live file and its backups through a storage adapter.
// A shop's whole stock history lives in these files, so every write of the
// live file is preceded by a backup that was read back, and counts only once
// the file read back decodes in full. The store keeps no state of its own:
// the live file and the backups folder are the state.
{
const STK_NS = ((window.Brelvano = window.Brelvano || {}).Stock = window.Brelvano.Stock || {});

const BACKUP_KEEP = 10; // newest backups always kept
const BACKUP_HOURS = 24; // one per clock hour for this many hours
const BACKUP_DAYS = 14; // one per calendar day for this many days
const BK_KEPT = 'kept-';
const BK_HOUR_MS = 3600000;
const BK_DAY_MS = 86400000;
const BK_SEGMENTS = 3; // pauses beyond these are pruned whole
const BK_NAME_TRIES = 100; // names tried for one new backup before giving up

function bkErr(code, detail) {
  const e = new Error(detail == null || detail === '' ? code : code + ': ' + detail);
  e.code = code;
  e.detail = detail == null ? null : detail;
  return e;
}

const bkEscape = (s) => String(s).replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** Names of backups: prefix-YYYYMMDD-HHMMSS[-N]ext, nothing before or after. */
function bkPattern(prefix, ext) {
  return new RegExp('^' + bkEscape(prefix) + '-(\\d{8})-(\\d{6})(?:-(\\d+))?' + bkEscape(ext) + '$');
}

/** Kept copies: "kept-" and a backup name. */
function bkKeptPattern(prefix, ext) {
  return new RegExp('^' + bkEscape(BK_KEPT) + bkPattern(prefix, ext).source.slice(1));
}

const bk2 = (n) => String(n).padStart(2, '0');

/**
 * A backup name from a local time: prefix-YYYYMMDD-HHMMSS[-dup]ext.
 * @param {Date} date @param {number} [dup] @param {string} [prefix] @param {string} [ext]
 */
function backupName(date, dup, prefix = 'stock', ext = '.bvstock') {
  const d = date instanceof Date ? date : new Date(date);
  const stamp = String(d.getFullYear()).padStart(4, '0') + bk2(d.getMonth() + 1) + bk2(d.getDate()) + '-' +
    bk2(d.getHours()) + bk2(d.getMinutes()) + bk2(d.getSeconds());
  return prefix + '-' + stamp + (dup ? '-' + dup : '') + ext;
}

// The parts of a backup name, or null when it is not one.
function bkParse(name, re) {
  const m = re.exec(String(name));
  if (!m) return null;
  const [y, mo, d] = [+m[1].slice(0, 4), +m[1].slice(4, 6), +m[1].slice(6, 8)];
  const [h, mi, s] = [+m[2].slice(0, 2), +m[2].slice(2, 4), +m[2].slice(4, 6)];
  return {
    name: String(name),
    stamp: m[1] + m[2],
    dup: m[3] ? +m[3] : 0,
    // Read as local time, as the names were written.
    time: new Date(y, mo - 1, d, h, mi, s).getTime(),
    // Clock hour and calendar day as running numbers of the name's own
    // digits, so a daylight-saving change cannot merge or split them.
    hour: Date.UTC(y, mo - 1, d, h) / BK_HOUR_MS,
    day: Date.UTC(y, mo - 1, d) / BK_DAY_MS,
  };
}

const bkNewestFirst = (a, b) => (a.stamp < b.stamp ? 1 : a.stamp > b.stamp ? -1 : b.dup - a.dup);

/**
 * Backup names of the pattern, newest first: by date and time, then by the
 * trailing number within one second (none counts as 0), larger first.
 * @param {string[]} names @param {RegExp} [pattern] @returns {string[]}
 */
function sortBackups(names, pattern = bkPattern('stock', '.bvstock')) {
  return (names || []).map((n) => bkParse(n, pattern)).filter(Boolean).sort(bkNewestFirst).map((p) => p.name);
}

/**
 * The names that graded retention removes. The reference time is the newest
 * backup of each segment, never the device clock, so a clock that was wrong
 * for a while cannot make a fresh backup look old.
 * @param {string[]} names
 * @param {{keep?: number, keepHours?: number, keepDays?: number, re?: RegExp, made?: string}} [opts]
 * @returns {string[]} newest first
 */
function backupsToPrune(names, opts = {}) {
  const keep = opts.keep ?? BACKUP_KEEP;
  const keepHours = opts.keepHours ?? BACKUP_HOURS;
  const keepDays = opts.keepDays ?? BACKUP_DAYS;
  const re = opts.re || bkPattern('stock', '.bvstock');
  const all = (names || []).map((n) => bkParse(n, re)).filter(Boolean).sort(bkNewestFirst);
  if (!all.length) return [];
  let start = 0;
  if (opts.made != null) {
    start = all.findIndex((p) => p.name === opts.made);
    // The listing does not hold what was just written: it is incomplete, and
    // pruning on it could remove what it does not show.
    if (start < 0) return [];
  }
  // Names before `made` were written while the clock ran ahead: all kept.
  const kept = new Set(all.slice(0, start).map((p) => p.name));
  const segments = [];
  for (let i = start; i < all.length; i++) {
    if (i === start || all[i - 1].time - all[i].time > keepDays * BK_DAY_MS) segments.push([]);
    segments[segments.length - 1].push(all[i]);
  }
  for (const seg of segments.slice(0, BK_SEGMENTS)) {
    const ref = seg[0];
    const hours = new Set();
    const days = new Set();
    seg.forEach((p, i) => {
      if (i < keep) kept.add(p.name);
      if (!hours.has(p.hour)) {
        hours.add(p.hour);
        if (ref.hour - p.hour <= keepHours) kept.add(p.name);
      }
      if (!days.has(p.day)) {
        days.add(p.day);
        if (ref.day - p.day <= keepDays) kept.add(p.name);
      }
    });
  }
  return all.filter((p) => !kept.has(p.name)).map((p) => p.name);
}

/**
 * An adapter over an in-memory map from path to text, seeded with a copy of
 * `files`; every call answers at once.
 * @param {Object<string, string>} [files]
 */
function memoryAdapter(files) {
  const map = new Map(Object.entries(files || {}));
  return {
    kind: 'memory',
    paths: { file: 'stock.bvstock', backupsDir: 'backups' },
    join: (dir, name) => dir + '/' + name,
    read: (path) => (map.has(path) ? map.get(path) : null),
    write: (path, text) => {
      map.set(path, String(text));
    },
    list: (dir) => [...map.keys()].filter((k) => k.startsWith(dir + '/')).map((k) => k.slice(dir.length + 1)),
    remove: (path) => {
      map.delete(path);
    },
  };
}

/**
 * The store of one live file and its backups.
 * opts: keep, keepHours, keepDays, codec {encode, decode, prefix, ext}
 * (default the stock file), now (the clock, for backup names and the save
 * time).
 * @param {any} adapter @param {any} [opts]
 */
function createStore(adapter, opts = {}) {
  const keep = opts.keep ?? BACKUP_KEEP;
  const keepHours = opts.keepHours ?? BACKUP_HOURS;
  const keepDays = opts.keepDays ?? BACKUP_DAYS;
  const codec = opts.codec || {
    encode: (doc) => STK_NS.encode(doc),
    decode: (text) => STK_NS.decode(text),
    encodeAsync: (doc, sl) => STK_NS.encodeAsync(doc, sl),
    decodeAsync: (text, sl) => STK_NS.decodeAsync(text, sl),
    prefix: 'stock',
    ext: '.bvstock',
  };
  const now = typeof opts.now === 'function' ? opts.now : () => new Date();
  const paths = adapter.paths;
  const re = bkPattern(codec.prefix, codec.ext);
  const keptRe = bkKeptPattern(codec.prefix, codec.ext);
  const join = (dir, name) => (typeof adapter.join === 'function' ? adapter.join(dir, name) : dir + '/' + name);
  const docOf = (r) => (r.stock !== undefined ? r.stock : r.doc);
  const missing = (text) => text === null || text === undefined;

  async function listNames() {
    return (await adapter.list(paths.backupsDir)) || [];
  }

  async function listBackups() {
    try {
      return sortBackups(await listNames(), re);
    } catch (e) {
      return [];
    }
  }

  async function listKept() {
    try {
      return (await listNames()).filter((n) => keptRe.test(n)).sort().reverse();
    } catch (e) {
      return [];
    }
  }

  async function removeAll(names) {
    const removed = [];
    for (const name of names) {
      try {
        await adapter.remove(join(paths.backupsDir, name));
        removed.push(name);
      } catch (e) {
        // A removal that fails leaves one backup too many, never one too few.
      }
    }
    return removed;
  }

  async function pruneWith(made) {
    return removeAll(backupsToPrune(await listBackups(), { keep, keepHours, keepDays, re, made }));
  }

  // A long file is encoded and decoded with the page's turns between slices
  // when the caller gives them (`sl`: {due, turn}) and the codec can; the
  // bytes and results are the same.
  const sliced = (sl) => !!sl && typeof codec.encodeAsync === 'function' && typeof codec.decodeAsync === 'function';
  const decodeWith = (text, sl) => (sliced(sl) ? codec.decodeAsync(text, sl) : codec.decode(text));
  const encodeWith = (doc, sl) => (sliced(sl) ? codec.encodeAsync(doc, sl) : codec.encode(doc));
  // A caller's job cancelled: refused before anything is written (once the
  // backup is made, the save runs to its end).
  const stopIf = (sl) => {
    if (sl && typeof sl.stopped === 'function' && sl.stopped()) throw bkErr('E_CANCELLED');
  };

  // The backup before a write, and the live text it copies (null when none).
  async function backupFirst(sl) {
    const text = await adapter.read(paths.file);
    if (missing(text) || text === '') return { result: { made: false, reason: 'no_existing_file' }, prev: text };
    // A text that does not decode is backed up as it stands only when a
    // second read gives the same, so a bad read never becomes the copy of a
    // good file that is about to be overwritten.
    if (!(await decodeWith(text, sl)).ok && (await adapter.read(paths.file)) !== text)
      throw bkErr('E_READ', 'the file read differently twice');
    // A listing that fails stops here, and the chosen name is read before it
    // is written: a new backup never takes the place of one the listing did
    // not show.
    const listed = await listNames();
    const taken = new Set(listed);
    const at = now();
    // Above every number of this second still listed: a number that pruning
    // freed would sort as the oldest of the second and be pruned next.
    const stamp = bkParse(backupName(at, 0, codec.prefix, codec.ext), re).stamp;
    let dup = 0;
    for (const n of listed) {
      const p = bkParse(n, re);
      if (p && p.stamp === stamp) dup = Math.max(dup, p.dup + 1);
    }
    let name;
    let path;
    for (let tries = 0; ; tries++, dup++) {
      name = backupName(at, dup, codec.prefix, codec.ext);
      path = join(paths.backupsDir, name);
      if (!taken.has(name) && missing(await adapter.read(path))) break;
      // Storage that answers every name as present would keep this going
      // for ever; no real folder holds this many unlisted names in a second.
      if (tries >= BK_NAME_TRIES) throw bkErr('E_BACKUP_NAME_TAKEN', name);
    }
    let back;
    try {
      await adapter.write(path, text);
      back = await adapter.read(path);
    } catch (e) {
      await bkDiscard(path);
      throw e;
    }
    if (back !== text) {
      await bkDiscard(path);
      throw bkErr('E_BACKUP_VERIFY', name);
    }
    const pruned = await pruneWith(name);
    return { result: { made: true, name, path, pruned }, prev: text };
  }

  // A backup that did not verify is no copy of anything; it goes so it can
  // never be offered for restoring or count among the kept ones.
  async function bkDiscard(path) {
    try {
      await adapter.remove(path);
    } catch (e) {
      // Nothing more to do: the live file is untouched either way.
    }
  }

  // After a failed write, put the live file back as it was, so what is on
  // disk matches the failure reported. Best effort: the verified backup holds
  // the same text when this cannot be done.
  async function putBack(prev) {
    try {
      const cur = await adapter.read(paths.file);
      if (cur === prev || (missing(cur) && missing(prev))) return;
      if (missing(prev)) await adapter.remove(paths.file);
      else await adapter.write(paths.file, prev);
    } catch (e) {
      // The failure already being reported stands.
    }
  }

  // One write of the live file, read back and decoded in full.
  async function writeLive(text, prev, sl) {
    try {
      await adapter.write(paths.file, text);
      const back = await adapter.read(paths.file);
      const r = await decodeWith(back, sl);
      if (!r.ok) throw bkErr('E_WRITE_VERIFY', r.error);
      return { r, bytes: back.length };
    } catch (e) {
      await putBack(prev);
      throw e;
    }
  }

  async function load() {
    const text = await adapter.read(paths.file);
    if (missing(text)) return { ok: false, missing: true, error: 'E_NO_FILE', stock: null, backups: [] };
    const r = codec.decode(text);
    if (r.ok) {
      const doc = docOf(r);
      return { ok: true, missing: false, stock: doc, doc, header: r.header, migrated: r.migrated || [] };
    }
    return {
      ok: false,
      missing: false,
      error: r.error,
      stage: r.stage,
      errors: r.errors || null,
      header: r.header,
      stock: null,
      backups: await listBackups(),
    };
  }

  async function backupNow() {
    return (await backupFirst()).result;
  }

  async function prune() {
    return pruneWith(undefined);
  }

  /**
   * options: app_version; slices {due, turn, stopped?}: the page's turns
   * for a long file, and a job's cancel, heard before anything is written.
   */
  async function save(doc, options) {
    const appVersion = typeof options === 'string' ? options : options && options.app_version;
    const sl = options && typeof options === 'object' && options.slices ? options.slices : null;
    stopIf(sl);
    const { result: backup, prev } = await backupFirst(sl);
    // The caller's document is stamped only once the write is verified, so a
    // failed save leaves it as it was.
    const meta = doc && doc.meta && typeof doc.meta === 'object' ? doc.meta : null;
    const stamp = { updated_at: now().toISOString() };
    if (appVersion) stamp.app_version = appVersion;
    const stamped = meta ? { ...doc, meta: { ...meta, ...stamp } } : doc;
    const text = await encodeWith(stamped, sl);
    const { bytes } = await writeLive(text, prev, sl);
    if (meta) Object.assign(meta, stamp);
    return { ok: true, backup, bytes };
  }

  async function replaceWith(text) {
    const { result: backup, prev } = await backupFirst();
    const { r } = await writeLive(text, prev);
    return { backup, doc: docOf(r) };
  }

  async function restore(name) {
    if (!(re.test(String(name)) || keptRe.test(String(name)))) throw bkErr('E_BACKUP_NAME', String(name));
    const text = await adapter.read(join(paths.backupsDir, name));
    const r = codec.decode(text);
    if (!r.ok) throw bkErr('E_BACKUP_CORRUPT', r.error);
    const { doc } = await replaceWith(text);
    return { ok: true, stock: doc, doc, from: name };
  }

  async function importText(text, options) {
    const r = codec.decode(text);
    if (!r.ok) throw bkErr('E_IMPORT_INVALID', r.error);
    if (!(options && options.confirmed === true)) throw bkErr('E_IMPORT_NOT_CONFIRMED');
    const { backup, doc } = await replaceWith(text);
    return { ok: true, stock: doc, doc, backup };
  }

  function exportText(doc) {
    return codec.encode(doc);
  }

  return { load, save, backupNow, prune, restore, importText, exportText, listBackups, listKept, paths, keep, adapter };
}

Object.assign(STK_NS, {
  BACKUP_KEEP,
  BACKUP_HOURS,
  BACKUP_DAYS,
  backupName,
  sortBackups,
  backupsToPrune,
  createStore,
  memoryAdapter,
});
}
