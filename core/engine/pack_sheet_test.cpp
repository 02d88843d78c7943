#include "engine/pack_sheet.h"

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

std::string segsText(const std::vector<Seg>& ss) { return jsonText(toJson(ss)); }

std::string placed(const PackResult& r) {
  std::string s;
  for (const Placement& p : r.placements)
    s += p.unit->id + "@" + numberText(p.x) + "," + numberText(p.y) + (p.rot ? "r " : " ");
  return s;
}

TEST(Scoring, RulesAndSplitChoices) {
  // Free rectangle 100 × 40 at (5,2), unit 60 × 30: dw = 40, dh = 10.
  const Rect r = R(5, 2, 100, 40);
  EXPECT_EQ(scoreRect(r, 60, 30, Score::BAF), 4000 - 1800);
  EXPECT_EQ(scoreRect(r, 60, 30, Score::BSSF), 10);
  EXPECT_EQ(scoreRect(r, 60, 30, Score::BLSF), 40);
  EXPECT_EQ(scoreRect(r, 60, 30, Score::BL), 2 * 100000 + 5);
  const struct {
    SplitRule rule;
    bool hz;
  } cases[] = {{SplitRule::FORCE_H, true}, {SplitRule::FORCE_V, false}, {SplitRule::SAS, false},
               {SplitRule::LAS, true},     {SplitRule::LLAS, true},     {SplitRule::MINAS, false},
               {SplitRule::SLAS, false}};
  for (const auto& c : cases) EXPECT_EQ(splitHz(r, 60, 30, c.rule), c.hz) << nameOf(c.rule);
  EXPECT_EQ(splitRuleOf(Json("??")), SplitRule::SLAS);
  EXPECT_EQ(scoreOf(Json(nullptr)), Score::BAF);
}

TEST(Commit, OrdinaryPlacementCutsAndRemainder) {
  //  free 100 × 50, piece 30 × 20 at the top-left, kerf 1
  //  FORCE_H:                     FORCE_V:
  //  +----+---------+ 0           +----+---------+
  //  | P  |  right  |             | P  |         |
  //  +----+---------+ 20 (cut)    +----+  right  |
  //  |    bottom    | 21..50      |bot |         |
  //  +--------------+             +----+---------+
  const struct {
    const char* rule;
    double w;
    const char* cuts;
    const char* free;
  } cases[] = {
      {"FORCE_H", 30, R"([{"x1":0,"y1":20,"x2":100,"y2":20},{"x1":30,"y1":0,"x2":30,"y2":20}])",
       R"([{"x":31,"y":0,"w":69,"h":20},{"x":0,"y":21,"w":100,"h":29}])"},
      {"FORCE_V", 30, R"([{"x1":30,"y1":0,"x2":30,"y2":50},{"x1":0,"y1":20,"x2":30,"y2":20}])",
       R"([{"x":31,"y":0,"w":69,"h":50},{"x":0,"y":21,"w":30,"h":29}])"},
      // Nothing worth a cut beside a piece that leaves less than a kerf.
      {"FORCE_H", 99.5, R"([{"x1":0,"y1":20,"x2":100,"y2":20}])", R"([{"x":0,"y":21,"w":100,"h":29}])"},
  };
  for (const auto& c : cases) {
    const std::string cfg = std::string(R"({"kerf":1,"splitRule":")") + c.rule + "\"}";
    std::vector<Rect> free{R(0, 0, 100, 50)};
    std::vector<Seg> cuts;
    commit(free, {}, Candidate{R(0, 0, 100, 50), false, c.w, 20, 0, {}, false}, cfgOf(cfg.c_str()), &cuts);
    EXPECT_EQ(segsText(cuts), c.cuts) << c.rule << ' ' << c.w;
    EXPECT_EQ(text(free), c.free) << c.rule << ' ' << c.w;
  }
}

TEST(PackSheet, KeepPlanGuardsTheDefectAtTheCorner) {
  //  100 × 100, defect D at (10,10) 5 × 5, one 50 × 50 piece
  //  +-------------+        "keep": the only free rectangle is the whole
  //  | D           |        slab, and the piece at its corner would cover D.
  //  |             |        "split" V: free strip right of D from x = 15.
  //  +-------------+
  const char* sheet = R"({"id":"S#1","w":100,"h":100,"defects":[{"x":10,"y":10,"w":5,"h":5}]})";
  const Sheet s = sheetOf(sheet);
  for (const char* plan : {"keep", "split"}) {
    auto ordered = unitsOf(R"([{"id":"p","w":50,"h":50}])");
    const PackConfig o = cfgOf((std::string(R"({"defectPlan":")") + plan + "\"}").c_str());
    const PackResult r = packSheet(s, ordered, o);
    EXPECT_EQ(placed(r), std::string(plan) == "keep" ? "" : "p#0@15,0 ") << plan;
    expectSound(s, r, o);
  }
}

TEST(PackSheet, TrimLeavingNoBoxPlacesNothing) {
  const Sheet s = sheetOf(R"({"id":"S#1","w":100,"h":50})");
  auto ordered = unitsOf(R"([{"id":"p","w":1,"h":1}])");
  const PackResult r = packSheet(s, ordered, cfgOf(R"({"trim":25})"));
  EXPECT_TRUE(r.placements.empty());
  EXPECT_TRUE(r.free.empty());
  EXPECT_EQ(ordered.size(), 1u);
  EXPECT_EQ(segsText(r.cuts),
            R"([{"x1":25,"y1":0,"x2":25,"y2":50},{"x1":75,"y1":0,"x2":75,"y2":50},)"
            R"({"x1":0,"y1":25,"x2":100,"y2":25},{"x1":0,"y1":25,"x2":100,"y2":25}])");
}

// An L 200 × 150 with a 122 × 81 notch at its bottom-right, then a 150 × 70
// piece X, kerf 1:
//   0        78 79          200 201     260
//   +---------------------------+ +-------+ 0
//   |          L arm            | | strip |
//   +---------+ - - - - - - - - + |  59   | 69  notch top
//   | column  | +---------------|-|---+   | 70
//   |   78    | |  X 150 × 70 (sticks   | |
//   |         | |  out into the strip)  | |
//   |         | +---------------|-|---+   | 140
//   +---------+ - - - - - - - - + +-------+ 150
// X is longer than the notch (121 free) and wider than the strip (59): it
// only fits across both.
const char* kLAndX = R"([{"id":"L","w":200,"h":150,"shape":"L","notchW":122,"notchH":81},{"id":"X","w":150,"h":70}])";

TEST(PackSheet, ExtendedPocketIsTheLastResort) {
  const struct {
    const char* name;
    const char* sheet;
    const char* cfg;
    const char* want;
  } cases[] = {
      {"nowhere else: across notch and strip", R"({"id":"A#1","w":260,"h":150})", R"({"kerf":1})",
       "L#0@0,0 X#0@79,70 "},
      {"room below the L: placed there", R"({"id":"A#1","w":260,"h":230})", R"({"kerf":1})", "L#0@0,0 X#0@0,151 "},
      {"pocket off: not placed", R"({"id":"A#1","w":260,"h":150})", R"({"kerf":1,"pocket":false})", "L#0@0,0 "},
      {"pocket off by any value but false stays on", R"({"id":"A#1","w":260,"h":150})", R"({"kerf":1,"pocket":0})",
       "L#0@0,0 X#0@79,70 "},
  };
  for (const auto& c : cases) {
    const Sheet s = sheetOf(c.sheet);
    const PackConfig o = cfgOf(c.cfg);
    auto ordered = unitsOf(kLAndX);
    const PackResult r = packSheet(s, ordered, o);
    EXPECT_EQ(placed(r), c.want) << c.name;
    expectSound(s, r, o);
  }
}

TEST(PackSheet, PocketFreeSpaceAndCutsAfterSticking) {
  const Sheet s = sheetOf(R"({"id":"A#1","w":260,"h":150})");
  const PackConfig o = cfgOf(R"({"kerf":1})");
  // Without a saw plan the recorded cuts stay: the L's cut, its two notch
  // cuts, then the cuts right of and under X.
  const StageSegsFn saved = stageSegs();
  setStageSegs(nullptr);
  auto ordered = unitsOf(kLAndX);
  PackResult r = packSheet(s, ordered, o);
  EXPECT_EQ(segsText(r.cuts), R"([{"x1":200,"y1":0,"x2":200,"y2":150},{"x1":78,"y1":69,"x2":78,"y2":150},)"
                              R"({"x1":78,"y1":69,"x2":200,"y2":69},{"x1":229,"y1":70,"x2":229,"y2":140},)"
                              R"({"x1":79,"y1":140,"x2":229,"y2":140}])");
  // The rest of the notch keeps its marker; the strip is carved around X.
  EXPECT_EQ(text(r.free), R"([{"x":79,"y":141,"w":121,"h":9,"pk":{"o":"R"}},{"x":201,"y":0,"w":59,"h":69},)"
                          R"({"x":230,"y":70,"w":30,"h":80},{"x":201,"y":141,"w":28,"h":9}])");
  // With a saw plan, its cut lines replace the recorded ones.
  int calls = 0;
  setStageSegs([&](const Layout& L, double kerf, double trim) {
    ++calls;
    EXPECT_EQ(L.placements.size(), 2u);
    EXPECT_EQ(kerf, 1);
    EXPECT_EQ(trim, 0);
    return std::vector<Seg>{{1, 2, 3, 4}};
  });
  ordered = unitsOf(kLAndX);
  r = packSheet(s, ordered, o);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(segsText(r.cuts), R"([{"x1":1,"y1":2,"x2":3,"y2":4}])");
  // A slab packed without the pocket keeps its recorded cuts.
  ordered = unitsOf(R"([{"id":"Y","w":10,"h":10}])");
  r = packSheet(s, ordered, o);
  EXPECT_EQ(calls, 1);
  setStageSegs(saved);
}

TEST(PackSheet, PieceInsideTheNotchLeavesOrdinaryFreeSpace) {
  //  L fills the 200 × 150 slab; Y 100 × 50 fits the notch's free space
  //  (79,70) 121 × 80 and is placed there as an ordinary piece.
  const Sheet s = sheetOf(R"({"id":"A#1","w":200,"h":150})");
  const PackConfig o = cfgOf(R"({"kerf":1})");
  auto ordered = unitsOf(R"([{"id":"L","w":200,"h":150,"shape":"L","notchW":122,"notchH":81},{"id":"Y","w":100,"h":50}])");
  const PackResult r = packSheet(s, ordered, o);
  EXPECT_EQ(placed(r), "L#0@0,0 Y#0@79,70 ");
  EXPECT_EQ(text(r.free), R"([{"x":180,"y":70,"w":20,"h":50},{"x":79,"y":121,"w":121,"h":29}])");
  expectSound(s, r, o);
}

TEST(PackSheet, TurnedLOpensItsPocketToTheLeft) {
  // The L turned (orient "v") stands 150 × 200 with its notch 81 × 122 at
  // the bottom-left; the pocket runs from the slab's left edge.
  const Sheet s = sheetOf(R"({"id":"A#1","w":150,"h":200})");
  const PackConfig o = cfgOf(R"({"kerf":1})");
  auto ordered = unitsOf(R"([{"id":"L","w":200,"h":150,"shape":"L","notchW":122,"notchH":81,"orient":"v"},
                             {"id":"Y","w":50,"h":100,"orient":"h"}])",
                         R"({"allowRotation":true})");
  const PackResult r = packSheet(s, ordered, o);
  EXPECT_EQ(placed(r), "L#0@0,0r Y#0@0,79 ");
  expectSound(s, r, o);
}

TEST(PackSheet, StopsAtThreeThousandPlacements) {
  const Sheet s = sheetOf(R"({"id":"A#1","w":1000,"h":1000})");
  auto ordered = unitsOf(R"([{"id":"t","w":10,"h":10,"qty":3500}])");
  const PackResult r = packSheet(s, ordered, cfgOf(R"({"placement":"BL"})"));
  EXPECT_EQ(r.placements.size(), 3000u);
  EXPECT_EQ(ordered.size(), 500u);
  EXPECT_EQ(ordered.front()->id, "t#3000");
}

}  // namespace
}  // namespace bv::engine
