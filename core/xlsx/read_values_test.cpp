// What the texts of cells read as: numbers as a spreadsheet stores them,
// column letters, JS trimming.
#include <gtest/gtest.h>

#include "base/error.h"
#include "xlsx/read_values.h"

namespace bv::xlsx::detail {
namespace {

TEST(XlsxValues, NumbersAsASpreadsheetStoresThem) {
  const struct {
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"7", 7},          {"-2.5", -2.5},    {"+0.125", 0.125}, {"1e21", 1e21},     {"1.5E-3", 0.0015},
      {"0.1", 0.1},      {".5", 0.5},       {"5.", 5},         {"12345678901234567890", 12345678901234567890.0},
      {"", {}},          {" 1", {}},        {"0x10", {}},      {"Infinity", {}},   {"1e", {}},
      {"1e999", {}},     {"-", {}},         {"#N/A", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, decimalNumber(c.text)) << c.text;
}

TEST(XlsxValues, ColumnsFromReferences) {
  EXPECT_EQ(0, columnOf("A1", 5));
  EXPECT_EQ(27, columnOf("ab7", 5));
  EXPECT_EQ(kMaxCols - 1, columnOf("XFD1", 0));
  EXPECT_EQ(5, columnOf("17", 5));                      // no letters: the next free column
  EXPECT_EQ(5, columnOf("XFE1", 5, true));              // quiet: past XFD reads as the next
  EXPECT_THROW(cellColumn(true, "XFE1", 0, 0), Error);  // else refused
  EXPECT_THROW(cellColumn(false, "", kMaxCols, 0), Error);
}

TEST(XlsxValues, TrimmedAsJsTrims) {
  EXPECT_EQ("a b", trimmedView(" \t\na b\r\n"));
  EXPECT_EQ("x", trimmedView("x"));
  EXPECT_EQ("\xD8\xB1", trimmedView("\xC2\xA0\xD8\xB1\xE2\x80\xA8"));  // no-break space, line separator
  EXPECT_EQ("", trimmedView("   "));
}

}  // namespace
}  // namespace bv::xlsx::detail
