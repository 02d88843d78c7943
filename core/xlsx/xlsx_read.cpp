// Workbook reading (ECMA-376 Part 1, SpreadsheetML). Parts used:
//   xl/workbook.xml             <sheets><sheet name=… r:id=…/></sheets>
//   xl/_rels/workbook.xml.rels  <Relationship Id=… Target=…/>
//   xl/sharedStrings.xml        <si> items, each the join of its <t> texts
//   the sheet parts             <row r=…><c r=… t=…><v>…</v><is><t>…</t></is></c>
// Everything else in the package is left unread, and unopened.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "base/error.h"
#include "base/js_read.h"
#include "xlsx/xlsx.h"
#include "xml/scan.h"
#include "zip/zip_read.h"

namespace bv::xlsx {
namespace {

using xml::Kind;
using xml::Token;

std::string_view asText(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string attrText(const Token& t, std::string_view local) {
  const xml::Attr* a = t.attr(local);
  return a ? xml::decode(a->raw) : std::string();
}

// Text of the element just opened by `open`, up to its end tag.
std::string elementText(xml::Scanner& s, const Token& open) {
  std::string out;
  if (open.selfClosing) return out;
  for (Token t = s.next(); t.kind != Kind::End; t = s.next()) {
    if (t.kind == Kind::Text) xml::appendText(out, t);
    if (t.kind == Kind::Close && t.name == open.name) break;
  }
  return out;
}

std::string trimmed(std::string_view s) { return std::string(trimJs(s)); }

// A whole number of decimal digits only, or -1.
long long digitsValue(std::string_view s) {
  if (s.empty() || s.size() > 12) return -1;
  long long v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A decimal number as a spreadsheet stores it: sign, digits, fraction,
// exponent. Hexadecimal, "Infinity" and blanks are not numbers here.
std::optional<double> decimalNumber(const std::string& s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t e = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == e) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  const double v = std::strtod(s.c_str(), nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> file) : zip_(file) {}

  Workbook run() {
    const zip::Entry* wbEntry = zip_.find("xl/workbook.xml");
    if (!wbEntry) throw Error("E_XLSX", "xlsx: no workbook");
    const auto wb = zip_.extract(*wbEntry);
    const std::map<std::string, std::string> targets = relationships();
    readSharedStrings();

    struct Listed {
      std::string name, part;
    };
    std::vector<Listed> listed;
    xml::Scanner s(asText(wb));
    for (Token t = s.next(); t.kind != Kind::End; t = s.next()) {
      if (t.kind != Kind::Open || t.name != "sheet") continue;
      const auto it = targets.find(attrText(t, "id"));
      listed.push_back({attrText(t, "name"), it == targets.end() ? std::string() : partOf(it->second)});
    }
    for (const Listed& l : listed) {
      SheetRead sheet;
      sheet.name = l.name;
      // A sheet whose part is missing comes back without rows.
      if (const zip::Entry* e = l.part.empty() ? nullptr : zip_.find(l.part)) readRows(zip_.extract(*e), sheet);
      out_.sheets.push_back(std::move(sheet));
    }
    return std::move(out_);
  }

 private:
  // A target with a leading slash is from the package root; any other is
  // under xl/ unless it already starts there.
  static std::string partOf(const std::string& target) {
    if (target.starts_with("/")) return target.substr(1);
    if (target.starts_with("xl/")) return target;
    return "xl/" + target;
  }

  std::map<std::string, std::string> relationships() {
    std::map<std::string, std::string> out;
    const zip::Entry* e = zip_.find("xl/_rels/workbook.xml.rels");
    if (!e) return out;
    const auto bytes = zip_.extract(*e);
    xml::Scanner s(asText(bytes));
    for (Token t = s.next(); t.kind != Kind::End; t = s.next())
      if (t.kind == Kind::Open && t.name == "Relationship") out.emplace(attrText(t, "Id"), attrText(t, "Target"));
    return out;
  }

  void readSharedStrings() {
    const zip::Entry* e = zip_.find("xl/sharedStrings.xml");
    if (!e) return;
    const auto bytes = zip_.extract(*e);
    xml::Scanner s(asText(bytes));
    std::string item;
    bool inItem = false;
    for (Token t = s.next(); t.kind != Kind::End; t = s.next()) {
      if (t.kind == Kind::Open && t.name == "si") {
        item.clear();
        inItem = !t.selfClosing;
        if (t.selfClosing) out_.texts.emplace_back();
      } else if (t.kind == Kind::Open && t.name == "t" && inItem) {
        item += elementText(s, t);  // rich text runs are joined
      } else if (t.kind == Kind::Close && t.name == "si" && inItem) {
        out_.texts.push_back(trimmed(item));
        inItem = false;
      }
    }
    shared_ = out_.texts.size();
  }

  std::uint32_t addText(std::string text) {
    out_.texts.push_back(std::move(text));
    return static_cast<std::uint32_t>(out_.texts.size() - 1);
  }

  std::uint32_t boolText(bool yes) {
    std::optional<std::uint32_t>& slot = yes ? trueText_ : falseText_;
    if (!slot) slot = addText(yes ? "true" : "false");
    return *slot;
  }

  // The cell's column from the letters of its reference, or `next`.
  static int columnOf(const std::string& ref, int next) {
    long long col = 0;
    std::size_t i = 0;
    for (; i < ref.size(); ++i) {
      const char c = ref[i];
      const int letter = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' : -1;
      if (letter < 0) break;
      col = std::min<long long>(col * 26 + letter + 1, kMaxCols + 1);
    }
    if (i == 0) return next;
    if (col > kMaxCols) throw Error("E_XLSX", "xlsx: column out of range (" + ref + ")");
    return static_cast<int>(col - 1);
  }

  // Reads one <c> element, opened by `open`, into `cells`.
  void readCell(xml::Scanner& s, const Token& open, int& nextCol, std::vector<Cell>& cells) {
    const xml::Attr* r = open.attr("r");
    const int col = r ? columnOf(xml::decode(r->raw), nextCol) : nextCol;
    nextCol = col + 1;
    if (open.selfClosing) return;
    const std::string type = attrText(open, "t");
    std::optional<std::string> v, inline_;
    bool inIs = false;
    for (Token t = s.next(); t.kind != Kind::End; t = s.next()) {
      if (t.kind == Kind::Close && t.name == "c") break;
      if (t.kind == Kind::Open && t.name == "v") {
        v = elementText(s, t);
      } else if (t.kind == Kind::Open && t.name == "is") {
        inIs = !t.selfClosing;
      } else if (t.kind == Kind::Close && t.name == "is") {
        inIs = false;
      } else if (t.kind == Kind::Open && t.name == "t" && inIs) {
        const std::string text = elementText(s, t);
        if (!inline_) inline_ = text;  // the first text of the inline string
      }
    }
    Cell cell;
    cell.col = col;
    cell.isText = true;
    if (type == "inlineStr") {
      if (!inline_) return;
      cell.text = addText(trimmed(*inline_));
    } else if (!v) {
      return;
    } else if (type == "s") {
      const long long i = digitsValue(trimJs(*v));
      if (i < 0 || static_cast<std::size_t>(i) >= shared_) return;
      cell.text = static_cast<std::uint32_t>(i);
    } else if (type == "str") {
      cell.text = addText(trimmed(*v));
    } else if (type == "b") {
      cell.text = boolText(trimJs(*v) == "1");
    } else {
      std::string text = trimmed(*v);
      if (const auto n = decimalNumber(text)) {
        cell.isText = false;
        cell.number = *n;
      } else {
        cell.text = addText(std::move(text));  // error values such as #N/A stay texts
      }
    }
    cells.push_back(cell);
  }

  void readRows(const std::vector<std::uint8_t>& part, SheetRead& sheet) {
    xml::Scanner s(asText(part));
    int nextRow = 0;
    for (Token t = s.next(); t.kind != Kind::End; t = s.next()) {
      if (t.kind != Kind::Open || t.name != "row") continue;
      int index = nextRow;
      if (const xml::Attr* r = t.attr("r")) {
        const std::string ref = xml::decode(r->raw);
        const long long n = digitsValue(ref);
        if (n < 1 || n > kMaxRows) throw Error("E_XLSX", "xlsx: row out of range (" + ref + ")");
        index = static_cast<int>(n - 1);
      } else if (index >= kMaxRows) {
        throw Error("E_XLSX", "xlsx: row out of range (" + std::to_string(index + 1) + ")");
      }
      nextRow = index + 1;
      if (t.selfClosing) continue;
      std::vector<Cell> cells;
      bool content = false;
      int nextCol = 0;
      for (Token c = s.next(); c.kind != Kind::End; c = s.next()) {
        if (c.kind == Kind::Close && c.name == "row") break;
        if (c.kind == Kind::Open && c.name == "c") {
          content = true;
          readCell(s, c, nextCol, cells);
        }
      }
      if (!content) continue;
      if (sheet.rows.size() <= static_cast<std::size_t>(index)) sheet.rows.resize(index + 1);
      std::vector<Cell>& row = sheet.rows[index];
      row.insert(row.end(), cells.begin(), cells.end());
      // Column order; of two cells in one column the later one counts.
      std::stable_sort(row.begin(), row.end(), [](const Cell& a, const Cell& b) { return a.col < b.col; });
      std::vector<Cell> unique;
      for (const Cell& cell : row) {
        if (!unique.empty() && unique.back().col == cell.col)
          unique.back() = cell;
        else
          unique.push_back(cell);
      }
      row = std::move(unique);
    }
  }

  zip::Archive zip_;
  Workbook out_;
  std::size_t shared_ = 0;
  std::optional<std::uint32_t> trueText_, falseText_;
};

// The civil date of a day count from 1970-01-01 (H. Hinnant's civil_from_days).
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

}  // namespace

Workbook read(std::span<const std::uint8_t> file) { return Reader(file).run(); }

std::optional<std::string> serialToISO(double n) {
  if (!std::isfinite(n) || n < 1) return std::nullopt;
  constexpr double kDayMs = 86400000;
  // Milliseconds rounded half up, as JS Math.round does.
  const double x = (n - 25569) * kDayMs;
  double ms = std::floor(x);
  if (x - ms >= 0.5) ms += 1;
  if (ms > 8.64e15) return std::nullopt;
  long long y = 0;
  unsigned m = 0, d = 0;
  civilFromDays(static_cast<long long>(std::floor(ms / kDayMs)), y, m, d);
  if (y > 9999) return std::nullopt;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", y, m, d);
  return std::string(buf);
}

std::string columnName(int col) {
  std::string out;
  for (int n = col + 1; n > 0; n = (n - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
  return out;
}

}  // namespace bv::xlsx
