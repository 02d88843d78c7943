// A sheet part's rows and cells: every tag through the one road, so that a
// workbook read whole and one read a slice at a time give the same cells
// or the same refusal, wherever a slice ends.
#include <gtest/gtest.h>

#include <algorithm>

#include "xlsx/test_books.h"
#include "xml/scan.h"

namespace bv::xlsx {
namespace {

using namespace test;

// Whole and a slice at a time, at sizes that end slices inside every tag.
void expectSameEverywhere(const Bytes& file, const std::string& want, const std::string& what) {
  EXPECT_EQ(want, outcome(file)) << what;
  for (const std::size_t work : {1u, 7u, 64u, 1000u, 1u << 18}) EXPECT_EQ(want, outcome(file, work)) << what << " work " << work;
}

// Row and cell tags written in every form a writer may give them read as
// the common form does.
TEST(XlsxSheet, TagsReadTheSameInEveryForm) {
  const std::string want = "\n'a',7,'true',\n";
  const struct {
    const char* name;
    std::string rows;
  } cases[] = {
      {"common", "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"B2\"><v>7</v></c><c r=\"C2\" t=\"b\"><v>1</v></c></row>"},
      {"single quotes", "<row r='2'><c r='A2' t='inlineStr'><is><t>a</t></is></c><c r='B2'><v>7</v></c><c r='C2' t='b'><v>1</v></c></row>"},
      {"spaces and line ends", "<row\n r = \"2\" >\r\n <c\tr=\"A2\"\tt=\"inlineStr\" ><is><t>a</t></is></c >\n"
                               "<c r=\"B2\"  ><v>7</v></c><c r=\"C2\" t=\"b\"\n/><c r=\"C2\" t=\"b\"><v>1</v></c></row >"},
      {"prefixes", "<x:row x:r=\"2\"><x:c x:r=\"A2\" x:t=\"inlineStr\"><x:is><x:t>a</x:t></x:is></x:c>"
                   "<x:c r=\"B2\"><x:v>7</x:v></x:c><x:c r=\"C2\" t=\"b\"><x:v>1</x:v></x:c></x:row>"},
      {"references", "<row r=\"&#50;\"><c r=\"&#65;2\" t=\"inline&#83;tr\"><is><t>&#97;</t></is></c>"
                     "<c r=\"B2\"><v>&#55;</v></c><c r=\"C&#x32;\" t=\"&#98;\"><v>1</v></c></row>"},
      {"other attributes first", "<row spans=\"1:3\" ht=\"15\" r=\"2\"><c s=\"1\" t=\"inlineStr\" r=\"A2\"><is><t>a</t></is></c>"
                                 "<c s=\"0\" r=\"B2\"><v>7</v></c><c t=\"b\" s=\"2\" r=\"C2\"><v>1</v></c></row>"},
      {"no references", "<row/><row><c t=\"inlineStr\"><is><t>a</t></is></c><c><v>7</v></c><c t=\"b\"><v>1</v></c></row>"},
  };
  for (const auto& c : cases) expectSameEverywhere(workbookWith(c.rows), want, c.name);
}

// A row tag of many attributes: past the limit it is refused, wherever a
// slice ends, behind however many rows; at the limit it reads.
TEST(XlsxSheet, TheAttributeLimitHoldsWholeAndSliced) {
  const auto sheet = [](std::size_t before, std::size_t attrs) {
    std::string rows;
    for (std::size_t r = 1; r <= before; ++r) rows += "<row r=\"" + std::to_string(r) + "\"><c><v>1</v></c></row>";
    rows += "<row r=\"" + std::to_string(before + 1) + "\"";
    for (std::size_t i = 0; i < attrs; ++i) rows += " a" + std::to_string(i) + "=\"\"";
    return workbookWith(rows + "><c><v>2</v></c></row>");
  };
  for (const std::size_t before : {0u, 13u, 240u, 2400u}) {
    expectSameEverywhere(sheet(before, 5000), "refused xml: too many attributes", std::to_string(before) + " rows before");
    const std::string read = outcome(sheet(before, xml::kMaxAttrs - 1));
    EXPECT_EQ(before + 1, static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n')));
    expectSameEverywhere(sheet(before, xml::kMaxAttrs - 1), read, std::to_string(before) + " rows before, at the limit");
  }
}

// A tag that names an attribute twice is no XML, in a row or a cell.
TEST(XlsxSheet, AnAttributeNamedTwiceIsRefused) {
  for (const char* rows : {"<row r=\"1\" r=\"2\"><c><v>1</v></c></row>", "<row><c r=\"A1\" r=\"B1\"><v>1</v></c></row>",
                           "<row><c t=\"s\" t=\"n\"><v>1</v></c></row>"})
    expectSameEverywhere(workbookWith(rows), "refused xml: duplicate attribute", rows);
}

// A line end CR LF or CR written in a cell's text reads as LF, as XML reads
// it; one written as a reference stays.
TEST(XlsxSheet, TextsKeepXmlLineEnds) {
  const Bytes file = bookOf({stored("xl/worksheets/sheet1.xml",
                                    bytesOf("<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>a\r\nb\rc</t></is></c>"
                                            "<c t=\"str\"><v>x\r\ny&#13;z</v></c><c t=\"s\"><v>0</v></c></row></sheetData></worksheet>")),
                             stored("xl/sharedStrings.xml", bytesOf("<sst><si><t>p\r\nq</t></si><si><r><t>r\r</t></r><r><t>\ns</t></r></si></sst>"))});
  expectSameEverywhere(file, "'a\nb\nc','x\ny\rz','p\nq',\n", "line ends");
}

}  // namespace
}  // namespace bv::xlsx
