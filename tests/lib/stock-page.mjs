// The stock core as the page loads it: the core and every src/stock file, in
// the order of src/files, in one fresh context.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, loadPage } from './page-core.mjs';

// The pure stock core is listed before the page's own files begin (the
// extension points); the stock screens and services after them need the page.
export function stockFiles() {
  const files = readFileSync(join(ROOT, 'src/files'), 'utf8').split('\n')
    .map((l) => l.replace(/#.*/, '').trim());
  const pageStart = files.indexOf('app/points');
  return files.slice(0, pageStart < 0 ? files.length : pageStart).filter((f) => f.startsWith('stock/'));
}

/** A context with the core and the stock files; `STK` is the namespace. */
export function loadStock() {
  const page = loadPage(['core/seam', ...stockFiles()]);
  return { ...page, STK: page.run('window.Brelvano.Stock') };
}
