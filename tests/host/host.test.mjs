// The desktop host's window and page, through its test build under Xvfb.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, symlinkSync, existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDisplay, stopDisplay, newProfile, runHost, startHost, until, windowTitles, report, RELEASE } from './lib.mjs';
import { policyFor } from '../../tools/csp.mjs';
import { traceText } from '../../tools/trace-error.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '../..');
const BUILD = process.env.BV_BUILD || join(ROOT, 'build');
const cfg = JSON.parse(readFileSync(join(ROOT, 'tools/build-config.json'), 'utf8'));
const lineOf = (r, key) => (r.stdout.split('\n').find((l) => l.startsWith(key + ' ')) || '').slice(key.length + 1);
const passes = (r) => {
  assert.equal(r.failed, 0, report(r));
  assert.ok(r.passed > 0, report(r));
  assert.equal(r.code, 0, report(r));
};

before(startDisplay);
after(stopDisplay);

test('the window is titled, sized, centred and has its minimum size', async () => {
  passes(await runHost({ profile: newProfile(), script: 'window.js', page: '/t/blank.html' }));
});

test('the page runs on app://main as a secure context under its content policy, with every built-in file', async () => {
  const r = await runHost({ profile: newProfile(), script: 'index.js' });
  passes(r);
  assert.equal(lineOf(r, 'version'), cfg.appVersion);
  const digests = (name) => readFileSync(join(BUILD, 'page', name + '.digests'), 'utf8').split('\n').filter(Boolean);
  assert.equal(lineOf(r, 'policy'), policyFor(digests('index.html'), { server: cfg.server }));
  assert.equal(lineOf(r, 'standalone-policy'), policyFor(digests('brelvano-standalone.html'), { server: cfg.server }));
  assert.equal(lineOf(r, 'sw'), `${cfg.appVersion}-${cfg.buildStamp.slice(0, 10)}`);
  assert.equal(lineOf(r, 'machine'), readFileSync('/etc/machine-id', 'utf8').trim());
  // The engine logs every refused script; the page's own five are all allowed.
  assert.doesNotMatch(r.stdout + r.stderr, /Refused to execute/);
});

test('an error in the window names its function and file, and the trace of its box leads to the line that threw', async () => {
  const r = await runHost({ profile: newProfile(), script: 'error-box.js' });
  passes(r);
  const trace = (key) => {
    const box = JSON.parse(lineOf(r, key));
    const { lines, note } = traceText(join(BUILD, 'page'), '', box);
    assert.equal(note, '', box);
    return lines[0];
  };
  assert.match(trace('box'), /^src\/run\/run\.js:\d+:\d+ {2}in calcPieceDefs\n\s+return vp\.map\(/);
  // Thrown in a called function: the box's line is the throw's, not the call's.
  const line = readFileSync(join(ROOT, 'src/app/state.js'), 'utf8').split('\n').findIndex((l) => l.startsWith('function allValid(')) + 2;
  assert.match(trace('inner'), new RegExp(`^src/app/state\\.js:${line}:\\d+ {2}in allValid\\n`));
});

test('a script changed by one byte does not run while the others and run-time styles do', async () => {
  const r = await runHost({ profile: newProfile(), script: 'tamper.js', page: '/t/tamper.html' });
  passes(r);
  assert.equal((r.stdout + r.stderr).match(/Refused to execute a script because its hash/g).length, 1, report(r));
});

test('files stay in the data folder unless a path was picked in the save dialog', async () => {
  const profile = newProfile();
  const outside = join(profile.dir, 'outside');
  mkdirSync(outside, { recursive: true });
  writeFileSync(join(outside, 'secret.txt'), 'secret');
  mkdirSync(profile.dataDir, { recursive: true });
  symlinkSync(outside, join(profile.dataDir, 'outside-link'));
  const r = await runHost({
    profile, script: 'files.js', page: '/t/blank.html',
    env: {
      BV_TEST_OUTSIDE: outside,
      BV_TEST_SAVE_ANSWER: `${outside}/report.csv|cancel|${outside}/sheet.xlsx`,
      BV_TEST_SAVE_DELAY_MS: '100',
      BV_TEST_MACHINE_ID_FILES: join(profile.dir, 'no-machine-id'),
    },
  });
  passes(r);
  assert.equal(lineOf(r, 'appdata'), profile.dataDir);
  assert.equal(readFileSync(join(outside, 'report.csv'), 'utf8'), 'a;b');
  assert.deepEqual([...readFileSync(join(outside, 'sheet.xlsx'))], [80, 75, 3, 4, 0, 255]);
  assert.equal(readFileSync(join(outside, 'secret.txt'), 'utf8'), 'secret');
  assert.ok(!existsSync(join(profile.dir, 'escape.txt')) && !existsSync('/tmp/escape.txt'));
});

test('the bridge answers only the top frame, the window stays on the app, bad bytes and paths write nothing', async () => {
  const profile = newProfile();
  passes(await runHost({ profile, script: 'bridge-guard.js', page: '/t/blank.html' }));
  assert.deepEqual([...readFileSync(join(profile.dataDir, 'ok.bin'))], [0, 255]);
  assert.ok(!existsSync(join(profile.dataDir, 'bad.bin')));
});

test('alert does not hold the page and confirm resolves true only for OK', async () => {
  passes(await runHost({
    profile: newProfile(), script: 'dialogs.js', page: '/t/blank.html',
    env: { BV_TEST_MESSAGE_ANSWER: 'ok|ok|cancel|close', BV_TEST_MESSAGE_DELAY_MS: 'asked' },
  }));
});

test('outside links open only through the opener, and the window never leaves the app', async () => {
  const profile = newProfile();
  const log = join(profile.dir, 'opened.txt');
  passes(await runHost({ profile, script: 'links.js', page: '/t/blank.html', env: { BV_TEST_OPEN_LOG: log } }));
  assert.deepEqual(readFileSync(log, 'utf8').trim().split('\n'),
    ['https://brelvano.example/help', 'https://wa.me/123', 'https://brelvano.example/nested', 'https://brelvano.example/update']);
});

test('local storage survives a restart, including what the page saved while closing', async () => {
  const profile = newProfile();
  passes(await runHost({ profile, script: 'storage-write.js', page: '/t/blank.html' }));
  passes(await runHost({ profile, script: 'storage-read.js', page: '/t/blank.html' }));
});

test('a saved Arabic project starts the window in Arabic, its texts and the core unpacked by the engine', async () => {
  const profile = newProfile();
  passes(await runHost({ profile, script: 'arabic-start.js' }));
  const r = await runHost({ profile, script: 'arabic-start.js' });
  passes(r);
  assert.equal(lineOf(r, 'start'), 'ar');
});

test('a page that hangs while closing still lets the window go', async () => {
  passes(await runHost({ profile: newProfile(), script: 'unload-hang.js', page: '/t/blank.html' }));
});

for (const [name, bus] of [['on the session bus', true], ['through the socket when there is no bus', false]]) {
  test(`a second start hands over and exits 0 without a window (${name})`, async () => {
    const profile = newProfile();
    const first = startHost({ profile, script: 'instance.js', page: '/t/blank.html', bus });
    await until(() => first.output().includes('ready'));
    const ours = async () => (await windowTitles()).filter((t) => t === 'Brelvano Pro').length;
    const before = await ours();
    const second = await runHost({ profile, bus, args: ['--some', 'argument'] });
    assert.equal(second.code, 0, report(second));
    assert.equal(second.stdout.includes('passed'), false);
    assert.ok(await ours() <= before, 'no second window');
    passes(await first.done);
  });
}

test('a second start while the first is still starting exits 0, and the first window still comes', async () => {
  const profile = newProfile();
  // The first makes its window only when the test lets it, after the second ended.
  const first = startHost({ profile, script: 'instance.js', page: '/t/blank.html', env: { BV_TEST_WINDOW_HOLD: '1' } });
  await until(() => first.output().includes('starting')).catch(async (e) => {
    first.child.kill();
    throw new Error(e.message + '\n' + report(await first.done));
  });
  const second = await runHost({ profile });
  assert.equal(second.code, 0, report(second));
  assert.equal(first.output().includes('ready'), false, 'the second start ended before the first window existed');
  first.child.kill('SIGUSR1');
  passes(await first.done);
});

test('start-up failures: no display aborts with the message, a bad identifier ends with 101', async () => {
  const noDisplay = await runHost({ profile: newProfile(), binary: RELEASE, env: { DISPLAY: '' } });
  assert.equal(noDisplay.signal, 'SIGABRT', report(noDisplay));
  assert.match(noDisplay.stderr, /^تعذّر تشغيل التطبيق: /m);
  const badId = await runHost({ profile: newProfile(), env: { BV_TEST_APP_ID: 'not an id' } });
  assert.equal(badId.code, 101, report(badId));
  assert.equal(badId.stderr.trim().split('\n').length, 1, report(badId));
});

test('screenshots of the window in English and Arabic', async () => {
  const dir = join(BUILD, 'host-shots');
  mkdirSync(dir, { recursive: true });
  const r = await runHost({ profile: newProfile(), script: 'shots.js', env: { BV_TEST_SHOTS: dir } });
  passes(r);
  assert.equal(lineOf(r, 'dir'), 'rtl');
});
