// Seam operations of the metrics, the price and the safety check.
#include <cmath>

#include "base/js_read.h"
#include "engine/model_json.h"
#include "metrics/metrics.h"
#include "metrics/price.h"
#include "metrics/safety.h"
#include "seam/seam.h"

namespace bv::metrics {
namespace {

double numberOr0(const Json& v) {
  const double d = toNumber(v);
  return std::isnan(d) ? 0 : d;
}

std::vector<engine::Layout> layoutsOf(const Json& v, const char* field) {
  if (!v.is_array()) throw Error("E_ENGINE_INPUT", std::string(field) + " must be a list");
  std::vector<engine::Layout> out;
  out.reserve(v.size());
  for (const Json& l : v) out.push_back(engine::layoutFromJson(l));
  return out;
}

// {res: {layouts}, st, before?} -> Metrics; `before` (the metrics of the
// slabs ahead of these) carries a result taken in parts on.
seam::Reply opMetricsOf(const Json& args, std::span<const std::uint8_t>) {
  const Json& res = seam::arg(args, "res");
  const Json& st = member(args, "st");
  const Json& layouts = member(res, "layouts");
  const Json& before = member(args, "before");
  const std::vector<engine::Layout> ls = isUndefined(layouts) ? std::vector<engine::Layout>{} : layoutsOf(layouts, "res.layouts");
  return {toJson(metricsOf(ls, numberOr0(member(st, "minOffcutL")), numberOr0(member(st, "minOffcutW")),
                           isUndefined(before) || before.is_null() ? Metrics{} : metricsFromJson(before))),
          {}};
}

// {layouts, first?} -> issue texts; `first` is the number of the first of
// these slabs in the whole result (1 when absent).
seam::Reply opValidateAll(const Json& args, std::span<const std::uint8_t>) {
  const Json& first = member(args, "first");
  std::size_t from = 1;
  if (!isUndefined(first)) {
    if (!first.is_number_unsigned() || first.get<std::uint64_t>() < 1 || first.get<std::uint64_t>() > 1000000)
      throw Error("E_ENGINE_INPUT", "first must be a slab number from 1");
    from = first.get<std::size_t>();
  }
  return {Json(validateAll(layoutsOf(seam::arg(args, "layouts"), "layouts"), from)), {}};
}

seam::Reply opRealCuts(const Json& args, std::span<const std::uint8_t>) {
  return {toJson(realCuts(engine::layoutFromJson(seam::arg(args, "L")))), {}};
}

seam::Reply opPriceOf(const Json& args, std::span<const std::uint8_t>) {
  const double waste = numberOr0(member(member(args, "m"), "wasteRatio"));
  const Json& pr = member(args, "pr");
  return {toJson(priceOf(waste, isUndefined(pr) ? Json::object() : pr)), {}};
}

BV_SEAM_OP("metricsOf", opMetricsOf);
BV_SEAM_OP("validateAll", opValidateAll);
BV_SEAM_OP("realCuts", opRealCuts);
BV_SEAM_OP("priceOf", opPriceOf);

}  // namespace
}  // namespace bv::metrics
