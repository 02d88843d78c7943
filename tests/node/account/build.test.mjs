// The page build's account server settings: a release build talks https or
// to no server; plain http is taken only for a loopback test build.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, CORE_JS } from '../../lib/page-core.mjs';

const KEY = 'q'.repeat(341) + 'Q';

function build(extra) {
  const out = mkdtempSync(join(tmpdir(), 'bv-build-srv-'));
  const r = spawnSync(process.execPath, ['tools/build-page.mjs', '--core', CORE_JS, '--out', out, ...extra], { cwd: ROOT, encoding: 'utf8' });
  const html = r.status === 0 ? readFileSync(join(out, 'index.html'), 'utf8') : '';
  rmSync(out, { recursive: true, force: true });
  return { status: r.status, err: r.stderr, html };
}

test('a test build carries the stand-in address and key; release rules refuse plain http elsewhere and a broken key', () => {
  const ok = build(['--server', 'http://127.0.0.1:8123/api.php', '--server-key', KEY]);
  assert.equal(ok.status, 0, ok.err);
  assert.ok(ok.html.includes('const BV_SERVER="http://127.0.0.1:8123/api.php";'));
  assert.ok(ok.html.includes(`const BV_SERVER_KEY="${KEY}";`));
  assert.match(ok.html, /const BV_HW_SALT="[!-~]{12}";/);
  assert.match(ok.html, /const BV_HIDE_PREFIX="[!-~]{14}";/);
  assert.equal(build(['--server', 'https://account.example/api.php', '--server-key', KEY]).status, 0);
  const refused = [
    [['--server', 'http://account.example/api.php', '--server-key', KEY], /must be https or http on loopback/],
    [['--server', 'http://127.0.0.1.example/api.php', '--server-key', KEY], /must be https/],
    [['--server', 'https://account.example/api.php', '--server-key', KEY.slice(1)], /342 base64url/],
    [['--server', 'https://account.example/api.php', '--server-key', KEY.slice(1) + '+'], /342 base64url/],
    [['--server', 'account.example', '--server-key', KEY], /is not an address/],
  ];
  for (const [args, why] of refused) {
    const r = build(args);
    assert.equal(r.status, 1, args.join(' '));
    assert.match(r.err, why);
  }
  // The release build of this checkout has no server and so sends nothing.
  assert.ok(build([]).html.includes('const BV_SERVER="";'));
});
