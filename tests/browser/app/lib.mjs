// Helpers of the application-core page tests: a fresh page of the built
// standalone file with chosen storage, time zone and language, and a changed
// copy of that file for starts that must fail.
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { PAGE_DIR, STANDALONE_URL, holdClock } from '../../lib/browser.mjs';

/** The time a page with a held clock starts at. */
export const CLOCK_START = new Date('2026-12-15T09:00:00Z').getTime();

/**
 * Opens the standalone page in a new context. `saved` is put under
 * bvpro_v1 before any script runs (only on the first load); `onPage` sees
 * the page before it loads (to listen for dialogs, or to add a first script). With `clock` the page's
 * timers are held from the first script on and fire only when the test runs
 * the clock on (`page.clock.runFor`). Without it the page is handed over
 * once its start is over; `held` hands it over at its load.
 */
export async function openApp(browser, { url = STANDALONE_URL, saved, timezoneId, viewport, onPage, clock, held } = {}) {
  const context = await browser.newContext({ viewport: viewport || { width: 1280, height: 860 }, timezoneId, acceptDownloads: true });
  if (saved !== undefined) {
    await context.addInitScript((text) => {
      if (!sessionStorage.getItem('appB-seeded')) {
        sessionStorage.setItem('appB-seeded', '1');
        localStorage.setItem('bvpro_v1', text);
      }
    }, typeof saved === 'string' ? saved : JSON.stringify(saved));
  }
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  if (onPage) await onPage(page);
  if (clock) {
    await holdClock(page, CLOCK_START + 1000);
  }
  await page.goto(url);
  // A page is open once its start is over: the screens it held back are
  // drawn, so none of them is drawn again under a test's first steps. A
  // start that failed is over too; a held clock is the test's to run on, and
  // `held` is for a page whose held screens wait for a tab.
  if (!clock && !held) await page.waitForFunction(() => {
    try {
      const failed = !!document.getElementById('errBar');
      return !BV_HELD && (!document.getElementById('bootPanel') || failed);
    } catch (e) {
      return true;
    }
  });
  // The held screens drawn, their next frame asks for the faces they draw
  // with, and a page is open once those are loaded.
  if (!clock && !held) await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))).then(() => document.fonts.ready));
  return page;
}

let PAGES_DIR = null;

/**
 * A copy of the standalone page whose main script runs `code` just before
 * the start call (the last file), in a folder of this test process (two
 * runs side by side never read each other's half-written copies).
 */
export function changedPage(name, code) {
  const html = readFileSync(join(PAGE_DIR, 'brelvano-standalone.html'), 'utf8');
  const marker = '// ---- app/start\n';
  const at = html.lastIndexOf(marker);
  if (at < 0) throw new Error('start file not found in the page');
  if (!PAGES_DIR) {
    PAGES_DIR = mkdtempSync(join(tmpdir(), 'bv-changed-pages-'));
    process.on('exit', () => rmSync(PAGES_DIR, { recursive: true, force: true }));
  }
  const dir = PAGES_DIR;
  const file = join(dir, name + '.html');
  writeFileSync(file, html.slice(0, at + marker.length) + code + '\n' + html.slice(at + marker.length));
  return pathToFileURL(file).href;
}

/** A minimal saved project in the given language. */
export function savedProject(lang) {
  return {
    lang,
    pieces: [{ id: 'p1_a', label: '', w: '60', h: '40', qty: '2', orient: 'auto', shape: 'rect', notchW: '', notchH: '',
      group: '', veinEdge: 'w', veinAlign: 'start' }],
    sheets: [{ id: 's1_a', label: '', w: 330, h: 160, qty: 30, cost: 0, enabled: true, defects: [] }],
    settings: { unit: 'سم', mode: 'saw', kerf: 0.5, trim: 1, allowRotation: true, cutDir: 'auto', minOffcutL: 120,
      minOffcutW: 60, remnantsFirst: true, defectsFirst: true, maxStages: 2, hidePlanPrint: true },
  };
}
