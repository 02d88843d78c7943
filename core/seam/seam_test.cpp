/*
 * Drives the seam through its public call and compares whole reply texts, so key order and number
 * formatting are checked along with the values. The operations used here are registered elsewhere
 * and must be linked into the test program. Handles are tested directly, without a call.
 */
#include "seam/seam.h"

#include <gtest/gtest.h>

namespace bv::seam {
namespace {

std::string run(const char* name, const char* args) {
  Bytes out;
  return call(name, args, {}, out);
}

TEST(Seam, AnswersOkWithTheValue) {
  EXPECT_EQ(R"({"ok":true,"value":{"b":2,"a":[1]}})", run("echo", R"({"b":2,"a":[1.0]})"));
  // 1.25 is an exact tie in binary; JavaScript's toFixed takes the larger neighbour, 1.3.
  EXPECT_EQ(R"({"ok":true,"value":"1.3"})", run("jsToFixed", R"({"x":"1.25e0","digits":1})"));
}

TEST(Seam, RefusalsCarryCodeAndDetail) {
  EXPECT_EQ(R"({"ok":false,"code":"E_SEAM_OP","detail":"noSuchOp"})", run("noSuchOp", "{}"));
  EXPECT_EQ(R"({"ok":false,"code":"E_ARGS","detail":"missing argument x"})", run("jsToFixed", R"({"digits":2})"));
  EXPECT_EQ(R"({"ok":false,"code":"E_RANGE","detail":"toFixed digits must be 0..100"})",
            run("jsToFixed", R"({"x":1,"digits":101})"));
  const std::string bad = run("echo", "{bad json");
  // Only the start is compared, since the detail is the parser's wording; the closing quote after
  // E_JSON rules out E_JSON_DEPTH.
  EXPECT_EQ(0u, bad.find(R"({"ok":false,"code":"E_JSON")"));
}

TEST(Seam, DeepNestingIsRefusedBeforeParsing) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_EQ(nestingDepth(R"({"a":[1,{"b":"[[[{"}],"c":"\\"})"), 3);
  EXPECT_EQ(0u, run("echo", nested(kMaxDepth).c_str()).find(R"({"ok":true)"));
  const std::string deep = R"({"ok":false,"code":"E_JSON_DEPTH","detail":"arguments nested deeper than 100 levels"})";
  EXPECT_EQ(deep, run("echo", nested(kMaxDepth + 1).c_str()));
  // Deep enough to exhaust the stack of any recursive reader or writer.
  EXPECT_EQ(deep, run("echo", nested(1000000).c_str()));
  // The closers inside the string must not offset the 201 openers. The text is also malformed, so
  // this reply shows that depth is checked first.
  EXPECT_EQ(deep, run("echo", (R"({"s":"]]]]",)" + std::string(200, '{')).c_str()));
  EXPECT_EQ(R"({"ok":true,"value":1})", run("echo", "1"));
}

TEST(Seam, BytesGoInAndOut) {
  const std::uint8_t in[] = {0, 255, 7};
  Bytes out;
  call("echo", "null", in, out);
  EXPECT_EQ((Bytes{0, 255, 7}), out);
  // `out` still holds three bytes here, which the second call has to drop.
  call("echo", "null", {}, out);
  EXPECT_TRUE(out.empty());
}

TEST(Seam, HandlesRefuseUnknownIds) {
  Handles<std::string> h;
  const int id = h.create("slab");
  EXPECT_EQ("slab", h.get(Json(id)));
  h.free(Json(id));
  EXPECT_THROW(h.get(Json(id)), Error);
  // A text id maps to -1, and created ids count up from 1.
  EXPECT_THROW(h.get(Json("1")), Error);
}

}  // namespace
}  // namespace bv::seam
