#include "saw/cut_plan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/js_write.h"
#include "engine/model_json.h"

namespace bv::saw {
namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Slabs packed by the one-slab packer (fixtures/<name>.json, with the kerf
// and trim they were packed with) and their operator plans, checked
// against the slab drawings and pinned in fixtures/<name>.plan.json:
// - kitchen: seven rectangles, trim 1, kerf 0.4;
// - holes-over-defect: holed tops laid over defects, kerf 0.5;
// - vein-block: two vein blocks cut as one box each, trim 2;
// - many-small: 72 small pieces, still within the search budget;
// - notch-straddle: a piece sticking out of an L's notch, cut at the inner corner.
class CutPlanGolden : public ::testing::TestWithParam<const char*> {};

TEST_P(CutPlanGolden, MatchesThePinnedPlan) {
  const std::string name = GetParam();
  const Json f = Json::parse(readText("fixtures/" + name + ".json"));
  const engine::Layout L = engine::layoutFromJson(f["L"]);
  const CutPlan p = cutPlan(L, f["kerf"].get<double>(), f["trim"].get<double>());
  std::string want = readText("fixtures/" + name + ".plan.json");
  while (!want.empty() && want.back() == '\n') want.pop_back();
  EXPECT_EQ(jsonText(toJson(p)), want);
  // The plan only reads the layout.
  EXPECT_EQ(jsonText(engine::toJson(L)), jsonText(engine::toJson(engine::layoutFromJson(f["L"]))));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CutPlanGolden,
                         ::testing::Values("kitchen", "holes-over-defect", "vein-block", "many-small", "notch-straddle"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
}  // namespace bv::saw
