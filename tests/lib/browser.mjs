// Headless Chromium for page tests, and a small local server that sends the
// desktop host's content policy with each HTML document's own digests.
import { chromium } from 'playwright-core';
import { createServer } from 'node:http';
import { readFileSync, existsSync } from 'node:fs';
import { join, extname } from 'node:path';
import { pathToFileURL } from 'node:url';
import { BUILD } from './page-core.mjs';
import { policyFor } from '../../tools/csp.mjs';

export const PAGE_DIR = join(BUILD, 'page');
export const STANDALONE_URL = pathToFileURL(join(PAGE_DIR, 'brelvano-standalone.html')).href;

// Chromium builds its own window's address-bar popups as web pages in a
// renderer of their own for every new context, which costs about as much as
// opening the page under test; no test uses them.
const FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-features=WebUIOmniboxPopup,WebUIOmniboxFullPopup,WebUIOmniboxAimPopup,WebUIReloadButton,PreloadTopChromeWebUI'];
// The tests open pages by the hundred, and on two cores each process a page
// brings up is time taken from them: the compositor runs inside the browser
// instead of a GPU process of its own (there is no GPU), and a new page's
// first renderer goes on to hold the page instead of handing it to a second
// one (the page has no frames of other sites to keep apart). The benchmarks
// time the page in the processes a user's browser gives it (`asUser`).
const FEWER_PROCESSES = ['--in-process-gpu', '--disable-site-isolation-trials'];

/** Longest any one page action may take: a guard for a stuck page, not a wait.
 *  Playwright's 30 s is too short for a page load beside a second test run. */
const ACTION_MS = 120000;

export async function launch({ asUser = false } = {}) {
  const args = asUser ? FLAGS : [...FLAGS, ...FEWER_PROCESSES];
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (...args) => {
    const context = await newContext(...args);
    context.setDefaultTimeout(ACTION_MS);
    return context;
  };
  return browser;
}

/** A page that collects console errors and uncaught page errors. */
export async function openPage(browser, url, { viewport = { width: 1280, height: 860 } } = {}) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  // Icons and manifest come with the host's asset table; a plain server lacks them.
  page.on('console', (m) => { if (m.type() === 'error' && !/Failed to load resource/.test(m.text())) page.errors.push(m.text()); });
  await page.goto(url);
  return page;
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.json': 'application/json',
  '.png': 'image/png', '.ico': 'image/x-icon', '.webmanifest': 'application/manifest+json' };

/**
 * Serves build/page (or another page build `dir`) on a loopback port.
 * `override(path)` may return other bytes for a path (a changed document
 * served with the old digests); `accountServer` is the account server address the
 * content policy lets the page reach.
 */
export async function servePage({ override, dir = PAGE_DIR, accountServer } = {}) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/$/, '/index.html');
    const file = join(dir, path);
    const body = override?.(path) ?? (existsSync(file) && !path.includes('..') ? readFileSync(file) : null);
    if (body == null) {
      res.writeHead(404).end();
      return;
    }
    const headers = { 'Content-Type': TYPES[extname(path)] || 'application/octet-stream' };
    if (extname(path) === '.html') {
      const digests = readFileSync(file + '.digests', 'utf8').trim().split('\n');
      headers['Content-Security-Policy'] = policyFor(digests, { server: accountServer });
    }
    res.writeHead(200, headers).end(body);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${server.address().port}/`;
  return { url, close: () => new Promise((r) => server.close(r)) };
}

/**
 * Waits until `probe()` (sync or async, on this side) gives a truthy value
 * and returns it: for events the tests record here, such as native boxes.
 * Checks every 20 ms, at most `ms` long.
 */
/**
 * Holds the page's clock at `at`: its timers run from then on only when the
 * test moves the clock. The clock starts a minute early, because `pauseAt`
 * refuses a moment the clock has already passed, and on a busy machine more
 * than a second can go by between the two calls.
 */
export async function holdClock(page, at) {
  await page.clock.install({ time: at - 60000 });
  await page.clock.pauseAt(at);
}

/** Polls `probe` until it gives a true value; `ms` guards a condition that never comes. */
export async function until(probe, what = 'the condition', ms = 60000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > end) throw new Error('never reached: ' + what);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/**
 * In the page: the fields and figures under `selector` that a phone does not
 * show whole, as [why, name]: "cut" when the value is wider than its box,
 * "off screen" when the box is not inside the window's width.
 */
export function notWhole(page, selector) {
  return page.evaluate((selector) => {
    const out = [];
    for (const el of document.querySelectorAll(selector)) {
      if (!el.getClientRects().length) continue;
      const name = el.getAttribute('data-hk') || el.getAttribute('data-k') || el.id || el.textContent.trim().slice(0, 30);
      if (el.scrollWidth > el.clientWidth + 1) out.push(['cut', name]);
      const b = el.getBoundingClientRect();
      if (b.left < -0.5 || b.right > innerWidth + 0.5) out.push(['off screen', name]);
    }
    return out;
  }, selector);
}
