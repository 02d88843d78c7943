#pragma once
// The search behind the operator order (not part of the saw plan's
// contract): the cheapest way to cut every part, memoised by the part, with
// a work counter that gives up past SAW_BUDGET.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/js_read.h"
#include "base/js_write.h"
#include "saw/geom.h"
#include "saw/plan_pieces.h"
#include "saw/saw_order.h"

namespace bv::saw::detail {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double COST_TOL = 1e-6;

using Ids = std::vector<int>;

// How a part is best cut.
struct Option {
  enum class Kind { None, Leaf, Single, Grid, Notch };
  Kind kind = Kind::None;  // None: no pieces, or no way found
  double cost = INF;
  double rank = 9;
  Dir d = Dir::V;              // Single: cut direction; Grid: strip cut direction
  double c = 0;                // Single: the line (the cut takes c to c + k)
  std::vector<double> strips;  // Grid: strip cuts, ascending
  std::vector<double> common;  // Grid: cross lines shared by every strip
  NotchOption notch;           // Notch
};

class Search {
 public:
  Search(const PlanPieces& pp, double k, const Rect& box) : pp_(pp), k_(k), box_(box) {
    // Size signature of each piece: short and long side to 2 decimals and
    // which way it lies. Equal texts get one number, so two sets compare
    // as sorted number lists.
    std::vector<std::string> texts;
    for (const Rect& p : pp_.pieces) {
      const double s = std::min(p.w, p.h), l = std::max(p.w, p.h);
      texts.push_back(toFixed(s, 2) + "x" + toFixed(l, 2) + (p.w >= p.h ? "w" : "h"));
    }
    std::vector<std::string> sorted = texts;
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& t : texts)
      sig_.push_back(static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), t) - sorted.begin()));
  }

  bool over() const { return over_; }

  const Option& best(const Rect& R, const Ids& P) {
    const Key key = keyOf(R);
    if (const auto it = memo_.find(key); it != memo_.end()) return it->second;
    if (work_ > SAW_BUDGET) {
      over_ = true;
      return spent_;
    }
    Option opt = solve(R, P);
    return memo_.insert_or_assign(key, std::move(opt)).first->second;
  }

  Ids within(const Rect& R, const Ids& P) const {
    Ids in;
    for (const int i : P)
      if (engine::within(pp_.pieces[i], R)) in.push_back(i);
    return in;
  }

  // Lines c with the cut taking c to c + k, right after a piece or one kerf
  // before one, that cut no piece.
  std::vector<double> lines(const Rect& R, const Ids& P, Dir d) {
    work_ += 2 * static_cast<long>(P.size());
    std::vector<double> vals;
    for (const int i : P) {
      vals.push_back(engine::hi(pp_.pieces[i], d));
      vals.push_back(engine::lo(pp_.pieces[i], d) - k_);
    }
    // An unreadable edge gives no line (and must never reach the sort).
    std::erase_if(vals, [](double v) { return !std::isfinite(v); });
    std::sort(vals.begin(), vals.end());
    std::vector<double> kept;
    for (const double c : vals) {
      if (!(c > engine::lo(R, d) + EPS && c + k_ < engine::hi(R, d) - EPS)) continue;
      bool hit = false;
      for (const int i : P) {
        const Rect& p = pp_.pieces[i];
        if (engine::lo(p, d) < c + k_ - EPS && engine::hi(p, d) > c + EPS) {
          hit = true;
          break;
        }
      }
      if (!hit) pushNew(kept, c);
    }
    return kept;
  }

  std::vector<int> signature(const Ids& P) const {
    std::vector<int> s;
    s.reserve(P.size());
    for (const int i : P) s.push_back(sig_[i]);
    std::sort(s.begin(), s.end());
    return s;
  }

  // The line as the operator measures it: the edge of a piece.
  double written(const Ids& P, Dir d, double c) const {
    for (const int i : P)
      if (std::fabs(engine::hi(pp_.pieces[i], d) - c) <= EPS) return c;
    return c + k_;
  }

  double kerf() const { return k_; }
  const Rect& box() const { return box_; }

 private:
  // A part is remembered by its position and size, each to 3 decimals.
  using Key = std::array<long long, 4>;
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      std::size_t h = 0;
      for (const long long v : k) h = h * 1000003u ^ std::hash<long long>()(v);
      return h;
    }
  };

  // x to 3 decimals as JS toFixed(3) rounds it, in thousandths.
  static long long thousandths(double x) {
    const double t = x * 1000;
    const double frac = std::fabs(t - std::trunc(t));
    // Near a half the product's own rounding could decide: ask the exact text.
    if (std::fabs(frac - 0.5) < 1e-6) return std::llround(textToNumber(toFixed(x, 3)) * 1000);
    return std::llround(t);
  }

  static Key keyOf(const Rect& R) { return {thousandths(R.x), thousandths(R.y), thousandths(R.w), thousandths(R.h)}; }

  static void consider(Option& best, Option cand) {
    if (cand.cost < best.cost - COST_TOL ||
        (std::fabs(cand.cost - best.cost) <= COST_TOL && cand.rank < best.rank))
      best = std::move(cand);
  }

  Option solve(const Rect& R, const Ids& P) {
    Option best;
    if (P.empty()) {
      best.cost = 0;
      best.rank = 0;
      return best;
    }
    const std::vector<double> cv = lines(R, P, Dir::V);
    const std::vector<double> ch = lines(R, P, Dir::H);
    for (const Dir d : {Dir::V, Dir::H}) {
      const std::vector<double>& cs = d == Dir::V ? cv : ch;
      for (const double c : cs) {
        if (over_) break;
        singleCut(best, R, P, d, c);
      }
      if (!cs.empty() && !over_) grid(best, R, P, d, cs, d == Dir::V ? ch : cv);
    }
    for (const Notch& N : pp_.notches) {
      if (over_) break;
      std::vector<Rect> rects;
      for (const int i : P) rects.push_back(pp_.pieces[i]);
      for (const NotchOption& o : notchParts(R, rects, N, k_)) notchCut(best, R, P, o);
    }
    if (best.kind == Option::Kind::None && P.size() == 1 && !over_) {
      best.kind = Option::Kind::Leaf;
      best.cost = 0;
      best.rank = 0;
    }
    return best;
  }

  void singleCut(Option& best, const Rect& R, const Ids& P, Dir d, double c) {
    const Rect A = slice(R, d, engine::lo(R, d), c);
    const Rect B = slice(R, d, c + k_, engine::hi(R, d));
    const Ids inA = within(A, P), inB = within(B, P);
    if (inA.size() + inB.size() != P.size()) return;
    Option o;
    o.kind = Option::Kind::Single;
    o.d = d;
    o.c = c;
    const double len = size(R, other(d));
    const double ca = this->best(A, inA).cost;
    const double cb = this->best(B, inB).cost;
    o.cost = len + SAW_PEN + ca + cb;
    if (inA.empty() || inB.empty())
      o.rank = 1;  // cuts off waste
    else
      o.rank = signature(inA) == signature(inB) ? 2 : 0;  // divides equal sets : separates different pieces
    consider(best, std::move(o));
  }

  // Strips across the part, then lines that cross every strip in one pass:
  // a row of neighbouring pieces is cut across once.
  void grid(Option& best, const Rect& R, const Ids& P, Dir d, const std::vector<double>& cs,
            const std::vector<double>& crossAll) {
    std::vector<Rect> strips;
    std::vector<Ids> stripIds;
    std::size_t placed = 0;
    for (std::size_t i = 0; i <= cs.size(); ++i) {
      const double a = i == 0 ? engine::lo(R, d) : cs[i - 1] + k_;
      const double b = i == cs.size() ? engine::hi(R, d) : cs[i];
      strips.push_back(slice(R, d, a, b));
      stripIds.push_back(within(strips.back(), P));
      if (stripIds.back().empty()) return;
      placed += stripIds.back().size();
    }
    if (placed != P.size() || crossAll.empty()) return;
    const Dir o = other(d);
    std::vector<std::vector<double>> stripLines;
    for (std::size_t s = 0; s < strips.size(); ++s) stripLines.push_back(lines(strips[s], stripIds[s], o));
    std::vector<double> common;
    for (const double c : crossAll) {
      bool everywhere = true;
      for (const auto& sl : stripLines)
        if (std::none_of(sl.begin(), sl.end(), [c](double x) { return std::fabs(x - c) <= EPS; }))
          everywhere = false;
      if (everywhere) common.push_back(c);
    }
    if (common.empty()) return;
    double cells = 0;
    std::size_t inCells = 0;
    for (std::size_t s = 0; s < strips.size(); ++s)
      for (std::size_t i = 0; i <= common.size(); ++i) {
        const double a = i == 0 ? engine::lo(R, o) : common[i - 1] + k_;
        const double b = i == common.size() ? engine::hi(R, o) : common[i];
        const Rect cell = slice(strips[s], o, a, b);
        const Ids in = within(cell, stripIds[s]);
        inCells += in.size();
        cells += this->best(cell, in).cost;
      }
    if (inCells != P.size()) return;
    Option g;
    g.kind = Option::Kind::Grid;
    g.d = d;
    g.strips = cs;
    g.common = std::move(common);
    g.cost = static_cast<double>(cs.size()) * (size(R, o) + SAW_PEN) +
             static_cast<double>(g.common.size()) * (size(R, d) + SAW_PEN) + cells;
    const bool longSide = (d == Dir::H) == (box_.w >= box_.h);
    g.rank = longSide ? 0 : 0.5;
    consider(best, std::move(g));
  }

  void notchCut(Option& best, const Rect& R, const Ids& P, const NotchOption& n) {
    Option o;
    o.kind = Option::Kind::Notch;
    o.notch = n;
    o.rank = 0;
    double parts = 0;
    for (const Rect* part : {&n.arm, &n.pocket, &n.column}) parts += this->best(*part, idsOf(P, n, part)).cost;
    o.cost = (n.hB - n.hA + SAW_PEN) + (bottom(R) - n.yN + SAW_PEN) + parts;
    consider(best, std::move(o));
  }

 public:
  // Pieces of P in one part of a notch option, assigned as notchParts does.
  Ids idsOf(const Ids& P, const NotchOption& n, const Rect* part) const {
    Ids in;
    for (const int i : P) {
      const Rect& p = pp_.pieces[i];
      const Rect* home = engine::within(p, n.arm)      ? &n.arm
                         : engine::within(p, n.pocket) ? &n.pocket
                         : engine::within(p, n.column) ? &n.column
                                                       : nullptr;
      if (home == part) in.push_back(i);
    }
    return in;
  }

 private:
  const PlanPieces& pp_;
  double k_;
  Rect box_;
  std::vector<int> sig_;
  long work_ = 0;
  bool over_ = false;
  std::unordered_map<Key, Option, KeyHash> memo_;
  Option spent_;  // what a part costs once the budget is spent
};

}  // namespace bv::saw::detail
