// Boot panel: numbered lines while the page loads, so a workshop can tell
// where a start stopped; after 4 s a still-open panel says so.
(function () {
  var panel = document.getElementById('bootPanel');
  var msg = document.getElementById('bootMsg');
  window.__boot = function (line) {
    if (msg && panel && panel.parentNode) msg.innerHTML += '<br>' + line;
  };
  window.__bootDone = function () {
    if (panel && panel.parentNode) panel.parentNode.removeChild(panel);
  };
  window.__boot(window.__L.loaded);
  setTimeout(function () {
    if (panel && panel.parentNode)
      window.__boot('<br><b style="color:#fca5a5">' + window.__L.stuck + '</b><br>' + window.__L.send);
  }, 4000);
})();
