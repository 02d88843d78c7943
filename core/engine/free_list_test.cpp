#include "engine/free_list.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/free_space.h"
#include "engine/test_util.h"

namespace bv::engine {
namespace {

using test::R;
using test::text;

// A small fixed generator so the sequence is the same everywhere.
struct Lcg {
  std::uint32_t s = 12345;
  int next(int n) {
    s = s * 1103515245u + 12345u;
    return static_cast<int>((s >> 8) % static_cast<std::uint32_t>(n));
  }
};

TEST(FreeList, RememberingCheckedPairsChangesNothing) {
  // Rectangles on a coarse grid so that many touch, nest and line up; one
  // defect keeps some unions apart.
  const std::vector<Rect> ds{R(35, 35, 2, 2)};
  Lcg rng;
  FreeList kept;
  std::vector<Rect> whole;
  for (int step = 0; step < 600; ++step) {
    if (!whole.empty() && rng.next(3) == 0) {
      const std::size_t i = static_cast<std::size_t>(rng.next(static_cast<int>(whole.size())));
      const Rect r = whole[i];
      whole.erase(whole.begin() + static_cast<std::ptrdiff_t>(i));
      kept.eraseSame(r);
    } else {
      const Rect r = R(10.0 * rng.next(8), 10.0 * rng.next(8), 10.0 * (1 + rng.next(3)), 10.0 * (1 + rng.next(3)));
      whole.push_back(r);
      kept.push(r);
    }
    if (rng.next(4) == 0) continue;  // several changes between checks
    prune(whole);
    merge(whole, ds);
    kept.prune();
    kept.merge(ds);
    ASSERT_EQ(text(kept.rects()), text(whole)) << "step " << step;
  }
}

}  // namespace
}  // namespace bv::engine
