#pragma once
// Piece rows into placeable units (single pieces and vein blocks), and slab
// types into the numbered pool in the order the slabs are consumed.
#include <string>
#include <vector>

#include "engine/model.h"

namespace bv::engine {

// Orientations of a single piece in the order they are tried. `orient` is
// "auto", "h" (as typed) or "v" (always turned); `gRot` = rotation allowed.
std::vector<Orient> orientsFor(double w, double h, const std::string& orient, bool gRot);

// Ungrouped singles in row order, then the vein buckets' units in the order
// the buckets were first made (copy k of every member of a group goes into
// bucket k). A bucket of one piece is a single unit.
std::vector<UnitRef> buildUnits(const std::vector<PieceDef>& pieceDefs, const Settings& st);

// Enabled types' slabs numbered 1..qty, each with its own defects, ordered
// cheapest/smallest first (or largest first) with defective slabs ahead
// unless `defectsFirst` is false.
std::vector<Sheet> buildPool(const std::vector<SheetDef>& sheetDefs, const Settings& st);

}  // namespace bv::engine
