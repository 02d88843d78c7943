/*
 * Checks the input of a run and then picks the optimizer for it: the automatic layer when the
 * direction is open or a notched L is present, else a single search run.
 */
#include "search/optimizer.h"

#include "base/js_read.h"
#include "engine/limits.h"
#include "search/auto_layer.h"
#include "search/search_run.h"

namespace bv::engine {

bool autoDirection(const Settings& st) { return st.cutDir.empty() || st.cutDir == "auto"; }

bool hasPocketL(const std::vector<PieceDef>& pieceDefs) {
  for (const PieceDef& p : pieceDefs) {
    // Written as !(x > 0) so that a notch side that is NaN also counts as no notch.
    if (p.shape != "L" || !(p.notchW > 0) || !(p.notchH > 0)) continue;
    if (wholeOr(member(p.raw, "qty"), 1) >= 1) return true;
  }
  return false;
}

std::unique_ptr<Optimizer> createOptimizer(const std::vector<PieceDef>& pieceDefs,
                                           const std::vector<SheetDef>& sheetDefs, const Settings& st) {
  checkRunInput(pieceDefs, sheetDefs, st);
  if (autoDirection(st) || hasPocketL(pieceDefs)) return std::make_unique<AutoLayer>(pieceDefs, sheetDefs, st);
  return std::make_unique<SearchRun>(pieceDefs, sheetDefs, st, true);
}

}  // namespace bv::engine
