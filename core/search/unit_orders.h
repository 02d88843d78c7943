#pragma once
// The orders in which the search offers units to the packer. Every order is
// descending on its own key, ties go to the larger area, and what still ties
// keeps the unit list's order, so the order is total and the same on every
// platform.
#include <array>
#include <vector>

#include "engine/model.h"

namespace bv::engine {

// Names of the unit orders of the configuration grid, in grid order.
inline constexpr std::array<const char*, 5> SORT_NAMES = {"areaDesc", "maxSideDesc", "widthDesc", "heightDesc",
                                                          "periDesc"};
inline constexpr int SORT_COUNT = static_cast<int>(SORT_NAMES.size());

// Sort key of unit u under order number `sort` (index into SORT_NAMES).
double sortKey(const Unit& u, int sort);

// Indexes 0..n-1 of `units` in the order number `sort`. Filtering this list
// by the units still to place gives the same list as sorting them afresh.
std::vector<int> sortedIndex(const std::vector<UnitRef>& units, int sort);

// Strip candidates: units by depth across a strip along `along` ('x' or
// 'y'), the deepest orientation counting, then area; both descending.
double stripDepth(const Unit& u, char along);
std::vector<int> stripIndex(const std::vector<UnitRef>& units, char along);

}  // namespace bv::engine
