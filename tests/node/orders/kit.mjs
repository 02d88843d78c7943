// Shared pieces of the orders tests: the orders module loaded as the page
// loads it (with the stock module), a run of every test file under two time
// zones, and a small workshop document.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, loadPage } from '../../lib/page-core.mjs';
import { stockFiles } from '../../lib/stock-page.mjs';
import { ZONES, plain, same, refuses, local, zoneRunner } from '../stock/kit.mjs';

export { ZONES, plain, same, refuses, local };

/**
 * The pure core of a folder: its first run of files in src/files. The
 * folder's screen and service files come later and need the page around them.
 */
export function pageFiles(folder) {
  const names = readFileSync(join(ROOT, 'src/files'), 'utf8').split('\n')
    .map((l) => l.replace(/#.*/, '').trim())
    .filter(Boolean);
  const from = names.findIndex((f) => f.startsWith(folder + '/'));
  if (from < 0) return [];
  const to = names.findIndex((f, i) => i > from && !f.startsWith(folder + '/'));
  return names.slice(from, to < 0 ? names.length : to);
}

/** A fresh context with the core, the stock files (unless left out) and the orders files. */
export function loadOrders({ stock = true } = {}) {
  const page = loadPage(['core/seam', ...(stock ? stockFiles() : []), ...pageFiles('orders')]);
  return { page, OM: page.run('window.Brelvano.Orders'), STK: page.run('window.Brelvano.Stock') };
}

/** Runs the file's tests under each time zone with the orders module. */
export const inZones = zoneRunner(loadOrders);

export const NOW = '2026-03-10T09:00:00.000Z';

/**
 * A workshop: stages Cutting (cut line, 8 h), Polishing (works line, 6 h)
 * and Installed (done mark), one requirement, one type and one rep.
 */
export function workshop(OM, { requirement = false } = {}) {
  const doc = OM.createEmpty({ now: NOW, app_version: 'test' });
  const ctx = { now: NOW };
  OM.addItem(doc, 'stages', { name_ar: 'قص', name_en: 'Cutting', capacity_hours: 8, load: 'cut' }, ctx);
  OM.addItem(doc, 'stages', { name_ar: 'تلميع', name_en: 'Polishing', capacity_hours: 6 }, ctx);
  OM.addItem(doc, 'stages', { name_ar: 'تركيب', name_en: 'Installed' }, ctx);
  if (requirement) OM.addItem(doc, 'requirements', { name_ar: 'عربون', name_en: 'Deposit' }, ctx);
  OM.addItem(doc, 'order_types', { name_ar: 'مطبخ', name_en: 'Kitchen' }, ctx);
  OM.addItem(doc, 'reps', { name_ar: 'سامي', name_en: 'Sami' }, ctx);
  const order = (fields = {}, c = {}) => OM.createOrder(doc, { customer: 'Hala', m2: 4, ...fields }, { now: NOW, ...c });
  return { doc, order };
}
