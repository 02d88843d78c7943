// Viewing a closed year: its two archives on the same stock and orders
// screens, read only. The live state is set aside whole and comes back
// whole; while a year is on view every writing path is closed (the
// "stock:writable" answer) and the automatic upload waits.

// Nothing is written while a past year is on screen.
/** While a past year is on view, the refusal that says so; '' otherwise. @returns {string} */
function yrViewText() {
  return YEARS.view !== null ? TF('yr_viewing', { y: YEARS.view }) : '';
}

bvOn('stock:writable', 'years', () => (YEARS.view !== null ? false : undefined));

/** Shows year `y`'s archives read only; false when they could not be shown. */
function yrView(y) {
  return yrOneAtATime(() => yrViewRun(y));
}

async function yrViewRun(y) {
  const year = parseInt(y, 10);
  if (YEARS.view !== null) yrBack(false);
  const out = await yrHoldSaves(async () => {
    if (YEARS.view !== null) yrBack(false);
    // Setting the files aside twice would lose the workshop's own ones.
    if (stkSwapped()) return { ok: false, msg: T('yr_otherFile') };
    const arch = await yrReadArchives(year);
    if (!arch.ok) return arch;
    YEARS.live = stkStashLive();
    YEARS.view = year;
    STOCK.data = arch.stock;
    STOCK.status = 'ok';
    STOCK.section = 'file';
    STOCK.backups = [];
    if (STOCK.ui) STOCK.ui.form = null;
    const ord = stkOrd();
    if (ord) {
      ord.data = arch.orders;
      ord.status = 'ok';
      ord.view = 'archive';
      ord.form = null;
      ord.open = null;
    }
    return { ok: true };
  });
  if (!out.ok) {
    say(out.msg);
    return false;
  }
  // An upload that was due waits until the live files are back.
  bvQuiet(() => {
    if (STOCK.sync && STOCK.sync.autoT) stkCall('syLater');
  });
  sayFlash(TF('yr_opened', { y: year }));
  yrRedrawAll();
  return true;
}

/**
 * Back to the live year: the set-aside state returns, a pending automatic
 * upload resumes. Announced unless `announce` is false.
 * @param {boolean} [announce] @returns {boolean} whether a view was left
 */
function yrBack(announce) {
  if (YEARS.view === null) return false;
  stkRestoreLive(YEARS.live || undefined);
  YEARS.view = null;
  YEARS.live = null;
  // A tab that is not shown keeps its drawing until shown: its banner goes now.
  bvQuiet(() => document.querySelectorAll('.yr-banner').forEach((el) => el.remove()));
  if (announce !== false) sayFlash(T('yr_backDone'));
  yrRedrawAll();
  bvQuiet(() => stkCall('syResume'));
  return true;
}

/** The amber banner over both tabs while a year is on view, with its way back. */
function yrBannerInto(root) {
  if (!root || YEARS.view === null || root.querySelector(':scope > .yr-banner')) return;
  const div = document.createElement('div');
  div.className = 'yr-banner noprint';
  div.innerHTML = stkAmber('<b>' + esc(TF('yr_viewing', { y: YEARS.view })) + '</b> ' +
    fieldBtn('', esc(T('yr_back')), 'mini', 'data-yr="back"'));
  root.insertBefore(div, root.firstChild);
  const btn = div.querySelector('[data-yr="back"]');
  if (btn) btn.addEventListener('click', () => yrBack());
}
