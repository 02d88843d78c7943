// The window on a 1366 x 768 screen: 1280 wide as configured, as high as the screen.
pageTest(async () => {
  const s = (await hostCall('test.state')).window;
  check(s.screenWidth === 1366 && s.screenHeight === 768, 'the screen is 1366 x 768', [s.screenWidth, s.screenHeight]);
  check(s.width === 1280 && s.height === 768, 'the window opens at 1280 x 768', [s.width, s.height]);
  check(s.x === 43 && s.y === 0, 'it is centred, its bottom on the screen', [s.x, s.y]);
  const small = await shrinkWindow(s);
  check(small.width === 380 && small.height === 560, 'it still cannot be made smaller than 380 x 560', [small.width, small.height]);
});
