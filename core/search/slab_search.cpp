/*
 * Runs one slab's search as a small state machine that work() advances by one packing per call.
 * The grid phase leads to strip layouts on a clean slab or to the rescue pass on a defective one.
 * A candidate becomes an Entry holding its figures, and consider() compares it with the best so
 * far. Full packings are dropped once they are neither best nor latest and rebuilt on demand,
 * while the figures stay. The sheet, tables and remaining flags are held by reference, so they
 * must outlive the search and stay unchanged during it.
 */
#include "search/slab_search.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/free_space.h"
#include "search/config_grid.h"
#include "search/saw_link.h"
#include "search/strips.h"

namespace bv::engine {
namespace {

// The rescue pass only pays near the end of an order.
constexpr std::size_t RESCUE_MAX_UNITS = 16;
constexpr std::size_t RESCUE_MAX_TYPES = 4;
// Position 0 puts the block at the very front, 1 after the first other unit, 2 after the second.
// With 4 types that makes at most 12 tries per grid configuration.
constexpr std::size_t RESCUE_POSITIONS = 3;

bool holedSingle(const Unit& u) { return u.single() && !u.members.empty() && !u.members[0].holes.empty(); }

double usedOf(const PackResult& r) {
  double a = 0;
  for (const Placement& p : r.placements) a += placedArea(p);
  return a;
}

double bigFreeOf(const PackResult& r) {
  double a = 0;
  for (const Rect& f : r.free) a = std::max(a, f.w * f.h);
  return a;
}

}  // namespace

// The sequences interned here are a snapshot of the remaining flags, but the strip and rescue
// phases read the flags again. Changing them mid-search would make the phases disagree about which
// units are left.
SlabSearch::SlabSearch(const Sheet& sheet, const SearchTables& t, const std::vector<char>& remaining)
    : sheet_(sheet), t_(t), remaining_(remaining), defective_(!sheet.defects.empty()) {
  for (std::size_t i = 0; i < t_.units.size(); ++i)
    if (remaining_[i]) {
      ++left_;
      if (holedSingle(*t_.units[i])) holedLeft_ = true;
    }
  for (int s = 0; s < 5; ++s) {
    std::vector<int> seq;
    seq.reserve(left_);
    for (int i : t_.sorted[s])
      if (remaining_[i]) seq.push_back(i);
    // Two orders that list the remaining units identically get the same id, so configurations
    // differing just in sort order can share one packing.
    sortSeq_[s] = intern(std::move(seq));
  }
}

int SlabSearch::intern(std::vector<int> seq) {
  const auto it = seqIds_.find(seq);
  if (it != seqIds_.end()) return it->second;
  const int id = static_cast<int>(seqs_.size());
  // The map takes a copy first because the next line moves the sequence away.
  seqIds_.emplace(seq, id);
  seqs_.push_back(std::move(seq));
  return id;
}

// The parts of a configuration the packer reads on this slab. On a clean
// slab defect split, defect plan and hole anchor change nothing; without a
// holed single left the hole anchor changes nothing, nor does the defect
// split when defects stay in the free space (it only shapes over-defect
// carving).
SlabSearch::Key SlabSearch::keyOf(int seq, const PackConfig& c) const {
  int ds = static_cast<int>(c.defectSplit), dp = static_cast<int>(c.defectPlan), ha = static_cast<int>(c.holeAnchor);
  if (!t_.exhaustive) {
    if (!defective_) {
      // -1 stands for a rule that has no effect here, so configurations differing just in that
      // rule get equal keys.
      ds = dp = ha = -1;
    } else if (!holedLeft_) {
      ha = -1;
      if (c.defectPlan == DefectPlan::Keep) ds = -1;
    }
  }
  // Any further field that the grid varies and the packer reads must join this key, or a different
  // packing would be taken for a repeat.
  return {seq, static_cast<int>(c.placement), static_cast<int>(c.splitRule), ds, dp, ha};
}

std::vector<UnitRef> SlabSearch::unitsOf(const std::vector<int>& seq) const {
  std::vector<UnitRef> out;
  out.reserve(seq.size());
  for (int i : seq) out.push_back(t_.units[i]);
  return out;
}

int SlabSearch::addEntry(Entry e, PackResult res) {
  e.used = usedOf(res);
  e.bigFree = bigFreeOf(res);
  e.count = res.placements.size();
  // The figures above are read first because the result is moved from here.
  e.res = std::make_shared<const PackResult>(std::move(res));
  entries_.push_back(std::move(e));
  return static_cast<int>(entries_.size()) - 1;
}

// Packs (seq, c) unless an equal packing exists; -1 when it existed already
// (its entry number is then in entryIds_).
int SlabSearch::packEntry(int seq, const PackConfig& c) {
  const Key key = keyOf(seq, c);
  if (!t_.exhaustive) {
    const auto it = entryIds_.find(key);
    // A repeat returns the earlier entry's number, so callers detect a new packing by entries_
    // having grown.
    if (it != entryIds_.end()) return it->second;
  }
  std::vector<UnitRef> ordered = unitsOf(seqs_[seq]);
  Entry e;
  e.seq = seq;
  e.cfg = c;
  const int id = addEntry(std::move(e), packSheet(sheet_, ordered, c));
  if (!t_.exhaustive) entryIds_.emplace(key, id);
  return id;
}

const PackResult& SlabSearch::resultOf(Entry& e) {
  if (!e.res) {
    // Dropped to save memory; packing is deterministic, so pack it again.
    std::vector<UnitRef> ordered = unitsOf(seqs_[e.seq]);
    e.res = std::make_shared<const PackResult>(packSheet(sheet_, ordered, e.cfg));
  }
  return *e.res;
}

// The key holds kerf, trim and eight numbers per placement, so two placements give 18. The sheet
// is left out because it is the same for the whole search.
double SlabSearch::stagesOf(Entry& e) {
  if (!e.stages) {
    const PackResult& r = resultOf(e);
    std::vector<double> key{e.cfg.kerf, e.cfg.trim};
    key.reserve(2 + r.placements.size() * 8);
    for (const Placement& p : r.placements) {
      const Member* m = p.unit->single() && !p.unit->members.empty() ? &p.unit->members.front() : nullptr;
      const bool isL = m && m->isL();
      key.insert(key.end(), {p.x, p.y, p.w, p.h, p.rot ? 1.0 : 0.0, isL ? 1.0 : 0.0, isL ? m->notchW : 0.0,
                             isL ? m->notchH : 0.0});
    }
    const auto it = stagesByLayout_.find(key);
    if (it != stagesByLayout_.end()) {
      e.stages = it->second;
    } else {
      Layout l;
      l.sheet = sheet_;
      l.placements = r.placements;
      e.stages = slabStages(l, e.cfg.kerf, e.cfg.trim);
      stagesByLayout_.emplace(std::move(key), *e.stages);
    }
  }
  return *e.stages;
}

// A candidate replaces the best when, in this order: it keeps the stage
// limit that the best breaks; it places more stone; it needs fewer stages;
// its largest offcut is larger.
bool SlabSearch::better(Entry& c, Entry& b) {
  if (t_.lim > 0) {
    // With a limit of 3, a candidate of 3 stages beats a best of 4 even if it places less area.
    // When both keep or both break the limit, the area decides.
    const bool cIn = stagesOf(c) <= t_.lim, bIn = stagesOf(b) <= t_.lim;
    if (cIn != bIn) return cIn;
  }
  if (c.used > b.used + EPS) return true;
  if (c.used < b.used - EPS) return false;
  // Without a limit, stages are computed only here, on an area tie within EPS, which spares most
  // comparisons the saw plan.
  const double sc = stagesOf(c), sb = stagesOf(b);
  if (sc != sb) return sc < sb;
  return c.bigFree > b.bigFree + EPS;
}

void SlabSearch::release(int entry) {
  if (entry < 0 || (best_ && *best_ == entry) || entry == latest_) return;
  Entry& e = entries_[entry];
  // Strip layouts have no interned sequence to pack again from, so they keep their result.
  if (e.seq >= 0) e.res.reset();
}

void SlabSearch::consider(int entry, const PackConfig& c) {
  const int prevLatest = latest_;
  // latest_ and best_ are updated before the release calls, since release() spares whatever they
  // point to at that moment.
  latest_ = entry;
  Entry& e = entries_[entry];
  // An entry without placements cannot become the best, which is why bestLayout() can be empty.
  if (e.count > 0) {
    if (!best_) {
      best_ = entry;
      bestCfg_ = c;
    } else if (entry != *best_ && better(e, entries_[*best_])) {
      const int prevBest = *best_;
      best_ = entry;
      bestCfg_ = c;
      release(prevBest);
    } else if (entry == *best_) {
      // The same packing again never beats itself: the earlier one stays.
    }
  }
  if (prevLatest != entry) release(prevLatest);
}

bool SlabSearch::stepGrid() {
  while (gridPos_ < t_.grid.size()) {
    const PackConfig& c = t_.grid[gridPos_++];
    const std::size_t before = entries_.size();
    const int id = packEntry(sortSeq_[sortIndex(c)], c);
    consider(id, c);
    // Repeats cost no packing, so the loop runs on until something new was packed.
    if (entries_.size() != before) return true;
  }
  phase_ = defective_ ? Phase::Rescue : Phase::Strips;
  if (phase_ == Phase::Rescue) startRescue();
  return false;
}

bool SlabSearch::stepStrips() {
  while (stripPos_ < 4) {
    // Candidates 0 and 1 run along x, 2 and 3 along y; even ones use the strip-depth order, odd
    // ones the first grid order. So 2 is y with stripped[1].
    const int n = stripPos_++;
    const char along = n < 2 ? 'x' : 'y';
    const std::vector<int>& order = n % 2 == 0 ? t_.stripped[along == 'x' ? 0 : 1] : t_.sorted[0];
    std::vector<UnitRef> units;
    units.reserve(left_);
    for (int i : order)
      if (remaining_[i]) units.push_back(t_.units[i]);
    // Kerf, trim and the other settings come from the first configuration, so the grid must not be
    // empty.
    PackConfig c = t_.grid.front();
    c.splitRule = along == 'x' ? SplitRule::FORCE_H : SplitRule::FORCE_V;
    c.strips = std::string(1, along);
    Entry e;
    e.cfg = c;
    const int id = addEntry(std::move(e), packStrips(sheet_, units, c, along));
    consider(id, c);
    return true;
  }
  phase_ = Phase::Over;
  return false;
}

void SlabSearch::startRescue() {
  rescueBlocks_.clear();
  // With nothing placed, or more than 16 units left, the pass is skipped.
  if (!best_ || left_ > RESCUE_MAX_UNITS) {
    phase_ = Phase::Over;
    return;
  }
  const PackResult& b = resultOf(entries_[*best_]);
  std::vector<const std::string*> placedKeys;
  for (const Placement& p : b.placements) placedKeys.push_back(&p.unit->typeKey);
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < t_.units.size() && keys.size() < RESCUE_MAX_TYPES; ++i) {
    if (!remaining_[i]) continue;
    const std::string& k = t_.units[i]->typeKey;
    if (std::find(keys.begin(), keys.end(), k) != keys.end()) continue;
    // A type with even one copy in the best packing is not missing and gets no block.
    if (std::any_of(placedKeys.begin(), placedKeys.end(), [&](const std::string* s) { return *s == k; })) continue;
    keys.push_back(k);
  }
  for (const std::string& k : keys) {
    std::vector<int> members;
    for (std::size_t i = 0; i < t_.units.size(); ++i)
      if (remaining_[i] && t_.units[i]->typeKey == k) members.push_back(static_cast<int>(i));
    rescueBlocks_.push_back(std::move(members));
  }
  if (rescueBlocks_.empty()) phase_ = Phase::Over;
  rCfg_ = rKey_ = rPos_ = 0;
}

// A small piece that must go early on a defective slab is never first in a
// descending order: try each missing type as one block at the front.
bool SlabSearch::stepRescue() {
  while (rCfg_ < t_.grid.size()) {
    const PackConfig& c = t_.grid[rCfg_];
    const std::vector<int>& sorted = seqs_[sortSeq_[sortIndex(c)]];
    const std::vector<int>& block = rescueBlocks_[rKey_];
    std::vector<int> inBlock, others;
    for (int i : sorted) {
      if (std::find(block.begin(), block.end(), i) != block.end()) inBlock.push_back(i);
      else others.push_back(i);
    }
    const std::size_t pos = rPos_;
    // The position may not exceed the number of other units: with one other unit, 0 and 1 are
    // tried; with none, just 0.
    const bool last = pos + 1 >= RESCUE_POSITIONS || pos + 1 > others.size();
    // The counters advance before packing, so the next call resumes at the following try; pos
    // keeps the current one.
    if (last) {
      rPos_ = 0;
      if (++rKey_ >= rescueBlocks_.size()) {
        rKey_ = 0;
        ++rCfg_;
      }
    } else {
      ++rPos_;
    }
    std::vector<int> seq(others.begin(), others.begin() + static_cast<std::ptrdiff_t>(pos));
    seq.insert(seq.end(), inBlock.begin(), inBlock.end());
    seq.insert(seq.end(), others.begin() + static_cast<std::ptrdiff_t>(pos), others.end());
    const std::size_t before = entries_.size();
    // A block already first in the sort order reproduces the grid's own sequence, which interning
    // turns into a repeat.
    const int id = packEntry(intern(std::move(seq)), c);
    consider(id, c);
    if (entries_.size() != before) return true;
  }
  phase_ = Phase::Over;
  return false;
}

bool SlabSearch::work() {
  while (phase_ != Phase::Over) {
    bool packed = false;
    switch (phase_) {
      case Phase::Grid: packed = stepGrid(); break;
      case Phase::Strips: packed = stepStrips(); break;
      case Phase::Rescue: packed = stepRescue(); break;
      case Phase::Over: break;
    }
    // A step that packed leaves its phase unchanged, so the end is reported by a later call that
    // packs nothing.
    if (packed) return phase_ == Phase::Over;
  }
  return true;
}

std::optional<Layout> SlabSearch::bestLayout() {
  if (!best_) return std::nullopt;
  const PackResult& r = resultOf(entries_[*best_]);
  Layout l;
  l.sheet = sheet_;
  l.placements = r.placements;
  l.free = r.free;
  l.cuts = r.cuts;
  l.cfg = bestCfg_;
  return l;
}

}  // namespace bv::engine
