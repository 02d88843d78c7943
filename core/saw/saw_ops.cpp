// Seam operation of the saw plan, and the packer's hook for the cut lines
// of a slab whose pieces stick out of an L's notch.
#include <cmath>
#include <cstddef>
#include <string>

#include "base/js_read.h"
#include "engine/model_json.h"
#include "engine/pack_sheet.h"
#include "saw/cut_plan.h"
#include "saw/stage_plan.h"
#include "seam/seam.h"

namespace bv::saw {
namespace {

double lengthArg(const Json& args, const char* key) {
  const double d = toNumber(member(args, key));
  return std::isnan(d) ? 0 : d;
}

// The saw cannot plan around a slab or piece without a readable size or
// position.
void requireGeometry(const engine::Layout& L) {
  if (!std::isfinite(L.sheet.w) || !std::isfinite(L.sheet.h))
    throw Error("E_ENGINE_INPUT", "slab size must be numbers");
  for (std::size_t i = 0; i < L.placements.size(); ++i) {
    const engine::Placement& p = L.placements[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.w) || !std::isfinite(p.h))
      throw Error("E_ENGINE_INPUT", "placement " + std::to_string(i) + " needs x, y, w and h as numbers");
  }
}

seam::Reply opCutPlan(const Json& args, std::span<const std::uint8_t>) {
  const engine::Layout L = engine::layoutFromJson(seam::arg(args, "L"));
  requireGeometry(L);
  return {toJson(cutPlan(L, lengthArg(args, "kerf"), lengthArg(args, "trim"))), {}};
}

BV_SEAM_OP("cutPlan", opCutPlan);

[[maybe_unused]] const bool hooked = [] {
  engine::setStageSegs(
      [](const engine::Layout& L, double kerf, double trim) { return planSegs(stagePlan(L, kerf, trim)); });
  return true;
}();

}  // namespace
}  // namespace bv::saw
