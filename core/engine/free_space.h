#pragma once
// Free-space primitives every engine step shares: rectangle tests, cutting a
// defect out of a free rectangle, a slab's first free space, pruning and
// merging, and rebuilding offcuts around placed pieces.
#include <vector>

#include "engine/model.h"

namespace bv::engine {

// The parts of r outside d, never overlapping. Mode H: full-width strips
// above and below the defect, then narrow strips beside it; mode V the same
// turned. Narrow strips keep one kerf from the full strips they touch, so
// pieces in neighbouring strips always leave room for the blade.
std::vector<Rect> subtractDefect(const Rect& r, const Rect& d, Dir mode, double kerf = 0);

// The slab less the trim on every side (nothing when no box is left). Plan
// Keep: the box alone; Split: every defect cut out in `mode` with `kerf`.
std::vector<Rect> initFree(const Sheet& sheet, double trim, Dir mode, DefectPlan plan, double kerf);

// Overlap with positive area after growing by gap k; touching is no overlap.
bool ovl(const Rect& a, const Rect& b, double k = 0);
// a lies inside b, at least m in from every side (EPS tolerance).
bool within(const Rect& a, const Rect& b, double m = 0);
// r overlaps any of ds (gap 0).
bool hitsDefect(const Rect& r, const std::vector<Rect>& ds);
// Near and far edge of r on the axis a cut of direction d is measured on.
double lo(const Rect& r, Dir d);
double hi(const Rect& r, Dir d);

// Drops every rectangle lying inside another (of two equal ones the later).
void prune(std::vector<Rect>& rects);
// Joins pairs sharing a whole edge while the union covers none of ds; the
// union goes to the end. At most 400 joins.
void merge(std::vector<Rect>& rects, const std::vector<Rect>& ds);

// The parts of box not taken by pieces (each grown by the kerf), as
// non-overlapping maximal rectangles (row-first or column-first scan,
// whichever gives the larger biggest piece).
std::vector<Rect> freeAround(const Rect& box, const std::vector<Placement>& placements, double kerf);

// An L's notch on the slab: its sides clipped to the placement, at the
// bottom-right corner unturned and the bottom-left turned (`left`).
struct NotchGeom {
  double nw = 0;      // along x, length unit
  double nh = 0;      // along y, length unit
  bool left = false;  // notch at the bottom-left corner (turned L)
};
NotchGeom notchGeom(const Placement& p);

// Stone produced by a placement: its members' areas, an L less its notch.
double placedArea(const Placement& p);

}  // namespace bv::engine
