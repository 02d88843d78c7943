#include "metrics/price.h"

#include <cmath>

#include "base/js_read.h"
#include "base/js_write.h"

namespace bv::metrics {

namespace {

// Pricing inputs arrive as typed; what cannot be read counts as nothing.
double input(const Json& pr, const char* key) {
  const double d = toNumber(member(pr, key));
  return std::isnan(d) ? 0 : d;
}

// The waste ratio to load: the user's override (percent) when typed, else
// the result's; kept within 0..0.99 so the division never reaches zero.
double appliedWaste(double resultWaste, const Json& pr) {
  const Json& ov = member(pr, "wasteOverride");
  const bool typed = !isUndefined(ov) && !ov.is_null() && !(ov.is_string() && ov.get<std::string>().empty());
  double w = typed ? toNumber(ov) / 100 : resultWaste;
  if (std::isnan(w) || w < 0) w = 0;
  if (w > 0.99) w = 0.99;
  return w;
}

Json figure(double x) { return std::isfinite(x) ? Json(x) : Json(numberText(x)); }

}  // namespace

PriceResult priceOf(double wasteRatio, const Json& pr) {
  const double raw = input(pr, "pricePerM2");
  const double cut = input(pr, "cutFee");
  const double tax = input(pr, "taxPct") / 100;
  const double profit = input(pr, "profit") / 100;
  const bool inclTax = truthy(member(pr, "rawInclTax"));

  PriceResult r;
  r.wasteRatio = appliedWaste(wasteRatio, pr);
  // The tax comes out of the raw price only, never out of the cutting fee.
  const double net = inclTax ? raw / (1 + tax) : raw;
  const Json& mode = member(pr, "mode");
  if (!(mode.is_string() && mode.get<std::string>() == "slab")) {
    r.grossed = net / (1 - r.wasteRatio);
    r.perM2 = (r.grossed + cut) * (1 + profit) * (1 + tax);
    r.rawNet = net;
    r.wasteCost = r.grossed - net;
    return r;
  }

  // Slab mode prices what was bought, not what was sold.
  r.slabMode = true;
  r.sheets = input(pr, "_sheets");
  const double slabM2 = input(pr, "_sheetM2");
  r.soldM2 = input(pr, "_soldM2");
  const double typedPrice = input(pr, "slabPrice");
  r.slabCost = typedPrice > 0 ? typedPrice : net * slabM2;
  // A derived slab cost is already net: the tax comes out once.
  const double netSlab = typedPrice > 0 && inclTax ? r.slabCost / (1 + tax) : r.slabCost;
  r.boughtM2 = r.sheets * slabM2;
  const double stone = r.sheets * netSlab;
  r.grossed = r.soldM2 != 0 ? stone / r.soldM2 : 0;
  r.perM2 = (r.grossed + cut) * (1 + profit) * (1 + tax);
  r.rawNet = netSlab;
  r.wasteCost = r.grossed - net;
  return r;
}

Json toJson(const PriceResult& p) {
  Json j = Json::object();
  j["wasteRatio"] = figure(p.wasteRatio);
  j["perM2"] = figure(p.perM2);
  j["grossed"] = figure(p.grossed);
  j["rawNet"] = figure(p.rawNet);
  j["wasteCost"] = figure(p.wasteCost);
  if (p.slabMode) {
    j["slabCost"] = figure(p.slabCost);
    j["sheets"] = figure(p.sheets);
    j["boughtM2"] = figure(p.boughtM2);
    j["soldM2"] = figure(p.soldM2);
  }
  return j;
}

}  // namespace bv::metrics
