#include "metrics/safety.h"

#include <gtest/gtest.h>

#include "saw/test_layouts.h"

namespace bv::metrics {
namespace {

using namespace saw::testing;

const std::string OUT = ": قطعة خارج الحدود";
const std::string OVER = ": قطعة فوق عيب";
const std::string OVERLAP = ": تداخل بين قطعتين";

// A 40 x 40 piece with a 20 x 20 sink cut-out 10 in from its left and back.
Json sinkPiece(double x, double y) {
  Json p = piece(x, y, 40, 40);
  p["unit"]["members"][0]["holes"] =
      Json::array({{{"shape", "rect"}, {"w", 20}, {"h", 20}, {"fromLeft", 10}, {"fromBack", 10}}});
  return p;
}

struct SafetyCase {
  const char* name;
  Json layout;
  std::vector<std::string> issues;
};

void PrintTo(const SafetyCase& c, std::ostream* os) { *os << c.name; }

class SafetyCheck : public ::testing::TestWithParam<SafetyCase> {};

TEST_P(SafetyCheck, ReportsEachIssueOnce) {
  const SafetyCase& c = GetParam();
  EXPECT_EQ(validateAll({layoutOf(c.layout)}), c.issues);
}

const std::string S1 = "لوح 1";

INSTANTIATE_TEST_SUITE_P(
    Layouts, SafetyCheck,
    ::testing::Values(
        // 0    50   100
        // +----+----+ 0
        // | A  | B  |      sharing an edge is no overlap
        // +----+----+ 50
        SafetyCase{"SharedEdgePasses", slab(100, 50, {piece(0, 0, 50, 50), piece(50, 0, 50, 50)}), {}},
        SafetyCase{"PieceOffTheSlab", slab(100, 50, {piece(60, 0, 50, 50)}), {S1 + OUT}},
        SafetyCase{"PieceOverADefect", slab(100, 50, {piece(0, 0, 50, 50)}, {defect(10, 10, 2, 2)}), {S1 + OVER}},
        // Hole from (10,10) to (30,30); the defect lies 5 inside it.
        SafetyCase{"DefectInsideAHolePasses", slab(100, 50, {sinkPiece(0, 0)}, {defect(15, 15, 5, 5)}), {}},
        // The defect touches the hole's edge: no 0.5 to spare.
        SafetyCase{"DefectOnAHoleEdge", slab(100, 50, {sinkPiece(0, 0)}, {defect(10, 15, 5, 5)}), {S1 + OVER}},
        // 0          60       100
        // +-----------+        + 0
        // |     L     |        |
        // |    +---+--+        + 20    a piece inside the notch of an L
        // |    | Q |           |
        // +----+---+-----------+ 40
        SafetyCase{"PieceInANotchPasses", slab(100, 40, {lPiece(0, 0, 60, 40, 30, 20), piece(32, 22, 25, 18)}), {}},
        SafetyCase{"PieceInTheLsBodyOverlaps",
                   slab(100, 40, {lPiece(0, 0, 60, 40, 30, 20), piece(20, 22, 25, 18)}),
                   {S1 + OVERLAP}},
        // A overlaps B and C: the same text once.
        SafetyCase{"DuplicateOverlapOnce",
                   slab(100, 50, {piece(0, 0, 60, 50), piece(50, 0, 30, 20), piece(50, 25, 30, 20)}),
                   {S1 + OVERLAP}},
        SafetyCase{"IssuesInTheOrderFound",
                   slab(100, 50, {piece(0, 0, 60, 50), piece(50, 0, 60, 50)}, {defect(5, 5, 1, 1)}),
                   {S1 + OVER, S1 + OVERLAP, S1 + OUT}}),
    [](const auto& info) { return std::string(info.param.name); });

// A vein block is one outline: a piece laid in the blade gap between its
// members still overlaps it.
TEST(SafetyCheck, VeinBlockIsCheckedByItsOutline) {
  Json block = piece(0, 0, 50, 60.5);
  block["unit"]["kind"] = "group";
  block["unit"]["members"] = Json::array({{{"w", 50}, {"h", 30}}, {{"w", 50}, {"h", 30}, {"oy", 30.5}}});
  EXPECT_EQ(validateAll({layoutOf(slab(100, 70, {block, piece(0, 30, 50, 0.5)}))}),
            std::vector<std::string>{S1 + OVERLAP});
}

TEST(SafetyCheck, SlabsAreNumberedFromOne) {
  const engine::Layout good = layoutOf(slab(100, 50, {piece(0, 0, 50, 50)}));
  const engine::Layout bad = layoutOf(slab(100, 50, {piece(0, 0, 50, 50)}, {defect(1, 1, 1, 1)}));
  EXPECT_EQ(validateAll({good, bad, bad}), (std::vector<std::string>{"لوح 2" + OVER, "لوح 3" + OVER}));
  EXPECT_TRUE(validateAll({}).empty());
  // A part of a result names its slabs by their place in the whole.
  EXPECT_EQ(validateAll({bad, good}, 41), (std::vector<std::string>{"لوح 41" + OVER}));
}

TEST(SubRects, TurnedLKeepsItsNotchBottomLeft) {
  // Turned 100 x 80 L with a 40 x 30 notch: on the slab the notch is 30
  // along x and 40 along y, at the bottom-left.
  const Json j = slab(200, 200, {lPiece(0, 0, 80, 100, 40, 30, true)});
  const auto rs = subRects(layoutOf(j).placements[0]);
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(std::vector<double>({rs[0].x, rs[0].y, rs[0].w, rs[0].h}), (std::vector<double>{0, 0, 80, 60}));
  EXPECT_EQ(std::vector<double>({rs[1].x, rs[1].y, rs[1].w, rs[1].h}), (std::vector<double>{30, 60, 50, 40}));
}

}  // namespace
}  // namespace bv::metrics
