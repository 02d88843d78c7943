#pragma once
// The figures shown for a finished result: slabs, areas, usable offcuts,
// waste, piece perimeter and recorded cuts. Waste counts only dead stone:
// usable offcuts go back to stock and are never waste.
#include <string>
#include <vector>

#include "base/json.h"
#include "engine/model.h"

namespace bv::metrics {

// An offcut big enough to keep.
struct Offcut {
  std::string sheet;  // the slab's label
  int no = 1;         // the slab's number within its type
  double w = 0;       // length unit
  double h = 0;       // length unit
};

struct Metrics {
  int sheets = 0;           // slabs used
  int cleanSheets = 0;      // slabs without defects
  int defSheets = 0;        // slabs with at least one defect
  double used = 0;          // area of the pieces (an L without its notch), length unit²
  double total = 0;         // area of the slabs used, trim included, length unit²
  double usable = 0;        // area of the usable offcuts, length unit²
  int usableCount = 0;      // number of usable offcuts
  std::vector<Offcut> offcuts;  // slab by slab, each in its free-list order
  double util = 0;          // used / total, share 0..1 (0 without slabs)
  double dead = 0;          // total - used - usable: trim, kerf and scrap, length unit²
  double wasteRatio = 0;    // dead / total, share 0..1 (0 without slabs)
  double perimeter = 0;     // sum of 2 × (length + width) over every piece, length unit
  double cutLength = 0;     // total length of the recorded cuts, length unit
  int cutCount = 0;         // number of recorded cuts
};

// Cuts recorded in one layout.
struct CutTotals {
  int count = 0;
  double length = 0;  // sum of |x2 - x1| + |y2 - y1|, length unit
};

// Metrics of the layouts with a usable offcut at least minL on its long
// side and minW on its short side (EPS tolerance).
Metrics metricsOf(const std::vector<engine::Layout>& layouts, double minL, double minW);
// The same carried on from `before`, the metrics of the slabs that come
// first: a big result taken in parts gives exactly the figures of one call,
// since every sum goes on in the same order.
Metrics metricsOf(const std::vector<engine::Layout>& layouts, double minL, double minW, Metrics before);
// The same with the settings' minOffcutL and minOffcutW.
Metrics metricsOf(const engine::Result& res, const engine::Settings& st);

CutTotals realCuts(const engine::Layout& L);
double perimeterOf(const engine::Layout& L);

Json toJson(const Metrics& m);
// Metrics as toJson writes them (a part handed back); E_ENGINE_INPUT when a
// figure is missing or not a number.
Metrics metricsFromJson(const Json& j);
Json toJson(const CutTotals& c);

}  // namespace bv::metrics
