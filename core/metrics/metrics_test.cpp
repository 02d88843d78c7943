/*
 * Checks the figures metricsOf draws from hand-built layouts: areas, usable offcuts, waste,
 * perimeters and cuts. oneSlab supplies a slab small enough to work out in the head, and the
 * parameterised cases vary the minimum offcut size around its 40x50 offcut. The later tests cover
 * several slabs, L pieces and vein blocks, figures carried on through JSON, and minimums read from
 * settings.
 */
#include "metrics/metrics.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/js_write.h"
#include "engine/model_json.h"
#include "saw/test_layouts.h"

namespace bv::metrics {
namespace {

using namespace saw::testing;

// 0           60          100
// +------------+-----------+ 0
// |            |           |
// |   piece    |  offcut   |
// |   60x50    |  40x50    |
// +------------+-----------+ 50     cut: one vertical line at 60
engine::Layout oneSlab(std::vector<Json> defects = {}) {
  Json j = slab(100, 50, {piece(0, 0, 60, 50)}, std::move(defects));
  // Free rectangle and cut are written by hand, so no planner has to find them first. defect()
  // serves here as a plain rectangle maker; nothing is flawed at 60,0.
  j["free"] = Json::array({defect(60, 0, 40, 50)});
  j["cuts"] = Json::array({{{"x1", 60}, {"y1", 0}, {"x2", 60}, {"y2", 50}}});
  return layoutOf(j);
}

// minL is held against the offcut's longer side (50) and minW against its shorter one (40),
// whichever way it lies on the slab.
struct OffcutCase {
  const char* name;
  double minL, minW;
  bool usable;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OffcutCase.
void PrintTo(const OffcutCase& c, std::ostream* os) { *os << c.name; }

class UsableOffcut : public ::testing::TestWithParam<OffcutCase> {};

TEST_P(UsableOffcut, CountsOnlyOffcutsOfTheMinimumSize) {
  const OffcutCase& c = GetParam();
  const Metrics m = metricsOf({oneSlab()}, c.minL, c.minW);
  // The slab is 100 x 50 = 5000 and the piece 60 x 50 = 3000, which leaves 2000. Rejected, that is
  // a waste of 2000 / 5000 = 0.4.
  EXPECT_EQ(m.total, 5000);
  EXPECT_EQ(m.used, 3000);
  EXPECT_EQ(m.usable, c.usable ? 2000 : 0);
  EXPECT_EQ(m.usableCount, c.usable ? 1 : 0);
  EXPECT_EQ(m.offcuts.size(), c.usable ? 1u : 0u);
  // What is not usable is dead stone, and raises the waste.
  EXPECT_EQ(m.dead, c.usable ? 0 : 2000);
  EXPECT_DOUBLE_EQ(m.wasteRatio, c.usable ? 0 : 0.4);
  EXPECT_DOUBLE_EQ(m.util, 0.6);
}

// Both minimums are inclusive: 50 by 40 passes exactly, and 0.001 more on either side rejects the
// offcut.
INSTANTIATE_TEST_SUITE_P(Sizes, UsableOffcut,
                         ::testing::Values(OffcutCase{"ExactlyTheMinimum", 50, 40, true},
                                           OffcutCase{"LongSideShortBy0001", 50.001, 40, false},
                                           OffcutCase{"ShortSideShortBy0001", 50, 40.001, false},
                                           OffcutCase{"NoMinimum", 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With a total of 0 the ratios must come out as 0, not as 0 / 0. Comparing text also pins the key
// order.
TEST(Metrics, NoLayoutsGivesZeros) {
  const Metrics m = metricsOf(std::vector<engine::Layout>{}, 120, 60);
  EXPECT_EQ(jsonText(toJson(m)),
            R"({"sheets":0,"cleanSheets":0,"defSheets":0,"used":0,"total":0,"usable":0,"usableCount":0,)"
            R"("offcuts":[],"util":0,"dead":0,"wasteRatio":0,"perimeter":0,"cutLength":0,"cutCount":0})");
}

TEST(Metrics, CountsSlabsPerimeterAndCuts) {
  engine::Layout a = oneSlab();
  // The flaw lies inside the offcut, yet the free list still names the full 40x50, so both slabs
  // report the same offcut.
  engine::Layout b = oneSlab({defect(70, 10, 2, 2)});
  b.sheet.no = 2;
  const Metrics m = metricsOf({a, b}, 40, 40);
  EXPECT_EQ(m.sheets, 2);
  EXPECT_EQ(m.cleanSheets, 1);
  EXPECT_EQ(m.defSheets, 1);
  // Each slab adds 2 x (60 + 50) = 220 of piece edge and one cut 50 long.
  EXPECT_EQ(m.perimeter, 2 * 220);
  EXPECT_EQ(m.cutCount, 2);
  EXPECT_EQ(m.cutLength, 100);
  EXPECT_EQ(jsonText(toJson(m)["offcuts"]), R"([{"sheet":"S","no":1,"w":40,"h":50},{"sheet":"S","no":2,"w":40,"h":50}])");
}

// An L counts its area without the notch but its perimeter by its box; a
// vein block counts every piece in it.
TEST(Metrics, LAndVeinBlockAreasAndPerimeters) {
  // The box holds two 30 high members and a 0.5 gap. Its area would be 3025, but the members' 2 x
  // 1500 = 3000 is what counts as used.
  Json block = piece(0, 0, 50, 60.5);
  block["unit"]["kind"] = "group";
  block["unit"]["members"] = Json::array({{{"w", 50}, {"h", 30}}, {{"w", 50}, {"h", 30}, {"oy", 30.5}}});
  const Json j = slab(200, 100, {lPiece(60, 0, 100, 80, 40, 30), block});
  const Metrics m = metricsOf({layoutOf(j)}, 0, 0);
  EXPECT_EQ(m.used, 100 * 80 - 40 * 30 + 2 * 50 * 30);
  EXPECT_EQ(m.perimeter, 2 * (100 + 80) + 2 * 2 * (50 + 30));
}

// A result taken in parts, each part's figures handed back as JSON (as the
// page does between its steps), ends with the very text of one call: the
// sums go on in the same order, so not even the last digit moves.
TEST(Metrics, PartsCarriedOnGiveTheFiguresOfOneCall) {
  std::vector<engine::Layout> all;
  for (int i = 0; i < 7; ++i) {
    Json j = slab(100.3 + i, 50.7, {piece(0, 0, 60.1, 50.7), lPiece(60.1, 0, 30.3, 20.9, 10.1, 5.3)},
                  i % 3 ? std::vector<Json>{} : std::vector<Json>{defect(95, 45, 1, 1)});
    // Against the minimum of 30 by 20 the first rectangle is usable (40.2 x 29.8 at i = 0) and the
    // second is not, as its longer side stays 20.9. Both usable and dead area are thus carried on.
    j["free"] = Json::array({defect(60.1, 20.9, 40.2 + i, 29.8), defect(90.4, 0, 9.9 + i, 20.9)});
    j["cuts"] = Json::array({{{"x1", 60.1}, {"y1", 0}, {"x2", 60.1}, {"y2", 50.7}}});
    engine::Layout L = layoutOf(j);
    L.sheet.no = i + 1;
    all.push_back(L);
  }
  const std::string whole = jsonText(toJson(metricsOf(all, 30, 20)));
  for (const std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{6}}) {
    const std::vector<engine::Layout> a(all.begin(), all.begin() + cut), b(all.begin() + cut, all.end());
    const Json part = Json::parse(jsonText(toJson(metricsOf(a, 30, 20))));
    EXPECT_EQ(jsonText(toJson(metricsOf(b, 30, 20, metricsFromJson(part)))), whole) << "cut after " << cut;
  }
  // Carried figures must be complete: a missing field throws instead of counting as zero.
  const Json lacking{{"sheets", 1}};
  EXPECT_THROW(metricsFromJson(lacking), Error);
}

TEST(Metrics, SettingsGiveTheMinimumOffcut) {
  engine::Result r;
  r.layouts = {oneSlab()};
  engine::Settings st = engine::settingsFromJson(Json{{"minOffcutL", "50"}, {"minOffcutW", 45}});
  EXPECT_EQ(metricsOf(r, st).usableCount, 0);
  // Unreadable text is no error: the offcut 40 wide now passes, so the minimum put in its place is
  // at most 40.
  st = engine::settingsFromJson(Json{{"minOffcutL", "50"}, {"minOffcutW", "abc"}});
  EXPECT_EQ(metricsOf(r, st).usableCount, 1);
}

}  // namespace
}  // namespace bv::metrics
