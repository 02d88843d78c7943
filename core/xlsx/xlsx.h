#pragma once
// The small part of Office Open XML spreadsheets (ECMA-376, SpreadsheetML)
// that stock and orders exchanges need: sheets of numbers and texts, dates
// as serial numbers; no formulas, number formats or pictures.
//
// Reading takes workbooks that spreadsheet programs save (deflate entries,
// shared strings) and refuses, with E_ZIP, E_INFLATE, E_XML or E_XLSX and an
// English detail, anything outside the subset or the limits (zip_read.h,
// inflate.h, scan.h, and):
//   "xlsx: no workbook"                 no xl/workbook.xml part
//   "xlsx: sheet part outside the package (T)"
//                                       a sheet's relationship target T
//                                       that leads above the package root
//   "xlsx: missing sheet part (T)"      a sheet's relationship target T
//                                       naming a part the package does
//                                       not hold
//   "xlsx: row out of range (R)"        a row number below 1, not a whole
//                                       number, or above kMaxRows
//   "xlsx: column out of range (R)"     a column after XFD, also of a cell
//                                       without a reference (R is then
//                                       the reference it would have)
//   "xlsx: missing shared string (cell R, index I)"
//                                       a shared-string cell whose index is
//                                       not a whole number, is past the
//                                       list, or has no list to point into
//   "xlsx: text too long (W)"          a cell's value or text, a shared
//                                       string, a sheet's name or id, or a
//                                       relationship's id or target, of
//                                       more than kMaxText characters
//                                       before trimming (no spreadsheet
//                                       program writes one); W is "cell R",
//                                       "shared string I" (from 0), "sheet
//                                       name", "sheet id", "relationship id"
//                                       or "relationship target"
// A refused read gives nothing back: there is no partial workbook.
// Texts are read as spreadsheet programs show them: a shared or inline
// string is all its runs joined, without its phonetic runs, its character
// references and _xHHHH_ escapes decoded, trimmed.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace bv::xlsx {

inline constexpr int kMaxRows = 200000;
inline constexpr int kMaxCols = 16384;  // A to XFD
// Characters (UTF-16 code units) a cell holds at most in spreadsheet programs.
inline constexpr std::size_t kMaxText = 32767;

// One non-empty cell as read.
struct Cell {
  int col = 0;              // 0-based column, A = 0
  bool isText = false;      // text (from `texts`) or number
  double number = 0;        // the value when !isText
  std::uint32_t text = 0;   // index into Workbook::texts when isText
};

// One row's cells in column order: a view into its sheet's cells.
class Row {
 public:
  Row() = default;
  Row(const Cell* first, std::size_t count) : cells_(first, count) {}
  auto begin() const { return cells_.begin(); }
  auto end() const { return cells_.end(); }
  std::size_t size() const { return cells_.size(); }
  bool empty() const { return cells_.empty(); }
  const Cell& operator[](std::size_t i) const { return cells_[i]; }
  const Cell& at(std::size_t i) const;  // std::out_of_range past the end
  const Cell& front() const { return cells_.front(); }
  const Cell& back() const { return cells_.back(); }

 private:
  std::span<const Cell> cells_;
};

// The rows of a sheet: every cell in one list and each row's place in it,
// so a sheet of many rows takes no room of its own per row. Copies share
// the cells until one of them is changed, so sheets that name the same part
// hold its rows once.
class Rows {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Row;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Row;
    iterator() = default;
    iterator(const Rows* rows, std::size_t i) : rows_(rows), i_(i) {}
    Row operator*() const { return (*rows_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++i_;
      return old;
    }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const Rows* rows_ = nullptr;
    std::size_t i_ = 0;
  };

  std::size_t size() const { return store().spans.size(); }
  bool empty() const { return store().spans.empty(); }
  Row operator[](std::size_t i) const {
    const Store& s = store();
    return {s.cells.data() + s.spans[i].at, s.spans[i].count};
  }
  Row at(std::size_t i) const;  // std::out_of_range past the end
  Row back() const { return (*this)[size() - 1]; }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

  // Room for this many rows and cells.
  void reserve(std::size_t rows, std::size_t cells) {
    Store& s = own();
    s.spans.reserve(rows);
    s.cells.reserve(cells);
  }
  // Cells read for row `index` (rows before it that were not read stay
  // empty): in column order; of two cells in one column the later one
  // counts, also against cells the row already holds (a row may be given
  // more than once).
  void place(std::size_t index, std::span<const Cell> cells);

 private:
  struct Span {
    std::uint32_t at = 0, count = 0;
  };
  struct Store {
    std::vector<Cell> cells;
    std::vector<Span> spans;
    std::size_t live = 0;  // cells of the rows; the others are left from rows given again
  };
  const Store& store() const;
  Store& own();  // the store, this copy's alone, to change
  void compact();
  std::shared_ptr<Store> s_;
};

struct SheetRead {
  std::string name;
  // Rows from the first; each row's cells in column order, empty cells left
  // out. Rows missing between rows read are empty.
  Rows rows;
  // The earlier sheet that names the same part, whose rows these are.
  std::optional<std::size_t> sameAs;
};

// Texts are held once and cells refer to them, so a text shared by many
// cells costs its bytes once, also on the way to the page.
struct Workbook {
  std::vector<std::string> texts;
  std::vector<SheetRead> sheets;  // in workbook order
  // Date serials count from 1904-01-01 (older Mac spreadsheets,
  // <workbookPr date1904="1"/>), not from 1900-01-01 as serialToISO reads them.
  bool date1904 = false;
};

Workbook read(std::span<const std::uint8_t> file);

// The same read a slice at a time, so a caller can let other work run
// between slices: the same workbook, or the same refusal at the same point.
// The file's bytes must outlive it.
class Reading {
 public:
  // Reads the container's directory (refusals of `read` about it come here).
  explicit Reading(std::span<const std::uint8_t> file);
  ~Reading();
  Reading(Reading&&) noexcept;
  Reading& operator=(Reading&&) noexcept;

  // Inflates or scans about `work` bytes more; true when all is read.
  bool step(std::size_t work);
  // How far the read is, from 0 to 1.
  double progress() const;
  // The workbook, whole once step answered true.
  const Workbook& workbook() const;
  Workbook take();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// A cell to write: empty, a number, or a text (an empty text is not written).
using CellIn = std::variant<std::monostate, double, std::string>;

struct SheetIn {
  std::string name;                       // written as given, escaped; a control character as a space
  std::vector<std::vector<CellIn>> rows;  // the header row is row headRow
  std::vector<double> widths;             // column widths in character units
  bool rtl = false;                       // the sheet reads right to left
  bool wrapHead = false;                  // header bold and wrapped, not just bold
  std::size_t headRow = 0;                // index of the header row: 0, or below title rows
};

// The bytes of an .xlsx file: stored ZIP entries in a fixed order,
// inline strings, three cell styles (plain, bold, bold wrapped). Every text
// reads back as given: a character XML cannot carry is written _xHHHH_.
std::vector<std::uint8_t> write(std::span<const SheetIn> sheets);

// The day of a spreadsheet date serial number (1 is 1900-01-01) as
// "YYYY-MM-DD": the UTC day n - 25569 days after 1970-01-01, the time
// rounded to the millisecond; nothing for n below 1, not finite, or past
// year 9999.
std::optional<std::string> serialToISO(double n);

// Column letters of a 0-based column: A..Z, AA, AB, ... (bijective base 26).
std::string columnName(int col);

}  // namespace bv::xlsx
