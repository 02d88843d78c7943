#include "window_fit.h"

#include <gtest/gtest.h>

namespace bv::host {
namespace {

TEST(FitToWorkArea, CutsToTheAreaKeepingTheMinimum) {
  const Size want{1280, 860}, least{380, 560};
  struct Case {
    Size area, fitted;
  } cases[] = {
      {{1920, 1050}, {1280, 860}},  // room to spare: as configured
      {{1280, 860}, {1280, 860}},   // exactly the area
      {{1366, 768}, {1280, 768}},   // a laptop without panels: only the height is cut
      {{1366, 741}, {1280, 741}},   // the same less a 27 px panel
      {{1024, 728}, {1024, 728}},   // both sides cut
      {{800, 500}, {800, 560}},     // a smaller area than the minimum: the minimum stays
      {{300, 400}, {380, 560}},
      {{0, 0}, {1280, 860}},        // no monitor known: as configured
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.fitted, fitToWorkArea(want, c.area, least)) << c.area.width << "x" << c.area.height;
}

}  // namespace
}  // namespace bv::host
