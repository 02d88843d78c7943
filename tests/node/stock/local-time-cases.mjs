// Local-time cases of the stock numbering, run by local-time.test.mjs in a
// child process per time zone (TZ is read once, when the process starts).
// Prints one JSON object of results.
import { loadStock } from './lib.mjs';

const { STK } = loadStock();
const next = (counters, now) => STK.nextCode({ counters: { ...counters } }, 'order', now);
console.log(JSON.stringify({
  yearNewYearsEve: STK.yearOf('2026-12-31T21:30:00.000Z'),
  yearEarlyJanuary: STK.yearOf('2027-01-01T03:30:00.000Z'),
  afterYearless: next({ order: 60 }, '2026-12-31T21:30:00.000Z'),
  lateOnTheLastEvening: next({ order_year: 2026, order_seq: 61 }, '2027-01-01T02:30:00.000Z'),
  firstOfTheYear: next({ order_year: 2026, order_seq: 61 }, '2027-01-01T03:30:00.000Z'),
  label: STK.refLabel('ORD-2026-0061', '2026-12-31T21:30:00.000Z'),
}));
