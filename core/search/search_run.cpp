/*
 * Packs the pool slab by slab, then runs the end passes, all in small pieces of work that step()
 * fits into its time slice. A SlabSearch finds the best layout for the slab at ptr_, and
 * finishSlab() repeats it on equal slabs that follow while units last. remaining_ and left_ track
 * the units still to place, and layouts_ collects the slabs filled. Once the search is over,
 * endWork() moves through elimination, slab clean-up and writing the record. Finalizing early
 * drops the slab in progress and runs the same end passes on what is packed.
 */
#include "search/search_run.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "base/error.h"
#include "engine/free_space.h"
#include "engine/model_json.h"
#include "engine/units.h"
#include "search/config_grid.h"
#include "search/eliminate.h"
#include "search/saw_link.h"
#include "search/unit_orders.h"

namespace bv::engine {
namespace {

// Identical slabs take one pattern at most this many at a time.
constexpr std::size_t MAX_REPEATS = 8;
// Near the end of an order every slab is searched on its own.
constexpr double REPEAT_MIN_SHARE = 0.15;

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

bool sameRect(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// Defects are compared in list order and without tolerance. The counts are compared first, which
// keeps the index valid for both lists.
bool sameSlab(const Sheet& a, const Sheet& b) {
  if (a.w != b.w || a.h != b.h || a.defects.size() != b.defects.size()) return false;
  for (std::size_t i = 0; i < a.defects.size(); ++i)
    if (!sameRect(a.defects[i], b.defects[i])) return false;
  return true;
}

// Offcuts of a defective slab rebuilt around its pieces, then every defect
// cut out of them (split whichever way leaves the bigger piece), so no
// offcut offered to stock holds a flaw.
void rebuildDefectOffcuts(Layout& l, double kerf, double trim) {
  // The usable area inside the trim: a 300 × 200 slab with trim 10 gives a box of 280 × 180 at
  // 10,10.
  const Rect box{trim, trim, l.sheet.w - 2 * trim, l.sheet.h - 2 * trim, std::nullopt};
  std::vector<Rect> free = freeAround(box, l.placements, kerf);
  for (const Rect& d : l.sheet.defects) {
    std::vector<Rect> next;
    for (const Rect& r : free) {
      std::vector<Rect> v = subtractDefect(r, d, Dir::V, 0);
      std::vector<Rect> h = subtractDefect(r, d, Dir::H, 0);
      auto biggest = [](const std::vector<Rect>& rs) {
        double a = 0;
        for (const Rect& x : rs) a = std::max(a, x.w * x.h);
        return a;
      };
      // EPS makes a near tie go to the V split, so rounding noise does not decide. The pieces kept
      // here are the input for the next defect, so an offcut over two defects is cut for both.
      const std::vector<Rect>& pick = biggest(h) > biggest(v) + EPS ? h : v;
      for (const Rect& x : pick)
        if (x.w > EPS && x.h > EPS) next.push_back(x);
    }
    free = std::move(next);
  }
  l.free = std::move(free);
}

}  // namespace

SearchRun::SearchRun(const std::vector<PieceDef>& pieceDefs, const std::vector<SheetDef>& sheetDefs, const Settings& st,
                     bool compact, bool exhaustive, bool record)
    : st_(st), compact_(compact), record_(record) {
  t_.units = buildUnits(pieceDefs, st_);
  pool_ = buildPool(sheetDefs, st_);
  t_.lim = st_.maxStages > 0 ? st_.maxStages : 0;
  t_.exhaustive = exhaustive;
  const bool anyDefect = std::any_of(pool_.begin(), pool_.end(), [](const Sheet& s) { return !s.defects.empty(); });
  const bool holed = std::any_of(t_.units.begin(), t_.units.end(), [](const UnitRef& u) {
    return u->single() && !u->members.empty() && !u->members[0].holes.empty();
  });
  t_.grid = configGrid(st_, anyDefect, holed);
  for (int s = 0; s < SORT_COUNT; ++s) t_.sorted[s] = sortedIndex(t_.units, s);
  t_.stripped[0] = stripIndex(t_.units, 'x');
  t_.stripped[1] = stripIndex(t_.units, 'y');

  // A type too big for every slab is left out whole, all its copies with it.
  std::set<std::string> tooBig;
  // Only the size inside the trim counts here, not defects: with trim 10 a 300 wide slab takes
  // units up to 280. One orientation that fits one slab is enough.
  for (const UnitRef& u : t_.units) {
    bool fits = false;
    for (const Sheet& s : pool_) {
      for (const Orient& o : u->orients)
        if (o.w <= s.w - 2 * st_.trim + EPS && o.h <= s.h - 2 * st_.trim + EPS) {
          fits = true;
          break;
        }
      if (fits) break;
    }
    if (!fits) tooBig.insert(u->typeKey);
  }
  remaining_.assign(t_.units.size(), 0);
  std::map<std::tuple<std::string, double, double>, int> keys;
  repKey_.assign(t_.units.size(), -1);
  for (std::size_t i = 0; i < t_.units.size(); ++i) {
    const Unit& u = *t_.units[i];
    // Placements are traced back to their index by the unit's address, which stays valid because
    // t_.units holds the units.
    indexOf_.emplace(&u, static_cast<int>(i));
    if (tooBig.count(u.typeKey)) {
      oversize_.push_back(t_.units[i]);
      continue;
    }
    remaining_[i] = 1;
    ++left_;
    // Units with the same type and size form one group and can stand in for each other when a
    // pattern is repeated. Oversize units never get here: they keep group -1 and a remaining_ of
    // 0.
    const auto [it, fresh] = keys.emplace(std::make_tuple(u.typeKey, u.w, u.h), static_cast<int>(repMembers_.size()));
    if (fresh) repMembers_.emplace_back();
    repKey_[i] = it->second;
    repMembers_[it->second].push_back(static_cast<int>(i));
  }
  repCursor_.assign(repMembers_.size(), 0);
}

double SearchRun::progress() const {
  const std::size_t n = t_.units.size();
  if (n == 0) return 1;
  // Counts units placed: of 10 units with 2 oversize and 4 left, the share is (10 - 4 - 2) / 10 =
  // 0.4.
  return static_cast<double>(n - left_ - oversize_.size()) / static_cast<double>(n);
}

StepReport SearchRun::step(double ms) {
  if (finalized_) throw Error("E_OPTIMIZER_FINALIZED", "step after finalize");
  const auto t0 = std::chrono::steady_clock::now();
  // Checked before the loop too, so a run with nothing to search goes straight to the end passes
  // and does not open a slab.
  if (!work_ && nothingLeft()) searched_ = true;
  // At least one piece of work when the slice is positive, however short:
  // a packing of one slab, or one piece of the end passes.
  for (bool first = true; !done_ && (first ? ms > 0 : msSince(t0) < ms); first = false) {
    if (searched_) {
      if (endWork(record_)) done_ = true;
      continue;
    }
    if (!work_) work_ = std::make_unique<SlabSearch>(pool_[ptr_], t_, remaining_);
    if (work_->work()) {
      // finishSlab() reads the best layout from work_, so the search is let go only afterwards.
      finishSlab();
      work_.reset();
      if (nothingLeft()) searched_ = true;
    }
  }
  return {done_, static_cast<int>(layouts_.size()), progress()};
}

// The cursor moves past units already taken and stays there, so repeated calls do not scan the
// group from its start again.
UnitRef SearchRun::takeFirst(int repKey) {
  const std::vector<int>& members = repMembers_[repKey];
  std::size_t& c = repCursor_[repKey];
  while (c < members.size() && !remaining_[members[c]]) ++c;
  if (c >= members.size()) throw Error("E_ENGINE_STATE", "no unit left to repeat a pattern");
  const int i = members[c++];
  remaining_[i] = 0;
  --left_;
  return t_.units[i];
}

void SearchRun::finishSlab() {
  std::optional<Layout> best = work_->bestLayout();
  if (!best) {
    ++ptr_;  // no configuration can use this slab: it stays out of the result
    return;
  }
  // Only slabs directly after this one in the pool count; the first different slab ends the row.
  std::size_t same = 1;
  while (ptr_ + same < pool_.size() && sameSlab(pool_[ptr_ + same], pool_[ptr_])) ++same;
  std::map<int, std::size_t> need;
  for (const Placement& p : best->placements) ++need[repKey_[indexOf_.at(p.unit.get())]];
  std::size_t repeats = std::numeric_limits<std::size_t>::max();
  for (const auto& [key, n] : need) {
    std::size_t available = 0;
    for (int i : repMembers_[key]) available += remaining_[i] ? 1 : 0;
    // The scarcest group sets the limit. A pattern with 2 of one group and 3 of another, with 7
    // and 6 units left, can be cut min(7 / 2, 6 / 3) = 2 times.
    repeats = std::min(repeats, available / n);
  }
  repeats = std::max<std::size_t>(1, std::min({repeats, same, MAX_REPEATS}));
  // left_ still includes this pattern's units, as they are taken below. With 100 units in the
  // order, repeats stop once fewer than 15 are left.
  if (static_cast<double>(left_) < REPEAT_MIN_SHARE * static_cast<double>(t_.units.size())) repeats = 1;
  for (std::size_t r = 0; r < repeats; ++r) {
    Layout l;
    l.sheet = pool_[ptr_ + r];
    l.placements.reserve(best->placements.size());
    for (const Placement& p : best->placements) {
      Placement q = p;
      // The first copy also draws its units from the group, so a placement may get another unit of
      // the same type and size than the search used.
      q.unit = takeFirst(repKey_[indexOf_.at(p.unit.get())]);
      l.placements.push_back(std::move(q));
    }
    l.free = best->free;
    l.cuts = best->cuts;
    l.cfg = best->cfg;
    layouts_.push_back(std::move(l));
  }
  ptr_ += repeats;
}

// The configuration, patterns and elimination set up from the slabs packed.
void SearchRun::startEnd() {
  PackConfig o = layouts_.empty() ? t_.grid.front() : layouts_.front().cfg;
  o.kerf = st_.kerf;
  o.trim = st_.trim;
  std::set<std::vector<int>> patterns;
  for (const Layout& l : layouts_) {
    std::vector<int> keys;
    keys.reserve(l.placements.size());
    for (const Placement& p : l.placements) keys.push_back(repKey_[indexOf_.at(p.unit.get())]);
    // Sorting makes the pattern independent of placement order: groups 1,0,0 and 0,1,0 both become
    // 0,0,1 and count once.
    std::sort(keys.begin(), keys.end());
    patterns.insert(std::move(keys));
  }
  res_.patterns = static_cast<int>(patterns.size());
  elim_.emplace(layouts_, o, st_.defectsFirst, t_.lim);
}

// One piece of the end passes; true once they are over (with the record
// too when `record`).
bool SearchRun::endWork(bool record) {
  switch (end_) {
    case End::Start:
      startEnd();
      end_ = End::Eliminate;
      return false;
    case End::Eliminate:
      if (!elim_->work()) return false;
      res_.layouts = std::move(elim_->layouts());
      elim_.reset();
      // layouts_ still holds the slabs as packed, so the difference is the number dropped: 10
      // packed and 8 left give 2.
      res_.eliminated = static_cast<int>(layouts_.size() - res_.layouts.size());
      end_ = End::Slabs;
      return false;
    case End::Slabs:
      if (slabPos_ < res_.layouts.size()) {
        Layout& l = res_.layouts[slabPos_++];
        // Compaction may move pieces, so it comes before the offcuts are rebuilt around them.
        if (compact_) memo_.compact(l, st_.kerf, st_.trim, t_.lim);
        if (!l.sheet.defects.empty()) rebuildDefectOffcuts(l, st_.kerf, st_.trim);
        return false;
      }
      for (std::size_t i = 0; i < t_.units.size(); ++i)
        if (remaining_[i]) res_.unplaced.push_back(t_.units[i]);
      res_.oversize = oversize_;
      final_ = std::move(res_);
      // The writer keeps a reference to the result, so final_ must be set first and stay unchanged
      // from here on.
      json_ = std::make_unique<ResultJson>(*final_);
      end_ = End::Record;
      return !record;
    case End::Record:
      // Without the record the passes count as over here; finalizeJson() has the rest written when
      // it takes the record.
      if (!record) return true;
      if (!json_->work()) return false;
      end_ = End::Over;
      return true;
    case End::Over:
      return true;
  }
  return true;
}

Result SearchRun::finalize() {
  finish();
  return *final_;
}

// The end of the run, with what was packed so far; once.
void SearchRun::finish() {
  // The flag makes later calls do nothing, so finalize() and finalizeJson() can be called in
  // either order. It also makes step() throw from now on.
  if (!finalized_) {
    finalized_ = true;
    work_.reset();
    searched_ = true;
    while (!endWork(false)) {
    }
  }
}

Json SearchRun::finalizeJson() {
  finish();
  // The first call hands over the record and clears json_; a later call writes it again from
  // final_.
  return takeRecord(json_, *final_);
}

}  // namespace bv::engine
