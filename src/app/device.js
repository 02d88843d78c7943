// Local storage for the whole page: the one road every file uses. When the
// web engine refuses storage (a standalone file opened in some browsers),
// everything lives in memory for this session and the top bar says so. When
// storage is full, the values that could not be written stay in memory and
// win over the stored ones until a write succeeds; the workshop is told once.

/** Local storage usable; decided once at load. */
let STORE_OK = true;
/** A memory copy of every value written since the program started. */
const MEM = new Map();
/** Keys whose latest value could not be written and lives only in memory. */
const MEM_ONLY = new Set();
let STORE_FULL_TOLD = false;

// A quota refusal of the probe means full, not blocked: what is stored still
// reads (the saved project opens) and the workshop is told storage is full.
function lsQuota(e) {
  return !!e && (e.name === 'QuotaExceededError' || e.name === 'NS_ERROR_DOM_QUOTA_REACHED' || e.code === 22 || e.code === 1014);
}

(function probeStorage() {
  try {
    localStorage.setItem('__t', '1');
    localStorage.removeItem('__t');
  } catch (e) {
    let reads = false;
    try {
      localStorage.getItem('bvpro_v1');
      reads = true;
    } catch (e2) {
      reads = false;
    }
    if (reads && lsQuota(e)) lsFullNotice();
    else STORE_OK = false;
  }
})();

function lsMem(k) {
  return MEM.has(k) ? MEM.get(k) : null;
}

/**
 * The stored text of a key, or null.
 * @param {string} k @returns {string|null}
 */
function ls_get(k) {
  if (!STORE_OK || MEM_ONLY.has(k)) return lsMem(k);
  try {
    return localStorage.getItem(k);
  } catch (e) {
    return lsMem(k);
  }
}

/**
 * Stores String(v) under a key; a refused write keeps the value in memory.
 * @param {string} k @param {any} v
 */
function ls_set(k, v) {
  const text = String(v);
  MEM.set(k, text);
  if (!STORE_OK) return;
  try {
    localStorage.setItem(k, text);
    MEM_ONLY.delete(k);
  } catch (e) {
    MEM_ONLY.add(k);
    lsFullNotice();
  }
}

/**
 * Removes a key from memory and storage.
 * @param {string} k
 */
function ls_del(k) {
  MEM.delete(k);
  MEM_ONLY.delete(k);
  if (!STORE_OK) return;
  try {
    localStorage.removeItem(k);
  } catch (e) {
    /* nothing stored to lose */
  }
}

// Nothing is ever deleted to make room: the workshop decides what to save.
function lsFullNotice() {
  if (STORE_FULL_TOLD) return;
  STORE_FULL_TOLD = true;
  setTimeout(() => { say(TC('storeFull')); }, 300);
}

/**
 * Draws the general top bar `appBar`: the storage warning while the web
 * engine refuses storage, else hidden. The top bars call it last.
 */
function lsBlockedBar() {
  const bar = $('appBar');
  if (!bar) return;
  if (STORE_OK) {
    bar.className = 'appbar hide noprint';
    bar.innerHTML = '';
    return;
  }
  bar.className = 'appbar warn2 noprint';
  bar.innerHTML = ico('triangle-alert') + '<span>' + esc(T('storageBlocked')) + '</span>';
}

if (typeof window.__boot === 'function') window.__boot('٢ · الكود الرئيسي بدأ');
