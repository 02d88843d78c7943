// The danger gate's arithmetic: how an incoming copy's time stands against
// the live file, and the time inside a backup's name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from '../../lib/page-core.mjs';

const page = loadPage(['core/seam', 'app/toolkit', 'app/lang', 'account/manager-code', 'stock/gate']);
page.run('var STOCK = { status: "ok", data: null };');
const live = (doc) => page.run('(d) => { STOCK.data = d; }')(doc);
const compare = (at) => JSON.parse(JSON.stringify(page.run('dgCompare')(at)));
const ms = (text) => new Date(text).getTime();

const moves = (...times) => times.map((datetime, i) => ({ id: i + 1, datetime }));

test('the comparison counts the movements after the other copy and the whole days between', () => {
  live({ meta: { updated_at: '2026-12-10T12:00:00.000Z' }, movements: moves('2026-12-01T08:00:00Z', '2026-12-05T08:00:00Z', '2026-12-09T08:00:00Z') });
  const cases = [
    ['older copy, as ISO text', '2026-12-03T12:00:00Z', { days: 7, lost: 2 }],
    ['older copy, as a Date', new Date('2026-12-07T00:00:00Z'), { days: 4, lost: 1 }],
    ['older copy, as ms', ms('2026-11-30T12:00:00Z'), { days: 10, lost: 3 }],
    ['0 days apart', '2026-12-10T02:00:00Z', { days: 0, lost: 0 }],
    ['newer copy', '2026-12-13T13:00:00Z', { days: -3, lost: 0 }],
    ['unreadable time', 'yesterday-ish', { days: null, lost: 0 }],
    ['no time', null, { days: null, lost: 0 }],
  ];
  for (const [name, at, want] of cases) assert.deepEqual(compare(at), want, name);
});

test('the last local change is the later of the update time and the last movement, blanks between date and time accepted', () => {
  const local = (doc) => page.run('dgLastLocal')(doc);
  const cases = [
    ['movement later', { meta: { updated_at: '2026-12-01T00:00:00Z' }, movements: moves('2026-12-02T00:00:00Z') }, ms('2026-12-02T00:00:00Z')],
    ['update later', { meta: { updated_at: '2026-12-03T00:00:00Z' }, movements: moves('2026-12-02T00:00:00Z') }, ms('2026-12-03T00:00:00Z')],
    ['blank form', { meta: { updated_at: '2026-12-03 10:30' }, movements: [] }, new Date(2026, 11, 3, 10, 30).getTime()],
    ['unreadable update', { meta: { updated_at: 'x' }, movements: moves('2026-12-02T00:00:00Z') }, ms('2026-12-02T00:00:00Z')],
    ['nothing readable', { meta: {}, movements: [] }, null],
  ];
  for (const [name, doc, want] of cases) assert.equal(local(doc), want, name);
  // Without a readable live time nothing is compared.
  live({ meta: {}, movements: [] });
  assert.deepEqual(compare('2026-12-01T00:00:00Z'), { days: null, lost: 0 });
});

test('a backup name gives its local time, or null when it holds none', () => {
  const time = (name) => {
    const t = page.run('dgBackupTime')(name);
    return t === null ? null : t.getTime();
  };
  const cases = [
    ['stock-20261203-101500.bvstock', new Date(2026, 11, 3, 10, 15, 0).getTime()],
    ['kept-stock-20261203-101500-2.bvstock', new Date(2026, 11, 3, 10, 15, 0).getTime()],
    ['orders-20250101-000001.bvorders', new Date(2025, 0, 1, 0, 0, 1).getTime()],
    ['stock-20261340-101500.bvstock', null],
    ['stock-20261203-256000.bvstock', null],
    ['stock-latest.bvstock', null],
    ['', null],
  ];
  for (const [name, want] of cases) assert.equal(time(name), want, name);
});
