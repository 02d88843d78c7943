// The page's turn between two stretches of long work: input and drawing run,
// then the work goes on. Every job that runs in slices (a workbook read, a
// run and its end, the late drawings, a long save) takes the same budget and
// yields the same way, so the page answers alike whatever it is doing.

/**
 * How long one slice of work may run before the page gets its turn (ms):
 * under the 50 ms at which a task counts as long, and no shorter, for every
 * turn costs a frame (a run of 25 ms slices took a quarter longer).
 */
let BV_SLICE_MS = 40;

/**
 * Runs `f` in a task of its own, soon. A message, not a timer: timers may be
 * held back (a page in the background, a test's clock) and a chain of them
 * waits 4 ms a turn, and long work must wait on neither.
 * @param {() => void} f
 */
function bvNextTask(f) {
  if (typeof MessageChannel !== 'function') return void setTimeout(f, 0);
  const ch = new MessageChannel();
  ch.port1.onmessage = () => {
    ch.port1.close();
    f();
  };
  ch.port2.postMessage(0);
}

/**
 * The page's turn as a promise. Tests may hold it to stop a job at a known point.
 * @returns {Promise<void>}
 */
let bvNextSlice = () => new Promise((resolve) => bvNextTask(resolve));

/** The refusal a cancelled job ends with. @returns {Error} */
function bvCancelledErr() {
  const e = new Error('E_CANCELLED');
  e.code = 'E_CANCELLED';
  return e;
}

/** Whether an error is a cancelled job's. @param {any} e @returns {boolean} */
function bvIsCancelled(e) {
  return !!e && e.code === 'E_CANCELLED';
}
