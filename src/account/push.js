// The account copy going up: the manual upload with its questions before a
// larger copy is replaced, the take-over that makes a downloading desktop the
// account's one writer, and the application settings that travel inside the
// stock file. What is sent is encoded only once no stock or orders save is
// pending, inside the stock-writer lock, so the account never receives a
// change whose save failed and was put back.

/** Time-outs of the account copy's calls. */
const SY_COPY_MS = 120000;
const SY_DESC_MS = 60000;

/** Local storage marks of the account copy. */
const SY_K = Object.freeze({
  sync: 'bvpro_sync', takeover: 'bvpro_takeover', saved: 'bvpro_saved', unsynced: 'bvpro_unsynced',
  err: 'bvpro_sync_err', heal: 'bvpro_heal',
});

function syJson(key) {
  try {
    const v = JSON.parse(ls_get(key) || 'null');
    return v && typeof v === 'object' ? v : null;
  } catch (e) {
    return null;
  }
}

Object.assign(STOCK.sync, { busy: false, asking: false, last: syJson(SY_K.sync), autoErr: '', autoT: null, hist: null });

/** Support mode holds the account copy while it is on. */
function sySupport() {
  return !!spOn();
}

/** The stock tab and the health bar after a change of the copy's state. */
function syRedraw() {
  stkRedraw();
  bvQuiet(() => (syBanner()));
}

/** Keeps an accepted transfer as the last one. */
function syLastSave(reply, auto) {
  const last = { at: reply.updated_at, dev: reply.device_code, size: reply.size };
  if (auto) last.auto = true;
  STOCK.sync.last = last;
  ls_set(SY_K.sync, JSON.stringify(last));
}

/** The pending take-over's identity, or null. */
function syTakeRead() {
  const t = syJson(SY_K.takeover);
  return t && typeof t.at === 'string' && typeof t.dev === 'string' ? t : null;
}

// The orders file as text for the upload; empty without the orders file.
function syOrdText() {
  try {
    const t = ordExportText();
    return typeof t === 'string' ? t : '';
  } catch (e) {
    return '';
  }
}

/**
 * What an upload sends, taken once every pending save of the stock and the
 * orders file has settled, under the stock-writer lock: the stock text, the
 * orders text, and the marks `bvpro_saved` and `bvpro_heal` as they stood.
 * `steps`: run the "stock:push" steps first, under the same lock, so what
 * they write into the document is never put back by a failed change.
 * @param {boolean} [steps]
 * @returns {Promise<{text: string, ord: string, saved: string|null, heal: string|null}>}
 */
async function sySnapshot(steps) {
  for (;;) {
    await bvSettled('orders');
    const snap = await stockLocked(async () => {
      await stockSaveIdle();
      // An orders commit that started meanwhile may still fail: wait for it
      // outside the lock, since it may itself need the lock.
      if (BV_COMMITS.orders > 0) return null;
      if (!STOCK.data) throw stkCoded('E_NO_DATA');
      if (steps) bvRun('stock:push');
      return { text: STK().encode(STOCK.data), ord: syOrdText(), saved: ls_get(SY_K.saved), heal: ls_get(SY_K.heal) };
    });
    if (snap) return snap;
  }
}

const syKb = (n) => Math.round((Number(n) || 0) / 1024);

/** Whether an account copy of `size` is larger than a local stock text of `len` by more than the slack. */
function syCopyBigger(size, len) {
  return Number(size) > len * 1.05 + 2048;
}

/** Whether the account's orders (`theirs` long) may hold more than a non-empty local orders text (`mine` long). */
function syOrdersBigger(theirs, mine) {
  return mine > 0 && theirs > 2 * mine + 4096;
}

/** A question of a running upload: the transfer is not busy while it waits. */
async function syAsk(message) {
  const sync = STOCK.sync;
  sync.busy = false;
  sync.asking = true;
  syRedraw();
  const yes = await ask(message);
  sync.asking = false;
  sync.busy = yes;
  syRedraw();
  return yes;
}

// The questions before a copy larger than ours is replaced; false on a "no".
async function syPushQuestions(snap) {
  const d = await stockSrvCall('stock_pull', {}, SY_COPY_MS);
  if (!d) {
    say(TC('sy_noNet'));
    return false;
  }
  if (d.ok === true && typeof d.stock === 'string') {
    const text = await ssOpenLegacy(d);
    if (text === null) {
      if (!(await syAsk(T('sy_oldSealedQ')))) return false;
    } else {
      const r = STK().decode(text);
      const doc = r && r.ok ? r.stock : null;
      const n = (x, k) => (x && Array.isArray(x[k]) ? x[k].length : 0);
      const mine = STOCK.data;
      if (doc && (n(doc, 'movements') > n(mine, 'movements') || n(doc, 'lots') > n(mine, 'lots'))) {
        const q = TF('sy_smallerQ', { sm: n(doc, 'movements'), sl: n(doc, 'lots'), lm: n(mine, 'movements'), ll: n(mine, 'lots') });
        if (!(await syAsk(q))) return false;
      }
    }
  } else if (d.ok === true || d.reason === 'code_required') {
    if (d.sealed === true) {
      if (!(await syAsk(T('sy_oldSealedQ')))) return false;
    } else if (syCopyBigger(d.size, snap.text.length)) {
      if (!(await syAsk(TF('sy_biggerQ', { skb: syKb(d.size), lkb: syKb(snap.text.length) })))) return false;
    }
  }
  if (d.ok === true || d.reason === 'code_required') {
    const theirs = typeof d.orders === 'string' ? d.orders.length : Number(d.orders_size) || 0;
    const mine = snap.ord.length;
    if (syOrdersBigger(theirs, mine)) {
      if (!(await syAsk(TF('sy_ordBiggerQ', { skb: syKb(theirs), lkb: syKb(mine) })))) return false;
    }
  }
  return true;
}

async function syPushRun(force) {
  const snap = await sySnapshot(true);
  let archived = false;
  if (snap.heal) {
    const y = await syYearReady();
    if (y === 'retry') {
      say(TC('sy_noNet'));
      return false;
    }
    if (y === 'ok') archived = true;
    else if (!(await syAsk(T('sy_yearFirstQ')))) return false;
  }
  if (!force && !archived && !(await syPushQuestions(snap))) return false;
  const b = await syBody(snap.text, snap.ord);
  if (b.net) {
    say(TC('sy_noNet'));
    return false;
  }
  if (b.err !== undefined) {
    say(syReason(b.err));
    return false;
  }
  const r = await stockSrvCall('stock_push', Object.assign({}, b.body, { force: !!force }), SY_COPY_MS);
  if (!r) {
    say(TC('sy_noNet'));
    return false;
  }
  if (r.ok !== true) {
    if (r.reason === 'other_writer') {
      const q = TF('sy_otherWriter', { dev: r.device_code || '—', at: ltrT(String(r.updated_at || '').slice(0, 16)) });
      if (!(await syAsk(q))) return false;
      return syPushRun(true);
    }
    say(syReason(r.reason));
    return false;
  }
  syLastSave(r, false);
  STOCK.sync.autoErr = '';
  ls_del(SY_K.takeover);
  syNoteOk(snap.saved, snap.heal);
  say(TF('sy_pushed', { kb: syKb(r.size !== undefined ? r.size : snap.text.length) }));
  return true;
}

/**
 * Uploads the stock and orders files to the account by hand. `force`
 * replaces the account copy whoever wrote it, without the size questions.
 * The "stock:push" steps run once the document is settled, just before it
 * is encoded.
 * @param {boolean} [force] @returns {Promise<boolean>} true after an accepted upload
 */
async function stockPush(force) {
  const sync = STOCK.sync;
  if (!stockWritable() || sySupport() || STOCK.status !== 'ok' || !STOCK.data || sync.busy || sync.asking) return false;
  sync.busy = true;
  syRedraw();
  try {
    return await syPushRun(!!force);
  } catch (e) {
    say(T('sy_err') + ': ' + stockErrText(e));
    return false;
  } finally {
    sync.busy = false;
    sync.asking = false;
    syRedraw();
  }
}

/**
 * Uploads what this device holds over the account copy that was downloaded,
 * accepted only while that copy is still the account's (`id`).
 * @param {{at: string, dev: string}} id @returns {Promise<boolean>}
 */
async function syTakeOver(id) {
  try {
    const snap = await sySnapshot();
    const b = await syBody(snap.text, snap.ord);
    if (b.body) {
      const r = await stockSrvCall('stock_push', Object.assign({}, b.body, { force: true, expect_at: id.at, expect_dev: id.dev }), SY_COPY_MS);
      if (r && r.ok === true) {
        ls_del(SY_K.takeover);
        STOCK.sync.autoErr = '';
        syLastSave(r, false);
        syNoteOk(snap.saved, snap.heal);
        return true;
      }
      if (r && r.reason === 'other_writer') {
        ls_del(SY_K.takeover);
        STOCK.sync.autoErr = 'other_writer';
        syNoteErr('other_writer');
        return false;
      }
    }
  } catch (e) { /* kept for the automatic upload below */ }
  ls_set(SY_K.takeover, JSON.stringify({ at: id.at, dev: id.dev }));
  stockAutoSchedule(AUTO_RETRY_MS);
  syRedraw();
  return false;
}

// ---- application settings inside the stock file ----

/**
 * Settings from another device laid out for this one: this device's unit
 * stays, and the lengths follow it (×10 into millimetres, ×0.1 into
 * centimetres, 4 decimals).
 * @param {object} remote @returns {object}
 */
function syRemoteSettings(remote) {
  const out = Object.assign({}, remote);
  const here = S.settings.unit;
  const there = remote.unit;
  out.unit = here;
  if (there !== undefined && there !== here) {
    const f = here === 'مم' ? 10 : 0.1;
    for (const k of LEN_SETTINGS) {
      const n = num(latinNum(out[k]));
      if (n > 0) out[k] = Math.round(n * f * 1e4) / 1e4;
    }
  }
  return out;
}

bvOn('stock:push', 'app-settings', () => {
  if (!STOCK.data || STOCK.status !== 'ok') return;
  const copy = (v) => (v && typeof v === 'object' ? JSON.parse(JSON.stringify(v)) : null);
  STOCK.data.app_settings = { settings: copy(S.settings), pricing: copy(S.pricing), at: new Date().toISOString() };
});

bvOn('stock:pulled', 'app-settings', async (ok) => {
  try {
    const app = ok && STOCK.data ? STOCK.data.app_settings : null;
    if (!app || !app.settings || typeof app.settings !== 'object') return;
    if (!(await ask(T('sy_restoreQ')))) return;
    Object.assign(S.settings, syRemoteSettings(app.settings));
    invalidate();
    if (app.pricing && typeof app.pricing === 'object') Object.assign(S.pricing, app.pricing);
    save();
    renderAll();
    say(T('sy_restored'));
  } catch (e) { /* the download stands without its settings */ }
});
