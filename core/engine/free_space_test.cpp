/*
 * Checks the free-space geometry in two ways: against layouts worked out by hand, and against
 * rules that must hold for a whole set of parts, such as staying inside the source and never
 * overlapping. The worked cases mostly compare the result's text with a JSON literal, so the order
 * of the rectangles counts as well as their numbers. Each test builds its own data and depends on
 * no other.
 */
#include "engine/free_space.h"

#include <gtest/gtest.h>

#include "engine/test_util.h"

namespace bv::engine {
namespace {

using test::R;
using test::sheetOf;
using test::text;
using test::unitsOf;

TEST(SubtractDefect, StripsAroundTheDefect) {
  // 100 × 100 free rectangle, defect D at (40,40) 20 × 20, kerf 1.
  //  mode H:                      mode V:
  //  +--------------------+ 0     +------+--+------+
  //  |        above       |       |      |ab|      |
  //  +------+----+--------+ 40    | left +--+ right|
  //  | left | D  | right  | 41-59 |      |D |      |
  //  +------+----+--------+ 60    |      +--+      |
  //  |        below       |       |      |be|      |
  //  +--------------------+ 100   +------+--+------+
  //  side strips start and end a kerf off the full strips.
  const struct {
    const char* name;
    Rect d;
    Dir mode;
    double kerf;
    // Order matters: full strips come first (above, below or left, right), then the narrow ones.
    const char* want;
  } cases[] = {
      {"H in the middle", R(40, 40, 20, 20), Dir::H, 1,
       R"([{"x":0,"y":0,"w":100,"h":40},{"x":0,"y":60,"w":100,"h":40},{"x":0,"y":41,"w":40,"h":18},{"x":60,"y":41,"w":40,"h":18}])"},
      {"V in the middle", R(40, 40, 20, 20), Dir::V, 1,
       R"([{"x":0,"y":0,"w":40,"h":100},{"x":60,"y":0,"w":40,"h":100},{"x":41,"y":0,"w":18,"h":40},{"x":41,"y":60,"w":18,"h":40}])"},
      {"H touching the top: side strips start at the top", R(40, 0, 20, 20), Dir::H, 1,
       R"([{"x":0,"y":20,"w":100,"h":80},{"x":0,"y":0,"w":40,"h":19},{"x":60,"y":0,"w":40,"h":19}])"},
      {"H over the corner", R(-5, -5, 20, 20), Dir::H, 0,
       R"([{"x":0,"y":15,"w":100,"h":85},{"x":15,"y":0,"w":85,"h":15}])"},
      {"H defect no taller than two kerfs: no side strips", R(40, 40, 20, 2), Dir::H, 1,
       R"([{"x":0,"y":0,"w":100,"h":40},{"x":0,"y":42,"w":100,"h":58}])"},
      {"touching from outside leaves the rectangle", R(100, 10, 5, 5), Dir::V, 1,
       R"([{"x":0,"y":0,"w":100,"h":100}])"},
      {"covering it all leaves nothing", R(-1, -1, 102, 102), Dir::H, 1, "[]"},
      {"unknown mode splits as V", R(40, 40, 20, 20), static_cast<Dir>('?'), 0,
       R"([{"x":0,"y":0,"w":40,"h":100},{"x":60,"y":0,"w":40,"h":100},{"x":40,"y":0,"w":20,"h":40},{"x":40,"y":60,"w":20,"h":40}])"},
  };
  // For the defect touching the top, no strip lies above, so the side strips start at 0 and end at
  // 20 - 1 = 19, one kerf off the strip below.
  for (const auto& c : cases)
    EXPECT_EQ(text(subtractDefect(R(0, 0, 100, 100), c.d, c.mode, c.kerf)), c.want) << c.name;
}

TEST(SubtractDefect, PartsNeverOverlapAndKeepAKerfApart) {
  const double k = 0.4;
  const Rect r = R(10, 20, 300, 150);
  // In turn: well inside, the whole left edge, over the right edge, the whole top band, smaller
  // than two kerfs (0.5 against 0.8), and over the bottom edge at y 170.
  const Rect defects[] = {R(50, 60, 10, 10), R(10, 20, 5, 150), R(305, 100, 20, 3), R(0, 0, 400, 25),
                          R(100, 20, 0.5, 0.5), R(200, 160, 40, 40)};
  for (Dir mode : {Dir::H, Dir::V}) {
    for (const Rect& d : defects) {
      const auto parts = subtractDefect(r, d, mode, k);
      for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(within(parts[i], r)) << text(d);
        // Gap 0 here, since full strips touch the defect itself; the kerf is kept between strips,
        // not towards the defect.
        EXPECT_FALSE(ovl(parts[i], d)) << text(d) << " part " << text(parts[i]);
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
          // Full strips share the defect's side; every other pair is a kerf apart.
          const bool fullPair = i < 2 && j < 2;
          EXPECT_FALSE(ovl(parts[i], parts[j], fullPair ? 0 : k)) << text(d) << ' ' << text(parts[i]) << text(parts[j]);
        }
      }
    }
  }
}

TEST(InitFree, TrimBoxAndDefectPlans) {
  // 200 × 100 slab, trim 5, defects A (50,40) 10×10 and B (150,0) 20×30.
  const Sheet s = sheetOf(R"({"w":200,"h":100,"defects":[{"x":50,"y":40,"w":10,"h":10},{"x":150,"y":0,"w":20,"h":30}]})");
  // 200 - 2 × 5 = 190 and 100 - 2 × 5 = 90; both defects stay inside the box under Keep.
  EXPECT_EQ(text(initFree(s, 5, Dir::V, DefectPlan::Keep, 1)), R"([{"x":5,"y":5,"w":190,"h":90}])");
  for (Dir mode : {Dir::H, Dir::V}) {
    const auto free = initFree(s, 5, mode, DefectPlan::Split, 1);
    // A lies well inside the box and is taller and wider than two kerfs, so cutting it alone
    // already gives four parts.
    EXPECT_GE(free.size(), 4u);
    for (std::size_t i = 0; i < free.size(); ++i) {
      EXPECT_TRUE(within(free[i], R(5, 5, 190, 90)));
      EXPECT_FALSE(hitsDefect(free[i], s.defects)) << text(free[i]);
      for (std::size_t j = i + 1; j < free.size(); ++j) EXPECT_FALSE(ovl(free[i], free[j]));
    }
  }
  // A trim that leaves no box: no free space at all.
  const Sheet small = sheetOf(R"({"w":100,"h":50})");
  // 50 - 2 × 25 is exactly 0, and trim 30 below makes the height negative; either way no box is
  // left, whatever the plan.
  EXPECT_TRUE(initFree(small, 25, Dir::V, DefectPlan::Split, 0).empty());
  EXPECT_TRUE(initFree(small, 30, Dir::V, DefectPlan::Keep, 0).empty());
}

TEST(RectTests, OverlapInsideAndEdges) {
  const Rect a = R(0, 0, 10, 10);
  EXPECT_FALSE(ovl(a, R(10, 0, 5, 5)));        // touching
  EXPECT_TRUE(ovl(a, R(10, 0, 5, 5), 0.5));    // within the gap
  EXPECT_FALSE(ovl(a, R(10.5, 0, 5, 5), 0.5));  // exactly one gap away
  // The corners overlap by 0.01 on both axes, which is more than EPS.
  EXPECT_TRUE(ovl(a, R(9.99, 9.99, 1, 1)));
  EXPECT_TRUE(within(R(1, 1, 8, 8), a, 1));
  EXPECT_FALSE(within(R(0.9, 1, 8, 8), a, 1));
  // A rectangle lies inside itself, so two equal ones contain each other; prune therefore needs
  // its fixed order to keep one of them.
  EXPECT_TRUE(within(a, a));
  EXPECT_TRUE(hitsDefect(a, {R(50, 50, 1, 1), R(5, 5, 1, 1)}));
  EXPECT_FALSE(hitsDefect(a, {}));
  // Four different numbers, so an axis mix-up or a missing offset would show: x runs from 3 to 13
  // and y from 4 to 24.
  const Rect r = R(3, 4, 10, 20);
  EXPECT_EQ(lo(r, Dir::V), 3);
  EXPECT_EQ(hi(r, Dir::V), 13);
  EXPECT_EQ(lo(r, Dir::H), 4);
  EXPECT_EQ(hi(r, Dir::H), 24);
}

TEST(Prune, DropsContainedAndLaterEquals) {
  // Index 1 lies inside 0, while 3 repeats 0 and 4 repeats 2. Walking from the back removes 4, 3
  // and 1, and the survivors keep their order.
  std::vector<Rect> rs{R(0, 0, 10, 10), R(2, 2, 3, 3), R(20, 0, 5, 5), R(0, 0, 10, 10), R(20, 0, 5, 5)};
  rs[3].pk = Pocket{'L'};  // the later of two equal rectangles goes, marker or not
  prune(rs);
  EXPECT_EQ(text(rs), R"([{"x":0,"y":0,"w":10,"h":10},{"x":20,"y":0,"w":5,"h":5}])");
}

TEST(Merge, JoinsWholeEdgesButNeverOverADefect) {
  //  +----+----+----+       +---------+
  //  | a  | b  | c  |  -->  |  a+b+c  |      d below e, same width: joined
  //  +----+----+----+       +---------+
  std::vector<Rect> row{R(0, 0, 10, 5), R(20, 0, 10, 5), R(10, 0, 10, 5), R(40, 0, 5, 5), R(40, 5, 5, 7)};
  // The rectangle at x 0 joins the one at x 10, and that union goes to the end. It then joins the
  // one at x 20, and the pair at x 40 is joined last, so the wide rectangle stands first in the
  // result.
  merge(row, {});
  EXPECT_EQ(text(row), R"([{"x":0,"y":0,"w":30,"h":5},{"x":40,"y":0,"w":5,"h":12}])");
  // Partial edges are not joined.
  std::vector<Rect> partial{R(0, 0, 10, 5), R(10, 0, 10, 6)};
  // The two touch at x 10, but their heights are 5 and 6, so they share no whole edge.
  merge(partial, {});
  EXPECT_EQ(partial.size(), 2u);
  // The union of a and b would swallow the defect lying between them.
  std::vector<Rect> split{R(0, 0, 10, 5), R(10, 0, 10, 5)};
  // The defect spans x 9 to 11, across the shared edge at 10. The edge test passes, so the defect
  // test alone keeps the pair apart.
  merge(split, {R(9, 1, 2, 2)});
  EXPECT_EQ(split.size(), 2u);
}

// Wraps plain rectangles as unturned placements. They share one 1 × 1 unit, which does not matter
// because freeAround reads only position and size.
std::vector<Placement> placed(const std::vector<Rect>& rs) {
  const auto u = unitsOf(R"([{"id":"p","w":1,"h":1}])")[0];
  std::vector<Placement> out;
  for (const Rect& r : rs) out.push_back({u, r.x, r.y, r.w, r.h, false});
  return out;
}

TEST(FreeAround, MaximalOffcutsAroundPieces) {
  const struct {
    const char* name;
    std::vector<Rect> pieces;
    double kerf;
    const char* want;
  } cases[] = {
      // +----+--------+   row-first: the right part runs the full height
      // | P  |        |   (60 × 60 beats column-first's 100 × 30)
      // +----+  (40,0)|
      // |    | 60×60  |
      // +----+--------+
      {"row-first wins", {R(0, 0, 40, 30)}, 0,
       R"([{"x":40,"y":0,"w":60,"h":60},{"x":0,"y":30,"w":40,"h":30}])"},
      // +--+-------+     column-first: the strip under P runs the full length
      // |P |       |     (100 × 40 beats 60 × 60)
      // +--+-------+
      // |  100×40  |
      // +----------+
      {"column-first wins", {R(0, 0, 40, 20)}, 0,
       R"([{"x":0,"y":20,"w":100,"h":40},{"x":40,"y":0,"w":60,"h":20}])"},
      {"an empty slab is one offcut", {}, 2, R"([{"x":0,"y":0,"w":100,"h":60}])"},
      // P at (10,10) 20 × 20 grown by kerf 2 to (8,8) 24 × 24.
      {"pieces grow by the kerf", {R(10, 10, 20, 20)}, 2,
       R"([{"x":0,"y":0,"w":100,"h":8},{"x":0,"y":8,"w":8,"h":52},{"x":32,"y":8,"w":68,"h":52},{"x":8,"y":32,"w":24,"h":28}])"},
  };
  // In the kerf case row-first wins with 68 × 52 = 3536, as the biggest column-first piece is 92 ×
  // 28 = 2576. The expected order is the order in which the winning scan meets the pieces.
  for (const auto& c : cases) EXPECT_EQ(text(freeAround(R(0, 0, 100, 60), placed(c.pieces), c.kerf)), c.want) << c.name;
}

TEST(FreeAround, OffcutsTileTheRestWithoutOverlap) {
  // Edges such as 5 + 17.3333 + 0.3 fall off any round grid, and grown pieces also reach past the
  // box, so clipping and rounding are both exercised.
  const auto pieces = placed({R(5, 5, 30, 17.3333), R(40.2, 5, 22, 40), R(5, 27, 30, 10), R(70, 30, 25, 25)});
  const auto free = freeAround(R(5, 5, 90, 50), pieces, 0.3);
  double area = 0;
  for (std::size_t i = 0; i < free.size(); ++i) {
    area += free[i].w * free[i].h;
    // Rounding to four decimals can move a grid line by up to half of 1e-4, so the required gap is
    // eased by 1e-4.
    for (const Placement& p : pieces) EXPECT_FALSE(ovl(free[i], R(p.x, p.y, p.w, p.h), 0.3 - 1e-4));
    for (std::size_t j = i + 1; j < free.size(); ++j) EXPECT_FALSE(ovl(free[i], free[j]));
  }
  // Shows that the list was not empty, so the loops above really tested something.
  EXPECT_GT(area, 0);
}

TEST(PlacedArea, LessTheNotchAndTurnedNotchSides) {
  //  unturned L 100 × 60,        turned: 60 × 100 on the slab,
  //  notch 30 × 20 bottom-right   notch 20 × 30 bottom-left
  //  +-----------+               +------+
  //  |        +--+ 40            |      |
  //  |        |  |               +--+   | 70
  //  +--------+--+ 60            |  |   |
  const auto L = unitsOf(R"([{"id":"L","w":100,"h":60,"shape":"L","notchW":30,"notchH":20}])")[0];
  // A turned placement carries the swapped sides itself, 60 × 100, while the unit keeps its
  // unturned 100 × 60.
  const Placement up{L, 0, 0, 100, 60, false}, turned{L, 0, 0, 60, 100, true};
  // 100 × 60 less 30 × 20 is 5400, and turning changes nothing because the area comes from the
  // unit's members.
  EXPECT_EQ(placedArea(up), 5400);
  EXPECT_EQ(placedArea(turned), 5400);
  const NotchGeom a = notchGeom(up), b = notchGeom(turned);
  EXPECT_EQ(a.nw, 30);
  EXPECT_EQ(a.nh, 20);
  EXPECT_FALSE(a.left);
  EXPECT_EQ(b.nw, 20);
  EXPECT_EQ(b.nh, 30);
  EXPECT_TRUE(b.left);
  // A notch larger than the piece is clipped to it.
  const auto big = unitsOf(R"([{"id":"B","w":50,"h":40,"shape":"L","notchW":80,"notchH":10}])")[0];
  // The notch width 80 is cut to the piece's 50, so 50 × 10 = 500 comes off the 2000.
  EXPECT_EQ(placedArea({big, 0, 0, 50, 40, false}), 2000 - 500);
  EXPECT_EQ(notchGeom({big, 0, 0, 50, 40, false}).nw, 50);
  // A rectangle has no notch; a block counts its members, not its box.
  EXPECT_EQ(notchGeom({unitsOf(R"([{"id":"r","w":5,"h":5,"notchW":2,"notchH":2}])")[0], 0, 0, 5, 5, false}).nw, 0);
  // Two pieces of one group form a single unit with two members, 50 × 30 = 1500 and 40 × 20 = 800.
  const auto block = unitsOf(R"([{"id":"a","w":50,"h":30,"group":"g"},{"id":"b","w":40,"h":20,"group":"g"}])",
                             R"({"kerf":1})")[0];
  EXPECT_EQ(placedArea({block, 0, 0, block->w, block->h, false}), 1500 + 800);
}

}  // namespace
}  // namespace bv::engine
