// The one window: title, size when restored, centred, minimum size.
pageTest(async () => {
  const s = (await hostCall('test.state')).window;
  check(s.title === 'Brelvano Pro', 'the window is titled Brelvano Pro', s.title);
  check(s.width === 1280 && s.height === 860, 'its restored size is 1280 x 860', [s.width, s.height]);
  check(s.x === (s.screenWidth - 1280) / 2 && s.y === (s.screenHeight - 860) / 2, 'it is centred on its monitor', [s.x, s.y]);
  check(s.startsMaximised === true, 'it asks to start maximised');
  check(s.viewTakesDrops === false, 'files dropped on the window never reach the page');
  const page = [innerWidth, innerHeight];
  const small = await shrinkWindow(s);
  check(small.width === 380 && small.height === 560, 'it cannot be made smaller than 380 x 560', [small.width, small.height]);
  await waitFor(() => innerWidth !== page[0] || innerHeight !== page[1], 'the page taking its new size');
  check(innerWidth === 380 && innerHeight === 560, 'the page then measures 380 x 560', [innerWidth, innerHeight]);
});
