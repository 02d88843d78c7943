// An uncaught error in the window: the box names the function and page
// file it was thrown from, and the test reads the box's text out. Then one
// thrown in a function another one called, whose line WebKit's error event
// gives as the caller's.
pageTest(async () => {
  const boxAfter = async (cause) => {
    const old = document.getElementById('errBar');
    if (old) old.remove();
    cause();
    await waitFor(() => document.getElementById('errBar'), 'the error box');
    return document.getElementById('errBar').textContent;
  };
  // The page's own function is the timer's: an error thrown in a test
  // script's own callback reaches the page only as "Script error."
  const text = await boxAfter(() => setTimeout(calcPieceDefs, 0, 5));
  check(/vp\.map is not a function/.test(text), 'the message names the source\'s variable', text);
  check(text.includes('\ncalcPieceDefs · src/run/run.js\n'), 'the box names the function and its file', text);
  check(text.includes('\n' + APP_VERSION + ' · ' + BUILD_ID + '\n'), 'the box names the version and the document', text);
  T.lines.push('box ' + JSON.stringify(text));
  // The pieces screen's markup asks for the valid rows, which cannot be read from a number.
  S.pieces = 5;
  const inner = await boxAfter(() => setTimeout(renderPieces, 0));
  check(inner.includes('\nallValid · src/app/state.js\n'), 'the box names the function that threw', inner);
  T.lines.push('inner ' + JSON.stringify(inner));
});
