// A save that the host is killed in the middle of: the test build stops the
// write of the stock file halfway (BV_TEST_WRITE_STALL) until it is killed.
pageTest(async () => {
  const fs = BrelvanoHost.fs;
  const old = await hostCall('test.env', { name: 'BV_TEST_OLD_TEXT' });
  check(await fs.readTextFile('stock.bvstock', AppData) === old, 'the old stock file is there before the save');
  // Never answered: the host is killed inside this write.
  fs.writeTextFile('stock.bvstock', 'N'.repeat(300000), AppData);
}, { stayOpen: true });
