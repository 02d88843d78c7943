#pragma once
// Holed pieces over slab defects: a sink or hob cut-out may swallow a flaw,
// so the piece can lie over it when the defect sits inside a hole with
// HOLE_MARGIN to spare.
#include <optional>
#include <vector>

#include "engine/model.h"

namespace bv::engine {

// Holes of a placed piece on the slab, member by member: a vein block's
// pieces keep their sinks, each at the member's place in the block. Holes
// that leave their piece are ignored. A turned piece turns its holes the
// same way an L notch moves from the bottom-right to the bottom-left corner.
std::vector<HoleRect> holeRects(const Placement& p);

// The holes of member m of placement p on the slab; m lies where the
// drawings put it (its offsets swapped when the unit is turned).
std::vector<HoleRect> memberHoleRects(const Placement& p, const Member& m);

// Some hole holds d at least HOLE_MARGIN in from each side; a round hole
// by its inscribed square.
bool defectInHole(const Rect& d, const std::vector<HoleRect>& holes);

// Best position of holed single u on `sheet` that puts a defect inside one
// of its holes, clear of the placed pieces `pl` by a kerf; null when none.
std::optional<Candidate> bestOverDefect(const Unit& u, const Sheet& sheet, const std::vector<Placement>& pl,
                                        const PackConfig& o);

// Takes an over-defect piece P out of the free list: every free rectangle
// it touches (grown by k on all four sides) is split around it in `mode`.
void carveOut(std::vector<Rect>& free, const Rect& P, double k, Dir mode);

}  // namespace bv::engine
