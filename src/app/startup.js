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

/** Language, then every core screen that exists, then the footer. */
function renderAllBase() {
  if (typeof applyLang === 'function') applyLang();
  bvBoot('٤ · رسم الشاشات');
  if (typeof renderPieces === 'function') renderPieces();
  if (typeof renderSheets === 'function') renderSheets();
  if (typeof renderPricing === 'function') renderPricing();
  if (typeof renderQuote === 'function') renderQuote();
  if (typeof renderSettings === 'function') renderSettings();
  if (typeof renderResult === 'function') renderResult();
  renderFoot();
}

/** Every screen, then the steps of "all" (stock and orders follow the language). */
function renderAll() {
  renderAllBase();
  if (typeof bvRun === 'function') bvRun('all');
}

/** The start sequence; called once, by the last file. */
function bvStart() {
  bvBoot('٣ · تحميل البيانات المحفوظة');
  const got = typeof load === 'function' ? load() : 'ok';
  if (typeof symWatch === 'function') symWatch();
  if (got !== 'ok') setTimeout(() => say(T(got === 'lost' ? 'loadBadLost' : 'loadBadKept')), 0);
  try {
    renderAll();
  } catch (e) {
    // The panel stays with its lines so the workshop can read where loading stopped.
    const msg = e && e.message !== undefined ? e.message : String(e);
    bvBoot('<b style="color:var(--dngSoftTxt)">فشل رسم الشاشات: ' + esc(msg) + '</b>');
    throw e;
  }
  if (typeof renderSettings === 'function') bvQuiet(renderSettings);
  if (typeof appBanner === 'function') appBanner();
  if (typeof renderResult === 'function') renderResult();
  if (typeof window !== 'undefined' && typeof window.__bootDone === 'function') window.__bootDone();
}
