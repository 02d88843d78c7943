/*
 * Turns the cheapest way of cutting a slab into the operator's list of cuts. sawOrder has Search
 * price the whole trimmed slab, and if that succeeds Walker goes through the chosen options again,
 * from the slab down to its parts, adding cuts and compaction moves to one SawOrder. The walk
 * slices parts with the same sums as the search, so that best finds them in its memo. Stages and
 * numbers are settled after the walk.
 */
#include "saw/saw_order.h"

#include <algorithm>
#include <cstddef>

#include "saw/geom.h"
#include "saw/numbering.h"
#include "saw/plan_pieces.h"
#include "saw/saw_search.h"

namespace bv::saw {

using namespace detail;
using engine::within;

namespace {

// Writes the operator order by a depth-first walk of the best options.
class Walker {
 public:
  Walker(Search& s, SawOrder& out) : s_(s), out_(out) {}

  void walk(const Rect& R, const Ids& P) {
    if (P.empty()) return;
    const Option& o = s_.best(R, P);
    const double k = s_.kerf();
    switch (o.kind) {
      case Option::Kind::None:
      case Option::Kind::Leaf:
        return;
      case Option::Kind::Single:
        chain(R, P, o.d);
        return;
      case Option::Kind::Grid: {
        const Dir d = o.d, x = other(d);
        const Option g = o;  // the memo may grow while the cells are walked
        for (const double c : g.strips) cut(d == Dir::V, s_.written(P, d, c), engine::lo(R, x), engine::hi(R, x));
        for (const double c : g.common) cut(x == Dir::V, s_.written(P, x, c), engine::lo(R, d), engine::hi(R, d));
        for (std::size_t i = 0; i <= g.strips.size(); ++i) {
          const double a = i == 0 ? engine::lo(R, d) : g.strips[i - 1] + k;
          const double b = i == g.strips.size() ? engine::hi(R, d) : g.strips[i];
          const Rect strip = slice(R, d, a, b);
          const Ids in = s_.within(strip, P);
          for (std::size_t j = 0; j <= g.common.size(); ++j) {
            const double ca = j == 0 ? engine::lo(R, x) : g.common[j - 1] + k;
            const double cb = j == g.common.size() ? engine::hi(R, x) : g.common[j];
            const Rect cell = slice(strip, x, ca, cb);
            walk(cell, s_.within(cell, in));
          }
        }
        return;
      }
      case Option::Kind::Notch: {
        const NotchOption n = o.notch;
        cut(true, n.xN, n.yN, n.vB);
        cut(false, n.yc, n.hA, n.hB);
        // idsOf compares the pointer with the addresses of n's own members, so the part and the
        // option passed must belong to the same object.
        for (const Rect* part : {&n.arm, &n.pocket, &n.column}) walk(*part, s_.idsOf(P, n, part));
        return;
      }
    }
  }

 private:
  struct Part {
    Rect r;
    Ids ids;
  };

  // A single cut whose sides are cut again the same way, recursively, is
  // one group for the operator.
  void collect(const Rect& R, const Ids& P, Dir d, std::vector<double>& lines, std::vector<Part>& parts) {
    const Option& o = s_.best(R, P);
    if (P.empty() || o.kind != Option::Kind::Single || o.d != d) {
      parts.push_back({R, P});
      return;
    }
    const double c = o.c;
    lines.push_back(c);
    const Rect A = slice(R, d, engine::lo(R, d), c);
    const Rect B = slice(R, d, c + s_.kerf(), engine::hi(R, d));
    const Ids inA = s_.within(A, P), inB = s_.within(B, P);
    collect(A, inA, d, lines, parts);
    collect(B, inB, d, lines, parts);
  }

  void chain(const Rect& R, const Ids& P, Dir d) {
    std::vector<double> lines;
    std::vector<Part> parts;
    collect(R, P, d, lines, parts);
    // collect notes a cut before those on its near side, so 60 can come ahead of 30; the operator
    // gets them ascending.
    std::sort(lines.begin(), lines.end());
    std::stable_sort(parts.begin(), parts.end(),
                     [d](const Part& a, const Part& b) { return engine::lo(a.r, d) < engine::lo(b.r, d); });
    const Dir x = other(d);
    for (const double c : lines) cut(d == Dir::V, s_.written(P, d, c), engine::lo(R, x), engine::hi(R, x));

    // Compaction lays the parts holding pieces one kerf apart from the
    // chain's start, so the waste gathers at its end.
    double pos = engine::lo(R, d);
    // With kerf 5 and pieces at 0 to 30 and 60 to 90: the first stays and pos becomes 35, the
    // waste part is skipped, and the second gets 35 - 60 = -25. Rectangles keep their uncompacted
    // positions, and a chain's moves are recorded before those of chains inside its parts.
    for (const Part& p : parts) {
      if (p.ids.empty()) continue;
      const double start = engine::lo(p.r, d);
      if (std::fabs(start - pos) > EPS) out_.moves.push_back(SawMove{p.r, d == Dir::V, pos - start});
      pos += size(p.r, d) + s_.kerf();
    }

    // After vertical cuts the operator takes the rightmost part first.
    std::size_t firstPart = parts.size();
    // If the rightmost part holds no pieces it is waste, and the parts are then walked left to
    // right; after horizontal cuts they go top to bottom.
    if (d == Dir::V && !parts.empty() && !parts.back().ids.empty()) {
      firstPart = parts.size() - 1;
      walk(parts[firstPart].r, parts[firstPart].ids);
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (i != firstPart) walk(parts[i].r, parts[i].ids);
  }

  // Each cut starts as stage 2 without a number; sawOrder settles both later.
  void cut(bool v, double at, double a, double b) {
    PlanCut c;
    c.stage.n = 2;
    c.v = v;
    c.at = at;
    c.a = a;
    c.b = b;
    out_.cuts.push_back(c);
  }

  Search& s_;
  SawOrder& out_;
};

// Decides where stage 1 ends: on a 100 x 60 slab without trim, vertical cuts at 30 and 60 over the
// full height pass, and a horizontal one from x 60 to 100 ends the run.
bool spansBox(const PlanCut& c, const Rect& box) {
  return c.v ? c.a <= box.y + EPS && c.b >= bottom(box) - EPS : c.a <= box.x + EPS && c.b >= right(box) - EPS;
}

}  // namespace

std::optional<SawOrder> sawOrder(const engine::Layout& L, double kerf, double trim) {
  const PlanPieces pp = planRects(L);
  const Rect box{trim, trim, L.sheet.w - 2 * trim, L.sheet.h - 2 * trim, {}};
  Search search(pp, kerf, box);
  Ids all(pp.pieces.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  const Ids in = search.within(box, all);
  // A piece reaching outside the trimmed slab makes the cost infinite, hence no order; a slab
  // without pieces costs 0 and gets its trims alone.
  const double cost = in.size() == all.size() ? search.best(box, in).cost : INF;
  // Past the budget, parts not yet solved count as impossible, so even a finite cost may not be
  // the least.
  if (!std::isfinite(cost) || search.over()) return std::nullopt;

  SawOrder out;
  out.cuts = slabTrimCuts(L.sheet, trim);
  const std::size_t trims = out.cuts.size();
  Walker(search, out).walk(box, in);
  // Leading cuts that cross the whole trimmed slab are stage 1.
  for (std::size_t i = trims; i < out.cuts.size() && spansBox(out.cuts[i], box); ++i) out.cuts[i].stage.n = 1;
  // Numbering comes last, so the stage test compares unrounded ends and the trims take the first
  // numbers.
  numberCuts(out.cuts);
  return out;
}

}  // namespace bv::saw
