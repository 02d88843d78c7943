// The real page under its content policy, and the built-in files.
const hex = (buf) => [...new Uint8Array(buf)].map((b) => b.toString(16).padStart(2, '0')).join('');

pageTest(async () => {
  check(location.href === 'app://main/index.html', 'the window starts on app://main/index.html', location.href);
  check(window.isSecureContext === true, 'the page is a secure context');
  const abc = await crypto.subtle.digest('SHA-256', new TextEncoder().encode('abc'));
  // FIPS 180-4 example: SHA-256("abc").
  check(hex(abc) === 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad', 'crypto.subtle computes SHA-256');
  check(typeof window.APP_VERSION === 'string' && typeof window.BUILD_STAMP === 'string', 'the version script ran');
  T.lines.push('version ' + window.APP_VERSION);
  const doc = await fetch('/index.html');
  T.lines.push('policy ' + doc.headers.get('content-security-policy'));
  const alone = await fetch('/brelvano-standalone.html');
  T.lines.push('standalone-policy ' + alone.headers.get('content-security-policy'));
  const types = {
    '/index.html': 'text/html', '/sw.js': 'text/javascript', '/manifest.webmanifest': 'application/manifest+json',
    '/favicon.ico': 'image/x-icon', '/icon-192.png': 'image/png', '/icon-512.png': 'image/png',
    '/icon-maskable-512.png': 'image/png', '/apple-touch-icon.png': 'image/png', '/brelvano-standalone.html': 'text/html',
  };
  for (const [path, type] of Object.entries(types)) {
    const r = await fetch(path);
    check(r.ok && (r.headers.get('content-type') || '').startsWith(type), `${path} is served as ${type}`, r.headers.get('content-type'));
  }
  for (const [path, size] of [['/icon-192.png', 192], ['/icon-512.png', 512], ['/icon-maskable-512.png', 512], ['/apple-touch-icon.png', 180]]) {
    const img = await createImageBitmap(await (await fetch(path)).blob());
    check(img.width === size && img.height === size, `${path} is ${size} x ${size}`, [img.width, img.height]);
  }
  const ico = new Uint8Array(await (await fetch('/favicon.ico')).arrayBuffer());
  check(ico[2] === 1 && ico[4] === 3 && [ico[6], ico[22], ico[38]].join() === '16,32,48', 'favicon.ico holds 16, 32 and 48 pixel images', [...ico.slice(0, 8)]);
  const manifest = await (await fetch('/manifest.webmanifest')).json();
  check(Object.keys(manifest).join() === 'name,short_name,description,lang,dir,start_url,scope,display,orientation,background_color,theme_color,icons',
    'the manifest fields come in their order', Object.keys(manifest));
  const sw = await (await fetch('/sw.js')).text();
  T.lines.push('sw ' + /const V = '([^']*)'/.exec(sw)[1]);
  check(!/addEventListener\('fetch'/.test(sw), 'the service worker has no fetch handler');
  let missing = 'served';
  try { await fetch('/nothing.html'); } catch (e) { missing = 'refused'; }
  check(missing === 'refused', 'a path outside the table is an error, not a blank page');
  T.lines.push('machine ' + (await BrelvanoHost.core.invoke('machine_id')));
  await rejects(BrelvanoHost.core.invoke('reg_query'), 'E_UNKNOWN_COMMAND', 'no native command but machine_id exists');
  const raw = window.webkit.messageHandlers.host;
  for (const [sent, id] of [['{"id":9}', 9], ['not json', null], [5, null]]) {
    const answer = JSON.parse(await raw.postMessage(sent));
    check(answer.id === id && answer.ok === false && answer.error.code === 'E_BAD_ENVELOPE',
      `a malformed request ${JSON.stringify(sent)} gets one coded answer`, answer);
  }
  await rejects(hostCall('fs.copyFile', { from: 'a', to: 'b' }), 'E_UNKNOWN_METHOD', 'no file operation outside the list exists');
});
