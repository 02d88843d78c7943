// The top bars from the verified device status: a newer version with its
// download page, the maker's notices (an important one once, in the box),
// the account-copy bar and the general top bar; and the one road that opens
// an outside link. Nothing here trusts a status that no longer verifies.

const BN_SEEN_MAX = 60;
const BN_NOTES_MAX = 5;

/**
 * True when version `a` is older than `b`, part by part as whole numbers
 * (a missing or unreadable part counts as 0).
 * @param {any} a @param {any} b @returns {boolean}
 */
function verLt(a, b) {
  const parts = (v) => String(v === undefined || v === null ? '' : v).split('.').map((p) => (/^\d+$/.test(p.trim()) ? Number(p.trim()) : 0));
  const x = parts(a);
  const y = parts(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] || 0) - (y[i] || 0);
    if (d !== 0) return d < 0;
  }
  return false;
}

let BN_LATER = false;

/**
 * The verified cached status, or null. While the page is still being read
 * the core that checks its signature is not there yet: the bars are drawn
 * again as soon as the document is read.
 */
function bnStatus() {
  if (!bvCoreReady() && ls_get('bv_srv')) {
    if (!BN_LATER) {
      BN_LATER = true;
      document.addEventListener('DOMContentLoaded', () => appBanner(), { once: true });
    }
    return null;
  }
  return srvCacheRead();
}

/** The hosts a notice or the download page may open: the maker's website and the chat address. */
function bnHosts() {
  return [typeof BV_MAKER_HOST === 'string' ? BV_MAKER_HOST : '', typeof BV_CHAT_HOST === 'string' ? BV_CHAT_HOST : ''].filter(Boolean);
}

/**
 * An address a notice may offer: https on an allowed host followed at once
 * by "/", read the same way by the address parser (no user part, no port).
 * @param {any} url @returns {boolean}
 */
function noteLinkOk(url) {
  if (typeof url !== 'string' || /[\s\\]/.test(url)) return false;
  let u;
  try {
    u = new URL(url);
  } catch (e) {
    return false;
  }
  if (u.protocol !== 'https:' || u.username || u.password || u.port) return false;
  return bnHosts().some((h) => url.toLowerCase().startsWith('https://' + h.toLowerCase() + '/') && u.hostname === h.toLowerCase());
}

/**
 * Opens an address outside the page: the desktop host's opener, the phone
 * shell's browser, a new window, else a temporary link. Rejects when none worked.
 * @param {string} url @returns {Promise<void>}
 */
async function openExternal(url) {
  const href = String(url);
  const host = bvHost();
  if (host && host.opener && typeof host.opener.openUrl === 'function') {
    try {
      await host.opener.openUrl(href);
      return;
    } catch (e) { /* the next way */ }
  }
  try {
    const cap = window.Capacitor;
    const browser = cap && cap.Plugins && cap.Plugins.Browser;
    if (envKind() === 'cap' && browser && typeof browser.open === 'function') {
      await browser.open({ url: href });
      return;
    }
  } catch (e) { /* the next way */ }
  try {
    const w = window.open(href, '_blank');
    if (w) {
      // The opened page never reaches back into this one.
      try { w.opener = null; } catch (e) { /* already cut */ }
      return;
    }
  } catch (e) { /* the next way */ }
  const a = document.createElement('a');
  a.href = href;
  a.target = '_blank';
  a.rel = 'noopener noreferrer';
  a.style.display = 'none';
  document.body.appendChild(a);
  try {
    a.click();
  } catch (e) {
    throw bvErr('E_OPEN', href);
  } finally {
    a.remove();
  }
}

/** The download page of the maker's website, in the interface's language. */
function bnDownloadUrl() {
  const h = typeof BV_MAKER_HOST === 'string' ? BV_MAKER_HOST : '';
  return h ? 'https://' + h + '/' + (isRTL() ? 'ar/' : '') + 'download/' : '';
}

/** A bar element below the general top bar (after `after` when given), made once. */
function bnBar(id, after) {
  let bar = $(id);
  if (bar) return bar;
  const top = $('appBar');
  if (!top || !top.parentNode) return null;
  bar = document.createElement('div');
  bar.id = id;
  const ref = (after && $(after)) || top;
  ref.parentNode.insertBefore(bar, ref.nextSibling);
  return bar;
}

function bnHide(id) {
  const bar = $(id);
  if (!bar) return;
  bar.className = 'appbar hide noprint';
  bar.innerHTML = '';
}

/** The update bar `updBar`: shown while a newer version is announced and not put off. */
function updBanner() {
  const st = bnStatus();
  const latest = st && typeof st.latest === 'string' ? st.latest.trim() : '';
  const mine = typeof APP_VERSION === 'string' ? APP_VERSION : '';
  if (!latest || !verLt(mine, latest) || ls_get('bv_upd_later') === latest) {
    bnHide('updBar');
    return;
  }
  const bar = bnBar('updBar');
  if (!bar) return;
  bar.className = 'appbar noprint';
  bar.setAttribute('style', 'background:var(--okBg);border-color:var(--okBrd);color:var(--okTxt)');
  bar.innerHTML = ico('download') + '<span class="txt" style="flex:1 1 auto">' + esc(TF('updNewT', { v: latest })) + '</span>' +
    fieldBtn('updGetBtn', esc(T('updGet')), 'mini') + fieldBtn('updLaterBtn', esc(T('updLater')), 'mini');
  $('updGetBtn').addEventListener('click', () => { openExternal(bnDownloadUrl()).catch(() => {}); });
  $('updLaterBtn').addEventListener('click', () => {
    ls_set('bv_upd_later', latest);
    appBanner();
  });
}

/** Ids of the notices seen on this device, oldest first; a broken list reads as empty. */
function notesSeen() {
  try {
    const v = JSON.parse(ls_get('bv_notes_seen') || '[]');
    return Array.isArray(v) ? v.filter((x) => typeof x === 'number' && x > 0) : [];
  } catch (e) {
    return [];
  }
}

/** Marks a notice seen; the list keeps the newest 60 ids. @param {number} id */
function noteMarkSeen(id) {
  const n = Number(id);
  const list = notesSeen().filter((x) => x !== n);
  list.push(n);
  ls_set('bv_notes_seen', JSON.stringify(list.slice(-BN_SEEN_MAX)));
}

/** The usable notices of the verified status: a positive id and an Arabic title and body; the first five. */
function bnNotes() {
  const st = bnStatus();
  const list = st && Array.isArray(st.notes) ? st.notes : [];
  const text = (v) => typeof v === 'string' && v.trim() !== '';
  return list.filter((n) => n && typeof n === 'object' && Number(n.id) > 0 && text(n.ta) && text(n.ba))
    .slice(0, BN_NOTES_MAX).map((n) => Object.assign({}, n, { id: Number(n.id) }));
}

/** The notices not yet seen here, in the server's order. */
function notesPending() {
  const seen = notesSeen();
  return bnNotes().filter((n) => !seen.includes(n.id));
}

/**
 * A notice's title and body: English in the English interface when both are
 * given, else Arabic. @param {object} n @returns {{t: string, b: string}}
 */
function noteText(n) {
  const given = (v) => typeof v === 'string' && v.trim() !== '';
  if (!isRTL() && given(n.te) && given(n.be)) return { t: n.te, b: n.be };
  return { t: String(n.ta || ''), b: String(n.ba || '') };
}

function bnModalFree() {
  const m = $('modal');
  return !!m && !!$('modalBody') && MODAL_RES === null && m.classList.contains('hide');
}

/** The first pending important notice in the free box, once; the first other one in `noteBar`. */
function noteBanner() {
  const pending = notesPending();
  const big = pending.find((n) => n.lv === 'important');
  if (big && bnModalFree()) {
    // Seen before it shows: a box closed by a click beside it never comes back.
    noteMarkSeen(big.id);
    const tx = noteText(big);
    const link = noteLinkOk(big.link) ? big.link : '';
    modalTake(null);
    modalShow('<h3>' + esc(T('noteHead')) + '</h3><div class="bv-askmsg"><b>' + esc(tx.t) + '</b><br>' + esc(tx.b) + '</div>' +
      '<div class="toolbar bv-askbtns">' + (link ? fieldBtn('noteOpenBtn', esc(T('noteOpen')), 'g') : '') + fieldBtn('noteOkBtn', esc(T('noteOk')), '') + '</div>');
    if (link) $('noteOpenBtn').addEventListener('click', () => { openExternal(link).catch(() => {}); });
    $('noteOkBtn').addEventListener('click', () => modalClose());
  }
  const small = pending.find((n) => n.lv !== 'important');
  if (!small) {
    bnHide('noteBar');
    return;
  }
  const bar = bnBar('noteBar', 'updBar');
  if (!bar) return;
  const tx = noteText(small);
  const link = noteLinkOk(small.link) ? small.link : '';
  bar.className = 'appbar note noprint';
  bar.setAttribute('data-note', String(small.id));
  bar.innerHTML = ico('message-square') + '<span class="txt"><b>' + esc(tx.t) + '</b> — ' + esc(tx.b) + '</span>' +
    (link ? fieldBtn('noteBarOpen', esc(T('noteOpen')), 'mini') : '') + fieldBtn('noteBarOk', esc(T('noteOk')), 'mini');
  if (link) $('noteBarOpen').addEventListener('click', () => { openExternal(link).catch(() => {}); });
  $('noteBarOk').addEventListener('click', () => {
    noteMarkSeen(small.id);
    appBanner();
  });
}

/** Every top bar in its order: update, notices, account copy, then the general bar. */
function appBanner() {
  bvQuiet(updBanner);
  bvQuiet(noteBanner);
  bvQuiet(() => syBanner());
  bvQuiet(lsBlockedBar);
}
