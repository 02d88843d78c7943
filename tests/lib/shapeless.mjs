// A stock file sealed correctly over rows that are no records: a kind
// without its id, a null material and a null lot. Every byte check passes,
// so only the document rules stand between it and the screens. Runs inside
// the page (pass it to page.evaluate).
export function sealShapeless() {
  const Stock = window.Brelvano.Stock;
  const lenient = Stock.envelope('BVSTOCK1', {
    field: 'stock',
    validate: () => ({ ok: true, errors: [] }),
    migrate: () => [],
    counts: () => ({ materials: 1, lots: 1, offcuts: 0, movements: 0 }),
  });
  const doc = Stock.createEmpty({ now: '2026-12-01T08:00:00Z', app_version: 't', settings: { actor_name: 'shapeless' } });
  return lenient.encode({ ...doc, kinds: [{}], materials: [null], lots: [null] });
}
