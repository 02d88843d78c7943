/*
 * Shrinks a list of rectangles by dropping nested ones and joining neighbours, testing just the
 * pairs that involve a rectangle added since the last pass. Three parallel vectors hold each
 * rectangle and its two flags, and adding or erasing changes all three together, so an index means
 * the same rectangle in each. Pruning and merging keep separate flags and can run independently; a
 * joined rectangle comes back as new for both.
 */
#include "engine/free_list.h"

#include <algorithm>
#include <cmath>

#include "engine/free_space.h"

namespace bv::engine {
namespace {

constexpr int MAX_MERGES = 400;

bool sharesEdge(const Rect& a, const Rect& b) {
  const auto near = [](double p, double q) { return std::abs(p - q) < EPS; };
  if (near(a.y, b.y) && near(a.h, b.h) && (near(a.x + a.w, b.x) || near(b.x + b.w, a.x))) return true;
  return near(a.x, b.x) && near(a.w, b.w) && (near(a.y + a.h, b.y) || near(b.y + b.h, a.y));
}

// The bounding box of both, which equals their true union only when they share a whole edge; merge
// tests that first.
Rect unionOf(const Rect& a, const Rect& b) {
  const double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y, {}};
}

std::vector<std::size_t> flagged(const std::vector<char>& flags) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < flags.size(); ++i)
    if (flags[i]) out.push_back(i);
  return out;
}

}  // namespace

FreeList::FreeList(std::vector<Rect> rects)
    : rects_(std::move(rects)), unpruned_(rects_.size(), 1), unmerged_(rects_.size(), 1) {}

void FreeList::push(const Rect& r) {
  rects_.push_back(r);
  unpruned_.push_back(1);
  unmerged_.push_back(1);
}

void FreeList::eraseAt(std::size_t i) {
  const auto at = static_cast<std::ptrdiff_t>(i);
  rects_.erase(rects_.begin() + at);
  unpruned_.erase(unpruned_.begin() + at);
  unmerged_.erase(unmerged_.begin() + at);
}

void FreeList::eraseSame(const Rect& r) {
  for (std::size_t i = 0; i < rects_.size(); ++i) {
    const Rect& f = rects_[i];
    // Compared exactly, without EPS, so r must carry the very numbers stored here; without a match
    // the list stays as it is.
    if (f.x == r.x && f.y == r.y && f.w == r.w && f.h == r.h) {
      eraseAt(i);
      return;
    }
  }
}

void FreeList::prune() {
  // From the last rectangle to the first, one lying inside another goes.
  std::vector<std::size_t> fresh = flagged(unpruned_);
  if (fresh.empty()) return;
  // Going backwards makes the later of two equal rectangles go: with equals at 0 and 3, index 3 is
  // erased first and 0 then has no twin.
  for (std::size_t i = rects_.size(); i-- > 0;) {
    bool inside = false;
    if (unpruned_[i]) {
      for (std::size_t j = 0; j < rects_.size() && !inside; ++j) inside = j != i && within(rects_[i], rects_[j]);
    } else {
      for (std::size_t j : fresh)
        if (j != i && within(rects_[i], rects_[j])) {
          inside = true;
          break;
        }
    }
    if (!inside) continue;
    eraseAt(i);
    // Later indices slide down by one: fresh {1, 4} becomes {1, 3} once index 2 is erased.
    std::vector<std::size_t> shifted;
    for (std::size_t j : fresh)
      if (j != i) shifted.push_back(j > i ? j - 1 : j);
    fresh = std::move(shifted);
  }
  std::fill(unpruned_.begin(), unpruned_.end(), 0);
}

void FreeList::merge(const std::vector<Rect>& ds) {
  // Old pairs kept apart by a defect are not tried again, so ds must stay the same between calls.
  // When the limit ends the loop, the flags stay set and the next call carries on.
  for (int done = 0; done < MAX_MERGES; ++done) {
    const std::vector<std::size_t> fresh = flagged(unmerged_);
    if (fresh.empty()) return;
    const auto joinable = [&](std::size_t i, std::size_t j) {
      return sharesEdge(rects_[i], rects_[j]) && !hitsDefect(unionOf(rects_[i], rects_[j]), ds);
    };
    // The first pair in list order (i before j) that qualifies.
    std::size_t fi = 0, fj = 0;
    bool found = false;
    for (std::size_t i = 0; i < rects_.size() && !found; ++i) {
      if (unmerged_[i]) {
        for (std::size_t j = i + 1; j < rects_.size() && !found; ++j) {
          if (joinable(i, j)) {
            found = true;
            fi = i;
            fj = j;
          }
        }
      } else {
        // fresh is ascending, so the first hit is also the one a full scan from i + 1 would find.
        for (std::size_t j : fresh)
          if (j > i && joinable(i, j)) {
            found = true;
            fi = i;
            fj = j;
            break;
          }
      }
    }
    if (!found) {
      std::fill(unmerged_.begin(), unmerged_.end(), 0);
      return;
    }
    const Rect u = unionOf(rects_[fi], rects_[fj]);
    // fj is greater than fi, so erasing it first leaves fi valid.
    eraseAt(fj);
    eraseAt(fi);
    push(u);
  }
}

}  // namespace bv::engine
