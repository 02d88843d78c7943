// The flat row store of a sheet as read.
#include <algorithm>
#include <stdexcept>

#include "xlsx/xlsx.h"

namespace bv::xlsx {

const Cell& Row::at(std::size_t i) const {
  if (i >= cells_.size()) throw std::out_of_range("xlsx: no such cell");
  return cells_[i];
}

Row Rows::at(std::size_t i) const {
  if (i >= spans_.size()) throw std::out_of_range("xlsx: no such row");
  return (*this)[i];
}

void Rows::place(std::size_t index, std::span<const Cell> cells) {
  if (spans_.size() <= index) spans_.resize(index + 1);
  Span& row = spans_[index];
  bool ordered = row.count == 0;
  for (std::size_t k = 1; ordered && k < cells.size(); ++k) ordered = cells[k - 1].col < cells[k].col;
  if (ordered) {
    // The common case: a new row, its cells in order, added at the end.
    row.at = static_cast<std::uint32_t>(cells_.size());
    row.count = static_cast<std::uint32_t>(cells.size());
    cells_.insert(cells_.end(), cells.begin(), cells.end());
    live_ += cells.size();
    return;
  }
  std::vector<Cell> merged(cells_.begin() + row.at, cells_.begin() + row.at + row.count);
  merged.insert(merged.end(), cells.begin(), cells.end());
  std::stable_sort(merged.begin(), merged.end(), [](const Cell& a, const Cell& b) { return a.col < b.col; });
  std::vector<Cell> unique;
  for (const Cell& cell : merged) {
    if (!unique.empty() && unique.back().col == cell.col)
      unique.back() = cell;
    else
      unique.push_back(cell);
  }
  live_ -= row.count;
  // The last row written is written again in its place; any other's old
  // cells are left behind until they are as many as the live ones.
  if (row.at + row.count == cells_.size()) cells_.resize(row.at);
  row.at = static_cast<std::uint32_t>(cells_.size());
  row.count = static_cast<std::uint32_t>(unique.size());
  cells_.insert(cells_.end(), unique.begin(), unique.end());
  live_ += unique.size();
  if (cells_.size() > 2 * live_ + 4096) compact();
}

void Rows::compact() {
  std::vector<Cell> kept;
  kept.reserve(live_);
  for (Span& row : spans_) {
    const auto from = cells_.begin() + row.at;
    row.at = static_cast<std::uint32_t>(kept.size());
    kept.insert(kept.end(), from, from + row.count);
  }
  cells_ = std::move(kept);
}

}  // namespace bv::xlsx
