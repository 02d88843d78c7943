#pragma once
// Cutting plans as a plain ASCII DXF of release 12, which every waterjet,
// CNC and drawing program reads. Coordinates stay in the project unit (the
// header says which) and run as on the slab: x from the left edge, y from
// the back edge. Slabs are stacked along y with a gap between them.
#include <string>
#include <vector>

#include "engine/model.h"

namespace bv::exporting {

// Room between two stacked slabs, length unit.
inline constexpr double DXF_GAP = 40;

struct DxfOptions {
  bool millimetres = false;  // $INSUNITS 4 (mm), else 5 (cm)
  double minL = 0;           // shortest long side of a usable offcut
  double minW = 0;           // shortest short side of a usable offcut
  std::string slabText = "Slab {n}";  // slab title; {n} = the slab's position from 1
};

// Group-code lines of the pieces of the format; each appends to `out`.
// The header names code page 1256 when `arabic` (texts other than ASCII).
void dxfHeader(std::vector<std::string>& out, bool millimetres, bool arabic = false);
void dxfLayer(std::vector<std::string>& out, const std::string& name, int color);
void dxfRect(std::vector<std::string>& out, double x, double y, double w, double h, const std::string& layer);
void dxfText(std::vector<std::string>& out, double x, double y, double height, const std::string& text,
             const std::string& layer);
void dxfCircle(std::vector<std::string>& out, double cx, double cy, double r, const std::string& layer);

// The whole drawing as the file's bytes, empty when there are no slabs.
// Release 12 has no UTF-8: a drawing whose texts are all ASCII is plain
// ASCII, and one holding other characters (an Arabic slab title) names code
// page 1256 in its header and is written in it.
std::string buildDxf(const std::vector<engine::Layout>& layouts, const DxfOptions& o);

}  // namespace bv::exporting
