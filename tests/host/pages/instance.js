// The running instance: a refused start hands over and the window comes back.
pageTest(async () => {
  await hostCall('test.log', { line: 'ready' });
  let s = await hostCall('test.state');
  for (let i = 0; i < 200 && s.handovers < 1; i++) {
    await sleep(50);
    s = await hostCall('test.state');
  }
  check(s.handovers === 1, 'the second start handed over to this instance', s.handovers);
  check(s.window && s.window.visible, 'the window is shown');
});
