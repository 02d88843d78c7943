#include "search/auto_layer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/error.h"
#include "search/saw_link.h"

namespace bv::engine {
namespace {

// A slab that full lines cannot separate counts this many stages in the
// choice between runs.
constexpr double INSEPARABLE_STAGES = 99;
// Tighter limits tried when the best unlimited result needs many stages.
constexpr int EXTRA_LIMITS[] = {3, 2};

}  // namespace

AutoLayer::AutoLayer(const std::vector<PieceDef>& pieceDefs, const std::vector<SheetDef>& sheetDefs, const Settings& st)
    : pieces_(pieceDefs), sheets_(sheetDefs), st_(st) {
  if (autoDirection(st_)) dirs_ = {"auto", "length", "width"};
  else dirs_ = {st_.cutDir};
  pockets_ = hasPocketL(pieces_) ? std::vector<bool>{true, false} : std::vector<bool>{true};
  lim0_ = std::max(0, st_.maxStages);
  for (const std::string& d : dirs_)
    for (bool p : pockets_) runs_.push_back(makeRun(d, lim0_, p));
  baseCount_ = runs_.size();
  unitsCount_ = runs_.front().opt->unitsCount();
  poolCount_ = runs_.front().opt->poolCount();
  for (const Run& r : runs_) configCount_ += r.opt->configCount();
}

AutoLayer::Run AutoLayer::makeRun(const std::string& dir, int lim, bool pocket) const {
  Settings s = st_;
  s.cutDir = dir;
  s.maxStages = lim;
  s.pocket = pocket;
  if (s.raw.is_object()) {
    s.raw["cutDir"] = dir;
    s.raw["maxStages"] = lim;
    s.raw["pocket"] = pocket;
  }
  Run r;
  r.dir = dir;
  r.lim = lim;
  r.pocket = pocket;
  r.opt = std::make_unique<SearchRun>(pieces_, sheets_, s, false);
  return r;
}

// A run's result and the figures it is judged by, under the user's settings.
void AutoLayer::settle(Run& r) {
  if (r.result) return;
  r.result = r.opt->finalize();
  const Result& res = *r.result;
  r.unplaced = res.unplaced.size();
  r.slabs = res.layouts.size();
  r.stageSum = 0;
  r.maxStages = 0;
  for (const Layout& l : res.layouts) {
    const double s = memo_.stages(l, st_.kerf, st_.trim);
    r.stageSum += std::isfinite(s) ? s : INSEPARABLE_STAGES;
    r.maxStages = std::max(r.maxStages, s);
  }
  r.waste = wasteRatioOf(res, st_);
}

// Fewer units left out, then fewer slabs (slabs are bought), then fewer
// stages, then less waste; the earlier run wins a full tie.
std::size_t AutoLayer::bestOf(std::size_t count) const {
  std::size_t best = 0;
  for (std::size_t i = 1; i < count; ++i) {
    const Run& c = runs_[i];
    const Run& b = runs_[best];
    if (!c.result) continue;
    if (!b.result) {
      best = i;
      continue;
    }
    if (c.unplaced != b.unplaced) {
      if (c.unplaced < b.unplaced) best = i;
      continue;
    }
    if (c.slabs != b.slabs) {
      if (c.slabs < b.slabs) best = i;
      continue;
    }
    if (c.stageSum != b.stageSum) {
      if (c.stageSum < b.stageSum) best = i;
      continue;
    }
    if (c.waste < b.waste - 1e-9) best = i;
  }
  return best;
}

void AutoLayer::planExtras() {
  planned_ = true;
  if (lim0_ != 0) return;
  const double most = runs_[bestOf(baseCount_)].maxStages;
  for (int lim : EXTRA_LIMITS) {
    if (!(most > lim)) continue;
    for (const std::string& d : dirs_)
      for (bool p : pockets_) runs_.push_back(makeRun(d, lim, p));
  }
}

StepReport AutoLayer::step(double ms) {
  if (final_) throw Error("E_OPTIMIZER_FINALIZED", "step after finalize");
  if (!done_ && cur_ < runs_.size()) {
    const auto t0 = std::chrono::steady_clock::now();
    Run& r = runs_[cur_];
    const bool packs = !r.finished;
    if (packs) {
      const double unfinished = static_cast<double>(runs_.size() - cur_);
      const double slice = std::max(1.0, std::floor(ms / unfinished));
      const StepReport s = r.opt->step(slice);
      r.progress = s.progress;
      lastSheets_ = s.sheets;
      if (s.done) r.finished = true;
    }
    // A run's end passes wait for the next call when this one has used its
    // slice, so no call carries both a packing and the end passes late.
    const double spent = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (r.finished && (!packs || spent < ms)) {
      settle(r);
      ++cur_;
      if (cur_ == baseCount_ && !planned_) planExtras();
      if (cur_ >= runs_.size()) done_ = true;
    }
  }
  double progress = 1;
  if (!done_) {
    const double curProgress = cur_ < runs_.size() ? runs_[cur_].progress : 0;
    if (!planned_) {
      const double base = static_cast<double>(baseCount_);
      progress = std::min(static_cast<double>(cur_) + curProgress, base) / base;
      if (lim0_ == 0) progress /= 2;
    } else if (runs_.size() > baseCount_) {
      const double extra = static_cast<double>(runs_.size() - baseCount_);
      progress = 0.5 + 0.5 * std::min(static_cast<double>(cur_ - baseCount_) + curProgress, extra) / extra;
    }
  }
  return {done_, lastSheets_, progress};
}

Result AutoLayer::finalize() {
  if (final_) return *final_;
  // A stopped run is judged on what it packed so far.
  const std::size_t count = std::min(runs_.size(), cur_ + 1);
  for (std::size_t i = 0; i < count; ++i) settle(runs_[i]);
  const Run& w = runs_[bestOf(count)];
  Result res = *w.result;
  for (Layout& l : res.layouts) memo_.compact(l, st_.kerf, st_.trim, lim0_);
  res.pickedDir = w.dir;
  res.pickedLim = w.lim;
  res.pickedPocket = w.pocket;
  final_ = res;
  return res;
}

}  // namespace bv::engine
