// The running instance: a refused start hands over and the window comes back.
pageTest(async () => {
  await hostCall('test.log', { line: 'ready' });
  let s;
  await waitFor(async () => (s = await hostCall('test.state')).handovers >= 1, 'a handover');
  check(s.handovers === 1, 'the second start handed over to this instance', s.handovers);
  check(s.window && s.window.visible, 'the window is shown');
});
