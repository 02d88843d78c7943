#pragma once
// What the search asks of the saw plan and the metrics, in one place.
#include <map>
#include <vector>

#include "engine/model.h"

namespace bv::engine {

// Separating stages of a slab (infinity when full lines cannot free it).
double slabStages(const Layout& l, double kerf, double trim);

// The cut lines of the slab's stage plan.
std::vector<Seg> stagePlanSegs(const Layout& l, double kerf, double trim);

// Pulls the pieces of a clean slab together within their strips, never past
// stage limit `lim` (0 = none); true when the layout changed.
bool compactLayout(Layout& l, double kerf, double trim, int lim);

// Stage counts and compactions remembered by what the saw plan reads of a
// slab (its size and defects; each piece's position, size, turn and L
// notch): a large order repeats the same slab pattern many times, and the
// plan of one copy is the plan of all.
class SawMemo {
 public:
  double stages(const Layout& l, double kerf, double trim);
  bool compact(Layout& l, double kerf, double trim, int lim);

 private:
  struct Compacted {
    bool changed = false;
    std::vector<double> xy;  // the pieces' new corners, in placement order
    std::vector<Rect> free;
    std::vector<Seg> cuts;
  };
  std::map<std::vector<double>, double> stages_;
  std::map<std::vector<double>, Compacted> compacted_;
};

// Waste ratio of a result under the given settings' offcut sizes.
double wasteRatioOf(const Result& r, const Settings& st);

}  // namespace bv::engine
