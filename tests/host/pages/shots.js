// Screenshots of the running window in English and in Arabic.
pageTest(async () => {
  const dir = await hostCall('test.env', { name: 'BV_TEST_SHOTS' });
  await waitFor(() => !document.getElementById('bootPanel'), 'the first drawn screen');
  check(await hostCall('test.shot', { path: dir + '/window-en.png' }), 'screenshot in English');
  const button = document.getElementById('langBtn');
  check(!!button, 'the page has its language button');
  if (button) button.click();
  await waitFor(() => document.documentElement.dir === 'rtl', 'the Arabic screen');
  T.lines.push('dir ' + document.documentElement.dir);
  check(await hostCall('test.shot', { path: dir + '/window-ar.png' }), 'screenshot in Arabic');
});
