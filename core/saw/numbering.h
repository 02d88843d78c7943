#pragma once
// Numbering shared by the stage-plan order and the operator order.
#include <vector>

#include "engine/model.h"
#include "saw/plan.h"

namespace bv::saw::detail {

// The four slab-edge trims (stage 0) when the trim is positive: the two
// long cuts across the whole slab, then the two short ones between them.
std::vector<PlanCut> slabTrimCuts(const engine::Sheet& s, double trim);

// Numbers the cuts from 1 and rounds their positions to 4 decimals.
void numberCuts(std::vector<PlanCut>& cuts);

}  // namespace bv::saw::detail
