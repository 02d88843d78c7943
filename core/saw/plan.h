#pragma once
// What the saw operator gets for one slab: the numbered cuts and the stage
// count of the slab's plan. A bridge saw cannot stop inside a slab, so every
// cut runs from one edge of the current part to the other.
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "engine/model.h"

namespace bv::saw {

// Stage count of a slab that full lines cannot separate.
inline constexpr double NO_PLAN = std::numeric_limits<double>::infinity();

// Stage of a plan cut: a number, or the trim that takes the waste off one
// piece (written "t").
struct CutStage {
  int n = 0;          // 0: slab-edge trim; 1, 2, …: separating stage
  bool trim = false;  // piece trim ("t"); n is then unused
};

// One numbered cut for the operator.
struct PlanCut {
  int no = 0;        // cutting order, from 1
  CutStage stage;    // see CutStage; in the operator order 1 (across the whole slab) or 2
  bool v = false;    // true: vertical cut at x = at; false: horizontal at y = at
  double at = 0;     // position, length unit, 4 decimals
  double a = 0;      // start on the other axis, length unit, 4 decimals
  double b = 0;      // end on the other axis, length unit, 4 decimals
};

// The plan of one slab.
struct CutPlan {
  double stages = NO_PLAN;    // separating stages (trims not counted); NO_PLAN when inseparable
  bool feasible = false;      // stages is finite
  engine::Dir first = engine::Dir::H;  // direction of stage 1
  std::vector<PlanCut> cuts;  // empty when not feasible (except on a kerf clash)
  int inner = 0;              // pieces cut out together with the L whose notch holds them
  bool kerfClash = false;     // two pieces leave no room for the blade; cuts are the kerf-0 plan's
  std::optional<double> shownStages;  // on a kerf clash: the stage count of the kerf-0 plan
  bool sawOrder = false;      // cuts are in the operator's order (written `order: "saw"`)
};

// {no, stage, v, at, a, b}; stage is a number or "t".
Json toJson(const PlanCut& c);
// {stages, feasible, first, cuts, inner, kerfClash[, shownStages][, order]};
// an inseparable slab's stages is the text "Infinity" (JSON has no
// infinity), which the page's face turns back into a number.
Json toJson(const CutPlan& p);
PlanCut planCutFromJson(const Json& j);
CutPlan cutPlanFromJson(const Json& j);

}  // namespace bv::saw
