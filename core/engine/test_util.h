#pragma once
// Test helpers: inputs go through the same JSON readers the seam uses, and
// one soundness check every packing test applies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/js_write.h"
#include "engine/free_space.h"
#include "engine/model_json.h"
#include "engine/pack_sheet.h"
#include "engine/units.h"

namespace bv::engine::test {

inline Json J(const char* text) { return Json::parse(text); }

inline std::vector<UnitRef> unitsOf(const char* pieces, const char* st = "{}") {
  return buildUnits(piecesFromJson(J(pieces)), settingsFromJson(J(st)));
}

inline Sheet sheetOf(const char* sheet) { return sheetFromJson(J(sheet)); }
inline PackConfig cfgOf(const char* cfg) { return configFromJson(J(cfg)); }

inline Rect R(double x, double y, double w, double h) { return {x, y, w, h, {}}; }

inline std::string text(const Rect& r) { return jsonText(toJson(r)); }
inline std::string text(const std::vector<Rect>& rs) { return jsonText(toJson(rs)); }

// The stone a placement really takes: an L is its arm and its column.
inline std::vector<Rect> occupied(const Placement& p) {
  const NotchGeom n = notchGeom(p);
  if (!(n.nw > EPS) || !(n.nh > EPS)) return {R(p.x, p.y, p.w, p.h)};
  std::vector<Rect> out{R(p.x, p.y, p.w, p.h - n.nh)};
  out.push_back(R(n.left ? p.x + n.nw : p.x, p.y + p.h - n.nh, p.w - n.nw, n.nh));
  return out;
}

// What every packed slab must hold: pieces inside the trimmed slab, a blade's
// width between any two pieces, free rectangles clear of pieces and of each
// other, and, when defects were cut out of the free space, no free rectangle
// over a defect.
inline void expectSound(const Sheet& sheet, const PackResult& r, const PackConfig& o) {
  const Rect box = R(o.trim, o.trim, sheet.w - 2 * o.trim, sheet.h - 2 * o.trim);
  std::vector<std::pair<std::size_t, Rect>> taken;
  for (std::size_t i = 0; i < r.placements.size(); ++i) {
    EXPECT_TRUE(within(R(r.placements[i].x, r.placements[i].y, r.placements[i].w, r.placements[i].h), box))
        << "placement " << i << " leaves the slab";
    for (const Rect& q : occupied(r.placements[i])) taken.push_back({i, q});
  }
  for (std::size_t a = 0; a < taken.size(); ++a)
    for (std::size_t b = a + 1; b < taken.size(); ++b)
      if (taken[a].first != taken[b].first) {
        EXPECT_FALSE(ovl(taken[a].second, taken[b].second, o.kerf))
            << "pieces " << taken[a].first << " and " << taken[b].first << " closer than a kerf";
      }
  for (std::size_t f = 0; f < r.free.size(); ++f) {
    EXPECT_TRUE(within(r.free[f], box)) << "free " << text(r.free[f]) << " leaves the slab";
    for (const auto& [i, q] : taken)
      EXPECT_FALSE(ovl(r.free[f], q)) << "free " << text(r.free[f]) << " over piece " << i;
    for (std::size_t g = f + 1; g < r.free.size(); ++g)
      EXPECT_FALSE(ovl(r.free[f], r.free[g])) << "free " << text(r.free[f]) << " overlaps " << text(r.free[g]);
    if (o.defectPlan == DefectPlan::Split) {
      for (const Rect& d : sheet.defects) {
        EXPECT_FALSE(ovl(r.free[f], d)) << "free " << text(r.free[f]) << " over a defect";
      }
    }
  }
}

}  // namespace bv::engine::test
