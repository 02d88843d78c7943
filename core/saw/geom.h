#pragma once
// Small geometry shared by the saw plan's files (not part of its contract).
#include <cmath>
#include <vector>

#include "engine/free_space.h"
#include "engine/model.h"

namespace bv::saw::detail {

using engine::Dir;
using engine::EPS;
using engine::Rect;

inline Dir other(Dir d) { return d == Dir::V ? Dir::H : Dir::V; }
inline double right(const Rect& r) { return r.x + r.w; }
inline double bottom(const Rect& r) { return r.y + r.h; }
inline double size(const Rect& r, Dir d) { return d == Dir::V ? r.w : r.h; }

// The part of r between a and b on the axis of d (full extent on the other).
inline Rect slice(const Rect& r, Dir d, double a, double b) {
  return d == Dir::V ? Rect{a, r.y, b - a, r.h, {}} : Rect{r.x, a, r.w, b - a, {}};
}

// JS Math.round: the nearest whole number, halves towards +infinity.
inline double jsRound(double x) {
  if (!std::isfinite(x)) return x;
  const double f = std::floor(x);
  return x - f >= 0.5 ? f + 1 : f;
}
// Positions handed to the operator carry 4 decimals.
inline double round4(double x) { return jsRound(x * 1e4) / 1e4; }

// Appends v unless a value within EPS is already there.
inline bool pushNew(std::vector<double>& vs, double v) {
  for (const double u : vs)
    if (std::fabs(u - v) <= EPS) return false;
  vs.push_back(v);
  return true;
}

}  // namespace bv::saw::detail
