// The account copy coming down: the current copy, the previous one or a
// day's copy, always with the manager code typed. Nothing on the device is
// touched until the whole copy has arrived and matched its digests; the
// stock file is then replaced through the stock save queue (a backup first),
// the orders file adopted on the desktop, and the desktop takes over as the
// account's writer with the copy it downloaded.

const SY_DAY_RE = /^\d{4}-\d{2}-\d{2}(:big)?$/;

/** "YYYY-MM-DD HH:MM" of a server time, read as local time. */
function syAtLocal(at) {
  return bvTime(typeof at === 'string' ? at.replace(' ', 'T') : at) || '—';
}

// The texts of a full reply: inline, or fetched in parts; null / false as syDown.
async function syPullTexts(full, base) {
  const out = {};
  for (const kind of ['stock', 'orders']) {
    const n = full[kind + '_parts'];
    if (n !== undefined) {
      const text = await syDown('stock_pull', base, kind, Number(n), full[kind + '_sha']);
      if (text === null || text === false) return text;
      out[kind] = text;
    } else if (typeof full[kind] === 'string') out[kind] = full[kind];
  }
  return out;
}

// The manager code for a download, or false.
function syPullCode(first, gated, writable, version, dayLabel) {
  const take = writable ? '\n' + T('sy_takeNote') : '';
  if (gated) {
    const what = TF('dg_whatServer', { at: ltrT(syAtLocal(first.updated_at)), dev: first.device_code || '—', kb: syKb(first.size) });
    return dgAsk('pull', what + take, dgCompare(typeof first.updated_at === 'string' ? first.updated_at.replace(' ', 'T') : first.updated_at));
  }
  const q = version && version.startsWith('day:') ? TF('sy_pullDayCodeQ', { day: dayLabel })
    : version === 'prev' ? T('sy_pullPrevCodeQ') : T('sy_pullCodeQ');
  return hdAsk(q + take, { title: 'sy_pullCodeT', ok: 'sy_pullOk', danger: false });
}

async function syPullRun(prev) {
  const gated = !!dgGate();
  const writable = stockWritable();
  let version;
  let dayLabel = '';
  if (prev && typeof prev === 'object') {
    const day = String(prev.day === undefined || prev.day === null ? '' : prev.day);
    if (!SY_DAY_RE.test(day)) {
      say(TC('sy_noDay'));
      return false;
    }
    version = 'day:' + day;
    dayLabel = day.slice(0, 10) + (day.endsWith(':big') ? ' · ' + T('sy_histBig') : '');
  } else if (prev === true) version = 'prev';
  const older = version !== undefined;
  // The identity the take-over must match, taken before an older copy comes down.
  let current = null;
  if (older && writable) {
    const d = await stockSrvCall('stock_pull', {}, SY_DESC_MS);
    if (d && (d.ok === true || d.reason === 'code_required')) current = { at: d.updated_at, dev: d.device_code };
  }
  const ask1 = older ? { version } : {};
  const first = await stockSrvCall('stock_pull', ask1, SY_COPY_MS);
  if (!first) {
    say(TC('sy_noNet'));
    return false;
  }
  if (first.ok !== true && first.reason !== 'code_required') {
    say(syReason(first.reason, version));
    return false;
  }
  const code = await syPullCode(first, gated, writable, version, dayLabel);
  if (!code) return false;
  const base = Object.assign({ mgr: code }, ask1);
  let full = first;
  if (first.ok !== true) {
    full = await stockSrvCall('stock_pull', base, SY_COPY_MS);
    const why = syFail(full, version);
    if (why) {
      say(why);
      return false;
    }
  }
  const texts = await syPullTexts(full, base);
  if (texts === null) {
    say(TC('sy_noNet'));
    return false;
  }
  if (texts === false) {
    say(syReason('parts_bad'));
    return false;
  }
  const stockText = await ssOpenLegacy({ stock: texts.stock, key_th: full.key_th });
  if (stockText === null) {
    say(TC('sy_oldSealed'));
    return false;
  }
  const store = stockStore();
  await stockLocked(async () => {
    const r = await stockQueued(() => store.importText(stockText, { confirmed: true }));
    await stkReplaced(store, stkDocOf(r));
  });
  let ordersTaken = true;
  if (typeof texts.orders === 'string' && texts.orders && writable) {
    try {
      await ordAdoptText(ordMgKeepText(texts.orders));
    } catch (e) {
      ordersTaken = false;
    }
    if (!ordersTaken) {
      // An upload now would put this device's old orders over the account's.
      clearTimeout(STOCK.sync.autoT);
      STOCK.sync.autoT = null;
      say(T('sy_ordNotRestored'));
    }
  }
  syLastSave(full, false);
  ls_del(SY_K.heal);
  if (writable && !sySupport() && ordersTaken) {
    const id = older ? current : { at: full.updated_at, dev: full.device_code };
    if (id && typeof id.at === 'string' && typeof id.dev === 'string') await syTakeOver(id);
    else {
      syNoteSaved();
      stockAutoSchedule();
    }
  }
  say(TF('sy_pulled', { at: ltrT(String(full.updated_at || '').slice(0, 16)), dev: full.device_code || '—' }) + (gated ? ' ' + T('dg_after') : ''));
  return true;
}

/**
 * Downloads the account copy: the current one (`prev` false), the previous
 * one (true) or a day's copy ({day: "YYYY-MM-DD" or "YYYY-MM-DD:big"}).
 * @param {boolean|{day: string}} [prev] @returns {Promise<boolean>} true after a completed download
 */
async function stockPull(prev) {
  const sync = STOCK.sync;
  if (sync.busy || sync.asking || sySupport()) return false;
  if (stkViewBlocked()) return false;
  sync.busy = true;
  syRedraw();
  let done = false;
  try {
    done = await syPullRun(prev);
  } catch (e) {
    say(T('sy_err') + ': ' + stockErrText(e));
  } finally {
    sync.busy = false;
    syRedraw();
  }
  if (done) await bvRunAsync('stock:pulled', true, prev);
  return done;
}
