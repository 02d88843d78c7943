// The manager code of a device in a build without an account server: the
// manager sets the workshop's 6-digit code here, on the stock tab's file
// screen, and the device keeps only its digest (see the manager code
// information). Setting it anew or removing it first asks for the current
// code in the code box, with its lock. Offered only where the device may
// write stock; a build with a server takes the code from the server alone.

const HL_ASK = Object.freeze({ title: 'hl_askTitle', ok: 'dg_ok', danger: false });

/** @returns {boolean} the manager code is set on the device itself: no server, and the device may write stock */
function hdLocalOffered() {
  return !SRV && stockWritable();
}

/**
 * Keeps a digest where it survives a restart. Storage that refuses it keeps
 * nothing new (the old digest stays), so the code never lives for one run only.
 * @param {string} hash @returns {boolean}
 */
function hdLocalKeep(hash) {
  const old = ls_get(HD_LOCAL_KEY);
  ls_set(HD_LOCAL_KEY, hash);
  if (STORE_OK && !MEM_ONLY.has(HD_LOCAL_KEY)) return true;
  if (old) ls_set(HD_LOCAL_KEY, old);
  else ls_del(HD_LOCAL_KEY);
  return false;
}

/**
 * Sets the manager code on this device (its digest only). With a code
 * already set, the current one is asked first in the code box; false when
 * that fails, when the digits are not exactly six, or where it is not offered.
 * @param {string} digits Arabic-Indic digits count as digits @returns {Promise<boolean>}
 */
async function hdLocalSet(digits) {
  if (!hdLocalOffered()) return false;
  const d = hdDigits(digits);
  if (d.length !== 6) {
    say(TC('hl_badCode'));
    return false;
  }
  if (hdLocalHash() && !(await hdAsk(T('hl_askChange'), HL_ASK))) return false;
  return hdLocalKeep(hdHash(d));
}

/** Removes the manager code from this device after the current one. @returns {Promise<boolean>} */
async function hdLocalRemove() {
  if (!hdLocalOffered() || !hdLocalHash()) return false;
  if (!(await hdAsk(T('hl_askRemove'), HL_ASK))) return false;
  ls_del(HD_LOCAL_KEY);
  return true;
}

/** The new code typed twice, as [first, second], or false when cancelled. @returns {Promise<[string, string]|false>} */
function hlAskNew() {
  const field = (id, key) => '<label for="' + id + '" style="display:block;margin-top:10px">' + esc(T(key)) + '</label>' + hdCodeField(id);
  const html = '<h3>' + esc(T('hl_title')) + '</h3>' + field('hlNew', 'hl_new') + field('hlAgain', 'hl_again');
  const value = (id) => String(($(id) || { value: '' }).value);
  return hdBox(html, esc(T('hl_save')), '', ['hlNew', 'hlAgain'], () => [value('hlNew'), value('hlAgain')]);
}

/** The box's set or change button. @returns {Promise<boolean>} */
async function hlSet() {
  const typed = await hlAskNew();
  if (!typed) return false;
  const [a, b] = typed.map(hdDigits);
  if (a !== b) {
    say(TC('hl_mismatch'));
    return false;
  }
  const done = await hdLocalSet(a);
  if (done) sayFlash(T('hl_done'));
  bvQuiet(stockRenderIfVisible);
  return done;
}

/** The box's remove button. @returns {Promise<boolean>} */
async function hlRemove() {
  const done = await hdLocalRemove();
  if (done) sayFlash(T('hl_removed'));
  bvQuiet(stockRenderIfVisible);
  return done;
}

/** The manager code box of the file screen. @returns {string} */
function hlBoxHtml() {
  const set = !!hdLocalHash();
  const btn = (act, key, cls) => fieldBtn('', esc(T(key)), cls, 'data-hl="' + act + '"');
  return '<div class="box hl-box"><h3>' + esc(T('hl_title')) + '</h3><div class="note">' + esc(T('hl_note')) + '</div>' +
    (set ? stkGreen(esc(T('hl_isSet'))) : stkAmber(esc(T('hl_notSet')))) + '<div class="toolbar">' +
    (set ? btn('set', 'hl_changeBtn', 'g') + btn('remove', 'hl_removeBtn', 'g') : btn('set', 'hl_setBtn', '')) + '</div></div>';
}

// Drawn into the file screen before the stock settings (at its end when the
// file is not open), in every state of the file: restoring a backup over a
// live file needs the code as much as deleting a lot does.
bvOn('stock:after', 'manager-code', () => {
  const file = $('v-stock') && $('v-stock').querySelector('.stk-file');
  if (!file || !hdLocalOffered() || file.querySelector('.hl-box')) return;
  const before = file.querySelector('.stk-settings');
  if (before) before.insertAdjacentHTML('beforebegin', hlBoxHtml());
  else file.insertAdjacentHTML('beforeend', hlBoxHtml());
  const acts = { set: hlSet, remove: hlRemove };
  file.querySelectorAll('.hl-box [data-hl]').forEach((b) => b.addEventListener('click', () => {
    Promise.resolve().then(acts[b.getAttribute('data-hl')]).catch((e) => say(T('stkErr') + ': ' + stockErrText(e)));
  }));
});
