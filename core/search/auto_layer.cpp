#include "search/auto_layer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/error.h"
#include "engine/model_json.h"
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
  r.opt = std::make_unique<SearchRun>(pieces_, sheets_, s, /*compact=*/false, /*exhaustive=*/false, /*record=*/false);
  return r;
}

// A run's result and the figures it is judged by, under the user's
// settings: one piece at a time (the result, a slab's stages, the waste);
// true once the key is whole.
bool AutoLayer::settleWork(Run& r) {
  if (r.settled) return true;
  if (!r.result) {
    r.result = r.opt->finalize();
    r.unplaced = r.result->unplaced.size();
    r.slabs = r.result->layouts.size();
    return false;
  }
  const Result& res = *r.result;
  if (r.counted < res.layouts.size()) {
    const double s = memo_.stages(res.layouts[r.counted++], st_.kerf, st_.trim);
    r.stageSum += std::isfinite(s) ? s : INSEPARABLE_STAGES;
    r.maxStages = std::max(r.maxStages, s);
    return false;
  }
  r.waste = wasteRatioOf(res, st_);
  r.settled = true;
  return true;
}

void AutoLayer::settle(Run& r) {
  while (!settleWork(r)) {
  }
}

// Fewer units left out, then fewer slabs (slabs are bought), then fewer
// stages, then less waste; the earlier run wins a full tie.
std::size_t AutoLayer::bestOf(std::size_t count) const {
  std::size_t best = 0;
  for (std::size_t i = 1; i < count; ++i) {
    const Run& c = runs_[i];
    const Run& b = runs_[best];
    if (!c.settled) continue;
    if (!b.settled) {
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
  if (finalized_) throw Error("E_OPTIMIZER_FINALIZED", "step after finalize");
  const auto t0 = std::chrono::steady_clock::now();
  // A call packs with the current run at its start only; the rest of its
  // slice goes to a finished run's figures, the next run waiting for the
  // next call, and at the end to the winner's compaction and record.
  for (bool first = true; !done_ && (first || std::chrono::duration<double, std::milli>(
                                                      std::chrono::steady_clock::now() - t0)
                                                          .count() < ms);
       first = false) {
    if (cur_ >= runs_.size()) {
      if (endWork()) done_ = true;
      continue;
    }
    Run& r = runs_[cur_];
    if (!r.finished) {
      if (!first) break;
      const double unfinished = static_cast<double>(runs_.size() - cur_);
      const double slice = std::max(1.0, std::floor(ms / unfinished));
      const StepReport s = r.opt->step(slice);
      r.progress = s.progress;
      lastSheets_ = s.sheets;
      if (s.done) r.finished = true;
      continue;
    }
    if (settleWork(r)) {
      ++cur_;
      if (cur_ == baseCount_ && !planned_) planExtras();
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

// One piece of the end: the winner chosen, one of its slabs compacted with
// the user's stage limit, or a piece of its record; true once over.
bool AutoLayer::endWork() {
  if (!win_ && !final_) {
    // A stopped run is judged on what it packed so far.
    const std::size_t count = std::min(runs_.size(), cur_ + 1);
    Run& w = runs_[bestOf(count)];
    win_ = std::move(*w.result);  // the choice is made: no run is read again
    win_->pickedDir = w.dir;
    win_->pickedLim = w.lim;
    win_->pickedPocket = w.pocket;
    return false;
  }
  if (win_) {
    if (compactPos_ < win_->layouts.size()) {
      memo_.compact(win_->layouts[compactPos_++], st_.kerf, st_.trim, lim0_);
      return false;
    }
    final_ = std::move(win_);
    win_.reset();
    json_ = std::make_unique<ResultJson>(*final_);
    return false;
  }
  return json_ ? json_->work() : true;
}

Result AutoLayer::finalize() {
  finish();
  return *final_;
}

// The end of the run, with what was packed so far; once.
void AutoLayer::finish() {
  if (!finalized_) {
    finalized_ = true;
    if (!final_) {
      const std::size_t count = std::min(runs_.size(), cur_ + 1);
      for (std::size_t i = 0; i < count; ++i) settle(runs_[i]);
      while (!final_) endWork();
    }
  }
}

Json AutoLayer::finalizeJson() {
  finish();
  return takeRecord(json_, *final_);
}

}  // namespace bv::engine
