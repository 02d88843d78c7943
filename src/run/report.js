// Cut report and project save. The cut report is the result screen
// printed (or saved as PDF from the print dialog); the phone shell, which
// cannot print the page, gets a stand-alone page instead. The project file
// is the whole project state, sealed, under a dated name.

/** @returns {string} the report's title and file base name */
function reportName() {
  const o = S.order || {};
  let ref = '';
  if (o.approval && o.ref) ref = o.ref;
  else if (o.reserved) ref = o.rsv || o.ref || '';
  const parts = [ref, S.customer, S.project]
    .map((p) => fileSafe(p).trim())
    .filter((p) => p !== '');
  return (parts.length ? parts.join(' - ') + ' - ' : '') + T('fileReport');
}

/** @returns {string} a stand-alone HTML page holding the current result view */
function reportHtml() {
  const dir = document.documentElement.dir || (isRTL() ? 'rtl' : 'ltr');
  const lang = S.lang || 'ar';
  const title = (S.brand && S.brand.app) || 'Brelvano Pro';
  const css = bvPageCss();
  const view = $('v-result');
  // The saved page holds every row and pattern, also those not scrolled to yet.
  rsAllRows();
  drawAllCards();
  return '<!DOCTYPE html>\n<html dir="' + esc(dir) + '" lang="' + esc(lang) + '"><head><meta charset="utf-8">' +
    '<meta name="viewport" content="width=device-width, initial-scale=1">' +
    '<title>' + esc(title) + '</title><style>' + css.replace(/<\/style/gi, '<\\/style') + '</style></head>' +
    '<body><div class="wrap"><section id="v-result" class="view">' + (view ? view.innerHTML : '') + '</section></div></body></html>';
}

/** Prints the cut report with its current figures; nothing without a result. */
async function exportReport() {
  renderResult();
  if (!RESULT || RESULT.error) return;
  const name = reportName();
  if (envKind() !== 'cap') {
    bvPrintTitled(name);
    return;
  }
  const bridge = window.BrelvanoPrint;
  if (bridge && typeof bridge.print === 'function') {
    try {
      await bridge.print(reportHtml(), name);
      return;
    } catch (e) { /* no print on this phone: keep the report as a page instead */ }
  }
  download(name + '.html', reportHtml(), 'text/html');
}

/** @returns {string} the project file name: name (or the default word), UTC date, ".brel" */
function projectFileName() {
  const name = String(S.project == null ? '' : S.project);
  const base = name !== '' ? fileSafe(name) : T('fileProj');
  return base + '-' + new Date().toISOString().slice(0, 10) + '.brel';
}

/** Saves the project file through the one file-saving road. */
function saveProject() {
  const got = download(projectFileName(), brelPack(S), 'application/octet-stream', flashSaved);
  if (got === true) flashSaved();
}
