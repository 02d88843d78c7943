#pragma once
// The engine's records as the page's JSON, with the field names the page
// reads. Readers take the page's record loosely (numbers as numeric text are
// read as JS `+v` would); only a record of the wrong kind (a list where a
// list is needed) is refused, with E_ENGINE_INPUT naming the field.
#include <string>
#include <vector>

#include "base/json.h"
#include "engine/model.h"

namespace bv::engine {

// Names of the enumerations as the page writes them; readers map an unknown
// name onto the rule's catch-all value (BAF, SLAS, "V", "split", "center").
const char* nameOf(Dir d);
const char* nameOf(Score s);
const char* nameOf(SplitRule r);
const char* nameOf(DefectPlan p);
const char* nameOf(HoleAnchor a);
Dir dirOf(const Json& v);          // "H" -> H, anything else V
Score scoreOf(const Json& v);
SplitRule splitRuleOf(const Json& v);
DefectPlan defectPlanOf(const Json& v);
HoleAnchor holeAnchorOf(const Json& v);
HolesFirst holesFirstOf(const Json& v);  // "rev" -> Rev, other truthy -> On
Json holesFirstJson(HolesFirst h);       // false, true or "rev"

Json toJson(const Rect& r);
Rect rectFromJson(const Json& j);
std::vector<Rect> rectsFromJson(const Json& j, const char* field);
Json toJson(const std::vector<Rect>& rs);

Settings settingsFromJson(const Json& j);
Json toJson(const Settings& s);  // the record as given

HoleDef holeFromJson(const Json& j);
Json toJson(const HoleDef& h);   // the hole as typed

PieceDef pieceFromJson(const Json& j);
std::vector<PieceDef> piecesFromJson(const Json& j);

SheetDef sheetDefFromJson(const Json& j);
std::vector<SheetDef> sheetDefsFromJson(const Json& j);

Json toJson(const Sheet& s);
Sheet sheetFromJson(const Json& j);
std::vector<Sheet> sheetsFromJson(const Json& j);

// A member is written as its piece row with the member's fields laid over it.
Json toJson(const Member& m);
Member memberFromJson(const Json& j);

Json toJson(const Orient& o);
Json toJson(const Unit& u);
Json toJson(const UnitRef& u);
UnitRef unitFromJson(const Json& j);
Json toJson(const std::vector<UnitRef>& us);
std::vector<UnitRef> unitsFromJson(const Json& j, const char* field = "units");

Json toJson(const Placement& p);
Placement placementFromJson(const Json& j);
std::vector<Placement> placementsFromJson(const Json& j, const char* field = "placements");
Json toJson(const std::vector<Placement>& ps);

Json toJson(const Seg& s);
Seg segFromJson(const Json& j);
std::vector<Seg> segsFromJson(const Json& j, const char* field = "cuts");
Json toJson(const std::vector<Seg>& ss);

Json toJson(const PackConfig& c);
PackConfig configFromJson(const Json& j);

Json toJson(const Layout& l);
Layout layoutFromJson(const Json& j);
std::vector<Layout> layoutsFromJson(const Json& j, const char* field = "layouts");

Json toJson(const Result& r);
Result resultFromJson(const Json& j);

Json toJson(const Candidate& c);
Json toJson(const HoleRect& h);
HoleRect holeRectFromJson(const Json& j);
std::vector<HoleRect> holeRectsFromJson(const Json& j, const char* field = "holes");

}  // namespace bv::engine
