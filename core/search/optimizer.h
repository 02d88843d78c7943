#pragma once
// The optimizer the page drives: created per run, stepped in time slices
// from the page's timer chain, then finalized once.
#include <memory>
#include <vector>

#include "base/json.h"
#include "engine/model.h"

namespace bv::engine {

// What one step reports.
struct StepReport {
  bool done = false;    // nothing is left to do
  int sheets = 0;       // slabs filled so far in the current search run
  double progress = 0;  // share of the work done, 0..1
};

class Optimizer {
 public:
  virtual ~Optimizer() = default;
  virtual int unitsCount() const = 0;   // units built from the piece rows
  virtual int poolCount() const = 0;    // slabs in the pool
  virtual int configCount() const = 0;  // packing configurations tried per slab
  // About `ms` milliseconds of work (none when ms is not positive); a step
  // runs past its slice by at most one packing of one slab.
  virtual StepReport step(double ms) = 0;
  // The result so far; units not yet placed are reported as unplaced. Works
  // before done too (the caller stopped). Later calls give the same result.
  // The end passes (elimination, compaction, the record) run inside the
  // steps once the search is over, so after done this is short.
  virtual Result finalize() = 0;
  // The same result as the record the page receives (toJson of it),
  // mostly written during the steps.
  virtual Json finalizeJson() = 0;
};

// The automatic layer when cutDir is "auto" (or absent) or some piece is a
// notched L; otherwise one search run with strip compaction.
std::unique_ptr<Optimizer> createOptimizer(const std::vector<PieceDef>& pieceDefs,
                                           const std::vector<SheetDef>& sheetDefs, const Settings& st);

// Some piece is an L with both notch sides above 0 and a whole quantity
// (1 when unreadable) of at least 1.
bool hasPocketL(const std::vector<PieceDef>& pieceDefs);

// True when the settings leave the cut direction to the optimizer.
bool autoDirection(const Settings& st);

}  // namespace bv::engine
