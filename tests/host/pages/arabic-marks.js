// Sheets of Arabic letters drawn bare and with a mark, one screenshot a
// sheet; the node side reads them.
pageTest(async () => {
  const dir = await hostCall('test.env', { name: 'BV_TEST_SHOTS' });
  await waitFor(() => !document.getElementById('bootPanel'), 'the first drawn screen');
  const sheets = JSON.parse(await hostCall('test.env', { name: 'BV_TEST_SHEETS' }));
  const fonts = await Promise.all([400, 700].map((w) => document.fonts.load(w + ' 96px "IBM Plex Sans Arabic"', 'أ')));
  check(fonts.every((f) => f.length > 0), 'the Arabic face is loaded in both weights');
  for (const [i, html] of sheets.entries()) {
    document.getElementById('markSheet')?.remove();
    document.body.insertAdjacentHTML('beforeend', html);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    check(await hostCall('test.shot', { path: dir + '/marks' + i + '.png' }), 'sheet ' + i);
  }
});
