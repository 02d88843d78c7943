/* BV_SW_PURGE */
// The page never registers a service worker; this removes any that an older
// build left behind, with their caches, so the built-in page is what runs.
(function () {
  try {
    if (navigator.serviceWorker && navigator.serviceWorker.getRegistrations)
      navigator.serviceWorker.getRegistrations().then(function (regs) {
        regs.forEach(function (r) { try { r.unregister(); } catch (e) { /* ignore */ } });
      }).catch(function () { /* ignore */ });
  } catch (e) { /* ignore */ }
  try {
    if (window.caches && caches.keys)
      caches.keys().then(function (keys) {
        keys.forEach(function (k) { try { caches.delete(k); } catch (e) { /* ignore */ } });
      }).catch(function () { /* ignore */ });
  } catch (e) { /* ignore */ }
})();
