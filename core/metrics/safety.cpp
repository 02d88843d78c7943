/*
 * Checks finished layouts and returns the problems as texts. Each slab's placements are first
 * turned into the rectangles they occupy by subRects; every piece is then held against the slab's
 * edges, its defects and the pieces after it.
 */
#include "metrics/safety.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "engine/free_space.h"
#include "engine/holes.h"

namespace bv::metrics {

using engine::EPS;
using engine::Rect;

// Only a single L whose notch exceeds EPS both ways is split. A 60 x 40 L at 0,0 with a 30 x 20
// notch at the bottom right gives 60 x 20 at 0,0 and 30 x 20 at 0,20.
std::vector<Rect> subRects(const engine::Placement& p) {
  const Rect box{p.x, p.y, p.w, p.h, {}};
  if (!p.unit || !p.unit->single() || p.unit->members.empty()) return {box};
  const engine::Member& m = p.unit->members.front();
  if (!m.isL() || !(m.notchW > EPS && m.notchH > EPS)) return {box};
  const engine::NotchGeom g = engine::notchGeom(p);
  std::vector<Rect> out;
  // The full-length part above the notch, then the part beside it.
  if (p.h - g.nh > EPS) out.push_back(Rect{p.x, p.y, p.w, p.h - g.nh, {}});
  if (p.w - g.nw > EPS) out.push_back(Rect{g.left ? p.x + g.nw : p.x, p.y + p.h - g.nh, p.w - g.nw, g.nh, {}});
  return out;
}

std::vector<std::string> validateAll(const std::vector<engine::Layout>& layouts) { return validateAll(layouts, 1); }

std::vector<std::string> validateAll(const std::vector<engine::Layout>& layouts, std::size_t first) {
  std::vector<std::string> issues;
  // A linear search keeps the texts in the order found, which a sorted set would lose.
  const auto report = [&issues](std::string text) {
    if (std::find(issues.begin(), issues.end(), text) == issues.end()) issues.push_back(std::move(text));
  };
  for (std::size_t n = 0; n < layouts.size(); ++n) {
    const engine::Layout& L = layouts[n];
    const std::string slab = "لوح " + std::to_string(first + n);
    const auto& pl = L.placements;
    std::vector<std::vector<Rect>> occupied;
    occupied.reserve(pl.size());
    for (const auto& p : pl) occupied.push_back(subRects(p));
    for (std::size_t i = 0; i < pl.size(); ++i) {
      const engine::Placement& p = pl[i];
      // EPS on all four sides keeps rounding dust from reporting a piece flush with the edge.
      if (p.x < -EPS || p.y < -EPS || p.x + p.w > L.sheet.w + EPS || p.y + p.h > L.sheet.h + EPS)
        report(slab + ": قطعة خارج الحدود");
      for (const Rect& d : L.sheet.defects) {
        const bool over = std::any_of(occupied[i].begin(), occupied[i].end(),
                                      [&d](const Rect& r) { return engine::ovl(r, d); });
        // A sink or hob cut-out may swallow the flaw.
        if (over && !engine::defectInHole(d, engine::holeRects(p))) report(slab + ": قطعة فوق عيب");
      }
      // Starting at i + 1 tests each pair once and no piece against itself.
      for (std::size_t j = i + 1; j < pl.size(); ++j) {
        bool clash = false;
        for (const Rect& a : occupied[i])
          for (const Rect& b : occupied[j])
            if (engine::ovl(a, b)) clash = true;
        if (clash) report(slab + ": تداخل بين قطعتين");
      }
    }
  }
  return issues;
}

}  // namespace bv::metrics
