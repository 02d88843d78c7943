// Support mode: the maker's support staff open a customer's stock copy from
// the server on their own desktop, correct it in memory on the ordinary stock
// screens, check it against its ledger and upload it back to that account.
// Nothing of the customer's copy touches this computer's disk, and this
// computer's own files are set aside and put back untouched. The server
// decides who may log in: the typed password goes into the login request and
// nowhere else, and the session token lives only in memory.

/** The actor every movement carries while a customer copy is open. */
const SP_ACTOR = 'support:Brelvano';
/** The device the customer sees as the last upload's. */
const SP_DEVICE = 'SUPPORT';
const SP_MS = 60000;
const SP_COPY_MS = 180000;

/** Support state, in memory only. */
const SPT = {
  token: null,
  exp: null,
  list: [],
  lic: null,
  own: null,
  dirty: false,
  busy: false,
  actor: '',
  open: false,
};

/** @returns {boolean} a customer copy is open in place of the own files */
function spOn() {
  return !!(SPT.lic && SPT.own);
}

/** @returns {boolean} support mode is offered: a server is configured and this is the desktop host */
function spCan() {
  return !!SRV && envKind() === 'desktop';
}

/** Both tabs and the health bar, after a change of the support state. */
function spRedraw() {
  stkRedraw();
  bvQuiet(() => (ordRenderIfVisible()));
  bvQuiet(() => (syBanner()));
}

/** A support call with the session token; null for no network. */
function spCall(action, extra, ms) {
  return stockSrvCall(action, Object.assign({ token: SPT.token || '' }, extra || {}), ms || SP_MS);
}

function spForget() {
  SPT.token = null;
  SPT.exp = null;
  SPT.list = [];
}

// A refusal's reason in words, without the code of its own family: the
// support code follows it.
function spWhy(reason, version) {
  if (reason === 'no_stock' && version === 'prev') return T('sy_noPrev');
  if (typeof reason === 'string' && bvOwn(SY_REASON, reason)) return T(SY_REASON[reason]);
  return reason === undefined || reason === null || reason === '' ? '—' : String(reason);
}

/** Tells a failed support call: no network, an ended session, or `key` with the reason. */
function spFail(reply, key, version) {
  if (!reply) return say(TC('sy_noNet'));
  if (reply.reason === 'no_support') {
    spForget();
    return say(TC('sp_expired'));
  }
  return say(withCode(TF(key, { r: spWhy(reply.reason, version) }), key));
}

/** Runs one support call at a time; false when one is running. */
async function spBusy(run) {
  if (SPT.busy) return false;
  SPT.busy = true;
  spRedraw();
  try {
    return await run();
  } finally {
    SPT.busy = false;
    spRedraw();
  }
}

/**
 * Logs in with the support password of the maker's administration panel;
 * the password goes into this one request only.
 * @param {string} pass @returns {Promise<boolean>}
 */
async function spLogin(pass) {
  if (SPT.busy || !spCan()) return false;
  if (typeof pass !== 'string' || !pass) {
    say(TC('sp_badPass'));
    return false;
  }
  return spBusy(async () => {
    const r = await stockSrvCall('support_login', { token: '', pass }, SP_MS);
    if (!r) {
      say(TC('sy_noNet'));
      return false;
    }
    if (r.ok !== true || typeof r.token !== 'string' || !r.token) {
      say(r.reason === 'rate' ? withCode(T('sp_rate'), 'sp_badPass') : TC('sp_badPass'));
      return false;
    }
    SPT.token = r.token;
    SPT.exp = r.expires_at || null;
    SPT.open = true;
    await spListRun();
    return true;
  });
}

async function spListRun() {
  const r = await spCall('support_list', {});
  if (r && r.ok === true) {
    SPT.list = Array.isArray(r.licenses) ? r.licenses.filter((x) => x && typeof x === 'object') : [];
    return true;
  }
  if (r && r.reason === 'no_support') {
    spForget();
    say(TC('sp_expired'));
  } else if (!r) say(TC('sy_noNet'));
  else say(syReason(r.reason));
  return false;
}

/** Reloads the list of customer accounts. @returns {Promise<boolean>} */
function spList() {
  if (!SPT.token) return Promise.resolve(false);
  return spBusy(spListRun);
}

/** The stock document of a pulled copy, or null after telling why not. */
async function spDecode(reply, customer) {
  const text = await ssOpenLegacy(reply);
  if (text === null) {
    say(withCode(TF('sp_oldSealed', { c: customer }), 'sy_oldSealed'));
    return null;
  }
  const r = STK().decode(text);
  const doc = r && r.ok ? stkDocOf(r) : null;
  if (!doc) {
    say(T('stkCorrupt') + ': ' + stockErrText(stkCoded((r && r.error) || 'E_INVALID')));
    return null;
  }
  return doc;
}

// Puts the customer's document on screen as the live stock. On the first
// opening the own files are set aside once both save queues are still, so a
// save in flight lands in the own file and none lands on the customer's.
function spPlace(lic, doc) {
  return yrHoldSaves(async () => {
    if (!SPT.own) SPT.own = stkStashLive();
    SPT.lic = lic;
    SPT.dirty = false;
    const settings = doc.settings && typeof doc.settings === 'object' ? doc.settings : (doc.settings = {});
    SPT.actor = typeof settings.actor_name === 'string' ? settings.actor_name : '';
    settings.actor_name = SP_ACTOR;
    STOCK.data = doc;
    STOCK.status = 'ok';
    STOCK.error = null;
    STOCK.stage = null;
    STOCK.backups = [];
    STOCK.section = 'lots';
    if (STOCK.ui) STOCK.ui.form = null;
    const ord = stkOrd();
    if (ord) {
      ord.data = null;
      ord.status = 'none';
      ord.form = null;
      ord.open = null;
    }
  });
}

/**
 * Opens a customer's copy ("" the current one, "prev" the one before the
 * last upload) in memory in place of the own files.
 * @param {string} id @param {string} [version] @returns {Promise<boolean>}
 */
async function spOpen(id, version) {
  if (SPT.busy || !SPT.token) return false;
  // A past year on view holds the own files aside already; setting them
  // aside again would lose them.
  if (stkSwapped() && !spOn()) {
    say(T('sp_swapped'));
    return false;
  }
  const v = version === 'prev' ? 'prev' : '';
  return spBusy(async () => {
    const r = await spCall('support_pull', { license_id: id, version: v }, SP_COPY_MS);
    if (!r || r.ok !== true) {
      spFail(r, 'sp_pullFail', v);
      return false;
    }
    const row = (SPT.list || []).find((x) => String(x.id) === String(id)) || {};
    const customer = String(r.customer || row.customer || id);
    const doc = await spDecode(r, customer);
    if (!doc) return false;
    if (stkSwapped() && !spOn()) {
      say(T('sp_swapped'));
      return false;
    }
    await spPlace({ id, customer, at: r.updated_at || '', dev: r.device_code || '' }, doc);
    say(TF('sp_opened', { c: customer, at: ltrT(syAtLocal(r.updated_at)), dev: r.device_code || '—' }));
    return true;
  });
}

/** The open copy's sealed text with the customer's own actor name in it. */
function spEncode() {
  return stockLocked(() => {
    const doc = STOCK.data;
    if (!doc) throw stkCoded('E_NO_DATA');
    const settings = doc.settings || (doc.settings = {});
    settings.actor_name = SPT.actor;
    try {
      return STK().encode(doc);
    } finally {
      settings.actor_name = SP_ACTOR;
    }
  });
}

/** The two ledger checks of the open copy. */
function spChecks() {
  const S0 = STK();
  const doc = STOCK.data;
  const chain = S0.verifyLedger(doc);
  let bal;
  try {
    bal = S0.recomputeFromLedger(doc);
  } catch (e) {
    bal = { ok: false, mismatches: [{ code: (e && e.code) || 'E_UNEXPECTED' }] };
  }
  return { chain, bal };
}

/** Uploads the corrected copy to the customer's account. @returns {Promise<boolean>} */
async function spPush() {
  if (!spOn() || SPT.busy) return false;
  const { chain, bal } = spChecks();
  if (!(chain.ok && bal.ok) && !(await ask(T('sp_ledgerBad')))) return false;
  const c = SPT.lic.customer;
  if (!(await ask(TF('sp_pushQ', { c })))) return false;
  return spBusy(async () => {
    let text;
    try {
      text = await spEncode();
    } catch (e) {
      say(withCode(TF('sp_pushFail', { r: stockErrText(e) }), 'sp_pushFail'));
      return false;
    }
    const r = await spCall('support_push', { license_id: SPT.lic.id, stock: text }, SP_COPY_MS);
    if (!r || r.ok !== true) {
      spFail(r, 'sp_pushFail');
      return false;
    }
    SPT.dirty = false;
    if (SPT.lic) {
      SPT.lic.at = r.updated_at || SPT.lic.at;
      SPT.lic.dev = SP_DEVICE;
    }
    const size = r.size !== undefined ? r.size : text.length;
    say(TF('sp_pushed', { c, kb: Math.round((Number(size) || 0) / 1024) }));
    return true;
  });
}

/** Checks the open copy against its ledger and tells the outcome. */
function spVerify() {
  if (!STOCK.data) return;
  const { chain, bal } = spChecks();
  if (chain.ok && bal.ok) {
    say(T('sp_verifyOk'));
    return;
  }
  const l = chain.ok ? 'OK' : chain.problems.slice(0, 3).map((p) => p.code + '@' + p.index).join(',');
  const b = bal.ok ? 'OK' : bal.mismatches.slice(0, 3).map((m) => m.code).join(',');
  say(TF('sp_verifyBad', { l, b }));
}

/** Replaces the copy in memory with the account's previous copy. */
async function spPrev() {
  if (!spOn() || SPT.busy) return false;
  if (!(await ask(T('sp_prevQ')))) return false;
  return spOpen(SPT.lic.id, 'prev');
}

/**
 * Leaves support mode: the own files back, a pending automatic upload of
 * them resumed. `quiet` tells nothing.
 * @param {boolean} [quiet]
 */
async function spExit(quiet) {
  if (!SPT.own) return;
  const own = SPT.own;
  await yrHoldSaves(async () => {
    stkRestoreLive(own);
    SPT.own = null;
    SPT.lic = null;
    SPT.dirty = false;
    SPT.actor = '';
  });
  if (!quiet) say(T('sp_closed'));
  spRedraw();
  // A save of the own files made before the customer copy opened still goes up.
  try {
    syResume();
  } catch (e) { /* the next save arms the upload */ }
}

/** The exit button: unsent changes ask first. */
async function spExitAsk() {
  if (SPT.busy) return;
  if (SPT.dirty && !(await ask(T('sp_dirtyQ')))) return;
  await spExit(false);
}

/** Ends the support session (and support mode, unsent changes asking first). */
async function spLogout() {
  if (SPT.busy) return false;
  if (spOn()) {
    if (SPT.dirty && !(await ask(T('sp_dirtyQ')))) return false;
    await spExit(true);
  }
  if (SPT.token) {
    await spBusy(async () => {
      try { await spCall('support_logout', {}); } catch (e) { /* the session ends here whatever the server says */ }
    });
  }
  spForget();
  SPT.open = false;
  spRedraw();
  return true;
}

// ---- drawing ----

// A text as markup with its names isolated and its times kept left to
// right, so an Arabic line does not turn a date around.
function spFillHtml(key, values) {
  const v = {};
  if (values.c !== undefined) v.c = '<bdi>' + esc(values.c) + '</bdi>';
  if (values.at !== undefined) v.at = '<bdi dir="ltr">' + esc(values.at) + '</bdi>';
  return fill(esc(T(key)), v);
}

function spRowHtml(row) {
  const size = Number(row.stock_size) || 0;
  let stock = esc(T('sp_noStock'));
  if (size > 0) {
    stock = '<bdi dir="ltr">' + esc(Math.round(size / 1024)) + ' KB</bdi> · <bdi dir="ltr">' + esc(syAtLocal(row.stock_at)) +
      '</bdi> · <bdi dir="ltr">' + esc(row.stock_dev || '—') + '</bdi>' + (row.sealed ? ' · ' + esc(T('sp_sealed')) : '');
  }
  const act = size > 0
    ? fieldBtn('', esc(T('sp_open')), 'danger', 'data-sp-open="' + esc(row.id) + '"' + (SPT.busy ? ' disabled' : ''))
    : '';
  return '<tr><td><bdi>' + esc(row.customer || row.id) + '</bdi></td><td>' + stock + '</td><td>' + act + '</td></tr>';
}

/** The support box at the end of the account-copy box. @returns {string} */
function spBoxHtml() {
  const dis = SPT.busy ? ' disabled' : '';
  let h = '<details class="box sp-box" id="sp-box"' + (SPT.token || SPT.open ? ' open' : '') + '><summary>' +
    esc(T('sp_title')) + '</summary><div class="note">' + esc(T('sp_note')) + '</div>';
  if (!SPT.token) {
    return h + '<div class="toolbar">' +
      fieldIn('sp-pass', 'password', '', 'dir="ltr" autocomplete="off" placeholder="' + esc(T('sp_passPh')) + '"') +
      fieldBtn('sp-login', esc(T('sp_login')), '', dis.trim()) + '</div></details>';
  }
  h += '<div class="note sp-until">' + spFillHtml('sp_until', { at: syAtLocal(SPT.exp) }) + '</div><div class="toolbar">' +
    fieldBtn('sp-logout', esc(T('sp_logout')), 'g', dis.trim()) + fieldBtn('sp-refresh', esc(T('stkRefresh')), 'g', dis.trim()) + '</div>';
  if (!SPT.list.length) return h + '<div class="note sp-none">' + esc(T('sp_none')) + '</div></details>';
  h += '<table class="sp-list"><thead><tr><th>' + esc(T('sp_customer')) + '</th><th>' + esc(T('sp_stock')) +
    '</th><th></th></tr></thead><tbody>' + SPT.list.map(spRowHtml).join('') + '</tbody></table>';
  return h + '</details>';
}

/** The red bar of support mode. @returns {string} */
function spBannerHtml() {
  if (!spOn()) return '';
  const dis = SPT.busy ? ' disabled' : '';
  const btn = (what, key, cls, extra) => fieldBtn('', esc(T(key)), cls, 'data-sp="' + what + '"' + (extra || ''));
  return '<div class="warn sp-banner noprint" role="status" style="display:block"><b>' +
    spFillHtml('sp_banner', { c: SPT.lic.customer, at: syAtLocal(SPT.lic.at) }) + '</b>' +
    (SPT.dirty ? ' · <span class="sp-dirty">' + esc(T('sp_dirty')) + '</span>' : '') +
    '<div class="toolbar" style="margin-top:8px">' + btn('push', 'sp_push', 'danger', dis) + btn('verify', 'sp_verify', 'g') +
    btn('prev', 'sp_prev', 'g', dis) + btn('exit', 'sp_exit', 'g', dis) + '</div></div>';
}

/** Binds the support box and the banner drawn inside `view`. @param {HTMLElement} view */
function spBind(view) {
  if (!view || typeof view.querySelector !== 'function') return;
  const act = (fn) => () => { Promise.resolve().then(fn).catch((e) => say(T('stkErr') + ': ' + stockErrText(e))); };
  const box = view.querySelector('#sp-box');
  if (box) box.addEventListener('toggle', () => { SPT.open = box.open; });
  const pass = view.querySelector('#sp-pass');
  const login = () => {
    const typed = pass ? pass.value : '';
    if (pass) pass.value = '';
    return spLogin(typed);
  };
  const on = (sel, fn) => { const el = view.querySelector(sel); if (el) el.addEventListener('click', act(fn)); };
  on('#sp-login', login);
  if (pass) pass.addEventListener('keydown', (ev) => { if (ev.key === 'Enter') act(login)(); });
  on('#sp-logout', spLogout);
  on('#sp-refresh', spList);
  view.querySelectorAll('[data-sp-open]').forEach((b) => b.addEventListener('click', act(() => spOpen(b.getAttribute('data-sp-open'), ''))));
  const bar = { push: spPush, verify: spVerify, prev: spPrev, exit: spExitAsk };
  view.querySelectorAll('[data-sp]').forEach((b) => {
    const fn = bar[b.getAttribute('data-sp')];
    if (fn) b.addEventListener('click', act(fn));
  });
}

// ---- steps on the other screens ----

bvOn('stock:save', 'support', () => {
  if (!spOn()) return undefined;
  if (!STOCK.data) throw stkCoded('E_NO_DATA');
  SPT.dirty = true;
  return { ok: true, support: true };
});

bvOn('stock:sync', 'support', () => (spOn() ? '<div class="box sy-box"><div class="note sp-nosync">' + esc(T('sp_noSync')) + '</div></div>' : undefined));

bvOn('stock:sync-html', 'support', (html) => {
  if (spOn() || !spCan()) return html;
  const s = String(html);
  const at = s.lastIndexOf('</div>');
  return at < 0 ? s + spBoxHtml() : s.slice(0, at) + spBoxHtml() + s.slice(at);
});

bvOn('stock:before', 'support', () => {
  if (spOn() && (STOCK.section === 'file' || STOCK.section === 'import' || !STOCK.section)) STOCK.section = 'lots';
});

bvOn('stock:after', 'support', () => {
  const v = $('v-stock');
  if (!v) return;
  if (spOn()) {
    v.querySelectorAll('[data-sk-sec="file"], [data-sk-sec="import"]').forEach((b) => b.remove());
    const bar = document.createElement('div');
    bar.innerHTML = spBannerHtml();
    if (bar.firstChild) v.insertBefore(bar.firstChild, v.firstChild);
  }
  spBind(v);
});

bvOn('orders-screen', 'support', () => {
  if (!spOn()) return;
  const v = $('v-orders');
  if (!v) return;
  v.innerHTML = spBannerHtml() + '<div class="note sp-ordoff">' + esc(T('sp_ordOff')) + '</div>';
  spBind(v);
});
