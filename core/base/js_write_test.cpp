// Expected texts are what node 20 prints for the same JS expressions.
#include "base/js_write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace bv {
namespace {

TEST(NumberText, MatchesJsString) {
  // The layout turns on the decimal exponent n of 0.d1d2… × 10^n. 123456789012345680000 has n = 21
  // and prints in full, while 1e21 has n = 22 and takes an exponent; 0.000001 has n = -5 and stays
  // plain, while 1e-7 has n = -6 and does not. The literal 9007199254740993.0 has no double of its
  // own and is stored as the even neighbour ending in 2.
  const struct { double x; const char* want; } cases[] = {
      {0.1 + 0.2, "0.30000000000000004"}, {1e21, "1e+21"}, {1e-7, "1e-7"}, {123e-20, "1.23e-18"},
      {5e-324, "5e-324"}, {1.5e300, "1.5e+300"}, {100, "100"}, {0.000001, "0.000001"},
      {123456789012345680000.0, "123456789012345680000"}, {-1e-7, "-1e-7"}, {9007199254740992.0, "9007199254740992"},
      {-0.0, "0"}, {186.3, "186.3"}, {-2.5, "-2.5"}, {31.5, "31.5"}, {0.0625, "0.0625"}, {1.005, "1.005"},
      {0.000123, "0.000123"}, {999999999999999.9, "999999999999999.9"}, {1234567.1234567, "1234567.1234567"},
      {-4503599627370495.5, "-4503599627370495.5"}, {9007199254740993.0, "9007199254740992"},
      {std::numeric_limits<double>::infinity(), "Infinity"}, {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, numberText(c.x)) << c.want;
}

// JS String(x) the slow way, for x > 0: the first precision whose digits
// read back as x, then JS's layout of digits and exponent.
std::string slowNumberText(double x) {
  char buf[40];
  // Seventeen significant digits identify any finite double, so the loop has found a match by its
  // last pass.
  for (int p = 1; p <= 17; ++p) {
    std::snprintf(buf, sizeof buf, "%.*e", p - 1, x);
    if (std::strtod(buf, nullptr) == x) break;
  }
  const std::string s(buf);
  const auto e = s.find('e');
  std::string d;
  for (char c : s.substr(0, e))
    if (c >= '0' && c <= '9') d += c;
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  // "%e" puts one digit before the point, so n is one more than the printed exponent. For 31.5 the
  // buffer holds "3.15e+01", giving d = "315", n = 2, k = 3 and the text "31.5".
  const int n = std::atoi(s.c_str() + e + 1) + 1, k = static_cast<int>(d.size());
  if (k <= n && n <= 21) return d + std::string(static_cast<std::size_t>(n - k), '0');
  if (0 < n && n <= 21) return d.substr(0, static_cast<std::size_t>(n)) + "." + d.substr(static_cast<std::size_t>(n));
  if (-6 < n && n <= 0) return "0." + std::string(static_cast<std::size_t>(-n), '0') + d;
  return d.substr(0, 1) + (k > 1 ? "." + d.substr(1) : "") + "e" + (n - 1 < 0 ? "-" : "+") + std::to_string(std::abs(n - 1));
}

TEST(NumberText, QuickPathsWriteWhatTheFullSearchWrites) {
  // Shop lengths (whole, halves, quarters, tenths, thousandths), sums that
  // miss by an ulp, thirds, and values near the quick paths' edges.
  for (int n = -3000; n <= 3000; ++n)
    for (double den : {1.0, 2.0, 4.0, 10.0, 3.0, 1000.0, 7e5, 1e6, 1e7})
      for (double x : {n / den, n / den + 0.1, 1e9 + n / den, n * 1e-9, n * 1.1e11 / den, 1e15 - n / den}) {
        if (x == 0) continue;
        // slowNumberText handles positive values only, so the sign is added outside it, and zero
        // is skipped above.
        const std::string want = (x < 0 ? "-" : "") + slowNumberText(std::fabs(x));
        // ASSERT ends the test at the first mismatch; the loops make over 300,000 comparisons, and
        // a broken path could otherwise flood the log.
        ASSERT_EQ(numberText(x), want);
      }
}

TEST(ToFixed, RoundsTheExactValueWithTiesUp) {
  // Only values held exactly in binary can tie: 0.125 goes up to "0.13", but 1.005 is stored
  // slightly below its decimal and gives "1.00". 99.5 carries through both nines and gains a
  // digit. -0.001 keeps its minus after rounding to zero, while -0.0 is not less than zero and
  // prints none.
  const struct { double x; int d; const char* want; } cases[] = {
      {-0.001, 2, "-0.00"}, {-0.0, 2, "0.00"}, {0.5, 0, "1"}, {2.5, 0, "3"}, {1.005, 2, "1.00"},
      {-1.5, 0, "-2"}, {1e21, 2, "1e+21"}, {123.456, 1, "123.5"}, {0.000001, 7, "0.0000010"},
      {9.995, 2, "9.99"}, {99.5, 0, "100"}, {0.125, 2, "0.13"}, {1234.5678, 3, "1234.568"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, toFixed(c.x, c.d)) << c.want;
}

TEST(JsonText, WritesAsJsonStringify) {
  // The raw string leaves the backslashes for the JSON parser, so the text holds a real newline
  // and control character that must be escaped again on writing. Having "b" before "a" shows that
  // members are not sorted.
  Json v = Json::parse(R"({"b":1.0,"a":[1e21,0.1,-0.0,"x\"\n\u0001",true,null],"c":{"z":1,"y":2}})");
  EXPECT_EQ(R"({"b":1,"a":[1e+21,0.1,0,"x\"\n\u0001",true,null],"c":{"z":1,"y":2}})", jsonText(v));
  Json w = Json::object();
  // JSON text has no spelling for infinity or NaN, so these are set on the value directly.
  w["inf"] = std::numeric_limits<double>::infinity();
  w["nan"] = std::nan("");
  w["ar"] = "سلام ×";
  EXPECT_EQ(R"({"inf":null,"nan":null,"ar":"سلام ×"})", jsonText(w));
}

}  // namespace
}  // namespace bv
