#pragma once
// The readers of a workbook's parts, each a slice at a time: every `read`
// goes on where the last left off, scans about `work` bytes more of its
// part (spent from `work`), and answers true once the part is read.
// read_package.cpp reads the package and hands them their parts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/xlsx.h"
#include "xml/scan.h"

namespace bv::xlsx::detail {

// The shared-string list (xl/sharedStrings.xml) into `texts`.
class SharedStrings {
 public:
  bool read(xml::Scanner& s, std::size_t& work, std::size_t partSize, std::vector<std::string>& texts);

 private:
  void add(std::vector<std::string>& texts, std::string_view text);
  // Where the scan stands between tokens: in an item, in a phonetic run, in
  // a text.
  bool inItem_ = false, inText_ = false;
  int phonetic_ = 0;
  std::size_t textFrom_ = 0;  // where the text being read starts in `item_`
  xml::Token tok_;
  std::string item_, scratch_;
};

// A sheet part's rows and cells into a sheet; the texts of its cells go on
// the workbook's list after its `shared` strings.
class SheetRows {
 public:
  SheetRows(std::vector<std::string>& texts, std::size_t shared) : texts_(texts), shared_(shared) {}
  // A sheet part from its start.
  void start();
  bool read(xml::Scanner& s, std::size_t& work, std::size_t partSize, SheetRead& out);

 private:
  // Where the scan of a sheet part stands between tokens.
  enum class In {
    Sheet,  // between rows
    Row,    // in a row, between cells
    Cell,   // in a cell read token by token
    Value,  // in its <v>
    Text,   // in a <t> of its inline string
  };
  void beginRow(SheetRead& out, const xml::Token& row, std::size_t partSize);
  void endRow(SheetRead& out);
  void beginCell(xml::Scanner& s);
  void cellToken(const xml::Token& t);
  void endCell();
  void finishCell(std::string_view value, bool hasV, std::string_view inlineText, bool hasInline);
  std::string cellName() const;
  std::uint32_t addText(std::string_view text);
  std::uint32_t boolText(bool yes);
  void reserveRows(SheetRead& out, const xml::Token& dim, std::size_t partSize);

  std::vector<std::string>& texts_;
  std::size_t shared_;
  std::optional<std::uint32_t> trueText_, falseText_;
  In in_ = In::Sheet;
  int nextRow_ = 0;
  bool reserved_ = false;  // room for the part's cells taken
  // The row being read: its index, its next free column, whether it has a
  // cell, its cells.
  int row_ = 0, nextCol_ = 0;
  bool content_ = false;
  std::vector<Cell> cells_;
  // The cell being read (opened by `cell_`): its column, its reference and
  // type as read, and what it holds so far.
  xml::Token tok_, cell_;
  int col_ = 0;
  std::string_view ref_, type_;
  bool hasRef_ = false, hasV_ = false, hasInline_ = false, inIs_ = false;
  int phonetic_ = 0;
  std::size_t textFrom_ = 0;
  std::string value_, inline_, refScratch_, typeScratch_, escapes_;
};

}  // namespace bv::xlsx::detail
