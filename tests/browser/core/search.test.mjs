// The page drives the optimizer as its run does: step(70) from zero-delay
// timers until done, then finalize.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, STANDALONE_URL } from '../../lib/browser.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

test('the standalone page runs an order through createOptimizer in timer-driven steps', async () => {
  const page = await openPage(browser, STANDALONE_URL);
  const out = await page.evaluate(() => new Promise((resolve, reject) => {
    const pieces = [
      { id: 'top', w: 240, h: 62, qty: 2 },
      { id: 'corner', w: 200, h: 150, qty: 1, shape: 'L', notchW: 140, notchH: 88 },
      { id: 'sink', w: 180, h: 62, qty: 1, holes: [{ shape: 'rect', w: 80, h: 45, fromLeft: 50, fromBack: 8 }] },
      { id: 'splash', w: 240, h: 10, qty: 4 },
    ];
    const sheets = [{ id: 'granite', w: 300, h: 180, qty: 4, enabled: true,
      defects: [{ slabNo: 1, x: 100, y: 20, w: 5, h: 5 }] }];
    const opt = createOptimizer(pieces, sheets, { kerf: 0.4, trim: 1, allowRotation: true, holesFirst: true });
    const seen = [];
    const tick = () => {
      try {
        const s = opt.step(70);
        seen.push(s.progress);
        if (!s.done) return setTimeout(tick, 0);
        const res = opt.finalize();
        resolve({ units: opt.unitsCount, configs: opt.configCount, seen, res,
          issues: validateAll(res.layouts) });
      } catch (e) {
        reject(e);
      }
    };
    setTimeout(tick, 0);
  }));
  assert.equal(out.units, 8);
  assert.equal(out.configs, 2 * (1120 + 160 + 160), 'three directions, with and without the pocket');
  assert.ok(out.seen.every((p, i) => p >= 0 && p <= 1 && (i === 0 || p >= out.seen[i - 1])), 'progress only grows');
  assert.equal(out.seen.at(-1), 1);
  const placed = out.res.layouts.reduce((n, l) => n + l.placements.length, 0);
  assert.equal(placed + out.res.unplaced.length + out.res.oversize.length, 8);
  assert.equal(out.res.unplaced.length, 0);
  assert.ok(['auto', 'length', 'width'].includes(out.res.pickedDir));
  assert.deepEqual(out.issues, []);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
