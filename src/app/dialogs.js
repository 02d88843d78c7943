// Dialogs, messages, the environment kind and file saving.
// The desktop host answers confirm with a promise, so every question here is
// awaited; one in-app modal serves every dialog that needs more than yes/no.

/** The resolver of the dialog that holds the modal, or null. */
let MODAL_RES = null;

/**
 * The desktop host's bridge object (dialog, fs, path, opener, core), or null
 * outside the desktop program.
 * @returns {any}
 */
function bvHost() {
  return typeof window !== 'undefined' && window.BrelvanoHost ? window.BrelvanoHost : null;
}

/** @returns {'desktop'|'cap'|'web'} where the page runs */
function envKind() {
  const host = bvHost();
  if (host && host.dialog) return 'desktop';
  try {
    const cap = typeof window !== 'undefined' ? window.Capacitor : null;
    if (cap) {
      const native = typeof cap.isNativePlatform === 'function' ? cap.isNativePlatform() : cap.isNativePlatform;
      if (native) return 'cap';
    }
  } catch (e) { /* not a shell we can talk to */ }
  return 'web';
}

function bvThenable(v) {
  return !!v && (typeof v === 'object' || typeof v === 'function') && typeof v.then === 'function';
}

/**
 * Gives the modal to a new dialog; the one that held it is answered no first.
 * @param {((answer: any) => void)|null} resolver null for content that asks nothing
 */
function modalTake(resolver) {
  const prev = MODAL_RES;
  MODAL_RES = null;
  if (prev && prev !== resolver) {
    try { prev(false); } catch (e) { /* a displaced dialog's own fault */ }
  }
  MODAL_RES = resolver || null;
}

/** Writes the modal's content and shows it (after `modalTake`). @param {string} html */
function modalShow(html) {
  const body = $('modalBody');
  if (body) body.innerHTML = html;
  const m = $('modal');
  if (m) m.classList.remove('hide');
}

/** Hides the modal and answers its holder no. */
function modalClose() {
  const m = $('modal');
  if (m) m.classList.add('hide');
  const prev = MODAL_RES;
  MODAL_RES = null;
  if (prev) {
    try { prev(false); } catch (e) { /* a closed dialog's own fault */ }
  }
}

/** Hides the modal after its holder answered itself (nobody is answered no). */
function modalRelease() {
  MODAL_RES = null;
  const m = $('modal');
  if (m) m.classList.add('hide');
}

/**
 * Yes or no in the in-app modal.
 * @param {string} message @returns {Promise<boolean>}
 */
function askInApp(message) {
  return new Promise((resolve) => {
    let answered = false;
    const res = (v) => {
      if (answered) return;
      answered = true;
      resolve(v === true);
    };
    modalTake(res);
    modalShow('<h3>' + esc(T('confirmT')) + '</h3>' +
      '<div class="bv-askmsg">' + esc(message).replace(/\r?\n/g, '<br>') + '</div>' +
      '<div class="toolbar bv-askbtns">' + fieldBtn('ciOk', esc(T('yes')), '') + fieldBtn('ciNo', esc(T('cancel')), 'mini') + '</div>');
    const answer = (v) => () => {
      if (MODAL_RES !== res) return;
      modalRelease();
      res(v);
    };
    const ok = $('ciOk');
    const no = $('ciNo');
    if (ok) ok.addEventListener('click', answer(true));
    if (no) no.addEventListener('click', answer(false));
    if (ok) try { ok.focus(); } catch (e) { /* focus is a nicety */ }
  });
}

/**
 * Yes or no: the host's native box on the desktop, the page's confirm
 * elsewhere, the in-app box when those fail.
 * @param {string} message @returns {Promise<boolean>}
 */
async function ask(message) {
  let answer;
  try {
    answer = window.confirm(String(message));
  } catch (e) {
    return askInApp(message);
  }
  if (bvThenable(answer)) {
    try {
      return !!(await answer);
    } catch (e) {
      return askInApp(message);
    }
  }
  return !!answer;
}

/**
 * A message with the page's alert; always resolves.
 * @param {string} message @returns {Promise<void>}
 */
async function say(message) {
  try {
    const r = window.alert(String(message));
    if (bvThenable(r)) await r;
  } catch (e) { /* a message box that fails is ignored */ }
}

/**
 * A status line at the top of the visible view for 2.5 s; "wait" is amber.
 * @param {string} message @param {string} [tone]
 */
function sayFlash(message, tone) {
  try {
    const host = document.querySelector('[id^="v-"]:not(.hide)') || document.body;
    const line = document.createElement('div');
    line.className = 'note bv-flash';
    line.setAttribute('role', 'status');
    const c = tone === 'wait' ? ['#FDE68A', '#FFFBEB', '#92400E'] : ['#A7F3D0', '#ECFDF5', '#047857'];
    // Laid over the top of the window, under any line still showing, so the
    // page never moves under the pointer when a line comes or goes.
    let top = 12;
    for (const other of document.querySelectorAll('.bv-flash')) top = Math.max(top, other.getBoundingClientRect().bottom + 6);
    line.style.cssText = 'font-weight:700;margin:6px auto;padding:8px 12px;border-radius:8px;border:1px solid ' +
      c[0] + ';background:' + c[1] + ';color:' + c[2] + ';position:fixed;top:' + Math.round(top) + 'px;inset-inline:16px;' +
      'width:fit-content;max-width:calc(100vw - 32px);z-index:70;pointer-events:none;box-shadow:0 4px 14px rgba(15,23,42,.18)';
    line.textContent = String(message);
    host.insertBefore(line, host.firstChild);
    setTimeout(() => line.remove(), 2500);
  } catch (e) {
    say(message);
  }
}

/**
 * A typed answer, or null when cancelled or when the prompt fails.
 * @param {string} message @param {string} [dflt] @returns {Promise<string|null>}
 */
async function askText(message, dflt) {
  try {
    let r = window.prompt(String(message), dflt === null || dflt === undefined ? '' : String(dflt));
    if (bvThenable(r)) r = await r;
    return r === null || r === undefined ? null : String(r);
  } catch (e) {
    return null;
  }
}

/**
 * Copies text: the clipboard first, else a hidden text area and the copy command.
 * @param {string} text @returns {Promise<boolean>}
 */
async function copyText(text) {
  const s = text === null || text === undefined ? '' : String(text);
  try {
    if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
      await navigator.clipboard.writeText(s);
      return true;
    }
  } catch (e) { /* refused: try the old way */ }
  let ta = null;
  try {
    ta = document.createElement('textarea');
    ta.value = s;
    ta.readOnly = true;
    ta.style.cssText = 'position:fixed;top:0;left:0;width:2em;height:2em;padding:0;border:0;opacity:0;background:transparent';
    document.body.appendChild(ta);
    ta.select();
    ta.setSelectionRange(0, s.length);
    return !!document.execCommand('copy');
  } catch (e) {
    return false;
  } finally {
    if (ta) ta.remove();
  }
}

// A run of Latin letters and digits inside a text: a date or an extension
// after Arabic words, or a size.
const BV_LTR_RUN = /[A-Za-z0-9](?:[^\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF]*[A-Za-z0-9])?/g;

/**
 * A mixed text (a file name, a piece's label) in markup, escaped here: one
 * isolate in its own direction, each Latin and digit run left to right
 * inside it. After Arabic letters digits otherwise count as Arabic numbers,
 * so "مشروع-قص-2026-12-16.brel" would draw its date as 16-12-2026.
 * @param {any} value @returns {string}
 */
function bidiRuns(value) {
  const text = value === null || value === undefined ? '' : String(value);
  let out = '';
  let at = 0;
  for (const m of text.matchAll(BV_LTR_RUN)) {
    out += esc(text.slice(at, m.index)) + ltr(m[0]);
    at = (m.index || 0) + m[0].length;
  }
  return '<bdi>' + out + esc(text.slice(at)) + '</bdi>';
}

/** The last fallback of a save: the whole text (or file) in a box to copy by hand. */
function showCopyBox(name, data, why) {
  // The byte files saved here are drawings, ASCII or in the Arabic code
  // page, which reads ASCII as it is.
  const text = data instanceof Uint8Array ? new TextDecoder('windows-1256').decode(data) : data;
  modalTake(null);
  modalShow('<h3>' + esc(T('dlFailT')) + '</h3>' +
    '<div class="note">' + (why ? esc(why) + '<br>' : '') + esc(T('dlFailB')) + ' <b>' + bidiRuns(name) + '</b></div>' +
    '<textarea id="dlBox" readonly style="height:220px">' + esc(text) + '</textarea>' +
    '<div class="toolbar bv-askbtns">' + fieldBtn('dlCopy', esc(T('copyAll')), '') + fieldBtn('dlX', esc(T('close')), 'mini') + '</div>');
  const copy = $('dlCopy');
  if (copy) copy.addEventListener('click', async () => {
    if (await copyText(text)) copy.textContent = T('copied');
  });
  const x = $('dlX');
  if (x) x.addEventListener('click', () => modalClose());
}

/** Lower-case extension after the name's last point ("" when it has none). */
function bvExtOf(name) {
  const s = String(name);
  const i = s.lastIndexOf('.');
  return i < 0 ? '' : s.slice(i + 1).toLowerCase();
}

/**
 * The desktop road: native save dialog filtered by the extension, then a write.
 * @returns {Promise<'ok'|'cancel'>}
 */
async function saveViaDesktop(name, text) {
  const host = bvHost();
  const ext = bvExtOf(name);
  const opts = { defaultPath: String(name) };
  if (ext) opts.filters = [{ name: ext.toUpperCase(), extensions: [ext] }];
  const path = await host.dialog.save(opts);
  if (!path) return 'cancel';
  if (text instanceof Uint8Array) await host.fs.writeFile(path, text);
  else await host.fs.writeTextFile(path, String(text));
  return 'ok';
}

/**
 * The phone road: the documents folder, then the share sheet.
 * @returns {Promise<'ok'|'no'>}
 */
async function saveViaCapacitor(name, text) {
  const plugins = (window.Capacitor && window.Capacitor.Plugins) || {};
  const fs = plugins.Filesystem;
  if (!fs || typeof fs.writeFile !== 'function') return 'no';
  const res = await fs.writeFile(text instanceof Uint8Array
    ? { path: String(name), data: bvCoreBytes('brelB64', null, text).value, directory: 'DOCUMENTS' }
    : { path: String(name), data: String(text), directory: 'DOCUMENTS', encoding: 'utf8' });
  const uri = res && res.uri;
  const share = plugins.Share;
  if (uri && share && typeof share.share === 'function') {
    try {
      Promise.resolve(share.share({ title: String(name), url: uri })).catch(() => {});
    } catch (e) { /* the file is saved; the sheet is a nicety */ }
  }
  return 'ok';
}

/** A browser download of a blob through a link removed, with its address, 1.5 s later. */
function bvDownloadBlob(name, blob) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = String(name);
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  setTimeout(() => {
    a.remove();
    URL.revokeObjectURL(url);
  }, 1500);
}

/**
 * The browser road: a download link (or the engine's own blob save).
 * @returns {boolean} false when it failed and the copy box is shown
 */
function downloadWeb(name, text, mime) {
  try {
    const blob = text instanceof Uint8Array ? new Blob([text], { type: mime || 'application/octet-stream' })
      : new Blob([text === null || text === undefined ? '' : String(text)], { type: (mime || 'text/plain') + ';charset=utf-8' });
    if (typeof navigator !== 'undefined' && typeof navigator.msSaveOrOpenBlob === 'function') {
      navigator.msSaveOrOpenBlob(blob, name);
      return true;
    }
    bvDownloadBlob(name, blob);
    return true;
  } catch (e) {
    showCopyBox(name, text, e && e.message);
    return false;
  }
}

/** The nine characters Windows refuses in file names. */
const BV_FILE_BAD = /[\\/:*?"<>|]/g;

/**
 * A file name part from user text: each character Windows refuses becomes "-".
 * @param {any} text @returns {string}
 */
function fileSafe(text) {
  return String(text == null ? '' : text).replace(BV_FILE_BAD, '-');
}

/**
 * Saves a generated text file (or the bytes of one in its own code page)
 * the way the environment allows; each road falls back to the next so the
 * workshop always keeps the file.
 * @param {string} name @param {string|Uint8Array} text @param {string} [mime]
 * @param {() => void} [onSaved] only after a real desktop or phone save
 * @returns {boolean|'pending'}
 */
function download(name, text, mime, onSaved) {
  const kind = envKind();
  if (kind === 'desktop' || kind === 'cap') {
    const road = kind === 'desktop' ? saveViaDesktop : saveViaCapacitor;
    Promise.resolve()
      .then(() => road(name, text))
      .then((r) => {
        if (r === 'ok') {
          if (typeof onSaved === 'function') onSaved();
        } else if (r === 'no') {
          downloadWeb(name, text, mime);
        }
      }, (e) => {
        // A full disk would fail the browser road too: say so, and keep the
        // text at hand to copy once space is freed.
        if (e && e.code === 'E_DISK_FULL') showCopyBox(name, text, T('e_DISK_FULL'));
        else downloadWeb(name, text, mime);
      });
    return 'pending';
  }
  return downloadWeb(name, text, mime);
}

/** The "Saved" flash on the save-project button; its own caption comes back after 1.8 s. */
function flashSaved() {
  const btn = $('expProj') || $('saveProj');
  if (!btn) return;
  if (!btn.hasAttribute('data-bv-label')) btn.setAttribute('data-bv-label', btn.innerHTML);
  btn.innerHTML = ico('circle-check') + ' ' + esc(T('saved'));
  clearTimeout(btn.__bvFlash);
  btn.__bvFlash = setTimeout(() => {
    if (btn.hasAttribute('data-bv-label')) btn.innerHTML = btn.getAttribute('data-bv-label');
    btn.removeAttribute('data-bv-label');
  }, 1800);
}

// The dark background and Escape close the modal (answering no).
if (typeof document !== 'undefined' && document.addEventListener) {
  const bg = document.getElementById('modalBg');
  if (bg) bg.addEventListener('click', () => modalClose());
  document.addEventListener('keydown', (ev) => {
    const m = document.getElementById('modal');
    if (ev.key === 'Escape' && m && !m.classList.contains('hide')) {
      ev.preventDefault();
      modalClose();
    }
  });
}
