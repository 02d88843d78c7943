#include "saw/saw_order.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <unordered_map>

#include "base/js_read.h"
#include "base/js_write.h"
#include "saw/geom.h"
#include "saw/numbering.h"
#include "saw/plan_pieces.h"

namespace bv::saw {

using namespace detail;
using engine::within;

namespace {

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
    std::sort(lines.begin(), lines.end());
    std::stable_sort(parts.begin(), parts.end(),
                     [d](const Part& a, const Part& b) { return engine::lo(a.r, d) < engine::lo(b.r, d); });
    const Dir x = other(d);
    for (const double c : lines) cut(d == Dir::V, s_.written(P, d, c), engine::lo(R, x), engine::hi(R, x));

    // Compaction lays the parts holding pieces one kerf apart from the
    // chain's start, so the waste gathers at its end.
    double pos = engine::lo(R, d);
    for (const Part& p : parts) {
      if (p.ids.empty()) continue;
      const double start = engine::lo(p.r, d);
      if (std::fabs(start - pos) > EPS) out_.moves.push_back(SawMove{p.r, d == Dir::V, pos - start});
      pos += size(p.r, d) + s_.kerf();
    }

    // After vertical cuts the operator takes the rightmost part first.
    std::size_t firstPart = parts.size();
    if (d == Dir::V && !parts.empty() && !parts.back().ids.empty()) {
      firstPart = parts.size() - 1;
      walk(parts[firstPart].r, parts[firstPart].ids);
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (i != firstPart) walk(parts[i].r, parts[i].ids);
  }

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
  const double cost = in.size() == all.size() ? search.best(box, in).cost : INF;
  if (!std::isfinite(cost) || search.over()) return std::nullopt;

  SawOrder out;
  out.cuts = slabTrimCuts(L.sheet, trim);
  const std::size_t trims = out.cuts.size();
  Walker(search, out).walk(box, in);
  // Leading cuts that cross the whole trimmed slab are stage 1.
  for (std::size_t i = trims; i < out.cuts.size() && spansBox(out.cuts[i], box); ++i) out.cuts[i].stage.n = 1;
  numberCuts(out.cuts);
  return out;
}

}  // namespace bv::saw
