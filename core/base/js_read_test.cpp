// Expected values are what node 20 prints for the same JS expressions.
#include "base/js_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace bv {
namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// NaN never equals itself, so a correct NaN would fail EXPECT_EQ; the wanted value therefore picks
// the check. EXPECT_EQ also takes 0 and -0 as the same number.
void expectSame(double want, double got, const std::string& what) {
  if (std::isnan(want)) EXPECT_TRUE(std::isnan(got)) << what;
  else EXPECT_EQ(want, got) << what;
}

TEST(UnaryNumber, ReadsTextAsJsPlusDoes) {
  // The whole text must be a number, so "1e" and "12px" give NaN instead of a prefix. A sign may
  // stand before a decimal literal or Infinity but not before a hex one, hence NaN for "-0x1A".
  // C's strtod accepts "inf", "nan" and "0x1p3" while JS does not, so these rows catch a reader
  // that hands the text straight to it.
  const struct { const char* text; double want; } cases[] = {
      {"12", 12}, {" 12 ", 12}, {"", 0}, {"   ", 0}, {"0x1A", 26}, {"0X1a", 26},
      {"-0x1A", NaN}, {"0x", NaN}, {"0b101", 5}, {"0o17", 15}, {"Infinity", Inf},
      {"-Infinity", -Inf}, {"+Infinity", Inf}, {"infinity", NaN}, {"1e3", 1000},
      {"1e", NaN}, {".5", 0.5}, {"5.", 5}, {".", NaN}, {"+.5", 0.5}, {"-", NaN},
      {"12px", NaN}, {"90,5", NaN}, {"1_000", NaN}, {"\u00a012\u3000", 12},
      {"\ufeff7", 7}, {"1.7976931348623159e308", Inf}, {"0.1", 0.1}, {"00012", 12},
      {"inf", NaN}, {"nan", NaN}, {"0x1p3", NaN},
  };
  for (const auto& c : cases) expectSame(c.want, toNumber(Json(c.text)), c.text);
}

TEST(UnaryNumber, ReadsOtherValuesAsJsPlusDoes) {
  expectSame(1, toNumber(Json(true)), "true");
  expectSame(0, toNumber(Json(false)), "false");
  expectSame(0, toNumber(Json(nullptr)), "null");
  expectSame(2.5, toNumber(Json(2.5)), "2.5");
  expectSame(0, toNumber(Json::array()), "[]");
  expectSame(5, toNumber(Json::parse("[\"5\"]")), "[\"5\"]");
  // The joined text is "1,2", and its comma leaves no valid number.
  expectSame(NaN, toNumber(Json::parse("[1,2]")), "[1,2]");
  expectSame(NaN, toNumber(Json::object()), "{}");
  expectSame(NaN, toNumber(member(Json::object(), "w")), "undefined");
}

TEST(UnaryNumber, NegativeZeroTextStaysNegativeZero) {
  const double z = toNumber(Json("-0"));
  EXPECT_EQ(0, z);
  // The comparison above passes for either zero, so only the sign bit shows that the minus
  // survived.
  EXPECT_TRUE(std::signbit(z));
}

TEST(ParseJs, IntAndFloatTakeTheLongestPrefix) {
  // "1e3" separates the two functions: the integer reader stops at the "e" and gives 1, the float
  // reader takes the exponent and gives 1000. "0x10" gives 0 in both, since each stops at the "x".
  const struct { const char* text; double i, f; } cases[] = {
      {"12.7cm", 12, 12.7}, {"  -3.5", -3, -3.5}, {"abc", NaN, NaN}, {"", NaN, NaN},
      {"1e3", 1, 1000}, {"0x10", 0, 0}, {"Infinityx", NaN, Inf}, {".5", NaN, 0.5},
  };
  for (const auto& c : cases) {
    expectSame(c.i, parseIntJs(Json(c.text)), std::string("parseInt ") + c.text);
    expectSame(c.f, parseFloatJs(Json(c.text)), std::string("parseFloat ") + c.text);
  }
  expectSame(7, parseIntJs(Json(7.9)), "parseInt 7.9");
}

TEST(Rules, OnUnlessExactlyFalseAndTruthiness) {
  EXPECT_TRUE(onUnlessFalse(member(Json::object(), "x")));
  EXPECT_TRUE(onUnlessFalse(Json(0)));
  // Text that spells false is still a string, so the setting counts as on.
  EXPECT_TRUE(onUnlessFalse(Json("false")));
  EXPECT_FALSE(onUnlessFalse(Json(false)));
  // These are JSON sources: 0 is the number zero and the quoted pair is an empty string. In the
  // next list "0" keeps its quotes, so it is non-empty text and truthy.
  for (const char* falsy : {"false", "0", "\"\"", "null"}) EXPECT_FALSE(truthy(Json::parse(falsy))) << falsy;
  for (const char* yes : {"true", "1", "\"0\"", "[]", "{}"}) EXPECT_TRUE(truthy(Json::parse(yes))) << yes;
  EXPECT_EQ(3, wholeOr(Json("3.9"), 0));
  // Truncation goes toward zero; rounding down would give -3.
  EXPECT_EQ(-2, wholeOr(Json(-2.5), 0));
  EXPECT_EQ(7, wholeOr(Json("x"), 7));
}

TEST(Text, Utf16LengthAndTrim) {
  EXPECT_EQ(0u, utf16Length(""));
  EXPECT_EQ(3u, utf16Length("abc"));
  // Each of these four letters takes two bytes in UTF-8, so a byte count would give 8.
  EXPECT_EQ(4u, utf16Length("سلام"));
  EXPECT_EQ(2u, utf16Length("\U0001F600"));  // one emoji is a surrogate pair
  EXPECT_EQ(1u, utf16Length("×"));
  // The stripped characters at the ends include ones of three bytes, so trimming must go by code
  // point; the inner space stays.
  EXPECT_EQ("a b", trimJs("\u3000 a b\u2028\t"));
  EXPECT_EQ("", trimJs(" \n "));
}

}  // namespace
}  // namespace bv
