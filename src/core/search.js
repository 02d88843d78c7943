// The optimizer search: the page's face of the core's optimizer. The core
// keeps the optimizer between calls behind a numeric handle; the page steps
// it from its timer chain and takes the result once.

/**
 * Creates the optimizer of one run: the automatic layer when the cut
 * direction is "auto" (or absent) or some piece is a notched L, otherwise one
 * search run with strip compaction.
 * @param {object[]} pieceDefs piece rows @param {object[]} sheetDefs slab types @param {object} st engine settings
 * @returns {{unitsCount:number, poolCount:number, configCount:number,
 *   step:(ms:number)=>{done:boolean, sheets:number, progress:number}, finalize:()=>object, free:()=>void}}
 */
function createOptimizer(pieceDefs, sheetDefs, st) {
  const made = bvCore('optimizerCreate', { pieces: pieceDefs, sheets: sheetDefs, st });
  let id = made.id;
  // A core that failed and was made anew holds no optimizer of this run.
  const gen = bvCoreGen();
  const live = () => {
    if (gen !== bvCoreGen()) throw bvCoreErr('E_HANDLE', 'the core was restarted');
    return id;
  };
  return {
    unitsCount: made.unitsCount,
    poolCount: made.poolCount,
    configCount: made.configCount,
    /** About `ms` milliseconds of work. */
    step(ms) {
      return bvCore('optimizerStep', { id: live(), ms });
    },
    /** The result (works after a stop too); frees the optimizer. */
    finalize() {
      try {
        return bvCore('optimizerFinalize', { id: live() });
      } finally {
        // A failed finalize must not leave the run's memory behind.
        if (id != null && gen === bvCoreGen()) bvCore('optimizerFree', { id });
        id = null;
      }
    },
    /** Releases the optimizer without a result (a failed or abandoned run). */
    free() {
      if (id != null && gen === bvCoreGen()) bvCore('optimizerFree', { id });
      id = null;
    },
  };
}
