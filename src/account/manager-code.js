// The workshop's manager code as this device knows it: only the digest that
// the account server put in its signed, cached status reply (or, from an
// older server, the code itself). The device never stores the code.
//
// A build without a server has no reply to take it from, so there the
// manager sets the code on the device itself and only its digest is kept,
// in the page's local storage: it survives a restart of the desktop program
// (the origin stays the same), and it never travels inside the stock or
// orders file, so a file copied to another machine does not carry it.
// A build with a server never reads it.

/** Local storage key of the digest set on a device of a build without a server. */
const HD_LOCAL_KEY = 'bvpro_hide_h';

/** The digest set on this device, or '' (always '' in a build with a server). @returns {string} */
function hdLocalHash() {
  if (SRV) return '';
  const h = ls_get(HD_LOCAL_KEY);
  return typeof h === 'string' && /^[0-9a-f]{64}$/.test(h) ? h : '';
}

/**
 * The manager code information: {hash} from `hide_h`, else {code} from an
 * older server's `hide`, else null; without a server, {hash} set on this
 * device, else null.
 * @returns {{hash: string}|{code: string}|null}
 */
function stockHideInfo() {
  if (!SRV) {
    const local = hdLocalHash();
    return local ? { hash: local } : null;
  }
  const r = srvCacheRead();
  if (!r) return null;
  if (typeof r.hide_h === 'string' && /^[0-9a-f]{64}$/.test(r.hide_h)) return { hash: r.hide_h };
  if ((typeof r.hide === 'string' || typeof r.hide === 'number') && String(r.hide) !== '') return { code: String(r.hide) };
  return null;
}

/** '' without code information, the code itself when known, "#" for a digest only. @returns {string} */
function stockHideCode() {
  const info = stockHideInfo();
  if (!info) return '';
  return 'code' in info ? info.code : '#';
}

// The same reduction as the stock module's digitsOnly: Arabic-Indic digits
// become ASCII digits, every other character is dropped.
function hdDigits(value) {
  return String(value === undefined || value === null ? '' : value)
    .replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660))
    .replace(/[^0-9]/g, '');
}

/**
 * The digest the account server keeps of a manager code: SHA-256 over the
 * fixed prefix followed by the digits, lower-case hex.
 * @param {string} digits @returns {string}
 */
function hdHash(digits) {
  return bvHex(sha256(enc(BV_HIDE_PREFIX + digits)));
}

/**
 * Whether a typed text is the manager code.
 * @param {string} typed @returns {boolean}
 */
function hdMatch(typed) {
  const info = stockHideInfo();
  if (!info) return false;
  const digits = hdDigits(typed);
  if (!digits) return false;
  if ('code' in info) return digits === hdDigits(info.code);
  return hdHash(digits) === info.hash;
}
