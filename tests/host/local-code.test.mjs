// The manager code of an office computer in the release build (no account
// server): set at the first start, still there after a restart, taken by a
// protected action in the window's code box, then removed; neither the code
// nor its digest ever reaches the stock file, its backups or the output.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync, readdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDisplay, stopDisplay, newProfile, runHost, report } from './lib.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '../..');
const PREFIX = JSON.parse(readFileSync(join(ROOT, 'tools/build-config.json'), 'utf8')).hideCodePrefix;

before(startDisplay);
after(stopDisplay);

test('the manager code set on the office computer survives a restart, guards a deletion, is removed, and is written into no file', async () => {
  const profile = newProfile();
  for (const script of ['local-code-set.js', 'local-code-again.js']) {
    const r = await runHost({ profile, script });
    assert.equal(r.failed, 0, report(r));
    assert.ok(r.passed > 0, report(r));
    assert.equal(r.code, 0, report(r));
    for (const secret of ['482913', createHash('sha256').update(PREFIX + '482913').digest('hex')]) {
      assert.ok(!(r.stdout + r.stderr).includes(secret), script + ': the output holds no code');
    }
  }
  const files = ['stock.bvstock', ...readdirSync(join(profile.dataDir, 'backups')).map((n) => join('backups', n))];
  assert.ok(files.length > 1, files.join(' '));
  const digest = createHash('sha256').update(PREFIX + '482913').digest('hex');
  for (const f of files) {
    const text = readFileSync(join(profile.dataDir, f), 'utf8');
    assert.ok(!text.includes(digest) && !text.includes('482913'), f);
  }
});
