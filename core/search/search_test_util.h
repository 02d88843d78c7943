#pragma once
// Test helpers of the search: orders go through the same JSON readers the
// seam uses; runs are driven the way the page drives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/js_write.h"
#include "engine/model_json.h"
#include "metrics/safety.h"
#include "search/optimizer.h"

namespace bv::engine::test {

struct Order {
  std::vector<PieceDef> pieces;
  std::vector<SheetDef> sheets;
  Settings st;
};

inline Order orderOf(const char* pieces, const char* sheets, const char* st = "{}") {
  return {piecesFromJson(Json::parse(pieces)), sheetDefsFromJson(Json::parse(sheets)),
          settingsFromJson(Json::parse(st))};
}

// Steps with `ms` until done (at most `maxSteps` steps), then finalizes.
inline Result runToEnd(Optimizer& opt, double ms = 1e9, int maxSteps = 1000000) {
  for (int i = 0; i < maxSteps && !opt.step(ms).done; ++i) {
  }
  return opt.finalize();
}

inline std::string text(const Result& r) { return jsonText(toJson(r)); }

// Every unit of the order is placed once, left unplaced or oversize, and
// the layouts pass the safety check.
inline void expectWhole(const Result& r, std::size_t units) {
  std::vector<std::string> ids;
  for (const Layout& l : r.layouts)
    for (const Placement& p : l.placements) ids.push_back(p.unit->id);
  for (const UnitRef& u : r.unplaced) ids.push_back(u->id);
  for (const UnitRef& u : r.oversize) ids.push_back(u->id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids.size(), units);
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "a unit appears twice";
  EXPECT_EQ(metrics::validateAll(r.layouts), std::vector<std::string>{});
}

}  // namespace bv::engine::test
