/*
 * Ranks units by a numeric key and returns indexes, leaving the caller's list as it was. The
 * numbered orders and the strip order share one sorter and differ only in the key function they
 * pass. Keys and areas are computed once per unit, before the sort.
 */
#include "search/unit_orders.h"

#include <algorithm>
#include <numeric>

namespace bv::engine {
namespace {

// Descending key, then descending area, then list order.
template <class Key>
std::vector<int> indexBy(const std::vector<UnitRef>& units, Key key) {
  std::vector<int> idx(units.size());
  std::iota(idx.begin(), idx.end(), 0);
  std::vector<double> k(units.size()), area(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    k[i] = key(*units[i]);
    area[i] = units[i]->w * units[i]->h;
  }
  std::sort(idx.begin(), idx.end(), [&](int a, int b) {
    if (k[a] != k[b]) return k[a] > k[b];
    if (area[a] != area[b]) return area[a] > area[b];
    // std::sort is not stable, so the index must settle full ties.
    return a < b;
  });
  return idx;
}

}  // namespace

double sortKey(const Unit& u, int sort) {
  switch (sort) {
    case 1: return std::max(u.w, u.h);
    case 2: return u.w;
    case 3: return u.h;
    case 4: return u.w + u.h;
    // Order 0, and any number outside 1 to 4, sorts by area.
    default: return u.w * u.h;
  }
}

std::vector<int> sortedIndex(const std::vector<UnitRef>& units, int sort) {
  return indexBy(units, [sort](const Unit& u) { return sortKey(u, sort); });
}

double stripDepth(const Unit& u, char along) {
  double d = 0;
  bool any = false;
  for (const Orient& o : u.orients) {
    const double v = along == 'x' ? o.h : o.w;
    if (!any || v > d) d = v;
    any = true;
  }
  // Orientations 30 x 50 and 50 x 30 give 50; a unit without orientations gives 0.
  return d;
}

std::vector<int> stripIndex(const std::vector<UnitRef>& units, char along) {
  return indexBy(units, [along](const Unit& u) { return stripDepth(u, along); });
}

}  // namespace bv::engine
