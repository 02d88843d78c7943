// The "Years" box of the stock file screen and the past-years list it shares
// with the orders tab (closed years on this device and on the account, each
// with its way to view, upload or download), the banner while a year is on
// view, and the once-a-run reminder of a year left open.

/** Draw-time reads of the two lists: one at a time, and not again after one failed. */
const YR_ASK = { list: false, listFailed: false, server: false, serverFailed: false };

function yrListsRedraw() {
  stkRedraw();
  ordRedraw();
}

// The local list read on first drawing, the server's asked once; each redraws.
function yrListsAsk() {
  if (!Array.isArray(YEARS.list) && !YR_ASK.list && !YR_ASK.listFailed) {
    YR_ASK.list = true;
    Promise.resolve().then(() => yrList()).then(() => {
      YR_ASK.list = false;
      YR_ASK.listFailed = !Array.isArray(YEARS.list);
      yrListsRedraw();
    }, () => {
      YR_ASK.list = false;
      YR_ASK.listFailed = true;
    });
  }
  if (YEARS.server === null && yrServerOn() && !YR_ASK.server && !YR_ASK.serverFailed) {
    YR_ASK.server = true;
    Promise.resolve().then(() => yrServerList()).then((got) => {
      YR_ASK.server = false;
      if (YEARS.server === null && Array.isArray(got)) YEARS.server = got;
      YR_ASK.serverFailed = YEARS.server === null;
      yrListsRedraw();
    }, () => {
      YR_ASK.server = false;
      YR_ASK.serverFailed = true;
    });
  }
}

/** The years the server holds, as numbers. */
function yrServerYears() {
  if (!yrServerOn() || !Array.isArray(YEARS.server)) return [];
  return YEARS.server.map((r) => Number(r && typeof r === 'object' ? r.year : r)).filter((y) => y > 0);
}

/** The past-years list: local and server years together, newest first. */
function yrListHtml() {
  yrListsAsk();
  const local = Array.isArray(YEARS.list) ? YEARS.list : [];
  const server = yrServerYears();
  const srv = yrServerOn();
  const skip = YEARS.view === null ? yrDataYear() : null;
  const years = [...new Set(local.concat(server))].filter((y) => y !== skip).sort((a, b) => b - a);
  let h = '<div class="yr-list">';
  if (!years.length) h += '<div class="note">' + esc(T('yr_none')) + '</div>';
  const off = YEARS.busy ? ' disabled' : '';
  for (const y of years) {
    const here = local.includes(y);
    const there = server.includes(y);
    const where = here && there ? 'yr_onServer' : here ? 'yr_localOnly' : 'yr_serverOnly';
    let btns = '';
    if (here) btns += fieldBtn('', esc(T('yr_view')), y === YEARS.view ? '' : 'g', 'data-yr="view" data-year="' + y + '"');
    if (here && !there && srv && stockWritable())
      btns += fieldBtn('', esc(T('yr_upload')), 'g', 'data-yr="upload" data-year="' + y + '"' + off);
    if (there && !here && srv)
      btns += fieldBtn('', esc(T('yr_download')), 'g', 'data-yr="download" data-year="' + y + '"' + off);
    h += '<div class="toolbar yr-row" data-year="' + y + '"><b dir="ltr">' + y + '</b><span>' +
      esc(T('yr_stockName') + ' · ' + T('yr_ordersName') + ' · ' + T(where)) + '</span>' + btns + '</div>';
  }
  if (srv) h += '<div class="note">' + esc(T('yr_serverNote')) + '</div>';
  return h + '</div>';
}

/** The box's and the list's buttons. */
const YR_ACTS = {
  close: () => yrClose(),
  reopen: () => yrReopen(),
  view: (y) => (y === YEARS.view ? false : yrView(y)),
  upload: (y) => Promise.resolve(yrPush(y, false, false)).then((r) => {
    if (r && r.ok === true) YR_ASK.serverFailed = false;
    yrListsRedraw();
  }),
  download: (y) => Promise.resolve(yrPull(y)).then(() => yrListsRedraw()),
};

function yrListBind(root) {
  if (!root) return;
  for (const el of root.querySelectorAll('[data-yr]')) {
    const act = el.getAttribute('data-yr');
    if (!bvOwn(YR_ACTS, act)) continue;
    const y = parseInt(el.getAttribute('data-year'), 10);
    el.addEventListener('click', () => {
      Promise.resolve().then(() => YR_ACTS[act](y)).catch((e) => say(T('stkErr') + ': ' + yrErrText(e)));
    });
  }
}

/** The "Years" box of the stock file screen. */
function yrBoxHtml() {
  let h = '<details class="box stk-years" open><summary><b>' + esc(T('yr_title')) + '</b></summary>' +
    '<div class="note">' + esc(T('yr_note')) + '</div>';
  let tools = '';
  if (stockWritable() && YEARS.view === null) tools += fieldBtn('', esc(TF('yr_close', { y: yrDataYear() })), '', 'data-yr="close"');
  const c = yrCanReopen();
  if (c.ok) tools += fieldBtn('', esc(TF('yr_reopen', { y: c.y })), 'danger', 'data-yr="reopen"');
  if (tools) h += '<div class="toolbar">' + tools + '</div>';
  if (c.ok) h += '<div class="note">' + esc(TF('yr_reopenNote', { y: c.y, n: c.n })) + '</div>';
  return h + yrListHtml() + '</details>';
}

bvOn('stock:after', 'years', () => {
  const v = $('v-stock');
  if (!v) return;
  yrBannerInto(v);
  const file = v.querySelector('.stk-file');
  if (!file || STOCK.status !== 'ok' || !STOCK.data || file.querySelector('.stk-years')) return;
  file.insertAdjacentHTML('beforeend', yrBoxHtml());
  yrListBind(file.querySelector('.stk-years'));
});

// The orders tab's "Past years" view is the host the list is drawn into.
if (!bvOwn(ORD_VIEWS, 'years')) ORD_VIEWS.years = () => '<div id="od-years-host" class="box"></div>';

bvOn('orders-screen', 'years', () => {
  const v = $('v-orders');
  if (!v) return;
  yrBannerInto(v);
  const host = $('od-years-host');
  if (!host) return;
  host.innerHTML = '<div class="note">' + esc(T('yr_note')) + '</div>' + yrListHtml();
  yrListBind(host);
});

/**
 * Once a run, on the office computer with the live stock open: a year the
 * order numbers still belong to, that the calendar has left and that has no
 * archive here, is named.
 */
async function yrRemind() {
  const ready = () => !YEARS.reminded && YEARS.view === null && !stkSwapped() && stockWritable() &&
    STOCK.status === 'ok' && !!STOCK.data;
  if (!ready()) return;
  const y = STK().yearCounter(STOCK.data.counters, 'order').year;
  const now = new Date().getFullYear();
  if (!(y > 0) || y >= now) return;
  const local = await yrList();
  if (local.includes(y) || !ready()) return;
  YEARS.reminded = true;
  say(TF('yr_remind', { y, n: now }));
}

bvOn('stock:loaded', 'years', () => yrRemind());
