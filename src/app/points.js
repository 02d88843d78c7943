// Extension points: the steps later files add to screens. One table says who
// adds what to which screen, and in which order; no file replaces another
// file's function.

/** Point name → the step names allowed there, in the order they run. */
const BV_POINTS = Object.freeze({
  'result': Object.freeze(['stock-calc', 'approve-open-note', 'approve-box', 'labels-approved', 'labels-pieces', 'holes', 'edges', 'orders']),
  'pieces': Object.freeze(['holes', 'edges']),
  'sheets': Object.freeze(['stock-calc']),
  'all': Object.freeze(['stock', 'orders']),
  'stock:after': Object.freeze(['manager-code', 'labels', 'barcode', 'years', 'support']),
  'orders-screen': Object.freeze(['years', 'support']),
  'invalidate': Object.freeze(['approve']),
  'stock:before': Object.freeze(['support']),
  'stock:action': Object.freeze(['barcode']),
  'stock:push': Object.freeze(['app-settings']),
  'record:before': Object.freeze(['orders', 'edges']),
  'record:after': Object.freeze(['orders']),
  'stock:loaded': Object.freeze(['stock-calc', 'years']),
  'stock:pulled': Object.freeze(['app-settings']),
  'piece-svg': Object.freeze(['holes', 'edges']),
  'labels:pieces': Object.freeze(['holes']),
  'report:html': Object.freeze(['edges']),
  'report:sheets': Object.freeze(['edges']),
  'stock:commit-fn': Object.freeze(['barcode']),
  'stock:search': Object.freeze(['barcode']),
  'stock:sync-html': Object.freeze(['support']),
  'calc': Object.freeze(['stock-calc']),
  'stock:draw': Object.freeze(['orders', 'screens']),
  'stock:writable': Object.freeze(['years']),
  'stock:save': Object.freeze(['support']),
  'stock:sync': Object.freeze(['support']),
});

/** Point name → (step name → registered function). Filled while the page loads. */
const BV_STEPS = new Map();

/** What a `bvRun` step returns when it redrew the screen itself: the run of that point ends. */
const BV_STOP = Object.freeze({ bvStop: true });

function bvListed(point, step) {
  return Object.prototype.hasOwnProperty.call(BV_POINTS, point) && BV_POINTS[point].includes(step);
}

/**
 * Registers `fn` as step `step` of point `point`; a step that is not listed,
 * registered twice or without a function stops loading.
 * @param {string} point @param {string} step @param {Function} fn
 */
function bvOn(point, step, fn) {
  if (!bvListed(point, step)) throw new Error('bvOn: ' + point + ' / ' + step + ' is not listed in BV_POINTS (ui)');
  if (!BV_STEPS.has(point)) BV_STEPS.set(point, new Map());
  const steps = BV_STEPS.get(point);
  if (steps.has(step)) throw new Error('bvOn: ' + point + ' / ' + step + ' registered twice');
  if (typeof fn !== 'function') throw new Error('bvOn: ' + point + ' / ' + step + ' has no function');
  steps.set(step, fn);
}

/** The registered functions of a point, in the table's order (absent modules are skipped). */
function bvStepsOf(point) {
  const steps = BV_STEPS.get(point);
  if (!steps || !Object.prototype.hasOwnProperty.call(BV_POINTS, point)) return [];
  return BV_POINTS[point].filter((s) => steps.has(s)).map((s) => steps.get(s));
}

/**
 * Runs the steps of a point in order; a step that returns BV_STOP ends the run.
 * @param {string} point @param {...any} args @returns {boolean} true when a step stopped the run
 */
function bvRun(point, ...args) {
  for (const fn of bvStepsOf(point)) if (fn(...args) === BV_STOP) return true;
  return false;
}

/**
 * Awaits each step of a point in order.
 * @param {string} point @param {...any} args @returns {Promise<void>}
 */
async function bvRunAsync(point, ...args) {
  for (const fn of bvStepsOf(point)) await fn(...args);
}

/**
 * Passes a value through the steps of a point, each returning it changed.
 * @param {string} point @param {any} value @param {...any} args @returns {any}
 */
function bvFilter(point, value, ...args) {
  let v = value;
  for (const fn of bvStepsOf(point)) v = fn(v, ...args);
  return v;
}

/**
 * The first step that answers anything but undefined takes over the call.
 * @param {string} point @param {...any} args @returns {{v:any}|null}
 */
function bvTake(point, ...args) {
  for (const fn of bvStepsOf(point)) {
    const v = fn(...args);
    if (v !== undefined) return { v };
  }
  return null;
}
