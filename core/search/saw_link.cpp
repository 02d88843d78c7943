/*
 * Passes the search's questions on to the saw plan and the metrics, and remembers saw answers by
 * slab pattern. SawMemo turns a slab into a flat list of numbers and looks that up before it
 * computes anything. Stage counts and compactions have a map each.
 */
#include "search/saw_link.h"

#include "metrics/metrics.h"
#include "saw/compact.h"
#include "saw/stage_plan.h"

namespace bv::engine {

double slabStages(const Layout& l, double kerf, double trim) { return saw::stagesOf(l, kerf, trim); }

std::vector<Seg> stagePlanSegs(const Layout& l, double kerf, double trim) {
  return saw::planSegs(saw::stagePlan(l, kerf, trim));
}

bool compactLayout(Layout& l, double kerf, double trim, int lim) { return saw::compactSlab(l, kerf, trim, lim); }

namespace {

// The list has 6 leading numbers, 4 per defect and 8 per piece: one defect and two pieces give 6 +
// 4 + 16 = 26. The defect count is part of it because two defects take as many numbers as one
// piece, and the lists could otherwise be confused.
std::vector<double> sawKey(const Layout& l, double kerf, double trim, double lim) {
  std::vector<double> key{kerf, trim, lim, l.sheet.w, l.sheet.h, static_cast<double>(l.sheet.defects.size())};
  key.reserve(key.size() + l.sheet.defects.size() * 4 + l.placements.size() * 8);
  for (const Rect& d : l.sheet.defects) key.insert(key.end(), {d.x, d.y, d.w, d.h});
  for (const Placement& p : l.placements) {
    const Member* m = p.unit && p.unit->single() && !p.unit->members.empty() ? &p.unit->members.front() : nullptr;
    const bool isL = m && m->isL();
    key.insert(key.end(), {p.x, p.y, p.w, p.h, p.rot ? 1.0 : 0.0, isL ? 1.0 : 0.0, isL ? m->notchW : 0.0,
                           isL ? m->notchH : 0.0});
  }
  return key;
}

}  // namespace

double SawMemo::stages(const Layout& l, double kerf, double trim) {
  std::vector<double> key = sawKey(l, kerf, trim, -1);
  const auto it = stages_.find(key);
  if (it != stages_.end()) return it->second;
  const double s = slabStages(l, kerf, trim);
  stages_.emplace(std::move(key), s);
  return s;
}

bool SawMemo::compact(Layout& l, double kerf, double trim, int lim) {
  std::vector<double> key = sawKey(l, kerf, trim, lim);
  auto it = compacted_.find(key);
  if (it == compacted_.end()) {
    // The work is done on a copy, so `l` changes in one place below, whether the answer is new or
    // remembered.
    Layout c = l;
    Compacted done;
    done.changed = compactLayout(c, kerf, trim, lim);
    if (done.changed) {
      for (const Placement& p : c.placements) done.xy.insert(done.xy.end(), {p.x, p.y});
      done.free = std::move(c.free);
      done.cuts = std::move(c.cuts);
    }
    it = compacted_.emplace(std::move(key), std::move(done)).first;
  }
  const Compacted& done = it->second;
  if (!done.changed) return false;
  // An equal key means the same pieces in the same order, so corners go back by index (piece 3
  // reads entries 6 and 7) while each placement keeps its own unit.
  for (std::size_t i = 0; i < l.placements.size(); ++i) {
    l.placements[i].x = done.xy[2 * i];
    l.placements[i].y = done.xy[2 * i + 1];
  }
  l.free = done.free;
  l.cuts = done.cuts;
  return true;
}

double wasteRatioOf(const Result& r, const Settings& st) { return metrics::metricsOf(r, st).wasteRatio; }

}  // namespace bv::engine
