#pragma once
// End passes over a finished run: empty lightly used slabs into the others
// (a slab less is a slab not bought).
#include <vector>

#include "engine/model.h"

namespace bv::engine {

// Places units (largest area first) into the slabs already cut: each goes
// where bestRectFor scores lowest over all layouts (the first layout wins
// ties), with the slab's defects as guard. Over-defect positions are not
// tried. Returns the units that found no place; the layouts are changed.
std::vector<UnitRef> placeInto(const std::vector<UnitRef>& units, std::vector<Layout>& layouts, const PackConfig& o);

// Up to 20 rounds: the slab with the least piece area (defective slabs
// excepted when keepDefective) whose pieces all fit into the other slabs,
// without any changed slab passing `lim` stages (0 = no limit), is
// dropped. The input is not changed.
std::vector<Layout> eliminate(const std::vector<Layout>& layouts, const PackConfig& o, bool keepDefective, int lim);

// The same pass in small pieces, so a sliced run can spread it over its
// steps: each work() is a round's set-up or one slab's trial.
class Elimination {
 public:
  Elimination(std::vector<Layout> layouts, const PackConfig& o, bool keepDefective, int lim);
  // One piece of the pass; true once it is over.
  bool work();
  bool over() const { return over_; }
  // The slabs left; only once over.
  std::vector<Layout>& layouts() { return cur_; }

 private:
  bool startRound();
  bool tryCandidate();

  std::vector<Layout> cur_;
  PackConfig o_;
  bool keepDefective_;
  int lim_;
  int round_ = 0;
  bool inRound_ = false;
  bool over_ = false;
  std::vector<std::vector<Orient>> rooms_;  // per slab: sizes a unit must fit
  std::vector<std::size_t> cand_;           // this round's candidates, in trial order
  std::size_t next_ = 0;                    // next candidate to try
};

}  // namespace bv::engine
