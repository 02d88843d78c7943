// The stock core as the page loads it: the core and every src/stock file, in
// the order of src/files, in one fresh context.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, loadPage } from './page-core.mjs';

// The pure core is the first run of stock files; the stock files of the
// screens and services come later and need the page around them.
export function stockFiles() {
  const names = readFileSync(join(ROOT, 'src/files'), 'utf8').split('\n')
    .map((l) => l.replace(/#.*/, '').trim())
    .filter(Boolean);
  const from = names.findIndex((f) => f.startsWith('stock/'));
  if (from < 0) return [];
  const to = names.findIndex((f, i) => i > from && !f.startsWith('stock/'));
  return names.slice(from, to < 0 ? names.length : to);
}

/** A context with the core and the stock files; `STK` is the namespace. */
export function loadStock() {
  const page = loadPage(['core/seam', ...stockFiles()]);
  return { ...page, STK: page.run('window.Brelvano.Stock') };
}
