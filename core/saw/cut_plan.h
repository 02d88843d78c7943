#pragma once
// The saw plan of a slab as the result screen shows it.
#include "engine/model.h"
#include "saw/plan.h"

namespace bv::saw {

// The stage plan with its cuts in the operator's order when there is one
// (on a kerf clash the order is worked out without kerf). Never changes L.
CutPlan cutPlan(const engine::Layout& L, double kerf, double trim);

}  // namespace bv::saw
