// alert does not hold the page; confirm answers with a promise, true only for OK.
// Each box stays open until the page answers it through test.answer.
pageTest(async () => {
  const r = alert('رسالة للتجربة');
  check(r === undefined, 'alert returns nothing');
  // Still open after alert returned: the page was not held while it showed.
  const open = await hostCall('test.state');
  check(open.dialogsOpen === 1, 'the message box is open while the page goes on', open.dialogsOpen);
  await hostCall('test.answer');
  await waitFor(async () => (await hostCall('test.state')).dialogsOpen === 0, 'the answered box closing');
  const p = confirm('OK?');
  check(p instanceof Promise, 'confirm returns a promise');
  await hostCall('test.answer');
  check(await p === true, 'confirm resolves true for OK');
  const cancelled = confirm('Cancel?');
  await hostCall('test.answer');
  check(await cancelled === false, 'confirm resolves false for Cancel');
  const closed = confirm('Closed?');
  await hostCall('test.answer');
  check(await closed === false, 'confirm resolves false when the box is closed');
});
