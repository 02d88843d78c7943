#pragma once
// The records that enter and leave the cutting engine. Every length is in the
// project's own unit (cm or mm); the engine never converts and never knows
// which. On a slab x runs from the left edge and y from the back (top) edge;
// `w` is measured along x, `h` along y. A piece's `w` is its length and `h`
// its width as typed.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace bv::engine {

// Tolerance of every geometric comparison unless a rule names another.
inline constexpr double EPS = 1e-9;
// Least stone (length unit) between a defect and the edge of the hole that
// swallows it: closer than that the hole's cut would run through the flaw.
inline constexpr double HOLE_MARGIN = 0.5;

// Cut direction, also the mode of a defect split: a vertical cut (V) is
// measured on x, a horizontal one (H) on y.
enum class Dir : char { V, H };

// Holes over defects first: off, from the top-left corner, or from the far
// corner ("rev").
enum class HolesFirst : char { Off, On, Rev };

// Where in a free rectangle a unit scores best (lower wins).
enum class Score : char {
  BAF,   // best area fit: least area left over
  BSSF,  // best short side fit
  BLSF,  // best long side fit
  BL,    // bottom-left: topmost, then leftmost
};

// Which of the two cuts under and beside a placed piece runs across the
// whole free rectangle.
enum class SplitRule : char { SLAS, LLAS, SAS, LAS, MINAS, FORCE_H, FORCE_V };

// "split": defects are cut out of the slab's free space before packing;
// "keep": they stay inside it and are only avoided when a piece is placed.
enum class DefectPlan : char { Split, Keep };

// Where an over-defect piece is tried first inside its allowed range.
enum class HoleAnchor : char {
  Center,  // the middle of the range
  Flush,   // its near end, against the trim
};

// Open side of the free space inside an L notch.
struct Pocket {
  char o = 'R';  // 'R': unturned L, open right and below; 'L': turned, open left and below
};

// A defect, a free rectangle or an offcut.
struct Rect {
  double x = 0;  // left edge, length unit
  double y = 0;  // back edge, length unit
  double w = 0;  // extent along x, length unit
  double h = 0;  // extent along y, length unit
  std::optional<Pocket> pk;  // set on the free space inside an L notch
};

// The run's settings as the engine reads them; `raw` keeps the record as
// given so fields read elsewhere (pricing, metrics) travel with it.
struct Settings {
  double kerf = 0;              // blade width (waterjet: the jet's gap), length unit
  double trim = 0;              // edge trim off every side of every slab, length unit
  bool rotateSingles = false;   // allowRotation is truthy: single pieces may turn 90°
  bool rotateBlocks = true;     // allowRotation is not exactly false: vein blocks may turn
  std::string cutDir = "auto";  // "auto", "length" or "width"
  int maxStages = 0;            // most cutting stages per slab; 0 = no limit
  bool remnantsFirst = true;    // cheapest and smallest slabs first; false = largest first
  bool defectsFirst = true;     // defective slabs used first and never emptied
  HolesFirst holesFirst = HolesFirst::Off;
  bool pocket = true;           // false switches the extended L pocket off
  double minOffcutL = 0;        // shortest long side of a usable offcut, length unit
  double minOffcutW = 0;        // shortest short side of a usable offcut, length unit
  Json raw = Json::object();
};

// A hole cut out of a piece (sink, hob, socket).
struct HoleDef {
  bool circle = false;  // shape "circle"; anything else is a rectangle
  double w = 0;         // rectangle extent along the piece's length (NaN unreadable)
  double h = 0;         // rectangle extent along the piece's width (NaN unreadable)
  double d = 0;         // circle diameter (NaN unreadable)
  bool center = false;  // centred along the piece's length instead of fromLeft
  double fromLeft = 0;  // piece's left edge to the hole's start (NaN unreadable)
  double fromBack = 0;  // piece's back edge to the hole's start (NaN unreadable)
  Json raw = Json::object();  // the hole as typed, written back unchanged
};

// A piece row as the engine reads it.
struct PieceDef {
  std::string id;
  std::string label;             // as typed; may be empty
  double w = 0;                  // length, length unit
  double h = 0;                  // width, length unit
  int qty = 1;                   // copies, at least 1
  std::string orient = "auto";   // "auto", "h" (as typed) or "v" (always turned)
  std::string shape = "rect";    // "rect", "L" or another shape packed as its box
  double notchW = 0;             // L notch extent along the length (0 unreadable)
  double notchH = 0;             // L notch extent along the width (0 unreadable)
  std::vector<HoleDef> holes;    // holes as typed (all of them)
  std::string group;             // vein group, trimmed; empty = none
  std::string veinEdge = "w";    // "w": length edges carry the vein; "h": width edges
  std::string veinAlign = "start";  // "start", "center" or "end"
  Json raw = Json::object();     // the row as given (note, off, edges… travel on)
};

// A defect of a slab type, with the number of the slab it lies on.
struct DefectDef {
  int slabNo = 1;  // 1 to the type's count
  Rect r;
};

// A slab type.
struct SheetDef {
  std::string id;
  std::string label;
  double w = 0;             // length, length unit
  double h = 0;             // width, length unit
  int qty = 1;              // slabs of this type, at least 1
  bool enabled = true;      // false: the type is skipped
  double cost = 0;          // price of one slab (0 unreadable)
  double pricePerM2 = 0;    // price per m² (0 unreadable)
  std::vector<DefectDef> defects;
};

// One numbered slab of the pool.
struct Sheet {
  std::string id;        // type id, "#", number
  std::string typeId;
  int no = 1;            // 1 to the type's count
  std::string label;
  double w = 0;          // length, length unit
  double h = 0;          // width, length unit
  double cost = 0;       // price of one slab
  double pricePerM2 = 0;
  std::vector<Rect> defects;  // this slab's defects only
};

// One piece copy inside a unit.
struct Member {
  std::string uid;       // piece id, "#", copy index
  std::string srcId;     // piece id
  std::string label;     // the row's label, else length "×" width
  double w = 0;          // length, length unit
  double h = 0;          // width, length unit
  std::string shape = "rect";
  double notchW = 0;     // length unit
  double notchH = 0;     // length unit
  std::vector<HoleDef> holes;  // only holes with a positive size
  std::string orient = "auto";
  std::string group;     // trimmed
  std::string veinEdge = "w";
  std::string veinAlign = "start";
  int idx = 0;           // copy index from 0
  double ox = 0;         // top-left corner inside the unit's unturned box, length unit
  double oy = 0;
  Json row = Json::object();  // the piece row, so fields the engine never reads travel on

  bool isL() const { return shape == "L"; }
};

// An allowed orientation of a unit.
struct Orient {
  double w = 0;      // extent along x on the slab
  double h = 0;      // extent along y on the slab
  bool rot = false;  // turned 90°
};

// What is placed: one piece or a vein block of pieces cut as one.
struct Unit {
  std::string id;
  std::string typeKey;         // piece id for a single; "G:" and the group for a block
  std::string kind = "single"; // "single" or "group"
  double w = 0;                // unturned box, length unit
  double h = 0;
  std::vector<Orient> orients; // tried in this order
  std::vector<Member> members;
  std::string groupName;       // blocks only
  std::string veinEdge;        // blocks only
  std::string veinAlign;       // blocks only

  bool single() const { return kind != "group"; }
};

// Units are shared, never changed once built: the search packs the same
// units hundreds of times per slab.
using UnitRef = std::shared_ptr<const Unit>;

// A unit laid on a slab.
struct Placement {
  UnitRef unit;
  double x = 0;      // top-left corner on the slab, length unit
  double y = 0;
  double w = 0;      // after turning
  double h = 0;
  bool rot = false;  // turned 90°
};

// A recorded cut line.
struct Seg {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// One packing configuration; the field order is the order in which the
// search varies them.
struct PackConfig {
  std::string sort = "areaDesc";  // unit order name
  Score placement = Score::BAF;
  SplitRule splitRule = SplitRule::SLAS;
  Dir defectSplit = Dir::V;
  DefectPlan defectPlan = DefectPlan::Split;
  HoleAnchor holeAnchor = HoleAnchor::Center;
  double kerf = 0;   // length unit
  double trim = 0;   // length unit
  HolesFirst holesFirst = HolesFirst::Off;
  bool pocket = true;  // false = no extended pocket
  std::string strips;  // "x" or "y" on strip candidates; empty otherwise
};

// One slab of a result.
struct Layout {
  Sheet sheet;
  std::vector<Placement> placements;
  std::vector<Rect> free;  // free rectangles; in a final result the offcuts
  std::vector<Seg> cuts;   // the cuts the metrics count
  PackConfig cfg;
};

// What a finished optimizer gives.
struct Result {
  std::vector<Layout> layouts;
  std::vector<UnitRef> unplaced;  // left when the slabs ran out
  std::vector<UnitRef> oversize;  // of a type that fits no slab of the pool
  int eliminated = 0;             // slabs emptied by the elimination pass
  int patterns = 0;               // distinct typeKey multisets as first packed
  std::optional<std::string> pickedDir;  // automatic layer only
  std::optional<int> pickedLim;
  std::optional<bool> pickedPocket;
};

// Where a unit may go (what the position searches return).
struct Candidate {
  Rect rect;                // free rectangle, pocket candidate, or the piece itself over a defect
  bool rot = false;
  double w = 0;             // the orientation's size
  double h = 0;
  double score = 0;         // lower is better
  std::vector<Rect> parts;  // free rectangles joined by an extended pocket; empty otherwise
  bool overDefect = false;
};

// A hole of a placed piece on the slab; a round hole as its bounding square.
struct HoleRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool circle = false;
  double d = 0;  // diameter; 0 for a rectangular hole
};

}  // namespace bv::engine
