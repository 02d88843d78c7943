// A sheet part's rows (ECMA-376 Part 1, SpreadsheetML):
//   <row r=…><c r=… t=…><v>…</v><is><t>…</t></is></c></row>
// (an inline string <is> read as a shared one: all its runs joined, its
// phonetic runs left out). Every row and cell tag comes through the
// scanner's tokens, so every rule of XML and of the reader holds alike for
// a workbook read whole or a slice at a time; a cell's content written the
// common way is taken in one go (Scanner::plainElement).
#include <algorithm>

#include "base/error.h"
#include "xlsx/read_parts.h"
#include "xlsx/read_values.h"
#include "xlsx/xstring.h"

namespace bv::xlsx::detail {

using xml::Kind;
using xml::Token;

void SheetRows::start() {
  in_ = In::Sheet;
  nextRow_ = 0;
  reserved_ = false;
}

bool SheetRows::read(xml::Scanner& s, std::size_t& work, std::size_t partSize, SheetRead& out) {
  s.allow(work);
  const std::size_t from = s.reached();
  for (;;) {
    if (s.reached() - from >= work) {
      work = 0;
      return false;
    }
    if (in_ == In::Sheet) {
      s.next(tok_);
      if (tok_.kind == Kind::End) break;
      if (tok_.kind != Kind::Open) continue;
      if (isWord(tok_.name, "row")) beginRow(out, tok_, partSize);
      else if (isWord(tok_.name, "dimension")) reserveRows(out, tok_, partSize);
    } else if (in_ == In::Row) {
      s.next(cell_);
      if (cell_.kind == Kind::End || (cell_.kind == Kind::Close && isWord(cell_.name, "row"))) endRow(out);
      if (cell_.kind == Kind::End) break;
      if (cell_.kind == Kind::Open && isWord(cell_.name, "c")) beginCell(s);
    } else {
      s.next(tok_);
      if (tok_.kind == Kind::End) {
        endCell();
        endRow(out);
        break;
      }
      cellToken(tok_);
    }
  }
  work -= std::min(work, s.reached() - from);
  return true;
}

// A row opened: its index from its `r`, else the one after the last.
void SheetRows::beginRow(SheetRead& out, const Token& row, std::size_t partSize) {
  // Without a dimension, room for as many cells as the part's bytes can
  // hold, taken once: grown by doubling, the cells of a wide sheet were
  // copied again and again, each time into memory never touched before.
  if (!reserved_) {
    reserved_ = true;
    out.rows.reserve(std::min<std::size_t>(kMaxRows, partSize / 8), partSize / 15);
  }
  int index = nextRow_;
  if (const xml::Attr* r = row.attr("r")) {
    const std::string_view ref = shortOf(r->raw, refScratch_);
    const long long n = digitsValue(ref);
    if (n < 1 || n > kMaxRows) throw Error("E_XLSX", "xlsx: row out of range (" + shown(ref) + ")");
    index = static_cast<int>(n - 1);
  } else if (index >= kMaxRows) {
    throw Error("E_XLSX", "xlsx: row out of range (" + std::to_string(index + 1) + ")");
  }
  nextRow_ = index + 1;
  if (row.selfClosing) return;
  cells_.clear();
  content_ = false;
  nextCol_ = 0;
  row_ = index;
  in_ = In::Row;
}

// The row's cells into its place (see Rows::place).
void SheetRows::endRow(SheetRead& out) {
  if (content_) out.rows.place(static_cast<std::size_t>(row_), cells_);
  in_ = In::Sheet;
}

// The cell opened by `cell_` in the row being read: read at once when its
// content is written the common way, else token by token from here.
void SheetRows::beginCell(xml::Scanner& s) {
  content_ = true;  // a row of empty cells still counts as a row
  const xml::Attr* r = cell_.attr("r");
  hasRef_ = r != nullptr;
  ref_ = r ? shortOf(r->raw, refScratch_) : std::string_view();
  col_ = cellColumn(hasRef_, ref_, nextCol_, row_);
  nextCol_ = col_ + 1;
  if (cell_.selfClosing) return;
  const xml::Attr* t = cell_.attr("t");
  type_ = t ? shortOf(t->raw, typeScratch_) : std::string_view();
  std::string_view plain;
  if (s.plainElement("<v>", "</v></c>", plain)) {
    finishCell(plain, true, {}, false);
  } else if (s.plainElement("<is><t xml:space=\"preserve\">", "</t></is></c>", plain) ||
             s.plainElement("<is><t>", "</t></is></c>", plain)) {
    finishCell({}, false, unescaped(plain, inline_), true);
  } else {
    hasV_ = hasInline_ = inIs_ = false;
    phonetic_ = 0;
    in_ = In::Cell;
  }
}

// One token of the cell being read: its value, its inline string (all
// its texts joined, as a shared string's, phonetic runs left out).
void SheetRows::cellToken(const Token& t) {
  if (in_ == In::Value) {
    if (t.kind == Kind::Text) xml::appendText(value_, t);
    if (value_.size() > kMaxTextBytes) tooLong(cellName());
    if (t.kind == Kind::Close && t.name == "v") in_ = In::Cell;
  } else if (in_ == In::Text) {
    if (t.kind == Kind::Text) xml::appendText(inline_, t);
    if (inline_.size() > kMaxTextBytes) tooLong(cellName());
    if (t.kind == Kind::Close && t.name == "t") {
      unescapeFrom(inline_, textFrom_, escapes_);
      in_ = In::Cell;
    }
  } else if (t.kind == Kind::Close && t.name == "c") {
    endCell();
  } else if (t.kind == Kind::Open && t.name == "v") {
    value_.clear();
    hasV_ = true;
    if (!t.selfClosing) in_ = In::Value;
  } else if (t.kind == Kind::Open && t.name == "is") {
    inIs_ = !t.selfClosing;
    phonetic_ = 0;
  } else if (t.kind == Kind::Close && t.name == "is") {
    inIs_ = false;
  } else if (phoneticRun(t, inIs_, phonetic_)) {
  } else if (t.kind == Kind::Open && t.name == "t" && inIs_ && phonetic_ == 0) {
    if (!hasInline_) inline_.clear();
    hasInline_ = true;
    textFrom_ = inline_.size();
    if (!t.selfClosing) in_ = In::Text;
  }
}

// The cell read token by token ends (also at the end of the part).
void SheetRows::endCell() {
  if (in_ == In::Text) unescapeFrom(inline_, textFrom_, escapes_);
  in_ = In::Row;
  finishCell(value_, hasV_, inline_, hasInline_);
}

// A cell named in a message: its reference, or the one it would have.
std::string SheetRows::cellName() const {
  return "cell " + (hasRef_ ? shown(ref_) : columnName(col_) + std::to_string(row_ + 1));
}

// The cell's value by its type, into the row.
void SheetRows::finishCell(std::string_view value, bool hasV, std::string_view inlineText, bool hasInline) {
  Cell cell;
  cell.col = col_;
  cell.isText = true;
  const bool inlineString = isWord(type_, "inlineStr");
  if (inlineString ? hasInline && overLength(inlineText) : hasV && overLength(value)) [[unlikely]]
    tooLong(cellName());
  if (inlineString) {
    if (!hasInline) return;
    cell.text = addText(trimmedView(inlineText));
  } else if (!hasV) {
    return;
  } else if (isWord(type_, "s")) {
    // A cell that points at no text is refused, not read as empty: an
    // import would otherwise take a blank for what the sheet holds.
    // Digits alone need no trimming.
    long long i = digitsValue(value);
    const std::string_view index = i >= 0 ? value : trimmedView(value);
    if (i < 0) i = digitsValue(index);
    if (i < 0 || static_cast<std::size_t>(i) >= shared_)
      throw Error("E_XLSX", "xlsx: missing shared string (" + cellName() + ", index " + shown(index) + ")");
    cell.text = static_cast<std::uint32_t>(i);
  } else if (isWord(type_, "str")) {
    cell.text = addText(trimmedView(value));
  } else if (isWord(type_, "b")) {
    cell.text = boolText(trimmedView(value) == "1");
  } else if (const auto plain = decimalNumber(value)) {
    // A number as written holds no space to trim.
    cell.isText = false;
    cell.number = *plain;
  } else {
    const std::string_view text = trimmedView(value);
    if (const auto n = decimalNumber(text)) {
      cell.isText = false;
      cell.number = *n;
    } else {
      cell.text = addText(text);  // error values such as #N/A stay texts
    }
  }
  cells_.push_back(cell);
}

std::uint32_t SheetRows::addText(std::string_view text) {
  texts_.emplace_back(text);
  return static_cast<std::uint32_t>(texts_.size() - 1);
}

std::uint32_t SheetRows::boolText(bool yes) {
  std::optional<std::uint32_t>& slot = yes ? trueText_ : falseText_;
  if (!slot) slot = addText(yes ? "true" : "false");
  return *slot;
}

// Room for the rows and cells the sheet's dimension ("A1:B200") declares,
// as far as the limits and the part's bytes can hold them (a cell with a
// value takes at least 15 bytes: <c><v>1</v></c>).
void SheetRows::reserveRows(SheetRead& out, const Token& dim, std::size_t partSize) {
  const xml::Attr* ref = dim.attr("ref");
  if (!ref || !out.rows.empty() || ref->raw.size() > kShortBytes) return;
  const std::string_view r = ref->raw;
  const std::size_t colon = r.find(':');
  if (colon == std::string_view::npos) return;
  std::size_t k = r.size();
  while (k > colon + 1 && r[k - 1] >= '0' && r[k - 1] <= '9') --k;
  const long long n = digitsValue(r.substr(k));
  if (n <= 0) return;
  const int first = columnOf(r.substr(0, colon), 0, true), last = columnOf(r.substr(colon + 1, k - colon - 1), 0, true);
  const std::size_t rows = std::min<std::size_t>({static_cast<std::size_t>(n), kMaxRows, partSize / 8});
  const std::size_t cols = last >= first ? static_cast<std::size_t>(last - first + 1) : 1;
  out.rows.reserve(rows, std::min(rows * cols, partSize / 15));
  reserved_ = true;
}

}  // namespace bv::xlsx::detail
