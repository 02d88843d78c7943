// A long pieces table in the desktop window (WebKitGTK rounds row heights
// its own way): scrolled far down the rows on view are drawn, in order, and
// a key crosses the window's edge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDisplay, stopDisplay, newProfile, runHost, report } from './lib.mjs';

before(startDisplay);
after(stopDisplay);

test('a long pieces table draws the rows on view far down, and keys cross its edge', async () => {
  const r = await runHost({ profile: newProfile(), script: 'pieces-window.js' });
  assert.equal(r.failed, 0, report(r));
  assert.ok(r.passed > 0 && r.code === 0, report(r));
});
