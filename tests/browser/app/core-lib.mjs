// Helpers of the project-state, language, extension-point and project-file
// page tests: the built standalone page in a fresh context, with chosen
// stored values and a chosen behaviour of the browser's local storage, and
// every alert and boot line recorded instead of shown.
import { STANDALONE_URL, holdClock } from '../../lib/browser.mjs';
import { CLOCK_START } from './lib.mjs';

/**
 * Opens the standalone page. `stored` ({key: text}) is put into local
 * storage before the first load only; `storage` is "ok", "refused" (every
 * call throws, as in a browser that blocks storage for files) or "full"
 * (writes throw while `window.__full` is true; `fullAtStart` sets it before
 * the page's scripts run; `probeFull` refuses the start-up probe write too).
 * With `clock` the page's timers are held and fire only when the test runs
 * the clock on (`page.clock.runFor`).
 */
export async function openCore(browser, { stored = {}, storage = 'ok', fullAtStart = false, probeFull = false, clock = false } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  await context.addInitScript(({ stored, storage, fullAtStart, probeFull }) => {
    window.__said = [];
    window.alert = (m) => { window.__said.push(String(m)); };
    // Boot lines, recorded as the boot script's own function writes them.
    window.__boot_lines = '';
    let boot;
    Object.defineProperty(window, '__boot', {
      configurable: true,
      get: () => boot,
      set: (f) => { boot = (line) => { window.__boot_lines += '\n' + line; return f(line); }; },
    });
    const proto = Storage.prototype;
    const set = proto.setItem;
    if (!sessionStorage.getItem('core-seeded')) {
      sessionStorage.setItem('core-seeded', '1');
      for (const [k, v] of Object.entries(stored)) set.call(localStorage, k, v);
    }
    if (storage === 'refused') {
      for (const name of ['getItem', 'setItem', 'removeItem'])
        proto[name] = function () { throw new DOMException('blocked', 'SecurityError'); };
    } else if (storage === 'full') {
      window.__full = fullAtStart;
      proto.setItem = function (k, v) {
        if (window.__full && (k !== '__t' || probeFull)) throw new DOMException('full', 'QuotaExceededError');
        return set.call(this, k, v);
      };
    }
  }, { stored, storage, fullAtStart, probeFull });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  if (clock) {
    await holdClock(page, CLOCK_START + 1000);
  }
  await page.goto(STANDALONE_URL);
  return page;
}

/** Messages shown with the page's alert so far. */
export const said = (page) => page.evaluate(() => window.__said.slice());

/** What the browser itself holds under a key (beside the page's memory copy). */
export const rawStored = (page, key) => page.evaluate((k) => Storage.prototype.getItem.call(localStorage, k), key);
