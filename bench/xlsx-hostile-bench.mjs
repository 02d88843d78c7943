// Hostile workbooks against the reader (bench/xlsx-hostile-books.mjs), this
// build paired with another measured in the same run:
//   natively: one whole read (`bv-call xlsxOpen {whole}`), the wall and the
//     CPU time (user and system) of the process, best of the runs;
//   in the built standalone page (headless Chromium) through
//     `Xlsx.readAsync`, the road of both imports, and with --wizard also
//     through the stock import wizard's file button (a chosen file handed
//     to the wizard as the button hands it): the whole read, the longest
//     task meanwhile (PerformanceObserver "longtask", which sees tasks over
//     50 ms only, and the longest wait between the beats of a message
//     chain, which sees every task), and the time from a Cancel, 100 ms
//     into the read (in the wizard, 100 ms after its bar shows), to the
//     read's end; at each CPU throttling rate asked for.
// Goals: every workbook read or refused within 1 s natively and 3 s in the
// page, no page task over 200 ms, Cancel answered within 200 ms; the
// ordinary workbook no slower than the other build.
//   node bench/xlsx-hostile-bench.mjs [--vs BUILD] [--rates 1,4] [--runs N] [--only TEXT] [--most S]
//                                     [--wizard] [--page-only | --native-only]
//   (BV_BUILD = this build tree; --vs defaults to /work/b-base; with --most,
//   a build whose native read took over S seconds is not run in the page;
//   --only takes several texts joined by "|")
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch } from '../tests/lib/browser.mjs';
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

const books = hostileBooks().filter((b) => ONLY.split('|').some((t) => b.name.includes(t)));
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

/**
 * In the page: one read of the book by `road` ("readAsync", or "wizard":
 * the file handed to the stock import wizard as its file button hands it),
 * its time, longest task and answer; with `cancelAt`, the Cancel's answer
 * time. The longest task is the longer of what the long-task observer saw
 * and the longest wait between the beats of a message chain.
 */
async function readInPage({ road, cancelAt }) {
  let longest = 0;
  const seen = new PerformanceObserver((l) => l.getEntries().forEach((e) => (longest = Math.max(longest, e.duration))));
  seen.observe({ type: 'longtask' });
  // Messages run in the order posted, so between two beats runs at most
  // one task of a reader that takes its turns by messages as well.
  let waited = 0;
  let last = performance.now();
  let ticking = true;
  const beat = new MessageChannel();
  beat.port1.onmessage = () => {
    const now = performance.now();
    waited = Math.max(waited, now - last);
    last = now;
    if (ticking) beat.port2.postMessage(0);
  };
  beat.port2.postMessage(0);
  // The Cancel counts from when it was pressed: a page stuck in one task
  // hears it only when that task ends.
  let cancel = false;
  const t = performance.now();
  let pressAt = t + cancelAt;
  let answer;
  if (road === 'wizard') {
    const s = STOCK.imp;
    s.stage = 'idle';
    s.job = null;
    // The bar's Cancel when it is drawn, else what it does.
    const stop = () => {
      const button = document.querySelector('[data-action="im-stop"]');
      if (button) button.click();
      else if (s.job) s.job.cancel = true;
    };
    // The bar and its Cancel come with the job, once the file's bytes are in.
    const press = () => {
      if (!s.job) return void setTimeout(press, 1);
      pressAt = performance.now() + cancelAt;
      setTimeout(stop, cancelAt);
    };
    if (cancelAt) press();
    await imTakeFile(window.__file);
    answer = s.stage === 'idle' && !s.error ? 'cancelled' : s.error ? s.errorDetail || s.error : s.stage;
  } else {
    if (cancelAt) setTimeout(() => (cancel = true), cancelAt);
    try {
      const sheets = await window.Brelvano.Xlsx.readAsync(window.__book, { cancelled: () => cancel });
      answer = `${sheets.length} sheets`;
    } catch (e) {
      answer = e.code === 'E_CANCELLED' ? 'cancelled' : e.message;
    }
  }
  const end = performance.now();
  // Long tasks are reported after they end: one more turn lets the last in.
  await new Promise((r) => setTimeout(r, 0));
  ticking = false;
  beat.port1.close();
  seen.disconnect();
  longest = Math.max(longest, waited);
  return { whole: end - t, longest, answer, cancelTook: cancelAt && end > pressAt ? end - pressAt : null };
}

/** The stock tab's import section open on an empty stock document, as a desktop shows it. */
function openWizard() {
  const Stock = window.Brelvano.Stock;
  STOCK.status = 'ok';
  STOCK.data = Stock.createEmpty({ app_version: 'bench', now: Date.now() });
  STOCK.viewBk = null;
  STOCK.section = 'import';
  STOCK.ui = {};
  STOCK.imp = {};
  renderAll();
  showTab('stock');
  skRender();
  const field = document.createElement('input');
  field.type = 'file';
  field.id = 'bench-file';
  field.style.display = 'none';
  document.body.appendChild(field);
}

// Rows of the page's table: build, workbook, road, rate, longest task, whole read, Cancel, answer.
const table = [];

async function page() {
  const browser = await launch({ asUser: true });
  const roads = args.includes('--wizard') ? ['readAsync', 'wizard'] : ['readAsync'];
  try {
    for (const rate of RATES) {
      const pages = [];
      for (const build of withFile(PAGE)) {
        const context = await browser.newContext();
        // The desktop's bridge, so the stock tab is the desktop's.
        await context.addInitScript(() => { window.BrelvanoHost = { dialog: {}, core: { invoke: async () => 'bench-machine' } }; });
        const p = await context.newPage();
        p.on('pageerror', (e) => console.log(`  page error (${label(build)}): ${e.message}`));
        await p.goto(pathToFileURL(join(build, PAGE)).href);
        await p.waitForFunction(() => window.Brelvano && window.Brelvano.Xlsx, null, { timeout: 120000 });
        if (roads.includes('wizard')) await p.evaluate(openWizard);
        if (rate !== 1) await (await context.newCDPSession(p)).send('Emulation.setCPUThrottlingRate', { rate });
        pages.push({ build, p });
      }
      for (const road of roads) {
        console.log(`\npage, ${road === 'wizard' ? "the import wizard's file button" : 'Xlsx.readAsync'}, Chromium at CPU throttling ${rate} (median of ${RUNS})`);
        for (const b of books) {
          const b64 = Buffer.from(b.bytes).toString('base64');
          // The wizard's file as the chooser hands it over: one on disk,
          // chosen in a file field before the timing starts.
          for (const { p } of pages) {
            await p.evaluate((s) => (window.__book = Uint8Array.from(atob(s), (c) => c.charCodeAt(0))), b64);
            if (!roads.includes('wizard')) continue;
            await p.setInputFiles('#bench-file', b.file);
            await p.evaluate(() => (window.__file = document.getElementById('bench-file').files[0]));
          }
          const runs = pages.map(() => []);
          const skipped = pages.map(({ build }) => MOST > 0 && nativeMs.get(`${b.name} ${build}`) > MOST);
          // Turns taken build by build, so both see the same load of the machine.
          // A read of over 20 s is not run again.
          for (let r = 0; r < RUNS; r++) {
            for (const [k, { p }] of pages.entries()) if (!skipped[k] && !runs[k].some((x) => x.whole > 20000)) runs[k].push(await p.evaluate(readInPage, { road, cancelAt: 0 }));
          }
          const cancels = [];
          for (const [k, { build, p }] of pages.entries()) {
            const v = runs[k];
            const row = { build: label(build), book: b.name, road, rate };
            if (skipped[k]) {
              cancels.push(`${label(build)} not run (over ${MOST / 1000} s natively)`);
              table.push({ ...row, answer: 'not run' });
              continue;
            }
            Object.assign(row, { whole: median(v.map((x) => x.whole)), longest: median(v.map((x) => x.longest)), answer: v[0].answer });
            if (row.whole > 150 && !v.some((x) => x.whole > 20000)) {
              const c = await p.evaluate(readInPage, { road, cancelAt: 100 });
              row.cancel = c.cancelTook;
              cancels.push(`${label(build)} Cancel ${c.cancelTook === null ? '(read ended first)' : ms(c.cancelTook)} (${c.answer.slice(0, 20)})`);
            }
            table.push(row);
          }
          const line = table.slice(-pages.length).map((x) => (x.whole === undefined ? `${x.build} not run` : `${x.build} whole ${ms(x.whole)} longest ${ms(x.longest)} ${x.answer.slice(0, 28)}`));
          console.log(`  ${b.name.padEnd(48)} ${line.join(' | ')}`);
          if (cancels.length) console.log(`  ${''.padEnd(48)} ${cancels.join(' | ')}`);
        }
      }
      for (const { p } of pages) await p.context().close();
    }
  } finally {
    await browser.close();
  }
}

/** The page's figures as one table, and each of this build's times against the other's. */
function summary() {
  if (!table.length) return;
  const f = (v) => (v === undefined || v === null ? '-' : v.toFixed(0));
  console.log('\n| build | workbook | road | rate | longest task ms | whole ms | Cancel ms | this/other whole |');
  console.log('|---|---|---|---|---|---|---|---|');
  for (const x of table) {
    const other = table.find((y) => y.build === 'other' && y.book === x.book && y.road === x.road && y.rate === x.rate);
    const ratio = x.build === 'this' && other && other.whole && x.whole ? (x.whole / other.whole).toFixed(2) : '';
    console.log(`| ${x.build} | ${x.book} | ${x.road} | ${x.rate} | ${f(x.longest)} | ${f(x.whole)} | ${f(x.cancel)} | ${ratio} |`);
  }
}

try {
  if (!args.includes('--page-only')) native();
  if (!args.includes('--native-only')) await page();
  summary();
} finally {
  rmSync(dir, { recursive: true, force: true });
}
