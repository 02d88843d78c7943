#pragma once
// What the search asks of the saw plan and the metrics, in one place.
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

// Waste ratio of a result under the given settings' offcut sizes.
double wasteRatioOf(const Result& r, const Settings& st);

}  // namespace bv::engine
