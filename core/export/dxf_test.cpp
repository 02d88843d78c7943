/*
 * Checks buildDxf by parsing its text back into entities. linesOf splits the text, entitiesOn
 * picks the entities of one kind on one layer, and value reads single codes out of them, so a test
 * can compare coordinates as the strings written. Most cases draw the fixture layouts with the
 * limits from cm; the oval case alters a copy of them, and the vein block case builds its own
 * layouts through the engine.
 */
#include "export/dxf.h"

#include <algorithm>
#include <sstream>

#include "engine/units.h"
#include "export/golden.h"

namespace bv::exporting {
namespace {

using test::fixture;
using test::fixtureLayouts;

DxfOptions cm() {
  DxfOptions o;
  o.minL = fixture()["minL"].get<double>();
  o.minW = fixture()["minW"].get<double>();
  return o;
}

// Puts codes at even indexes and values at odd ones, which the helpers below rely on.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The entities on one layer, each as its lines from "0" to the next "0".
std::vector<std::vector<std::string>> entitiesOn(const std::vector<std::string>& ls, const std::string& kind,
                                                 const std::string& layer) {
  std::vector<std::vector<std::string>> out;
  // Steps by pairs, so a value that happens to be "0" is not taken for a code. The layer must
  // directly follow the entity type, as the writers put it.
  for (std::size_t i = 0; i + 3 < ls.size(); i += 2) {
    if (ls[i] != "0" || ls[i + 1] != kind || ls[i + 2] != "8" || ls[i + 3] != layer) continue;
    std::vector<std::string> e;
    std::size_t j = i;
    // The entity's own "0" must be taken before the loop looks for the next one.
    do {
      e.push_back(ls[j]);
      e.push_back(ls[j + 1]);
      j += 2;
    } while (j + 1 < ls.size() && ls[j] != "0");
    if (kind == "POLYLINE") {  // the vertices up to SEQEND belong to it
      // Each VERTEX starts with its own "0", so the loop above stopped at the first one; this one
      // runs on to SEQEND, which is left out.
      while (j + 1 < ls.size() && ls[j + 1] != "SEQEND") {
        e.push_back(ls[j]);
        e.push_back(ls[j + 1]);
        j += 2;
      }
    }
    out.push_back(e);
  }
  return out;
}

int vertices(const std::vector<std::string>& e) { return static_cast<int>(std::count(e.begin(), e.end(), "VERTEX")); }

// Gives the nth value of a code, counted from 0, or "" when there are fewer. In a polyline, nth 0
// of codes 10 and 20 is the header's dummy point, so corners start at 1.
std::string value(const std::vector<std::string>& e, const std::string& code, int nth = 0) {
  for (std::size_t i = 0; i + 1 < e.size(); i += 2)
    if (e[i] == code && nth-- == 0) return e[i + 1];
  return "";
}

TEST(Dxf, FixtureProjectMatchesGoldenFile) {
  const std::string dxf = buildDxf(fixtureLayouts(), cm());
  test::expectGolden(dxf, "fixtures/two-slabs.dxf");
  EXPECT_EQ(dxf.find('\r'), std::string::npos);
  EXPECT_NE(dxf.back(), '\n');
  EXPECT_EQ(dxf.substr(dxf.size() - 6), "\n0\nEOF");
}

// Release 12 has no UTF-8: an Arabic title is written in code page 1256,
// which the header names; a character the page lacks as \U+XXXX (what R12
// readers decode), one past U+FFFF as "?". An ASCII drawing names no page.
TEST(Dxf, ArabicTitlesInTheCodePageTheHeaderNames) {
  const struct {
    const char* title;
    bool ascii;
    const char* written;
  } cases[] = {
      {"Slab {n}", true, "Slab 1  300x150"},
      {"\u0644\u0648\u062D {n}", false, "\xE1\xE6\xCD 1  300x150"},                // لوح
      {"\u0644\u0648\u062D \u0661{n}", false, "\xE1\xE6\xCD \\U+06611  300x150"},  // an Arabic-Indic digit
      {"\u00C1\U0001F600 {n}", false, "\\U+00C1? 1  300x150"},                     // no Arabic at all
  };
  const std::vector<std::string> plain = {"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1009", "9", "$INSUNITS"};
  const std::vector<std::string> named = {"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1009", "9",
                                          "$DWGCODEPAGE", "3", "ANSI_1256", "9", "$INSUNITS"};
  for (const auto& c : cases) {
    DxfOptions o = cm();
    o.slabText = c.title;
    const std::vector<std::string> ls = linesOf(buildDxf(fixtureLayouts(), o));
    const std::vector<std::string>& head = c.ascii ? plain : named;
    // Both lists run up to $INSUNITS, so a code page entry that is missing or extra shifts the
    // lines and fails.
    EXPECT_EQ(head, std::vector<std::string>(ls.begin(), ls.begin() + static_cast<long>(head.size()))) << c.title;
    // The first TEXT entity is slab 1's title, since buildDxf writes the title before the pieces.
    EXPECT_EQ(c.written, value(entitiesOn(ls, "TEXT", "TEXT").at(0), "1")) << c.title;
  }
}

TEST(Dxf, UnitCodeFollowsTheProjectUnit) {
  DxfOptions o = cm();
  EXPECT_NE(buildDxf(fixtureLayouts(), o).find("$INSUNITS\n70\n5\n"), std::string::npos);
  o.millimetres = true;
  const std::string mm = buildDxf(fixtureLayouts(), o);
  EXPECT_NE(mm.find("$INSUNITS\n70\n4\n"), std::string::npos);
  EXPECT_EQ(mm.find("$INSUNITS\n70\n5\n"), std::string::npos);
}

TEST(Dxf, SecondSlabStartsAfterTheFirstPlusTheGap) {
  const auto slabs = entitiesOn(linesOf(buildDxf(fixtureLayouts(), cm())), "POLYLINE", "SLAB");
  ASSERT_EQ(slabs.size(), 2u);
  EXPECT_EQ(value(slabs[0], "20", 1), "0.0000");
  // Slab 1 is 150 high and DXF_GAP adds 40.
  EXPECT_EQ(value(slabs[1], "20", 1), "190.0000");
  EXPECT_EQ(value(slabs[1], "20", 3), "340.0000");  // 190 + 150
}

TEST(Dxf, SizeTextOnlyOnPiecesLongerThan18AndWiderThan8) {
  const auto texts = entitiesOn(linesOf(buildDxf(fixtureLayouts(), cm())), "TEXT", "TEXT");
  std::vector<std::string> words;
  for (const auto& t : texts) words.push_back(value(t, "1"));
  // The limit is strict: exactly 18 gets no label, while 18.5 does and is rounded to 19.
  EXPECT_EQ(std::count(words.begin(), words.end(), "18x40"), 0);  // 18 long
  EXPECT_EQ(std::count(words.begin(), words.end(), "19x9"), 1);   // 18.5 x 9
  EXPECT_EQ(std::count(words.begin(), words.end(), "Slab 2  300x150"), 1);
}

TEST(Dxf, LPiecesAreCutAlongTheirOutlineAndRoundOnesAsCircles) {
  const auto ls = linesOf(buildDxf(fixtureLayouts(), cm()));
  const auto parts = entitiesOn(ls, "POLYLINE", "PARTS");
  std::vector<std::vector<std::string>> ls6;
  for (const auto& p : parts)
    if (vertices(p) == 6) ls6.push_back(p);
  ASSERT_EQ(ls6.size(), 2u);
  // Unturned 120 x 80 at (1, 1), notch 40 x 30 at the bottom right.
  const std::vector<std::string> xs{"1.0000", "121.0000", "121.0000", "81.0000", "81.0000", "1.0000"};
  // The inner corner is (81, 51): 121 - 40 in x and 81 - 30 in y.
  const std::vector<std::string> ys{"1.0000", "1.0000", "51.0000", "51.0000", "81.0000", "81.0000"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(value(ls6[0], "10", i + 1), xs[i]) << i;
    EXPECT_EQ(value(ls6[0], "20", i + 1), ys[i]) << i;
  }
  // Turned 100 x 60 at (100, 191): 60 x 100 on the slab, notch 20 x 30 at the bottom left.
  EXPECT_EQ(value(ls6[1], "10", 4), "120.0000");
  // From the fourth corner to the fifth, x stays at 100 + 20 while y goes from 191 + 100 = 291 to
  // 291 - 30 = 261.
  EXPECT_EQ(value(ls6[1], "20", 4), "291.0000");
  EXPECT_EQ(value(ls6[1], "10", 5), "120.0000");
  EXPECT_EQ(value(ls6[1], "20", 5), "261.0000");

  const auto circles = entitiesOn(ls, "CIRCLE", "PARTS");
  ASSERT_EQ(circles.size(), 1u);
  // A 60 x 60 piece at (130, 1) has its centre at (160, 31) and radius 30.
  EXPECT_EQ(value(circles[0], "10"), "160.000");
  EXPECT_EQ(value(circles[0], "20"), "31.000");
  EXPECT_EQ(value(circles[0], "40"), "30.000");
  EXPECT_EQ(entitiesOn(ls, "CIRCLE", "HOLES").size(), 1u);
  EXPECT_EQ(entitiesOn(ls, "POLYLINE", "HOLES").size(), 1u);
}

TEST(Dxf, UsableOffcutsOnlyOnTheWasteLayer) {
  const auto waste = entitiesOn(linesOf(buildDxf(fixtureLayouts(), cm())), "POLYLINE", "WASTE");
  ASSERT_EQ(waste.size(), 2u);  // 298 x 64 and 129 x 89; not 20 x 10 nor 90 x 89
  EXPECT_EQ(value(waste[1], "10", 1), "170.0000");
  // 60 on slab 2, plus that slab's start at 190.
  EXPECT_EQ(value(waste[1], "20", 1), "250.0000");
}

TEST(Dxf, OvalPieceIsAClosedPolygonAndNoSlabsGiveNothing) {
  auto layouts = fixtureLayouts();
  layouts.resize(1);
  // Keeps three placements, the last of them the round piece that is reshaped below.
  layouts[0].placements.resize(3);
  // Placements hold their unit by shared pointer, so a copy is changed and put in its place; other
  // holders keep the old one.
  auto unit = std::make_shared<engine::Unit>(*layouts[0].placements[2].unit);
  // 60 x 40 differs by more than EPS, so pieceOutline takes the polygon branch.
  unit->members[0].h = 40;
  unit->members[0].holes.clear();
  layouts[0].placements[2].unit = unit;
  const auto ls = linesOf(buildDxf(layouts, cm()));
  EXPECT_TRUE(entitiesOn(ls, "CIRCLE", "PARTS").empty());
  const auto parts = entitiesOn(ls, "POLYLINE", "PARTS");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(vertices(parts[2]), 72);
  EXPECT_EQ(buildDxf({}, cm()), "");
}

TEST(Dxf, AVeinBlockMembersSinkIsCutWhereThePieceLies) {
  // B and A (100 × 60) share a vein, kerf 2: block 100 × 122, A below B at
  // oy 62 with a 40 × 30 sink 30 from its left, 10 from its back. Slab 1
  // holds the block unturned at (10,20), slab 2 (from y 240) turned there:
  //  slab 1                          slab 2
  //  +--------+ 20  B                +----+-+----------+ 260
  //  +--------+ 82  A                | B  | |  A  [s]  |   sink 92..122 x 290..330
  //  | [sink] |  40..80 x 92..122    +----+-+----------+ 360
  //  +--------+ 142
  const auto units = engine::buildUnits(engine::piecesFromJson(Json::parse(R"([{"id":"b","w":100,"h":60,"group":"g"},
      {"id":"a","w":100,"h":60,"group":"g","holes":[{"w":40,"h":30,"fromLeft":30,"fromBack":10}]}])")),
                                        engine::settingsFromJson(Json::parse(R"({"kerf":2})")));
  ASSERT_EQ(units.size(), 1u);
  std::vector<engine::Layout> layouts(2);
  for (int i = 0; i < 2; ++i) {
    const bool rot = i == 1;
    layouts[i].sheet.w = 300;
    layouts[i].sheet.h = 200;
    // Turning swaps the block's extent: 100 x 122 becomes 122 x 100.
    layouts[i].placements.push_back({units[0], 10, 20, rot ? 122.0 : 100.0, rot ? 100.0 : 122.0, rot});
  }
  // Entities come out in slab order with one hole on each, so the index is the slab's.
  const auto holes = entitiesOn(linesOf(buildDxf(layouts, cm())), "POLYLINE", "HOLES");
  ASSERT_EQ(holes.size(), 2u);
  // Corner x values, then y values, in dxfRect's order. Unturned, the sink's y starts at 20 + 62 +
  // 10 = 92. Turned, the back edge faces right, so its x starts at 10 + 62 + 60 - 10 - 30 = 92,
  // and its y at 240 + 20 + 30 = 290.
  const std::vector<std::vector<std::string>> want[2] = {
      {{"40.0000", "80.0000", "80.0000", "40.0000"}, {"92.0000", "92.0000", "122.0000", "122.0000"}},
      {{"92.0000", "122.0000", "122.0000", "92.0000"}, {"290.0000", "290.0000", "330.0000", "330.0000"}},
  };
  for (int s = 0; s < 2; ++s)
    for (int v = 0; v < 4; ++v) {
      EXPECT_EQ(value(holes[s], "10", v + 1), want[s][0][v]) << "slab " << s + 1 << " vertex " << v;
      EXPECT_EQ(value(holes[s], "20", v + 1), want[s][1][v]) << "slab " << s + 1 << " vertex " << v;
    }
}

}  // namespace
}  // namespace bv::exporting
