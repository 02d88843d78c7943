/*
 * Fills one sheet greedily with parallel strips and returns the placements, the free space around
 * them and the cuts. Positions are tracked as a distance along the strip and a distance across the
 * strips, and become sheet coordinates only when a piece is laid. One flag per unit, read by both
 * the opening and the filling scan, keeps a unit from being laid twice.
 */
#include "search/strips.h"

#include "engine/free_space.h"
#include "search/saw_link.h"

namespace bv::engine {
namespace {

// Deepest orientation whose run fits `run` and depth fits `depth`; ties keep
// the orientation order. Null when none fits.
const Orient* deepestFit(const Unit& u, char along, double run, double depth) {
  const Orient* best = nullptr;
  for (const Orient& o : u.orients) {
    const double r = along == 'x' ? o.w : o.h;
    const double d = along == 'x' ? o.h : o.w;
    // The EPS slack lets a piece as long or deep as the room left still fit despite rounding.
    if (r > run + EPS || d > depth + EPS) continue;
    if (!best || d > (along == 'x' ? best->h : best->w)) best = &o;
  }
  return best;
}

}  // namespace

PackResult packStrips(const Sheet& sheet, const std::vector<UnitRef>& units, const PackConfig& o, char along) {
  PackResult out;
  const double k = o.kerf;
  const Rect box{o.trim, o.trim, sheet.w - 2 * o.trim, sheet.h - 2 * o.trim, std::nullopt};
  const double run = along == 'x' ? box.w : box.h;
  const double depthAll = along == 'x' ? box.h : box.w;
  std::vector<char> placed(units.size(), 0);
  auto lay = [&](std::size_t i, const Orient& ori, double pos, double at) {
    Placement p;
    p.unit = units[i];
    p.x = along == 'x' ? box.x + pos : box.x + at;
    p.y = along == 'x' ? box.y + at : box.y + pos;
    p.w = ori.w;
    p.h = ori.h;
    p.rot = ori.rot;
    out.placements.push_back(std::move(p));
    placed[i] = 1;
  };
  if (run > EPS && depthAll > EPS) {
    double used = 0;
    while (used < depthAll - EPS) {
      std::size_t opener = units.size();
      const Orient* first = nullptr;
      for (std::size_t i = 0; i < units.size() && !first; ++i) {
        if (placed[i]) continue;
        first = deepestFit(*units[i], along, run, depthAll - used);
        if (first) opener = i;
      }
      // Later strips would have no more depth than this one, so nothing further can be placed.
      if (!first) break;
      const double depth = along == 'x' ? first->h : first->w;
      lay(opener, *first, 0, used);
      // With run 100, kerf 3 and an opener 40 long, the next piece starts at 43 and has 57 left.
      double pos = (along == 'x' ? first->w : first->h) + k;
      // One pass is enough, since the run left only shrinks as pieces are laid.
      for (std::size_t i = 0; i < units.size(); ++i) {
        if (placed[i]) continue;
        const Orient* ori = deepestFit(*units[i], along, run - pos, depth);
        if (!ori) continue;
        lay(i, *ori, pos, used);
        pos += (along == 'x' ? ori->w : ori->h) + k;
      }
      used += depth + k;
    }
  }
  if (out.placements.empty()) return out;
  out.free = freeAround(box, out.placements, k);
  Layout l;
  l.sheet = sheet;
  l.placements = out.placements;
  out.cuts = stagePlanSegs(l, k, o.trim);
  return out;
}

}  // namespace bv::engine
