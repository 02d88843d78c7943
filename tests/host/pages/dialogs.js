// alert does not hold the page; confirm answers with a promise, true only for OK.
pageTest(async () => {
  const r = alert('رسالة للتجربة');
  check(r === undefined, 'alert returns nothing');
  // Still open after alert returned: the page was not held while it showed.
  const open = await hostCall('test.state');
  check(open.dialogsOpen === 1, 'the message box is open while the page goes on', open.dialogsOpen);
  for (let i = 0; i < 100 && (await hostCall('test.state')).dialogsOpen > 0; i++) await sleep(50);
  const p = confirm('OK?');
  check(p instanceof Promise, 'confirm returns a promise');
  check(await p === true, 'confirm resolves true for OK');
  check(await confirm('Cancel?') === false, 'confirm resolves false for Cancel');
  check(await confirm('Closed?') === false, 'confirm resolves false when the box is closed');
});
