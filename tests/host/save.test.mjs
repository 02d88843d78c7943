// A save cut off by the host's death: the stock file afterwards is the whole
// old text, never a truncated one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { startDisplay, stopDisplay, newProfile, startHost, until, report } from './lib.mjs';

before(startDisplay);
after(stopDisplay);

test('a host killed in the middle of a save leaves the whole old stock file', async () => {
  const profile = newProfile();
  const old = 'BVSTOCK1\n' + 'o'.repeat(50000) + '\nآخر سطر';
  mkdirSync(profile.dataDir, { recursive: true });
  writeFileSync(join(profile.dataDir, 'stock.bvstock'), old);
  const run = startHost({
    profile, script: 'save-stall.js', page: '/t/blank.html',
    env: { BV_TEST_WRITE_STALL: 'stock.bvstock', BV_TEST_OLD_TEXT: old },
  });
  await until(() => run.output().includes('write-stalled stock.bvstock')).catch(async (e) => {
    run.child.kill('SIGKILL');
    throw new Error(e.message + '\n' + report(await run.done));
  });
  run.child.kill('SIGKILL');
  const r = await run.done;
  assert.equal(r.signal, 'SIGKILL', report(r));
  assert.match(r.stdout, /1 passed, 0 failed/, report(r));
  assert.equal(readFileSync(join(profile.dataDir, 'stock.bvstock'), 'utf8'), old);
  // What the cut-off save leaves is a hidden temporary file, never a backup-like name.
  for (const name of readdirSync(profile.dataDir)) assert.match(name, /^(stock\.bvstock|\.stock\.bvstock\.tmp-\w{6})$/);
});
