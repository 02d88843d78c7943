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

double wasteRatioOf(const Result& r, const Settings& st) { return metrics::metricsOf(r, st).wasteRatio; }

}  // namespace bv::engine
