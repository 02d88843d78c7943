// The host started again after it was killed mid-save: the cut-off write's
// temporary file is gone before the page looks, and the old file is whole.
pageTest(async () => {
  const fs = BrelvanoHost.fs;
  const names = (await fs.readDir('', AppData)).map((e) => e.name);
  check(names.length === 1 && names[0] === 'stock.bvstock', 'the page finds only the stock file', names);
  const old = await hostCall('test.env', { name: 'BV_TEST_OLD_TEXT' });
  check(await fs.readTextFile('stock.bvstock', AppData) === old, 'the old stock file is whole');
});
