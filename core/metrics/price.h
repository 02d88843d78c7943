#pragma once
// Price per square metre from the waste and the pricing inputs: area mode
// loads the waste onto the metre; slab mode spreads the cost of the slabs
// bought over the area sold, so badly used slabs show their cost.
#include <optional>

#include "base/json.h"

namespace bv::metrics {

struct PriceResult {
  double wasteRatio = 0;  // waste ratio applied, share 0..0.99
  double perM2 = 0;       // final price per m²
  double grossed = 0;     // stone cost per m² sold before fee, profit and tax
  double rawNet = 0;      // net raw price: per m² (area mode) or per slab (slab mode)
  double wasteCost = 0;   // grossed - the net metre price, per m²
  bool slabMode = false;  // the fields below are set
  double slabCost = 0;    // price of one slab, as typed or derived
  double sheets = 0;      // slabs consumed
  double boughtM2 = 0;    // slabs × slab area, m²
  double soldM2 = 0;      // area of the pieces produced, m²
};

// `wasteRatio` is the result's; `pr` the pricing inputs as the page sends
// them (numeric text allowed, unreadable = 0): pricePerM2, cutFee, taxPct,
// profit, rawInclTax, wasteOverride, mode, slabPrice, _sheets, _sheetM2,
// _soldM2.
PriceResult priceOf(double wasteRatio, const Json& pr);

// {wasteRatio, perM2, grossed, rawNet, wasteCost[, slabCost, sheets,
// boughtM2, soldM2]}; a figure that is not finite is written as its JS text
// ("Infinity", "NaN"), which the page's face turns back into a number.
Json toJson(const PriceResult& p);

}  // namespace bv::metrics
