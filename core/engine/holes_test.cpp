#include "engine/holes.h"

#include <gtest/gtest.h>

#include "engine/test_util.h"

namespace bv::engine {
namespace {

using test::cfgOf;
using test::expectSound;
using test::R;
using test::sheetOf;
using test::text;
using test::unitsOf;

std::string holesText(const std::vector<HoleRect>& hs) {
  Json j = Json::array();
  for (const HoleRect& h : hs) j.push_back(toJson(h));
  return jsonText(j);
}

TEST(HoleRects, HolesOnTheSlabUnturnedAndTurned) {
  //  piece 100 × 60 at (10,20), hole 20 × 10 from the left 30, from the back 5
  //  unturned:                     turned (60 × 100 on the slab):
  //  +-----------------+ 20        +--------+ 20
  //  |     [hole]      | 25..35    |        |
  //  |  x 40..60       |           |   [h]  | 50..70, x 55..65
  //  +-----------------+ 80        +--------+ 120
  const struct {
    const char* name;
    const char* hole;
    bool rot;
    const char* want;
  } cases[] = {
      {"unturned", R"({"w":20,"h":10,"fromLeft":30,"fromBack":5})", false,
       R"([{"x":40,"y":25,"w":20,"h":10,"circle":false,"d":0}])"},
      {"turned", R"({"w":20,"h":10,"fromLeft":30,"fromBack":5})", true,
       R"([{"x":55,"y":50,"w":10,"h":20,"circle":false,"d":0}])"},
      {"centred along the length", R"({"w":20,"h":10,"center":true,"fromLeft":99,"fromBack":"5"})", false,
       R"([{"x":50,"y":25,"w":20,"h":10,"circle":false,"d":0}])"},
      {"round, as its bounding square", R"({"shape":"circle","d":8,"fromLeft":10,"fromBack":10})", false,
       R"([{"x":20,"y":30,"w":8,"h":8,"circle":true,"d":8}])"},
      {"unreadable offsets count as 0", R"({"w":20,"h":10,"fromLeft":"x"})", false,
       R"([{"x":10,"y":20,"w":20,"h":10,"circle":false,"d":0}])"},
      {"leaving the piece: ignored", R"({"w":20,"h":10,"fromLeft":90,"fromBack":5})", false, "[]"},
      {"above the piece: ignored", R"({"w":20,"h":10,"fromLeft":0,"fromBack":-1})", false, "[]"},
  };
  for (const auto& c : cases) {
    const std::string pieces = std::string(R"([{"id":"p","w":100,"h":60,"holes":[)") + c.hole + "]}]";
    const auto u = unitsOf(pieces.c_str())[0];
    const Placement p{u, 10, 20, c.rot ? 60.0 : 100.0, c.rot ? 100.0 : 60.0, c.rot};
    EXPECT_EQ(holesText(holeRects(p)), c.want) << c.name;
  }
}

TEST(HoleRects, AVeinBlockMemberKeepsItsSinkWhereverTheBlockLies) {
  //  B and A (100 × 60 each) share a vein, kerf 2; A has a 40 × 30 sink 30
  //  from the left and 10 from the back. Block 100 × 122 at (10,20):
  //  unturned:                        turned (122 × 100 on the slab):
  //  10               110             10       70 72            132
  //  +-----------------+ 20           +--------+--+--------------+ 20
  //  |        B        |              |        |  |              |
  //  +-----------------+ 80           |   B    |  |  A   +----+  | 50
  //  +-----------------+ 82           |        |  |      |sink|  |
  //  |   +--sink--+    | 92           |        |  |      +----+  | 90
  //  |   | 40..80 |    |              +--------+--+--------------+ 120
  //  |   +--------+    | 122                               92..122
  //  |        A        |
  //  +-----------------+ 142
  const char* pair = R"([{"id":"b","w":100,"h":60,"group":"g"},
      {"id":"a","w":100,"h":60,"group":"g","holes":[{"w":40,"h":30,"fromLeft":30,"fromBack":10}]}])";
  const auto block = unitsOf(pair, R"({"kerf":2})")[0];
  ASSERT_EQ(block->kind, "group");
  const struct {
    const char* name;
    bool rot;
    const char* want;
  } cases[] = {
      {"unturned", false, R"([{"x":40,"y":92,"w":40,"h":30,"circle":false,"d":0}])"},
      {"turned", true, R"([{"x":92,"y":50,"w":30,"h":40,"circle":false,"d":0}])"},
  };
  for (const auto& c : cases) {
    const Placement p{block, 10, 20, c.rot ? 122.0 : 100.0, c.rot ? 100.0 : 122.0, c.rot};
    EXPECT_EQ(holesText(holeRects(p)), c.want) << c.name;
    EXPECT_EQ(holesText(memberHoleRects(p, block->members[1])), c.want) << c.name;
    EXPECT_EQ(holesText(memberHoleRects(p, block->members[0])), "[]") << c.name;
  }
  // Laying a sink over a flaw stays for single pieces: the block never goes over one.
  EXPECT_FALSE(bestOverDefect(*block, sheetOf(R"({"w":300,"h":300,"defects":[{"x":50,"y":100,"w":4,"h":4}]})"), {},
                              cfgOf(R"({"kerf":2,"holesFirst":true})")));
}

TEST(DefectInHole, NeedsTheMarginOnEverySide) {
  // Round hole of diameter 10 in the bounding square (0,0) 10 × 10: the
  // inscribed square runs 1.4645..8.5355, less 0.5 margin: 1.9645..8.0355.
  const HoleRect round{0, 0, 10, 10, true, 10};
  const HoleRect square{0, 0, 10, 10, false, 0};
  const struct {
    const char* name;
    HoleRect hole;
    Rect d;
    bool in;
  } cases[] = {
      {"round: inside the inscribed square", round, R(2, 2, 6, 6), true},
      {"round: too near the left", round, R(1.9, 2, 6, 6), false},
      {"round: too near the right", round, R(2, 2, 6.1, 6), false},
      {"round: inside the circle but not the square", round, R(1, 4.5, 1, 1), false},
      {"square: exactly the margin", square, R(0.5, 0.5, 9, 9), true},
      {"square: less than the margin", square, R(0.4, 0.5, 9, 9), false},
      {"square: touching the edge", square, R(0, 3, 2, 2), false},
      {"square: outside", square, R(20, 20, 1, 1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(defectInHole(c.d, {c.hole}), c.in) << c.name;
  EXPECT_TRUE(defectInHole(R(22, 2, 6, 6), {square, HoleRect{20, 0, 10, 10, false, 0}}));
  EXPECT_FALSE(defectInHole(R(2, 2, 6, 6), {}));
}

// Slab 300 × 300, defects D1 at (60,60) and D2 at (220,220), both 4 × 4; a
// 100 × 100 piece H with a 40 × 40 hole at (30,30) inside it.
//   +---------------------------+
//   | +--H--+                   |  D1 fits the hole with H's corner in
//   | | [D1]|                   |  0..29.5 on each axis; D2 with the
//   | +-----+                   |  corner in 154.5..189.5.
//   |                   +--H--+ |
//   |                   | [D2]| |
//   |                   +-----+ |
//   +---------------------------+
const char* kTwoDefects =
    R"({"id":"S#1","w":300,"h":300,"defects":[{"x":60,"y":60,"w":4,"h":4},{"x":220,"y":220,"w":4,"h":4}]})";
const char* kHoled = R"([{"id":"H","w":100,"h":100,"holes":[{"w":40,"h":40,"fromLeft":30,"fromBack":30}]}])";

TEST(OverDefect, HolesFirstChoosesTheCornerAndTheAnchor) {
  const struct {
    const char* name;
    const char* cfg;
    double x, y;
  } cases[] = {
      {"off: an ordinary place right of D1", R"({})", 64, 0},
      {"from the top-left corner, centred in the range", R"({"holesFirst":true})", 14.75, 14.75},
      {"reversed: farthest from the corner", R"({"holesFirst":"rev"})", 172, 172},
      {"flush against the range's start", R"({"holesFirst":true,"holeAnchor":"flush"})", 0, 0},
      {"reversed and flush", R"({"holesFirst":"rev","holeAnchor":"flush"})", 154.5, 154.5},
  };
  const Sheet s = sheetOf(kTwoDefects);
  for (const auto& c : cases) {
    auto ordered = unitsOf(kHoled);
    const PackConfig o = cfgOf(c.cfg);
    const PackResult r = packSheet(s, ordered, o);
    ASSERT_EQ(r.placements.size(), 1u) << c.name;
    EXPECT_EQ(r.placements[0].x, c.x) << c.name;
    EXPECT_EQ(r.placements[0].y, c.y) << c.name;
    expectSound(s, r, o);
  }
}

TEST(OverDefect, KeepsAKerfFromPlacedPiecesAndSwallowsEveryDefectItTouches) {
  // One defect D1 at (60,60); piece Q already at (0,0) 20 × 300, kerf 2.
  // The middle of the range (14.75) runs into Q; the first position right
  // of Q one kerf off is x = 22.
  const Sheet s = sheetOf(R"({"id":"S#1","w":300,"h":300,"defects":[{"x":60,"y":60,"w":4,"h":4}]})");
  const auto h = unitsOf(kHoled)[0];
  const auto q = unitsOf(R"([{"id":"Q","w":20,"h":300}])")[0];
  const PackConfig o = cfgOf(R"({"kerf":2})");
  const std::vector<Placement> pl{{q, 0, 0, 20, 300, false}};
  auto best = bestOverDefect(*h, s, pl, o);
  ASSERT_TRUE(best);
  EXPECT_EQ(text(best->rect), R"({"x":22,"y":14.75,"w":100,"h":100})");
  EXPECT_TRUE(best->overDefect);
  EXPECT_EQ(best->score, 36.75);
  // A second defect D3 at (110,20) lies under the piece there but in no
  // hole: the piece moves down to y = 29.5, clear of D3.
  const Sheet s3 = sheetOf(R"({"id":"S#1","w":300,"h":300,
      "defects":[{"x":60,"y":60,"w":4,"h":4},{"x":110,"y":20,"w":2,"h":2}]})");
  best = bestOverDefect(*h, s3, pl, o);
  ASSERT_TRUE(best);
  EXPECT_EQ(text(best->rect), R"({"x":22,"y":29.5,"w":100,"h":100})");
  // Nothing to do for a piece without holes, a block, or a slab without defects.
  EXPECT_FALSE(bestOverDefect(*q, s, {}, o));
  EXPECT_FALSE(bestOverDefect(*h, sheetOf(R"({"w":300,"h":300})"), {}, o));
  // A defect too big for the hole less its margin is never swallowed.
  EXPECT_FALSE(bestOverDefect(*h, sheetOf(R"({"w":300,"h":300,"defects":[{"x":60,"y":60,"w":39.5,"h":4}]})"), {}, o));
}

TEST(CarveOut, RemovesThePieceGrownByTheKerfOnAllFourSides) {
  //  free 300 × 300, over-defect piece P at (100,100) 50 × 50, kerf 2:
  //  the hole left in the free space is (98,98) 54 × 54, so a later piece
  //  left of or above P still leaves room for the blade.
  const struct {
    Dir mode;
    const char* want;
  } cases[] = {
      {Dir::H, R"([{"x":0,"y":0,"w":300,"h":98},{"x":0,"y":152,"w":300,"h":148},{"x":0,"y":98,"w":98,"h":54},)"
               R"({"x":152,"y":98,"w":148,"h":54},{"x":400,"y":0,"w":10,"h":10}])"},
      {Dir::V, R"([{"x":0,"y":0,"w":98,"h":300},{"x":152,"y":0,"w":148,"h":300},{"x":98,"y":0,"w":54,"h":98},)"
               R"({"x":98,"y":152,"w":54,"h":148},{"x":400,"y":0,"w":10,"h":10}])"},
  };
  for (const auto& c : cases) {
    std::vector<Rect> free{R(0, 0, 300, 300), R(400, 0, 10, 10)};
    carveOut(free, R(100, 100, 50, 50), 2, c.mode);
    EXPECT_EQ(text(free), c.want) << nameOf(c.mode);
  }
}

TEST(OverDefect, LaterPiecesKeepTheKerfAroundIt) {
  // H goes over D1 at (14.75,14.75) with kerf 2; 14.75 × 14.75 fillers
  // would exactly fill the strips left of and above H if the blade's width
  // were not kept there.
  const Sheet s = sheetOf(R"({"id":"S#1","w":300,"h":300,"defects":[{"x":60,"y":60,"w":4,"h":4}]})");
  for (const char* split : {"V", "H"}) {
    auto ordered = unitsOf(R"([{"id":"H","w":100,"h":100,"holes":[{"w":40,"h":40,"fromLeft":30,"fromBack":30}]},
                               {"id":"f","w":14.75,"h":14.75,"qty":40}])");
    const PackConfig o = cfgOf((std::string(R"({"kerf":2,"holesFirst":true,"defectSplit":")") + split + "\"}").c_str());
    const PackResult r = packSheet(s, ordered, o);
    ASSERT_FALSE(r.placements.empty());
    EXPECT_EQ(r.placements[0].unit->id, "H#0");
    EXPECT_EQ(r.placements[0].x, 14.75);
    EXPECT_GT(r.placements.size(), 30u) << split;
    expectSound(s, r, o);
  }
}

}  // namespace
}  // namespace bv::engine
