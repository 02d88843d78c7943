#pragma once
// Fills one slab under one packing configuration (PackConfig, model.h): a
// guillotine packer that puts each unit at the top-left corner of a free
// rectangle, records the cuts that free it, and splits the rest in two.
// Defects may stay in the free space ("keep") and are avoided at placement;
// a piece may stick out of an L's notch into the space beside or below it
// (extended pocket); holed pieces may lie over a defect (holes.h).
#include <functional>
#include <optional>
#include <vector>

#include "engine/model.h"

namespace bv::engine {

// Score of a w × h unit in free rectangle r (lower wins).
double scoreRect(const Rect& r, double w, double h, Score mode);

// True when the horizontal cut under the piece crosses the whole rectangle
// (the vertical cut beside it is only as high as the piece).
bool splitHz(const Rect& r, double w, double h, SplitRule rule);

// What is left of r after a w × h piece at its top-left corner; the kerf
// stays right of and below the piece. Right part first.
std::vector<Rect> splitRect(const Rect& r, double w, double h, double kerf, SplitRule rule);

// Best position of u in the free list, the defects ds as guard; the
// extended pocket only when no ordinary position exists and o.pocket.
std::optional<Candidate> bestRectFor(const Unit& u, const std::vector<Rect>& free, const PackConfig& o,
                                     const std::vector<Rect>& ds);

// Records a placement: updates the free list (merging never across ds) and
// appends the separating cuts to *cuts when cuts is not null.
void commit(std::vector<Rect>& free, const std::vector<Rect>& ds, const Candidate& best, const PackConfig& o,
            std::vector<Seg>* cuts);

// The free space inside a placed L's notch, one kerf off the L's body.
std::optional<Rect> notchRect(const Placement& p, double kerf);

// Extended pocket candidates: a pocket rectangle joined with a free
// neighbour beside it, below it, or both and one below.
struct PocketCandidate {
  Rect rect;                // the joined area
  std::vector<Rect> parts;  // the free rectangles it joins (the pocket first)
};
std::vector<PocketCandidate> pocketPairs(const std::vector<Rect>& free, double k);

// What is left of a joined part after piece rectangle Q is taken out.
std::vector<Rect> carve(const Rect& rect, const Rect& Q, double k, SplitRule rule);

// Packing of one slab.
struct PackResult {
  std::vector<Placement> placements;
  std::vector<Rect> free;
  std::vector<Seg> cuts;
};

// Packs `sheet` with units taken from `ordered` in order (placed units are
// removed from it). At most 3000 placements.
PackResult packSheet(const Sheet& sheet, std::vector<UnitRef>& ordered, const PackConfig& o);

// Once an extended pocket is used the recorded cuts no longer say how the
// slab is cut; the saw plan module hands the packer the cut lines of the
// slab's stage plan through this hook (without it the recorded cuts stay).
using StageSegsFn = std::function<std::vector<Seg>(const Layout& layout, double kerf, double trim)>;
void setStageSegs(StageSegsFn fn);
const StageSegsFn& stageSegs();

}  // namespace bv::engine
