/*
 * Shifts pieces along the moves of the saw order to gather waste. All shifting and checking
 * happens on a copy, so a refusal at any step leaves L as it was.
 */
#include "saw/compact.h"

#include <cstddef>

#include "engine/free_space.h"
#include "saw/geom.h"
#include "saw/saw_order.h"
#include "saw/stage_plan.h"

namespace bv::saw {

using namespace detail;

namespace {

double round6(double x) { return jsRound(x * 1e6) / 1e6; }

Rect boxOf(const engine::Placement& p) { return Rect{p.x, p.y, p.w, p.h, {}}; }

// Boxes that touch, or overlap by no more than EPS, do not count.
bool overlapBoth(const Rect& a, const Rect& b) {
  return a.x < right(b) - EPS && b.x < right(a) - EPS && a.y < bottom(b) - EPS && b.y < bottom(a) - EPS;
}

}  // namespace

bool compactSlab(engine::Layout& L, double kerf, double trim, int lim) {
  // Defects fix where pieces must lie.
  if (!L.sheet.defects.empty()) return false;
  const std::optional<SawOrder> order = sawOrder(L, kerf, trim);
  if (!order || order->moves.empty()) return false;

  engine::Layout moved = L;
  for (engine::Placement& p : moved.placements) {
    const Rect box = boxOf(p);
    double dx = 0, dy = 0;
    // Parts can be nested, so the shifts of every part holding the piece add up. The test uses the
    // box from before any shift.
    for (const SawMove& m : order->moves)
      if (engine::within(box, m.part)) (m.v ? dx : dy) += m.shift;
    p.x = round6(p.x + dx);
    p.y = round6(p.y + dy);
  }

  const Rect box{trim, trim, L.sheet.w - 2 * trim, L.sheet.h - 2 * trim, {}};
  const auto& pl = moved.placements;
  for (std::size_t i = 0; i < pl.size(); ++i) {
    const Rect a = boxOf(pl[i]);
    if (!engine::within(a, box)) return false;
    for (std::size_t j = i + 1; j < pl.size(); ++j) {
      const Rect b = boxOf(pl[j]);
      // Boxes ignore an L's notch, so a box wholly inside another is let through.
      if (overlapBoth(a, b) && !engine::within(a, b) && !engine::within(b, a)) return false;
    }
  }
  if (lim != 0 && stagesOf(moved, kerf, trim) > lim) return false;

  // Placements go first: the free space and the cuts are worked out from them.
  L.placements = moved.placements;
  L.free = engine::freeAround(box, L.placements, kerf);
  L.cuts = planSegs(stagePlan(L, kerf, trim));
  return true;
}

}  // namespace bv::saw
