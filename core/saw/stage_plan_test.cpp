#include "saw/stage_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "base/js_write.h"
#include "saw/test_layouts.h"

namespace bv::saw {
namespace {

using namespace testing;

std::string cutsText(const CutPlan& p) {
  std::string s;
  for (const PlanCut& c : p.cuts)
    s += std::to_string(c.no) + ":" + (c.stage.trim ? std::string("t") : std::to_string(c.stage.n)) +
         (c.v ? "V" : "H") + numberText(c.at) + "[" + numberText(c.a) + "," + numberText(c.b) + "] ";
  return s;
}

struct StageCase {
  const char* name;
  Json layout;
  double kerf, trim;
  double stages;           // NO_PLAN when inseparable
  bool kerfClash;
  double shownStages;      // only read on a kerf clash
  engine::Dir first;
  const char* cuts;        // "no:stage dir at[a,b] ..."
};

void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

class StagePlanCases : public ::testing::TestWithParam<StageCase> {};

TEST_P(StagePlanCases, GivesStagesAndCuts) {
  const StageCase& c = GetParam();
  const CutPlan p = stagePlan(layoutOf(c.layout), c.kerf, c.trim);
  EXPECT_EQ(p.stages, c.stages);
  EXPECT_EQ(p.feasible, c.stages != NO_PLAN);
  EXPECT_EQ(p.kerfClash, c.kerfClash);
  if (c.kerfClash) {
    ASSERT_TRUE(p.shownStages.has_value());
    EXPECT_EQ(*p.shownStages, c.shownStages);
  } else {
    EXPECT_FALSE(p.shownStages.has_value());
  }
  EXPECT_EQ(p.first, c.first);
  EXPECT_EQ(cutsText(p), c.cuts);
  EXPECT_FALSE(p.sawOrder);
}

INSTANTIATE_TEST_SUITE_P(
    Slabs, StagePlanCases,
    ::testing::Values(
        // 100 x 50, trim 2, nothing on it: only the four edge trims.
        StageCase{"EmptySlabOnlyTrims", slab(100, 50, {}), 3, 2, 0, false, 0, engine::Dir::H,
                  "1:0H2[0,100] 2:0H48[0,100] 3:0V2[2,48] 4:0V98[2,48] "},
        // 0    40 45        100
        // +-----+  +----------+ 0
        // |  A  |  |    B     |
        // +-----+  +----------+ 50     kerf 5: the gap is one blade wide
        StageCase{"GapOfOneKerfIsOneStage",
                  slab(100, 50, {piece(0, 0, 40, 50), piece(45, 0, 55, 50)}), 5, 0, 1, false, 0, engine::Dir::V,
                  "1:1V40[0,50] "},
        // 0      50        100
        // +-------+---------+ 0
        // |   A   |    B    |
        // +-------+---------+ 50     touching, kerf 5: no room for the blade
        StageCase{"TouchingPiecesClashWithTheKerf",
                  slab(100, 50, {piece(0, 0, 50, 50), piece(50, 0, 50, 50)}), 5, 0, NO_PLAN, true, 1,
                  engine::Dir::V, "1:1V50[0,50] "},
        // 0   10   20   30
        // +--------+----+ 0
        // |   A    |    |
        // +----+---+ B  | 10
        // |    | E |    |
        // | D  +---+----+ 20
        // |    |   C    |
        // +----+--------+ 30     a pinwheel: no full line anywhere
        StageCase{"PinwheelIsInseparable",
                  slab(30, 30,
                       {piece(0, 0, 20, 10), piece(20, 0, 10, 20), piece(10, 20, 20, 10), piece(0, 10, 10, 20),
                        piece(10, 10, 10, 10)}),
                  0, 0, NO_PLAN, false, 0, engine::Dir::H, ""},
        // 0        150        300
        // +---------+---------+ 0
        // |    A    |    B    |
        // +---------+---------+ 75
        // |    C    |    D    |
        // +---------+---------+ 150   either way 2 stages: stage 1 runs
        //                             along the long side (horizontal)
        StageCase{"TieCutsAlongTheLongSide",
                  slab(300, 150,
                       {piece(0, 0, 150, 75), piece(150, 0, 150, 75), piece(0, 75, 150, 75),
                        piece(150, 75, 150, 75)}),
                  0, 0, 2, false, 0, engine::Dir::H, "1:1H75[0,300] 2:2V150[0,75] 3:2V150[75,150] "},
        // The same turned: 150 long, 300 wide, stage 1 vertical.
        StageCase{"TieOnAWideSlabCutsVertically",
                  slab(150, 300,
                       {piece(0, 0, 75, 150), piece(0, 150, 75, 150), piece(75, 0, 75, 150),
                        piece(75, 150, 75, 150)}),
                  0, 0, 2, false, 0, engine::Dir::V, "1:1V75[0,300] 2:2H150[0,75] 3:2H150[75,150] "},
        // 0     30  40          100
        // +------+---+---------+ 0
        // |  A   |   |    B    |
        // |      |   +---------+ 20
        // |      |             |
        // +------+             + 50    kerf 2: stage 1 at 30; B's part
        // starts at 32, so trims (stage "t") take the waste left of B and
        // below it.
        StageCase{"WasteOffAPieceIsTrimmed",
                  slab(100, 50, {piece(0, 0, 30, 50), piece(40, 0, 60, 20)}), 2, 0, 1, false, 0, engine::Dir::V,
                  "1:1V30[0,50] 2:tV40[0,50] 3:tH20[40,100] "}),
    [](const auto& info) { return std::string(info.param.name); });

// 0      30     60         100
// +-------------+----------+ 0
// |      L      |    T     |
// |      +------+----------+ 20   yN = 20 (notch top)
// |      | +------------+  | 25
// |      | |     S      |  |      S sticks out of L's notch
// +------+-+------------+--+ 40
//        xN = 30      90
TEST(StagePlanNotch, PieceStickingOutOfTheNotchIsCutAtTheInnerCorner) {
  const Json j = slab(100, 40, {lPiece(0, 0, 60, 40, 30, 20), piece(35, 25, 55, 15), piece(60, 0, 40, 20)});
  const CutPlan p = stagePlan(layoutOf(j), 0, 0);
  EXPECT_EQ(p.stages, 2);
  EXPECT_EQ(p.inner, 0);
  // Stage 1: the notch cuts from the inner corner; stage 2 parts the arm
  // from T; then S's trims inside the pocket.
  EXPECT_EQ(cutsText(p), "1:1V30[20,40] 2:1H20[30,100] 3:2V60[0,20] 4:tV90[20,40] 5:tV35[20,40] 6:tH25[35,90] ");
}

// 0          60       100
// +-----------+--------+ 0
// |     L     |        |
// |    +---+  |   R    |
// |    | Q |  |        |
// +----+---+--+--------+ 40    Q lies inside L's notch box: cut out with L
TEST(StagePlanNotch, PieceInsideTheNotchBoxComesOutWithTheL) {
  const Json j = slab(100, 40, {lPiece(0, 0, 60, 40, 30, 20), piece(35, 25, 20, 15), piece(60, 0, 40, 40)});
  const CutPlan p = stagePlan(layoutOf(j), 0, 0);
  EXPECT_EQ(p.stages, 1);
  EXPECT_EQ(p.inner, 1);
  EXPECT_EQ(cutsText(p), "1:1V60[0,40] ");
}

TEST(StagePlanSegs, CutsBecomeSegments) {
  CutPlan p;
  p.cuts = {PlanCut{1, {1, false}, true, 30, 0, 50}, PlanCut{2, {2, false}, false, 20, 40, 100}};
  const auto segs = planSegs(p);
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(jsonText(engine::toJson(segs[0])), R"({"x1":30,"y1":0,"x2":30,"y2":50})");
  EXPECT_EQ(jsonText(engine::toJson(segs[1])), R"({"x1":40,"y1":20,"x2":100,"y2":20})");
}

TEST(StagePlanJson, InseparableSlabWritesInfinityAsText) {
  const CutPlan p = stagePlan(layoutOf(slab(100, 50, {piece(0, 0, 50, 50), piece(50, 0, 50, 50)})), 5, 0);
  const Json j = toJson(p);
  EXPECT_EQ(j["stages"], "Infinity");
  EXPECT_EQ(j["shownStages"], 1);
  EXPECT_EQ(cutPlanFromJson(j).stages, NO_PLAN);
  EXPECT_EQ(toJson(cutPlanFromJson(j)).dump(), j.dump());
}

}  // namespace
}  // namespace bv::saw
