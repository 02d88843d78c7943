#pragma once
// The stage plan of a slab: stage 1 by full lines across the trimmed slab
// into strips, stage 2 inside each strip the other way, and so on, then the
// trims that take the waste off each piece. Its stage count is what the
// optimizer compares and the stage limit caps.
#include <vector>

#include "engine/model.h"
#include "saw/plan.h"

namespace bv::saw {

// Plan for exactly this kerf (length unit); trim off every slab side.
// Only L.sheet and L.placements are read.
CutPlan cutPlanK(const engine::Layout& L, double kerf, double trim);

// Plan for the kerf; when two pieces touch without room for the blade and
// the kerf-0 plan separates them, that plan with stages NO_PLAN, kerfClash
// and shownStages.
CutPlan stagePlan(const engine::Layout& L, double kerf, double trim);

// stagePlan(...).stages.
double stagesOf(const engine::Layout& L, double kerf, double trim);

// The plan's cuts as cut lines: vertical (at, a)-(at, b), horizontal
// (a, at)-(b, at).
std::vector<engine::Seg> planSegs(const CutPlan& P);

}  // namespace bv::saw
