// Server refusals as coded messages of the SY family, and the silent report
// of shown error codes to the account server.

/** Server reason → dictionary key of its message. */
const SY_REASON = Object.freeze({
  no_stock: 'sy_noStock', other_writer: 'sy_otherWriter', too_big: 'sy_tooBig', bad_stock: 'sy_badStock',
  device_auth: 'sy_deviceAuth', no_fp: 'sy_deviceAuth', server_error: 'sy_serverErr', no_year: 'sy_noYear',
  bad_year_files: 'sy_badYearFiles', bad_year: 'sy_badYear', year_stale: 'sy_yearStale', bad_code: 'sy_badCode',
  code_required: 'sy_badCode', code_locked: 'sy_codeLocked', parts_bad: 'sy_partsBad', parts_missing: 'sy_partsBad',
  bad_parts: 'sy_partsBad', no_part: 'sy_partsBad', read_only: 'stkReadOnly',
});

/** The code of a server reason that no message names; shown, never reported. */
const SY_GENERIC = 'SY-99';

/**
 * The message of a server refusal with its code.
 * @param {string} reason @param {string} [prev] the older copy asked for: "prev" or "day:…"
 * @returns {string}
 */
function syReason(reason, prev) {
  if (reason === 'no_stock' && typeof prev === 'string') {
    if (prev === 'prev') return TC('sy_noPrev');
    if (prev.startsWith('day')) return TC('sy_noDay');
  }
  if (typeof reason === 'string' && bvOwn(SY_REASON, reason)) return TC(SY_REASON[reason]);
  const shown = reason === undefined || reason === null || reason === '' ? '—' : String(reason);
  return T('sy_err') + ' (' + shown + ')' + codeTail(SY_GENERIC);
}

/**
 * '' when the reply succeeded, the no-network message for none, else the
 * refusal's message.
 * @param {object|null} reply @param {string} [prev] @returns {string}
 */
function syFail(reply, prev) {
  if (reply && reply.ok === true) return '';
  if (!reply) return TC('sy_noNet');
  return syReason(reply.reason, prev);
}

/** In memory only: code → time of its last report in this run. */
const ERR_SENT = new Map();
const ERR_EVERY = 3600000;

// Only the dictionary's own codes are reported: the generic fallbacks and
// codes derived from internal error codes are shown and never sent.
function errReportable(code) {
  if (/-99$/.test(code)) return false;
  for (const k of Object.keys(ERRC)) if (ERRC[k] === code) return true;
  return false;
}

/**
 * Reports a shown error code to the account server, at most once an hour
 * per code. Sent without waiting for the hardware id and without a
 * time-out; the reply is never read, nothing is ever raised or shown. The
 * report carries the device code but not its secret, and the id of the
 * document that showed the code.
 * @param {string} code @param {string} [ctx] the message's dictionary key
 */
function errReport(code, ctx) {
  try {
    if (!SRV || !code) return;
    const ec = String(code);
    if (!errReportable(ec)) return;
    const now = Date.now();
    const last = ERR_SENT.get(ec);
    if (last !== undefined && now - last < ERR_EVERY) return;
    ERR_SENT.set(ec, now);
    // The document's id tells support which build's map reads the report.
    const doc = typeof BUILD_ID === 'string' ? BUILD_ID : '';
    const body = srvBody({ ec, ctx: String(ctx === undefined || ctx === null ? '' : ctx).slice(0, 60), doc });
    body.sec = '';
    fetch(srvUrl('err'), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body), cache: 'no-store' })
      .then((res) => { if (res.body) res.body.cancel().catch(() => {}); }, () => {});
  } catch (e) { /* a report never stands in the workshop's way */ }
}
