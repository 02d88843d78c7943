/*
 * Expands a placement into one slab rectangle per member of its unit, and works out each
 * rectangle's L notch on request.
 */
#include "export/placed_members.h"

#include <algorithm>

namespace bv::exporting {

std::vector<PlacedMember> placedMembers(const engine::Placement& p) {
  std::vector<PlacedMember> out;
  if (!p.unit) return out;
  for (const engine::Member& m : p.unit->members) {
    PlacedMember pm;
    // Points into the unit's own member list, so the result must not outlive that list.
    pm.m = &m;
    pm.rot = p.rot;
    pm.w = p.rot ? m.h : m.w;
    pm.h = p.rot ? m.w : m.h;
    pm.x = p.x + (p.rot ? m.oy : m.ox);
    pm.y = p.y + (p.rot ? m.ox : m.oy);
    out.push_back(pm);
  }
  return out;
}

MemberNotch memberNotch(const PlacedMember& pm) {
  MemberNotch n;
  if (!pm.m || !pm.m->isL()) return n;
  const double a = pm.rot ? pm.m->notchH : pm.m->notchW;
  const double b = pm.rot ? pm.m->notchW : pm.m->notchH;
  n.nw = std::min(std::max(a, 0.0), pm.w);
  n.nh = std::min(std::max(b, 0.0), pm.h);
  n.left = pm.rot;
  // One side within EPS of zero is enough to drop the whole notch.
  if (!n.real()) n.nw = n.nh = 0;
  return n;
}

}  // namespace bv::exporting
