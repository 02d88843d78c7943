#pragma once
// The grid of packing configurations a search run tries on every slab.
#include <vector>

#include "engine/model.h"

namespace bv::engine {

// Every combination of unit order × placement score × split rule × defect
// split × defect plan × hole anchor, outermost first. A fixed cut direction
// keeps one split rule ("length": FORCE_V, "width": FORCE_H); defect splits
// and plans vary only when some slab has a defect, hole anchors only when,
// besides, some single unit has holes. So 140, 560 or 1120 configurations,
// and 20, 80 or 160 with a fixed direction. Each carries the run's kerf,
// trim, holes-first mode and pocket switch.
std::vector<PackConfig> configGrid(const Settings& st, bool anyDefect, bool holedSingles);

// Number of the configuration's unit order in SORT_NAMES (0 when unknown).
int sortIndex(const PackConfig& c);

}  // namespace bv::engine
