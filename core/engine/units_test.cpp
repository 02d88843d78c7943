/*
 * Feeds piece, slab and settings rows written as JSON through the readers, then checks what
 * buildUnits and buildPool make of them, so number text and odd quantities are tested along with
 * layout and order. Several tests walk a table of cases and print the case name or input on
 * failure. Results are compared exactly, many of them as JSON text.
 */
#include "engine/units.h"

#include <gtest/gtest.h>

#include "engine/test_util.h"

namespace bv::engine {
namespace {

using test::J;
using test::text;
using test::unitsOf;

// The orientations are joined in the order they are tried, so one text comparison checks their
// number, their order and the turned flag.
std::string orientsText(const Unit& u) {
  std::string s;
  for (const Orient& o : u.orients) s += jsonText(toJson(o));
  return s;
}

// Singles turn when allowRotation is given and reads as true: absent leaves them as typed, while 1
// counts. The orient value v cannot override a switched-off rotation.
TEST(Orientations, SinglesTurnOnlyWhenAllowedAndUseful) {
  const struct {
    const char* name;
    const char* piece;
    const char* st;
    const char* want;
  } cases[] = {
      {"square auto", R"({"id":"a","w":100,"h":100})", R"({"allowRotation":true})", R"({"w":100,"h":100,"rot":false})"},
      {"rotation absent", R"({"id":"a","w":120,"h":60})", "{}", R"({"w":120,"h":60,"rot":false})"},
      {"auto", R"({"id":"a","w":120,"h":60,"orient":"auto"})", R"({"allowRotation":true})",
       R"({"w":120,"h":60,"rot":false}{"w":60,"h":120,"rot":true})"},
      {"kept as typed", R"({"id":"a","w":120,"h":60,"orient":"h"})", R"({"allowRotation":true})",
       R"({"w":120,"h":60,"rot":false})"},
      {"always turned", R"({"id":"a","w":120,"h":60,"orient":"v"})", R"({"allowRotation":true})",
       R"({"w":60,"h":120,"rot":true})"},
      {"turned but rotation off", R"({"id":"a","w":120,"h":60,"orient":"v"})", R"({"allowRotation":false})",
       R"({"w":120,"h":60,"rot":false})"},
      {"numeric text", R"({"id":"a","w":"120","h":" 60 "})", R"({"allowRotation":1})",
       R"({"w":120,"h":60,"rot":false}{"w":60,"h":120,"rot":true})"},
  };
  for (const auto& c : cases) {
    const std::string pieces = std::string("[") + c.piece + "]";
    const auto units = unitsOf(pieces.c_str(), c.st);
    ASSERT_EQ(units.size(), 1u) << c.name;
    EXPECT_EQ(orientsText(*units[0]), c.want) << c.name;
  }
}

// Blocks follow the opposite default from singles: an absent setting or 0 still lets them turn,
// and false stops it. No kerf is given and the height is 30 + 30 = 60, so kerf reads as 0 here.
TEST(Orientations, VeinBlocksTurnUnlessRotationIsExactlyFalse) {
  // Two 120 × 30 pieces of one vein group stacked: a 120 × 60 block.
  const char* pieces = R"([{"id":"a","w":120,"h":30,"group":"g"},{"id":"b","w":120,"h":30,"group":"g"}])";
  EXPECT_EQ(orientsText(*unitsOf(pieces, "{}")[0]), R"({"w":120,"h":60,"rot":false}{"w":60,"h":120,"rot":true})");
  EXPECT_EQ(orientsText(*unitsOf(pieces, R"({"allowRotation":0})")[0]),
            R"({"w":120,"h":60,"rot":false}{"w":60,"h":120,"rot":true})");
  EXPECT_EQ(orientsText(*unitsOf(pieces, R"({"allowRotation":false})")[0]), R"({"w":120,"h":60,"rot":false})");
  // A square block gains nothing by turning.
  const char* square = R"([{"id":"a","w":60,"h":30,"group":"g"},{"id":"b","w":60,"h":30,"group":"g"}])";
  EXPECT_EQ(unitsOf(square)[0]->orients.size(), 1u);
}

// Copy k of P pairs with copy k of Q, so P's third copy finds no partner and becomes a single
// again. The group is typed once with spaces around it and once without, and both rows must still
// land in the same bucket.
TEST(Units, GroupCopiesFormBucketsAfterTheSingles) {
  // P ×3 and Q ×2 in group "g", R ×1 ungrouped after them:
  //   R#0 | G:g#0 = P#0+Q#0 | G:g#1 = P#1+Q#1 | P#2 alone, P's own typeKey
  const auto units = unitsOf(R"([{"id":"P","w":50,"h":30,"qty":3,"group":" g "},
                                  {"id":"Q","w":40,"h":30,"qty":"2","group":"g"},
                                  {"id":"R","w":10,"h":10}])");
  ASSERT_EQ(units.size(), 4u);
  const struct {
    const char* id;
    const char* typeKey;
    const char* kind;
    std::size_t members;
  } want[] = {{"R#0", "R", "single", 1}, {"G:g#0", "G:g", "group", 2}, {"G:g#1", "G:g", "group", 2},
              {"P#2", "P", "single", 1}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(units[i]->id, want[i].id);
    EXPECT_EQ(units[i]->typeKey, want[i].typeKey);
    EXPECT_EQ(units[i]->kind, want[i].kind);
    EXPECT_EQ(units[i]->members.size(), want[i].members);
  }
  EXPECT_EQ(units[2]->members[0].uid, "P#1");
  EXPECT_EQ(units[2]->members[1].uid, "Q#1");
  EXPECT_EQ(units[1]->groupName, "g");
}

// The first piece row of a case alone sets veinEdge or veinAlign, and the whole block follows it.
// In the centred stack the span is 50 and b is 40 wide, so b starts at (50 - 40) / 2 = 5; aligned
// to the end it starts at 10.
TEST(Units, VeinBlocksLayMembersOneKerfApart) {
  //  edge "w", kerf 0.5:        edge "h", kerf 0.5:
  //  +------50------+ y=0       +--50--+ +--50--+
  //  |   a  50×30   |           |  a   | |  b   | 30
  //  +--------------+ y=30      +------+ +------+
  //  (kerf)                     x=0    50 50.5  100.5
  //  |   b  50×30   | y=30.5
  //  +--------------+ y=60.5
  const struct {
    const char* name;
    const char* pieces;
    double w, h;
    double ox0, oy0, ox1, oy1;
  } cases[] = {
      {"stacked", R"([{"id":"a","w":50,"h":30,"group":"g"},{"id":"b","w":50,"h":30,"group":"g"}])", 50, 60.5, 0, 0,
       0, 30.5},
      {"side by side", R"([{"id":"a","w":50,"h":30,"group":"g","veinEdge":"h"},{"id":"b","w":50,"h":30,"group":"g"}])",
       100.5, 30, 0, 0, 50.5, 0},
      {"stacked, centred", R"([{"id":"a","w":50,"h":30,"group":"g","veinAlign":"center"},{"id":"b","w":40,"h":20,"group":"g"}])",
       50, 50.5, 0, 0, 5, 30.5},
      {"stacked, to the end", R"([{"id":"a","w":50,"h":30,"group":"g","veinAlign":"end"},{"id":"b","w":40,"h":20,"group":"g"}])",
       50, 50.5, 0, 0, 10, 30.5},
      {"side by side, centred",
       R"([{"id":"a","w":50,"h":30,"group":"g","veinEdge":"h","veinAlign":"center"},{"id":"b","w":40,"h":20,"group":"g"}])",
       90.5, 30, 0, 0, 50.5, 5},
  };
  for (const auto& c : cases) {
    const auto units = unitsOf(c.pieces, R"({"kerf":"0.5"})");
    ASSERT_EQ(units.size(), 1u) << c.name;
    const Unit& u = *units[0];
    // Sizes and offsets here are whole numbers or halves, which a double holds exactly, so
    // EXPECT_EQ needs no tolerance.
    EXPECT_EQ(u.w, c.w) << c.name;
    EXPECT_EQ(u.h, c.h) << c.name;
    EXPECT_EQ(u.members[0].ox, c.ox0) << c.name;
    EXPECT_EQ(u.members[0].oy, c.oy0) << c.name;
    EXPECT_EQ(u.members[1].ox, c.ox1) << c.name;
    EXPECT_EQ(u.members[1].oy, c.oy1) << c.name;
  }
}

// The quantity x reads as one copy, the empty label gives way to the size, and the unreadable
// notch height becomes 0.
TEST(Units, MembersCarryTheRowAndItsOwnReadings) {
  const auto units = unitsOf(R"([{"id":"p1","label":"","w":"120","h":60,"qty":"x","note":"sink side",
      "off":false,"edges":{"front":"t1"},"shape":"L","notchW":"30","notchH":"bad",
      "holes":[{"shape":"circle","d":0},{"shape":"circle","d":"8"},{"w":10,"h":0},{"w":10,"h":5,"fee":3}]}])");
  ASSERT_EQ(units.size(), 1u);
  const Member& m = units[0]->members[0];
  EXPECT_EQ(m.uid, "p1#0");
  EXPECT_EQ(m.label, "120\u00d760");
  EXPECT_EQ(m.notchW, 30);
  EXPECT_EQ(m.notchH, 0);
  ASSERT_EQ(m.holes.size(), 2u);  // only holes that can be cut
  // The written record lays the typed readings over the original row: w comes back as the number
  // 120, while note, off and edges pass through unchanged.
  const Json j = toJson(m);
  EXPECT_EQ(j["note"], "sink side");
  EXPECT_EQ(j["off"], false);
  EXPECT_EQ(j["edges"], J(R"({"front":"t1"})"));
  EXPECT_EQ(j["w"], 120);
  // Index 1 is the fourth hole typed, because the two with a zero size were dropped; its extra fee
  // field survives.
  EXPECT_EQ(j["holes"][1], J(R"({"w":10,"h":5,"fee":3})"));
  // Reading the member back gives the same record.
  EXPECT_EQ(toJson(memberFromJson(j)), j);
  EXPECT_EQ(toJson(*unitFromJson(toJson(*units[0]))), toJson(*units[0]));
}

// Fractions are cut off, so 2.9 gives 2, while zero, negative, null or unreadable quantities still
// give one piece.
TEST(Units, QuantitiesReadAsWholeNumbersOfAtLeastOne) {
  const struct {
    const char* qty;
    std::size_t want;
  } cases[] = {{"3", 3}, {"\"2\"", 2}, {"2.9", 2}, {"0", 1}, {"-4", 1}, {"\"x\"", 1}, {"null", 1}};
  for (const auto& c : cases) {
    const std::string pieces = std::string(R"([{"id":"a","w":10,"h":10,"qty":)") + c.qty + "}]";
    EXPECT_EQ(unitsOf(pieces.c_str()).size(), c.want) << c.qty;
  }
}

// Each id is followed by a space, the last one too, so the expected texts must end in one.
std::string poolIds(const char* types, const char* st = "{}") {
  std::string s;
  for (const Sheet& sh : buildPool(sheetDefsFromJson(J(types)), settingsFromJson(J(st)))) s += sh.id + " ";
  return s;
}

TEST(Pool, SlabsAreNumberedPerTypeWithTheirOwnDefects) {
  const auto pool = buildPool(sheetDefsFromJson(J(R"([
      {"id":"A","label":"Crema","w":300,"h":150,"qty":2,"enabled":true,"cost":"x",
       "defects":[{"slabNo":2,"x":10,"y":10,"w":5,"h":5},{"slabNo":3,"x":1,"y":1,"w":1,"h":1},
                  {"x":"20","y":20,"w":5,"h":5}]},
      {"id":"B","w":100,"h":100,"qty":0,"enabled":1},
      {"id":"C","w":100,"h":100,"qty":5,"enabled":false}])")),
                              settingsFromJson(J(R"({"defectsFirst":false})")));
  // B with count 0 still gives one slab; C is off; A's defect on slab 3 lies on none.
  ASSERT_EQ(pool.size(), 3u);
  // B has no price and A's price of x reads as 0, so both are ranked by size: 100 × 100 / 1e6 =
  // 0.01 comes before 300 × 150 / 1e6 = 0.045.
  EXPECT_EQ(pool[0].id, "B#1");
  EXPECT_EQ(pool[1].id, "A#1");
  EXPECT_EQ(pool[1].defects.size(), 1u);  // slab number absent = 1
  EXPECT_EQ(pool[1].defects[0].x, 20);
  EXPECT_EQ(pool[1].cost, 0);
  EXPECT_EQ(pool[1].label, "Crema");
  EXPECT_EQ(pool[2].id, "A#2");
  EXPECT_EQ(text(pool[2].defects), R"([{"x":10,"y":10,"w":5,"h":5}])");
}

TEST(Pool, ConsumptionOrder) {
  // S small 100×100 cost 50; L large 200×200 cost 50; F free 300×300 (cost 0
  // → 0.09 by area); D 250×250 cost 10 with a defect on slab 1 of 2.
  const char* types = R"([
      {"id":"S","w":100,"h":100,"qty":1,"enabled":true,"cost":50},
      {"id":"L","w":200,"h":200,"qty":1,"enabled":true,"cost":"50"},
      {"id":"F","w":300,"h":300,"qty":1,"enabled":true},
      {"id":"D","w":250,"h":250,"qty":2,"enabled":true,"cost":10,"defects":[{"slabNo":1,"x":1,"y":1,"w":1,"h":1}]}])";
  // By cost the order is F at 0.09, D at 10, then S and L at 50, where the smaller S wins the tie.
  // By size it is F, D, L, S. Putting defects first lifts D#1 alone, since D#2 has none and stays
  // behind F#1.
  const struct {
    const char* name;
    const char* st;
    const char* want;
  } cases[] = {
      {"cheapest, smallest, defects first", "{}", "D#1 F#1 D#2 S#1 L#1 "},
      {"cheapest, no defect preference", R"({"defectsFirst":false})", "F#1 D#1 D#2 S#1 L#1 "},
      {"largest first", R"({"remnantsFirst":false,"defectsFirst":false})", "F#1 D#1 D#2 L#1 S#1 "},
      {"largest first, defects first", R"({"remnantsFirst":false,"defectsFirst":true})", "D#1 F#1 D#2 L#1 S#1 "},
      {"only exactly false turns it off", R"({"remnantsFirst":0,"defectsFirst":0})", "D#1 F#1 D#2 S#1 L#1 "},
  };
  for (const auto& c : cases) EXPECT_EQ(poolIds(types, c.st), c.want) << c.name;
}

}  // namespace
}  // namespace bv::engine
