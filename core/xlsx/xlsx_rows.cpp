// The flat row store of a sheet as read.
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "xlsx/xlsx.h"

namespace bv::xlsx {

const Cell& Row::at(std::size_t i) const {
  if (i >= cells_.size()) throw std::out_of_range("xlsx: no such cell");
  return cells_[i];
}

Row Rows::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("xlsx: no such row");
  return (*this)[i];
}

const Rows::Store& Rows::store() const {
  static const Store kNone;
  return s_ ? *s_ : kNone;
}

Rows::Store& Rows::own() {
  if (!s_) s_ = std::make_shared<Store>();
  else if (s_.use_count() > 1) s_ = std::make_shared<Store>(*s_);
  return *s_;
}

void Rows::place(std::size_t index, std::span<const Cell> cells) {
  Store& s = own();
  if (s.spans.size() <= index) s.spans.resize(index + 1);
  Span& row = s.spans[index];
  bool ordered = row.count == 0;
  for (std::size_t k = 1; ordered && k < cells.size(); ++k) ordered = cells[k - 1].col < cells[k].col;
  if (ordered) {
    // The common case: a new row, its cells in order, added at the end.
    row.at = static_cast<std::uint32_t>(s.cells.size());
    row.count = static_cast<std::uint32_t>(cells.size());
    s.cells.insert(s.cells.end(), cells.begin(), cells.end());
    s.live += cells.size();
    return;
  }
  std::vector<Cell> merged(s.cells.begin() + row.at, s.cells.begin() + row.at + row.count);
  merged.insert(merged.end(), cells.begin(), cells.end());
  std::stable_sort(merged.begin(), merged.end(), [](const Cell& a, const Cell& b) { return a.col < b.col; });
  std::vector<Cell> unique;
  for (const Cell& cell : merged) {
    if (!unique.empty() && unique.back().col == cell.col)
      unique.back() = cell;
    else
      unique.push_back(cell);
  }
  s.live -= row.count;
  // The last row written is written again in its place; any other's old
  // cells are left behind until they are as many as the live ones.
  if (row.at + row.count == s.cells.size()) s.cells.resize(row.at);
  row.at = static_cast<std::uint32_t>(s.cells.size());
  row.count = static_cast<std::uint32_t>(unique.size());
  s.cells.insert(s.cells.end(), unique.begin(), unique.end());
  s.live += unique.size();
  if (s.cells.size() > 2 * s.live + 4096) compact();
}

void Rows::compact() {
  Store& s = own();
  std::vector<Cell> kept;
  kept.reserve(s.live);
  for (Span& row : s.spans) {
    const auto from = s.cells.begin() + row.at;
    row.at = static_cast<std::uint32_t>(kept.size());
    kept.insert(kept.end(), from, from + row.count);
  }
  s.cells = std::move(kept);
}

}  // namespace bv::xlsx
