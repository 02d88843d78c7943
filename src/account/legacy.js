// Old sealed account copies, on the screens' side: the secrets an earlier
// version left in this device's local storage (read only, never written),
// and the one choice of the stock text from a server reply. No error of the
// reader escapes: the account-copy screens get a text or null and say so.

/**
 * The secrets to try: the last one (`bv_stocksec`), then the older ones
 * (`bv_stocksec_hist`, a JSON list), valid ones only, each once.
 * @returns {string[]}
 */
function ssLegacy() {
  const sc = SC();
  const out = [];
  const take = (s) => { if (sc.validSecret(s) && !out.includes(s)) out.push(s); };
  take(ls_get('bv_stocksec'));
  let hist = null;
  try {
    hist = JSON.parse(ls_get('bv_stocksec_hist') || 'null');
  } catch (e) { /* an unreadable list gives no older secrets */ }
  if (Array.isArray(hist)) hist.forEach(take);
  return out;
}

/**
 * The stock text to use from a server reply: a plain copy as it is, a
 * sealed one opened with the first secret that fits (by `key_th` when the
 * reply carries it), else null.
 * @param {object|null} reply @returns {Promise<string|null>}
 */
async function ssOpenLegacy(reply) {
  try {
    if (!reply || typeof reply.stock !== 'string') return null;
    const sc = SC();
    if (!sc.isSealed(reply.stock)) return reply.stock;
    const want = typeof reply.key_th === 'string' && reply.key_th ? reply.key_th : '';
    for (const secret of ssLegacy()) {
      try {
        if (want && (await sc.th(secret)) !== want) continue;
        return await sc.open(secret, reply.stock);
      } catch (e) { /* this secret does not open it; the next may */ }
    }
  } catch (e) { /* no reader: nothing opens */ }
  return null;
}
