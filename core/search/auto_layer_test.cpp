// The automatic layer and the choice of optimizer.
#include "search/auto_layer.h"

#include <gtest/gtest.h>

#include "search/search_run.h"
#include "search/search_test_util.h"

namespace bv::engine::test {
namespace {

const char* CLEAN = R"([{"id":"S","w":300,"h":200,"qty":4,"enabled":true}])";
// One defect on one slab is enough to widen the grid for the whole run.
const char* DEFECTIVE =
    R"([{"id":"S","w":300,"h":200,"qty":4,"enabled":true,"defects":[{"slabNo":1,"x":10,"y":10,"w":5,"h":5}]}])";
const char* RECTS = R"([{"id":"A","w":100,"h":60,"qty":3}])";
const char* HOLED = R"([{"id":"A","w":100,"h":60,"qty":3,"holes":[{"w":30,"h":20,"fromLeft":10,"fromBack":10}]}])";
const char* WITH_L = R"([{"id":"A","w":100,"h":60,"qty":3},{"id":"L","w":120,"h":80,"qty":1,"shape":"L","notchW":50,"notchH":30}])";

// Per slab: 140 / 560 / 1120 configurations for a free direction, 20 / 80 /
// 160 for a fixed one; the automatic layer sums its base runs (three
// directions, twice with notched L pieces).
TEST(CreateOptimizer, ConfigurationCounts) {
  struct Case {
    const char* pieces;
    const char* sheets;
    const char* st;
    int configs;
  };
  // A fixed direction on clean slabs gives 5 unit orders × 4 scores = 20. A defect brings two
  // splits and two plans, hence 80, and holed singles double that to 160. Holes on clean slabs
  // change nothing. An L piece doubles even a fixed direction, because the pocket is tried both on
  // and off.
  const Case cases[] = {
      {RECTS, CLEAN, R"({"cutDir":"length"})", 20},
      {RECTS, DEFECTIVE, R"({"cutDir":"width"})", 80},
      {HOLED, DEFECTIVE, R"({"cutDir":"length"})", 160},
      {HOLED, CLEAN, R"({"cutDir":"length"})", 20},
      {RECTS, CLEAN, R"({})", 140 + 20 + 20},
      {RECTS, CLEAN, R"({"cutDir":"auto"})", 140 + 20 + 20},
      {HOLED, DEFECTIVE, R"({})", 1120 + 160 + 160},
      {WITH_L, CLEAN, R"({})", 2 * (140 + 20 + 20)},
      {WITH_L, CLEAN, R"({"cutDir":"length"})", 2 * 20},
  };
  for (const Case& c : cases) {
    const Order o = orderOf(c.pieces, c.sheets, c.st);
    const auto opt = createOptimizer(o.pieces, o.sheets, o.st);
    EXPECT_EQ(opt->configCount(), c.configs) << c.pieces << " " << c.st;
    // The sheet's quantity of 4, whatever the number of runs.
    EXPECT_EQ(opt->poolCount(), 4);
  }
}

TEST(CreateOptimizer, NotchedLPiecesNeedBothNotchSidesAndAQuantity) {
  struct Case {
    const char* pieces;
    bool notched;
  };
  // Notch sizes given as text count, and a missing or unreadable quantity still leaves the piece
  // in; an explicit 0 takes it out.
  const Case cases[] = {
      {R"([{"id":"L","w":120,"h":80,"shape":"L","notchW":50,"notchH":30}])", true},
      {R"([{"id":"L","w":120,"h":80,"shape":"L","notchW":"50","notchH":"30","qty":"x"}])", true},
      {R"([{"id":"L","w":120,"h":80,"shape":"L","notchW":50,"notchH":0}])", false},
      {R"([{"id":"L","w":120,"h":80,"shape":"L","notchW":50,"notchH":30,"qty":0}])", false},
      {R"([{"id":"L","w":120,"h":80,"shape":"rect","notchW":50,"notchH":30}])", false},
  };
  for (const Case& c : cases) EXPECT_EQ(hasPocketL(piecesFromJson(Json::parse(c.pieces))), c.notched) << c.pieces;
}

// A fixed direction without L pieces is one search run, compacted at the
// end: these two 70 × 90 pieces and their neighbours are pulled together.
TEST(CreateOptimizer, AFixedDirectionIsOneCompactedRun) {
  const Order o = orderOf(R"([{"id":"A","w":70,"h":90,"qty":2},{"id":"B","w":20,"h":30,"qty":2},
                              {"id":"C","w":90,"h":90,"qty":1},{"id":"D","w":20,"h":20,"qty":2}])",
                          R"([{"id":"S","w":300,"h":200,"qty":5,"enabled":true}])", R"({"cutDir":"length"})");
  const auto opt = createOptimizer(o.pieces, o.sheets, o.st);
  // The last argument switches the final compaction, giving one reference run with it and one
  // without.
  SearchRun compacted(o.pieces, o.sheets, o.st, true), loose(o.pieces, o.sheets, o.st, false);
  const Result r = runToEnd(*opt);
  EXPECT_EQ(text(r), text(runToEnd(compacted)));
  // Without this difference the equality above would not show that compaction took place.
  EXPECT_NE(text(r), text(runToEnd(loose)));
  // AutoLayer records the picked direction when it chooses a winner, so an empty one shows that
  // the layer was not used.
  EXPECT_FALSE(r.pickedDir.has_value());
  expectWhole(r, 7);
}

// An order whose best unlimited result needs more than three stages on its
// busiest slab: the layer adds runs with limits 3 and 2 for each direction
// (the progress passes one half only then) and here picks a limit-3 run.
TEST(AutoLayer, AddsStageLimitedRunsWhenTheBestNeedsManyStages) {
  const Order o = orderOf(R"([{"id":"A","w":123,"h":35,"qty":4},{"id":"B","w":32,"h":53,"qty":2},
                              {"id":"C","w":46,"h":29,"qty":2},{"id":"D","w":179,"h":101,"qty":1},
                              {"id":"E","w":32,"h":11,"qty":1},{"id":"F","w":116,"h":89,"qty":4},
                              {"id":"G","w":53,"h":35,"qty":1}])",
                          R"([{"id":"S","w":300,"h":200,"qty":10,"enabled":true}])",
                          R"({"kerf":0.5,"allowRotation":true,"maxStages":0})");
  AutoLayer layer(o.pieces, o.sheets, o.st);
  std::vector<double> progress;
  StepReport s;
  do {
    // A step packs only at its start, and this slice is long enough to finish the run. The rest of
    // the call settles the run's figures and stops where the next run would begin packing.
    s = layer.step(1e9);  // one whole run per step
    progress.push_back(s.progress);
  } while (!s.done);
  // Limits 3 and 2 over three directions make the 6; the last call also picks, compacts and
  // records the winner.
  ASSERT_EQ(progress.size(), 9u) << "3 base runs and 6 limited ones";
  // One of three base runs is over, and the share is halved because limited runs may still follow:
  // 1/3 / 2.
  EXPECT_DOUBLE_EQ(progress[0], 1.0 / 6);
  // The third call also plans the extra runs, so progress is already on the second half's scale,
  // at 0 of 6.
  EXPECT_DOUBLE_EQ(progress[2], 0.5);
  EXPECT_DOUBLE_EQ(progress[3], 0.5 + 0.5 / 6);
  EXPECT_DOUBLE_EQ(progress.back(), 1);
  const Result r = layer.finalize();
  EXPECT_EQ(r.pickedLim, 3);
  ASSERT_TRUE(r.pickedDir.has_value());
  // Without L pieces only the pocket-on variant is run.
  EXPECT_EQ(r.pickedPocket, true);
  expectWhole(r, 15);
}

TEST(AutoLayer, AUserStageLimitAddsNoRuns) {
  const Order o = orderOf(RECTS, CLEAN, R"({"maxStages":2})");
  AutoLayer layer(o.pieces, o.sheets, o.st);
  int steps = 0;
  while (!layer.step(1e9).done) ++steps;
  // The loop counts only the calls that are not yet done, so the third, finishing call is left
  // out.
  EXPECT_EQ(steps, 2) << "three runs, one a step";
  // Base runs carry the user's own limit, and a nonzero one makes planExtras return at once.
  EXPECT_EQ(layer.finalize().pickedLim, 2);
}

TEST(AutoLayer, TinyStepsAndAStopAreHandled) {
  const Order o = orderOf(R"([{"id":"A","w":100,"h":60,"qty":9},{"id":"L","w":120,"h":80,"qty":2,"shape":"L","notchW":50,"notchH":30},
                              {"id":"B","w":45,"h":25,"qty":6}])",
                          R"([{"id":"S","w":300,"h":200,"qty":4,"enabled":true,"defects":[{"slabNo":2,"x":150,"y":50,"w":10,"h":10}]}])",
                          R"({"kerf":0.5})");
  AutoLayer big(o.pieces, o.sheets, o.st), tiny(o.pieces, o.sheets, o.st);
  // Slicing may change when work is done but not its outcome. A slice below 1 ms is raised to 1 ms
  // for packing, so tiny steps still advance.
  EXPECT_EQ(text(runToEnd(tiny, 1e-6)), text(runToEnd(big, 1e9)));

  AutoLayer stopped(o.pieces, o.sheets, o.st);
  // Three directions with the pocket on and off make six runs; this single step gives the first
  // one about 1 ms.
  stopped.step(1e-6);
  const Result r = stopped.finalize();
  // 9 + 2 + 6 units were ordered, and some of them stay unplaced after so short a run.
  expectWhole(r, 17);
  EXPECT_FALSE(r.unplaced.empty());
  // Only runs up to the current one are settled and compared on a stop. Here that is the first
  // alone, whose direction is "auto".
  EXPECT_EQ(r.pickedDir, "auto");
}

}  // namespace
}  // namespace bv::engine::test
