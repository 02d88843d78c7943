#include "xlsx/xlsx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "base/error.h"
#include "base/js_write.h"
#include "base/json.h"
#include "codec/crc32.h"
#include "xlsx/test_books.h"
#include "zip/test_deflate.h"
#include "zip/zip_read.h"

namespace bv::xlsx {
namespace {

using namespace test;

std::vector<SheetIn> sampleSheets() {
  SheetIn a;
  a.name = "Slabs & <offcuts> \"A\"";
  a.widths = {24, 12.5};
  a.rtl = true;
  a.rows = {{std::string("material"), std::string(""), std::string("qty")},
            {std::string("جرانيت أسود"), 2.0, 0.1 + 0.2, std::monostate{}, -1e-7},
            {},
            {std::string("  spaced & <tagged> \"quoted\"  "), 1e21, 46266.0}};
  SheetIn b;
  b.name = "Second";
  b.wrapHead = true;
  b.rows = {{std::string("h1")}, {std::monostate{}, std::monostate{}, std::string("C2")}};
  return {a, b};
}

const Grid kSampleA = {{"'material'", "", "'qty'"},
                       {"'جرانيت أسود'", "2", "0.30000000000000004", "", "-1e-7"},
                       {},
                       {"'spaced & <tagged> \"quoted\"'", "1e+21", "46266"}};
const Grid kSampleB = {{"'h1'"}, {"", "", "'C2'"}};

TEST(XlsxWrite, ReadsBackCellForCellStoredAndDeflated) {
  const Bytes file = write(sampleSheets());
  for (const Bytes& f : {file, deflatedCopy(file)}) {
    const Workbook wb = read(f);
    ASSERT_EQ(2u, wb.sheets.size());
    EXPECT_EQ("Slabs & <offcuts> \"A\"", wb.sheets[0].name);
    EXPECT_EQ("Second", wb.sheets[1].name);
    EXPECT_EQ(kSampleA, grid(wb, 0));
    EXPECT_EQ(kSampleB, grid(wb, 1));
  }
}

TEST(XlsxWrite, EntriesPartsAndStylesAsSpreadsheetProgramsExpect) {
  const Bytes file = write(sampleSheets());
  zip::Archive a(file);
  std::vector<std::string> names;
  for (const zip::Entry& e : a.entries()) {
    names.push_back(e.name);
    EXPECT_EQ(zip::kStored, e.method);
  }
  EXPECT_EQ((std::vector<std::string>{"[Content_Types].xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
                                      "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                      "xl/styles.xml"}),
            names);
  // Version 20 and the UTF-8 name flag in the first local header.
  EXPECT_EQ(20, file[4]);
  EXPECT_EQ(0x08, file[7]);
  auto part = [&](const char* name) {
    const Bytes b = a.extract(*a.find(name));
    return std::string(b.begin(), b.end());
  };
  const std::string s1 = part("xl/worksheets/sheet1.xml");
  EXPECT_TRUE(s1.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
  EXPECT_NE(std::string::npos, s1.find("<sheetViews><sheetView rightToLeft=\"1\" workbookViewId=\"0\"/></sheetViews>"
                                       "<cols><col min=\"1\" max=\"1\" width=\"24\" customWidth=\"1\"/>"
                                       "<col min=\"2\" max=\"2\" width=\"12.5\" customWidth=\"1\"/></cols>"));
  // Header cells bold; an empty text is left out and the next cell keeps C.
  EXPECT_NE(std::string::npos, s1.find("<c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">material"
                                       "</t></is></c><c r=\"C1\" s=\"1\" t=\"inlineStr\">"));
  EXPECT_NE(std::string::npos, s1.find("<row r=\"3\"/>"));
  EXPECT_NE(std::string::npos, s1.find("<c r=\"B2\"><v>2</v></c>"));
  const std::string s2 = part("xl/worksheets/sheet2.xml");
  EXPECT_NE(std::string::npos, s2.find("<c r=\"A1\" s=\"2\" t=\"inlineStr\">"));
  EXPECT_EQ(std::string::npos, s2.find("sheetViews"));
  EXPECT_EQ(std::string::npos, s2.find("<cols>"));
  EXPECT_NE(std::string::npos, part("xl/workbook.xml").find("<sheet name=\"Slabs &amp; &lt;offcuts&gt; &quot;A&quot;\" "
                                                            "sheetId=\"1\" r:id=\"rId1\"/>"));
  EXPECT_NE(std::string::npos, part("xl/_rels/workbook.xml.rels").find("Id=\"rIdS\""));
  EXPECT_NE(std::string::npos, part("xl/styles.xml").find("<cellXfs count=\"3\">"));
}

TEST(XlsxWrite, HeaderBelowATitleRowIsTheStyledRow) {
  SheetIn s;
  s.name = "Schedule";
  s.wrapHead = true;
  s.headRow = 1;
  s.rows = {{std::string("Weekly production schedule")}, {std::string("Sat\r\n12/12")}, {std::string("x")}};
  zip::Archive a(write(std::span<const SheetIn>(&s, 1)));
  const Bytes b = a.extract(*a.find("xl/worksheets/sheet1.xml"));
  const std::string x(b.begin(), b.end());
  EXPECT_NE(std::string::npos, x.find("<c r=\"A1\" t=\"inlineStr\">"));
  EXPECT_NE(std::string::npos, x.find("<c r=\"A2\" s=\"2\" t=\"inlineStr\">"));
  EXPECT_NE(std::string::npos, x.find("<c r=\"A3\" t=\"inlineStr\">"));
}

// Characters XML 1.0 cannot carry, a vertical tab copied from a word
// processor the most common: written as _xHHHH_, so the workbook stays
// well-formed and the text reads back as it was.
TEST(XlsxWrite, CharactersXmlCannotCarryAreWrittenAsForms) {
  const std::pair<std::string, std::string> cases[] = {
      {"Rack\v7", "Rack_x000B_7"},
      {std::string("a\0b", 3), "a_x0000_b"},
      {"\x01\x08\x0C\x1F", "_x0001__x0008__x000C__x001F_"},
      {"tab\tline\nend", "tab\tline\nend"},
      {"cr\r\nlf", "cr&#13;\nlf"},  // an XML reader would make a raw CR a line feed
      {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", "_xFFFE__xFFFF_\xEF\xBF\xBD"},
      {"_x0041_\v.", "_x005F_x0041__x000B_."},
      // The written form's underscore would close _xABCD: that one is escaped too.
      {"_xABCD\v.", "_x005F_xABCD_x000B_."},
      {"_xABC\v_\v.", "_xABC_x000B___x000B_."},
  };
  SheetIn s;
  s.name = "Rack\v7\t\r\n\xEF\xBF\xBF&";
  for (const auto& [text, written] : cases) s.rows.push_back({std::string("x"), text});
  const Bytes file = write(std::span<const SheetIn>(&s, 1));
  zip::Archive a(file);
  const Bytes sheet = a.extract(*a.find("xl/worksheets/sheet1.xml"));
  const std::string x(sheet.begin(), sheet.end());
  for (const auto& [text, written] : cases)
    EXPECT_NE(std::string::npos, x.find("<t xml:space=\"preserve\">" + written + "</t>")) << written;
  const Bytes book = a.extract(*a.find("xl/workbook.xml"));
  EXPECT_NE(std::string::npos, std::string(book.begin(), book.end()).find("<sheet name=\"Rack 7    &amp;\""));

  const Workbook wb = read(file);
  EXPECT_EQ("Rack 7    &", wb.sheets[0].name);
  const Grid g = grid(wb, 0);
  for (std::size_t r = 0; r < std::size(cases); ++r) {
    const std::string& text = cases[r].first;
    // This reader leaves _x0000_ as written (no text it gives holds U+0000).
    if (text.find('\0') != std::string::npos) continue;
    EXPECT_EQ("'" + text + "'", g.at(r).at(1)) << r;
  }
}

TEST(XlsxWrite, ColumnNamesAreBijectiveBase26) {
  const std::pair<int, const char*> cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"},
                                               {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
  for (const auto& [col, name] : cases) EXPECT_EQ(name, columnName(col)) << col;
}

// The same workbook as saved by openpyxl (inline strings) and after
// LibreOffice opened and saved it again (shared strings).
TEST(XlsxRead, WorkbooksSavedBySpreadsheetPrograms) {
  const Grid want = {{"'material'", "'thickness_cm'", "'length_cm'", "'qty'", "'purchase_date'"},
                     {"'Black Galaxy granite'", "2", "310", "4", "46266"},
                     {"'Black Galaxy granite'", "3", "305.5", "1", "46037"},
                     {},
                     {"'Carrara & <white>'", "2", "1e-7", "-12", "'true'"},
                     {"'merged over A6:C6'"}};
  for (const char* name : {"openpyxl.xlsx", "libreoffice.xlsx"}) {
    const Workbook wb = read(fixture(name));
    ASSERT_EQ(2u, wb.sheets.size()) << name;
    EXPECT_EQ("Stock", wb.sheets[0].name) << name;
    EXPECT_EQ("حامل ٣", wb.sheets[1].name) << name;
    EXPECT_EQ(want, grid(wb, 0)) << name;
    EXPECT_EQ((Grid{{"'رخام'", "'جرانيت'"}, {"", "", "'C2 only'"}}), grid(wb, 1)) << name;
    EXPECT_EQ("2026-09-01", serialToISO(wb.sheets[0].rows[1][4].number)) << name;
  }
}

TEST(XlsxRead, SharedStringsRichTextPrefixesAndCellsWithoutReferences) {
  const Workbook wb = read(fixture("zipfile.xlsx"));
  ASSERT_EQ(3u, wb.sheets.size());
  EXPECT_EQ("Inline & more", wb.sheets[0].name);
  const Grid want = {{"'first'", "'run1run2'", "'rich text'", "'رخام &lt;'"},
                     {"", "", "'first!'", "'#N/A'", "'false'", "2500"},
                     {},
                     {},
                     {"", "2"}};
  EXPECT_EQ(want, grid(wb, 0));
  EXPECT_EQ("Lost", wb.sheets[1].name);  // it has no relationship
  EXPECT_TRUE(wb.sheets[1].rows.empty());
  EXPECT_EQ((Grid{{}, {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                       "", "", "7"}}),
            grid(wb, 2));
}

TEST(XlsxRead, SerialNumbersToDays) {
  const std::pair<double, const char*> cases[] = {
      {46266, "2026-09-01"}, {46266.75, "2026-09-01"}, {1, "1899-12-31"},       {61, "1900-03-01"},   {25569, "1970-01-01"},
      {25568.5, "1969-12-31"}, {2958465, "9999-12-31"}, {45999.99999999999, "2025-12-09"}};
  for (const auto& [n, day] : cases) EXPECT_EQ(day, serialToISO(n)) << n;
  for (const double n : {0.0, 0.999, -5.0, double(NAN), double(INFINITY), 2958466.0}) EXPECT_EQ(std::nullopt, serialToISO(n)) << n;
}

TEST(XlsxRead, RowAndColumnLimits) {
  const struct {
    std::string xml, want;
  } cases[] = {
      {"<row r=\"5000000\"><c r=\"A5000000\"><v>1</v></c></row>", "xlsx: row out of range (5000000)"},
      {"<row r=\"0\"><c><v>1</v></c></row>", "xlsx: row out of range (0)"},
      {"<row r=\"x1\"><c><v>1</v></c></row>", "xlsx: row out of range (x1)"},
      {"<row r=\"200001\"><c><v>1</v></c></row>", "xlsx: row out of range (200001)"},
      {"<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>", "xlsx: column out of range (XFE1)"},
      {"<row r=\"1\"><c r=\"AAAAAAAAAAAAAAAA1\"><v>1</v></c></row>", "xlsx: column out of range (AAAAAAAAAAAAAAAA1)"},
      // References of a megabyte: the message shows the first 64 bytes.
      {"<row r=\"" + std::string(1 << 20, '7') + "\"/>", "xlsx: row out of range (" + std::string(64, '7') + "\u2026)"},
      {"<row r=\"1\"><c r=\"" + std::string(1 << 20, 'B') + "\"/></row>", "xlsx: column out of range (" + std::string(64, 'B') + "\u2026)"},
      {"<row><c r=\"" + std::string(1 << 20, 'C') + "&amp;\"/></row>", "xlsx: column out of range (" + std::string(64, 'C') + "\u2026)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, refusal(workbookWith(c.xml))) << c.xml;
  const Workbook wb = read(workbookWith("<row r=\"200000\"><c r=\"XFD200000\"><v>1</v></c></row>"));
  ASSERT_EQ(200000u, wb.sheets[0].rows.size());
  EXPECT_EQ(16383, wb.sheets[0].rows.back().at(0).col);
}

// Small workbooks, each with what a spreadsheet program shows for it or the
// refusal; the page's tests read the same table through its face.
TEST(XlsxRead, TextsAndPartsAsSpreadsheetProgramsShowThem) {
  std::ifstream f("fixtures/shown-texts.json");
  ASSERT_TRUE(f.good());
  const Json table = Json::parse(f);
  ASSERT_FALSE(table.empty());
  for (const Json& c : table) {
    const std::string name = c.at("name");
    std::string sheet = c.at("sheet");
    if (c.contains("repeat")) {
      std::string cells;
      for (int k = 0; k < c["repeat"].at("times").get<int>(); ++k) cells += c["repeat"].at("text").get<std::string>();
      sheet.replace(sheet.find('@'), 1, cells);
    }
    std::vector<Raw> raws = {
        stored("xl/workbook.xml", bytesOf("<workbook><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>")),
        stored("xl/_rels/workbook.xml.rels",
               bytesOf("<Relationships><Relationship Id=\"rId1\" Target=\"" + c.value("target", "worksheets/sheet1.xml") +
                       "\"/></Relationships>")),
        stored(c.value("sheetPath", "xl/worksheets/sheet1.xml"),
               bytesOf("<worksheet><sheetData>" + sheet + "</sheetData></worksheet>")),
    };
    if (c.contains("strings")) raws.push_back(stored("xl/sharedStrings.xml", bytesOf(c["strings"].get<std::string>())));
    const Bytes file = zipOf(raws);
    if (c.contains("error")) {
      EXPECT_EQ(c["error"].get<std::string>(), refusal(file)) << name;
      continue;
    }
    Workbook wb;
    try {
      wb = read(file);
    } catch (const Error& e) {
      ADD_FAILURE() << name << ": " << e.what();
      continue;
    }
    nlohmann::json seen = nlohmann::json::object();  // compared without regard to order
    const Rows& rows = wb.sheets.at(0).rows;
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (const Cell& cell : rows[r])
        seen[columnName(cell.col) + std::to_string(r + 1)] =
            cell.isText ? nlohmann::json(wb.texts.at(cell.text)) : nlohmann::json(cell.number);
    EXPECT_EQ(nlohmann::json(c.at("cells")), seen) << name;
  }
}

// A cell that points at no shared string is refused with the cell and the
// index, never read as empty.
TEST(XlsxRead, MissingSharedStringsAreRefusedNamingCellAndIndex) {
  const std::string sst = "<sst><si><t>zero</t></si><si><t>one</t></si></sst>";
  auto book = [](const std::string& rows, const std::string* strings) {
    std::vector<Raw> parts = {
        stored("xl/worksheets/sheet1.xml", bytesOf("<worksheet><sheetData>" + rows + "</sheetData></worksheet>"))};
    if (strings) parts.push_back(stored("xl/sharedStrings.xml", bytesOf(*strings)));
    return bookOf(parts);
  };
  const struct {
    const char* name;
    std::string rows;
    bool withStrings;
    const char* want;
  } cases[] = {
      {"past the list", "<row r=\"7\"><c r=\"B7\" t=\"s\"><v>2</v></c></row>", true,
       "xlsx: missing shared string (cell B7, index 2)"},
      {"negative", "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>-1</v></c></row>", true,
       "xlsx: missing shared string (cell A3, index -1)"},
      {"not a number", "<row r=\"1\"><c r=\"C1\" t=\"s\"><v>one</v></c></row>", true,
       "xlsx: missing shared string (cell C1, index one)"},
      {"not whole", "<row r=\"1\"><c r=\"C1\" t=\"s\"><v>1.5</v></c></row>", true,
       "xlsx: missing shared string (cell C1, index 1.5)"},
      {"empty value", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v></v></c></row>", true,
       "xlsx: missing shared string (cell A1, index )"},
      {"no shared strings part", "<row r=\"4\"><c r=\"D4\" t=\"s\"><v>0</v></c></row>", false,
       "xlsx: missing shared string (cell D4, index 0)"},
      {"cell without a reference", "<row r=\"5\"><c><v>1</v></c><c t=\"s\"><v>9</v></c></row>", true,
       "xlsx: missing shared string (cell B5, index 9)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, refusal(book(c.rows, c.withStrings ? &sst : nullptr))) << c.name;
  // Indexes in the list read as their texts; a cell without a value stays empty.
  const Workbook wb = read(book("<row><c t=\"s\"><v> 1 </v></c><c t=\"s\"/><c t=\"s\"><v>0</v></c></row>", &sst));
  EXPECT_EQ((Grid{{"'one'", "", "'zero'"}}), grid(wb, 0));
}

// Read a slice at a time, however small, a workbook gives what one read
// gives, and a refusal comes the same.
TEST(XlsxRead, SlicesGiveWhatOneReadGives) {
  auto sliced = [](const Bytes& file, std::size_t work) {
    Reading r(file);
    double last = 0;
    while (!r.step(work)) {
      EXPECT_GE(r.progress(), last);
      EXPECT_LT(r.progress(), 1.0);
      last = r.progress();
    }
    EXPECT_EQ(1.0, r.progress());
    return r.take();
  };
  for (const char* name : {"openpyxl.xlsx", "libreoffice.xlsx", "zipfile.xlsx"}) {
    const Bytes file = fixture(name);
    const Workbook whole = read(file);
    for (const std::size_t work : {1u, 50u, 4096u}) {
      const Workbook part = sliced(file, work);
      ASSERT_EQ(whole.sheets.size(), part.sheets.size()) << name;
      for (std::size_t i = 0; i < whole.sheets.size(); ++i) EXPECT_EQ(grid(whole, i), grid(part, i)) << name << work;
    }
  }
  const Bytes bad = workbookWith("<row r=\"1\"><c><v>1</v></c></row><row r=\"0\"/>");
  try {
    sliced(bad, 3);
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(refusal(bad), e.detail());
  }
}

// A sheet part of 200 KB of empty deflate blocks (four in five bytes, no
// output) before its one row, declaring no size, named by one sheet or by
// eight: the read's steps end within their work, counted by the input they
// read, and the part is read once however many sheets name it.
TEST(XlsxRead, StepsEndWithinTheirWorkAndAPartIsReadOnce) {
  const std::uint8_t fourEmpty[] = {0x02, 0x08, 0x20, 0x80, 0x00};
  const Bytes sheet = bytesOf("<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData></worksheet>");
  Bytes packed;
  while (packed.size() < 200000) packed.insert(packed.end(), std::begin(fourEmpty), std::end(fourEmpty));
  const Bytes tail = zip::test::zlibDeflate(sheet);
  packed.insert(packed.end(), tail.begin(), tail.end());
  const auto book = [&](int sheets) {
    std::string list;
    for (int i = 0; i < sheets; ++i) list += "<sheet name=\"S" + std::to_string(i) + "\" r:id=\"rId1\"/>";
    return zipOf({stored("xl/workbook.xml", bytesOf("<workbook><sheets>" + list + "</sheets></workbook>")),
                  stored("xl/_rels/workbook.xml.rels",
                         bytesOf("<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>")),
                  {"xl/worksheets/sheet1.xml", packed, 8, codec::crc32(sheet), 0}});
  };
  constexpr std::size_t kWork = 1 << 16;
  const auto steps = [&](const Bytes& file, Workbook& wb) {
    Reading r(file);
    std::size_t n = 1;
    while (!r.step(kWork)) ++n;
    wb = r.take();
    return n;
  };
  Workbook one, eight;
  const std::size_t alone = steps(book(1), one);
  EXPECT_GE(alone, packed.size() * zip::Inflater::kInputCost / kWork);
  EXPECT_LE(steps(book(8), eight), alone + 1);
  ASSERT_EQ(8u, eight.sheets.size());
  EXPECT_EQ((Grid{{"7"}}), grid(one, 0));
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(grid(one, 0), grid(eight, i)) << i;
  EXPECT_FALSE(eight.sheets[0].sameAs);
  EXPECT_EQ(0u, eight.sheets[7].sameAs.value_or(99));
}

// A part that is nearly all one long token of each kind: read a slice at
// a time, every step ends within its work (a stored part costs its bytes
// once to check and once to scan, so the steps are at least those bytes
// over the work), and the workbook is the one a single read gives.
TEST(XlsxRead, StepsEndWithinTheirWorkInsideALongToken) {
  const std::string run(200000, 'a'), text(kMaxText, 'a');
  std::string refs;
  while (refs.size() < 60000) refs += "&amp;&#x1F600;_x0041_&lt;";
  const std::string one = "<row r=\"1\"><c><v>1</v></c></row>";
  const struct {
    const char* name;
    std::string rows, strings;  // the sheet's rows, and the shared strings' items
  } cases[] = {
      {"spaces between rows", one + std::string(run.size(), ' ') + one, ""},
      {"attribute value", "<row r=\"1\" x=\"" + run + "\"><c><v>1</v></c></row>", ""},
      {"tag name", one + "<" + run + "/>", ""},
      {"comment", one + "<!--" + run + "-->", ""},
      {"processing instruction", one + "<?x " + run + "?>", ""},
      {"CDATA in a value", "<row><c t=\"str\"><v><![CDATA[" + text + "]]></v></c></row>", ""},
      {"inline string", "<row><c t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>", ""},
      {"value of references", "<row><c t=\"str\"><v>" + refs + "</v></c></row>", ""},
      {"shared string", "<row><c t=\"s\"><v>0</v></c></row>", "<si><r><t>" + refs + "</t></r></si>"},
  };
  constexpr std::size_t kWork = 4096;
  for (const auto& c : cases) {
    const std::string sheet = "<worksheet><sheetData>" + c.rows + "</sheetData></worksheet>";
    std::vector<Raw> parts = {stored("xl/worksheets/sheet1.xml", bytesOf(sheet))};
    std::size_t bytes = sheet.size();
    if (!c.strings.empty()) {
      const std::string sst = "<sst>" + c.strings + "</sst>";
      parts.push_back(stored("xl/sharedStrings.xml", bytesOf(sst)));
      bytes += sst.size();
    }
    const Bytes file = bookOf(parts);
    Reading r(file);
    std::size_t steps = 1;
    while (!r.step(kWork)) ++steps;
    EXPECT_GE(steps, 2 * bytes / (kWork + 16)) << c.name;
    const Workbook whole = read(file);
    EXPECT_EQ(grid(whole, 0), grid(r.workbook(), 0)) << c.name;
    EXPECT_EQ(whole.texts, r.workbook().texts) << c.name;
  }
}

// A text longer than a spreadsheet program lets a cell hold is refused,
// counted in characters as the text reads before trimming, and a long one
// as soon as its bytes show it.
TEST(XlsxRead, TextsPastWhatACellHoldsAreRefused) {
  const auto inlineCell = [](const std::string& t) {
    return workbookWith("<row><c r=\"B2\" t=\"inlineStr\"><is><t>" + t + "</t></is></c></row>");
  };
  std::string arabic, escapes;
  for (std::size_t i = 0; i < kMaxText; ++i) arabic += "\xD8\xB1", escapes += "_x0041_";
  const std::string most(kMaxText, 'a'), over(kMaxText + 1, 'a');
  const Bytes sst = bytesOf("<sst><si><t>one</t></si><si><r><t>" + over + "</t></r></si></sst>");
  const struct {
    const char* name;
    Bytes file;
    const char* want;
  } cases[] = {
      {"most", inlineCell(most), "accepted"},
      {"most in Arabic", inlineCell(arabic), "accepted"},
      {"most as escapes", inlineCell(escapes), "accepted"},
      {"most and spaces", inlineCell(" " + most), "xlsx: text too long (cell B2)"},
      {"one more", inlineCell(over), "xlsx: text too long (cell B2)"},
      {"one more, not plain", inlineCell("&amp;" + most), "xlsx: text too long (cell B2)"},
      {"a value", workbookWith("<row><c t=\"str\"><v>" + over + "</v></c></row>"), "xlsx: text too long (cell A1)"},
      {"a number", workbookWith("<row r=\"3\"><c><v>1" + std::string(kMaxText, '0') + "</v></c></row>"), "xlsx: text too long (cell A3)"},
      {"a shared string", bookOf({stored("xl/worksheets/sheet1.xml", bytesOf("<worksheet/>")), stored("xl/sharedStrings.xml", sst)}),
       "xlsx: text too long (shared string 1)"},
      {"a sheet's name",
       zipOf({stored("xl/workbook.xml", bytesOf("<workbook><sheets><sheet name=\"" + over + "\"/></sheets></workbook>"))}),
       "xlsx: text too long (sheet name)"},
      {"a sheet's name longer than references could shorten",
       zipOf({stored("xl/workbook.xml", bytesOf("<workbook><sheets><sheet name=\"" + std::string(12 * kMaxText + 1, 'a') + "\"/></sheets></workbook>"))}),
       "xlsx: text too long (sheet name)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, refusal(c.file)) << c.name;
  // A megabyte of text is refused once its bytes show it: the steps are
  // those that check the stored part, and a few more.
  const Bytes big = inlineCell(std::string(1 << 20, 'a'));
  Reading r(big);
  std::size_t steps = 0;
  try {
    while (!r.step(4096)) ++steps;
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ("xlsx: text too long (cell B2)", e.detail());
  }
  EXPECT_LE(steps, (big.size() + 7 * kMaxText) / 4096 + 4);
}

TEST(XlsxRead, ContainerRefusals) {
  const Bytes good = write(sampleSheets());
  std::vector<Raw> many;
  for (int i = 0; i < 513; ++i) many.push_back(stored("f" + std::to_string(i), {}));
  Bytes badCrc = good;
  const zip::Entry* sheet1 = zip::Archive(good).find("xl/worksheets/sheet1.xml");
  badCrc[sheet1->localOffset + 30 + sheet1->name.size() + 100] ^= 0x01;
  Bytes noCentral = good;
  noCentral[noCentral.size() - 22] = 'X';
  Raw lying = stored("xl/workbook.xml", bytesOf("<workbook/>"));
  lying.size = 40u * 1024 * 1024;
  Raw lying2 = lying;
  lying2.name = "other";
  Bytes badCentral = good;
  const std::size_t cdAt = good[good.size() - 6] | (good[good.size() - 5] << 8) | (good[good.size() - 4] << 16);
  badCentral[cdAt] = 0;

  const struct {
    const char* name;
    Bytes file;
    const char* want;
  } cases[] = {
      {"empty file", {}, "zip: no central directory"},
      {"no end record", noCentral, "zip: no central directory"},
      {"513 entries", zipOf(many), "zip: too many entries"},
      {"513-byte name", zipOf({stored(std::string(513, 'n'), {})}), "zip: name too long"},
      {"central entry signature", badCentral, "zip: bad central entry"},
      {"declared sizes over 64 MiB in all", zipOf({lying, lying2}), "inflate: too big"},
      {"method 12", zipOf({{"xl/workbook.xml", bytesOf("BZh"), 12, 0, 3}}), "zip: method 12"},
      {"flipped data bit", badCrc, "zip: bad crc"},
      {"no workbook part", zipOf({stored("xl/other.xml", bytesOf("<x/>"))}), "xlsx: no workbook"},
      {"workbook not XML", zipOf({stored("xl/workbook.xml", bytesOf("<workbook <sheets"))}), "xml: malformed"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, refusal(c.file)) << c.name;
  // 512 entries and a 512-byte name are still fine as far as the container goes.
  many.pop_back();
  EXPECT_EQ("xlsx: no workbook", refusal(zipOf(many)));
  EXPECT_EQ("xlsx: no workbook", refusal(zipOf({stored(std::string(512, 'n'), {})})));
}

TEST(XlsxRead, InflatedOutputIsCappedWhateverTheSizesDeclare) {
  // About 150 KB of deflate that would expand to 150 MB of zeros.
  const Bytes zeros(1 << 20, 0);
  const Bytes bomb = zip::test::zlibDeflate(zeros, 9, Z_DEFAULT_STRATEGY, 150);
  ASSERT_GT(bomb.size(), 100000u);
  ASSERT_LT(bomb.size(), 200000u);
  for (const std::uint32_t declared : {0u, 1000u, 64u * 1024 * 1024})
    EXPECT_EQ("inflate: too big", refusal(bookOf({{"xl/worksheets/sheet1.xml", bomb, 8, 0, declared}}))) << declared;
  // The cap is over the whole workbook: two entries of 40 MiB each, both
  // declaring nothing, cannot add up past it.
  const Bytes spaces(40u << 20, ' ');
  const Raw one{"xl/worksheets/sheet1.xml", zip::test::zlibDeflate(spaces, 9), 8, codec::crc32(spaces), 0};
  Raw two = one;
  two.name = "xl/sharedStrings.xml";
  EXPECT_EQ("accepted", refusal(bookOf({one})));
  EXPECT_EQ("inflate: too big", refusal(bookOf({one, two})));
}

TEST(XlsxRead, TruncatedOrBitFlippedFilesGiveAMessageNeverACrash) {
  const Bytes file = deflatedCopy(write(sampleSheets()));
  for (std::size_t n = 0; n < file.size(); ++n) EXPECT_NE("accepted", refusal(Bytes(file.begin(), file.begin() + n)));
  for (std::size_t i = 0; i < file.size(); ++i) {
    for (const int bit : {0, 3, 7}) {
      Bytes f = file;
      f[i] ^= static_cast<std::uint8_t>(1 << bit);
      try {
        read(f);
      } catch (const Error& e) {
        EXPECT_FALSE(e.detail().empty());
      }
    }
  }
}

// Cells and shared strings in their common form are read straight from the
// bytes; every other way of writing the same markup gives the same cells.
TEST(XlsxRead, CellsReadTheSameHoweverTheirMarkupIsWritten) {
  const std::string sst = "<sst><si><t>zero</t></si><si><t> one </t></si><si><r><t>t</t></r><r><t>wo</t></r></si></sst>";
  auto sheet = [&](const std::string& cells) {
    return grid(read(bookOf({stored("xl/worksheets/sheet1.xml",
                                    bytesOf("<worksheet><sheetData><row r=\"2\">" + cells + "</row></sheetData></worksheet>")),
                             stored("xl/sharedStrings.xml", bytesOf(sst))})),
                0);
  };
  const Grid want = {{}, {"'one'", "2.5", "'two'", "'x y'", "'true'"}};
  const struct {
    const char* name;
    std::string cells;
  } cases[] = {
      {"common", "<c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\"><v>2.5</v></c><c r=\"C2\" t=\"s\"><v>2</v></c>"
                 "<c r=\"D2\" t=\"inlineStr\"><is><t>x y</t></is></c><c r=\"E2\" t=\"b\"><v>1</v></c>"},
      {"single quotes", "<c r='A2' t='s'><v>1</v></c><c r='B2'><v>2.5</v></c><c r='C2' t='s'><v>2</v></c>"
                        "<c r='D2' t='inlineStr'><is><t>x y</t></is></c><c r='E2' t='b'><v>1</v></c>"},
      {"spaces, prefixes, entities", "<c r = \"A2\" t=\"s\" ><v> 1 </v></c>\n  <x:c x:r=\"B2\"><v>2.5</v></x:c>"
                                     "<c r=\"C&#50;\" t=\"&#115;\"><v>2</v></c><c r=\"D2\" t=\"inlineStr\"><is><t>x&#32;y</t></is></c>"
                                     "<c\tr=\"E2\" t=\"b\"><v>1</v></c >"},
      {"no references", "<c t=\"s\"><v>1</v></c><c><v>2.5</v></c><c t=\"s\"><v>2</v></c>"
                        "<c t=\"inlineStr\"><is><t xml:space=\"preserve\">x y</t></is></c><c r=\"E2\" t=\"b\"><v>1</v></c>"},
      {"other content", "<c r=\"A2\" t=\"s\"><f>X</f><v>1</v></c><c r=\"B2\"><v>2.5</v><extLst/></c><c r=\"C2\" t=\"s\"><v><![CDATA[2]]></v></c>"
                        "<c r=\"D2\" t=\"inlineStr\"><is><t>x y</t><rPh><t>z</t></rPh></is></c><c r=\"E2\" t=\"b\"><v>1</v></c>"},
  };
  for (const auto& c : cases) EXPECT_EQ(want, sheet(c.cells)) << c.name;
  // A bad column is refused the same way in either form.
  EXPECT_EQ("xlsx: column out of range (XFE2)", refusal(bookOf({stored("xl/worksheets/sheet1.xml",
      bytesOf("<worksheet><sheetData><row r=\"2\"><c r=\"XFE2\"><v>1</v></c></row></sheetData></worksheet>"))})));
  EXPECT_EQ("xlsx: column out of range (XFE2)", refusal(bookOf({stored("xl/worksheets/sheet1.xml",
      bytesOf("<worksheet><sheetData><row r=\"2\"><c r='XFE2'><v>1</v></c></row></sheetData></worksheet>"))})));
}

// Rows given more than once, and cells out of column order, read as if
// each cell were written into its place in turn: the later of two cells in
// one column counts. Long runs of rows given again and again (old cells
// left behind and then dropped) included.
TEST(XlsxRead, RowsGivenAgainMergeTheirCells) {
  auto sheet = [](const std::string& rows) {
    return grid(read(bookOf({stored("xl/worksheets/sheet1.xml",
                                    bytesOf("<worksheet><sheetData>" + rows + "</sheetData></worksheet>"))})),
                0);
  };
  auto cell = [](int col, int row, int v) {
    return "<c r=\"" + columnName(col) + std::to_string(row) + "\"><v>" + std::to_string(v) + "</v></c>";
  };
  EXPECT_EQ((Grid{{"1", "2", "3"}}), sheet("<row r=\"1\">" + cell(2, 1, 3) + cell(0, 1, 1) + cell(1, 1, 2) + "</row>"));
  EXPECT_EQ((Grid{{"4", "2"}}), sheet("<row r=\"1\">" + cell(0, 1, 1) + cell(1, 1, 2) + cell(0, 1, 4) + "</row>"));
  EXPECT_EQ((Grid{{"5", "2"}, {"7"}, {"", "", "6"}}),
            sheet("<row r=\"1\">" + cell(0, 1, 1) + cell(1, 1, 2) + "</row><row r=\"3\">" + cell(2, 3, 6) +
                  "</row><row r=\"1\">" + cell(0, 1, 5) + "</row><row r=\"2\">" + cell(0, 2, 7) + "</row>"));
  // Three rows taken in turn, 3,000 times, each time one cell more: the
  // same cells as a plain model of the sheet.
  std::string rows;
  Grid want(3);
  std::uint32_t seed = 7;
  for (int k = 0; k < 3000; ++k) {
    const int row = k % 3;
    seed = seed * 1103515245u + 12345u;
    const int col = static_cast<int>(seed >> 16) % 40;
    rows += "<row r=\"" + std::to_string(row + 1) + "\">" + cell(col, row + 1, k) + "</row>";
    if (want[row].size() <= static_cast<std::size_t>(col)) want[row].resize(col + 1);
    want[row][col] = std::to_string(k);
  }
  EXPECT_EQ(want, sheet(rows));
}

}  // namespace
}  // namespace bv::xlsx
