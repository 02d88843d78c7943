#pragma once
// The operator's cut order: one cut at a time, each from edge to edge of its
// part, chosen by the least total saw travel with a fixed penalty per cut,
// numbered the way workshop operators number them.
#include <optional>
#include <vector>

#include "engine/model.h"
#include "saw/plan.h"

namespace bv::saw {

// Length (length unit) added to every cut's length: setting the saw up for
// a cut costs time even when the cut is short.
inline constexpr double SAW_PEN = 10;
// Work units of the search; beyond them the operator order is given up and
// the stage-plan order is used, so a slab of hundreds of small pieces never
// stalls the screen. Every candidate search in a part costs twice its
// number of pieces.
inline constexpr long SAW_BUDGET = 300000;

// A part of a chain of parallel cuts that compaction pulls towards the
// chain's start.
struct SawMove {
  engine::Rect part;  // the part as cut
  bool v = false;     // true: along x (chain of vertical cuts); false: along y
  double shift = 0;   // length unit, negative towards the chain's start
};

struct SawOrder {
  std::vector<PlanCut> cuts;
  std::vector<SawMove> moves;
};

// Operator order for L (sheet and placements); nullopt when the slab has
// none or the search ran past SAW_BUDGET.
std::optional<SawOrder> sawOrder(const engine::Layout& L, double kerf, double trim);

}  // namespace bv::saw
