/*
 * Checks the encoder from the table upwards: first the widths, then the value sequences, then the
 * finished markup and the refusals. The expected strings are exact, so a change in number
 * formatting, attribute order or rectangle order fails here even if the symbol would look the
 * same.
 */
#include "barcode/code128.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "base/error.h"

namespace bv::barcode {
namespace {

using ::testing::HasSubstr;

// The width table has the standard's own checks built in: every symbol is 11
// modules (the stop 13) and its bars add up to an even number of modules.
TEST(Code128, PatternTableKeepsTheStandardsParityAndWidths) {
  const auto& table = code128Patterns();
  std::set<std::string_view> seen;
  for (std::size_t v = 0; v < table.size(); ++v) {
    const std::string_view p = table[v];
    int width = 0, bars = 0;
    for (std::size_t k = 0; k < p.size(); ++k) {
      width += p[k] - '0';
      if (k % 2 == 0) bars += p[k] - '0';
    }
    EXPECT_EQ(v == 106 ? 13 : 11, width) << "value " << v;
    EXPECT_EQ(0, bars % 2) << "value " << v;
    // Only the stop pattern has a seventh digit; cutting it off compares all patterns over the
    // same six widths. insert reports false in second when the pattern was already seen.
    EXPECT_TRUE(seen.insert(p.substr(0, 6)).second) << "value " << v << " repeats another";
  }
}

// Worked example of the check sum: (104 + 34×1 + 39×2 + 13×3 + 44×4 + 16×5
// + 16×6 + 16×7 + 17×8) mod 103 = 855 mod 103 = 31.
TEST(Code128, ValuesOfKnownTexts) {
  EXPECT_EQ((std::vector<int>{104, 34, 39, 13, 44, 16, 16, 16, 17, 31, 106}), code128Values("BG-L0001"));
  // With no characters the sum is just the start value, and 104 mod 103 = 1.
  EXPECT_EQ((std::vector<int>{104, 1, 106}), code128Values(""));
  EXPECT_EQ((std::vector<int>{104, 0, 94, 86, 106}), code128Values(" ~"))
      << "(104 + 0 + 94 × 2) mod 103 = 86";
}

TEST(Code128, TextsOutsideThePrintableRangeGiveNoSymbol) {
  // In turn: a two-byte letter, the same letter after valid characters, a tab, DEL (value 95), the
  // control character just below the space (value -1) and an accented Latin letter. Valid
  // characters before the bad one must not survive as a partial result.
  for (const char* text : {"\xD8\xA8", "BG-\xD8\xA8", "A\tB", "\x7F", "A\x1F", "\xC3\xA9"}) {
    EXPECT_EQ(std::nullopt, code128Values(text)) << text;
    EXPECT_EQ("", code128Svg(text)) << text;
  }
}

// With one-millimetre modules the numbers read as module counts.
TEST(Code128, EmptyTextDrawsStartCheckAndStopExactly) {
  // Start B "211214" puts bars at 0, 3 and 6, check value 1 "222122" at 11, 15 and 18, and the
  // stop "2331112" at 22, 27, 31 and 33, ending at 35. Two quiet zones of 10 make the width 55.
  EXPECT_EQ(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-10.000 0 55.000 10\" width=\"55.00mm\" height=\"10mm\" "
      "preserveAspectRatio=\"none\"><g fill=\"#000\">"
      "<rect x=\"0.000\" y=\"0\" width=\"2.000\" height=\"10\"/><rect x=\"3.000\" y=\"0\" width=\"1.000\" height=\"10\"/>"
      "<rect x=\"6.000\" y=\"0\" width=\"1.000\" height=\"10\"/><rect x=\"11.000\" y=\"0\" width=\"2.000\" height=\"10\"/>"
      "<rect x=\"15.000\" y=\"0\" width=\"2.000\" height=\"10\"/><rect x=\"18.000\" y=\"0\" width=\"2.000\" height=\"10\"/>"
      "<rect x=\"22.000\" y=\"0\" width=\"2.000\" height=\"10\"/><rect x=\"27.000\" y=\"0\" width=\"3.000\" height=\"10\"/>"
      "<rect x=\"31.000\" y=\"0\" width=\"1.000\" height=\"10\"/><rect x=\"33.000\" y=\"0\" width=\"2.000\" height=\"10\"/>"
      "</g></svg>",
      code128Svg("", 10, 1));
}

// 11 × 8 + 35 = 123 modules of bars and 20 of quiet zone: 40.59 + 6.60 mm.
TEST(Code128, EightCharactersAtDefaultSizeAre47_19mmWide) {
  const std::string svg = code128Svg("BG-L0001");
  EXPECT_THAT(svg, HasSubstr("viewBox=\"-3.300 0 47.190 10\" width=\"47.19mm\" height=\"10mm\""));
  EXPECT_THAT(code128Svg("BG-L0001", 6, 0.33), HasSubstr("height=\"6mm\""));
  std::size_t rects = 0;
  for (std::size_t at = svg.find("<rect"); at != std::string::npos; at = svg.find("<rect", at + 1)) ++rects;
  EXPECT_EQ(3u * 10 + 4, rects) << "start, 8 characters and check have 3 bars each, the stop 4";
  // The stop ends in a bar two modules wide, so that bar starts at module 121: 121 × 0.33 = 39.93.
  // The closing tag in the expected text proves that no bar follows it.
  EXPECT_THAT(svg, HasSubstr("<rect x=\"39.930\" y=\"0\" width=\"0.660\" height=\"10\"/></g>"))
      << "the last bar ends at 40.59 mm";
}

TEST(Code128, RefusesSizesThatDrawNothing) {
  for (const auto& [h, m] : std::vector<std::pair<double, double>>{{0, 0.33}, {10, 0}, {-1, 0.33}, {10, NAN}}) {
    try {
      // "A" can be encoded, so only the sizes can cause the refusal.
      code128Svg("A", h, m);
      ADD_FAILURE() << h << " " << m;
    } catch (const Error& e) {
      EXPECT_EQ("E_BC_SIZE", e.code());
    }
  }
}

}  // namespace
}  // namespace bv::barcode
