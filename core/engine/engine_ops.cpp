// Seam operations of the engine's records and one-slab packer: the page
// reaches units, the slab pool, placed areas and holes through these, and
// tests pin packed layouts of fixture slabs through packSheet.
#include "base/js_read.h"
#include "engine/free_space.h"
#include "engine/holes.h"
#include "engine/limits.h"
#include "engine/model_json.h"
#include "engine/pack_sheet.h"
#include "engine/units.h"
#include "seam/seam.h"

namespace bv::engine {
namespace {

using seam::arg;
using seam::Reply;

Reply opBuildUnits(const Json& args, std::span<const std::uint8_t>) {
  const Settings st = settingsFromJson(member(args, "st"));
  const std::vector<PieceDef> pieces = piecesFromJson(arg(args, "pieceDefs"));
  checkPieces(pieces);
  return {toJson(buildUnits(pieces, st)), {}};
}

Reply opBuildPool(const Json& args, std::span<const std::uint8_t>) {
  const Settings st = settingsFromJson(member(args, "st"));
  const std::vector<SheetDef> types = sheetDefsFromJson(arg(args, "sheetDefs"));
  checkSheets(types);
  Json out = Json::array();
  for (const Sheet& s : buildPool(types, st)) out.push_back(toJson(s));
  return {out, {}};
}

// The units still waiting come back as `ordered`, as the packer leaves them.
Reply opPackSheet(const Json& args, std::span<const std::uint8_t>) {
  const Sheet sheet = sheetFromJson(arg(args, "sheet"));
  std::vector<UnitRef> ordered = unitsFromJson(arg(args, "ordered"), "ordered");
  const PackConfig o = configFromJson(member(args, "o"));
  const PackResult r = packSheet(sheet, ordered, o);
  return {Json{{"placements", toJson(r.placements)},
               {"free", toJson(r.free)},
               {"cuts", toJson(r.cuts)},
               {"ordered", toJson(ordered)}},
          {}};
}

Reply opPlacedArea(const Json& args, std::span<const std::uint8_t>) {
  return {placedArea(placementFromJson(arg(args, "p"))), {}};
}

Reply opHoleRects(const Json& args, std::span<const std::uint8_t>) {
  Json out = Json::array();
  for (const HoleRect& h : holeRects(placementFromJson(arg(args, "p")))) out.push_back(toJson(h));
  return {out, {}};
}

Reply opDefectInHole(const Json& args, std::span<const std::uint8_t>) {
  return {defectInHole(rectFromJson(arg(args, "d")), holeRectsFromJson(arg(args, "holes"))), {}};
}

// The page checks a run against the same bounds before it asks for one, so
// it can say which row is out of range; the bounds are written only here.
Reply opRunLimits(const Json&, std::span<const std::uint8_t>) {
  return {Json{{"maxLength", kMaxLength}, {"maxUnits", kMaxUnits}, {"maxSlabs", kMaxSlabs}}, {}};
}

BV_SEAM_OP("runLimits", opRunLimits);
BV_SEAM_OP("buildUnits", opBuildUnits);
BV_SEAM_OP("buildPool", opBuildPool);
BV_SEAM_OP("packSheet", opPackSheet);
BV_SEAM_OP("placedArea", opPlacedArea);
BV_SEAM_OP("holeRects", opHoleRects);
BV_SEAM_OP("defectInHole", opDefectInHole);

}  // namespace
}  // namespace bv::engine
