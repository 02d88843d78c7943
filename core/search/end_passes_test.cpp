// Strip candidates, placing into cut slabs and elimination.
#include <gtest/gtest.h>

#include "engine/free_space.h"
#include "engine/units.h"
#include "search/eliminate.h"
#include "search/saw_link.h"
#include "search/search_test_util.h"
#include "search/strips.h"

namespace bv::engine::test {
namespace {

// Rotation is off, so a unit keeps the width and height given in the JSON, and the expected
// corners in the tests follow from those numbers.
std::vector<UnitRef> unitsOf(const char* pieces) {
  return buildUnits(piecesFromJson(Json::parse(pieces)), settingsFromJson(Json::parse(R"({"allowRotation":false})")));
}

Sheet slab(double w, double h) {
  Sheet s;
  s.id = "S#1";
  s.typeId = "S";
  s.w = w;
  s.h = h;
  return s;
}

// Pieces are listed in placement order with a space after each, so an expected string pins the
// order as well as the corners, and ends in a space.
std::string where(const std::vector<Placement>& ps) {
  std::string out;
  for (const Placement& p : ps) out += p.unit->typeKey + "@" + jsonText(p.x) + "," + jsonText(p.y) + " ";
  return out;
}

// Strips along x, kerf 1, units in the order A A B C C C:
//   y=0   +-------+-------+----+----+--+
//         |  A    |  A    | C  | C  |  |   strip 1, as deep as A (80)
//   y=81  +-------+----+--+----+----+--+
//         |    B       | C  |          |   strip 2, as deep as B (50)
//   y=132 +------------+----+----------+
TEST(PackStrips, OpensEachStripWithTheFirstFittingUnitAndFillsItAlong) {
  const auto units = unitsOf(R"([{"id":"A","w":100,"h":80,"qty":2},{"id":"B","w":150,"h":50},{"id":"C","w":40,"h":40,"qty":3}])");
  PackConfig o;
  o.kerf = 1;
  // With kerf 1 the second A starts at 100 + 1 = 101 and the next piece at 202. The 98 left there
  // is too short for B (150), so C goes in. After two of them the next start is 284, and the 16
  // left holds no unit. The second strip starts at 80 + 1 = 81.
  const PackResult r = packStrips(slab(300, 200), units, o, 'x');
  EXPECT_EQ(where(r.placements), "A@0,0 A@101,0 C@202,0 C@243,0 B@0,81 C@151,81 ");
  Layout l;
  l.sheet = slab(300, 200);
  l.placements = r.placements;
  EXPECT_LE(slabStages(l, 1, 0), 2);
  EXPECT_FALSE(r.cuts.empty());
  ASSERT_FALSE(r.free.empty()) << "offcuts rebuilt around the strips";
  for (const Rect& f : r.free)
    for (const Placement& p : r.placements) EXPECT_FALSE(ovl(f, {p.x, p.y, p.w, p.h, std::nullopt}));

  // Along y the second A goes below the first: it starts at 80 + 1 = 81 and ends at 161, within
  // the slab's 200.
  const PackResult y = packStrips(slab(300, 200), units, o, 'y');
  EXPECT_EQ(y.placements.front().x, 0);
  EXPECT_EQ(y.placements.at(1).x, 0) << "strips along y stack down the first column";
  EXPECT_EQ(y.placements.at(1).y, 81);
}

// The free rectangles are given by hand and there are no pieces yet, so a test sets exactly which
// spaces can be used.
Layout cutSlab(double w, double h, std::vector<Rect> free) {
  Layout l;
  l.sheet = slab(w, h);
  l.free = std::move(free);
  return l;
}

TEST(PlaceInto, TakesTheTightestFreeSpaceAndTheFirstSlabOnATie) {
  const auto units = unitsOf(R"([{"id":"P","w":50,"h":40},{"id":"Q","w":60,"h":60},{"id":"R","w":500,"h":10}])");
  std::vector<Layout> ls = {cutSlab(300, 200, {{0, 0, 100, 100, std::nullopt}}),
                            cutSlab(300, 200, {{0, 0, 60, 60, std::nullopt}, {100, 100, 55, 45, std::nullopt}})};
  PackConfig o;
  // R has the largest area (5000, against 3600 for Q and 2000 for P) but is 500 wide, so it comes
  // back without keeping the smaller units from their places.
  const auto left = placeInto(units, ls, o);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->typeKey, "R");
  // Largest first: Q fits 60 × 60 exactly on slab 2; P then fits 55 × 45 best.
  EXPECT_EQ(where(ls[1].placements), "Q@0,0 P@100,100 ");
  EXPECT_TRUE(ls[0].placements.empty());

  std::vector<Layout> tie = {cutSlab(300, 200, {{0, 0, 80, 80, std::nullopt}}),
                             cutSlab(300, 200, {{0, 0, 80, 80, std::nullopt}})};
  EXPECT_TRUE(placeInto(unitsOf(R"([{"id":"P","w":50,"h":40}])"), tie, o).empty());
  EXPECT_EQ(tie[0].placements.size(), 1u);
  EXPECT_TRUE(tie[1].placements.empty());
}

TEST(Eliminate, EmptiesTheLightestSlabIntoTheOthersAndLeavesItsInputAlone) {
  const auto units = unitsOf(R"([{"id":"P","w":50,"h":40}])");
  // P covers 2000 against 30000 for Big, so this slab is the one to empty, although it stands
  // second in the input.
  Layout light = cutSlab(300, 200, {{60, 0, 240, 200, std::nullopt}});
  light.placements.push_back({units[0], 0, 0, 50, 40, false});
  Layout roomy = cutSlab(300, 200, {{0, 100, 300, 100, std::nullopt}});
  roomy.placements.push_back({unitsOf(R"([{"id":"Big","w":300,"h":100}])")[0], 0, 0, 300, 100, false});
  const std::vector<Layout> in = {roomy, light};
  PackConfig o;
  // Neither slab has defects, so keepDefective spares none here, and 0 sets no stage limit.
  const auto out = eliminate(in, o, true, 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(where(out[0].placements), "Big@0,0 P@0,100 ");
  EXPECT_EQ(in.size(), 2u);
  EXPECT_EQ(in[0].placements.size(), 1u);
}

}  // namespace
}  // namespace bv::engine::test
