/*
 * Fits width and height separately, by the same rule.
 */
#include "window_fit.h"

#include <algorithm>

namespace bv::host {

Size fitToWorkArea(Size wanted, Size area, Size least) {
  // The minimum is applied last and wins: wanted 860, area 500, least 560 gives 560.
  const auto side = [](int w, int a, int l) { return std::max(a > 0 ? std::min(w, a) : w, l); };
  return {side(wanted.width, area.width, least.width), side(wanted.height, area.height, least.height)};
}

}  // namespace bv::host
