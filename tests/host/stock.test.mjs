// The stock file on the desktop: the storage adapter over the test build's
// real file service, under Xvfb.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { startDisplay, stopDisplay, newProfile, runHost, report } from './lib.mjs';

before(startDisplay);
after(stopDisplay);

test('first start, save and reopen of the stock file in the application data folder', async () => {
  const profile = newProfile();
  const r = await runHost({ profile, script: 'stock-files.js' });
  assert.equal(r.failed, 0, report(r));
  assert.ok(r.passed > 0, report(r));
  assert.equal(r.code, 0, report(r));
  assert.match(r.stdout, new RegExp('appdata ' + profile.dataDir.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
  assert.match(readFileSync(join(profile.dataDir, 'stock.bvstock'), 'utf8'), /^BVSTOCK/);
  assert.equal(readdirSync(join(profile.dataDir, 'backups')).filter((n) => n.endsWith('.bvstock')).length, 1);
});

test('a chosen file is read whole and in order, as both imports take it', async () => {
  const r = await runHost({ profile: newProfile(), script: 'file-bytes.js' });
  assert.equal(r.failed, 0, report(r));
  assert.equal(r.passed, 2, report(r));
  assert.equal(r.code, 0, report(r));
});
