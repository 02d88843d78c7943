// An uncaught error in the window: the box names the function and page
// file it was thrown from, and the test reads the box's text out.
pageTest(async () => {
  // The page's own function is the timer's: an error thrown in a test
  // script's own callback reaches the page only as "Script error."
  setTimeout(calcPieceDefs, 0, 5);
  await waitFor(() => document.getElementById('errBar'), 'the error box');
  const text = document.getElementById('errBar').textContent;
  check(/vp\.map is not a function/.test(text), 'the message names the source\'s variable', text);
  check(text.includes('\ncalcPieceDefs · src/run/run.js\n'), 'the box names the function and its file', text);
  T.lines.push('box ' + JSON.stringify(text));
});
