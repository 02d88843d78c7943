#include "search/eliminate.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "engine/free_space.h"
#include "engine/pack_sheet.h"
#include "search/saw_link.h"

namespace bv::engine {
namespace {

// The other slabs of a trial, copied only once a unit goes into them.
class TrialSlabs {
 public:
  explicit TrialSlabs(std::vector<const Layout*> base) : base_(std::move(base)) {}
  std::size_t size() const { return base_.size(); }
  const Layout& read(std::size_t i) const {
    const auto it = changed_.find(i);
    return it == changed_.end() ? *base_[i] : it->second;
  }
  Layout& write(std::size_t i) {
    auto it = changed_.find(i);
    if (it == changed_.end()) it = changed_.emplace(i, *base_[i]).first;
    return it->second;
  }
  const std::map<std::size_t, Layout>& changed() const { return changed_; }

 private:
  std::vector<const Layout*> base_;
  std::map<std::size_t, Layout> changed_;
};

std::vector<UnitRef> placeIntoTrial(const std::vector<UnitRef>& units, TrialSlabs& slabs, const PackConfig& o) {
  std::vector<UnitRef> order = units;
  std::stable_sort(order.begin(), order.end(),
                   [](const UnitRef& a, const UnitRef& b) { return a->w * a->h > b->w * b->h; });
  std::vector<UnitRef> left;
  for (const UnitRef& u : order) {
    std::optional<Candidate> best;
    std::size_t at = 0;
    for (std::size_t i = 0; i < slabs.size(); ++i) {
      const Layout& l = slabs.read(i);
      auto c = bestRectFor(*u, l.free, o, l.sheet.defects);
      if (c && (!best || c->score < best->score - EPS)) {
        best = std::move(c);
        at = i;
      }
    }
    if (!best) {
      left.push_back(u);
      continue;
    }
    Layout& l = slabs.write(at);
    static const std::vector<Rect> none;
    const std::vector<Rect>& ds = l.cfg.defectPlan == DefectPlan::Keep ? none : l.sheet.defects;
    commit(l.free, ds, *best, o, &l.cuts);
    Placement p;
    p.unit = u;
    p.x = best->rect.x;
    p.y = best->rect.y;
    p.w = best->w;
    p.h = best->h;
    p.rot = best->rot;
    // A placed L lends the space in its notch to the pieces after it.
    if (auto pr = notchRect(p, o.kerf); pr && !hitsDefect(*pr, l.sheet.defects)) {
      l.free.push_back(*pr);
      prune(l.free);
    }
    l.placements.push_back(std::move(p));
  }
  return left;
}

double boxArea(const Layout& l) {
  double a = 0;
  for (const Placement& p : l.placements) a += p.w * p.h;
  return a;
}

}  // namespace

std::vector<UnitRef> placeInto(const std::vector<UnitRef>& units, std::vector<Layout>& layouts, const PackConfig& o) {
  std::vector<const Layout*> base;
  for (const Layout& l : layouts) base.push_back(&l);
  TrialSlabs slabs(base);
  auto left = placeIntoTrial(units, slabs, o);
  std::vector<Layout> out;
  for (std::size_t i = 0; i < layouts.size(); ++i) out.push_back(slabs.read(i));
  layouts = std::move(out);
  return left;
}

std::vector<Layout> eliminate(const std::vector<Layout>& layouts, const PackConfig& o, bool keepDefective, int lim) {
  std::vector<Layout> cur = layouts;
  for (int round = 0; round < 20; ++round) {
    std::vector<std::size_t> cand;
    std::vector<double> area(cur.size());
    for (std::size_t i = 0; i < cur.size(); ++i) {
      area[i] = boxArea(cur[i]);
      if (!(keepDefective && !cur[i].sheet.defects.empty())) cand.push_back(i);
    }
    std::stable_sort(cand.begin(), cand.end(), [&](std::size_t a, std::size_t b) { return area[a] < area[b]; });
    bool changed = false;
    for (std::size_t c : cand) {
      std::vector<const Layout*> others;
      std::vector<std::size_t> pos;
      for (std::size_t i = 0; i < cur.size(); ++i)
        if (i != c) {
          others.push_back(&cur[i]);
          pos.push_back(i);
        }
      std::vector<UnitRef> units;
      for (const Placement& p : cur[c].placements) units.push_back(p.unit);
      TrialSlabs slabs(others);
      if (!placeIntoTrial(units, slabs, o).empty()) continue;
      bool withinLimit = true;
      if (lim > 0)
        for (const auto& [i, l] : slabs.changed())
          if (slabStages(l, o.kerf, o.trim) > lim) {
            withinLimit = false;
            break;
          }
      if (!withinLimit) continue;
      std::vector<Layout> next;
      next.reserve(others.size());
      for (std::size_t i = 0; i < others.size(); ++i) next.push_back(slabs.read(i));
      cur = std::move(next);
      changed = true;
      break;
    }
    if (!changed) break;
  }
  return cur;
}

}  // namespace bv::engine
