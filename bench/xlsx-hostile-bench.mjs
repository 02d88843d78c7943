// Hostile workbooks against the reader (bench/xlsx-hostile-books.mjs), this
// build paired with another measured in the same run:
//   natively: one whole read (`bv-call xlsxOpen {whole}`), the wall and the
//     CPU time (user and system) of the process, best of the runs;
//   in the built standalone page (headless Chromium) through
//     `Xlsx.readAsync`, the road of both imports: the whole read, the
//     longest task meanwhile (PerformanceObserver "longtask", which sees
//     tasks over 50 ms only), and the time from a Cancel, 100 ms into the
//     read, to the read's rejection; at each CPU throttling rate asked for.
// Goals: every workbook read or refused within 1 s natively and 3 s in the
// page, no page task over 200 ms, Cancel answered within 200 ms; the
// ordinary workbook no slower than the other build.
//   node bench/xlsx-hostile-bench.mjs [--vs BUILD] [--rates 1,4] [--runs N] [--only TEXT] [--most S]
//   (BV_BUILD = this build tree; --vs defaults to /work/b-base; with --most,
//   a build whose native read took over S seconds is not run in the page)
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { hostileBooks } from './xlsx-hostile-books.mjs';

const args = process.argv.slice(2);
const opt = (name, def) => (args.includes(name) ? args[args.indexOf(name) + 1] : def);
const THIS = resolve(process.env.BV_BUILD || 'build');
const OTHER = resolve(opt('--vs', '/work/b-base'));
const RATES = opt('--rates', '1,4').split(',').map(Number);
const RUNS = Number(opt('--runs', 3));
const ONLY = opt('--only', '');
const MOST = Number(opt('--most', 0)) * 1000;
// The native time of each book and build, for --most.
const nativeMs = new Map();
const CALL = 'native/seam/bv-call';
const PAGE = 'page/brelvano-standalone.html';
const withFile = (file) => [THIS, OTHER].filter((b, i) => i === 0 || existsSync(join(b, file)));

const books = hostileBooks().filter((b) => b.name.includes(ONLY));
const dir = mkdtempSync(join(tmpdir(), 'bv-hostile-'));
for (const [i, b] of books.entries()) {
  b.file = join(dir, `book${i}.xlsx`);
  writeFileSync(b.file, b.bytes);
}

const min = (v) => Math.min(...v);
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const label = (b) => (b === THIS ? 'this' : 'other');
const ms = (v) => `${v.toFixed(0).padStart(6)} ms`;

function native() {
  const builds = withFile(CALL);
  console.log(`\nnative whole read (best of ${RUNS}): this = ${THIS}, other = ${OTHER}`);
  for (const b of books) {
    const line = [];
    for (const build of builds) {
      const times = [];
      const cpu = [];
      let answer = '';
      // A read of over 20 s is not run again.
      for (let r = 0; r < RUNS && !times.some((x) => x > 20000); r++) {
        const t = performance.now();
        const p = spawnSync('/usr/bin/time', ['-f', '%U %S', join(build, CALL), 'xlsxOpen', '{"whole":true}', '--in', b.file], { encoding: 'utf8' });
        times.push(performance.now() - t);
        const [user, sys] = p.stderr.trim().split('\n').at(-1).split(' ').map(Number);
        cpu.push(1000 * (user + sys));
        answer = p.stdout.trim().replace('{"ok":true,"value":{"id":1}}', 'read').slice(0, 40);
      }
      nativeMs.set(`${b.name} ${build}`, min(times));
      line.push(`${label(build)} ${ms(min(times))} (cpu ${ms(min(cpu))}) ${answer}`);
    }
    console.log(`  ${b.name.padEnd(48)} ${line.join(' | ')}`);
  }
}

/** In the page: one readAsync of the book, its time, longest task and answer; with `cancelAt`, the Cancel's answer time. */
async function readInPage(cancelAt) {
  const X = window.Brelvano.Xlsx;
  let longest = 0;
  const seen = new PerformanceObserver((l) => l.getEntries().forEach((e) => (longest = Math.max(longest, e.duration))));
  seen.observe({ type: 'longtask' });
  // The Cancel counts from when it was pressed: a page stuck in one task
  // hears it only when that task ends.
  let cancel = false;
  const t = performance.now();
  if (cancelAt) setTimeout(() => (cancel = true), cancelAt);
  let answer;
  try {
    const sheets = await X.readAsync(window.__book, { cancelled: () => cancel });
    answer = `${sheets.length} sheets`;
  } catch (e) {
    answer = e.code === 'E_CANCELLED' ? 'cancelled' : e.message;
  }
  const end = performance.now();
  // Long tasks are reported after they end: one more turn lets the last in.
  await new Promise((r) => setTimeout(r, 0));
  seen.disconnect();
  return { whole: end - t, longest, answer, cancelTook: cancelAt && end - t > cancelAt ? end - t - cancelAt : null };
}

async function page() {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'] });
  try {
    for (const rate of RATES) {
      console.log(`\npage, Xlsx.readAsync, Chromium at CPU throttling ${rate} (median of ${RUNS}; longest task: 0 = none over 50 ms)`);
      const pages = [];
      for (const build of withFile(PAGE)) {
        const context = await browser.newContext();
        const p = await context.newPage();
        await p.goto(pathToFileURL(join(build, PAGE)).href);
        await p.waitForFunction(() => window.Brelvano && window.Brelvano.Xlsx, null, { timeout: 120000 });
        if (rate !== 1) await (await context.newCDPSession(p)).send('Emulation.setCPUThrottlingRate', { rate });
        pages.push({ build, p });
      }
      for (const b of books) {
        const b64 = Buffer.from(b.bytes).toString('base64');
        for (const { p } of pages) await p.evaluate((s) => (window.__book = Uint8Array.from(atob(s), (c) => c.charCodeAt(0))), b64);
        const runs = pages.map(() => []);
        const skipped = pages.map(({ build }) => MOST > 0 && nativeMs.get(`${b.name} ${build}`) > MOST);
        // Turns taken build by build, so both see the same load of the machine.
        // A read of over 20 s is not run again.
        for (let r = 0; r < RUNS; r++) {
          for (const [k, { p }] of pages.entries()) if (!skipped[k] && !runs[k].some((x) => x.whole > 20000)) runs[k].push(await p.evaluate(readInPage, 0));
        }
        const line = pages.map(({ build }, k) => {
          const v = runs[k];
          if (skipped[k]) return `${label(build)} not run (over ${MOST / 1000} s natively)`;
          return `${label(build)} whole ${ms(median(v.map((x) => x.whole)))} longest ${ms(median(v.map((x) => x.longest)))} ${v[0].answer.slice(0, 28)}`;
        });
        console.log(`  ${b.name.padEnd(48)} ${line.join(' | ')}`);
        if (median(runs[0].map((x) => x.whole)) > 150) {
          const cancels = [];
          for (const [k, { build, p }] of pages.entries()) {
            if (skipped[k] || runs[k].some((x) => x.whole > 20000)) {
              cancels.push(`${label(build)} Cancel not tried (the read takes over ${skipped[k] ? MOST / 1000 : 20} s)`);
              continue;
            }
            const c = await p.evaluate(readInPage, 100);
            cancels.push(`${label(build)} Cancel answered in ${c.cancelTook === null ? '(read ended first)' : ms(c.cancelTook)} (${c.answer.slice(0, 20)})`);
          }
          console.log(`  ${''.padEnd(48)} ${cancels.join(' | ')}`);
        }
      }
      for (const { p } of pages) await p.context().close();
    }
  } finally {
    await browser.close();
  }
}

try {
  if (!args.includes('--page-only')) native();
  if (!args.includes('--native-only')) await page();
} finally {
  rmSync(dir, { recursive: true, force: true });
}
