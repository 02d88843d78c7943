// Expected texts are what node 20 prints for the same JS expressions.
#include "base/js_write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace bv {
namespace {

TEST(NumberText, MatchesJsString) {
  const struct { double x; const char* want; } cases[] = {
      {0.1 + 0.2, "0.30000000000000004"}, {1e21, "1e+21"}, {1e-7, "1e-7"}, {123e-20, "1.23e-18"},
      {5e-324, "5e-324"}, {1.5e300, "1.5e+300"}, {100, "100"}, {0.000001, "0.000001"},
      {123456789012345680000.0, "123456789012345680000"}, {-1e-7, "-1e-7"}, {9007199254740992.0, "9007199254740992"},
      {-0.0, "0"}, {186.3, "186.3"}, {-2.5, "-2.5"},
      {std::numeric_limits<double>::infinity(), "Infinity"}, {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, numberText(c.x)) << c.want;
}

TEST(ToFixed, RoundsTheExactValueWithTiesUp) {
  const struct { double x; int d; const char* want; } cases[] = {
      {-0.001, 2, "-0.00"}, {-0.0, 2, "0.00"}, {0.5, 0, "1"}, {2.5, 0, "3"}, {1.005, 2, "1.00"},
      {-1.5, 0, "-2"}, {1e21, 2, "1e+21"}, {123.456, 1, "123.5"}, {0.000001, 7, "0.0000010"},
      {9.995, 2, "9.99"}, {99.5, 0, "100"}, {0.125, 2, "0.13"}, {1234.5678, 3, "1234.568"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, toFixed(c.x, c.d)) << c.want;
}

TEST(JsonText, WritesAsJsonStringify) {
  Json v = Json::parse(R"({"b":1.0,"a":[1e21,0.1,-0.0,"x\"\n\u0001",true,null],"c":{"z":1,"y":2}})");
  EXPECT_EQ(R"({"b":1,"a":[1e+21,0.1,0,"x\"\n\u0001",true,null],"c":{"z":1,"y":2}})", jsonText(v));
  Json w = Json::object();
  w["inf"] = std::numeric_limits<double>::infinity();
  w["nan"] = std::nan("");
  w["ar"] = "سلام ×";
  EXPECT_EQ(R"({"inf":null,"nan":null,"ar":"سلام ×"})", jsonText(w));
}

}  // namespace
}  // namespace bv
