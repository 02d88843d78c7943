// The manager phone page: reads the key from the link, fetches the sealed
// summary beside this folder, opens it here and shows today's, this week's
// and all live orders. Only the sealed text is ever stored, so a copy that
// does not open with the current link is never shown.
(function () {
const MGS = window.Brelvano.MgrSync;

const PH_TEXT = {
  ar: {
    role_manager: 'المدير', role_floor: 'المشرف', refresh: 'تحديث', lang: 'English', loading: 'جارٍ التحميل…',
    noLink: 'افتح رابط هاتف المدير كما وصلك من كمبيوتر المكتب (رسالة واتساب مثلاً). الرابط يحمل مفتاح الطلبيات — بدونه لا شيء يُعرض.',
    err_revoked: 'هذا الرابط أُلغي أو غير صحيح. اطلب رابطاً جديداً من كمبيوتر المكتب («الإعدادات» ← «هاتف المدير»).',
    err_server: 'تعذّر جلب الطلبيات من الخادم الآن. اضغط «تحديث» بعد قليل.',
    err_offline: 'لا اتصال بالإنترنت ولا نسخة محفوظة على هذا الهاتف بعد.',
    err_decrypt: 'الملخّص لا يُفتح بهذا الرابط — اطلب رابطاً جديداً من كمبيوتر المكتب.',
    err_bad_link: 'الرابط ناقص أو تالف — افتحه من الرسالة كاملاً.',
    err_no_crypto: 'هذا المتصفّح لا يدعم التشفير المطلوب. افتح الرابط في Safari أو Chrome.',
    offline: 'بلا اتصال — تُعرض آخر نسخة محفوظة على هذا الهاتف.',
    updated: 'آخر رفع من كمبيوتر المكتب قبل {t}',
    stale: 'الملخّص قديم — آخر رفع من كمبيوتر المكتب قبل {t}. تأكّد أن كمبيوتر المكتب يعمل ومتّصل.',
    today: 'اليوم', week: 'هذا الأسبوع', all: 'كل الطلبيات الحيّة', count: 'طلبيات', m2: 'م²', money: 'مجموع المبالغ',
    lateN: 'متأخّرة', none: 'لا طلبيات هنا.', late: 'متأخّرة {n} يوماً', due: 'التسليم', cutDay: 'يوم القص',
    released: '⚠ أُلغي الحجز', undone: '⚠ تراجع الاعتماد', recut: '⚠ إعادة قص',
    st_todo: 'لم تدخل القسم', st_doing: 'داخل القسم', st_done: 'انتهت',
    ago_min: '{n} دقيقة', ago_h: '{n} ساعة', ago_d: '{n} يوم',
  },
  en: {
    role_manager: 'Manager', role_floor: 'Floor supervisor', refresh: 'Refresh', lang: 'العربية', loading: 'Loading…',
    noLink: 'Open the manager phone link exactly as it came from the office computer (a WhatsApp message, for example). The link carries the orders key — nothing shows without it.',
    err_revoked: 'This link was cancelled or is not valid. Ask for a new link from the office computer ("Settings" → "Manager phone").',
    err_server: 'Could not fetch the orders from the server right now. Tap "Refresh" in a moment.',
    err_offline: 'No internet connection and no saved copy on this phone yet.',
    err_decrypt: 'The summary does not open with this link — ask for a new link from the office computer.',
    err_bad_link: 'The link is incomplete or damaged — open it from the message in full.',
    err_no_crypto: 'This browser does not support the required encryption. Open the link in Safari or Chrome.',
    offline: 'Offline — showing the last copy saved on this phone.',
    updated: 'Last upload from the office computer {t} ago',
    stale: 'The summary is old — last upload from the office computer {t} ago. Check that the office computer is on and online.',
    today: 'Today', week: 'This week', all: 'All live orders', count: 'Orders', m2: 'm²', money: 'Total amount',
    lateN: 'Late', none: 'No orders here.', late: '{n} days late', due: 'Due', cutDay: 'Cutting day',
    released: '⚠ Reservation released', undone: '⚠ Approval undone', recut: '⚠ Re-cut',
    st_todo: 'Not in the section', st_doing: 'In the section', st_done: 'Done',
    ago_min: '{n} min', ago_h: '{n} h', ago_d: '{n} days',
  },
};

const PH_HOUR = 3600000;
const PH_DAY = 86400000;
const PH_VIEWS = ['today', 'week', 'all'];
const PH_MARK = { done: '✓', doing: '*', todo: '❌' };

/** The page's state; `error` is one of bad_link, no_crypto, decrypt, revoked, server, offline. */
const P = { lang: 'ar', view: 'today', link: null, sum: null, offline: false, error: '', loading: false };

function phGet(k) {
  try { return localStorage.getItem(k); } catch (e) { return null; }
}
function phSet(k, v) {
  try { localStorage.setItem(k, v); } catch (e) { /* the page still works for this visit */ }
}
function phDel(k) {
  try { localStorage.removeItem(k); } catch (e) { /* nothing stored */ }
}

const PH_ESC = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
const esc = (v) => (v === null || v === undefined ? '' : String(v).replace(/[&<>"']/g, (c) => PH_ESC[c]));

/** A text of the current language: English falls back to Arabic, an unknown key shows itself. */
function t(key, vars) {
  const own = PH_TEXT[P.lang] || PH_TEXT.ar;
  let s = Object.prototype.hasOwnProperty.call(own, key) ? own[key]
    : Object.prototype.hasOwnProperty.call(PH_TEXT.ar, key) ? PH_TEXT.ar[key] : key;
  for (const [k, v] of Object.entries(vars || {})) s = s.split('{' + k + '}').join(String(v));
  return s;
}

/** A name object {ar, en} in the current language, else the other one. */
function phName(o) {
  if (!o || typeof o !== 'object') return '';
  const mine = P.lang === 'en' ? o.en : o.ar;
  const other = P.lang === 'en' ? o.ar : o.en;
  return mine ? String(mine) : other ? String(other) : '';
}

/** Western digits, at most two decimals. */
function phNum(n) {
  const v = Math.round((Number(n) || 0) * 100) / 100;
  return String(Object.is(v, -0) ? 0 : v);
}

const ph2 = (n) => String(n).padStart(2, '0');
const phDayKey = (d) => d.getFullYear() + '-' + ph2(d.getMonth() + 1) + '-' + ph2(d.getDate());

/** The days of this week: back from today to the week's first weekday, for its number of days. */
function phWeek(sum, now) {
  const start = typeof sum.week_start === 'number' && isFinite(sum.week_start) ? ((Math.trunc(sum.week_start) % 7) + 7) % 7 : 6;
  const n = typeof sum.week_days === 'number' && sum.week_days > 0 ? Math.min(7, Math.trunc(sum.week_days)) : 6;
  const back = (now.getDay() - start + 7) % 7;
  const days = [];
  for (let i = 0; i < n; i++) days.push(phDayKey(new Date(now.getFullYear(), now.getMonth(), now.getDate() - back + i)));
  return days;
}

/** The three lists of the summary's live orders, each sorted by cutting day, due date and number. */
function phLists(sum, now) {
  const today = phDayKey(now);
  const week = new Set(phWeek(sum, now));
  const live = sum.orders.filter((o) => o && typeof o === 'object' && !o.archived);
  const key = (o) => (o.cut_day || '9999') + '|' + (o.due || '9999') + '|' + String(o.ref);
  const sorted = (list) => list.slice().sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0));
  return {
    today: sorted(live.filter((o) => o.cut_day === today || o.due === today)),
    week: sorted(live.filter((o) => week.has(o.cut_day) || week.has(o.due))),
    all: sorted(live),
  };
}

/** How long ago, in minutes, hours or days. */
function phAgo(ms) {
  const min = Math.max(0, Math.floor(ms / 60000));
  if (min < 60) return t('ago_min', { n: min });
  if (ms < 48 * PH_HOUR) return t('ago_h', { n: Math.round(ms / PH_HOUR) });
  return t('ago_d', { n: Math.round(ms / PH_DAY) });
}

/** "#" and the shop's reference, else the sequence (with its year when not this year's), else the number. */
function phNumber(o, now) {
  if (o.shop) return '#' + o.shop;
  const m = /^ORD-(?:(\d{4})-)?(\d+)$/.exec(String(o.ref));
  if (!m) return String(o.ref);
  const seq = String(Number(m[2]));
  return m[1] && Number(m[1]) !== now.getFullYear() ? seq + '/' + m[1] : seq;
}

function phDaysBetween(from, to) {
  const [a, b] = [from, to].map((k) => {
    const [y, mo, d] = k.split('-').map(Number);
    return Date.UTC(y, mo - 1, d);
  });
  return Math.round((b - a) / PH_DAY);
}

function phCard(o, sum, now, manager) {
  const today = phDayKey(now);
  const late = !!o.due && o.due < today;
  const cur = sum.currency ? ' ' + esc(sum.currency) : '';
  let h = '<div class="card' + (late ? ' late' : '') + '"><div class="top"><span class="num" dir="ltr">' + esc(phNumber(o, now)) + '</span>' +
    '<span dir="auto">' + esc(o.customer) + '</span>';
  if (manager && typeof o.value === 'number') h += '<span class="amt" dir="ltr">' + esc(phNum(o.value)) + cur + '</span>';
  h += '</div>';
  let line = esc(o.material || '');
  if (o.th !== null && o.th !== undefined && o.th !== '') line += (line ? ' ' : '') + '<bdi>' + esc(phNum(o.th)) + '</bdi>';
  line += ' · <bdi>' + esc(phNum(o.m2)) + '</bdi> ' + esc(t('m2'));
  const type = phName(o.type);
  if (type) line += ' · ' + esc(type);
  if (o.cut_day) line += ' · ' + esc(t('cutDay')) + ' <bdi>' + esc(o.cut_day) + '</bdi>';
  h += '<div class="line">' + line + '</div>';
  if (o.due) {
    h += '<div class="due">' + esc(t('due')) + ' <bdi>' + esc(o.due) + '</bdi>' +
      (late ? ' · ' + esc(t('late', { n: phDaysBetween(o.due, today) })) : '') + '</div>';
  }
  const st = o.st && typeof o.st === 'object' ? o.st : {};
  h += '<div class="stages">';
  for (const s of Array.isArray(sum.stages) ? sum.stages : []) {
    const status = Object.prototype.hasOwnProperty.call(PH_MARK, st[s.id]) ? st[s.id] : 'todo';
    h += '<span class="stg ' + status + '" title="' + esc(t('st_' + status)) + '" data-st="' + status + '">' +
      '<span class="sym">' + PH_MARK[status] + '</span> ' + esc(phName(s)) + '</span>';
  }
  h += '</div>';
  const marks = [];
  if (o.link === 'released' || o.link === 'undone') marks.push(t(o.link));
  if (o.recut) marks.push(t('recut'));
  if (marks.length) h += '<div class="marks">' + marks.map((m) => '<span class="mark">' + esc(m) + '</span>').join('') + '</div>';
  return h + '</div>';
}

function phSummaryHtml(sum) {
  const now = new Date();
  const manager = sum.role === 'manager';
  let h = '';
  if (P.offline) h += '<div class="bar warn" id="offBar">' + esc(t('offline')) + '</div>';
  const age = now.getTime() - Date.parse(sum.generated_at);
  const ago = isFinite(age) ? phAgo(age) : '—';
  const tone = !(age <= 7 * PH_DAY) ? ' old' : age > PH_DAY ? ' warn' : '';
  h += '<div class="bar' + tone + '" id="ageBar">' + esc(t(age <= PH_DAY ? 'updated' : 'stale', { t: ago })) + '</div>';
  const lists = phLists(sum, now);
  h += '<div class="tabs">' + PH_VIEWS.map((v) => '<button type="button" data-view="' + v + '"' + (v === P.view ? ' class="on"' : '') + '>' +
    esc(t(v)) + ' (' + lists[v].length + ')</button>').join('') + '</div>';
  const list = lists[P.view];
  const today = phDayKey(now);
  const fig = (k, v) => '<div class="fig" data-fig="' + k + '">' + esc(t(k)) + '<b dir="ltr">' + v + '</b></div>';
  h += '<div class="figs">' + fig('count', list.length) +
    fig('m2', esc(phNum(list.reduce((a, o) => a + (Number(o.m2) || 0), 0))));
  if (manager) {
    const total = list.reduce((a, o) => a + (typeof o.value === 'number' ? o.value : 0), 0);
    h += fig('money', esc(phNum(total)) + (sum.currency ? ' ' + esc(sum.currency) : ''));
  }
  h += fig('lateN', list.filter((o) => o.due && o.due < today).length) + '</div>';
  h += list.length ? list.map((o) => phCard(o, sum, now, manager)).join('') : '<div class="msg">' + esc(t('none')) + '</div>';
  return h;
}

function draw() {
  const root = document.getElementById('app');
  if (!root) return;
  document.documentElement.lang = P.lang;
  document.documentElement.dir = P.lang === 'en' ? 'ltr' : 'rtl';
  let h = '<header><b>Brelvano</b>';
  if (P.link) h += '<span class="pill" id="rolePill">' + esc(t('role_' + P.link.role)) + '</span>';
  h += '<span class="spacer"></span>';
  if (P.link) h += '<button type="button" id="refreshBtn">' + esc(t('refresh')) + '</button>';
  h += '<button type="button" id="langBtn">' + esc(t('lang')) + '</button></header><main>';
  if (!P.link && !P.error) h += '<div class="msg" id="noLink">' + esc(t('noLink')) + '</div>';
  else if (P.error && !P.sum) h += '<div class="msg err" id="errBox" data-err="' + esc(P.error) + '">' + esc(t('err_' + P.error)) + '</div>';
  else if (!P.sum) h += '<div class="msg" id="loading">' + esc(t('loading')) + '</div>';
  if (P.sum) h += phSummaryHtml(P.sum);
  root.innerHTML = h + '</main>';
  const on = (id, fn) => {
    const el = document.getElementById(id);
    if (el) el.addEventListener('click', fn);
  };
  on('refreshBtn', () => { pull(); });
  on('langBtn', () => {
    P.lang = P.lang === 'en' ? 'ar' : 'en';
    phSet('bvm_lang', P.lang);
    draw();
  });
  for (const b of root.querySelectorAll('[data-view]')) {
    b.addEventListener('click', () => {
      P.view = b.getAttribute('data-view');
      draw();
    });
  }
}

/** The link of the address, kept for later visits; else the kept one. */
function phReadLink() {
  const now = MGS.parseFragment(location.hash);
  if (now) {
    phSet('bvm_link', MGS.fragment(now.role, now.secret));
    return now;
  }
  return MGS.parseFragment(phGet('bvm_link'));
}

/** The stored sealed copy of the role opened with the link, or null. */
async function phStored(link) {
  const data = phGet('bvm_box_' + link.role);
  if (!data) return null;
  try {
    return await MGS.open(link.secret, link.role, data);
  } catch (e) {
    return null;
  }
}

/** Only the latest fetch may change what is shown. */
let PH_RUN = 0;

async function pull() {
  const run = ++PH_RUN;
  const link = phReadLink();
  P.link = link;
  P.offline = false;
  if (!link) {
    P.error = location.hash.length > 1 ? 'bad_link' : '';
    P.sum = null;
    P.loading = false;
    draw();
    return;
  }
  if (typeof crypto === 'undefined' || !crypto || !crypto.subtle) {
    P.error = 'no_crypto';
    P.sum = null;
    draw();
    return;
  }
  P.loading = true;
  draw();
  let token;
  try {
    token = (await MGS.derive(link.secret)).token;
  } catch (e) {
    if (run !== PH_RUN) return;
    P.error = 'bad_link';
    P.sum = null;
    P.loading = false;
    draw();
    return;
  }
  let replied = false;
  let reply = null;
  try {
    const res = await fetch('../api.php?a=mgr_pull', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ token }),
      cache: 'no-store', credentials: 'omit', referrerPolicy: 'no-referrer',
    });
    replied = true;
    reply = JSON.parse(await res.text());
  } catch (e) {
    reply = null;
  }
  if (run !== PH_RUN) return;
  const boxKey = 'bvm_box_' + link.role;
  if (reply && reply.ok === true && typeof reply.data === 'string') {
    try {
      P.sum = await MGS.open(link.secret, link.role, reply.data);
      phSet(boxKey, reply.data);
      P.error = '';
    } catch (e) {
      P.sum = null;
      P.error = 'decrypt';
    }
  } else if (reply && reply.ok === false && reply.reason === 'not_found') {
    // The link was renewed or removed: its old copy must never show again.
    phDel(boxKey);
    P.sum = null;
    P.error = 'revoked';
  } else {
    const kept = await phStored(link);
    if (kept) {
      P.sum = kept;
      P.offline = true;
      P.error = '';
    } else {
      P.sum = null;
      P.error = replied ? 'server' : 'offline';
    }
  }
  if (run !== PH_RUN) return;
  P.loading = false;
  draw();
}

/**
 * The marks' face is read only once a mark asks for it, and a mark drawn
 * before it is there stays the fallback's empty box on a phone without an
 * emoji font: both weights are read at start and the page drawn again.
 */
function phMarksFace() {
  if (!document.fonts || typeof document.fonts.load !== 'function') return;
  Promise.all(['400', '700'].map((w) => document.fonts.load(w + ' 16px "Brelvano Marks"', PH_MARK.todo))).then(draw, () => {});
}

P.lang = phGet('bvm_lang') === 'en' ? 'en' : 'ar';
window.addEventListener('hashchange', () => { pull(); });
phMarksFace();
draw();
pull();
})();
