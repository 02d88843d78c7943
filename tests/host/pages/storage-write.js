// First run: write local storage, and more while the window closes.
pageTest(async () => {
  localStorage.setItem('bvpro_test_runs', String(Number(localStorage.getItem('bvpro_test_runs') || 0) + 1));
  window.addEventListener('pagehide', () => localStorage.setItem('bvpro_test_closed', 'saved on close'));
  check(localStorage.getItem('bvpro_test_runs') === '1', 'local storage starts empty');
});
