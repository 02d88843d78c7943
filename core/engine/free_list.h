#pragma once
// The packer's working free list. Packing one slab prunes and merges the
// free list after every placement; re-checking every pair each time made a
// slab of a few hundred parts crawl. This list remembers which rectangles
// came in since the last prune and since the last merge: pairs of older
// rectangles were already found to be neither nested nor joinable, so only
// pairs with a newcomer are tested. The result is exactly that of `prune`
// and `merge` (free_space.h) on the whole list.
#include <cstddef>
#include <vector>

#include "engine/model.h"

namespace bv::engine {

class FreeList {
 public:
  FreeList() = default;
  explicit FreeList(std::vector<Rect> rects);  // every rectangle counts as new

  const std::vector<Rect>& rects() const { return rects_; }
  std::vector<Rect> take() { return std::move(rects_); }

  void push(const Rect& r);
  void eraseAt(std::size_t i);
  // Removes the first rectangle equal to r in position and size.
  void eraseSame(const Rect& r);
  // Keeps the rectangles where keep(r) is true and puts the parts
  // split(r) in place of the others (as new rectangles).
  template <class Keep, class Split>
  void replace(Keep keep, Split split);

  void prune();
  void merge(const std::vector<Rect>& ds);

 private:
  std::vector<Rect> rects_;
  std::vector<char> unpruned_;  // not checked for nesting yet
  std::vector<char> unmerged_;  // not checked for joining yet
};

template <class Keep, class Split>
void FreeList::replace(Keep keep, Split split) {
  std::vector<Rect> rects;
  std::vector<char> unpruned, unmerged;
  for (std::size_t i = 0; i < rects_.size(); ++i) {
    if (keep(rects_[i])) {
      rects.push_back(rects_[i]);
      unpruned.push_back(unpruned_[i]);
      unmerged.push_back(unmerged_[i]);
      continue;
    }
    for (const Rect& part : split(rects_[i])) {
      rects.push_back(part);
      unpruned.push_back(1);
      unmerged.push_back(1);
    }
  }
  rects_ = std::move(rects);
  unpruned_ = std::move(unpruned);
  unmerged_ = std::move(unmerged);
}

// The packer's forms of commit and carveOut (pack_sheet.h, holes.h) on a
// working list.
void commit(FreeList& free, const std::vector<Rect>& ds, const Candidate& best, const PackConfig& o,
            std::vector<Seg>* cuts);
void carveOut(FreeList& free, const Rect& P, double k, Dir mode);

}  // namespace bv::engine
