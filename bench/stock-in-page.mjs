// Runs a stock benchmark function in the built standalone page in headless
// Chromium: `fn(Stock, ...args)` is sent as source, so it may use nothing
// but its arguments and the page.
import { existsSync } from 'node:fs';
import { launch, openPage, STANDALONE_URL, PAGE_DIR } from '../tests/lib/browser.mjs';

export async function stockInPage(fn, ...args) {
  if (!existsSync(PAGE_DIR)) throw new Error('build the page first (make page)');
  const browser = await launch({ asUser: true });
  try {
    const page = await openPage(browser, STANDALONE_URL);
    return await page.evaluate(([src, args]) => {
      const f = new Function('return (' + src + ')')();
      return f(window.Brelvano.Stock, ...args);
    }, [fn.toString(), args]);
  } finally {
    await browser.close();
  }
}
