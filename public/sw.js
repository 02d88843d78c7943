// Clears out caching workers of older versions: it never serves anything
// itself, wipes every cache, removes its own registration and reloads each
// open window once so the window shows the current page.
const V = '@@SW_VERSION@@';

self.addEventListener('install', () => {
  self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    try { await self.clients.claim(); } catch (e) { /* go on: the next step still helps */ }
    try {
      const names = await caches.keys();
      await Promise.all(names.map((n) => caches.delete(n)));
    } catch (e) { /* go on */ }
    try { await self.registration.unregister(); } catch (e) { /* go on */ }
    try {
      const wins = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
      await Promise.all(wins.map((w) => w.navigate(w.url).catch(() => null)));
    } catch (e) { /* nothing left to do */ }
  })());
});
