// First run: write local storage, and more while the window closes. The
// pagehide handler works for a while before its write, as a page with much
// to save does; the window must stay until that write is done.
pageTest(async () => {
  localStorage.setItem('bvpro_test_runs', String(Number(localStorage.getItem('bvpro_test_runs') || 0) + 1));
  window.addEventListener('pagehide', () => {
    for (const end = performance.now() + 300; performance.now() < end;);
    localStorage.setItem('bvpro_test_closed', 'saved on close');
  });
  check(localStorage.getItem('bvpro_test_runs') === '1', 'local storage starts empty');
});
