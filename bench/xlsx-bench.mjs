// Workbook reader benchmark: a generated sheet of 200,000 rows (deflated,
// shared strings, as spreadsheet programs save it) read through the page's
// face of the WebAssembly core in node: `Xlsx.read` in one go, and
// `Xlsx.readAsync` in slices with its longest stretch between yields.
// With --blanks N each row also holds N empty cells with a style, as
// formatted sheets do (the sheet part then grows about 20 bytes a cell).
// With --inline it is a workbook as this program exports one instead.
//   node bench/xlsx-bench.mjs [--rows N] [--cols N] [--blanks N | --inline] [--runs N]   (BV_BUILD = build tree)
import { loadPage } from '../tests/lib/page-core.mjs';
import { makeBook } from './xlsx-book.mjs';

const args = process.argv.slice(2);
const opt = (name, def) => (args.includes(name) ? Number(args[args.indexOf(name) + 1]) : def);
const ROWS = opt('--rows', 200000);
const COLS = opt('--cols', 2);
const BLANKS = opt('--blanks', 0);
const RUNS = opt('--runs', 5);
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

const INLINE = args.includes('--inline');

const page = loadPage(['core/seam', 'core/xlsx']);
const Xlsx = page.run('window.Brelvano.Xlsx');

// --inline: the workbook as this program exports one (stored entries,
// inline strings), written by Xlsx.write.
function exported() {
  const rows = [];
  for (let y = 0; y < ROWS; y++) {
    const row = [];
    for (let x = 0; x < COLS; x++) row.push(y === 0 ? 'Column ' + x : x % 2 ? y * 0.25 + x : 'LOT-' + String(y).padStart(6, '0'));
    rows.push(row);
  }
  return Xlsx.write([{ name: 'Stock', rows }]);
}

const made = performance.now();
const book = INLINE ? exported() : makeBook({ rows: ROWS, cols: COLS, blanks: BLANKS });
const shape = INLINE ? 'inline strings, stored' : `shared strings, deflated, +${BLANKS} blank cells a row`;
console.log(`workbook: ${ROWS} rows x ${COLS} columns (${shape}), ${(book.length / 1e6).toFixed(2)} MB (made in ${(performance.now() - made).toFixed(0)} ms)`);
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
