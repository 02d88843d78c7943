// The bridge answers only the app's top frame, the main frame stays on the
// app, and the file service refuses bytes that are not base64 and paths that
// end without a file name, writing nothing.
pageTest(async () => {
  const fs = BrelvanoHost.fs;
  await fs.mkdir('', { recursive: true, baseDir: fs.BaseDirectory.AppData });
  await fs.writeTextFile('secret.txt', 'secret', AppData);
  const ask = JSON.stringify({ id: 1, method: 'fs.readTextFile', params: { path: 'secret.txt', baseDir: 'AppData' } });
  const refused = (text) => JSON.parse(text).error.code;

  const frame = document.createElement('iframe');
  const loaded = new Promise((r) => frame.addEventListener('load', r, { once: true }));
  frame.srcdoc = '<p>frame</p>';
  document.body.appendChild(frame);
  await loaded;
  const handlers = frame.contentWindow.webkit && frame.contentWindow.webkit.messageHandlers;
  const fromFrame = handlers && handlers.host ? refused(await handlers.host.postMessage(ask)) : 'E_SENDER';
  check(fromFrame === 'E_SENDER', 'a message posted from a same-origin frame is refused', fromFrame);
  const bare = refused(await window.webkit.messageHandlers.host.postMessage(ask));
  check(bare === 'E_SENDER', 'a message without the bridge key is refused', bare);
  check(await fs.readTextFile('secret.txt', AppData) === 'secret', 'the bridge itself still reads');

  // Leaving for an empty document brings the app page straight back; the
  // test goes on in the page that came back.
  sessionStorage.setItem('bg-left', JSON.stringify(T));
  location.href = 'about:blank';
  await new Promise(() => {});
}, { before: async () => {
  const left = sessionStorage.getItem('bg-left');
  if (!left) return false;
  Object.assign(T, JSON.parse(left));
  const s = await hostCall('test.state');
  check(s.mainFrameHeld >= 1 && location.protocol === 'app:', 'the main frame came back to the app from about:blank',
    [s.mainFrameHeld, location.href]);
  const fs = BrelvanoHost.fs;
  await rejects(hostCall('fs.writeFile', { path: 'bad.bin', data: 'not base64!', baseDir: 'AppData' }), 'E_BAD_BASE64',
    'bytes that are not base64 are refused');
  await rejects(hostCall('fs.writeFile', { path: 'bad.bin', data: 'YWJ', baseDir: 'AppData' }), 'E_BAD_BASE64',
    'base64 cut short is refused');
  check(await fs.exists('bad.bin', AppData) === false, 'nothing is written for refused bytes');
  for (const path of ['secret.txt/', 'secret.txt/.', 'folder\\']) {
    await rejects(fs.writeTextFile(path, 'x', AppData), 'E_PATH_INVALID', `writing "${path}" is refused`);
    await rejects(fs.writeFile(path, new Uint8Array([1]), AppData), 'E_PATH_INVALID', `writing bytes to "${path}" is refused`);
    await rejects(fs.readTextFile(path, AppData), 'E_PATH_INVALID', `reading "${path}" is refused`);
  }
  check(await fs.readTextFile('secret.txt', AppData) === 'secret', 'the file behind the refused paths is unchanged');
  check((await fs.readDir('', AppData)).map((e) => e.name).join() === 'secret.txt', 'no other file was made');
  await fs.writeFile('ok.bin', new Uint8Array([0, 255]), AppData);
  check(await fs.exists('ok.bin', AppData), 'real bytes are still written');
  return true;
} });
