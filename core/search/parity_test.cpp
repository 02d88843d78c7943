// Results pinned byte for byte: the shop orders of the benchmark, the
// generated orders (bench/gen-orders.mjs) and the packer fixtures, each run
// to the end through the optimizer. Speed work on the search must leave
// every layout, count, configuration, tie and pick exactly as it was; this
// test holds the results the engine gave before that work.
//   BV_WRITE_GOLDEN=1 parity_test   writes the golden files anew
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/js_write.h"
#include "engine/model_json.h"
#include "search/optimizer.h"

namespace bv::engine {
namespace {

namespace fs = std::filesystem;

// Tests run in this folder (core/search).
const fs::path ROOT = "../..";
const fs::path GOLDEN = "fixtures/parity";

Json readJson(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

struct Case {
  std::string name;    // golden file name
  fs::path order;      // relative to the repository
};

std::vector<Case> cases() {
  std::vector<Case> out;
  const auto add = [&](const fs::path& dir, const std::string& tag) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(ROOT / dir))
      if (e.path().extension() == ".json") files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) out.push_back({tag + "-" + f.stem().string(), dir / f});
  };
  add("bench/orders", "bench");
  add("bench/orders/gen", "gen");
  add("core/engine/fixtures", "fixture");
  return out;
}

// A packer fixture as an order: its one slab as a slab type of one, its
// configuration's trim and holes-first on top of its settings.
Json orderOf(const Json& src) {
  if (src.contains("pieces")) return src;
  const Json& s = src["sheet"];
  Json sheet{{"id", s["typeId"]}, {"label", s["label"]}, {"w", s["w"]}, {"h", s["h"]}, {"qty", 1},
             {"enabled", true}, {"cost", s["cost"]}, {"defects", s["defects"]}};
  Json st = src["st"];
  st["trim"] = src["o"]["trim"];
  st["holesFirst"] = src["o"]["holesFirst"];
  return Json{{"pieces", src["pieceDefs"]}, {"sheets", Json::array({sheet})}, {"settings", st}};
}

// The run as the page makes it: counts from creation, then the result.
// `ms` slices the steps (1e9: one step does it all).
Json runOf(const Json& order, double ms) {
  auto opt = createOptimizer(piecesFromJson(order["pieces"]), sheetDefsFromJson(order["sheets"]),
                             settingsFromJson(order["settings"]));
  Json out{{"unitsCount", opt->unitsCount()}, {"poolCount", opt->poolCount()}, {"configCount", opt->configCount()}};
  while (!opt->step(ms).done) {
  }
  // The record the page receives, written during the steps, is the record
  // of the result.
  out["result"] = opt->finalizeJson();
  EXPECT_EQ(jsonText(out["result"]), jsonText(toJson(opt->finalize())));
  return out;
}

class Parity : public ::testing::TestWithParam<Case> {};

TEST_P(Parity, SameResultAsPinned) {
  const Case& c = GetParam();
  const Json order = orderOf(readJson(ROOT / c.order));
  const fs::path golden = GOLDEN / (c.name + ".json");
  const Json got = runOf(order, 1e9);
  if (std::getenv("BV_WRITE_GOLDEN")) {
    fs::create_directories(GOLDEN);
    Json file = got;
    file["order"] = c.order.generic_string();
    std::ofstream(golden, std::ios::binary) << jsonText(file) << "\n";
    GTEST_SKIP() << "written " << golden;
  }
  ASSERT_TRUE(fs::exists(golden)) << golden;
  Json want = readJson(golden);
  want.erase("order");
  EXPECT_EQ(jsonText(got), jsonText(want)) << c.order;
}

// Short slices stop and resume the search between packings; where the
// slices end must not change what is found.
TEST(Parity, SlicedRunsFindTheSame) {
  for (const char* path : {"bench/orders/defective-slabs.json", "bench/orders/l-tops.json",
                           "bench/orders/gen/keep-rescue-40.json"}) {
    const Json order = readJson(ROOT / path);
    EXPECT_EQ(jsonText(runOf(order, 1e-6)), jsonText(runOf(order, 1e9))) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, Parity, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace bv::engine
