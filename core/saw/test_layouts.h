#pragma once
// Test fixtures: slab layouts written as the page's JSON and read through
// the same reader the seam uses.
#include <string>
#include <vector>

#include "base/json.h"
#include "engine/model.h"
#include "engine/model_json.h"

namespace bv::saw::testing {

// A placed rectangular piece (its box as placed on the slab).
inline Json piece(double x, double y, double w, double h, bool rot = false) {
  const double uw = rot ? h : w, uh = rot ? w : h;
  Json member = {{"uid", "P#0"}, {"srcId", "P"}, {"w", uw}, {"h", uh}, {"shape", "rect"}};
  Json unit = {{"id", "P#0"}, {"typeKey", "P"}, {"kind", "single"}, {"w", uw}, {"h", uh},
               {"members", Json::array({member})}};
  return {{"unit", unit}, {"x", x}, {"y", y}, {"w", w}, {"h", h}, {"rot", rot}};
}

// A placed L with its notch (nw along the length, nh along the width) at the
// bottom-right corner, or bottom-left when turned.
inline Json lPiece(double x, double y, double w, double h, double nw, double nh, bool rot = false) {
  Json p = piece(x, y, w, h, rot);
  Json& m = p["unit"]["members"][0];
  m["shape"] = "L";
  m["notchW"] = nw;
  m["notchH"] = nh;
  return p;
}

inline Json defect(double x, double y, double w, double h) { return {{"x", x}, {"y", y}, {"w", w}, {"h", h}}; }

inline Json slab(double w, double h, std::vector<Json> placements, std::vector<Json> defects = {}) {
  Json sheet = {{"id", "S#1"}, {"typeId", "S"}, {"no", 1}, {"label", "S"}, {"w", w}, {"h", h},
                {"defects", Json(defects)}};
  return {{"sheet", sheet}, {"placements", Json(placements)}, {"free", Json::array()}, {"cuts", Json::array()}};
}

inline engine::Layout layoutOf(const Json& j) { return engine::layoutFromJson(j); }

}  // namespace bv::saw::testing
