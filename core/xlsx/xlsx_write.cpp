// Workbook writing (ECMA-376 Part 1, SpreadsheetML; Part 2, packaging).
// Entries, in this order, all stored:
//   [Content_Types].xml, xl/worksheets/sheet1.xml …, _rels/.rels,
//   xl/workbook.xml, xl/_rels/workbook.xml.rels, xl/styles.xml
// Cell styles: 0 plain, 1 bold (header), 2 bold, wrapped, centred
// vertically (header of a sheet with wrapHead).
#include <cmath>

#include "base/js_write.h"
#include "xlsx/xlsx.h"
#include "xlsx/xstring.h"
#include "zip/zip_write.h"

namespace bv::xlsx {
namespace {

// Starts each XML part built below. It declares UTF-8, and esc copies bytes outside its switch
// unchanged, so names and cell text have to come in as UTF-8.
constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Used in two ways: bound to the r prefix in workbook(), and as the stem of relationship types,
// where a suffix such as /worksheet or /styles is appended.
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPkgRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
// Ends in a dot because callers append the rest directly, such as styles+xml.
constexpr const char* kTypeBase = "application/vnd.openxmlformats-officedocument.spreadsheetml.";

// The four characters that may not stand as they are in text or
// attributes; a carriage return as a reference, since an XML reader turns a
// raw one into a line feed.
std::string esc(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

// A cell's text: characters XML cannot carry and its own _xHHHH_ forms
// escaped (a reader decodes them), then the four characters.
std::string cellText(std::string_view s) {
  if (!needsEscapes(s)) return esc(s);
  std::string escaped;
  appendEscaped(escaped, s);
  return esc(escaped);
}

// A sheet's name, one line on its tab: a control character (a copied
// kind name may hold one) or another character XML cannot carry as a space.
std::string nameText(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    // A non-zero n is also the number of bytes to step over, so a forbidden character of three
    // bytes becomes one space, not three. Tab, line feed and carriage return are legal in XML and
    // so need their own test.
    const std::size_t n = xmlForbiddenAt(s, i);
    const bool space = n || s[i] == '\t' || s[i] == '\n' || s[i] == '\r';
    out += space ? ' ' : s[i];
    i += n ? n : 1;
  }
  return esc(out);
}

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// Builds one sheet part. The schema fixes the order of the children: sheetViews, then cols, then
// sheetData.
std::string worksheet(const SheetIn& sh) {
  std::string x = kDecl;
  x += "<worksheet xmlns=\"";
  x += kMainNs;
  x += "\">";
  if (sh.rtl) x += "<sheetViews><sheetView rightToLeft=\"1\" workbookViewId=\"0\"/></sheetViews>";
  std::string cols;
  for (std::size_t i = 0; i < sh.widths.size(); ++i) {
    const double w = sh.widths[i];
    // The isfinite test also catches NaN, for which w <= 0 is false. A skipped entry still counts
    // as a position: widths {0, 12} give a single col element with min and max 2.
    if (!std::isfinite(w) || w <= 0) continue;  // no width given for that column
    const std::string n = std::to_string(i + 1);
    cols += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" + numberText(w) + "\" customWidth=\"1\"/>";
  }
  // The schema wants at least one col inside cols, so the wrapper is left out when no width was
  // usable.
  if (!cols.empty()) x += "<cols>" + cols + "</cols>";
  x += "<sheetData>";
  for (std::size_t r = 0; r < sh.rows.size(); ++r) {
    const std::string rn = std::to_string(r + 1);
    std::string cells;
    for (std::size_t c = 0; c < sh.rows[r].size(); ++c) {
      const CellIn& v = sh.rows[r][c];
      const auto* text = std::get_if<std::string>(&v);
      const auto* number = std::get_if<double>(&v);
      // Empty text and values that are neither text nor number write no cell at all, not even a
      // styled one in the header row. The gap is harmless because each written cell carries its
      // own reference.
      if (!number && (!text || text->empty())) continue;
      cells += "<c r=\"" + columnName(static_cast<int>(c)) + rn + "\"";
      // headRow is a zero-based index into rows: 0 marks the row written as r="1". Cells without
      // an s attribute take style 0, so a headRow that matches no index leaves the sheet plain.
      if (r == sh.headRow) cells += sh.wrapHead ? " s=\"2\"" : " s=\"1\"";
      // Text is stored inline in the cell, so the package needs no shared string part. The
      // preserve attribute keeps leading and trailing spaces.
      if (number)
        cells += "><v>" + numberText(*number) + "</v></c>";
      else
        cells += " t=\"inlineStr\"><is><t xml:space=\"preserve\">" + cellText(*text) + "</t></is></c>";
    }
    // A row without cells is still written, as an empty element with its number.
    x += cells.empty() ? "<row r=\"" + rn + "\"/>" : "<row r=\"" + rn + "\">" + cells + "</row>";
  }
  x += "</sheetData></worksheet>";
  return x;
}

// Declares the type of each part. The override names must equal the entry names used in write()
// with a leading slash; the .rels entries are covered by the extension default.
std::string contentTypes(std::size_t sheets) {
  std::string x = kDecl;
  x += "<Types xmlns=\"";
  x += kTypesNs;
  x += "\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  x += "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + std::string(kTypeBase) + "sheet.main+xml\"/>";
  x += "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + std::string(kTypeBase) + "styles+xml\"/>";
  for (std::size_t i = 1; i <= sheets; ++i)
    x += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) + ".xml\" ContentType=\"" +
         std::string(kTypeBase) + "worksheet+xml\"/>";
  return x + "</Types>";
}

// The reader's way in: it leads from the package root to the workbook, so the target is relative
// to the root.
std::string packageRels() {
  return std::string(kDecl) + "<Relationships xmlns=\"" + kPkgRelNs + "\"><Relationship Id=\"rId1\" Type=\"" +
         kRelNs + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
}

// Lists the sheets in span order. Sheet i gets the id rId(i + 1), which workbookRels() must
// resolve to the same sheet: index 0 is rId1 and leads to sheet1.xml.
std::string workbook(std::span<const SheetIn> sheets) {
  std::string x = kDecl;
  x += "<workbook xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + kRelNs + "\"><sheets>";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    x += "<sheet name=\"" + nameText(sheets[i].name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
  }
  return x + "</sheets></workbook>";
}

// Targets are relative to the folder of workbook.xml, hence no xl/ in front.
std::string workbookRels(std::size_t sheets) {
  std::string x = kDecl;
  x += "<Relationships xmlns=\"" + std::string(kPkgRelNs) + "\">";
  for (std::size_t i = 1; i <= sheets; ++i) {
    const std::string n = std::to_string(i);
    x += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRelNs + "/worksheet\" Target=\"worksheets/sheet" + n +
         ".xml\"/>";
  }
  // The letter suffix keeps this id apart from the numbered sheet ids, whatever the number of
  // sheets.
  x += "<Relationship Id=\"rIdS\" Type=\"" + std::string(kRelNs) + "/styles\" Target=\"styles.xml\"/>";
  return x + "</Relationships>";
}

// The s values in worksheet() are positions in cellXfs, so a new format belongs at the end, and
// the hand-written counts must follow. Font 1 is the bold one. Excel reserves the first two fills
// for none and gray125, so both are present though the formats use only fill 0.
std::string styles() {
  return std::string(kDecl) + "<styleSheet xmlns=\"" + kMainNs +
         "\">"
         "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
         "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
         "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
         "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
         "applyAlignment=\"1\"><alignment vertical=\"center\" wrapText=\"1\"/></xf></cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "</styleSheet>";
}

}  // namespace

// Builds every part in memory and hands the list to the zip writer. The parts refer to each other
// by name and number only, so an entry renamed here must also change in contentTypes() and in the
// relationship part that targets it.
std::vector<std::uint8_t> write(std::span<const SheetIn> sheets) {
  std::vector<zip::FileIn> files;
  files.push_back({"[Content_Types].xml", bytesOf(contentTypes(sheets.size()))});
  // File numbers start at 1, as in contentTypes() and workbookRels(): two sheets give sheet1.xml
  // and sheet2.xml.
  for (std::size_t i = 0; i < sheets.size(); ++i)
    files.push_back({"xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", bytesOf(worksheet(sheets[i]))});
  files.push_back({"_rels/.rels", bytesOf(packageRels())});
  files.push_back({"xl/workbook.xml", bytesOf(workbook(sheets))});
  files.push_back({"xl/_rels/workbook.xml.rels", bytesOf(workbookRels(sheets.size()))});
  files.push_back({"xl/styles.xml", bytesOf(styles())});
  return zip::writeStored(files);
}

}  // namespace bv::xlsx
