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
//   "xlsx: row out of range (R)"        a row number below 1, not a whole
//                                       number, or above kMaxRows
//   "xlsx: column out of range (R)"     a column after XFD
//   "xlsx: missing shared string (cell R, index I)"
//                                       a shared-string cell whose index is
//                                       not a whole number, is past the
//                                       list, or has no list to point into
// A refused read gives nothing back: there is no partial workbook.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace bv::xlsx {

inline constexpr int kMaxRows = 200000;
inline constexpr int kMaxCols = 16384;  // A to XFD

// One non-empty cell as read.
struct Cell {
  int col = 0;              // 0-based column, A = 0
  bool isText = false;      // text (from `texts`) or number
  double number = 0;        // the value when !isText
  std::uint32_t text = 0;   // index into Workbook::texts when isText
};

struct SheetRead {
  std::string name;
  // Rows from the first; each row's cells in column order, empty cells left
  // out. Rows missing between rows read are empty.
  std::vector<std::vector<Cell>> rows;
};

// Texts are held once and cells refer to them, so a text shared by many
// cells costs its bytes once, also on the way to the page.
struct Workbook {
  std::vector<std::string> texts;
  std::vector<SheetRead> sheets;  // in workbook order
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
  std::string name;                       // written as given, escaped
  std::vector<std::vector<CellIn>> rows;  // the header row is row headRow
  std::vector<double> widths;             // column widths in character units
  bool rtl = false;                       // the sheet reads right to left
  bool wrapHead = false;                  // header bold and wrapped, not just bold
  std::size_t headRow = 0;                // index of the header row: 0, or below title rows
};

// The bytes of an .xlsx file: stored ZIP entries in a fixed order,
// inline strings, three cell styles (plain, bold, bold wrapped).
std::vector<std::uint8_t> write(std::span<const SheetIn> sheets);

// The day of a spreadsheet date serial number (1 is 1900-01-01) as
// "YYYY-MM-DD": the UTC day n - 25569 days after 1970-01-01, the time
// rounded to the millisecond; nothing for n below 1, not finite, or past
// year 9999.
std::optional<std::string> serialToISO(double n);

// Column letters of a 0-based column: A..Z, AA, AB, ... (bijective base 26).
std::string columnName(int col);

}  // namespace bv::xlsx
