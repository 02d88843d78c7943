#include "engine/holes.h"

#include <cmath>

#include "engine/free_list.h"
#include "engine/free_space.h"

namespace bv::engine {
namespace {

double or0(double v) { return std::isnan(v) ? 0 : v; }

// A member's holes on the slab for the piece's top-left corner at (px, py).
std::vector<HoleRect> holesOf(const Member& m, double px, double py, bool rot) {
  std::vector<HoleRect> out;
  const double L = m.w, H = m.h;
  for (const HoleDef& h : m.holes) {
    const double hw = h.circle ? h.d : h.w, hh = h.circle ? h.d : h.h;
    if (!(hw > 0) || !(hh > 0)) continue;
    const double x0 = h.center ? (L - hw) / 2 : or0(h.fromLeft), y0 = or0(h.fromBack);
    // A hole that leaves the piece cannot be cut; it is not there.
    if (x0 < -EPS || y0 < -EPS || x0 + hw > L + EPS || y0 + hh > H + EPS) continue;
    const double d = h.circle ? h.d : 0;
    if (rot) out.push_back({px + H - y0 - hh, py + x0, hh, hw, h.circle, d});
    else out.push_back({px + x0, py + y0, hw, hh, h.circle, d});
  }
  return out;
}

// The part of a hole a defect must fit in: a round hole by its inscribed
// square.
Rect usable(const HoleRect& h) {
  if (!h.circle) return {h.x, h.y, h.w, h.h, {}};
  const double s = h.d / std::sqrt(2.0);
  return {h.x + (h.w - s) / 2, h.y + (h.h - s) / 2, s, s, {}};
}

void shift(std::vector<HoleRect>& holes, double dx, double dy) {
  for (HoleRect& h : holes) {
    h.x += dx;
    h.y += dy;
  }
}

// Candidate positions along one axis inside [lo, hi]: the anchor first,
// then against every placed piece, then the range's ends.
std::vector<double> positions(double lo, double hi, double size, HoleAnchor anchor, double kerf,
                              const std::vector<Placement>& pl, bool alongX) {
  const double mid = (lo + hi) / 2;
  std::vector<double> out{anchor == HoleAnchor::Flush ? lo : mid};
  const auto add = [&](double v) {
    if (v >= lo - EPS && v <= hi + EPS) out.push_back(v);
  };
  for (const Placement& q : pl) {
    const double start = alongX ? q.x : q.y, len = alongX ? q.w : q.h;
    add(start - size - kerf);
    add(start + len + kerf);
  }
  out.push_back(lo);
  out.push_back(hi);
  if (anchor == HoleAnchor::Flush) out.push_back(mid);
  return out;
}

}  // namespace

std::vector<HoleRect> memberHoleRects(const Placement& p, const Member& m) {
  // A turned block turns every member with it, so each member's corner
  // moves as the drawings move it and its holes turn as a single piece's.
  const double mx = p.x + (p.rot ? m.oy : m.ox), my = p.y + (p.rot ? m.ox : m.oy);
  return holesOf(m, mx, my, p.rot);
}

std::vector<HoleRect> holeRects(const Placement& p) {
  std::vector<HoleRect> out;
  if (!p.unit) return out;
  for (const Member& m : p.unit->members) {
    std::vector<HoleRect> hs = memberHoleRects(p, m);
    out.insert(out.end(), hs.begin(), hs.end());
  }
  return out;
}

bool defectInHole(const Rect& d, const std::vector<HoleRect>& holes) {
  for (const HoleRect& h : holes)
    if (within(d, usable(h), HOLE_MARGIN)) return true;
  return false;
}

std::optional<Candidate> bestOverDefect(const Unit& u, const Sheet& sheet, const std::vector<Placement>& pl,
                                        const PackConfig& o) {
  if (!u.single() || u.members.empty() || u.members.front().holes.empty() || sheet.defects.empty())
    return std::nullopt;
  const Member& m = u.members.front();
  const double X0 = o.trim, Y0 = o.trim, X1 = sheet.w - o.trim, Y1 = sheet.h - o.trim;
  std::optional<Candidate> best;
  for (const Orient& ori : u.orients) {
    const std::vector<HoleRect> atOrigin = holesOf(m, 0, 0, ori.rot);
    for (const HoleRect& hole : atOrigin) {
      const Rect in = usable(hole);
      for (const Rect& d : sheet.defects) {
        const double xMin = std::max(X0, d.x + d.w + HOLE_MARGIN - in.x - in.w);
        const double xMax = std::min(X1 - ori.w, d.x - HOLE_MARGIN - in.x);
        const double yMin = std::max(Y0, d.y + d.h + HOLE_MARGIN - in.y - in.h);
        const double yMax = std::min(Y1 - ori.h, d.y - HOLE_MARGIN - in.y);
        if (xMin > xMax + EPS || yMin > yMax + EPS) continue;
        const auto xs = positions(xMin, xMax, ori.w, o.holeAnchor, o.kerf, pl, true);
        const auto ys = positions(yMin, yMax, ori.h, o.holeAnchor, o.kerf, pl, false);
        bool found = false;
        for (double x : xs) {
          for (double y : ys) {
            const Rect piece{x, y, ori.w, ori.h, {}};
            std::vector<HoleRect> holes = atOrigin;
            shift(holes, x, y);
            if (!defectInHole(d, holes)) continue;
            bool clear = true;
            for (const Placement& q : pl)
              if (ovl(piece, {q.x, q.y, q.w, q.h, {}}, o.kerf)) {
                clear = false;
                break;
              }
            // Every flaw under the piece must fall into a hole, not just this one.
            for (const Rect& e : sheet.defects) {
              if (!clear) break;
              if (&e != &d && ovl(piece, e) && !defectInHole(e, holes)) clear = false;
            }
            if (!clear) continue;
            const double score = o.holesFirst == HolesFirst::Rev ? -(x + y) : x + y;
            if (!best || score < best->score) best = Candidate{piece, ori.rot, ori.w, ori.h, score, {}, true};
            found = true;
            break;
          }
          if (found) break;
        }
      }
    }
  }
  return best;
}

void carveOut(FreeList& free, const Rect& P, double k, Dir mode) {
  // Grown by the kerf on all four sides: a free rectangle left of or above
  // the piece then stops a blade's width short of it, so no later piece can
  // touch it and the saw has room on every side.
  const Rect grown{P.x - k, P.y - k, P.w + 2 * k, P.h + 2 * k, {}};
  free.replace([&](const Rect& f) { return !ovl(f, grown); },
               [&](const Rect& f) {
                 std::vector<Rect> parts;
                 for (const Rect& part : subtractDefect(f, grown, mode, 0))
                   if (part.w > EPS && part.h > EPS) parts.push_back(part);
                 return parts;
               });
  free.prune();
}

void carveOut(std::vector<Rect>& free, const Rect& P, double k, Dir mode) {
  FreeList list(std::move(free));
  carveOut(list, P, k, mode);
  free = list.take();
}

}  // namespace bv::engine
