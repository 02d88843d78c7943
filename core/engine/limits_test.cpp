/*
 * Exercises the run limits through JSON records, so parsing and checking are tested together. A
 * helper turns one piece, one slab type and one settings text into a full run check. The tests
 * cover accepted edge values, a table of refused inputs and totals summed over several rows.
 */
#include "engine/limits.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "engine/model_json.h"

namespace bv::engine {
namespace {

// Runs the run check on one piece row, one slab type and the settings.
void check(const char* piece, const char* sheet, const char* st) {
  // The parsers take lists, so each single record is wrapped in a one-element array.
  checkRunInput(piecesFromJson(Json::array({Json::parse(piece)})),
                sheetDefsFromJson(Json::array({Json::parse(sheet)})), settingsFromJson(Json::parse(st)));
}

// These three pass the check together. Each refusal case replaces one of them and keeps the other
// two, so a refusal points to the replaced record.
constexpr const char* kPiece = R"({"id":"p","w":50,"h":40,"qty":2})";
constexpr const char* kSheet = R"({"id":"s","w":330,"h":160,"qty":30,"enabled":true})";
constexpr const char* kSt = R"({"kerf":0.5,"trim":1,"minOffcutL":120,"minOffcutW":60})";

TEST(RunLimits, SoundInputAndItsEdgesPass) {
  EXPECT_NO_THROW(check(kPiece, kSheet, kSt));
  // Both upper bounds are inclusive: a length of 1000000 equals kMaxLength and 5000 copies equal
  // kMaxUnits. The width of 0.001 shows that a size need only be above 0.
  EXPECT_NO_THROW(check(R"({"id":"p","w":1000000,"h":0.001,"qty":5000})", kSheet, R"({"kerf":0,"trim":0})"));
  // An empty slab type or one switched off is not the run's business.
  EXPECT_NO_THROW(check(kPiece, R"({"id":"s","w":330,"h":"","qty":10000,"enabled":true})", kSt));
  // Width, height and count would each be refused if this type were enabled.
  EXPECT_NO_THROW(check(kPiece, R"({"id":"s","w":-5,"h":1e300,"qty":1e9,"enabled":false})", kSt));
  // A rectangle's stray notch fields are never read.
  EXPECT_NO_THROW(check(R"({"id":"p","w":50,"h":40,"notchW":-3})", kSheet, kSt));
}

TEST(RunLimits, OutOfRangeInputIsRefusedWithTheEngineCode) {
  const struct {
    const char* name;
    const char* piece;
    const char* sheet;
    const char* st;
  } cases[] = {
      {"a billion copies", R"({"id":"p","w":50,"h":40,"qty":1e9})", kSheet, kSt},
      {"one copy too many", R"({"id":"p","w":50,"h":40,"qty":5001})", kSheet, kSt},
      {"negative length", R"({"id":"p","w":-50,"h":40})", kSheet, kSt},
      {"zero by zero", R"({"id":"p","w":0,"h":0})", kSheet, kSt},
      {"unreadable width", R"({"id":"p","w":50,"h":"abc"})", kSheet, kSt},
      {"length past the bound", R"({"id":"p","w":1e16,"h":40})", kSheet, kSt},
      {"negative notch", R"({"id":"p","w":50,"h":40,"shape":"L","notchW":-5,"notchH":10})", kSheet, kSt},
      {"huge hole", R"({"id":"p","w":50,"h":40,"holes":[{"w":10,"h":10,"fromLeft":1e300}]})", kSheet, kSt},
      {"endless hole", R"({"id":"p","w":50,"h":40,"holes":[{"shape":"circle","d":"Infinity"}]})", kSheet, kSt},
      {"a billion slabs", kPiece, R"({"id":"s","w":330,"h":160,"qty":1e9,"enabled":true})", kSt},
      {"1e300 slab", kPiece, R"({"id":"s","w":1e300,"h":160,"qty":1,"enabled":true})", kSt},
      {"negative slab width", kPiece, R"({"id":"s","w":330,"h":-160,"qty":1,"enabled":true})", kSt},
      {"far defect", kPiece, R"({"id":"s","w":330,"h":160,"enabled":true,"defects":[{"x":-1e17,"y":0,"w":5,"h":5}]})",
       kSt},
      {"negative kerf", kPiece, kSheet, R"({"kerf":-0.5,"trim":1})"},
      {"negative trim", kPiece, kSheet, R"({"kerf":0.5,"trim":-20})"},
      {"huge kerf", kPiece, kSheet, R"({"kerf":1e20})"},
      {"huge minimum offcut", kPiece, kSheet, R"({"minOffcutL":1e300})"},
  };
  for (const auto& c : cases) {
    try {
      check(c.piece, c.sheet, c.st);
      // ADD_FAILURE records the failure without leaving the test, so the remaining cases still
      // run. An exception of a type other than Error would escape the catch and end the loop.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), "E_ENGINE_INPUT") << c.name;
    }
  }
}

TEST(RunLimits, CopiesCountOverAllRows) {
  // Each row alone is under 5000, but 3000 + 2001 = 5001 is one too many. The slab counts below,
  // 6000 + 4000, reach at most the allowed 10000 and pass.
  const Json rows = Json::parse(R"([{"id":"a","w":50,"h":40,"qty":3000},{"id":"b","w":50,"h":40,"qty":2001}])");
  EXPECT_THROW(checkPieces(piecesFromJson(rows)), Error);
  const Json types = Json::parse(
      R"([{"id":"a","w":300,"h":100,"qty":6000,"enabled":true},{"id":"b","w":300,"h":100,"qty":4000,"enabled":1}])");
  EXPECT_NO_THROW(checkSheets(sheetDefsFromJson(types)));
}

}  // namespace
}  // namespace bv::engine
