// Helpers of the run, result and settings page tests: a project record laid
// over the defaults, the app opened on it, messages collected, a run awaited.
import { openApp } from '../app/lib.mjs';

/** A piece row with the typed fields as text. */
export function piece(id, w, h, qty, extra = {}) {
  return { id, label: '', w: String(w), h: String(h), qty: String(qty), orient: 'auto', shape: 'rect', notchW: '', notchH: '',
    group: '', veinEdge: 'w', veinAlign: 'start', ...extra };
}

/** A slab type. */
export function slab(id, w, h, qty, extra = {}) {
  return { id, label: '', w, h, qty, cost: 0, enabled: true, defects: [], ...extra };
}

/** A kitchen order: counters, an island and splash strips on 330 × 160 slabs. */
export function kitchen(over = {}) {
  return {
    lang: 'en', project: 'Kitchen', customer: 'Ali',
    pieces: [piece('p1', 240, 62, 2, { label: 'Counter' }), piece('p2', 180, 90, 1, { label: 'Island' }),
      piece('p3', 240, 10, 4, { label: 'Splash' })],
    sheets: [slab('s1', 330, 160, 5)],
    settings: { unit: 'سم', mode: 'saw', kerf: 0.5, trim: 1, allowRotation: true, cutDir: 'auto', minOffcutL: 120,
      minOffcutW: 60, remnantsFirst: true, defectsFirst: true, maxStages: 2, hidePlanPrint: true },
    ...over,
  };
}

/** An order large enough that its run takes many slices. */
export function bigOrder(over = {}) {
  const pieces = [];
  for (let i = 0; i < 160; i++) pieces.push(piece('b' + i, 20 + ((i * 37) % 140), 10 + ((i * 53) % 70), 1 + (i % 6)));
  return kitchen({ pieces, sheets: [slab('s1', 330, 160, 80), slab('s2', 300, 140, 80)], ...over });
}

/** Opens the app on `project`; `page.messages` collects alerts, confirms are answered by `page.answer`. */
export async function openProject(browser, project, opts = {}) {
  const page = await openApp(browser, {
    saved: project,
    ...opts,
    onPage: (p) => {
      p.messages = [];
      p.answer = true;
      p.on('dialog', (d) => {
        p.messages.push(d.message());
        if (d.type() === 'confirm') (p.answer ? d.accept() : d.dismiss()).catch(() => {});
        else d.accept().catch(() => {});
      });
      if (opts.onPage) opts.onPage(p);
    },
  });
  return page;
}

/** Waits until no run is going. */
export async function runDone(page) {
  await page.waitForFunction(() => !BUSY);
}

/** Presses the run button and waits for the run's end. */
export async function optimize(page) {
  await page.click('#goBtn');
  await runDone(page);
}
