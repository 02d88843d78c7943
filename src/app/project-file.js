// The .brel project file: sealing through the core, opening and its messages.
// A project file moves between machines and by mail; its content is
// scrambled so customers and staff cannot read prices and margins in a text
// editor, and a checksum turns any damage into "damaged", never into a
// wrong project. Older projects saved as plain JSON open too.

/** Longest project file text opened: 10 million characters (a logo included, far past any real job). */
const PROJ_MAX_CHARS = 10000000;

// A new salt for every save, 0 to 4,294,967,294, so two saves of one project differ.
function brelSalt() {
  const a = new Uint32Array(1);
  do crypto.getRandomValues(a); while (a[0] === 0xFFFFFFFF);
  return a[0];
}

/**
 * The file text of an object (the project state, a plan snapshot).
 * @param {any} object @returns {string}
 */
function brelPack(object) {
  return bvCore('projectPack', { text: JSON.stringify(object), salt: brelSalt() });
}

/**
 * Opens a file text; never throws.
 * @param {string} text
 * @returns {{ok: true, data: any} | {ok: false, reason: 'notBrel'|'corrupt'}}
 */
function brelUnpack(text) {
  let plain;
  try {
    plain = bvCore('projectUnpack', { text: text == null ? '' : String(text) });
  } catch (e) {
    return { ok: false, reason: e && e.code === 'E_BREL_NOT' ? 'notBrel' : 'corrupt' };
  }
  try {
    return { ok: true, data: JSON.parse(plain) };
  } catch (e) {
    return { ok: false, reason: 'corrupt' };
  }
}

/** @param {Uint8Array} bytes @returns {string} base64, standard alphabet with padding */
function brelB64(bytes) {
  return bvCoreBytes('brelB64', null, bytes).value;
}

/** @param {string} text base64 (white space ignored) @returns {Uint8Array} throws E_BASE64 */
function brelUnB64(text) {
  return bvCoreBytes('brelUnB64', { text: String(text) }).bytes;
}

/** @param {string} text @returns {Uint8Array} */
function brelUtf8(text) {
  return new TextEncoder().encode(text);
}

/** UTF-8 bytes to text; invalid sequences become U+FFFD, a byte-order mark stays. @param {Uint8Array} bytes @returns {string} */
function brelFromUtf8(bytes) {
  return new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes);
}

/**
 * Opens a project file's text (sealed or older plain JSON) into the project
 * state. A failure leaves the current project as it is and shows one coded
 * message. `quiet` leaves out the success message (reopened plan snapshots).
 * @param {string} text @param {boolean} [quiet] @returns {boolean}
 */
function openProjectText(text, quiet) {
  // A file past the bound is refused before it is parsed at all.
  if (text != null && String(text).length > PROJ_MAX_CHARS) {
    say(withCode(TF('projTooBig', { mb: PROJ_MAX_CHARS / 1e6, rows: PROJ_MAX_ROWS.toLocaleString('en') }), 'projTooBig'));
    return false;
  }
  const got = brelUnpack(text);
  let obj;
  if (got.ok) {
    obj = got.data;
  } else if (got.reason === 'corrupt') {
    // A file that begins with the magic is never tried as plain JSON.
    say(TC('projCorrupt'));
    return false;
  } else {
    try {
      obj = JSON.parse(text == null ? '' : String(text));
    } catch (e) {
      say(TC('projUnreadable'));
      return false;
    }
  }
  if (!isProject(obj)) {
    say(TC('projNotOurs'));
    return false;
  }
  const tooMany = (l) => Array.isArray(l) && l.length > PROJ_MAX_ROWS;
  if (tooMany(obj.pieces) || tooMany(obj.sheets)) {
    say(withCode(TF('projTooBig', { mb: PROJ_MAX_CHARS / 1e6, rows: PROJ_MAX_ROWS.toLocaleString('en') }), 'projTooBig'));
    return false;
  }
  // The whole shape is checked before anything is replaced.
  if (!projectShapeOk(obj)) {
    say(TC('projBadShape'));
    return false;
  }
  // The language belongs to the user, not to the file.
  const lang = S.lang;
  const kept = { S, RESULT };
  try {
    S = freshState(obj);
    S.lang = lang;
    RESULT = null;
    // Hand-typed slabs open in manual mode even on a device whose last project used stock.
    if (!S.stockModeUser && S.sheets.some((s) => num(s.w) > 0) && !S.sheets.some((s) => s.stock_ref)) {
      S.stockMode = 'manual';
      S.stockModeUser = true;
    }
    renderAll();
  } catch (e) {
    // Whatever a screen could not draw, the open project stays as it was and nothing is saved.
    console.error(e);
    S = kept.S;
    RESULT = kept.RESULT;
    bvQuiet(renderAll);
    say(TC('projBadShape'));
    return false;
  }
  calcStale();
  save();
  if (!quiet) say(T('projOpened'));
  return true;
}
