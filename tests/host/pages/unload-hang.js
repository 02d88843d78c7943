// A page that never returns from its pagehide handler: the window still goes.
pageTest(async () => {
  window.addEventListener('pagehide', () => {
    for (;;);
  });
  check(true, 'the page is set to hang while it closes');
});
