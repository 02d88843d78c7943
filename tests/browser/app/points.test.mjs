// Extension points: registration rules and the four runners.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from '../../lib/browser.mjs';
import { openCore } from './core-lib.mjs';

let browser, page;
before(async () => {
  browser = await launch();
  page = await openCore(browser);
});

// Each case starts from an empty registry, whatever the page's own files registered.
const clean = () => page.evaluate(() => BV_STEPS.clear());
after(async () => { await browser.close(); });

test('the registry lists 26 points and refuses unlisted, doubled and function-less steps in that order', async () => {
  await clean();
  const r = await page.evaluate(() => {
    const tryOn = (...a) => { try { bvOn(...a); return 'ok'; } catch (e) { return e.message; } };
    return {
      points: Object.keys(BV_POINTS).length,
      frozen: Object.isFrozen(BV_POINTS) && Object.isFrozen(BV_POINTS.result),
      errors: [
        tryOn('result', 'foo', () => {}),
        tryOn('bar', 'holes', () => {}),
        tryOn('toString', 'holes', () => {}),
        tryOn('result', 'approve-box', () => {}),
        tryOn('result', 'approve-box', () => {}),
        tryOn('result', 'holes', 'not a function'),
        tryOn('bar', 'foo', 'not a function'),
      ],
    };
  });
  assert.deepEqual(r, {
    points: 26, frozen: true,
    errors: [
      'bvOn: result / foo is not listed in BV_POINTS (ui)',
      'bvOn: bar / holes is not listed in BV_POINTS (ui)',
      'bvOn: toString / holes is not listed in BV_POINTS (ui)',
      'ok',
      'bvOn: result / approve-box registered twice',
      'bvOn: result / holes has no function',
      'bvOn: bar / foo is not listed in BV_POINTS (ui)',
    ],
  });
});

test('bvRun calls steps in the order of the table whatever the order of registering, and stops only on BV_STOP itself', async () => {
  await clean();
  const r = await page.evaluate(() => {
    const seen = [];
    bvOn('pieces', 'edges', (a, b) => seen.push('edges ' + a + b));
    bvOn('pieces', 'holes', (a, b) => seen.push('holes ' + a + b));
    const plain = bvRun('pieces', 1, 2);
    let stopWith = { bvStop: true };
    bvOn('record:before', 'edges', () => seen.push('after stop'));
    bvOn('record:before', 'orders', () => stopWith);
    const lookAlike = bvRun('record:before');
    stopWith = BV_STOP;
    const stopped = bvRun('record:before');
    return { seen, plain, lookAlike, stopped, unknown: bvRun('nowhere'), frozen: Object.isFrozen(BV_STOP) };
  });
  assert.deepEqual(r, {
    seen: ['holes 12', 'edges 12', 'after stop'], plain: false, lookAlike: false, stopped: true, unknown: false, frozen: true,
  });
});

test('bvTake counts false as an answer, and bvFilter passes the value along or back unchanged', async () => {
  await clean();
  const r = await page.evaluate(() => {
    const calls = [];
    const none = bvTake('stock:draw');
    bvOn('stock:draw', 'screens', () => { calls.push('screens'); return 'drawn'; });
    bvOn('stock:draw', 'orders', () => { calls.push('orders'); return false; });
    const took = bvTake('stock:draw');
    bvOn('stock:writable', 'years', () => undefined);
    const silent = bvTake('stock:writable');
    const value = { a: 1 };
    const same = bvFilter('report:html', value) === value;
    bvOn('piece-svg', 'edges', (v, p) => v + '[e' + p + ']');
    bvOn('piece-svg', 'holes', (v, p) => v + '[h' + p + ']');
    return { none, took, calls, silent, same, filtered: bvFilter('piece-svg', '<g/>', 7) };
  });
  assert.deepEqual(r, { none: null, took: { v: false }, calls: ['orders'], silent: null, same: true, filtered: '<g/>[h7][e7]' });
});

test('bvRunAsync awaits each step in order, and a failing step stops the run', async () => {
  await clean();
  const r = await page.evaluate(async () => {
    const seen = [];
    bvOn('stock:loaded', 'years', async () => { seen.push('years'); });
    bvOn('stock:loaded', 'stock-calc', async (x) => { await new Promise((ok) => setTimeout(ok, 30)); seen.push('stock-calc ' + x); });
    const done = await bvRunAsync('stock:loaded', 5);
    bvOn('stock:pulled', 'app-settings', async () => { throw new Error('pull step failed'); });
    let failed = '';
    try { await bvRunAsync('stock:pulled'); } catch (e) { failed = e.message; }
    let thrown = '';
    bvOn('stock:after', 'barcode', () => { throw new Error('drawing failed'); });
    bvOn('stock:after', 'years', () => seen.push('never'));
    try { bvRun('stock:after'); } catch (e) { thrown = e.message; }
    return { seen, done, failed, thrown };
  });
  assert.deepEqual(r, { seen: ['stock-calc 5', 'years'], done: undefined, failed: 'pull step failed', thrown: 'drawing failed' });
  assert.deepEqual(page.errors, []);
});
