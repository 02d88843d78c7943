// Runs the desktop host's test build under one private X server, each run
// with its own application id and folders so runs never meet each other or
// a real installation.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, chmodSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
const BUILD = process.env.BV_BUILD || join(HERE, '../../build');
export const HOST = join(BUILD, 'host/brelvano-pro-test');
export const RELEASE = join(BUILD, 'host/brelvano-pro');
const HARNESS = readFileSync(join(HERE, 'pages/harness.js'), 'utf8');

let xvfb = null;
let bus = null;
let display = '';
let busAddress = '';
const scratch = mkdtempSync(join(tmpdir(), 'bv-host-test-'));

/** Reads the first line a child writes to stdout. */
function firstLine(child) {
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      const nl = text.indexOf('\n');
      if (nl >= 0) resolve(text.slice(0, nl).trim());
    });
    child.on('exit', (code) => reject(new Error(`${child.spawnargs[0]} ended with ${code}`)));
  });
}

/** One X server (1920 × 1080 unless `screen` says, no window manager) and one
 *  session bus. Without -noreset the server resets when its last client leaves
 *  and refuses the next start for a moment. */
export async function startDisplay(screen) {
  // A test hook hands its context in; only a size text names a screen.
  const size = typeof screen === 'string' ? screen : '1920x1080';
  xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', size + 'x24', '-nolisten', 'tcp', '-noreset'], { stdio: ['ignore', 'pipe', 'ignore'] });
  display = ':' + (await firstLine(xvfb));
  bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  busAddress = await firstLine(bus);
}

const live = new Set();

export function stopDisplay() {
  for (const p of live) p.kill('SIGKILL');
  for (const p of [bus, xvfb]) if (p) p.kill();
  // The engine's helper processes may still be writing their caches.
  try {
    rmSync(scratch, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch (e) {
    console.error(`left ${scratch}: ${e.message}`);
  }
}

let runs = 0;
/** A fresh set of folders and an application id of its own. */
export function newProfile() {
  const dir = join(scratch, 'p' + ++runs);
  const runtime = join(dir, 'run');
  mkdirSync(runtime, { recursive: true });
  chmodSync(runtime, 0o700);
  const appId = `pro.brelvano.test.run${process.pid}x${runs}`;
  return {
    dir,
    appId,
    dataDir: join(dir, 'data', appId),
    env: {
      XDG_DATA_HOME: join(dir, 'data'),
      XDG_CACHE_HOME: join(dir, 'cache'),
      XDG_CONFIG_HOME: join(dir, 'config'),
      XDG_RUNTIME_DIR: runtime,
      BV_TEST_APP_ID: appId,
    },
  };
}

/**
 * A fresh profile whose host sees only the DejaVu fonts of a default Debian
 * desktop (no emoji or Arabic font of the system), with a folder for the
 * page's screenshots. @returns {{profile: object, shots: string, env: object}}
 */
export function dejavuProfile() {
  const profile = newProfile();
  const shots = join(profile.dir, 'shots');
  mkdirSync(shots, { recursive: true });
  const fonts = join(profile.dir, 'fonts.conf');
  writeFileSync(fonts, '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>' +
    '<dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>' + join(profile.dir, 'fc-cache') + '</cachedir></fontconfig>');
  return { profile, shots, env: { BV_TEST_SHOTS: shots, FONTCONFIG_FILE: fonts } };
}

/** Longest a page's test script may run in the host: a guard for a stuck
 *  run, generous because a busy machine starts WebKit slowly. */
const PAGE_LIMIT_S = 90;

/**
 * Starts the host. `script` names a file in pages/ run in the page (with the
 * harness before it); `page` is the start path. Resolves when it ends with
 * {code, signal, stdout, stderr, passed, failed}; `child` is the process.
 */
export function startHost({ profile, script, page, env = {}, binary = HOST, args = [], bus: useBus = true }) {
  const argv = [...args];
  if (script) {
    const file = join(profile.dir, script);
    // Wrapped so that the test's names never clash with the page's globals.
    writeFileSync(file, '(() => {\n' + HARNESS + '\n' + readFileSync(join(HERE, 'pages', script), 'utf8') + '\n})();\n');
    argv.push('--test', file, '--timeout', String(PAGE_LIMIT_S));
  }
  if (page) argv.push('--page', page);
  const child = spawn(binary, argv, {
    env: {
      PATH: process.env.PATH,
      HOME: profile.dir,
      DISPLAY: display,
      DBUS_SESSION_BUS_ADDRESS: useBus ? busAddress : 'unix:path=' + join(profile.dir, 'no-bus'),
      NO_AT_BRIDGE: '1',
      GDK_BACKEND: 'x11',
      ...profile.env,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  live.add(child);
  // A run that hangs fails its test instead of holding the whole suite.
  const limit = setTimeout(() => child.kill('SIGKILL'), (PAGE_LIMIT_S + 30) * 1000);
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => (stdout += d));
  child.stderr.on('data', (d) => (stderr += d));
  const done = new Promise((resolve) => {
    child.on('exit', (code, signal) => {
      clearTimeout(limit);
      live.delete(child);
      const m = /(\d+) passed, (\d+) failed/.exec(stdout);
      resolve({ code, signal, stdout, stderr, passed: m ? +m[1] : 0, failed: m ? +m[2] : 0 });
    });
  });
  return { child, done, output: () => stdout };
}

/** Runs the host to its end. */
export function runHost(opts) {
  return startHost(opts).done;
}

/** Waits until `test()` is true, checking every 50 ms. */
export async function until(test, ms = 60000) {
  const end = Date.now() + ms;
  while (!test()) {
    if (Date.now() > end) throw new Error('timed out waiting');
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** Titles of the top-level windows on the display. */
export async function windowTitles() {
  const child = spawn('xwininfo', ['-root', '-children'], { env: { ...process.env, DISPLAY: display } });
  let text = '';
  child.stdout.on('data', (d) => (text += d));
  await new Promise((r) => child.on('exit', r));
  return [...text.matchAll(/0x[0-9a-f]+ "([^"]*)"/g)].map((m) => m[1]);
}

/** The lines of a host run for a failed assertion's message. */
export function report(r) {
  return `exit ${r.code}${r.signal ? ' ' + r.signal : ''}\n${r.stdout}\n${r.stderr}`;
}
