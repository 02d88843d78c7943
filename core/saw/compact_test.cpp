/*
 * Checks which slabs compactSlab moves, where the pieces end up, and that a refused slab keeps its
 * full JSON text. The layouts are small enough to follow by hand, with a kerf of 5 in all but the
 * last test, which uses a slab no straight cut can divide.
 */
#include "saw/compact.h"

#include <gtest/gtest.h>

#include "base/js_write.h"
#include "engine/model_json.h"
#include "saw/stage_plan.h"
#include "saw/test_layouts.h"

namespace bv::saw {
namespace {

using namespace testing;

// Gives the positions as "x,y " per piece in placement order, with a trailing space that the
// expected texts must include.
std::string placed(const engine::Layout& L) {
  std::string s;
  for (const auto& p : L.placements) s += numberText(p.x) + "," + numberText(p.y) + " ";
  return s;
}

// 0     30 35   55 60    90 95 100
// +------+       +--------+     + 0
// |  A   |  waste|   B    |     |
// +------+       +--------+     + 50     kerf 5
// B is pulled to 35, one kerf after A; the waste gathers at the end.
TEST(CompactSlab, PullsPartsOfAChainTogether) {
  // A ends at 30, so B goes to 30 + 5 = 35 and ends at 65. One more kerf puts the free rectangle
  // at 70, leaving 30 of the 100.
  engine::Layout L = layoutOf(slab(100, 50, {piece(0, 0, 30, 50), piece(60, 0, 30, 50)}));
  ASSERT_TRUE(compactSlab(L, 5, 0, 0));
  EXPECT_EQ(placed(L), "0,0 35,0 ");
  EXPECT_EQ(jsonText(engine::toJson(L.free)), R"([{"x":70,"y":0,"w":30,"h":50}])");
  EXPECT_EQ(jsonText(engine::toJson(L.cuts)), jsonText(engine::toJson(planSegs(stagePlan(L, 5, 0)))));
  // Once compact there is nothing left to move.
  EXPECT_FALSE(compactSlab(L, 5, 0, 0));
}

// 0     30 35     60     90  100
// +------+        +-------+   + 0
// |      |        |   B   |   |
// |  A   |        +-------+   + 20
// |      |        |   C   |   |
// +------+        +-------+   + 50     kerf 5: two stages before and after
struct LimitCase {
  // lim is the stage limit, 0 meaning none; changed is the return value expected.
  const char* name;
  int lim;
  bool defect;
  bool changed;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class CompactLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(CompactLimits, KeepsTheSlabWhenItMayNotChange) {
  const LimitCase& c = GetParam();
  // The defect at 95,40 is clear of all pieces, before and after the move, so its mere presence
  // must stop the compaction. B and C already lie one kerf apart (20 + 5 = 25), so only their x
  // changes, from 60 to 35.
  const Json j = slab(100, 50, {piece(0, 0, 30, 50), piece(60, 0, 30, 20), piece(60, 25, 30, 25)},
                      c.defect ? std::vector<Json>{defect(95, 40, 3, 3)} : std::vector<Json>{});
  engine::Layout L = layoutOf(j);
  const std::string before = jsonText(engine::toJson(L));
  EXPECT_EQ(compactSlab(L, 5, 0, c.lim), c.changed);
  if (c.changed) {
    EXPECT_EQ(placed(L), "0,0 35,0 35,25 ");
    EXPECT_LE(stagesOf(L, 5, 0), 2);
  } else {
    EXPECT_EQ(jsonText(engine::toJson(L)), before);
  }
}

// Upright cuts free the column of B and C, then a level cut parts the two: a limit of 2 is just
// enough and 1 is not.
INSTANTIATE_TEST_SUITE_P(Slabs, CompactLimits,
                         ::testing::Values(LimitCase{"NoLimit", 0, false, true},
                                           LimitCase{"LimitHeld", 2, false, true},
                                           LimitCase{"LimitWouldBeExceeded", 1, false, false},
                                           LimitCase{"DefectiveSlabNeverMoves", 0, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Four pieces turn like a pinwheel around the middle one, so each line at 10 or 20 runs through a
// piece: x = 10, for one, crosses the first, which spans 0 to 20.
TEST(CompactSlab, InseparableSlabStaysAsItIs) {
  engine::Layout L = layoutOf(slab(30, 30,
                                   {piece(0, 0, 20, 10), piece(20, 0, 10, 20), piece(10, 20, 20, 10),
                                    piece(0, 10, 10, 20), piece(10, 10, 10, 10)}));
  EXPECT_FALSE(compactSlab(L, 0, 0, 0));
}

}  // namespace
}  // namespace bv::saw
