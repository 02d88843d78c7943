// The package and its parts: what a workbook in a form no spreadsheet
// program saves is refused as.
#include <gtest/gtest.h>

#include "xlsx/test_books.h"

namespace bv::xlsx {
namespace {

using namespace test;

// A document type in a part is refused: skipped by counting its brackets,
// one with "]>" in a quoted entity value hid rows in the literal, read as
// the sheet's.
TEST(XlsxPackage, ADocumentTypeInAPartIsRefused) {
  const std::string trick = "<!DOCTYPE worksheet [<!ENTITY e \"]><worksheet><sheetData><row><c><v>666</v></c></row>\">]>";
  for (const Bytes& file : {bookOf({stored("xl/worksheets/sheet1.xml", bytesOf(trick + "<worksheet><sheetData/></worksheet>"))}),
                            bookOf({stored("xl/worksheets/sheet1.xml", bytesOf("<worksheet/>")),
                                    stored("xl/sharedStrings.xml", bytesOf("<!DOCTYPE sst><sst/>"))})})
    for (const std::size_t work : {0u, 1u, 9u, 4096u}) EXPECT_EQ("refused xml: document type not allowed", outcome(file, work)) << work;
}

// A zip64 workbook is refused by that name, not as one of 65,535 entries.
TEST(XlsxPackage, Zip64IsRefusedByName) {
  Bytes file = workbookWith("<row><c><v>1</v></c></row>");
  const std::size_t end = file.size() - 22;
  Bytes locator;
  for (const std::uint32_t v : {0x07064b50u, 0u, 0u, 0u, 1u}) put32(locator, v);
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(end), locator.begin(), locator.end());
  for (const std::size_t at : {file.size() - 14, file.size() - 12}) file[at] = file[at + 1] = 0xFF;
  EXPECT_EQ("zip: zip64 not supported", refusal(file));
}

}  // namespace
}  // namespace bv::xlsx
