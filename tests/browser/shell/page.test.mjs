import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, openPage, servePage, STANDALONE_URL, PAGE_DIR } from '../../lib/browser.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

async function coreAnswers(page) {
  return page.evaluate(() => bvCore('jsToFixed', { x: 2.5, digits: 0 }));
}

test('the standalone page opened from a file runs its scripts and the core answers', async () => {
  const page = await openPage(browser, STANDALONE_URL);
  assert.equal(await coreAnswers(page), '3');
  assert.equal(await page.evaluate(() => APP_VERSION), '1.24.11');
  assert.equal(await page.$('#bootPanel'), null, 'boot panel removed');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('index.html runs under the desktop content policy with its digests', async () => {
  const srv = await servePage();
  try {
    const page = await openPage(browser, srv.url);
    assert.equal(await coreAnswers(page), '3');
    assert.equal(await page.$('#bootPanel'), null);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  } finally {
    await srv.close();
  }
});

test('an inline script changed without new digests does not run while the others do', async () => {
  const html = readFileSync(join(PAGE_DIR, 'index.html'), 'utf8');
  const changed = html.replace('window.APP_VERSION=', 'window.APP_VERSION =');
  assert.notEqual(changed, html);
  const srv = await servePage({ override: (p) => (p === '/index.html' ? changed : null) });
  try {
    const page = await openPage(browser, srv.url);
    const state = await page.evaluate(() => ({
      version: typeof window.APP_VERSION, trap: typeof window.__L, boot: typeof window.__boot,
      core: typeof bvCore === 'function' && bvCore('jsToFixed', { x: 0.5, digits: 0 }),
    }));
    assert.deepEqual(state, { version: 'undefined', trap: 'object', boot: 'function', core: '1' });
    assert.ok(page.errors.some((e) => /Content Security Policy/.test(e)), 'the refusal is reported');
    await page.context().close();
  } finally {
    await srv.close();
  }
});
