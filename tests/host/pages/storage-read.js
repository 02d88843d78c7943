// Second run: what the first wrote is there.
pageTest(async () => {
  check(localStorage.getItem('bvpro_test_runs') === '1', 'local storage survives a restart');
  check(localStorage.getItem('bvpro_test_closed') === 'saved on close', 'the save made while the window closed is kept');
});
