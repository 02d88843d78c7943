// The automatic account copy: two minutes after every save on the office
// computer both files go up silently; a failed try comes again after ten
// minutes; a refusal that needs the user (another writer, a much larger
// account copy, a file past the server's limit, a closed year whose archive
// is missing) stops it until an upload by hand is accepted. The marks in
// local storage survive a restart; nothing here ever interrupts the user.

/** Delay after a save, retry after a failed try, age of an unsent save that raises the bar. */
const AUTO_PUSH_MS = 120000;
const AUTO_RETRY_MS = 600000;
const SY_STALE_MS = 3 * 864e5;

/** Refusals of a transfer in parts, worth another try. */
const SY_PART_FAULTS = Object.freeze(['parts_bad', 'parts_missing', 'bad_parts', 'no_part']);

/** Refusals that stop the automatic copy until the user uploads. */
const SY_STOPS = Object.freeze(['other_writer', 'shrunk', 'too_big', 'year_archive', 'orders_kept', 'read_only']);

/** @returns {boolean} this device writes stock, support mode is off and a server is configured */
function syOn() {
  return !!SRV && !sySupport() && stockWritable();
}

/** Notes a save of the stock or orders file that the account does not have yet. */
function syNoteSaved() {
  if (!stockWritable() || sySupport()) return;
  // Strictly later than the last mark, so a save during an upload always differs.
  const last = Date.parse(ls_get(SY_K.saved) || '');
  const at = new Date(Number.isFinite(last) && last >= Date.now() ? last + 1 : Date.now()).toISOString();
  ls_set(SY_K.saved, at);
  if (!ls_get(SY_K.unsynced)) ls_set(SY_K.unsynced, at);
}

function syArm(ms) {
  const sync = STOCK.sync;
  clearTimeout(sync.autoT);
  sync.autoT = setTimeout(() => {
    sync.autoT = null;
    stockAutoPush().catch(() => {});
  }, ms > 0 ? ms : AUTO_PUSH_MS);
}

/**
 * Arms the automatic upload `ms` from now (default two minutes), replacing
 * the pending one.
 * @param {number} [ms]
 */
function stockAutoSchedule(ms) {
  if (!SRV || !stockWritable() || sySupport() || typeof fetch !== 'function') return;
  syArm(ms);
}

/** Arms the automatic upload when a save, a take-over or a closed year waits for the account. */
function syResume() {
  if (ls_get(SY_K.unsynced) || ls_get(SY_K.takeover) || ls_get(SY_K.heal)) stockAutoSchedule();
}

/** Tries again later (default ten minutes), also while a past year is on view. */
function syLater(ms) {
  if (!SRV || envKind() !== 'desktop' || sySupport() || typeof fetch !== 'function') return;
  syArm(ms > 0 ? ms : AUTO_RETRY_MS);
}

/**
 * An upload was accepted. `mark` is `bvpro_saved` as it stood when the
 * upload was encoded: a later save stays unsent. `heal0` the same for
 * `bvpro_heal`: a year closed during the upload keeps its mark.
 * @param {string|null} [mark] @param {string|null} [heal0]
 */
function syNoteOk(mark, heal0) {
  ls_del(SY_K.err);
  if (heal0 === undefined || ls_get(SY_K.heal) === heal0) ls_del(SY_K.heal);
  if (STOCK.sync.hist) setTimeout(() => { syHistLoad(true).catch(() => {}); }, 0);
  const saved = ls_get(SY_K.saved);
  if (mark !== undefined && saved !== mark && saved) ls_set(SY_K.unsynced, saved);
  else ls_del(SY_K.unsynced);
  bvQuiet(syBanner);
}

/** Keeps a stop reason for the bar. @param {string} why */
function syNoteErr(why) {
  if (SY_STOPS.includes(why)) ls_set(SY_K.err, why);
  bvQuiet(syBanner);
}

/**
 * Whether the archives of the closed years in `bvpro_heal` are on the
 * server: "ok", "retry" (no answer, a local cause that may pass) or
 * "year_archive" (missing here, or a different archive on the server).
 * Without the year files in the page an archive counts as missing.
 * @returns {Promise<'ok'|'retry'|'year_archive'>}
 */
async function syYearReady() {
  const years = String(ls_get(SY_K.heal) || '').split(',').map((y) => parseInt(y, 10)).filter((y) => y > 0);
  if (!years.length) return 'ok';
  const list = await stockSrvCall('year_list', {}, SY_DESC_MS);
  if (!list || list.ok !== true) return 'retry';
  const listed = Array.isArray(list.years) ? list.years : [];
  for (const year of years) {
    let st = null;
    let od = null;
    try {
      ({ stock: st, orders: od } = await yrReadPair(year));
    } catch (e) { /* an archive that cannot be read is not on this device */ }
    if (typeof st !== 'string' || typeof od !== 'string') return 'year_archive';
    const there = listed.find((y) => Number(y && y.year) === year);
    if (there && Number(there.size) === st.length + od.length) continue;
    if (there) {
      const r = STK().decode(st);
      const meta = r && r.ok && r.stock ? r.stock.meta : null;
      if (!meta || !meta.reopened) return 'year_archive';
    }
    const up = await yrPush(year, true, !!there);
    if (up && up.ok === true) continue;
    return up && up.reason !== undefined ? 'year_archive' : 'retry';
  }
  return 'ok';
}

/**
 * The automatic upload of both files; a pending take-over rides on it as
 * long as the account copy is still the one downloaded.
 * @returns {Promise<boolean>}
 */
async function stockAutoPush() {
  if (stkSwapped()) {
    syLater();
    return false;
  }
  if (!stockWritable() || sySupport()) return false;
  const sync = STOCK.sync;
  if (STOCK.status !== 'ok' || !STOCK.data) {
    if (STOCK.status === 'idle' || STOCK.status === 'loading') stockAutoSchedule(AUTO_RETRY_MS);
    return false;
  }
  if (sync.busy || sync.asking) {
    stockAutoSchedule(AUTO_RETRY_MS);
    return false;
  }
  sync.busy = true;
  let retry = false;
  const fail = (why, again) => {
    sync.autoErr = why;
    retry = again;
    return false;
  };
  try {
    const snap = await sySnapshot();
    const y = await syYearReady();
    if (y === 'retry') return fail('no_net', true);
    if (y === 'year_archive') {
      fail('year_archive', false);
      syNoteErr('year_archive');
      return false;
    }
    const healing = !!ls_get(SY_K.heal);
    let take = syTakeRead();
    if (take) {
      const d = await stockSrvCall('stock_pull', {}, SY_DESC_MS);
      if (!d) return fail('no_net', true);
      if (d.updated_at !== take.at || d.device_code !== take.dev) {
        ls_del(SY_K.takeover);
        take = null;
      }
    }
    const mode = take ? { force: true, expect_at: take.at, expect_dev: take.dev } : healing ? {} : { auto: true };
    const b = await syBody(snap.text, snap.ord);
    if (b.net) return fail('no_net', true);
    if (b.err !== undefined) {
      fail(b.err, true);
      syNoteErr(b.err);
      return false;
    }
    const r = await stockSrvCall('stock_push', Object.assign({}, b.body, mode), SY_COPY_MS);
    if (!r) return fail('no_net', true);
    if (r.ok !== true) {
      const why = typeof r.reason === 'string' && r.reason ? r.reason : 'err';
      // Parts that did not add up, or a server fault, pass by themselves:
      // tried again later, a pending take-over kept.
      if (syRetryable(r) || SY_PART_FAULTS.includes(why)) return fail(why, true);
      if (take) ls_del(SY_K.takeover);
      fail(why, false);
      syNoteErr(why);
      return false;
    }
    if (take) ls_del(SY_K.takeover);
    sync.autoErr = '';
    syLastSave(r, true);
    syNoteOk(snap.saved, snap.heal);
    if (r.orders_kept === true) {
      sync.autoErr = 'orders_kept';
      syNoteErr('orders_kept');
    }
    return true;
  } catch (e) {
    return fail('err', true);
  } finally {
    sync.busy = false;
    if (retry) stockAutoSchedule(AUTO_RETRY_MS);
    stkRedraw();
    bvQuiet(syBanner);
  }
}
