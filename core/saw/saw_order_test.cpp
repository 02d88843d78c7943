#include "saw/saw_order.h"

#include <gtest/gtest.h>

#include <string>

#include "base/js_write.h"
#include "saw/cut_plan.h"
#include "saw/test_layouts.h"

namespace bv::saw {
namespace {

using namespace testing;

std::string cutsText(const std::vector<PlanCut>& cuts) {
  std::string s;
  for (const PlanCut& c : cuts)
    s += std::to_string(c.no) + ":" + (c.stage.trim ? std::string("t") : std::to_string(c.stage.n)) +
         (c.v ? "V" : "H") + numberText(c.at) + "[" + numberText(c.a) + "," + numberText(c.b) + "] ";
  return s;
}

// 0      30      60        100
// +-------+-------+---------+ 0
// |       |   B   |    D    |
// |   A   |       +---------+ 20
// |       +-------+         |
// |       |   C   |    E    |
// +-------+-------+---------+ 60
// The vertical chain at 30 and 60 comes first, left to right; then the cut
// inside the rightmost part (D|E at 20), then the middle part (B|C at 30).
TEST(SawOrder, VerticalChainIsNumberedWithItsRightmostPartFirst) {
  const Json j = slab(100, 60,
                      {piece(0, 0, 30, 60), piece(30, 0, 30, 30), piece(30, 30, 30, 30), piece(60, 0, 40, 20),
                       piece(60, 20, 40, 40)});
  const auto order = sawOrder(layoutOf(j), 0, 0);
  ASSERT_TRUE(order.has_value());
  EXPECT_EQ(cutsText(order->cuts), "1:1V30[0,60] 2:1V60[0,60] 3:2H20[60,100] 4:2H30[30,60] ");
  EXPECT_TRUE(order->moves.empty());
}

// 0          50          100
// +-----------+-----------+ 0
// |     A     |     B     |
// +-----------+-----------+ 25
// |     C     |     D     |
// +-----------+-----------+ 50
// A grid: one horizontal strip cut, then the shared vertical line crosses
// both rows in one pass. Strips along the slab's long side win the tie.
TEST(SawOrder, SharedCrossLineCutsAllRowsInOnePass) {
  const Json j = slab(100, 50,
                      {piece(0, 0, 50, 25), piece(50, 0, 50, 25), piece(0, 25, 50, 25), piece(50, 25, 50, 25)});
  const auto order = sawOrder(layoutOf(j), 0, 0);
  ASSERT_TRUE(order.has_value());
  EXPECT_EQ(cutsText(order->cuts), "1:1H25[0,100] 2:1V50[0,50] ");
}

// 0     30 35   55 60    90 95 100
// +------+       +--------+     + 0
// |  A   |  waste|   B    |     |
// +------+       +--------+     + 50     kerf 5, trim 0
// A cut one kerf before B is written at B's edge (60); compaction would
// pull B's part 25 towards the start.
TEST(SawOrder, WritesPieceEdgesAndRecordsTheMoves) {
  const Json j = slab(100, 50, {piece(0, 0, 30, 50), piece(60, 0, 30, 50)});
  const auto order = sawOrder(layoutOf(j), 5, 0);
  ASSERT_TRUE(order.has_value());
  EXPECT_EQ(cutsText(order->cuts), "1:1V30[0,50] 2:1V60[0,50] 3:1V90[0,50] ");
  ASSERT_EQ(order->moves.size(), 1u);
  EXPECT_TRUE(order->moves[0].v);
  EXPECT_EQ(order->moves[0].part.x, 60);
  EXPECT_EQ(order->moves[0].shift, -25);
}

TEST(SawOrder, EdgeTrimsComeFirstAsStageZero) {
  const Json j = slab(104, 54, {piece(2, 2, 50, 50), piece(52, 2, 50, 50)});
  const auto order = sawOrder(layoutOf(j), 0, 2);
  ASSERT_TRUE(order.has_value());
  EXPECT_EQ(cutsText(order->cuts), "1:0H2[0,104] 2:0H52[0,104] 3:0V2[2,52] 4:0V102[2,52] 5:1V52[2,52] ");
}

// Twenty rows of twenty 10 x 10 pieces, one kerf apart: the search gives up
// past its budget and the plan keeps the stage-plan order.
TEST(SawOrder, SeveralHundredPiecesFallBackToStagePlanOrder) {
  std::vector<Json> ps;
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 20; ++c) ps.push_back(piece(c * 11, r * 11, 10, 10));
  const engine::Layout L = layoutOf(slab(219, 219, ps));
  EXPECT_FALSE(sawOrder(L, 1, 0).has_value());
  const CutPlan p = cutPlan(L, 1, 0);
  EXPECT_TRUE(p.feasible);
  EXPECT_EQ(p.stages, 2);
  EXPECT_FALSE(p.sawOrder);
  EXPECT_FALSE(toJson(p).contains("order"));
  EXPECT_EQ(p.cuts.size(), 19u + 20u * 19u);
}

TEST(SawOrder, InseparableSlabHasNoOrder) {
  const Json j = slab(30, 30,
                      {piece(0, 0, 20, 10), piece(20, 0, 10, 20), piece(10, 20, 20, 10), piece(0, 10, 10, 20),
                       piece(10, 10, 10, 10)});
  EXPECT_FALSE(sawOrder(layoutOf(j), 0, 0).has_value());
  const CutPlan p = cutPlan(layoutOf(j), 0, 0);
  EXPECT_FALSE(p.feasible);
  EXPECT_TRUE(p.cuts.empty());
}

// Touching pieces with a kerf: the plan shown is the kerf-0 one, in the
// operator's order worked out without kerf.
TEST(CutPlan, KerfClashShowsTheBareOrder) {
  const Json j = slab(100, 50, {piece(0, 0, 50, 50), piece(50, 0, 50, 30)});
  const CutPlan p = cutPlan(layoutOf(j), 5, 0);
  EXPECT_TRUE(p.kerfClash);
  EXPECT_EQ(p.stages, NO_PLAN);
  EXPECT_TRUE(p.sawOrder);
  EXPECT_EQ(cutsText(p.cuts), "1:1V50[0,50] 2:2H30[50,100] ");
}

}  // namespace
}  // namespace bv::saw
