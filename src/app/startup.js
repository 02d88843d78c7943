// Start-up of the page: load the saved project, draw every screen, the footer.
// The boot lines stay Arabic in both languages: support reads them out.

/** Appends a line to the boot panel (markup); nothing once the panel is gone. */
function bvBoot(line) {
  if (typeof window !== 'undefined' && typeof window.__boot === 'function') window.__boot(line);
}

/** The footer: product name and version. */
function renderFoot() {
  const el = $('appfoot');
  if (!el) return;
  const app = typeof S !== 'undefined' && S && S.brand && S.brand.app ? S.brand.app : 'Brelvano Pro';
  el.innerHTML = esc(app) + ' ' + esc(typeof APP_VERSION !== 'undefined' ? APP_VERSION : '');
}

// While the page starts, a screen that is not on view is not drawn before
// the first frame: its drawing is held and done once that frame is painted,
// one screen a task so no task of the start grows long, or at once for all
// when a tab opens. Drawn from the same state in the same order, the screens
// come out as they would have; a screen held twice is drawn once, where it
// was held last.
let BV_STARTING = false;
let BV_HELD = null;
// A window that is not on view paints no frame; its screens come this late.
const BV_HELD_LATE_MS = 2000;

function bvOnView(name) {
  const el = typeof document !== 'undefined' ? document.getElementById('v-' + name) : null;
  return !el || !el.classList.contains('hide');
}

/** Runs `draw` now, or holds it while the page starts and view `name` is hidden. */
function bvDrawSoon(name, draw) {
  if (!BV_STARTING || bvOnView(name)) return draw();
  BV_HELD = BV_HELD.filter((h) => h.name !== name);
  BV_HELD.push({ name, draw });
}

/** Draws what the start held back, in order; nothing when nothing is held. */
function bvDrawHeld() {
  const held = BV_HELD;
  BV_HELD = null;
  if (held) for (const h of held) h.draw();
}

/** The next held screen, then the one after in a task of its own. */
function bvDrawHeldNext() {
  if (!BV_HELD) return;
  const h = BV_HELD.shift();
  if (!BV_HELD.length) BV_HELD = null;
  // A failing screen goes to the error box and never stops the others.
  if (BV_HELD) setTimeout(bvDrawHeldNext, 0);
  if (h) h.draw();
}

/** Language, then every core screen that exists, then the footer. */
function renderAllBase() {
  applyLang();
  bvBoot('٤ · رسم الشاشات');
  // A full drawing after the start covers whatever the start still held.
  if (!BV_STARTING) BV_HELD = null;
  bvDrawSoon('pieces', () => renderPieces());
  bvDrawSoon('sheets', () => renderSheets());
  bvDrawSoon('pricing', () => renderPricing());
  bvDrawSoon('quote', () => renderQuote());
  bvDrawSoon('settings', () => renderSettings());
  bvDrawSoon('result', () => renderResult());
  renderFoot();
}

/** After the start: the held drawings begin once the first frame is painted. */
function bvDrawHeldSoon() {
  if (!BV_HELD || !BV_HELD.length || typeof window === 'undefined') return;
  let begun = false;
  const begin = () => {
    if (begun) return;
    begun = true;
    bvDrawHeldNext();
  };
  // A task posted from the frame's callbacks runs once that frame is painted.
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(begin, 0));
  setTimeout(begin, BV_HELD_LATE_MS);
}

/** Every screen, then the steps of "all" (stock and orders follow the language). */
function renderAll() {
  renderAllBase();
  bvRun('all');
}

/**
 * Posts `f` as a task the user waits for, where the engine takes priorities:
 * it then comes before the parser's next part of the page (the core's data
 * block, the font faces), so the screen it draws is painted without waiting
 * for them. An error in `f` reaches the error trap as one thrown, not as a
 * rejected promise. False where the engine has no priorities.
 */
function bvUrgentTask(f) {
  if (typeof scheduler === 'undefined' || !scheduler || typeof scheduler.postTask !== 'function' || typeof reportError !== 'function') return false;
  scheduler.postTask(() => {
    try {
      f();
    } catch (e) {
      reportError(e);
    }
  }, { priority: 'user-blocking' });
  return true;
}

/**
 * The start sequence; called once, by the last file. The screens are drawn
 * in a task after the one that compiled and ran the page script, so neither
 * task is long on a slow computer (in Arabic, once the engine has unpacked
 * the Arabic texts); the boot panel stays until they are.
 */
function bvStart() {
  bvBoot('٣ · تحميل البيانات المحفوظة');
  if (typeof window === 'undefined') return bvStartDraw(load());
  // The faces load while the saved project is read and the Arabic texts
  // unpacked; the screens are drawn once both are in.
  let waiting = 2;
  let got;
  const ready = () => {
    if (--waiting) return;
    const draw = () => bvStartDraw(got);
    if (!bvUrgentTask(draw)) bvNextTask(draw);
  };
  bvFacesAllThen(ready);
  got = load();
  bvStrReadyThen(ready);
}

function bvStartDraw(got) {
  if (got !== 'ok') setTimeout(() => say(T(got === 'lost' ? 'loadBadLost' : 'loadBadKept')), 0);
  BV_STARTING = true;
  BV_HELD = [];
  try {
    renderAll();
  } catch (e) {
    BV_STARTING = false;
    BV_HELD = null;
    // The panel stays with its lines so the workshop can read where loading stopped.
    const msg = e && e.message !== undefined ? e.message : String(e);
    bvBoot('<b style="color:var(--dngSoftTxt)">فشل رسم الشاشات: ' + esc(msg) + '</b>');
    throw e;
  }
  try {
    bvDrawSoon('settings', () => bvQuiet(renderSettings));
    appBanner();
    bvDrawSoon('result', () => renderResult());
  } finally {
    BV_STARTING = false;
  }
  // The screen is shown once the faces it is drawn in are loaded.
  const shown = () => {
    if (typeof window !== 'undefined' && typeof window.__bootDone === 'function') window.__bootDone();
    bvDrawHeldSoon();
    bvAfterStart();
  };
  if (typeof document !== 'undefined') bvFacesThen(document.querySelector('.wrap'), shown);
  else shown();
}

/**
 * After the first frame, once the whole page is read (the core's module
 * ends it): the core is made ready for its first use (src/core/seam.js). A
 * window not on view paints no frame; it gets there as late as the held
 * screens do.
 */
function bvAfterStart() {
  if (typeof window === 'undefined') return;
  const after = () => bvCoreSoon();
  const read = () => {
    if (document.readyState !== 'loading') setTimeout(after, 0);
    else document.addEventListener('DOMContentLoaded', () => setTimeout(after, 0), { once: true });
  };
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(read);
  setTimeout(read, BV_HELD_LATE_MS);
}
