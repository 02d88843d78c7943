#include "saw/cut_plan.h"

#include "saw/saw_order.h"
#include "saw/stage_plan.h"

namespace bv::saw {

CutPlan cutPlan(const engine::Layout& L, double kerf, double trim) {
  CutPlan plan = stagePlan(L, kerf, trim);
  if (!plan.feasible && !plan.kerfClash) return plan;
  // On a kerf clash the plan shown is the kerf-0 one, so is its order.
  const std::optional<SawOrder> order = sawOrder(L, plan.kerfClash ? 0 : kerf, trim);
  if (!order) return plan;
  plan.cuts = order->cuts;
  plan.sawOrder = true;
  return plan;
}

}  // namespace bv::saw
