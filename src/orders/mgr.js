// The manager phone links in the orders settings: one link per role, made,
// renewed and shown only behind the manager code and kept in the orders file
// through its commit; the sealed summary uploaded after each save of that
// file (one timer for both roles) or by hand, never while the server's phone
// page differs from this build's. A link's secret stays in the local file:
// every text of the orders file that leaves the device is taken without it,
// and a device that holds a link without its secret offers a new link.

const ORD_MG_LAST_KEY = 'bvpro_mgr_last';
const ORD_MG_WAIT = 20000;
const ORD_MG_PAGE_MS = 30000;
const ORD_MG_PUSH_MS = 60000;
/** The one timer of the upload after a save. */
let ORD_MG_TIMER = null;
/** The role whose link is on screen, or ''. */
let ORD_MG_SHOWN = '';

const ordMgObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/** A device that writes, with the orders file open. */
function ordMgWrites() {
  return ORD.status === 'ok' && !!ordLiveDoc() && stockWritable();
}

/** The role's link record in the live orders file, or null. */
function ordMgRecord(role) {
  const doc = ordLiveDoc();
  const m = doc && ordMgObj(doc.settings) && ordMgObj(doc.settings.mgr) ? doc.settings.mgr : null;
  const r = m && ordMgObj(m[role]) ? m[role] : null;
  return r && typeof r.s === 'string' && r.s ? r : null;
}

/** A role's link that this device knows of but cannot seal for: its secret stayed on the computer that made it. */
function ordMgStale(role) {
  const doc = ordLiveDoc();
  const m = doc && ordMgObj(doc.settings) && ordMgObj(doc.settings.mgr) ? doc.settings.mgr : null;
  return !!(m && ordMgObj(m[role])) && !ordMgRecord(role);
}

/**
 * The orders document as it may leave this device: the link secrets taken
 * out (the server and any other device must never be able to open a
 * summary). The document itself when it holds none, else a shallow copy.
 * @param {object} doc @returns {object}
 */
function ordMgBare(doc) {
  const m = doc && ordMgObj(doc.settings) && ordMgObj(doc.settings.mgr) ? doc.settings.mgr : null;
  if (!m || !Object.values(m).some((r) => ordMgObj(r) && 's' in r)) return doc;
  const mgr = {};
  for (const [role, r] of Object.entries(m)) {
    if (!ordMgObj(r) || !('s' in r)) mgr[role] = r;
    else {
      const { s, ...rest } = r;
      mgr[role] = rest;
    }
  }
  return { ...doc, settings: { ...doc.settings, mgr } };
}

/**
 * An orders file text as it may leave this device: the same text when it
 * holds no link secret, else sealed again without them. A text that does not
 * open is returned as it is, for its reader to refuse as before.
 * @param {string} text @returns {string}
 */
function ordMgBareText(text) {
  const r = OM().decode(text);
  if (!r || !r.ok) return text;
  const bare = ordMgBare(r.doc);
  return bare === r.doc ? text : OM().encode(bare);
}

/**
 * An incoming orders file text (an account download) with this device's own
 * link secrets put back where the incoming link is the same one (same th), so
 * the office keeps working links; any other text is returned as it came.
 * @param {string} text @returns {string}
 */
function ordMgKeepText(text) {
  const mine = ordLiveDoc();
  const own = mine && ordMgObj(mine.settings) && ordMgObj(mine.settings.mgr) ? mine.settings.mgr : null;
  if (!own) return text;
  try {
    const r = OM().decode(text);
    const m = r && r.ok && ordMgObj(r.doc.settings) && ordMgObj(r.doc.settings.mgr) ? r.doc.settings.mgr : null;
    if (!m) return text;
    let kept = false;
    for (const [role, rec] of Object.entries(m)) {
      const o = own[role];
      if (ordMgObj(rec) && !rec.s && ordMgObj(o) && typeof o.s === 'string' && o.s && typeof o.th === 'string' && o.th === rec.th) {
        rec.s = o.s;
        kept = true;
      }
    }
    return kept ? OM().encode(r.doc) : text;
  } catch (e) {
    return text;
  }
}

/** The last uploads per role; an unreadable value counts as none. */
function ordMgLast() {
  try {
    const v = JSON.parse(ls_get(ORD_MG_LAST_KEY) || '{}');
    return ordMgObj(v) ? v : {};
  } catch (e) {
    return {};
  }
}

function ordMgSetLast(role, entry) {
  const all = ordMgLast();
  all[role] = entry;
  ls_set(ORD_MG_LAST_KEY, JSON.stringify(all));
}

/** A stored failure as a message of the current language, with its code. */
function ordMgErrText(key, arg) {
  if (key === 'mg_pushFail') return withCode(TF('mg_pushFail', { e: arg === undefined || arg === null || arg === '' ? '—' : arg }), key);
  return TC(key);
}

/**
 * The phone link of a role: the server's m/ folder and the fragment, or the
 * fragment alone when this build has no valid server address.
 * @param {string} role @param {{s: string}} record @returns {string}
 */
function ordMgUrl(role, record) {
  const frag = MGS().fragment(role, record.s);
  try {
    return new URL('m/', SRV).href + frag;
  } catch (e) {
    return frag;
  }
}

/**
 * Uploads the role's sealed summary. A manual upload tells its outcome and
 * may take over from another device; an automatic one never asks or tells.
 * @param {string} role @param {{manual?: boolean}} [opts] @returns {Promise<boolean>}
 */
async function ordMgPush(role, opts) {
  const manual = !!(opts && opts.manual);
  let M;
  try {
    M = MGS();
  } catch (e) {
    return false;
  }
  const rec = ordMgRecord(role);
  if (!rec || !ordMgWrites()) return false;
  const prev = ordMgObj(ordMgLast()[role]) ? ordMgLast()[role] : {};
  const fail = (errKey, errArg) => {
    ordMgSetLast(role, { at: prev.at || '', errKey, errArg: errArg === undefined || errArg === null ? '' : String(errArg) });
    if (manual) bvQuiet(() => say(ordMgErrText(errKey, errArg)));
    bvQuiet(ordRenderIfVisible);
    return false;
  };
  if (!SRV) return fail('mg_noServer', '');
  const built = typeof BV_MGR_PAGE_SHA === 'string' ? BV_MGR_PAGE_SHA.toLowerCase() : '';
  if (built) {
    const page = await stockSrvCall('mgr_page', {}, ORD_MG_PAGE_MS);
    if (!page) return fail('sy_noNet', '');
    if (page.ok !== true) return fail('mg_pageMissing', '');
    if (String(page.sha || '').toLowerCase() !== built) return fail('mg_pageBad', '');
  }
  let sealed;
  try {
    sealed = await M.seal(rec.s, role, M.summary(ordLiveDoc(), role));
  } catch (e) {
    return fail('mg_pushFail', (e && e.code) || (e && e.message) || '');
  }
  const send = (force) => stockSrvCall('mgr_push', { role, th: sealed.th, data: sealed.data, force }, ORD_MG_PUSH_MS);
  let r = await send(false);
  if (manual && r && r.ok === false && r.reason === 'other_writer' && (await ask(TF('mg_otherWriter', { dev: r.device_code || '—' }))))
    r = await send(true);
  if (!r) return fail('sy_noNet', '');
  if (r.ok !== true) return fail('mg_pushFail', r.reason || '—');
  ordMgSetLast(role, { at: typeof r.updated_at === 'string' && r.updated_at ? r.updated_at : new Date().toISOString(), errKey: '', errArg: '' });
  if (manual) bvQuiet(() => sayFlash(TF('mg_pushed', { r: T('mg_role_' + role) })));
  bvQuiet(ordRenderIfVisible);
  return true;
}

/** After each save of the orders file: one upload per linked role 20 s after the last save. */
function ordMgSchedule() {
  if (!ordMgWrites() || !MGS().ROLES.some((r) => ordMgRecord(r))) return;
  clearTimeout(ORD_MG_TIMER);
  ORD_MG_TIMER = setTimeout(() => {
    ORD_MG_TIMER = null;
    // In role order; neither waits on the other's result.
    for (const role of MGS().ROLES) if (ordMgRecord(role)) ordMgPush(role, { manual: false });
  }, ORD_MG_WAIT);
}

const ordMgAskCode = (key, role) => hdAsk(TF(key, { r: T('mg_role_' + role) }), { title: 'mg_codeTitle', ok: 'dg_ok', danger: false });

/**
 * Creates or renews a role's link behind the manager code, commits it to the
 * orders file, shows it and uploads at once. @param {string} role @returns {Promise<boolean>}
 */
async function ordMgNew(role) {
  if (!ordMgWrites()) return false;
  if (!(await ordMgAskCode(ordMgRecord(role) || ordMgStale(role) ? 'mg_newQ' : 'mg_createQ', role))) return false;
  let s;
  let th;
  try {
    s = MGS().newSecret();
    th = (await MGS().derive(s)).th;
  } catch (e) {
    await say(ordMgErrText('mg_pushFail', (e && e.code) || (e && e.message) || ''));
    return false;
  }
  const done = await ordCommit((M, d) => {
    if (!ordMgObj(d.settings.mgr)) d.settings.mgr = {};
    d.settings.mgr[role] = { s, th, created_at: new Date().toISOString() };
  });
  if (!done) return false;
  ORD_MG_SHOWN = role;
  bvQuiet(ordRenderIfVisible);
  ordMgPush(role, { manual: true });
  return true;
}

function ordMgRoleHtml(role, last) {
  const rec = ordMgRecord(role);
  const mine = ordMgObj(last[role]) ? last[role] : {};
  let h = '<div class="box od-mg-role" data-mg-role="' + esc(role) + '"><b>' + esc(T('mg_role_' + role)) + '</b>';
  const stale = !rec && ordMgStale(role);
  if (stale) h += '<div class="od-mg-status od-mg-renew" style="color:var(--dngTxt)">' + esc(T('mg_renew')) + '</div>';
  else if (!rec) h += '<div class="od-mg-status">' + esc(T('mg_none')) + '</div>';
  else {
    h += '<div class="od-mg-status">' + esc(mine.at ? TF('mg_last', { t: ltrT(bvTime(mine.at)) }) : T('mg_never')) + '</div>';
    if (mine.errKey) h += '<div class="od-mg-err" style="color:var(--dngTxt)">' + esc(TF('mg_lastErr', { e: ordMgErrText(mine.errKey, mine.errArg) })) + '</div>';
  }
  const btn = (act, key, cls) => fieldBtn('', esc(T(key)), cls, 'data-od="' + act + '" data-role="' + esc(role) + '"');
  h += '<div class="toolbar">';
  if (rec) {
    h += ORD_MG_SHOWN === role ? btn('mgHide', 'mg_hide', 'g') : btn('mgShow', 'mg_show', 'g');
    h += btn('mgPush', 'mg_push', 'g') + btn('mgNew', 'mg_new', 'mini');
  } else h += stale ? btn('mgNew', 'mg_new', '') : btn('mgNew', 'mg_create', '');
  h += '</div>';
  if (rec && ORD_MG_SHOWN === role) {
    const url = ordMgUrl(role, rec);
    h += '<div class="od-mg-link">' + fieldIn('mgLink', 'text', url, 'readonly dir="ltr" style="width:100%"') +
      btn('mgCopy', 'mg_copy', 'mini') + '<div class="od-mg-qr" style="margin-top:8px">' + bcQrSvg(url, 45) + '</div>' +
      ordNote(esc(T('mg_linkNote'))) + '</div>';
  }
  return h + '</div>';
}

/** The manager phone section of the orders settings, on a writable device with the file open. */
function ordMgrHtml() {
  if (!ordMgWrites()) return '';
  const h0 = '<div class="box od-mgr"><h3>' + esc(T('mg_title')) + '</h3>';
  // The phone page and its summary live on the account server: a build
  // without one says why and offers no link.
  if (!SRV) return h0 + '<div class="note od-mg-noserver">' + esc(T('mg_offNoServer')) + '</div></div>';
  const last = ordMgLast();
  let h = h0 + ordNote(esc(T('mg_note')));
  for (const role of MGS().ROLES) h += ordMgRoleHtml(role, last);
  return h + '</div>';
}

ORD_SET_SECTIONS.manager = ordMgrHtml;

ORD_ACTS.mgShow = async (el) => {
  const role = el.getAttribute('data-role');
  if (!ordMgRecord(role) || !(await ordMgAskCode('mg_showQ', role))) return;
  ORD_MG_SHOWN = role;
  ordRenderIfVisible();
};
ORD_ACTS.mgHide = () => {
  ORD_MG_SHOWN = '';
  ordRenderIfVisible();
};
ORD_ACTS.mgPush = (el) => ordMgPush(el.getAttribute('data-role'), { manual: true });
ORD_ACTS.mgNew = (el) => ordMgNew(el.getAttribute('data-role'));
ORD_ACTS.mgCopy = async (el) => {
  const rec = ordMgRecord(el.getAttribute('data-role'));
  if (rec && ORD_MG_SHOWN === el.getAttribute('data-role') && (await copyText(ordMgUrl(el.getAttribute('data-role'), rec))))
    sayFlash(T('mg_copied'));
};

// Leaving the settings view hides a shown link.
ORD_AFTER.push(() => {
  if (ORD.view !== 'lists') ORD_MG_SHOWN = '';
});
