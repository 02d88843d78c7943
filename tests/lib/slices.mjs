// Holding a page's sliced job at its turns: every turn between two slices
// waits for the test, so a test can act while the job stands in a known
// phase, then let it go on.

/** From now on each slice is one step, and each turn waits for the test. */
export async function holdTurns(page) {
  await page.evaluate(() => {
    if (!window.__ownTurn) window.__ownTurn = [bvNextSlice, BV_SLICE_MS];
    BV_SLICE_MS = 0;
    window.__turn = null;
    bvNextSlice = () => new Promise((resolve) => { window.__turn = resolve; });
  });
}

/** Turns run freely again, and the waiting one goes on. */
export async function letGo(page) {
  await page.evaluate(() => {
    [bvNextSlice, BV_SLICE_MS] = window.__ownTurn;
    const t = window.__turn;
    window.__turn = null;
    if (t) t();
  });
}

/** Lets the job go on turn by turn until it waits in the phase `phaseOf()` (run in the page) gives. */
export async function runTo(page, phaseOf, phase) {
  for (;;) {
    await page.waitForFunction(() => !!window.__turn);
    if (await page.evaluate(([f, p]) => new Function('return (' + f + ')()')() === p, [phaseOf.toString(), phase])) return;
    await page.evaluate(() => {
      const t = window.__turn;
      window.__turn = null;
      t();
    });
  }
}
