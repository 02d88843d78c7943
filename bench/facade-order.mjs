// The generated mixed order of the engine benchmark (same generator and
// seed), as a saved project of the page: n pieces, one of each, 20–150 ×
// 10–80 on 320 × 160 slabs.
import { rng } from './rng.mjs';

export function facadeOrder(n, lang = 'en') {
  const r = rng(n);
  const between = (lo, hi) => lo + Math.floor(r() * (hi - lo + 1));
  const pieces = [];
  for (let i = 0; i < n; i++) {
    pieces.push({ id: 'p' + i, label: 'p' + i, w: String(between(20, 150)), h: String(between(10, 80)), qty: '1', orient: 'auto',
      shape: 'rect', notchW: '', notchH: '', group: '', veinEdge: 'w', veinAlign: 'start' });
  }
  return {
    lang, project: 'Facade', customer: 'Bench',
    pieces, sheets: [{ id: 'S', label: 'S', w: 320, h: 160, qty: Math.ceil(n / 6) + 5, cost: 500, enabled: true, defects: [] }],
    settings: { unit: 'سم', mode: 'saw', kerf: 0.5, trim: 1, allowRotation: true, cutDir: 'length', minOffcutL: 120,
      minOffcutW: 60, remnantsFirst: true, defectsFirst: true, maxStages: 0, hidePlanPrint: true },
  };
}
