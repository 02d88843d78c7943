import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const CASES = fileURLToPath(new URL('./local-time-cases.mjs', import.meta.url));
const run = (tz) => JSON.parse(execFileSync(process.execPath, [CASES], { env: { ...process.env, TZ: tz }, encoding: 'utf8' }));

// Riyadh is UTC+3 all year; Santiago is UTC-3 in its summer (daylight saving
// over the new year) and UTC-4 in winter, so 03:30 UTC on 1 January is
// already the new year there only because of daylight saving.
const ZONES = {
  'Asia/Riyadh': {
    yearNewYearsEve: 2027, yearEarlyJanuary: 2027, afterYearless: 'ORD-2027-0061',
    lateOnTheLastEvening: 'ORD-2027-0001', firstOfTheYear: 'ORD-2027-0001', label: '61/2026',
  },
  'America/Santiago': {
    yearNewYearsEve: 2026, yearEarlyJanuary: 2027, afterYearless: 'ORD-2026-0061',
    lateOnTheLastEvening: 'ORD-2026-0062', firstOfTheYear: 'ORD-2027-0001', label: '61',
  },
};

for (const [tz, want] of Object.entries(ZONES))
  test(`order numbers and labels follow the local calendar year in ${tz}`, () => {
    assert.deepEqual(run(tz), want);
  });
