// Workbook reader benchmark: a generated sheet of 200,000 rows (deflated,
// shared strings, as spreadsheet programs save it) read through the page's
// face of the WebAssembly core in node: `Xlsx.read` in one go, and
// `Xlsx.readAsync` in slices with its longest stretch between yields.
// With --blanks N each row also holds N empty cells with a style, as
// formatted sheets do (the sheet part then grows about 20 bytes a cell).
//   node bench/xlsx-bench.mjs [--rows N] [--cols N] [--blanks N] [--runs N]   (BV_BUILD = build tree)
import { loadPage } from '../tests/lib/page-core.mjs';
import { makeBook } from './xlsx-book.mjs';

const args = process.argv.slice(2);
const opt = (name, def) => (args.includes(name) ? Number(args[args.indexOf(name) + 1]) : def);
const ROWS = opt('--rows', 200000);
const COLS = opt('--cols', 2);
const BLANKS = opt('--blanks', 0);
const RUNS = opt('--runs', 5);
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

const made = performance.now();
const book = makeBook({ rows: ROWS, cols: COLS, blanks: BLANKS });
console.log(`workbook: ${ROWS} rows x ${COLS} columns (+${BLANKS} blank), ${(book.length / 1e6).toFixed(2)} MB (made in ${(performance.now() - made).toFixed(0)} ms)`);

const page = loadPage(['core/seam', 'core/xlsx']);
const Xlsx = page.run('window.Brelvano.Xlsx');
const input = new (page.run('Uint8Array'))(book);

const sync = [];
let sheets;
for (let r = 0; r < RUNS; r++) {
  const t = performance.now();
  sheets = Xlsx.read(input);
  sync.push(performance.now() - t);
}
const rows = sheets[0].rows;
if (rows.length !== ROWS || rows[ROWS - 1].length !== COLS) throw new Error(`read ${rows.length} rows, last of ${rows[ROWS - 1].length} cells`);
console.log(`Xlsx.read        median ${median(sync).toFixed(0)} ms   (runs: ${sync.map((v) => v.toFixed(0)).join(' ')})`);

// The longest stretch the event loop waited while the read ran: the gaps
// between the ticks of a timer chain.
async function withLongest(run) {
  let longest = 0;
  let last = performance.now();
  let on = true;
  const tick = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (on) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
  const value = await run();
  on = false;
  return { value, longest };
}

if (typeof Xlsx.readAsync === 'function') {
  const total = [];
  const longest = [];
  for (let r = 0; r < RUNS; r++) {
    const t = performance.now();
    const got = await withLongest(() => Xlsx.readAsync(input, {}));
    total.push(performance.now() - t);
    longest.push(got.longest);
    const a = got.value[0].rows;
    if (a.length !== ROWS || JSON.stringify(a.slice(-3)) !== JSON.stringify(rows.slice(-3))) throw new Error('readAsync read other rows');
  }
  console.log(`Xlsx.readAsync   median ${median(total).toFixed(0)} ms, longest task median ${median(longest).toFixed(0)} ms (runs: ${longest.map((v) => v.toFixed(0)).join(' ')})`);
}
