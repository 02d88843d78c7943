/*
 * Checks priceOf in both of its modes and the JSON written from its result. The area cases start
 * from one set of inputs and change a single key at a time, mostly to test how the waste ratio is
 * chosen and bounded. The slab tests share one purchase, two slabs of 5 m² with 8 m² sold, and
 * follow where the tax is taken out.
 */
#include "metrics/price.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/js_write.h"

namespace bv::metrics {
namespace {

// resultWaste and pr go into priceOf; the figures after them are what must come back.
struct PriceCase {
  const char* name;
  double resultWaste;
  Json pr;
  double wasteRatio, grossed, perM2, rawNet, wasteCost;
};

void PrintTo(const PriceCase& c, std::ostream* os) { *os << c.name; }

class AreaPrice : public ::testing::TestWithParam<PriceCase> {};

// EXPECT_DOUBLE_EQ allows a few units in the last place, so expected values may be written as
// formulas without matching the order of operations in priceOf.
TEST_P(AreaPrice, LoadsTheWasteOntoTheMetre) {
  const PriceCase& c = GetParam();
  const PriceResult r = priceOf(c.resultWaste, c.pr);
  EXPECT_FALSE(r.slabMode);
  EXPECT_DOUBLE_EQ(r.wasteRatio, c.wasteRatio);
  EXPECT_DOUBLE_EQ(r.grossed, c.grossed);
  EXPECT_DOUBLE_EQ(r.perM2, c.perM2);
  EXPECT_DOUBLE_EQ(r.rawNet, c.rawNet);
  EXPECT_DOUBLE_EQ(r.wasteCost, c.wasteCost);
}

const Json base = {{"pricePerM2", 100}, {"cutFee", 10}, {"taxPct", 15}, {"profit", 20}};
// Takes j by value, so base stays unchanged for the next case.
Json with(Json j, const char* k, Json v) {
  j[k] = std::move(v);
  return j;
}

// Overrides are percentages: "95" becomes 0.95 and 100 / 0.05 = 2000 per m², while "120" stops at
// 0.99 and gives 10000. In UnreadableInputsCountAsZero the tax and profit are absent and count as
// 0 too, which leaves only the fee of 10.
INSTANTIATE_TEST_SUITE_P(
    Inputs, AreaPrice,
    ::testing::Values(
        // (125 + 10) x 1.2 x 1.15
        PriceCase{"WasteOfAFifth", 0.2, base, 0.2, 125, 186.3, 100, 25},
        // The tax comes out of the raw price only, the fee stays.
        PriceCase{"RawPriceWithTax", 0.2, with(base, "rawInclTax", true), 0.2, 100 / 1.15 / 0.8,
                  (100 / 1.15 / 0.8 + 10) * 1.2 * 1.15, 100 / 1.15, 100 / 1.15 / 0.8 - 100 / 1.15},
        PriceCase{"OverrideAsTypedText", 0.2, with(base, "wasteOverride", "95"), 0.95, 100 / (1 - 0.95),
                  (100 / (1 - 0.95) + 10) * 1.2 * 1.15, 100, 100 / (1 - 0.95) - 100},
        PriceCase{"OverrideAbove99IsCapped", 0.2, with(base, "wasteOverride", "120"), 0.99, 100 / (1 - 0.99),
                  (100 / (1 - 0.99) + 10) * 1.2 * 1.15, 100, 100 / (1 - 0.99) - 100},
        PriceCase{"NegativeOverrideIsZero", 0.2, with(base, "wasteOverride", "-5"), 0, 100, 110 * 1.2 * 1.15, 100, 0},
        PriceCase{"EmptyOverrideTakesTheResult", 0.2, with(base, "wasteOverride", ""), 0.2, 125, 186.3, 100, 25},
        PriceCase{"UnreadableInputsCountAsZero", 0.2, Json{{"pricePerM2", "abc"}, {"cutFee", "10"}}, 0.2, 0, 10, 0, 0},
        PriceCase{"UnreadableResultWasteIsZero", NAN, base, 0, 100, 110 * 1.2 * 1.15, 100, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AreaPrice, TheScreensExampleIs1863) {
  EXPECT_NEAR(priceOf(0.2, base).perM2, 186.3, 1e-9);
}

// Slab mode: two slabs of 5 m² bought, 8 m² sold.
Json slabPr(Json extra) {
  Json j = {{"pricePerM2", 115}, {"cutFee", 10}, {"taxPct", 15}, {"profit", 20}, {"rawInclTax", true},
            {"mode", "slab"}, {"_sheets", 2}, {"_sheetM2", 5}, {"_soldM2", 8}};
  // Later keys win, so extra can replace a default such as _soldM2 as well as add slabPrice.
  for (auto& [k, v] : extra.items()) j[k] = v;
  return j;
}

// 115 with 15 % tax is 100 net, so a slab costs 500, and two of them over 8 m² sold make 125 per
// m². Taking the tax out again would give about 434.78 a slab. The waste ratio of 0.3 is passed
// through but does not enter this price.
TEST(SlabPrice, DerivedSlabCostIsAlreadyNet) {
  const PriceResult r = priceOf(0.3, slabPr(Json::object()));
  EXPECT_TRUE(r.slabMode);
  EXPECT_DOUBLE_EQ(r.slabCost, 115 / 1.15 * 5);
  EXPECT_DOUBLE_EQ(r.rawNet, 115 / 1.15 * 5);  // not reduced a second time
  EXPECT_DOUBLE_EQ(r.boughtM2, 10);
  EXPECT_DOUBLE_EQ(r.soldM2, 8);
  EXPECT_DOUBLE_EQ(r.sheets, 2);
  EXPECT_DOUBLE_EQ(r.grossed, 2 * (115 / 1.15 * 5) / 8);
  EXPECT_DOUBLE_EQ(r.perM2, (r.grossed + 10) * 1.2 * 1.15);
  EXPECT_DOUBLE_EQ(r.wasteCost, r.grossed - 115 / 1.15);
  EXPECT_DOUBLE_EQ(r.wasteRatio, 0.3);
}

// slabCost keeps the 575 as typed; only rawNet drops to 575 / 1.15 = 500.
TEST(SlabPrice, TypedSlabPriceLosesItsTaxOnce) {
  const PriceResult r = priceOf(0.3, slabPr({{"slabPrice", "575"}}));
  EXPECT_DOUBLE_EQ(r.slabCost, 575);
  EXPECT_DOUBLE_EQ(r.rawNet, 575 / 1.15);
  EXPECT_DOUBLE_EQ(r.grossed, 2 * (575 / 1.15) / 8);
}

TEST(SlabPrice, NothingSoldLeavesFeeProfitAndTax) {
  const PriceResult r = priceOf(0.3, slabPr({{"_soldM2", 0}}));
  EXPECT_EQ(r.grossed, 0);
  EXPECT_DOUBLE_EQ(r.perM2, 10 * 1.2 * 1.15);
}

// JSON has no number for infinity, so such figures must travel as text.
TEST(PriceJson, SlabFieldsOnlyInSlabModeAndNonFiniteAsText) {
  EXPECT_EQ(jsonText(toJson(priceOf(0.2, base))).find("slabCost"), std::string::npos);
  EXPECT_NE(jsonText(toJson(priceOf(0.2, slabPr(Json::object())))).find("\"soldM2\":8"), std::string::npos);
  // A tax of -100 % divides by zero: the page gets JS's Infinity back.
  const Json j = toJson(priceOf(0.2, Json{{"pricePerM2", 100}, {"taxPct", -100}, {"rawInclTax", true}}));
  EXPECT_EQ(j["rawNet"], "Infinity");
}

}  // namespace
}  // namespace bv::metrics
