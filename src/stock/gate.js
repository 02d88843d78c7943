// The manager code box, the hidden stock tab and the danger gate.
// Destructive and whole-file actions wait for the workshop's manager: the
// code box answers the typed digits only when they are the manager code.
// Five wrong entries in a row in the box lock it for a minute, so the code
// cannot be found by trying. The hidden entrances (the project name, a new
// kind's name) never count: their fields see every state of a name as it is
// typed, and ordinary names full of digits must not lock the manager out.

/** Wrong entries in a row (0 to 4); kept in memory only, a restart clears it. */
let HD_FAILS = 0;
/** Time in ms until which every check of the manager code refuses. */
let HD_LOCK = 0;
const HD_MAX_FAILS = 5;
const HD_LOCK_MS = 60000;
/** @returns {boolean} the box refuses now */
function hdLocked() {
  return Date.now() < HD_LOCK;
}

/** Counts one wrong entry; the fifth in a row locks every check for a minute. */
function hdWrong() {
  HD_FAILS += 1;
  if (HD_FAILS >= HD_MAX_FAILS) {
    HD_LOCK = Date.now() + HD_LOCK_MS;
    HD_FAILS = 0;
  }
}

/**
 * A hidden entrance (the project name, a new kind's name): true only when
 * the typed text holds exactly 6 digits that are the manager code. Neither
 * counts a wrong entry nor heeds the box's lock: a match acts, so the code
 * is never kept as a name, and anything else is just a name. Shows nothing,
 * so the entrance stays hidden.
 * @param {string} typed @returns {boolean}
 */
function hdEntrance(typed) {
  const digits = hdDigits(typed);
  return digits.length === 6 && !!stockHideCode() && hdMatch(digits);
}

/** A password field for a manager code: numeric keypad, no autocomplete, at most 12 characters, left to right. */
function hdCodeField(id) {
  return '<input id="' + esc(id) + '" type="password" inputmode="numeric" autocomplete="off" maxlength="12" dir="ltr" ' +
    'style="min-height:44px;font-size:20px;letter-spacing:4px;width:100%;box-sizing:border-box">';
}

/**
 * The one in-app box for a manager code: `html`, then the confirm button
 * (`ok` escaped label, `okCls` its grade) and Cancel. The first of `fields`
 * takes the focus; Enter moves to the next field, in the last it confirms.
 * Confirming answers `read()`, read before the box closes; Cancel answers
 * false. Closing empties the box, so no typed code stays in the page, and
 * lets go of the modal only while this box still holds it.
 * @param {string} html @param {string} ok @param {string} okCls @param {string[]} fields
 * @param {() => any} read @returns {Promise<any>}
 */
function hdBox(html, ok, okCls, fields, read) {
  if (!$('modal') || !$('modalBody')) return Promise.resolve(false);
  return new Promise((resolve) => {
    let answered = false;
    const res = (v) => {
      if (answered) return;
      answered = true;
      resolve(v);
    };
    modalTake(res);
    modalShow(html + '<div class="toolbar bv-askbtns">' + fieldBtn('hdOk', ok, okCls) + fieldBtn('hdNo', esc(T('cancel')), 'g') + '</div>');
    const finish = (confirmed) => {
      if (answered || MODAL_RES !== res) return;
      const v = confirmed ? read() : false;
      modalRelease();
      const body = $('modalBody');
      if (body) body.innerHTML = '';
      res(v);
    };
    const okBtn = $('hdOk');
    const no = $('hdNo');
    if (okBtn) okBtn.addEventListener('click', () => finish(true));
    if (no) no.addEventListener('click', () => finish(false));
    fields.forEach((id, i) => {
      const field = $(id);
      if (field) field.addEventListener('keydown', (ev) => {
        if (ev.key !== 'Enter') return;
        ev.preventDefault();
        const next = i + 1 < fields.length ? $(fields[i + 1]) : null;
        if (next) next.focus();
        else finish(true);
      });
    });
    const first = fields.length ? $(fields[0]) : null;
    try { if (first) first.focus(); } catch (e) { /* focus is a nicety */ }
  });
}

/**
 * The manager code box. Answers the typed digits (never empty) when they are
 * the code, else false (cancelled, wrong, locked, no code on this device).
 * Options: title and ok (dictionary keys; hd_title and hd_delete), danger
 * (true: red title and message; false: ordinary button; absent: a red
 * confirm button only).
 * @param {string} message @param {{title?: string, ok?: string, danger?: boolean}} [options]
 * @returns {Promise<string|false>}
 */
function hdAsk(message, options) {
  const o = options || {};
  if (!stockHideCode()) {
    say(TC('hd_noCode'));
    return Promise.resolve(false);
  }
  if (hdLocked()) {
    say(TC('hd_locked'));
    return Promise.resolve(false);
  }
  const red = o.danger === true;
  let wrong = false;
  const html = '<h3' + (red ? ' style="color:var(--dngTxt)"' : '') + '>' + esc(T(o.title || 'hd_title')) + '</h3>' +
    '<div class="' + (red ? 'warn' : 'note') + ' bv-askmsg" style="white-space:pre-line;display:block">' + esc(message) + '</div>' +
    '<label for="hdCode" style="display:block;margin-top:10px">' + esc(T('hd_codeLabel')) + '</label>' + hdCodeField('hdCode');
  return hdBox(html, esc(T(o.ok || 'hd_delete')), o.danger === false ? '' : 'danger', ['hdCode'], () => {
    const field = $('hdCode');
    const typed = String(field ? field.value : '').trim();
    if (hdMatch(typed)) {
      HD_FAILS = 0;
      return hdDigits(typed);
    }
    hdWrong();
    wrong = true;
    return false;
  }).then((v) => {
    if (wrong) say(TC('hd_wrong'));
    return v;
  });
}

// ---- Hidden stock tab ------------------------------------------------------

const STOCK_HIDE_KEY = 'bvpro_stockhide';

/** @returns {boolean} the stock tab is hidden on this device */
function stockHidden() {
  return ls_get(STOCK_HIDE_KEY) === '1';
}

/** Hides or shows the stock tab button; a hidden current tab gives way to the pieces. */
function stockApplyHidden() {
  const btn = typeof document !== 'undefined' ? document.querySelector('.tab[data-t="stock"]') : null;
  if (!btn) return;
  const hidden = stockHidden();
  btn.classList.toggle('hide', hidden);
  if (hidden && btn.classList.contains('on')) showTab('pieces');
}

/** Flips the hidden-tab flag of this device; the tab is drawn when it comes back. */
function stockToggleHidden() {
  if (stockHidden()) ls_del(STOCK_HIDE_KEY);
  else ls_set(STOCK_HIDE_KEY, '1');
  stockApplyHidden();
  if (!stockHidden()) bvQuiet(stockRender);
}

// ---- Danger gate -----------------------------------------------------------

/** @returns {boolean} replacing the live file needs the red box: a writable device and a non-empty open file */
function dgGate() {
  if (!stockWritable()) return false;
  const d = STOCK.status === 'ok' ? STOCK.data : null;
  if (!d) return false;
  return ['materials', 'lots', 'offcuts', 'movements'].some((k) => Array.isArray(d[k]) && d[k].length > 0);
}

/** A time as ms: a Date, a number, or text (a blank between date and time is accepted); else null. */
function dgMs(v) {
  if (Object.prototype.toString.call(v) === '[object Date]') return isNaN(v.getTime()) ? null : v.getTime();
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v !== 'string' || !v.trim()) return null;
  const t = Date.parse(v.trim().replace(/^(\d{4}-\d{2}-\d{2}) (\d)/, '$1T$2'));
  return Number.isFinite(t) ? t : null;
}

/** The live document's last change in ms: the later of its update time and its last movement's time. */
function dgLastLocal(doc) {
  const d = doc || {};
  const moves = Array.isArray(d.movements) ? d.movements : [];
  const times = [dgMs(d.meta && d.meta.updated_at), dgMs(moves.length ? moves[moves.length - 1].datetime : null)]
    .filter((t) => t !== null);
  return times.length ? Math.max(...times) : null;
}

/**
 * How an incoming copy of time `otherAt` stands against the live file:
 * days = whole days the live file is newer (negative: the copy is newer),
 * lost = movements recorded after the copy; days null when a time is unreadable.
 * @param {any} otherAt @returns {{days: number|null, lost: number}}
 */
function dgCompare(otherAt) {
  const doc = STOCK.data;
  const local = dgLastLocal(doc);
  const other = dgMs(otherAt);
  if (local === null || other === null) return { days: null, lost: 0 };
  const moves = doc && Array.isArray(doc.movements) ? doc.movements : [];
  const lost = moves.filter((m) => {
    const t = dgMs(m && m.datetime);
    return t !== null && t > other;
  }).length;
  return { days: Math.round((local - other) / 86400000) || 0, lost };
}

/**
 * The local time in a backup file name ("YYYYMMDD-HHMMSS" anywhere in it), or null.
 * @param {string} name @returns {Date|null}
 */
function dgBackupTime(name) {
  const m = /(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2})/.exec(String(name == null ? '' : name));
  if (!m) return null;
  const [y, mo, d, h, mi, s] = m.slice(1).map(Number);
  const t = new Date(y, mo - 1, d, h, mi, s);
  // A name such as 20261399 does not roll over into another month.
  if (t.getFullYear() !== y || t.getMonth() !== mo - 1 || t.getDate() !== d || t.getHours() !== h ||
    t.getMinutes() !== mi || t.getSeconds() !== s) return null;
  return t;
}

/**
 * The red box in front of replacing a non-empty live file.
 * @param {'restore'|'import'|'pull'} kind @param {string} what the incoming copy in one line
 * @param {{days: number|null, lost: number}} comparison from dgCompare
 * @returns {Promise<string|false>}
 */
function dgAsk(kind, what, comparison) {
  if (!['restore', 'import', 'pull'].includes(kind)) throw new Error('dgAsk: unknown kind ' + kind);
  const doc = STOCK.data || {};
  const local = dgLastLocal(doc);
  const moves = Array.isArray(doc.movements) ? doc.movements.length : 0;
  const lines = [String(what == null ? '' : what),
    TF('dg_' + kind, { local: local === null ? '—' : ltrT(bvTime(new Date(local).toISOString())), mv: moves })];
  const c = comparison || { days: null, lost: 0 };
  if (c.days !== null && c.days !== undefined) {
    lines.push(c.days > 0 ? TF('dg_older', { d: c.days, m: c.lost }) : TF('dg_newer', { d: Math.abs(c.days) }));
  }
  lines.push(T('dg_backupNote'));
  return hdAsk(lines.join('\n'), { title: 'dg_title', ok: 'dg_ok', danger: true });
}

/**
 * Appends one deletion record to the document's deletion log (nothing without a document).
 * @param {any} doc @param {object} fields kind and ref of the deleted item
 */
function hdLog(doc, fields) {
  if (!doc) return;
  if (!Array.isArray(doc.deleted_log)) doc.deleted_log = [];
  const rec = { at: new Date().toISOString(), device: envKind() };
  for (const [k, v] of Object.entries(fields || {})) if (k !== 'at' && k !== 'device') rec[k] = v;
  doc.deleted_log.push(rec);
}
