#pragma once
// Where each piece of a placement lies on the slab, as the drawings show it:
// a turned unit swaps every member's sizes and offsets, so a vein block
// keeps its members in their places and its vein parallel.
#include <vector>

#include "engine/model.h"

namespace bv::exporting {

struct PlacedMember {
  const engine::Member* m = nullptr;
  double x = 0;  // top-left corner on the slab, length unit
  double y = 0;
  double w = 0;  // extent along x on the slab
  double h = 0;  // extent along y on the slab
  bool rot = false;
};

std::vector<PlacedMember> placedMembers(const engine::Placement& p);

// An L member's notch on the slab, each side limited to the member's drawn
// size; both sides 0 when the member is not an L with a real notch. The
// notch lies at the bottom-right corner, or the bottom-left when turned.
struct MemberNotch {
  double nw = 0;
  double nh = 0;
  bool left = false;
  bool real() const { return nw > engine::EPS && nh > engine::EPS; }
};
MemberNotch memberNotch(const PlacedMember& pm);

}  // namespace bv::exporting
