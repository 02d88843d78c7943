#pragma once
// Strip compaction: within each chain of parallel cuts the parts holding
// pieces are pulled together, so the waste gathers in one piece at the end
// where it can still become a usable offcut.
#include "engine/model.h"

namespace bv::saw {

// Moves L's pieces as the operator order's moves say; true when the layout
// changed (placements, free rectangles and cuts replaced). Defective slabs
// are never touched, nor is a slab moved past the stage limit lim (0 = none).
bool compactSlab(engine::Layout& L, double kerf, double trim, int lim);

}  // namespace bv::saw
