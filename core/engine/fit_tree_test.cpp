#include "engine/fit_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace bv::engine {
namespace {

// The tree finds what walking the order finds: the first unit still to
// place that fits one of the free sizes, also after units are taken out,
// with turned and fixed units, sizes on the tolerance edge and no units.
TEST(FitTree, FindsTheFirstFittingUnitLikeAWalk) {
  std::uint32_t s = 7;
  const auto next = [&](int n) {
    s = s * 1103515245u + 12345u;
    return static_cast<double>((s >> 8) % static_cast<std::uint32_t>(n));
  };
  std::vector<UnitRef> units;
  for (int i = 0; i < 300; ++i) {
    auto u = std::make_shared<Unit>();
    const double w = 5 + next(60), h = 5 + next(40);
    u->orients.push_back({w, h, false});
    if (i % 3) u->orients.push_back({h, w, true});
    units.push_back(u);
  }
  FitTree tree(units);
  std::vector<char> live(units.size(), 1);
  const auto fitsRoom = [](const Unit& u, const std::vector<Orient>& room) {
    for (const Orient& o : u.orients)
      for (const Orient& r : room)
        if (r.w + EPS >= o.w && r.h + EPS >= o.h) return true;
    return false;
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<Orient> room;
    for (int k = next(4); k > 0; --k) room.push_back({next(50) + (round % 2 ? 1e-10 : 0), next(30), false});
    std::size_t want = units.size();
    for (std::size_t i = 0; i < units.size() && want == units.size(); ++i)
      if (live[i] && fitsRoom(*units[i], room)) want = i;
    const std::size_t got = tree.first(room, [&](std::size_t i) { return fitsRoom(*units[i], room); });
    ASSERT_EQ(got, want) << "round " << round;
    if (got < units.size()) {
      live[got] = 0;
      tree.remove(got);
    }
  }
  FitTree empty({});
  EXPECT_EQ(empty.first({{100, 100, false}}, [](std::size_t) { return true; }), 0u);
}

}  // namespace
}  // namespace bv::engine
