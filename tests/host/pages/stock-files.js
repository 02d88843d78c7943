// The stock file through the desktop adapter over the host's real files.
pageTest(async () => {
  check(envKind() === 'desktop', 'the page runs as the desktop program');
  const A = stockAdapter();
  check(A.kind === 'desktop', 'the desktop adapter is chosen', A.kind);
  check(await A.read('stock.bvstock') === null, 'first start: no stock file');
  check(JSON.stringify(await A.list('backups')) === '[]', 'first start: no backups folder, an empty list');
  const store = Brelvano.Stock.createStore(A);
  const doc = Brelvano.Stock.createEmpty({ app_version: 'host test' });
  doc.settings.actor_name = 'رخام';
  await store.save(doc);
  check(await BrelvanoHost.fs.exists('backups', AppData) === true, 'the first write made the backups folder');
  await store.save(doc);
  const r = await store.load();
  check(r.ok && r.stock.settings.actor_name === 'رخام', 'the file opens as saved', r.error);
  const names = await store.listBackups();
  check(names.length === 1 && /^stock-\d{8}-\d{6}\.bvstock$/.test(names[0]), 'the second save backed up the first', names);
  await BrelvanoHost.fs.mkdir('backups/old', { recursive: true, baseDir: 'AppData' });
  check(JSON.stringify(await A.list('backups')) === JSON.stringify(names), 'sub-folders are not listed');
  await A.remove('backups/nothing.bvstock');
  check(true, 'removing a missing file resolves');
  await rejects(A.read('backups/old'), 'E_READ', 'a path that cannot be read as a file is E_READ, never missing');
  T.lines.push('appdata ' + (await A.where()));
});
