#include "search/eliminate.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "engine/free_space.h"
#include "engine/pack_sheet.h"
#include "search/saw_link.h"

namespace bv::engine {
namespace {

// Sizes of a slab's free rectangles, and of its pocket candidates when
// those count: a unit that fits none of them has no position there, so
// the full search of that slab is skipped.
using Room = std::vector<Orient>;

Room roomOf(const Layout& l, const PackConfig& o) {
  Room room;
  for (const Rect& r : l.free) room.push_back({r.w, r.h, false});
  if (o.pocket && std::any_of(l.free.begin(), l.free.end(), [](const Rect& r) { return r.pk.has_value(); }))
    for (const PocketCandidate& c : pocketPairs(l.free, o.kerf)) room.push_back({c.rect.w, c.rect.h, false});
  return room;
}

// The packer's fit test, without the defect guard.
bool mayFit(const Unit& u, const Room& room) {
  for (const Orient& ori : u.orients)
    for (const Orient& r : room)
      if (r.w + EPS >= ori.w && r.h + EPS >= ori.h) return true;
  return false;
}

// The other slabs of a trial, copied only once a unit goes into them.
class TrialSlabs {
 public:
  TrialSlabs(std::vector<const Layout*> base, std::vector<const Room*> rooms, const PackConfig& o)
      : base_(std::move(base)), rooms_(std::move(rooms)), o_(o) {}
  std::size_t size() const { return base_.size(); }
  const Layout& read(std::size_t i) const {
    const auto it = changed_.find(i);
    return it == changed_.end() ? *base_[i] : it->second.first;
  }
  const Room& room(std::size_t i) const {
    const auto it = changed_.find(i);
    return it == changed_.end() ? *rooms_[i] : it->second.second;
  }
  Layout& write(std::size_t i) {
    auto it = changed_.find(i);
    if (it == changed_.end()) it = changed_.emplace(i, std::make_pair(*base_[i], Room{})).first;
    return it->second.first;
  }
  // After a write: the slab's room again.
  void wrote(std::size_t i) {
    auto& c = changed_.at(i);
    c.second = roomOf(c.first, o_);
  }
  std::vector<std::pair<std::size_t, const Layout*>> changed() const {
    std::vector<std::pair<std::size_t, const Layout*>> out;
    for (const auto& [i, c] : changed_) out.emplace_back(i, &c.first);
    return out;
  }

 private:
  std::vector<const Layout*> base_;
  std::vector<const Room*> rooms_;
  const PackConfig& o_;
  std::map<std::size_t, std::pair<Layout, Room>> changed_;
};

// `stopAtMiss`: give up at the first unit without a place (a trial that
// must place every unit is lost by then).
std::vector<UnitRef> placeIntoTrial(const std::vector<UnitRef>& units, TrialSlabs& slabs, const PackConfig& o,
                                    bool stopAtMiss = false) {
  std::vector<UnitRef> order = units;
  std::stable_sort(order.begin(), order.end(),
                   [](const UnitRef& a, const UnitRef& b) { return a->w * a->h > b->w * b->h; });
  std::vector<UnitRef> left;
  for (const UnitRef& u : order) {
    std::optional<Candidate> best;
    std::size_t at = 0;
    for (std::size_t i = 0; i < slabs.size(); ++i) {
      if (!mayFit(*u, slabs.room(i))) continue;
      const Layout& l = slabs.read(i);
      auto c = bestRectFor(*u, l.free, o, l.sheet.defects);
      if (c && (!best || c->score < best->score - EPS)) {
        best = std::move(c);
        at = i;
      }
    }
    if (!best) {
      left.push_back(u);
      if (stopAtMiss) break;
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
    slabs.wrote(at);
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
  std::vector<Room> rooms;
  for (const Layout& l : layouts) {
    base.push_back(&l);
    rooms.push_back(roomOf(l, o));
  }
  std::vector<const Room*> roomRefs;
  for (const Room& r : rooms) roomRefs.push_back(&r);
  TrialSlabs slabs(base, roomRefs, o);
  auto left = placeIntoTrial(units, slabs, o);
  std::vector<Layout> out;
  for (std::size_t i = 0; i < layouts.size(); ++i) out.push_back(slabs.read(i));
  layouts = std::move(out);
  return left;
}

std::vector<Layout> eliminate(const std::vector<Layout>& layouts, const PackConfig& o, bool keepDefective, int lim) {
  Elimination e(layouts, o, keepDefective, lim);
  while (!e.work()) {
  }
  return std::move(e.layouts());
}

Elimination::Elimination(std::vector<Layout> layouts, const PackConfig& o, bool keepDefective, int lim)
    : cur_(std::move(layouts)), o_(o), keepDefective_(keepDefective), lim_(lim) {}

bool Elimination::work() {
  if (over_) return true;
  if (!inRound_) over_ = !startRound();
  else over_ = !tryCandidate();
  return over_;
}

// False when no round is left to run.
bool Elimination::startRound() {
  if (round_ >= 20) return false;
  // The rooms of slabs a trial left alone carry over from the last round.
  if (rooms_.size() != cur_.size()) {
    rooms_.resize(cur_.size());
    for (std::size_t i = 0; i < cur_.size(); ++i) rooms_[i] = roomOf(cur_[i], o_);
  }
  std::vector<double> area(cur_.size());
  cand_.clear();
  for (std::size_t i = 0; i < cur_.size(); ++i) {
    area[i] = boxArea(cur_[i]);
    if (!(keepDefective_ && !cur_[i].sheet.defects.empty())) cand_.push_back(i);
  }
  std::stable_sort(cand_.begin(), cand_.end(), [&](std::size_t a, std::size_t b) { return area[a] < area[b]; });
  next_ = 0;
  inRound_ = true;
  return true;
}

// False when the round ended without a change: the pass is over.
bool Elimination::tryCandidate() {
  if (next_ >= cand_.size()) return false;
  const std::size_t c = cand_[next_++];
  std::vector<const Layout*> others;
  std::vector<const Room*> otherRooms;
  others.reserve(cur_.size());
  otherRooms.reserve(cur_.size());
  for (std::size_t i = 0; i < cur_.size(); ++i)
    if (i != c) {
      others.push_back(&cur_[i]);
      otherRooms.push_back(&rooms_[i]);
    }
  std::vector<UnitRef> units;
  for (const Placement& p : cur_[c].placements) units.push_back(p.unit);
  TrialSlabs slabs(others, otherRooms, o_);
  if (!placeIntoTrial(units, slabs, o_, true).empty()) return true;
  if (lim_ > 0)
    for (const auto& [i, l] : slabs.changed())
      if (slabStages(*l, o_.kerf, o_.trim) > lim_) return true;
  std::vector<Layout> next;
  std::vector<Room> nextRooms;
  next.reserve(others.size());
  nextRooms.reserve(others.size());
  for (std::size_t i = 0; i < others.size(); ++i) {
    next.push_back(slabs.read(i));
    nextRooms.push_back(slabs.room(i));
  }
  cur_ = std::move(next);
  rooms_ = std::move(nextRooms);
  ++round_;
  inRound_ = false;
  return true;
}

}  // namespace bv::engine
