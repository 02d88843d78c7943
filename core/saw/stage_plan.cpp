/*
 * Finds straight cuts that part the pieces of a slab and counts the stages they take. Planner
 * builds a tree by recursion: solve tries the full lines through a part and then the notch
 * options, while divide and tryNotch call solve again for the parts they make. cutPlanK solves the
 * slab once with vertical and once with horizontal cuts first, keeps the better tree and walks it
 * into a numbered cut list. stagePlan repeats this with kerf 0 when the real kerf gives no plan.
 */
#include "saw/stage_plan.h"

#include <algorithm>
#include <cstddef>
#include <deque>

#include "saw/geom.h"
#include "saw/numbering.h"
#include "saw/plan_pieces.h"

namespace bv::saw {

using namespace detail;
using engine::within;

namespace {

// One node of the decomposition: a part and how it is cut.
struct Node {
  enum class Kind { Leaf, Divided, Notch };
  Kind kind = Kind::Leaf;
  Rect part;
  std::vector<Rect> pieces;
  Dir d = Dir::V;             // Divided: direction of its cuts
  std::vector<double> cuts;   // Divided: ascending
  NotchOption notch;          // Notch: the option taken
  std::vector<Node> kids;     // parts holding pieces, in cutting order
  double stages = NO_PLAN;
};

class Planner {
 public:
  Planner(const PlanPieces& pp, double k) : pp_(pp), k_(k) {}

  Node solve(const Rect& R, const std::vector<Rect>& P, Dir d) const {
    Node best;
    best.part = R;
    best.pieces = P;
    // A lone piece needs no parting; trimming its waste later doesn't count as a stage.
    if (P.size() <= 1) {
      best.stages = 0;
      return best;
    }
    const std::vector<double> cs = fullLines(R, P, d);
    // best stays at NO_PLAN unless divide succeeds, and tryNotch replaces it only with fewer
    // stages, so full lines win a tie.
    if (!cs.empty()) divide(best, cs, d);
    for (const Notch& N : pp_.notches)
      for (const NotchOption& o : notchParts(R, P, N, k_)) tryNotch(best, o);
    return best;
  }

 private:
  // Lines that run through the whole part without cutting a piece.
  std::vector<double> fullLines(const Rect& R, const std::vector<Rect>& P, Dir d) const {
    std::vector<double> vals;
    // A candidate sits on the far edge of a piece, with the blade running from c to c + k_. At a
    // notch it is yN - k_, so that the blade ends at yN.
    for (const Rect& p : P) vals.push_back(engine::hi(p, d));
    if (d == Dir::H)
      for (const Notch& N : pp_.notches) vals.push_back(N.yN - k_);
    // An unreadable edge gives no line (and must never reach the sort).
    std::erase_if(vals, [](double v) { return !std::isfinite(v); });
    std::sort(vals.begin(), vals.end());
    std::vector<double> kept;
    for (const double c : vals) {
      // More than a blade's width must remain beyond the line. In a part from 0 to 100 with kerf 5
      // and pieces ending at 40 and 100, 40 stays and 100 goes, being past 95.
      if (!(c > engine::lo(R, d) + EPS && c < engine::hi(R, d) - k_ - EPS)) continue;
      bool straddled = false;
      for (const Rect& p : P)
        if (engine::lo(p, d) < c - EPS && engine::hi(p, d) > c + EPS) straddled = true;
      if (straddled) continue;
      if (d == Dir::V && isJoint(R, c)) continue;
      pushNew(kept, c);
    }
    return kept;
  }

  // The joint between an L's column and arm is never cut.
  bool isJoint(const Rect& R, double c) const {
    for (const Notch& N : pp_.notches)
      if (std::fabs(c - N.xN) <= EPS && R.y < N.yN - EPS && bottom(R) > N.top + EPS) return true;
    return false;
  }

  void divide(Node& node, const std::vector<double>& cs, Dir d) const {
    std::vector<Node> kids;
    std::size_t placed = 0;
    double most = 0;
    for (std::size_t i = 0; i <= cs.size(); ++i) {
      // Each strip starts where the previous blade ends: a cut at 40 with kerf 5 gives 0 to 40 and
      // 45 to 100. This relies on cs being ascending.
      const double a = i == 0 ? engine::lo(node.part, d) : cs[i - 1] + k_;
      const double b = i == cs.size() ? engine::hi(node.part, d) : cs[i];
      const Rect part = slice(node.part, d, a, b);
      std::vector<Rect> in;
      for (const Rect& p : node.pieces)
        if (within(p, part)) in.push_back(p);
      if (in.empty()) continue;
      placed += in.size();
      Node kid = solve(part, in, other(d));
      if (!std::isfinite(kid.stages)) return;
      most = std::max(most, kid.stages);
      kids.push_back(std::move(kid));
    }
    // A piece under the blade lies in no strip. Pieces 0 to 50 and 50 to 100 with kerf 5 are cut
    // at 50, the second strip starts at 55, only one piece is placed, and the node is left as it
    // was, without a plan.
    if (placed != node.pieces.size()) return;
    node.kind = Node::Kind::Divided;
    node.d = d;
    node.cuts = cs;
    node.kids = std::move(kids);
    // Strips share their stages, so only the deepest counts: two strips that each need one more
    // cut make 1 + 1 = 2.
    node.stages = 1 + most;
  }

  void tryNotch(Node& best, const NotchOption& o) const {
    std::vector<Node> kids;
    double most = 0;
    const std::pair<const Rect*, const std::vector<Rect>*> parts[] = {
        {&o.arm, &o.armPieces}, {&o.pocket, &o.pocketPieces}, {&o.column, &o.columnPieces}};
    for (const auto& [part, in] : parts) {
      if (in->empty()) continue;
      Node v = solve(*part, *in, Dir::V);
      Node h = solve(*part, *in, Dir::H);
      // Unlike a strip, a notch part may start in either direction; a tie goes to vertical.
      Node kid = h.stages < v.stages ? std::move(h) : std::move(v);
      if (!std::isfinite(kid.stages)) return;
      most = std::max(most, kid.stages);
      kids.push_back(std::move(kid));
    }
    if (!(1 + most < best.stages)) return;
    best.kind = Node::Kind::Notch;
    best.notch = o;
    best.cuts.clear();
    best.kids = std::move(kids);
    best.stages = 1 + most;
  }

  const PlanPieces& pp_;
  double k_;
};

PlanCut lineCut(int stage, bool v, double at, double a, double b) {
  PlanCut c;
  c.stage.n = stage;
  c.v = v;
  c.at = at;
  c.a = a;
  c.b = b;
  return c;
}

PlanCut trimCut(bool v, double at, double a, double b) {
  PlanCut c = lineCut(0, v, at, a, b);
  c.stage.trim = true;
  return c;
}

// The trims that take the waste off a lone piece in its part.
void pieceTrims(Rect r, const Rect& p, double k, std::vector<PlanCut>& out) {
  // Waste no wider than the blade gets no cut. r shrinks with each trim, so later ones span only
  // what is left: for a part from (32, 0) to (100, 50), kerf 2 and a 60 x 20 piece at (40, 0), the
  // cuts are vertical at 40 over 0 to 50, then horizontal at 20 over 40 to 100.
  if (right(r) - right(p) > k + EPS) {
    out.push_back(trimCut(true, right(p), r.y, bottom(r)));
    r.w = right(p) - r.x;
  }
  if (p.x - r.x > k + EPS) {
    out.push_back(trimCut(true, p.x, r.y, bottom(r)));
    // The width is set first because right(r) still needs the old x.
    r.w = right(r) - p.x;
    r.x = p.x;
  }
  if (bottom(r) - bottom(p) > k + EPS) {
    out.push_back(trimCut(false, bottom(p), r.x, right(r)));
    r.h = bottom(p) - r.y;
  }
  if (p.y - r.y > k + EPS) {
    out.push_back(trimCut(false, p.y, r.x, right(r)));
    r.h = bottom(r) - p.y;
    r.y = p.y;
  }
}

}  // namespace

namespace detail {

std::vector<PlanCut> slabTrimCuts(const engine::Sheet& s, double trim) {
  std::vector<PlanCut> out;
  if (!(trim > EPS)) return out;
  out.push_back(lineCut(0, false, trim, 0, s.w));
  out.push_back(lineCut(0, false, s.h - trim, 0, s.w));
  out.push_back(lineCut(0, true, trim, trim, s.h - trim));
  out.push_back(lineCut(0, true, s.w - trim, trim, s.h - trim));
  return out;
}

void numberCuts(std::vector<PlanCut>& cuts) {
  int no = 0;
  for (PlanCut& c : cuts) {
    c.no = ++no;
    // Rounding waits until here so that the search and the trims work with unrounded coordinates.
    c.at = round4(c.at);
    c.a = round4(c.a);
    c.b = round4(c.b);
  }
}

}  // namespace detail

CutPlan cutPlanK(const engine::Layout& L, double kerf, double trim) {
  const PlanPieces pp = planRects(L);
  const Rect box{trim, trim, L.sheet.w - 2 * trim, L.sheet.h - 2 * trim, {}};
  const Planner planner(pp, kerf);
  Node v = planner.solve(box, pp.pieces, Dir::V);
  Node h = planner.solve(box, pp.pieces, Dir::H);
  // On a tie the first cuts run along the slab's long side.
  const bool pickH = h.stages < v.stages || (!(v.stages < h.stages) && box.w >= box.h);
  const Node& root = pickH ? h : v;

  CutPlan plan;
  plan.stages = root.stages;
  plan.feasible = std::isfinite(root.stages);
  plan.first = pickH ? Dir::H : Dir::V;
  plan.inner = pp.inner;
  if (!plan.feasible) return plan;

  plan.cuts = slabTrimCuts(L.sheet, trim);
  std::deque<std::pair<const Node*, int>> queue{{&root, 1}};
  std::vector<const Node*> leaves;
  while (!queue.empty()) {
    // Copied rather than bound by reference, because pop_front destroys the element.
    const auto [node, level] = queue.front();
    queue.pop_front();
    const Rect& R = node->part;
    if (node->kind == Node::Kind::Divided) {
      const Dir o = other(node->d);
      for (const double c : node->cuts)
        plan.cuts.push_back(lineCut(level, node->d == Dir::V, c, engine::lo(R, o), engine::hi(R, o)));
    } else if (node->kind == Node::Kind::Notch) {
      const NotchOption& n = node->notch;
      plan.cuts.push_back(lineCut(level, true, n.xN, n.yN, n.vB));
      plan.cuts.push_back(lineCut(level, false, n.yc, n.hA, n.hB));
    } else if (node->pieces.size() == 1) {
      leaves.push_back(node);
    }
    // Going breadth first puts the cuts in stage order; the trims of the leaves follow after the
    // last stage.
    for (const Node& kid : node->kids) queue.emplace_back(&kid, level + 1);
  }
  for (const Node* leaf : leaves) pieceTrims(leaf->part, leaf->pieces.front(), kerf, plan.cuts);
  numberCuts(plan.cuts);
  return plan;
}

CutPlan stagePlan(const engine::Layout& L, double kerf, double trim) {
  CutPlan plan = cutPlanK(L, kerf, trim);
  if (plan.feasible || !(kerf > 0)) return plan;
  CutPlan bare = cutPlanK(L, 0, trim);
  // No plan even at kerf 0 means the pieces block each other, as in a pinwheel, so this isn't a
  // kerf clash.
  if (!bare.feasible) return plan;
  // Two pieces touch without room for the blade: show how the slab would
  // be cut, but never prefer it.
  bare.shownStages = bare.stages;
  bare.stages = NO_PLAN;
  bare.feasible = false;
  bare.kerfClash = true;
  return bare;
}

double stagesOf(const engine::Layout& L, double kerf, double trim) { return stagePlan(L, kerf, trim).stages; }

std::vector<engine::Seg> planSegs(const CutPlan& P) {
  std::vector<engine::Seg> out;
  out.reserve(P.cuts.size());
  for (const PlanCut& c : P.cuts)
    out.push_back(c.v ? engine::Seg{c.at, c.a, c.at, c.b} : engine::Seg{c.a, c.at, c.b, c.at});
  return out;
}

}  // namespace bv::saw
