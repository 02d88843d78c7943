// Year files: the one state of closing, reopening and viewing past years,
// the one adapter of the year folder, archive names, and the lock every
// year action and support mode take over both save queues. A close rewrites
// both live files, so nothing else may write either of them meanwhile.

/** The folder of the year archives, beside the stock file. */
const YEARS_DIR = 'years';

/** The year subsystem's one state. */
const YEARS = {
  view: null,
  live: null,
  list: null,
  reminded: false,
  adapter: null,
  server: null,
  busy: false,
  switching: false,
  docs: {},
};

const YR_STOCK_RE = /^stock-(\d{4})\.bvstock$/;

/** Archive file names of year `y`. */
const yrStockName = (y) => 'stock-' + y + '.bvstock';
const yrOrdersName = (y) => 'orders-' + y + '.bvorders';

/**
 * The one adapter of the year folder, made once for the run: in a browser
 * without a database a second adapter would not see what the first held.
 */
function yrAdapter() {
  if (!YEARS.adapter) YEARS.adapter = stockAdapter({ file: STOCK_FILE, backupsDir: YEARS_DIR });
  return YEARS.adapter;
}

/** Path of a file in the year folder. */
const yrPath = (name) => stkJoin(yrAdapter().paths.backupsDir, name);

/**
 * Both archive texts of year `y` on this device: each the text, or null when
 * the file is not there. A read failure throws the adapter's coded error.
 * @param {number} y @returns {Promise<{stock: string|null, orders: string|null}>}
 */
async function yrReadPair(y) {
  const a = yrAdapter();
  const stock = await a.read(yrPath(yrStockName(y)));
  const orders = await a.read(yrPath(yrOrdersName(y)));
  // An empty file holds no year: it counts as not there.
  const text = (t) => (typeof t === 'string' && t !== '' ? t : null);
  return { stock: text(stock), orders: text(orders) };
}

/**
 * The local years, newest first, read once and kept until a close, reopen
 * or download forgets them; a listing that fails gives no years.
 * @returns {Promise<number[]>}
 */
async function yrList() {
  if (Array.isArray(YEARS.list)) return YEARS.list;
  let names = [];
  try {
    names = await yrAdapter().list(YEARS_DIR);
  } catch (e) {
    return [];
  }
  const years = [...new Set((names || []).map((n) => YR_STOCK_RE.exec(String(n)))
    .filter(Boolean).map((m) => parseInt(m[1], 10)))].sort((a, b) => b - a);
  YEARS.list = years;
  return years;
}

/**
 * The year the live data belongs to: the later of the order and reservation
 * counters' years, else the calendar year.
 * @returns {number}
 */
function yrDataYear() {
  const now = new Date().getFullYear();
  const doc = stockLiveData();
  if (!doc) return now;
  const S = STK();
  const y = Math.max(S.yearCounter(doc.counters, 'order').year || 0, S.yearCounter(doc.counters, 'reservation').year || 0);
  return y > 0 ? y : now;
}

/**
 * Runs a year action alone: a second one while one runs is refused with a
 * flash and gives false.
 * @param {() => Promise<any>} run @returns {Promise<any>}
 */
async function yrOneAtATime(run) {
  if (YEARS.switching) {
    sayFlash(T('yr_wait'));
    return false;
  }
  YEARS.switching = true;
  try {
    return await run();
  } finally {
    YEARS.switching = false;
  }
}

/**
 * Runs `run` while both files are still: after every earlier stock writer
 * and queued stock save, and as one unit of the orders queue, so no queued
 * save writes the old year over a new file. Inside, save with `stockSave`
 * and `ordWrite` (never `stockChange` or `ordSave`: they would wait for
 * this very hold).
 * @template T @param {() => Promise<T>} run @returns {Promise<T>}
 */
function yrHoldSaves(run) {
  return stockLocked(() =>
    ordQueued(async () => {
      await stockSaveIdle();
      return run();
    }));
}
