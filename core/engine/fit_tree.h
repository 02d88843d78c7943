#pragma once
// Finding the first unit of a packing order that still has a position. The
// packer takes the first unit in order that fits somewhere; walking the
// whole order after every placement made a slab cost as much as the order
// is long. This tree over the order keeps, per subtree, the least sizes of
// its units still to place; a subtree whose least sizes fit none of the
// free rectangles holds no unit with a position and is skipped whole. The
// sizes are only a bound: a unit that passes is still tried in full, so the
// unit found is the one the plain walk finds.
#include <cstddef>
#include <limits>
#include <vector>

#include "engine/model.h"

namespace bv::engine {

class FitTree {
 public:
  // Least sizes that any unit of a subtree needs: along x, along y, short
  // side and long side, each the least over its orientations.
  struct Need {
    double w = INF, h = INF, s = INF, l = INF;
  };

  explicit FitTree(const std::vector<UnitRef>& units) {
    n_ = units.size();
    size_ = 1;
    while (size_ < n_) size_ *= 2;
    need_.assign(2 * size_, Need{});
    for (std::size_t i = 0; i < n_; ++i) {
      Need& d = need_[size_ + i];
      for (const Orient& o : units[i]->orients) {
        d.w = std::min(d.w, o.w);
        d.h = std::min(d.h, o.h);
        d.s = std::min(d.s, std::min(o.w, o.h));
        d.l = std::min(d.l, std::max(o.w, o.h));
      }
    }
    for (std::size_t i = size_; i-- > 1;) need_[i] = join(need_[2 * i], need_[2 * i + 1]);
  }

  // The unit at i is placed.
  void remove(std::size_t i) {
    std::size_t at = size_ + i;
    need_[at] = Need{};
    for (at /= 2; at >= 1; at /= 2) need_[at] = join(need_[2 * at], need_[2 * at + 1]);
  }

  // The first unit index, in order, for which tryAt(i) is true among the
  // units whose least sizes fit one of `room` (sizes of the free
  // rectangles, and of the pocket candidates when those count). n when none.
  template <class Try>
  std::size_t first(const std::vector<Orient>& room, Try tryAt) const {
    if (n_ == 0) return n_;
    return visit(1, room, tryAt);
  }

 private:
  static constexpr double INF = std::numeric_limits<double>::infinity();

  static Need join(const Need& a, const Need& b) {
    return {std::min(a.w, b.w), std::min(a.h, b.h), std::min(a.s, b.s), std::min(a.l, b.l)};
  }

  // The same sums as the packer's fit test (side + EPS >= need), so the
  // bound never drops a unit that fits.
  static bool mayFit(const Need& d, const std::vector<Orient>& room) {
    for (const Orient& r : room)
      if (r.w + EPS >= d.w && r.h + EPS >= d.h && std::min(r.w, r.h) + EPS >= d.s && std::max(r.w, r.h) + EPS >= d.l)
        return true;
    return false;
  }

  template <class Try>
  std::size_t visit(std::size_t node, const std::vector<Orient>& room, Try& tryAt) const {
    if (!mayFit(need_[node], room)) return n_;
    if (node >= size_) {
      const std::size_t i = node - size_;
      return i < n_ && tryAt(i) ? i : n_;
    }
    const std::size_t l = visit(2 * node, room, tryAt);
    return l != n_ ? l : visit(2 * node + 1, room, tryAt);
  }

  std::size_t n_ = 0, size_ = 1;
  std::vector<Need> need_;
};

}  // namespace bv::engine
