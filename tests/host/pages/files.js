// The file service: the data folder, refused paths, and paths picked in the save dialog.
pageTest(async () => {
  const fs = BrelvanoHost.fs;
  const outside = await hostCall('test.env', { name: 'BV_TEST_OUTSIDE' });
  T.lines.push('appdata ' + (await BrelvanoHost.path.appDataDir()));
  check(await fs.exists('stock.bvstock', AppData) === false, 'a missing file does not exist');
  await fs.mkdir('backups', { recursive: true, baseDir: fs.BaseDirectory.AppData });
  await fs.mkdir('backups', { recursive: true, baseDir: fs.BaseDirectory.AppData });
  await fs.writeTextFile('stock.bvstock', 'BVSTOCK1\nسطر', AppData);
  check(await fs.readTextFile('stock.bvstock', AppData) === 'BVSTOCK1\nسطر', 'text is written and read back as UTF-8');
  await fs.writeTextFile('backups//./b1.bvstock', 'old', AppData);
  const entries = await fs.readDir('', AppData);
  check(entries.map((e) => `${e.name}:${e.isFile ? 'f' : ''}${e.isDirectory ? 'd' : ''}${e.isSymlink ? 'l' : ''}`).join() ===
    'backups:d,outside-link:dl,stock.bvstock:f', 'the folder lists names with file, folder and link flags', entries);
  check((await fs.readDir('backups', AppData)).map((e) => e.name).join() === 'b1.bvstock', 'a normalised path reaches the same file');
  await rejects(fs.readTextFile('nothing.txt', AppData), 'E_NOT_FOUND', 'reading a missing file fails with E_NOT_FOUND');
  await rejects(fs.mkdir('backups', AppData), 'E_EXISTS', 'a plain mkdir of an existing folder fails');
  await rejects(fs.remove('backups', AppData), 'E_NOT_EMPTY', 'a folder with files is not removed');
  await fs.remove('backups/b1.bvstock', AppData);
  check(await fs.exists('backups/b1.bvstock', AppData) === false, 'a removed file is gone');
  for (const [path, code] of [['../escape.txt', 'E_PATH_PARENT'], ['backups/../../escape.txt', 'E_PATH_PARENT'],
    ['/tmp/escape.txt', 'E_PATH_ABSOLUTE'], ['outside-link/secret.txt', 'E_PATH_OUTSIDE']]) {
    await rejects(fs.writeTextFile(path, 'x', AppData), code, `writing ${path} is refused with ${code}`);
    await rejects(fs.readTextFile(path, AppData), code, `reading ${path} is refused with ${code}`);
  }
  await rejects(fs.writeTextFile('loose.txt', 'x'), 'E_SCOPE', 'a relative path without the base folder is refused');
  const report = outside + '/report.csv';
  await rejects(fs.writeTextFile(report, 'a;b'), 'E_SCOPE', 'writing outside the data folder fails before the path is picked');
  const picked = await BrelvanoHost.dialog.save({ defaultPath: 'report.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] });
  check(picked === report, 'the save dialog gives the picked path', picked);
  await fs.writeTextFile(picked, 'a;b');
  check(await fs.readTextFile(picked) === 'a;b', 'the picked path is written and read');
  await rejects(fs.writeTextFile(outside + '/other.csv', 'x'), 'E_SCOPE', 'a path beside the picked one stays refused');
  check(await BrelvanoHost.dialog.save({ defaultPath: 'x.csv' }) === null, 'a cancelled save dialog gives null');
  const sheet = await BrelvanoHost.dialog.save({ defaultPath: 'sheet.xlsx', filters: [{ name: 'XLSX', extensions: ['xlsx'] }] });
  await fs.writeFile(sheet, new Uint8Array([80, 75, 3, 4, 0, 255]));
  await rejects(BrelvanoHost.dialog.save({ filters: 'csv' }), 'E_BAD_PARAMS', 'malformed filters are refused');
  check(await BrelvanoHost.core.invoke('machine_id') === '', 'machine_id gives "" when no id file is there');
});
