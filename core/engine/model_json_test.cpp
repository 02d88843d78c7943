/*
 * Checks the JSON readers and writers from three sides: loosely typed input, round trips, and
 * refusal of wrong kinds. The round trips compare text, which also pins the order of the keys. The
 * helpers J and unitsOf build the input from JSON literals.
 */
#include "engine/model_json.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/error.h"
#include "engine/test_util.h"

namespace bv::engine {
namespace {

using test::J;
using test::unitsOf;

TEST(SettingsJson, ReadAsThePageTypesThem) {
  // This record uses texts, a 0 and a null where numbers or booleans belong, so each coercion rule
  // is exercised at least once.
  const Settings a = settingsFromJson(J(R"({"kerf":"0.4","trim":" 1 ","allowRotation":"yes","maxStages":"3.7",
      "remnantsFirst":0,"defectsFirst":false,"holesFirst":"rev","pocket":null,"minOffcutL":"120","minOffcutW":"x","note":1})"));
  EXPECT_EQ(a.kerf, 0.4);
  EXPECT_EQ(a.trim, 1);
  EXPECT_TRUE(a.rotateSingles);
  EXPECT_TRUE(a.rotateBlocks);
  // The text "3.7" is read as a number and loses its fraction.
  EXPECT_EQ(a.maxStages, 3);
  EXPECT_TRUE(a.remnantsFirst);  // only exactly false turns it off
  EXPECT_FALSE(a.defectsFirst);
  EXPECT_EQ(a.holesFirst, HolesFirst::Rev);
  EXPECT_TRUE(a.pocket);
  EXPECT_EQ(a.minOffcutL, 120);
  // "x" is not a number, so the length falls to 0 instead of NaN.
  EXPECT_EQ(a.minOffcutW, 0);
  EXPECT_EQ(a.cutDir, "auto");
  EXPECT_EQ(toJson(a)["note"], 1);  // the record travels on as given
  // The opposite cases: a false allowRotation must switch off both rotation flags, and a negative
  // maxStages must stop at 0.
  const Settings b = settingsFromJson(J(R"({"kerf":"bad","allowRotation":false,"maxStages":-2,"cutDir":"width",
      "holesFirst":1,"pocket":false})"));
  EXPECT_EQ(b.kerf, 0);
  EXPECT_FALSE(b.rotateSingles);
  EXPECT_FALSE(b.rotateBlocks);
  EXPECT_EQ(b.maxStages, 0);
  EXPECT_EQ(b.cutDir, "width");
  EXPECT_EQ(b.holesFirst, HolesFirst::On);
  EXPECT_FALSE(b.pocket);
  // With no settings record at all, blocks may still turn.
  EXPECT_TRUE(settingsFromJson(J("null")).rotateBlocks);
}

TEST(ConfigJson, FieldsInTheSearchOrderAndCatchAllNames) {
  // None of these values is a fallback, so a field that was skipped or mixed up would show in the
  // text below.
  const PackConfig c = configFromJson(J(R"({"sort":"widthDesc","placement":"BL","splitRule":"MINAS","defectSplit":"H",
      "defectPlan":"keep","holeAnchor":"flush","kerf":"0.3","trim":2,"holesFirst":"rev","pocket":false,"strips":"x"})"));
  EXPECT_EQ(jsonText(toJson(c)),
            R"({"sort":"widthDesc","placement":"BL","splitRule":"MINAS","defectSplit":"H","defectPlan":"keep",)"
            R"("holeAnchor":"flush","kerf":0.3,"trim":2,"holesFirst":"rev","pocket":false,"strips":"x"})");
  // Wrong values of several kinds: an unknown name, a number, a lower-case "v" and an empty text.
  // Each must end on its catch-all.
  const PackConfig d = configFromJson(J(R"({"placement":"??","splitRule":7,"defectSplit":"v","defectPlan":"","holeAnchor":0})"));
  EXPECT_EQ(jsonText(toJson(d)),
            R"({"sort":"areaDesc","placement":"BAF","splitRule":"SLAS","defectSplit":"V","defectPlan":"split",)"
            R"("holeAnchor":"center","kerf":0,"trim":0,"holesFirst":false,"pocket":true})");
}

TEST(LayoutJson, RoundTripsWithEveryField) {
  // Three rows give two units: "p" stands alone as units[0], while "a" and "b" share group "g" and
  // form the block units[1].
  const auto units = unitsOf(R"([{"id":"p","w":50,"h":30,"note":"n"},
                                  {"id":"a","w":20,"h":10,"group":"g"},{"id":"b","w":20,"h":10,"group":"g"}])");
  Layout l;
  l.sheet = sheetFromJson(J(R"({"id":"A#2","typeId":"A","no":2,"label":"Crema","w":300,"h":150,"cost":10,
      "pricePerM2":"5","defects":[{"x":1,"y":2,"w":3,"h":4}]})"));
  l.placements = {{units[0], 1.5, 2, 30, 50, true}, {units[1], 60, 0, 20, 20.5, false}};
  l.free = {{0, 100, 300, 50, Pocket{'L'}}};
  l.cuts = {{0, 1, 2, 3}};
  l.cfg.strips = "y";
  const Json j = toJson(l);
  // Writes, reads and writes again; equal texts show that the reader dropped nothing the writer
  // emits.
  EXPECT_EQ(jsonText(toJson(layoutFromJson(j))), jsonText(j));
  // The price was given as the text "5" and comes out as a number.
  EXPECT_EQ(j["sheet"]["pricePerM2"], 5);
  // No struct field holds "note", so it can only have travelled in the member's row.
  EXPECT_EQ(j["placements"][0]["unit"]["members"][0]["note"], "n");
  EXPECT_EQ(j["placements"][1]["unit"]["groupName"], "g");
  EXPECT_EQ(j["free"][0]["pk"]["o"], "L");

  Result r;
  r.layouts = {l};
  r.unplaced = {units[0]};
  r.eliminated = 1;
  r.patterns = 2;
  // An unset optional must leave no key behind, not a null.
  EXPECT_FALSE(toJson(r).contains("pickedDir"));
  r.pickedDir = "length";
  r.pickedLim = 3;
  // Set to false on purpose: the round trip fails if the writer tests the value instead of its
  // presence.
  r.pickedPocket = false;
  const Json rj = toJson(r);
  EXPECT_EQ(jsonText(toJson(resultFromJson(rj))), jsonText(rj));
  EXPECT_EQ(rj["pickedLim"], 3);
}

// Each case pairs a reader call with the exact message expected. The lambdas capture nothing, so
// they convert to plain function pointers. For nested input the message must name the inner field:
// a placement with a list as its unit reports "unit".
TEST(ModelJson, WrongKindsAreRefusedWithTheField) {
  const struct {
    const char* name;
    void (*read)();
    const char* detail;
  } cases[] = {
      {"pieces", [] { piecesFromJson(J(R"({"id":"p"})")); }, "pieceDefs must be a list"},
      {"piece", [] { piecesFromJson(J(R"([5])")); }, "piece must be a record"},
      {"holes", [] { piecesFromJson(J(R"([{"id":"p","holes":"none"}])")); }, "holes must be a list"},
      {"sheets", [] { sheetDefsFromJson(J(R"("A")")); }, "sheetDefs must be a list"},
      {"unit", [] { placementFromJson(J(R"({"unit":[]})")); }, "unit must be a record"},
      {"settings", [] { settingsFromJson(J("[]")); }, "settings must be a record"},
  };
  for (const auto& c : cases) {
    try {
      c.read();
      // Reached when the reader did not throw, which would otherwise let the case pass unnoticed.
      ADD_FAILURE() << c.name << " was read";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), "E_ENGINE_INPUT") << c.name;
      EXPECT_EQ(e.detail(), c.detail) << c.name;
    }
  }
}

}  // namespace
}  // namespace bv::engine
