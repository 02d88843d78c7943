/*
 * Checks csvCell against a table of inputs, and buildCsv against a golden file and single rows.
 * The buildCsv tests use the same fixture layouts, so a change to those can shift both the golden
 * text and the searched rows.
 */
#include "export/csv.h"

#include "base/js_read.h"
#include "export/golden.h"

namespace bv::exporting {
namespace {

CsvTexts english() {
  return {{"Slab no.", "Slab type", "Slab no. in type", "Part", "Location", "Length", "Width", "X", "Y", "Rotated",
           "Vein"},
          "yes",
          "no"};
}

TEST(Csv, SafeCells) {
  const struct {
    Json in;
    std::string out;
  } cases[] = {
      {"Kitchen", "\"Kitchen\""},
      {"=SUM(A1)", "\"'=SUM(A1)\""},
      {"+1", "\"'+1\""},
      {"-front", "\"'-front\""},
      {"@sill", "\"'@sill\""},
      {"\tx", "\"'\tx\""},
      {"\rx", "\"'\rx\""},
      {"He said \"hi\"", "\"He said \"\"hi\"\"\""},
      {"=\"x\"", "\"'=\"\"x\"\"\""},
      {Json(), "\"\""},
      {12.5, "\"12.5\""},
      {-3, "\"'-3\""},
      {"a=b", "\"a=b\""},
  };
  // The input is dumped on failure, since the cases share one line.
  for (const auto& c : cases) EXPECT_EQ(csvCell(c.in), c.out) << c.in.dump();
  EXPECT_EQ(csvCell(member(Json::object(), "missing")), "\"\"");
}

TEST(Csv, FixtureProjectMatchesGoldenFile) {
  const std::string csv = buildCsv(test::fixtureLayouts(), english());
  test::expectGolden(csv, "fixtures/two-slabs.csv");
  EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(csv.back(), '\n');
}

TEST(Csv, VeinBlockGivesOneLinePerPieceWithTheBlocksTurn) {
  const std::string csv = buildCsv(test::fixtureLayouts(), english());
  // Turned block at (1, 1): the members' offsets swap with their sizes.
  EXPECT_NE(csv.find("2,\"Granite\",2,\"Splash 1\",\"\",50,30,1.0,1.0,yes,\"V1\"\n"), std::string::npos);
  // Length and width stay 50 and 30 as typed though the block is turned; a turned piece spans 30
  // along x, so x steps by 30.5, from 1.0 to 31.5 to 62.0.
  EXPECT_NE(csv.find("2,\"Granite\",2,\"Splash 2\",\"\",50,30,31.5,1.0,yes,\"V1\"\n"), std::string::npos);
  EXPECT_NE(csv.find("2,\"Granite\",2,\"Splash 3\",\"\",50,30,62.0,1.0,yes,\"V1\"\n"), std::string::npos);
}

}  // namespace
}  // namespace bv::exporting
