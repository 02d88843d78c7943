// One search run: slab skipping, pattern repetition, oversize, shortage,
// stop, the end passes, and that skipping provably equal packings changes
// nothing.
#include "search/search_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/error.h"
#include "engine/free_space.h"

#include "search/search_test_util.h"

namespace bv::engine::test {
namespace {

std::set<std::string> slabTypes(const Result& r) {
  std::set<std::string> out;
  for (const Layout& l : r.layouts) out.insert(l.sheet.typeId);
  return out;
}

// The 50 × 50 offcut is cheapest, so it comes first in the pool, but no
// 100 × 60 piece fits on it: it is skipped and stays out of the result.
TEST(SearchRun, SkipsASlabNoConfigurationCanUse) {
  const Order o = orderOf(R"([{"id":"A","w":100,"h":60,"qty":4}])",
                          R"([{"id":"off","w":50,"h":50,"qty":1,"cost":1,"enabled":true},
                              {"id":"big","w":300,"h":200,"qty":2,"cost":90,"enabled":true}])",
                          R"({"cutDir":"length"})");
  SearchRun run(o.pieces, o.sheets, o.st);
  const Result r = runToEnd(run);
  EXPECT_EQ(slabTypes(r), std::set<std::string>{"big"});
  EXPECT_EQ(r.layouts.size(), 1u);
  EXPECT_TRUE(r.unplaced.empty());
  expectWhole(r, 4);
}

// +-----+-----+-----+  300 × 200, six 100 × 100 tiles a slab, 60 tiles:
// |  T  |  T  |  T  |  the pattern is searched once and laid on 8 slabs,
// +-----+-----+-----+  then once more for the last 2.
// |  T  |  T  |  T  |
// +-----+-----+-----+
TEST(SearchRun, RepeatsAPatternOnUpToEightIdenticalSlabs) {
  const Order o = orderOf(R"([{"id":"T","w":100,"h":100,"qty":60}])",
                          R"([{"id":"S","w":300,"h":200,"qty":10,"enabled":true}])", R"({"cutDir":"length"})");
  SearchRun run(o.pieces, o.sheets, o.st);
  std::set<int> seen;
  StepReport s;
  do {
    s = run.step(1e-6);  // one packing per step
    seen.insert(s.sheets);
  } while (!s.done);
  EXPECT_EQ(seen, (std::set<int>{0, 8, 10}));
  const Result r = run.finalize();
  EXPECT_EQ(r.layouts.size(), 10u);
  EXPECT_EQ(r.patterns, 1);
  EXPECT_EQ(r.eliminated, 0);
  for (const Layout& l : r.layouts) EXPECT_EQ(l.placements.size(), 6u);
  expectWhole(r, 60);
}

TEST(SearchRun, ReportsATooLongTypeWithAllItsCopies) {
  // 295 fits the 300 slab, but not once the trim takes 5 off each end.
  const Order o = orderOf(R"([{"id":"long","w":295,"h":50,"qty":3},{"id":"ok","w":100,"h":50,"qty":2}])",
                          R"([{"id":"S","w":300,"h":200,"qty":2,"enabled":true}])",
                          R"({"cutDir":"length","trim":5})");
  SearchRun run(o.pieces, o.sheets, o.st);
  const Result r = runToEnd(run);
  std::vector<std::string> over;
  for (const UnitRef& u : r.oversize) over.push_back(u->id);
  EXPECT_EQ(over, (std::vector<std::string>{"long#0", "long#1", "long#2"}));
  EXPECT_TRUE(r.unplaced.empty());
  ASSERT_EQ(r.layouts.size(), 1u);
  EXPECT_EQ(r.layouts[0].placements.size(), 2u);
}

TEST(SearchRun, AShortageLeavesTheRestUnplacedAndProgressBelowOne) {
  const Order o = orderOf(R"([{"id":"A","w":100,"h":100,"qty":10}])",
                          R"([{"id":"S","w":200,"h":200,"qty":1,"enabled":true}])", R"({"cutDir":"width"})");
  SearchRun run(o.pieces, o.sheets, o.st);
  StepReport s;
  while (!(s = run.step(1e9)).done) {
  }
  EXPECT_DOUBLE_EQ(s.progress, 0.4);
  const Result r = run.finalize();
  EXPECT_EQ(r.unplaced.size(), 6u);
  expectWhole(r, 10);
}

TEST(SearchRun, FinalizeAfterAStopReportsTheRestAsUnplaced) {
  const Order o = orderOf(R"([{"id":"A","w":100,"h":100,"qty":30},{"id":"B","w":70,"h":40,"qty":9}])",
                          R"([{"id":"S","w":300,"h":200,"qty":20,"enabled":true}])", R"({"cutDir":"length"})");
  SearchRun run(o.pieces, o.sheets, o.st);
  run.step(1e-6);  // one packing: no slab finished yet
  const Result r = run.finalize();
  EXPECT_TRUE(r.layouts.empty());
  EXPECT_EQ(r.unplaced.size(), 39u);
  EXPECT_EQ(text(run.finalize()), text(r)) << "a second call gives the same result";
  EXPECT_THROW(run.step(10), bv::Error);
}

// Defective slab first (100 × 100, flaw on its right half), then a clean
// 300 × 300. The greedy search puts two tiles on the defective slab and two
// on the clean one; elimination may empty the defective slab only when
// defective slabs are not kept.
//   defective      clean
//   +--+-----+    +--+--+------+
//   |T |#####|    |T |T |      |
//   +--+#####|    +--+--+      |
//   |T |#####|    |            |
//   +--+#####|    +------------+
TEST(SearchRun, KeepsADefectiveSlabOutOfEliminationWhenDefectsComeFirst) {
  struct Case {
    const char* st;
    std::size_t slabs;
    int eliminated;
  };
  for (const Case& c : {Case{R"({"cutDir":"length","defectsFirst":true})", 2, 0},
                        Case{R"({"cutDir":"length","defectsFirst":false})", 1, 1}}) {
    const Order o = orderOf(R"([{"id":"T","w":40,"h":40,"qty":4}])",
                            R"([{"id":"D","w":100,"h":100,"qty":1,"cost":1,"enabled":true,
                                 "defects":[{"slabNo":1,"x":45,"y":0,"w":55,"h":100}]},
                                {"id":"C","w":300,"h":300,"qty":1,"cost":50,"enabled":true}])",
                            c.st);
    SearchRun run(o.pieces, o.sheets, o.st);
    const Result r = runToEnd(run);
    EXPECT_EQ(r.layouts.size(), c.slabs) << c.st;
    EXPECT_EQ(r.eliminated, c.eliminated) << c.st;
    expectWhole(r, 4);
  }
}

// Offcuts reported on a defective slab never contain the defect.
TEST(SearchRun, RebuildsOffcutsOfADefectiveSlabClearOfItsDefects) {
  const Order o = orderOf(R"([{"id":"A","w":120,"h":60,"qty":2}])",
                          R"([{"id":"D","w":300,"h":200,"qty":1,"enabled":true,
                               "defects":[{"slabNo":1,"x":200,"y":120,"w":20,"h":20}]}])",
                          R"({"cutDir":"length","kerf":0.5})");
  SearchRun run(o.pieces, o.sheets, o.st);
  const Result r = runToEnd(run);
  ASSERT_EQ(r.layouts.size(), 1u);
  double area = 0;
  for (const Rect& f : r.layouts[0].free) {
    EXPECT_FALSE(ovl(f, r.layouts[0].sheet.defects[0])) << f.x << "," << f.y << " " << f.w << "×" << f.h;
    area += f.w * f.h;
  }
  EXPECT_GT(area, 300 * 200 - 2 * 120 * 60 - 3000);
}

// Blocks of vein group G: copy 0 holds P, Q and R (100 × 150), copies 1
// and 2 only P and Q (100 × 100). All three blocks share one typeKey. The
// first slab takes a 100 × 100 block; repeating that pattern must take the
// other 100 × 100 block, never the 100 × 150 one, which goes on the larger
// slab at the end.
TEST(SearchRun, RepeatsVeinBlocksOnlyWithBlocksOfTheSameSize) {
  const Order o = orderOf(R"([{"id":"P","w":100,"h":50,"qty":3,"group":"G"},
                              {"id":"Q","w":100,"h":50,"qty":3,"group":"G"},
                              {"id":"R","w":100,"h":50,"qty":1,"group":"G"}])",
                          R"([{"id":"A","w":100,"h":100,"qty":3,"enabled":true},
                              {"id":"B","w":100,"h":150,"qty":1,"enabled":true}])",
                          R"({"cutDir":"length","allowRotation":false})");
  SearchRun run(o.pieces, o.sheets, o.st);
  const Result r = runToEnd(run);
  expectWhole(r, 3);
  ASSERT_EQ(r.layouts.size(), 3u);
  for (const Layout& l : r.layouts)
    for (const Placement& p : l.placements) {
      EXPECT_EQ(p.w, p.unit->w) << p.unit->id << " laid with another block's size";
      EXPECT_EQ(p.h, p.unit->h) << p.unit->id << " laid with another block's size";
    }
  EXPECT_EQ(r.layouts[2].sheet.typeId, "B");
  EXPECT_EQ(r.layouts[2].placements.at(0).unit->id, "G:G#0");
  EXPECT_EQ(r.patterns, 2);
}

// Orders that reach every rule the packer reads: defects under both plans,
// holed pieces over defects, L pieces, vein groups, a stage limit.
const Order& mixedOrder(int n) {
  static const std::vector<Order> orders = {
      orderOf(R"([{"id":"A","w":120,"h":60,"qty":5},{"id":"B","w":80,"h":45,"qty":7},
                  {"id":"C","w":60,"h":60,"qty":4},{"id":"D","w":33,"h":21,"qty":9}])",
              R"([{"id":"S","w":300,"h":200,"qty":6,"enabled":true}])",
              R"({"kerf":0.4,"trim":1,"allowRotation":true,"maxStages":2})"),
      orderOf(R"([{"id":"K","w":240,"h":62,"qty":2,"holes":[{"shape":"rect","w":56,"h":40,"fromLeft":40,"fromBack":10}]},
                  {"id":"L","w":150,"h":90,"qty":2,"shape":"L","notchW":60,"notchH":40},
                  {"id":"M","w":70,"h":35,"qty":6},{"id":"N","w":40,"h":25,"qty":5,"group":"V"},
                  {"id":"O","w":40,"h":30,"qty":3,"group":"V"}])",
              R"([{"id":"S","w":300,"h":160,"qty":4,"enabled":true,
                   "defects":[{"slabNo":1,"x":100,"y":25,"w":8,"h":8},{"slabNo":2,"x":30,"y":100,"w":30,"h":15}]}])",
              R"({"kerf":0.5,"allowRotation":true,"holesFirst":true})"),
      orderOf(R"([{"id":"K","w":100,"h":60,"qty":3,"holes":[{"shape":"circle","d":20,"center":true,"fromBack":20}]},
                  {"id":"M","w":55,"h":35,"qty":5}])",
              R"([{"id":"S","w":200,"h":130,"qty":3,"enabled":true,
                   "defects":[{"slabNo":1,"x":48,"y":28,"w":4,"h":4},{"slabNo":3,"x":0,"y":0,"w":20,"h":130}]}])",
              R"({"kerf":0.3,"trim":2,"allowRotation":true,"holesFirst":"rev","maxStages":3})"),
  };
  return orders.at(static_cast<std::size_t>(n));
}

TEST(SearchRun, SkippingEqualPackingsGivesTheResultOfTheWholeGrid) {
  for (int n = 0; n < 3; ++n) {
    for (const char* dir : {"auto", "length"}) {
      Order o = mixedOrder(n);
      o.st.cutDir = dir;
      SearchRun full(o.pieces, o.sheets, o.st, true, true), fast(o.pieces, o.sheets, o.st, true, false);
      const Result a = runToEnd(full), b = runToEnd(fast);
      EXPECT_EQ(text(a), text(b)) << "order " << n << " " << dir;
      EXPECT_FALSE(b.layouts.empty());
    }
  }
}

TEST(SearchRun, TinyStepsGiveTheResultOfOneHugeStep) {
  for (int n = 0; n < 3; ++n) {
    const Order& o = mixedOrder(n);
    SearchRun a(o.pieces, o.sheets, o.st), b(o.pieces, o.sheets, o.st);
    const Result big = runToEnd(a, 1e9);
    const Result tiny = runToEnd(b, 1e-6);
    EXPECT_EQ(text(tiny), text(big)) << "order " << n;
    expectWhole(big, big.layouts.empty() ? 0 : static_cast<std::size_t>(a.unitsCount()));
  }
}

// The end passes (elimination, compaction, clean offcuts, the record) run
// inside the steps, one piece per tiny step: once every piece is placed the
// run still takes at least two steps a slab (its compaction and its record)
// before done, so finalize is short. A stop anywhere in the end passes
// finishes them in finalize with the same result, in both optimizers.
TEST(EndPasses, RunInsideTheStepsAndResumeInFinalize) {
  const char* pieces = R"([{"id":"A","w":100,"h":60,"qty":14},{"id":"B","w":70,"h":40,"qty":9},{"id":"C","w":35,"h":20,"qty":5}])";
  const char* sheets = R"([{"id":"S","w":300,"h":200,"qty":12,"enabled":true,
                            "defects":[{"slabNo":2,"x":150,"y":50,"w":10,"h":10}]}])";
  for (const char* st : {R"({"cutDir":"length","kerf":0.5,"defectsFirst":false})", R"({"kerf":0.5,"maxStages":3})"}) {
    const Order o = orderOf(pieces, sheets, st);
    auto whole = createOptimizer(o.pieces, o.sheets, o.st);
    const Result want = runToEnd(*whole, 1e9);
    std::vector<StepReport> steps;
    auto tiny = createOptimizer(o.pieces, o.sheets, o.st);
    do steps.push_back(tiny->step(1e-6));
    while (!steps.back().done);
    std::size_t endSteps = 0;
    for (const StepReport& s : steps) endSteps += s.progress == 1 && !s.done ? 1 : 0;
    EXPECT_GE(endSteps, 2 * want.layouts.size()) << st;
    EXPECT_EQ(jsonText(tiny->finalizeJson()), text(want)) << st;
    EXPECT_EQ(text(tiny->finalize()), text(want)) << st << ": a later call gives the same result";

    // How much work one tiny step does depends on the clock's resolution, so
    // each stop is counted from where that run itself reached the end passes.
    for (std::size_t stop : {std::size_t{0}, std::size_t{1}, endSteps / 2, endSteps - 1}) {
      auto stopped = createOptimizer(o.pieces, o.sheets, o.st);
      StepReport r = stopped->step(1e-6);
      while (r.progress != 1 && !r.done) r = stopped->step(1e-6);
      for (std::size_t i = 0; i < stop && !r.done; ++i) r = stopped->step(1e-6);
      EXPECT_EQ(text(stopped->finalize()), text(want)) << st << " stopped " << stop << " steps into the end passes";
    }
  }
}

}  // namespace
}  // namespace bv::engine::test
