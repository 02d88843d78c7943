// Each print of the window, one after another, written to its PDF: the
// schedule and the day board of a small shop, then labels on A4 and on the
// thermal roll. BV_TEST_PRINTS lists them in order.
pageTest(async () => {
  await waitFor(() => !document.getElementById('bootPanel'), 'the first drawn screen');
  const M = window.Brelvano.Orders;
  const doc = M.createEmpty({ app_version: 't' });
  M.addItem(doc, 'stages', { name_ar: 'قص', name_en: 'Cutting', capacity_hours: 8, load: 'cut' });
  M.addItem(doc, 'stages', { name_ar: 'تشطيب', name_en: 'Finishing' });
  const o = M.createOrder(doc, { customer: 'Hala Haddad', m2: 12, material_name: 'Carrara', thickness: 2 });
  M.setStageDay(doc, o.ref, 'STG-01', '2026-12-15');
  ORD.store = M.createStore(M.memoryAdapter());
  Object.assign(ORD, { status: 'ok', data: doc, view: 'sheet', adv: true, week: '2026-12-15', day: '2026-12-15', line: '' });
  const labels = ['BG-L0001', 'BG-L0002', 'BG-L0003'].map((code) => ({ code, lines: ['Black Galaxy · 2 cm', '310 × 170'] }));
  const prints = JSON.parse(await hostCall('test.env', { name: 'BV_TEST_PRINTS' }));
  for (const [i, what] of prints.entries()) {
    if (what.startsWith('labels:')) lbPrint(labels, what.slice(7));
    else ordPrint(what);
    await waitFor(async () => (await hostCall('test.state')).printed > i, 'print ' + what + ' written');
    // The next sheet waits until this one is taken away.
    await waitFor(() => !document.getElementById('qprint'), 'the sheet of ' + what + ' gone');
    check(true, what + ' printed');
  }
});
