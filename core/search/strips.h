#pragma once
// Strip candidates: on a clean slab, pieces laid in full-width (or
// full-length) strips. Such a slab is cut in at most two stages: the strips
// first, then the pieces inside each strip.
#include <vector>

#include "engine/model.h"
#include "engine/pack_sheet.h"

namespace bv::engine {

// Strips across the slab's trimmed box, along x for 'x' and along y for 'y'.
// A strip is opened by the first unit (in `units` order) that fits the
// whole run and the depth left, in its deepest fitting orientation; the
// strip is that deep, and the other units follow along it one kerf apart,
// each in its deepest orientation that still fits. The next strip starts a
// kerf below. Free space is rebuilt around the pieces; the cuts are those
// of the slab's stage plan.
PackResult packStrips(const Sheet& sheet, const std::vector<UnitRef>& units, const PackConfig& o, char along);

}  // namespace bv::engine
