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
  // The last line:column of a stack line (V8 writes "at f (url:1:2)", WebKit "f@url:1:2").
  function frame(text) {
    var m = /^\s*(?:at\s+)?(.*?)[\s(@]*([^\s(@]+?):(\d+):(\d+)\)?$/.exec(text);
    return m && { fn: m[1].replace(/^async\s+/, ''), url: m[2], line: +m[3], col: +m[4] };
  }
  // Where an error was thrown: its stack's first frame in this document,
  // with the function and page file there when that frame is in the main
  // script, whose table (BV_SOURCES, written by the build) says where each
  // file starts, counted from the table's own line. The error event's own
  // line is no stand-in: WebKit gives there the line of the call into the
  // function that threw.
  function site(err, url) {
    try {
      var src = typeof BV_SOURCES === 'undefined' ? null : BV_SOURCES;
      var base = src && frame(String(src.at().stack).split('\n').filter(frame)[0] || '');
      if (base) url = base.url;
      if (!url || !err || !err.stack) return null;
      var lines = String(err.stack).split('\n');
      for (var i = 0; i < lines.length; i++) {
        var f = frame(lines[i]);
        if (!f || f.url !== url) continue;
        var file = '';
        if (base) for (var k = 0; k < src.files.length; k += 2) if (base.line + src.files[k] <= f.line) file = src.files[k + 1];
        return { line: f.line, col: f.col, at: file ? (f.fn || '<anonymous>') + ' · ' + file : '' };
      }
    } catch (e) { /* no place then: the event's line and column stand */ }
    return null;
  }
  // The version and the document's id: support reads the box through the map of that id alone.
  function build() {
    return (typeof window.APP_VERSION === 'string' ? window.APP_VERSION + ' · ' : '') +
      (typeof window.BUILD_ID === 'string' ? window.BUILD_ID : '');
  }
  window.__showErr = function (message, err, at) {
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
      if (at === undefined) at = (site(err, '') || {}).at;
      var id = build();
      box.textContent = L.err + '\n' + message + (at ? '\n' + at : '') + (id ? '\n' + id : '') + '\n\n' + L.hide;
      box.style.display = 'block';
    } catch (e) {
      try { alert(L.e + message); } catch (e2) { /* nothing left to show it with */ }
    }
  };
  window.addEventListener('error', function (ev) {
    var msg = (ev && ev.message) || L.unk;
    var s = site(ev && ev.error, ev && ev.filename) || { line: ev && ev.lineno, col: ev && ev.colno };
    window.__showErr(msg + L.line + (s.line || '?') + L.col + (s.col || '?'), ev && ev.error, s.at || '');
  });
  window.addEventListener('unhandledrejection', function (ev) {
    var r = ev ? ev.reason : undefined;
    window.__showErr(L.rej + ((r && r.message) || r), r);
  });
})();
