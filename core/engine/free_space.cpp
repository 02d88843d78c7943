/*
 * Does the rectangle arithmetic behind free space, from the trimmed slab to the offcuts left
 * around placed pieces. The first free space comes from cutting the defects one after another out
 * of what the earlier cuts left. Pruning and merging of plain vectors are handed to a temporary
 * FreeList. Offcuts are instead rebuilt from the placements alone: grown piece edges form a grid,
 * covered cells are marked, and the grid is scanned both ways. The functions keep no state between
 * calls.
 */
#include "engine/free_space.h"

#include <algorithm>
#include <cmath>

#include "engine/free_list.h"

namespace bv::engine {
namespace {

// Offcut rebuild works on rounded grid lines, so it has its own tolerance.
constexpr double GRID_TOL = 1e-6;

// JS Math.round(v * 1e4) / 1e4: halves go up, also below zero.
double round4(double v) { return std::floor(v * 1e4 + 0.5) / 1e4; }

// One scan of the grid: outer axis rows (rowFirst) or columns, a free cell
// growing first along the inner axis, then along the outer one.
std::vector<Rect> scan(const std::vector<double>& xs, const std::vector<double>& ys,
                       const std::vector<std::vector<char>>& busy, bool rowFirst) {
  // n grid lines bound n - 1 cells. Both axes need at least two lines, which freeAround checks
  // first; with none the unsigned subtraction would wrap.
  const std::size_t nx = xs.size() - 1, ny = ys.size() - 1;
  // Cells already handed to a rectangle count as closed from then on, which keeps the results from
  // overlapping.
  std::vector<std::vector<char>> taken(ny, std::vector<char>(nx, 0));
  const auto open = [&](std::size_t r, std::size_t c) { return !busy[r][c] && !taken[r][c]; };
  std::vector<Rect> out;
  const std::size_t outerN = rowFirst ? ny : nx, innerN = rowFirst ? nx : ny;
  for (std::size_t o = 0; o < outerN; ++o) {
    for (std::size_t i = 0; i < innerN; ++i) {
      const auto cell = [&](std::size_t oo, std::size_t ii) {
        return rowFirst ? open(oo, ii) : open(ii, oo);
      };
      if (!cell(o, i)) continue;
      std::size_t i2 = i;
      while (i2 < innerN && cell(o, i2)) ++i2;
      std::size_t o2 = o + 1;
      while (o2 < outerN) {
        bool all = true;
        // The next outer line is added only if it is open over the whole run from i to i2; one
        // closed cell ends the growth.
        for (std::size_t k = i; k < i2 && all; ++k) all = cell(o2, k);
        if (!all) break;
        ++o2;
      }
      for (std::size_t oo = o; oo < o2; ++oo)
        for (std::size_t ii = i; ii < i2; ++ii) (rowFirst ? taken[oo][ii] : taken[ii][oo]) = 1;
      // Turns outer and inner ranges back into columns and rows, since their roles swap with
      // rowFirst.
      const std::size_t c0 = rowFirst ? i : o, c1 = rowFirst ? i2 : o2;
      const std::size_t r0 = rowFirst ? o : i, r1 = rowFirst ? o2 : i2;
      const double w = xs[c1] - xs[c0], h = ys[r1] - ys[r0];
      if (w > GRID_TOL && h > GRID_TOL) out.push_back({xs[c0], ys[r0], round4(w), round4(h), {}});
    }
  }
  return out;
}

double largest(const std::vector<Rect>& rs) {
  double best = 0;
  for (const Rect& r : rs) best = std::max(best, r.w * r.h);
  return best;
}

}  // namespace

std::vector<Rect> subtractDefect(const Rect& r, const Rect& d, Dir mode, double kerf) {
  const double k = std::isnan(kerf) ? 0 : kerf;
  // The defect is clipped to r first, so one that sticks out works too: (-5,-5) 20 × 20 against a
  // rectangle at the origin counts as (0,0) 15 × 15.
  const double ix = std::max(r.x, d.x), iy = std::max(r.y, d.y);
  const double ix2 = std::min(r.x + r.w, d.x + d.w), iy2 = std::min(r.y + r.h, d.y + d.h);
  if (!(ix2 - ix > EPS) || !(iy2 - iy > EPS)) return {r};
  const double rx2 = r.x + r.w, ry2 = r.y + r.h;
  std::vector<Rect> out;
  if (mode == Dir::H) {
    const bool above = iy - r.y > EPS, below = ry2 - iy2 > EPS;
    if (above) out.push_back({r.x, r.y, r.w, iy - r.y, {}});
    if (below) out.push_back({r.x, iy2, r.w, ry2 - iy2, {}});
    // The clipped height must exceed two kerfs, whichever full strips exist. With kerf 1, a defect
    // from y 40 to 60 gives side strips from 41 to 59, while one 2 high gives none.
    if (iy2 - iy > 2 * k + EPS) {
      // Side strips stop a kerf short of the full strips so that pieces in
      // neighbouring strips never touch.
      const double y0 = above ? iy + k : iy, y1 = below ? iy2 - k : iy2;
      if (ix - r.x > EPS) out.push_back({r.x, y0, ix - r.x, y1 - y0, {}});
      if (rx2 - ix2 > EPS) out.push_back({ix2, y0, rx2 - ix2, y1 - y0, {}});
    }
  } else {
    const bool left = ix - r.x > EPS, right = rx2 - ix2 > EPS;
    if (left) out.push_back({r.x, r.y, ix - r.x, r.h, {}});
    if (right) out.push_back({ix2, r.y, rx2 - ix2, r.h, {}});
    if (ix2 - ix > 2 * k + EPS) {
      // The kerf is taken off only on a side where a full strip exists; at the edge of r the
      // narrow strip runs right up to it.
      const double x0 = left ? ix + k : ix, x1 = right ? ix2 - k : ix2;
      if (iy - r.y > EPS) out.push_back({x0, r.y, x1 - x0, iy - r.y, {}});
      if (ry2 - iy2 > EPS) out.push_back({x0, iy2, x1 - x0, ry2 - iy2, {}});
    }
  }
  return out;
}

std::vector<Rect> initFree(const Sheet& sheet, double trim, Dir mode, DefectPlan plan, double kerf) {
  const Rect box{trim, trim, sheet.w - 2 * trim, sheet.h - 2 * trim, {}};
  // Tested before the plan, so a trim that eats the slab yields an empty list for Keep as well:
  // height 50 with trim 25 leaves 0.
  if (!(box.w > EPS) || !(box.h > EPS)) return {};
  std::vector<Rect> rects{box};
  if (plan == DefectPlan::Keep) return rects;
  for (const Rect& d : sheet.defects) {
    // Each defect is cut from every part left by the ones before it, so the order of the defects
    // can change the shapes of the parts.
    std::vector<Rect> next;
    for (const Rect& r : rects)
      for (Rect& part : subtractDefect(r, d, mode, kerf))
        if (part.w > EPS && part.h > EPS) next.push_back(part);
    rects = std::move(next);
  }
  return rects;
}

// Two rectangles are apart once the gap on either axis reaches k - EPS. With k = 0.5, an edge at
// 10 and a start at 10.5 are apart; a start at 10 overlaps if the other axis does too.
bool ovl(const Rect& a, const Rect& b, double k) {
  return a.x < b.x + b.w + k - EPS && b.x < a.x + a.w + k - EPS && a.y < b.y + b.h + k - EPS &&
         b.y < a.y + a.h + k - EPS;
}

bool within(const Rect& a, const Rect& b, double m) {
  return a.x >= b.x + m - EPS && a.y >= b.y + m - EPS && a.x + a.w <= b.x + b.w - m + EPS &&
         a.y + a.h <= b.y + b.h - m + EPS;
}

bool hitsDefect(const Rect& r, const std::vector<Rect>& ds) {
  return std::any_of(ds.begin(), ds.end(), [&](const Rect& d) { return ovl(r, d, 0); });
}

double lo(const Rect& r, Dir d) { return d == Dir::V ? r.x : r.y; }
double hi(const Rect& r, Dir d) { return d == Dir::V ? r.x + r.w : r.y + r.h; }

void prune(std::vector<Rect>& rects) {
  // A list built from a vector marks every rectangle as new, so all pairs are tested here.
  FreeList list(std::move(rects));
  list.prune();
  rects = list.take();
}

void merge(std::vector<Rect>& rects, const std::vector<Rect>& ds) {
  FreeList list(std::move(rects));
  list.merge(ds);
  rects = list.take();
}

std::vector<Rect> freeAround(const Rect& box, const std::vector<Placement>& placements, double kerf) {
  if (!(box.w > GRID_TOL) || !(box.h > GRID_TOL)) return {};
  std::vector<Rect> grown;
  for (const Placement& p : placements) grown.push_back({p.x - kerf, p.y - kerf, p.w + 2 * kerf, p.h + 2 * kerf, {}});
  std::vector<double> xs{box.x, box.x + box.w}, ys{box.y, box.y + box.h};
  // Only edges clearly inside the box add a grid line; the box's own borders are already in the
  // lists.
  const auto inside = [](double v, double a, double b) { return v > a + GRID_TOL && v < b - GRID_TOL; };
  for (const Rect& g : grown) {
    for (double v : {g.x, g.x + g.w})
      if (inside(v, box.x, box.x + box.w)) xs.push_back(v);
    for (double v : {g.y, g.y + g.h})
      if (inside(v, box.y, box.y + box.h)) ys.push_back(v);
  }
  for (auto* line : {&xs, &ys}) {
    // Rounding comes first so that nearly equal edges become one line, and sorting comes before
    // unique, which drops only adjacent equals.
    for (double& v : *line) v = round4(v);
    std::sort(line->begin(), line->end());
    line->erase(std::unique(line->begin(), line->end()), line->end());
  }
  if (xs.size() < 2 || ys.size() < 2) return {};
  const std::size_t nx = xs.size() - 1, ny = ys.size() - 1;
  // A cell is taken when its centre lies inside a grown piece. Centres
  // rise with the index, so each piece takes one block of cells, found by
  // search instead of testing every cell against every piece.
  std::vector<double> cxs(nx), cys(ny);
  for (std::size_t c = 0; c < nx; ++c) cxs[c] = (xs[c] + xs[c + 1]) / 2;
  for (std::size_t r = 0; r < ny; ++r) cys[r] = (ys[r] + ys[r + 1]) / 2;
  std::vector<std::vector<char>> busy(ny, std::vector<char>(nx, 0));
  for (const Rect& g : grown) {
    const double gx2 = g.x + g.w, gy2 = g.y + g.h;
    const std::size_t c0 = std::upper_bound(cxs.begin(), cxs.end(), g.x) - cxs.begin();
    const std::size_t r0 = std::upper_bound(cys.begin(), cys.end(), g.y) - cys.begin();
    for (std::size_t r = r0; r < ny && cys[r] < gy2; ++r)
      for (std::size_t c = c0; c < nx && cxs[c] < gx2; ++c) busy[r][c] = 1;
  }
  std::vector<Rect> rows = scan(xs, ys, busy, true);
  std::vector<Rect> cols = scan(xs, ys, busy, false);
  // Column-first must win by more than GRID_TOL, so a tie goes to the row-first result.
  return largest(cols) > largest(rows) + GRID_TOL ? cols : rows;
}

NotchGeom notchGeom(const Placement& p) {
  // A placement without a unit, a block of several members or a piece that is no L gets a zero
  // notch.
  if (!p.unit || !p.unit->single() || p.unit->members.empty() || !p.unit->members.front().isL()) return {};
  const Member& m = p.unit->members.front();
  const double nw = p.rot ? m.notchH : m.notchW, nh = p.rot ? m.notchW : m.notchH;
  return {std::min(nw, p.w), std::min(nh, p.h), p.rot};
}

double placedArea(const Placement& p) {
  if (!p.unit) return 0;
  double area = 0;
  for (const Member& m : p.unit->members) {
    area += m.w * m.h;
    // Clipped to the member's own unturned sides, so the area is the same whether or not the
    // placement is turned.
    if (m.isL()) area -= std::min(m.notchW, m.w) * std::min(m.notchH, m.h);
  }
  return area;
}

}  // namespace bv::engine
