// The workshop's manager code as this device knows it: only the digest that
// the account server put in its signed, cached status reply (or, from an
// older server, the code itself). The device never stores the code.

/**
 * The manager code information: {hash} from `hide_h`, else {code} from an
 * older server's `hide`, else null.
 * @returns {{hash: string}|{code: string}|null}
 */
function stockHideInfo() {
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
