// Workbook reading (ECMA-376 Part 1, SpreadsheetML). Parts used:
//   xl/workbook.xml             <workbookPr date1904=…/>
//                               <sheets><sheet name=… r:id=…/></sheets>
//   xl/_rels/workbook.xml.rels  <Relationship Id=… Target=…/>
//   xl/sharedStrings.xml        <si> items, each the join of its <t> texts
//                               (runs <r> joined; phonetic runs <rPh>, a
//                               reading aid, left out)
//   the sheet parts             <row r=…><c r=… t=…><v>…</v><is><t>…</t></is></c>
//                               (an inline string <is> as a shared one)
// Texts of <t> elements have their _xHHHH_ escapes decoded (xstring.h).
// Everything else in the package is left unread, and unopened.
//
// The read goes part by part (shared strings, then each sheet), each part
// inflated and then scanned a slice at a time, so `Reading` can stop after
// any slice and go on where it stopped.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/error.h"
#include "base/js_read.h"
#include "xlsx/xlsx.h"
#include "xlsx/xstring.h"
#include "xml/scan.h"
#include "zip/zip_read.h"

namespace bv::xlsx {
namespace {

using xml::Kind;
using xml::Token;

// A raw attribute value or text as read: as it stands when it holds no
// entity, else decoded into `scratch`.
std::string_view textOf(std::string_view raw, std::string& scratch) {
  if (raw.find('&') == std::string_view::npos) return raw;
  scratch = xml::decode(raw);
  return scratch;
}

// The raw bytes worth reading of a value that is short when sound (a cell's
// or row's reference, a flag): a character takes at most 12 bytes (a
// character reference), so past these the value reads as out of range, or
// as no flag, whatever follows, and a hostile one costs no more.
constexpr std::size_t kShortBytes = 256;
std::string_view shortOf(std::string_view raw, std::string& scratch) { return textOf(raw.substr(0, kShortBytes), scratch); }

// A value of the file as a message shows it: at most 64 bytes, then "…",
// so that no message carries megabytes of a hostile file.
std::string shown(std::string_view v) {
  constexpr std::size_t kMost = 64;
  if (v.size() <= kMost) return std::string(v);
  std::size_t cut = kMost;
  while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  return std::string(v.substr(0, cut)) + "\u2026";
}


// Decodes the escapes of the text `out` holds from `from` on, the text of
// a <t> element, as a spreadsheet program shows it (`scratch` is room for
// the work).
void unescapeFrom(std::string& out, std::size_t from, std::string& scratch) {
  if (!mayHoldEscape(std::string_view(out).substr(from))) return;
  scratch.assign(out, from);
  out.resize(from);
  appendUnescaped(out, scratch);
}

// Text as read before trimming: refused past kMaxText characters. A
// character takes at most seven bytes (an _xHHHH_ escape), so a text being
// gathered is refused as soon as its bytes show it too long.
constexpr std::size_t kMaxTextBytes = 7 * kMaxText;
bool overLength(std::string_view text) { return text.size() > kMaxText && utf16Length(text) > kMaxText; }
[[noreturn, gnu::cold]] void tooLong(const std::string& where) {
  throw Error("E_XLSX", "xlsx: text too long (" + where + ")");
}

// An attribute's text (a sheet's name, a relationship's id or target),
// refused past kMaxText characters as a cell's text is, before a hostile
// one costs its decoding; `what` names it in the message.
std::string attrText(const Token& t, std::string_view local, const char* what) {
  const xml::Attr* a = t.attr(local);
  if (!a) return {};
  constexpr std::size_t kMostBytes = 12 * kMaxText;  // a character reference is at most 12 bytes
  if (a->raw.size() > kMostBytes) tooLong(what);
  std::string text = xml::decode(a->raw);
  if (overLength(text)) tooLong(what);
  return text;
}

// Counts the phonetic runs (<rPh>, a reading aid, left out of the text)
// open around the position `inside` a string item; true when `t` opened or
// closed one.
bool phoneticRun(const Token& t, bool inside, int& open) {
  if (!inside || (t.kind != Kind::Open && t.kind != Kind::Close) || t.name != "rPh") return false;
  if (t.kind == Kind::Close) open -= open > 0;
  else open += !t.selfClosing;
  return true;
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// JS `trim`; plain ASCII the short way.
std::string_view trimmedView(std::string_view s) {
  // Ends that are ASCII and no space: nothing to trim, whatever lies between.
  const auto isPlainEnd = [](char c) { return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x80; };
  if (!s.empty() && isPlainEnd(s.front()) && isPlainEnd(s.back())) return s;
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return trimJs(s);
  std::size_t a = 0, b = s.size();
  while (a < b && isAsciiSpace(s[a])) ++a;
  while (b > a && isAsciiSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Whether `s` is exactly the word `w`, compared byte by byte (short
// constant words unroll; a call to memcmp would cost more).
template <std::size_t N>
bool isWord(std::string_view s, const char (&w)[N]) {
  if (s.size() != N - 1) return false;
  for (std::size_t k = 0; k + 1 < N; ++k)
    if (s[k] != w[k]) return false;
  return true;
}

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

// Powers of ten that doubles hold exactly.
constexpr double kExact10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A decimal number as a spreadsheet stores it: sign, digits, fraction,
// exponent. Hexadecimal, "Infinity" and blanks are not numbers here.
std::optional<double> decimalNumber(std::string_view s) {
  std::size_t i = 0;
  const bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0, fraction = 0;
  std::uint64_t mantissa = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') mantissa = mantissa * 10 + (s[i++] - '0'), ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') mantissa = mantissa * 10 + (s[i++] - '0'), ++digits, ++fraction;
  }
  if (digits == 0) return std::nullopt;
  bool exponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t e = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == e) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // At most 15 digits and no exponent: the digits and the power of ten are
  // both exact, so one division rounds correctly, as strtod does.
  if (!exponent && digits <= 15) {
    const double v = static_cast<double>(mantissa) / kExact10[fraction];
    return negative ? -v : v;
  }
  char buf[64];
  std::string big;
  const char* text = buf;
  if (s.size() < sizeof buf) {
    std::memcpy(buf, s.data(), s.size());
    buf[s.size()] = '\0';
  } else {
    big.assign(s);
    text = big.c_str();
  }
  const double v = std::strtod(text, nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// The cell's column from the letters of its reference, or `next`; a
// column past XFD is refused, or with `quiet` read as `next`.
int columnOf(std::string_view ref, int next, bool quiet = false) {
  long long col = 0;
  std::size_t i = 0;
  for (; i < ref.size(); ++i) {
    const char c = ref[i];
    const int letter = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' : -1;
    if (letter < 0) break;
    col = col * 26 + letter + 1;
    if (col > kMaxCols) break;  // the letters that follow change nothing
  }
  if (i == 0) return next;
  if (col > kMaxCols) {
    if (quiet) return next;
    throw Error("E_XLSX", "xlsx: column out of range (" + shown(ref) + ")");
  }
  return static_cast<int>(col - 1);
}

// The column of a cell of row `row` (0-based): from its reference when it
// has one, else the next free one; past XFD either way is refused, naming
// the reference, or for a cell without one the reference it would have.
[[noreturn, gnu::cold, gnu::noinline]] void columnOutOfRange(bool hasRef, std::string_view ref, int col, int row) {
  const std::string name = hasRef ? shown(ref) : columnName(col) + std::to_string(row + 1);
  throw Error("E_XLSX", "xlsx: column out of range (" + name + ")");
}
int cellColumn(bool hasRef, std::string_view ref, int next, int row) {
  const int col = hasRef ? columnOf(ref, next) : next;
  if (col >= kMaxCols) columnOutOfRange(hasRef, ref, col, row);
  return col;
}

// The part a sheet's relationship points at, as a package path: a target
// with a leading slash is from the package root, one that starts with xl/
// too (as some writers give it), any other from the workbook's folder xl/;
// "." and ".." segments are folded. A target that leaves the package is
// refused: read as a missing part it would give an empty sheet.
std::string partOf(const std::string& target) {
  std::string_view rest = target;
  std::vector<std::string_view> segments;
  if (rest.starts_with("/")) rest.remove_prefix(1);
  else if (!rest.starts_with("xl/")) segments.push_back("xl");
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view seg = rest.substr(0, slash);
    if (seg == "..") {
      if (segments.empty()) throw Error("E_XLSX", "xlsx: sheet part outside the package (" + shown(target) + ")");
      segments.pop_back();
    } else if (seg != ".") {
      segments.push_back(seg);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string part;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) part += '/';
    part += segments[i];
  }
  return part;
}

// One part to read: inflated a slice at a time, then scanned a slice at a
// time.
struct Part {
  const zip::Entry* entry = nullptr;  // null: nothing to read
  std::optional<zip::Archive::Extraction> extraction;
  std::vector<std::uint8_t> bytes;  // an inflated part's bytes; a stored one is read in the file
  std::size_t size = 0;             // the part's bytes
  std::optional<xml::Scanner> scanner;

  // Inflates up to `work` bytes; true when the bytes are all there.
  bool inflate(zip::Archive& zip, std::size_t& work) {
    if (scanner) return true;
    if (!extraction) extraction.emplace(zip.begin(*entry));
    const bool done = extraction->step(work);
    work = extraction->spent() >= work ? 0 : work - extraction->spent();
    if (!done) return false;
    const auto doc = extraction->take(bytes);
    extraction.reset();
    size = doc.size();
    scanner.emplace(std::string_view(reinterpret_cast<const char*>(doc.data()), doc.size()));
    return true;
  }
  double progress() const {
    if (!entry) return 1;
    const double packed = static_cast<double>(entry->packedSize) + 1;
    if (extraction) return 0.5 * static_cast<double>(extraction->consumed()) / packed;
    if (!scanner) return 0;
    return 0.5 + 0.5 * static_cast<double>(scanner->reached()) / (static_cast<double>(size) + 1);
  }
};

}  // namespace

struct Reading::State {
  explicit State(std::span<const std::uint8_t> file) : zip(file) {}

  enum class Phase { Book, Rels, Shared, List, Sheets, Done };
  zip::Archive zip;
  Workbook out;
  Phase phase = Phase::Book;
  Part book;  // the workbook part: inflated first, its sheets listed after the shared strings
  std::map<std::string, std::string> targets;
  struct Listed {
    std::string name, part;
  };
  std::vector<Listed> listed;
  // The sheet that read each part: a part named by more sheets is read once.
  std::map<std::string, std::size_t> readBy;
  std::size_t sheet = 0;  // the sheet being read
  Part part;
  double total = 1, doneWeight = 0, seen = 0;
  std::size_t shared = 0;
  std::optional<std::uint32_t> trueText, falseText;
  // Scratch reused from cell to cell.
  Token tok;
  std::string item, value, inlineText, scratch, typeScratch, escapes;
  // The cell's value and inline text: in the document when written plainly,
  // else in `value` and `inlineText`.
  std::string_view valueView, inlineView;
  std::vector<Cell> cells;
  int nextRow = 0;

  void open() {
    book.entry = zip.find("xl/workbook.xml");
    if (!book.entry) throw Error("E_XLSX", "xlsx: no workbook");
    // Until the sheets are listed, every entry may be one to read.
    total = 0;
    for (const zip::Entry& e : zip.entries()) total += weightOf(&e);
  }

  static double weightOf(const zip::Entry* e) { return e ? static_cast<double>(e->packedSize) + 1 : 0; }

  // Every phase goes on where the last step left it, so no step holds more
  // than its `work` however large or however packed a part is.
  bool step(std::size_t work) {
    while (work > 0) {
      switch (phase) {
        case Phase::Book:
          if (!book.inflate(zip, work)) break;
          doneWeight += weightOf(book.entry);
          part.entry = zip.find("xl/_rels/workbook.xml.rels");
          phase = Phase::Rels;
          break;
        case Phase::Rels:
          if (part.entry && !(part.inflate(zip, work) && relationships(work))) break;
          finishPart();
          part.entry = zip.find("xl/sharedStrings.xml");
          phase = Phase::Shared;
          break;
        case Phase::Shared:
          if (part.entry && !(part.inflate(zip, work) && sharedStrings(work))) break;
          shared = out.texts.size();
          finishPart();
          phase = Phase::List;
          break;
        case Phase::List:
          if (!list(work)) break;
          phase = Phase::Sheets;
          startSheet();
          break;
        case Phase::Sheets:
          if (sheet >= listed.size()) {
            phase = Phase::Done;
            break;
          }
          if (part.entry && !(part.inflate(zip, work) && rows(work))) break;
          finishPart();
          ++sheet;
          startSheet();
          break;
        case Phase::Done: return true;
      }
      if (phase == Phase::Done) return true;
    }
    return phase == Phase::Done;
  }

  void finishPart() {
    doneWeight += weightOf(part.entry);
    part = Part{};
  }

  // Relationships until the part ends (true) or `work` bytes are scanned.
  bool relationships(std::size_t& work) {
    xml::Scanner& s = *part.scanner;
    s.allow(work);
    const std::size_t from = s.reached();
    for (s.next(tok); tok.kind != Kind::End; s.next(tok)) {
      if (tok.kind == Kind::Open && tok.name == "Relationship") targets.emplace(attrText(tok, "Id", "relationship id"), attrText(tok, "Target", "relationship target"));
      if (s.reached() - from >= work) {
        work = 0;
        return false;
      }
    }
    work -= std::min(work, s.reached() - from);
    return true;
  }

  // The workbook's sheets until its part ends (true) or `work` bytes are
  // scanned.
  bool list(std::size_t& work) {
    xml::Scanner& s = *book.scanner;
    s.allow(work);
    const std::size_t from = s.reached();
    for (s.next(tok); tok.kind != Kind::End; s.next(tok)) {
      if (tok.kind == Kind::Open && tok.name == "workbookPr") {
        const xml::Attr* a = tok.attr("date1904");
        const std::string_view system = a ? shortOf(a->raw, scratch) : std::string_view();  // an xsd:boolean
        out.date1904 = system == "1" || system == "true";
      }
      if (tok.kind == Kind::Open && tok.name == "sheet") {
        const auto it = targets.find(attrText(tok, "id", "sheet id"));
        Listed l{attrText(tok, "name", "sheet name"), it == targets.end() ? std::string() : partOf(it->second)};
        // A target the package does not hold is refused: read as empty, an
        // import would take the sheet for one without rows.
        if (!l.part.empty() && !zip.find(l.part))
          throw Error("E_XLSX", "xlsx: missing sheet part (" + shown(it->second) + ")");
        listed.push_back(std::move(l));
      }
      if (s.reached() - from >= work) {
        work = 0;
        return false;
      }
    }
    work -= std::min(work, s.reached() - from);
    book = Part{};
    // Now the parts to read are known, each once.
    std::map<std::string, bool> counted;
    double rest = 0;
    for (const Listed& l : listed)
      if (!l.part.empty() && counted.emplace(l.part, true).second) rest += weightOf(zip.find(l.part));
    total = doneWeight + rest;
    return true;
  }

  void startSheet() {
    if (sheet >= listed.size()) return;
    SheetRead s;
    s.name = listed[sheet].name;
    part.entry = nullptr;
    nextRow = 0;
    in = In::Sheet;
    const std::string& name = listed[sheet].part;
    // A sheet without a relationship comes back without rows; one whose
    // part an earlier sheet read shares that sheet's rows.
    if (!name.empty()) {
      const auto [it, first] = readBy.emplace(name, sheet);
      if (first) {
        part.entry = zip.find(name);
      } else {
        s.rows = out.sheets[it->second].rows;
        s.sameAs = it->second;
      }
    }
    out.sheets.push_back(std::move(s));
  }

  double progress() {
    if (phase == Phase::Done) return 1;
    const Part& at = phase == Phase::Book ? book : part;
    const double now = total > 0 ? (doneWeight + at.progress() * weightOf(at.entry)) / total : 0;
    seen = std::max(seen, std::min(now, 0.999));
    return seen;
  }

  // Shared-string items until the part ends (true) or `work` bytes are
  // scanned. Where the scan stands between tokens: in an item, in a
  // phonetic run, in a text.
  bool inItem = false, inItemText = false;
  int phonetic = 0;
  std::size_t textFrom = 0;  // where the text being read starts in `item` or `inlineText`
  bool sharedStrings(std::size_t& work) {
    xml::Scanner& s = *part.scanner;
    s.allow(work);
    const std::size_t from = s.reached();
    for (;;) {
      if (s.reached() - from >= work) {
        work = 0;
        return false;
      }
      if (inItemText) {
        s.next(tok);
        if (tok.kind == Kind::Text) xml::appendText(item, tok);
        if (item.size() > kMaxTextBytes) tooLong(sharedName());
        if (tok.kind == Kind::End || (tok.kind == Kind::Close && tok.name == "t")) {
          unescapeFrom(item, textFrom, escapes);  // rich text runs are joined
          inItemText = false;
        }
        if (tok.kind == Kind::End) break;
        continue;
      }
      std::string_view plain;
      std::size_t end = 0;
      // An item of one plain text, the most common, straight from the bytes.
      if (const std::string_view at = s.rest(); at.starts_with("<si>") && plainPart(at.substr(4), "<t>", "</t></si>", plain, end)) {
        s.skip(4 + end);
        addShared(unescaped(plain, scratch));
        inItem = false;
        continue;
      }
      s.next(tok);
      if (tok.kind == Kind::End) break;
      if (tok.kind == Kind::Open && tok.name == "sst") {
        // Room for the items the list declares, as far as its bytes can hold.
        const xml::Attr* count = tok.attr("uniqueCount");
        const long long n = count ? digitsValue(count->raw) : -1;
        if (n > 0) out.texts.reserve(std::min<std::size_t>(static_cast<std::size_t>(n), part.size / 9));
      } else if (tok.kind == Kind::Open && tok.name == "si") {
        item.clear();
        inItem = !tok.selfClosing;
        phonetic = 0;
        if (tok.selfClosing) {
          out.texts.emplace_back();
        } else if (s.plainElement("<t>", "</t></si>", plain)) {
          addShared(unescaped(plain, scratch));
          inItem = false;
        }
      } else if (phoneticRun(tok, inItem, phonetic)) {
      } else if (tok.kind == Kind::Open && tok.name == "t" && inItem && phonetic == 0) {
        textFrom = item.size();
        inItemText = !tok.selfClosing;
      } else if (tok.kind == Kind::Close && tok.name == "si" && inItem) {
        addShared(item);
        inItem = false;
      }
    }
    work -= std::min(work, s.reached() - from);
    return true;
  }

  std::string sharedName() const { return "shared string " + std::to_string(out.texts.size()); }
  void addShared(std::string_view text) {
    if (overLength(text)) tooLong(sharedName());
    out.texts.emplace_back(trimmedView(text));
  }

  std::uint32_t addText(std::string_view text) {
    out.texts.emplace_back(text);
    return static_cast<std::uint32_t>(out.texts.size() - 1);
  }

  std::uint32_t boolText(bool yes) {
    std::optional<std::uint32_t>& slot = yes ? trueText : falseText;
    if (!slot) slot = addText(yes ? "true" : "false");
    return *slot;
  }

  // The cell opened by `open` in the row being read: read at once when
  // written plainly, else token by token from here.
  void beginCell(xml::Scanner& s, const Token& open) {
    const xml::Attr* r = open.attr("r");
    const std::string_view ref = r ? shortOf(r->raw, scratch) : std::string_view();
    cellCol = cellColumn(r != nullptr, ref, nextCol, rowIndex);
    nextCol = cellCol + 1;
    if (open.selfClosing) return;
    const xml::Attr* typeAttr = open.attr("t");
    cellType = typeAttr ? textOf(typeAttr->raw, typeScratch) : std::string_view();
    std::string_view plain;
    if (s.plainElement("<v>", "</v></c>", plain)) {
      valueView = plain;
      finishCell(r, cellType, cellCol, rowIndex, true, false);
    } else if (s.plainElement("<is><t xml:space=\"preserve\">", "</t></is></c>", plain) ||
               s.plainElement("<is><t>", "</t></is></c>", plain)) {
      inlineView = unescaped(plain, inlineText);
      finishCell(r, cellType, cellCol, rowIndex, false, true);
    } else {
      hasV = hasInline = inIs = false;
      phonetic = 0;
      in = In::Cell;
    }
  }

  // One token of the cell being read: its value, its inline string (all
  // its texts joined, as a shared string's, phonetic runs left out).
  void cellToken(const Token& t) {
    if (in == In::Value) {
      if (t.kind == Kind::Text) xml::appendText(value, t);
      if (value.size() > kMaxTextBytes) tooLong(cellName(cellTok.attr("r"), cellCol, rowIndex));
      if (t.kind == Kind::Close && t.name == "v") in = In::Cell;
    } else if (in == In::Text) {
      if (t.kind == Kind::Text) xml::appendText(inlineText, t);
      if (inlineText.size() > kMaxTextBytes) tooLong(cellName(cellTok.attr("r"), cellCol, rowIndex));
      if (t.kind == Kind::Close && t.name == "t") {
        unescapeFrom(inlineText, textFrom, escapes);
        in = In::Cell;
      }
    } else if (t.kind == Kind::Close && t.name == "c") {
      endCell();
    } else if (t.kind == Kind::Open && t.name == "v") {
      value.clear();
      hasV = true;
      if (!t.selfClosing) in = In::Value;
    } else if (t.kind == Kind::Open && t.name == "is") {
      inIs = !t.selfClosing;
      phonetic = 0;
    } else if (t.kind == Kind::Close && t.name == "is") {
      inIs = false;
    } else if (phoneticRun(t, inIs, phonetic)) {
    } else if (t.kind == Kind::Open && t.name == "t" && inIs && phonetic == 0) {
      if (!hasInline) inlineText.clear();
      hasInline = true;
      textFrom = inlineText.size();
      if (!t.selfClosing) in = In::Text;
    }
  }

  // The cell read token by token ends (also at the end of the part).
  void endCell() {
    if (in == In::Text) unescapeFrom(inlineText, textFrom, escapes);
    valueView = value;
    inlineView = inlineText;
    in = In::Row;
    finishCell(cellTok.attr("r"), cellType, cellCol, rowIndex, hasV, hasInline);
  }

  // A start tag written the common way: `name` then name="value" pairs
  // without prefixes or entities, separated by spaces. Its `r` and `t` (the
  // first of each name, as Token::attr finds it) and where it ends; false
  // for any other form, left to the tokens.
  // Bytes a plain attribute name does not hold: a prefix's colon, markup,
  // quotes, spaces and control bytes.
  static constexpr std::array<bool, 256> kNotInPlainName = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c <= ' '; ++c) t[c] = true;
    for (const unsigned char c : {':', '>', '/', '"', '\''}) t[c] = true;
    return t;
  }();
  struct PlainTag {
    std::string_view r, t;
    bool hasR = false, hasT = false, selfClosing = false;
    std::size_t end = 0;
  };
  static bool plainTag(std::string_view at, std::string_view name, PlainTag& tag) {
    const char* const d = at.data();
    const std::size_t size = at.size();
    std::size_t i = name.size();
    if (size <= i) return false;
    for (std::size_t k = 0; k < i; ++k)
      if (d[k] != name[k]) return false;
    if (d[i] != ' ' && d[i] != '>' && d[i] != '/') return false;
    for (;;) {
      while (i < size && d[i] == ' ') ++i;
      if (i >= size) return false;
      if (d[i] == '>') {
        tag.end = i + 1;
        return true;
      }
      if (d[i] == '/') {
        if (i + 1 >= size || d[i + 1] != '>') return false;
        tag.end = i + 2;
        tag.selfClosing = true;
        return true;
      }
      const std::size_t an = i;
      while (i < size && d[i] != '=') {
        if (kNotInPlainName[static_cast<unsigned char>(d[i])]) return false;
        ++i;
      }
      if (i == an || size - i < 2 || d[i + 1] != '"') return false;
      const bool isR = i - an == 1 && d[an] == 'r', isT = i - an == 1 && d[an] == 't';
      i += 2;
      const std::size_t v = i;
      if (isR || isT) {
        // The values read must stand as written, with no entity to decode.
        while (i < size && d[i] != '"') {
          if (d[i] == '&') return false;
          ++i;
        }
      } else {
        while (i < size && d[i] != '"') ++i;
      }
      if (i >= size) return false;
      if (isR && !tag.hasR) tag.r = std::string_view(d + v, i - v), tag.hasR = true;
      if (isT && !tag.hasT) tag.t = std::string_view(d + v, i - v), tag.hasT = true;
      ++i;
    }
  }

  // A cell written the common way, read straight from the document: a
  // `<c` tag whose attributes are name="value" pairs without prefixes or
  // entities, self-closing or holding exactly <v>…</v> or one plain inline
  // string. The same cell the tokens would give; anything else is left
  // where it stands (false) for the tokens to read.
  bool plainCell(xml::Scanner& s, std::string_view at) {
    PlainTag tag;
    if (!plainTag(at, "<c", tag)) return false;
    const bool selfClosing = tag.selfClosing;
    const std::size_t i = tag.end;
    const std::string_view rRaw = tag.r, tRaw = tag.t;
    const bool hasR = tag.hasR;
    std::string_view content;
    int form = 0;  // 1 a value, 2 an inline string
    std::size_t end = i;
    if (!selfClosing) {
      const std::string_view body = at.substr(i);
      if (plainPart(body, "<v>", "</v></c>", content, end)) form = 1;
      else if (plainPart(body, "<is><t xml:space=\"preserve\">", "</t></is></c>", content, end) ||
               plainPart(body, "<is><t>", "</t></is></c>", content, end))
        form = 2;
      else
        return false;
      end += i;
    }
    const xml::Attr r{"r", rRaw};
    // The column as cellColumn gives it, written out: this is the hot path.
    const int col = hasR ? columnOf(rRaw, nextCol) : nextCol;
    if (col >= kMaxCols) [[unlikely]] columnOutOfRange(hasR, rRaw, col, rowIndex);
    nextCol = col + 1;
    s.skip(end);
    if (selfClosing) return true;
    if (form == 1) valueView = content;
    else inlineView = unescaped(content, inlineText);
    finishCell(hasR ? &r : nullptr, tRaw, col, rowIndex, form == 1, form == 2);
    return true;
  }

  // `open`, text without markup or entities, then `close`, at the start of
  // `doc`: the text, and where `close` ends.
  static bool plainPart(std::string_view doc, std::string_view open, std::string_view close, std::string_view& text,
                        std::size_t& end) {
    const char* const d = doc.data();
    const std::size_t size = doc.size();
    if (size < open.size() + close.size()) return false;
    for (std::size_t k = 0; k < open.size(); ++k)
      if (d[k] != open[k]) return false;
    std::size_t k = open.size();
    // Eight bytes at a time while none is '<' or '&', then byte by byte.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const auto hasZeroByte = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
    while (size - k >= 8) {
      std::uint64_t w;
      std::memcpy(&w, d + k, 8);
      if (hasZeroByte(w ^ (kOnes * '<')) || hasZeroByte(w ^ (kOnes * '&'))) break;
      k += 8;
    }
    while (k < size && d[k] != '<') {
      if (d[k] == '&') return false;
      ++k;
    }
    if (size - k < close.size()) return false;
    for (std::size_t j = 0; j < close.size(); ++j)
      if (d[k + j] != close[j]) return false;
    text = std::string_view(d + open.size(), k - open.size());
    end = k + close.size();
    return true;
  }

  // A cell named in a message: its reference, or the one it would have.
  static std::string cellName(const xml::Attr* r, int col, int row) {
    std::string scratch;
    return "cell " + (r ? shown(shortOf(r->raw, scratch)) : columnName(col) + std::to_string(row + 1));
  }

  void finishCell(const xml::Attr* r, std::string_view type, int col, int row, bool hasV, bool hasInline) {
    Cell cell;
    cell.col = col;
    cell.isText = true;
    const bool inlineString = isWord(type, "inlineStr");
    if (inlineString ? hasInline && overLength(inlineView) : hasV && overLength(valueView)) [[unlikely]]
      tooLong(cellName(r, col, row));
    if (inlineString) {
      if (!hasInline) return;
      cell.text = addText(trimmedView(inlineView));
    } else if (!hasV) {
      return;
    } else if (type.size() == 1 && type[0] == 's') {
      // A cell that points at no text is refused, not read as empty: an
      // import would otherwise take a blank for what the sheet holds.
      // Digits alone need no trimming.
      long long i = digitsValue(valueView);
      const std::string_view index = i >= 0 ? valueView : trimmedView(valueView);
      if (i < 0) i = digitsValue(index);
      if (i < 0 || static_cast<std::size_t>(i) >= shared) {
        throw Error("E_XLSX", "xlsx: missing shared string (" + cellName(r, col, row) + ", index " + shown(index) + ")");
      }
      cell.text = static_cast<std::uint32_t>(i);
    } else if (isWord(type, "str")) {
      cell.text = addText(trimmedView(valueView));
    } else if (type.size() == 1 && type[0] == 'b') {
      cell.text = boolText(trimmedView(valueView) == "1");
    } else if (const auto plain = decimalNumber(valueView)) {
      // A number as written holds no space to trim.
      cell.isText = false;
      cell.number = *plain;
    } else {
      const std::string_view text = trimmedView(valueView);
      if (const auto n = decimalNumber(text)) {
        cell.isText = false;
        cell.number = *n;
      } else {
        cell.text = addText(text);  // error values such as #N/A stay texts
      }
    }
    cells.push_back(cell);
  }

  // Where the scan of a sheet part stands between tokens.
  enum class In {
    Sheet,  // between rows
    Row,    // in a row, between cells
    Cell,   // in a cell read token by token
    Value,  // in its <v>
    Text,   // in a <t> of its inline string
  };
  In in = In::Sheet;
  // The row being read: its index, its next free column, whether it has a cell.
  int rowIndex = 0, nextCol = 0;
  bool content = false;
  // The cell read token by token (opened by `cellTok`): its column, type,
  // and what it holds so far.
  int cellCol = 0;
  std::string_view cellType;
  bool hasV = false, hasInline = false, inIs = false;
  Token cellTok;

  // Rows until the part ends (true) or `work` bytes are scanned.
  bool rows(std::size_t& work) {
    xml::Scanner& s = *part.scanner;
    SheetRead& sheetOut = out.sheets.back();
    s.allow(work);
    const std::size_t from = s.reached();
    for (;;) {
      if (s.reached() - from >= work) {
        work = 0;
        return false;
      }
      if (in == In::Sheet) {
        // A row tag written the common way straight from the bytes, any
        // other markup through the tokens.
        PlainTag plain;
        if (plainTag(s.rest(), "<row", plain)) {
          s.skip(plain.end);
          beginRow(plain.hasR ? std::optional(plain.r) : std::nullopt, plain.selfClosing);
          continue;
        }
        s.next(tok);
        if (tok.kind == Kind::End) break;
        if (tok.kind == Kind::Open && tok.name == "dimension") reserveRows(sheetOut, tok);
        if (tok.kind != Kind::Open || tok.name != "row") continue;
        std::optional<std::string_view> ref;
        if (const xml::Attr* r = tok.attr("r")) ref = shortOf(r->raw, scratch);
        beginRow(ref, tok.selfClosing);
      } else if (in == In::Row) {
        const std::string_view at = s.rest();
        if (at.size() >= 6 && at[0] == '<' && at[1] == '/' && at[2] == 'r' && at[3] == 'o' && at[4] == 'w' && at[5] == '>') {
          s.skip(6);
          endRow(sheetOut);
          continue;
        }
        if (plainCell(s, at)) {
          content = true;
          continue;
        }
        s.next(cellTok);
        if (cellTok.kind == Kind::End || (cellTok.kind == Kind::Close && cellTok.name == "row")) endRow(sheetOut);
        if (cellTok.kind == Kind::End) break;
        if (cellTok.kind == Kind::Open && cellTok.name == "c") {
          content = true;
          beginCell(s, cellTok);
        }
      } else {
        s.next(tok);
        if (tok.kind == Kind::End) {
          endCell();
          endRow(sheetOut);
          break;
        }
        cellToken(tok);
      }
    }
    work -= std::min(work, s.reached() - from);
    return true;
  }

  // A row opened, with its `r` text when it has one.
  void beginRow(std::optional<std::string_view> ref, bool selfClosing) {
    int index = nextRow;
    if (ref) {
      const long long n = digitsValue(*ref);
      if (n < 1 || n > kMaxRows) throw Error("E_XLSX", "xlsx: row out of range (" + shown(*ref) + ")");
      index = static_cast<int>(n - 1);
    } else if (index >= kMaxRows) {
      throw Error("E_XLSX", "xlsx: row out of range (" + std::to_string(index + 1) + ")");
    }
    nextRow = index + 1;
    if (selfClosing) return;
    cells.clear();
    content = false;
    nextCol = 0;
    rowIndex = index;
    in = In::Row;
  }

  void endRow(SheetRead& sheetOut) {
    if (content) place(sheetOut, rowIndex);
    in = In::Sheet;
  }

  // Room for the rows and cells the sheet's dimension ("A1:B200") declares,
  // as far as the limits and the part's bytes can hold them (a cell with a
  // value takes at least 15 bytes: <c><v>1</v></c>).
  void reserveRows(SheetRead& sheetOut, const Token& dim) {
    const xml::Attr* ref = dim.attr("ref");
    if (!ref || !sheetOut.rows.empty() || ref->raw.size() > kShortBytes) return;
    const std::string_view r = ref->raw;
    const std::size_t colon = r.find(':');
    if (colon == std::string_view::npos) return;
    std::size_t k = r.size();
    while (k > colon + 1 && r[k - 1] >= '0' && r[k - 1] <= '9') --k;
    const long long n = digitsValue(r.substr(k));
    if (n <= 0) return;
    const int first = columnOf(r.substr(0, colon), 0, true), last = columnOf(r.substr(colon + 1, k - colon - 1), 0, true);
    const std::size_t rows = std::min<std::size_t>({static_cast<std::size_t>(n), kMaxRows, part.size / 8});
    const std::size_t cols = last >= first ? static_cast<std::size_t>(last - first + 1) : 1;
    sheetOut.rows.reserve(rows, std::min(rows * cols, part.size / 15));
  }

  // The row's cells into row `index` (see Rows::place).
  void place(SheetRead& sheetOut, int index) { sheetOut.rows.place(static_cast<std::size_t>(index), cells); }
};

Reading::Reading(std::span<const std::uint8_t> file) : s_(std::make_unique<State>(file)) { s_->open(); }
Reading::~Reading() = default;
Reading::Reading(Reading&&) noexcept = default;
Reading& Reading::operator=(Reading&&) noexcept = default;

bool Reading::step(std::size_t work) { return s_->step(work == 0 ? 1 : work); }
double Reading::progress() const { return s_->progress(); }
const Workbook& Reading::workbook() const { return s_->out; }
Workbook Reading::take() { return std::move(s_->out); }

namespace {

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

Workbook read(std::span<const std::uint8_t> file) {
  Reading r(file);
  while (!r.step(SIZE_MAX)) {
  }
  return r.take();
}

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
