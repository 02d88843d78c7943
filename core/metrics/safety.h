#pragma once
// The safety check every run result passes before it is shown: no piece off
// the slab, none over a defect (unless the defect sits in one of its holes),
// no two pieces on top of each other.
#include <string>
#include <vector>

#include "engine/model.h"

namespace bv::metrics {

// The rectangles a placed piece really occupies: a single L as the part
// above its notch and the part beside it; anything else (a vein block
// too) as its own box.
std::vector<engine::Rect> subRects(const engine::Placement& p);

// Issue texts, each once, in the order found; empty when the result is
// sound. The texts are fixed Arabic and shown as they are in both languages.
std::vector<std::string> validateAll(const std::vector<engine::Layout>& layouts);
// The check of a part of a result whose first slab is slab `first` (from 1)
// of the whole: the texts name the slabs as the whole check would.
std::vector<std::string> validateAll(const std::vector<engine::Layout>& layouts, std::size_t first);

}  // namespace bv::metrics
