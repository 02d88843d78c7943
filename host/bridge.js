// Injected by the desktop host at document start, in the app's top frame
// only: the BrelvanoHost object, alert and confirm through native boxes, and
// the link opener for links meant for the system's browser.
(function () {
  'use strict';
  if (window.top !== window || window.BrelvanoHost) return;
  const channel = window.webkit.messageHandlers.host;
  // Frames can reach the channel too; the host answers only messages that
  // carry this run's key, which lives in this closure of the top frame.
  const KEY = '__BV_BRIDGE_KEY__';
  let nextId = 1;

  function call(method, params) {
    const id = nextId++;
    return channel.postMessage(JSON.stringify({ id, method, params: params || {}, key: KEY })).then((text) => {
      const answer = JSON.parse(text);
      if (answer.ok) return answer.result;
      const err = answer.error || { code: 'E_HOST' };
      const e = new Error(err.detail ? err.code + ': ' + err.detail : err.code);
      e.code = err.code;
      throw e;
    });
  }

  const BaseDirectory = Object.freeze({ AppData: 'AppData' });
  const base = (opts) => (opts && opts.baseDir === BaseDirectory.AppData ? BaseDirectory.AppData : null);

  function base64Of(data) {
    const bytes = data instanceof Uint8Array ? data
      : data instanceof ArrayBuffer ? new Uint8Array(data)
        : ArrayBuffer.isView(data) ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
          : Uint8Array.from(data);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  const host = {
    core: Object.freeze({
      invoke: (cmd, args) => call('core.invoke', { cmd: String(cmd), args: args || {} }),
    }),
    dialog: Object.freeze({
      message: (message, opts) => call('dialog.message', Object.assign({}, opts || {}, { message: String(message) })),
      open: (opts) => call('dialog.open', opts || {}),
      save: (opts) => call('dialog.save', opts || {}),
    }),
    fs: Object.freeze({
      BaseDirectory,
      exists: (path, opts) => call('fs.exists', { path, baseDir: base(opts) }),
      readTextFile: (path, opts) => call('fs.readTextFile', { path, baseDir: base(opts) }),
      writeTextFile: (path, data, opts) => call('fs.writeTextFile', { path, data: String(data), baseDir: base(opts) }),
      writeFile: (path, data, opts) => call('fs.writeFile', { path, data: base64Of(data), baseDir: base(opts) }),
      mkdir: (path, opts) => call('fs.mkdir', { path, recursive: !!(opts && opts.recursive), baseDir: base(opts) }),
      readDir: (path, opts) => call('fs.readDir', { path, baseDir: base(opts) }),
      remove: (path, opts) => call('fs.remove', { path, baseDir: base(opts) }),
    }),
    opener: Object.freeze({
      openUrl: (url) => call('opener.openUrl', { url: String(url) }),
    }),
    path: Object.freeze({
      appDataDir: () => call('path.appDataDir', {}),
    }),
    print: Object.freeze({
      paper: (p) => call('print.paper', p || {}),
    }),
  };
  Object.defineProperty(window, 'BrelvanoHost', { value: Object.freeze(host), enumerable: false });
  // Test builds reach their own methods through the same channel.
  Object.defineProperty(window, 'bvHostCall', { value: call, enumerable: false });

  // The box shows while the page goes on.
  window.alert = function (message) {
    call('dialog.message', { message: arguments.length ? String(message) : '', buttons: 'Ok' }).catch(() => {});
  };
  // True only for OK; rejects when the host refuses, so the page can ask in its own box.
  window.confirm = function (message) {
    return call('dialog.message', { message: arguments.length ? String(message) : '', buttons: 'OkCancel' })
      .then((answer) => answer === 'Ok');
  };

  const OUTSIDE = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.composedPath().find((el) => el && el.tagName && String(el.tagName).toUpperCase() === 'A' && el.href);
    if (!link) return;
    if (link.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    let scheme;
    try { scheme = new URL(link.href).protocol; } catch (err) { return; }
    if (!OUTSIDE.includes(scheme)) return;
    e.preventDefault();
    host.opener.openUrl(link.href).catch(() => {});
  });
})();
