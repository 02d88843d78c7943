#pragma once
// Test helpers: the fixture project's slabs and byte-for-byte golden files.
// BV_UPDATE_GOLDEN=1 rewrites the golden files from the current output
// (look at the diff before committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/model_json.h"

namespace bv::exporting::test {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline Json fixture() { return Json::parse(readFile("fixtures/two-slabs.json")); }

inline std::vector<engine::Layout> fixtureLayouts() { return engine::layoutsFromJson(fixture()["layouts"]); }

inline void expectGolden(const std::string& got, const std::string& path) {
  if (std::getenv("BV_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << got;
    return;
  }
  const std::string want = readFile(path);
  ASSERT_FALSE(want.empty()) << path << " is missing";
  EXPECT_EQ(got, want) << "output differs from " << path;
}

}  // namespace bv::exporting::test
