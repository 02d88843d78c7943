// The stock file service as the page loads it, without a document: the
// core, the stock files and the page files they call, in the order of
// src/files. Environment stand-ins (a host bridge, a phone shell) go on the
// context's window before the call that needs them.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, loadPage } from './page-core.mjs';

const NEEDED = ['app/points', 'app/toolkit', 'app/lang', 'app/dialogs'];

/** The src files up to the live stock file that the service needs. */
export function serviceFiles() {
  const names = readFileSync(join(ROOT, 'src/files'), 'utf8').split('\n')
    .map((l) => l.replace(/#.*/, '').trim()).filter(Boolean);
  const upTo = names.indexOf('stock/live');
  return names.slice(0, upTo + 1).filter((f) => f.startsWith('stock/') || NEEDED.includes(f));
}

/**
 * A fresh context with the service loaded. `lang` sets the project's
 * language; waits between retries are recorded in `waits` and never slept.
 */
export function loadService({ lang } = {}) {
  const page = loadPage(['core/seam', ...serviceFiles()]);
  const waits = [];
  page.context.__waits = waits;
  page.run('ioSleep = (ms) => { __waits.push(ms); return Promise.resolve(); }');
  if (lang) page.run(`globalThis.S = { lang: ${JSON.stringify(lang)} }`);
  return { ...page, waits, win: page.context };
}
