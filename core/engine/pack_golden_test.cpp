// Golden layouts: fixture slabs packed under one configuration each, pinned
// to the last digit so that a change to the packer's choices (or a native
// and WebAssembly difference) shows up here first. Each fixture holds the
// slab, the piece rows, the settings, the configuration and the layout
// expected: placements as [unit id, x, y, w, h, turned], the units left
// over, the free rectangles and the recorded cuts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/pack_sheet.h"
#include "engine/test_util.h"

namespace bv::engine {
namespace {

Json readFixture(const std::string& name) {
  std::ifstream in("fixtures/" + name + ".json");
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

class GoldenLayout : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenLayout, PacksAsPinned) {
  const Json fx = readFixture(GetParam());
  const Sheet sheet = sheetFromJson(fx["sheet"]);
  const PackConfig o = configFromJson(fx["o"]);
  std::vector<UnitRef> ordered = buildUnits(piecesFromJson(fx["pieceDefs"]), settingsFromJson(fx["st"]));
  // The recorded cuts are pinned, not the saw plan's.
  const StageSegsFn saved = stageSegs();
  setStageSegs(nullptr);
  const PackResult r = packSheet(sheet, ordered, o);
  setStageSegs(saved);

  Json placements = Json::array();
  for (const Placement& p : r.placements) placements.push_back({p.unit->id, p.x, p.y, p.w, p.h, p.rot});
  Json left = Json::array();
  for (const UnitRef& u : ordered) left.push_back(u->id);
  const Json& want = fx["want"];
  EXPECT_EQ(jsonText(placements), jsonText(want["placements"])) << fx["name"];
  EXPECT_EQ(jsonText(left), jsonText(want["left"])) << fx["name"];
  EXPECT_EQ(jsonText(toJson(r.free)), jsonText(want["free"])) << fx["name"];
  EXPECT_EQ(jsonText(toJson(r.cuts)), jsonText(want["cuts"])) << fx["name"];
  test::expectSound(sheet, r, o);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenLayout,
                         ::testing::Values("pack-clean-mixed", "pack-defects-holes", "pack-defects-keep",
                                           "pack-l-notches"));

}  // namespace
}  // namespace bv::engine
