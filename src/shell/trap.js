// Error trap: runs before anything else can fail and shows every uncaught
// error in a full-window box, in the language the saved project uses (the
// dictionary does not exist yet).
(function () {
  var ar = false;
  try {
    var saved = JSON.parse(localStorage.getItem('bvpro_v1') || 'null');
    ar = !!(saved && saved.lang && saved.lang !== 'en');
  } catch (e) { ar = false; }
  var L = ar ? {
    err: '⚠ خطأ في التطبيق:', hide: '(اضغط لإخفاء الرسالة)', e: 'خطأ: ', unk: 'خطأ غير معروف',
    line: '\nالسطر: ', col: ' العمود: ', rej: 'وعد مرفوض: ', loaded: '١ · الصفحة حُمّلت',
    stuck: 'توقّف التحميل هنا.', send: 'انسخ هذه الأسطر وأرسلها.'
  } : {
    err: '⚠ Application error:', hide: '(tap to hide this message)', e: 'Error: ', unk: 'Unknown error',
    line: '\nLine: ', col: ' Column: ', rej: 'Rejected promise: ', loaded: '1 · Page loaded',
    stuck: 'Loading stopped here.', send: 'Copy these lines and send them.'
  };
  window.__L = L;
  window.__showErr = function (message) {
    try {
      var box = document.getElementById('errBar');
      if (!box) {
        box = document.createElement('div');
        box.id = 'errBar';
        box.setAttribute('dir', ar ? 'rtl' : 'ltr');
        box.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#7f1d1d;color:#fff;' +
          'font:15px Tahoma,sans-serif;padding:28px 22px;overflow:auto;white-space:pre-wrap;line-height:2';
        box.addEventListener('click', function () { box.style.display = 'none'; });
        (document.body || document.documentElement).appendChild(box);
      }
      // Text, never markup: the message may carry anything.
      box.textContent = L.err + '\n' + message + '\n\n' + L.hide;
      box.style.display = 'block';
    } catch (e) {
      try { alert(L.e + message); } catch (e2) { /* nothing left to show it with */ }
    }
  };
  window.addEventListener('error', function (ev) {
    var msg = (ev && ev.message) || L.unk;
    window.__showErr(msg + L.line + ((ev && ev.lineno) || '?') + L.col + ((ev && ev.colno) || '?'));
  });
  window.addEventListener('unhandledrejection', function (ev) {
    var r = ev ? ev.reason : undefined;
    window.__showErr(L.rej + ((r && r.message) || r));
  });
})();
