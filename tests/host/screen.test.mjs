// The window on a laptop screen smaller than its configured size, under an
// Xvfb of 1366 × 768 (no window manager, so no panels: the work area is the screen).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDisplay, stopDisplay, newProfile, runHost, report } from './lib.mjs';

before(() => startDisplay('1366x768'));
after(stopDisplay);

test('on a 1366 x 768 screen the window opens fitted to it, centred, its minimum kept', async () => {
  const r = await runHost({ profile: newProfile(), script: 'window-laptop.js', page: '/t/blank.html' });
  assert.equal(r.failed, 0, report(r));
  assert.ok(r.passed > 0, report(r));
  assert.equal(r.code, 0, report(r));
});
