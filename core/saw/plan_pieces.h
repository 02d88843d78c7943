#pragma once
// The rectangles the saw has to separate on a slab. Pieces lying inside an
// L's notch box come out together with the L; when a piece sticks out of the
// notch, the L becomes two fixed rectangles (its column and its arm, whose
// joint is never cut) and its inner corner is the one place where the saw
// may stop inside the slab.
#include <vector>

#include "engine/model.h"

namespace bv::saw {

// The inner corner of an L that has pieces sticking out of its notch.
struct Notch {
  double xN = 0;      // notch's inner side, x on the slab
  double yN = 0;      // notch top, y on the slab
  bool left = false;  // turned L: notch open to the left
  double top = 0;     // the L's top edge
};

// A slab's pieces as the saw sees them.
struct PlanPieces {
  std::vector<engine::Rect> pieces;  // separated by the saw (L column and arm count as two)
  std::vector<Notch> notches;
  int inner = 0;                     // boxes cut out together with the L around them
};

// Pieces of L's placements (only sheet and placements are read).
PlanPieces planRects(const engine::Layout& L);

// One way of cutting a part at an L's inner corner: a vertical cut at xN
// from yN to the part's bottom and a horizontal cut at yc over the open side.
struct NotchOption {
  double xN = 0, yN = 0;     // inner corner
  double vB = 0;             // vertical notch cut ends here (the part's bottom)
  double yc = 0;             // level of the horizontal notch cut
  double hA = 0, hB = 0;     // horizontal notch cut from hA to hB on x
  engine::Rect arm, pocket, column;  // the three parts, in cutting order
  std::vector<engine::Rect> armPieces, pocketPieces, columnPieces;
};

// Notch cut options for part R holding pieces P, kerf k.
std::vector<NotchOption> notchParts(const engine::Rect& R, const std::vector<engine::Rect>& P, const Notch& N,
                                    double k);

}  // namespace bv::saw
