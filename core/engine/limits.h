#pragma once
// What one run may ask of the engine. A typed quantity of a billion or a
// length of 1e300 would otherwise build a billion members, overflow the
// geometry or drown the page; such input is refused with E_ENGINE_INPUT
// before anything is built, and the page checks the same bounds first.
#include <vector>

#include "engine/model.h"

namespace bv::engine {

// Any length (piece, slab, defect, hole, kerf, trim, minimum offcut), in the
// project unit: a kilometre in millimetres, ten in centimetres.
inline constexpr double kMaxLength = 1e6;
// Piece copies in one run: the sum of all quantities.
inline constexpr long long kMaxUnits = 5000;
// Slabs in one pool: the sum of the enabled types' counts.
inline constexpr long long kMaxSlabs = 10000;

// Pieces: length and width above 0 and at most kMaxLength, an L's notch
// between 0 and kMaxLength, hole sizes and offsets at most kMaxLength in
// size, and at most kMaxUnits copies in all.
void checkPieces(const std::vector<PieceDef>& pieceDefs);

// Enabled slab types: sizes not negative and at most kMaxLength (an
// unreadable or zero size is an empty slab), defects within kMaxLength in
// size, and at most kMaxSlabs slabs in all. Disabled types are not read.
void checkSheets(const std::vector<SheetDef>& sheetDefs);

// Kerf and trim not negative; kerf, trim and the minimum offcut sides at
// most kMaxLength.
void checkSettings(const Settings& st);

// All three, as a run needs them.
void checkRunInput(const std::vector<PieceDef>& pieceDefs, const std::vector<SheetDef>& sheetDefs,
                   const Settings& st);

}  // namespace bv::engine
