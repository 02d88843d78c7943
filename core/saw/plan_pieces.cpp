/*
 * Reduces a layout to the rectangles the saw has to part, and lists the ways to cut round an L's
 * inner corner. planRects first sets aside boxes lying inside bigger ones, then splits an L when
 * another piece pokes into its notch, and frees the boxes waiting there. notchParts later takes
 * one of the recorded notches with a part and its pieces. y grows downwards, so an L's arm lies
 * above its notch.
 */
#include "saw/plan_pieces.h"

#include <cstddef>

#include "engine/free_space.h"
#include "saw/geom.h"

namespace bv::saw {

using namespace detail;
using engine::ovl;
using engine::within;

namespace {

Rect boxOf(const engine::Placement& p) { return Rect{p.x, p.y, p.w, p.h, {}}; }

bool notchedL(const engine::Placement& p) {
  return p.unit && p.unit->single() && !p.unit->members.empty() && p.unit->members.front().isL();
}

}  // namespace

PlanPieces planRects(const engine::Layout& L) {
  const auto& pl = L.placements;
  const std::size_t n = pl.size();
  std::vector<Rect> boxes;
  boxes.reserve(n);
  for (const auto& p : pl) boxes.push_back(boxOf(p));

  // A box inside a bigger one sits in an L's notch and comes out with it.
  std::vector<bool> inner(n, false);
  // The area must be smaller by more than EPS, or two equal boxes would each count as inside the
  // other and both vanish from the pieces.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n && !inner[i]; ++j)
      if (j != i && within(boxes[i], boxes[j]) && boxes[i].w * boxes[i].h < boxes[j].w * boxes[j].h - EPS)
        inner[i] = true;

  PlanPieces out;
  std::vector<int> owner;  // placement of each plan piece
  for (std::size_t i = 0; i < n; ++i)
    if (!inner[i]) {
      out.pieces.push_back(boxes[i]);
      owner.push_back(static_cast<int>(i));
    }

  for (std::size_t i = 0; i < n; ++i) {
    if (inner[i] || !notchedL(pl[i])) continue;
    const engine::NotchGeom g = engine::notchGeom(pl[i]);
    if (!(g.nw > EPS && g.nh > EPS)) continue;
    const Rect& box = boxes[i];
    // Earlier splits shift the positions in pieces, so the L is looked up through owner, which
    // must change in step with pieces.
    std::size_t self = 0;
    while (self < owner.size() && owner[self] != static_cast<int>(i)) ++self;
    if (self == owner.size()) continue;

    std::vector<std::size_t> straddlers;
    for (std::size_t q = 0; q < out.pieces.size(); ++q)
      if (q != self && ovl(out.pieces[q], box)) straddlers.push_back(q);
    if (straddlers.empty()) continue;

    // Box 100 x 80 at 0,0 with a 40 x 30 notch open to the right: xN = 60, yN = 50, column x 0 to
    // 60 at full height, arm x 60 to 100 and y 0 to 50.
    const double xN = g.left ? box.x + g.nw : right(box) - g.nw;
    const double yN = bottom(box) - g.nh;
    const Rect column = g.left ? Rect{xN, box.y, right(box) - xN, box.h, {}} : Rect{box.x, box.y, xN - box.x, box.h, {}};
    const Rect arm = g.left ? Rect{box.x, box.y, xN - box.x, box.h - g.nh, {}}
                            : Rect{xN, box.y, right(box) - xN, box.h - g.nh, {}};
    bool clash = false;
    for (const std::size_t q : straddlers)
      if (ovl(out.pieces[q], column) || ovl(out.pieces[q], arm)) clash = true;
    // A real overlap: the plan will be inseparable and the safety check says so.
    if (clash) continue;

    // A notch as deep or as long as the whole box leaves no arm (or no
    // column): only the parts with stone in them are pieces.
    std::vector<Rect> parts;
    for (const Rect& r : {column, arm})
      if (r.w > EPS && r.h > EPS) parts.push_back(r);
    out.pieces.erase(out.pieces.begin() + static_cast<std::ptrdiff_t>(self));
    owner.erase(owner.begin() + static_cast<std::ptrdiff_t>(self));
    out.pieces.insert(out.pieces.begin() + static_cast<std::ptrdiff_t>(self), parts.begin(), parts.end());
    owner.insert(owner.begin() + static_cast<std::ptrdiff_t>(self), parts.size(), static_cast<int>(i));
    // Once the L is split, the boxes in it need cuts of their own; one that also lies in another
    // box stays inner.
    for (std::size_t j = 0; j < n; ++j) {
      if (!inner[j] || !within(boxes[j], box)) continue;
      bool elsewhere = false;
      for (std::size_t q = 0; q < n && !elsewhere; ++q)
        if (q != i && q != j && within(boxes[j], boxes[q])) elsewhere = true;
      if (elsewhere) continue;
      inner[j] = false;
      out.pieces.push_back(boxes[j]);
      owner.push_back(static_cast<int>(j));
    }
    out.notches.push_back(Notch{xN, yN, g.left, box.y});
  }

  for (std::size_t i = 0; i < n; ++i)
    if (inner[i]) ++out.inner;
  return out;
}

std::vector<NotchOption> notchParts(const Rect& R, const std::vector<Rect>& P, const Notch& N, double k) {
  std::vector<NotchOption> out;
  // If the part reaches above the L, its arm area would not start at the L's top edge, so the
  // corner gives no option.
  if (N.top > R.y + EPS) return out;
  if (!(N.xN > R.x + EPS && N.xN < right(R) - EPS && N.yN > R.y + EPS && N.yN < bottom(R) - EPS)) return out;
  const bool openRight = !N.left;
  const double hA = openRight ? N.xN : R.x;
  const double hB = openRight ? right(R) : N.xN;
  for (const Rect& p : P)
    if (p.x < N.xN - EPS && right(p) > N.xN + EPS && bottom(p) > N.yN + EPS) return out;

  const Rect column = openRight ? Rect{R.x, R.y, N.xN - R.x, R.h, {}} : Rect{N.xN, R.y, right(R) - N.xN, R.h, {}};
  // The operator may also cut under a piece that hangs below the notch top.
  std::vector<double> levels{N.yN};
  for (const Rect& p : P) {
    const bool onOpen = openRight ? p.x >= N.xN - EPS : right(p) <= N.xN + EPS;
    const double b = bottom(p);
    if (onOpen && b > N.yN + EPS && b < bottom(R) - k - EPS) pushNew(levels, b);
  }

  for (const double yc : levels) {
    bool crossed = false;
    for (const Rect& p : P)
      if (p.y < yc - EPS && bottom(p) > yc + EPS && p.x < hB - EPS && right(p) > hA + EPS) crossed = true;
    if (crossed) continue;
    NotchOption o;
    o.xN = N.xN;
    o.yN = N.yN;
    o.vB = bottom(R);
    o.yc = yc;
    o.hA = hA;
    o.hB = hB;
    o.arm = Rect{hA, R.y, hB - hA, yc - R.y, {}};
    // The kerf is taken from the pocket, not from column or arm: in a part 100 x 80 at 0,0 with xN
    // = 60, yc = 50 and k = 2, the pocket starts at 62,52 and is 38 x 28.
    o.pocket = openRight ? Rect{N.xN + k, yc + k, right(R) - N.xN - k, bottom(R) - yc - k, {}}
                         : Rect{R.x, yc + k, N.xN - k - R.x, bottom(R) - yc - k, {}};
    o.column = column;
    bool all = true;
    // A piece in none of the three areas, such as one starting within the kerf below yc, rules the
    // level out. Search::idsOf repeats this order of tests, so change both together.
    for (const Rect& p : P) {
      if (within(p, o.arm))
        o.armPieces.push_back(p);
      else if (within(p, o.pocket))
        o.pocketPieces.push_back(p);
      else if (within(p, o.column))
        o.columnPieces.push_back(p);
      else
        all = false;
    }
    if (all) out.push_back(std::move(o));
  }
  return out;
}

}  // namespace bv::saw
