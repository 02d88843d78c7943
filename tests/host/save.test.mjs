// A save cut off by the host's death: the stock file afterwards is the whole
// old text, never a truncated one, and the next start removes what the
// cut-off write left.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { startDisplay, stopDisplay, newProfile, startHost, runHost, until, report } from './lib.mjs';

before(startDisplay);
after(stopDisplay);

test('a host killed in the middle of a save leaves the whole old stock file, and a restart removes the cut-off write', async () => {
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
  const names = () => readdirSync(profile.dataDir).sort();
  const during = names();
  assert.equal(during.length, 2, during.join(' '));
  assert.match(during[0], /^\.stock\.bvstock\.tmp-\w{6}$/);
  // A second start hands over and leaves the running write alone.
  const second = await runHost({ profile });
  assert.equal(second.code, 0, report(second));
  assert.deepEqual(names(), during);
  run.child.kill('SIGKILL');
  const r = await run.done;
  assert.equal(r.signal, 'SIGKILL', report(r));
  assert.match(r.stdout, /1 passed, 0 failed/, report(r));
  assert.equal(readFileSync(join(profile.dataDir, 'stock.bvstock'), 'utf8'), old);
  assert.deepEqual(names(), during);
  const restart = await runHost({ profile, script: 'save-restart.js', page: '/t/blank.html', env: { BV_TEST_OLD_TEXT: old } });
  assert.equal(restart.code, 0, report(restart));
  assert.match(restart.stdout, /2 passed, 0 failed/, report(restart));
  assert.deepEqual(names(), ['stock.bvstock']);
  assert.equal(readFileSync(join(profile.dataDir, 'stock.bvstock'), 'utf8'), old);
});
