// Server refusals as coded messages of the SY family, and the silent report
// of shown error codes to the account server.

bvStr({
  en: {
    sy_noNet: 'Could not reach the server.',
    sy_noStock: 'No stock on the server yet — upload it from the office computer first.',
    sy_noPrev: 'No previous copy on the server.',
    sy_otherWriter: 'Another device ({dev}) uploaded the last copy on {at}. Your upload will overwrite it. Is this device the office now?',
    sy_tooBig: 'The stock file exceeds the server limit (15 MB). Nothing was uploaded — the server copy is unchanged.',
    sy_badStock: 'The server rejected the file — its format is not valid.',
    sy_deviceAuth: 'This device is not authorised to sync with your account, and its sign-in was cleared. Restart the program while online to register the device again; if this repeats, give us the code.',
    sy_serverErr: 'Server fault. Try again shortly, and if it repeats give us the code.',
    sy_noYear: 'No archive for this year on the server.',
    sy_badYearFiles: 'The year files are not a stock file and an orders file.',
    sy_badYear: 'Invalid year number.',
    sy_yearStale: 'The year archive on the server is not the copy that was reopened on this device — another device uploaded it since. Download the year from the server first, then reopen it.',
    sy_badCode: 'Wrong manager code — nothing was downloaded.',
    sy_codeLocked: 'Too many wrong codes — wait ten minutes, then try again.',
    sy_partsBad: 'The file did not transfer completely in parts (a missing part or a fingerprint mismatch) — nothing was written, and the transfer is retried.',
    sy_noDay: 'No copy for this day on your account.',
    stkReadOnly: 'This device is read-only. Approvals and edits are done from the office computer (desktop program).',
    sy_err: 'Sync failed',
  },
  ar: {
    sy_noNet: 'تعذّر الوصول إلى الخادم.',
    sy_noStock: 'لا يوجد مخزون على الخادم بعد — ارفعه من كمبيوتر المكتب أولاً.',
    sy_noPrev: 'لا توجد نسخة سابقة على الخادم.',
    sy_otherWriter: 'جهاز آخر ({dev}) رفع آخر نسخة في {at}. رفعك سيحلّ محلّها. هل هذا الجهاز هو جهاز المكتب الآن؟',
    sy_tooBig: 'ملف المخزون أكبر من حدّ الخادم (15 ميغابايت). لم يُرفع شيء — نسخة الخادم كما هي.',
    sy_badStock: 'رفض الخادم الملف — صيغته غير صالحة.',
    sy_deviceAuth: 'هذا الجهاز غير مخوَّل بالمزامنة مع حسابك، وقد مُسح تسجيل دخوله. أعد تشغيل البرنامج وهو متصل بالإنترنت ليُسجَّل الجهاز من جديد؛ وإن تكرّر ذلك فأعطنا الرمز.',
    sy_serverErr: 'عطل في الخادم. حاول بعد قليل، وإن تكرّر فأعطنا الرمز.',
    sy_noYear: 'لا يوجد أرشيف لهذه السنة على الخادم.',
    sy_badYearFiles: 'ملفّا السنة ليسا ملف مخزون وملف طلبيات.',
    sy_badYear: 'رقم السنة غير صالح.',
    sy_yearStale: 'أرشيف السنة على الخادم ليس النسخة التي أُعيد فتحها على هذا الجهاز — رفعه جهاز آخر بعدها. نزّل السنة من الخادم أولاً، ثم أعد فتحها.',
    sy_badCode: 'رمز المدير خاطئ — لم يُنزَّل شيء.',
    sy_codeLocked: 'رموز خاطئة كثيرة — انتظر عشر دقائق ثم حاول مجدداً.',
    sy_partsBad: 'لم يُنقل الملف كاملاً على أجزاء (جزء ناقص أو بصمة غير مطابقة) — لم يُكتب شيء، وسيُعاد النقل.',
    sy_noDay: 'لا توجد نسخة لهذا اليوم في حسابك.',
    stkReadOnly: 'هذا الجهاز للقراءة فقط. الاعتمادات والتعديلات تتم من حاسوب المكتب (برنامج سطح المكتب).',
    sy_err: 'فشلت المزامنة',
  },
});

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
