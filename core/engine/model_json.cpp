/*
 * Turns JSON records from the page into the engine's structs and writes the structs back as JSON.
 * Readers fetch a field with member() and pass it to a small coercion helper, so a bad scalar
 * falls to a default or keeps what toNumber gives, while a value of the wrong kind stops the read
 * with an Error. Larger readers call the smaller ones: a result reads layouts, a layout its sheet,
 * placements, free rectangles, cuts and configuration. Settings, holes and members keep the source
 * record beside the parsed fields, which lets fields the engine does not know survive a round
 * trip. Writers of optional parts leave the key out instead of writing null.
 */
#include "engine/model_json.h"

#include <climits>
#include <cmath>
#include <utility>

#include "base/error.h"
#include "base/js_read.h"
#include "base/js_write.h"

namespace bv::engine {
namespace {

// A length or price that counts as 0 when it cannot be read.
double num0(const Json& v) {
  // NaN alone is folded to 0, and an infinite value passes through. Sizes such as a piece's w use
  // toNumber directly, so an unreadable size is not disguised as 0.
  const double d = toNumber(v);
  return std::isnan(d) ? 0 : d;
}

// A whole count clamped into int range.
int wholeInt(const Json& v, double fallback) {
  // The clamp is done in double, before the cast, because converting an out-of-range double to int
  // is undefined in C++. For example 3e9 becomes 2147483647.
  double d = wholeOr(v, fallback);
  if (d > INT_MAX) d = INT_MAX;
  if (d < INT_MIN) d = INT_MIN;
  return static_cast<int>(d);
}

// A text field: the text itself, `def` when absent or null, else String(v).
std::string textOr(const Json& v, const char* def) {
  // The string test comes first, so an empty string is kept as it is and does not turn into `def`.
  if (v.is_string()) return v.get<std::string>();
  if (isUndefined(v) || v.is_null()) return def;
  return stringOf(v);
}

// Hands back the same reference, so the check can stand in the header of a range-for. The field
// name goes into the message, as in "pieceDefs must be a list". An absent list is refused too,
// unless the caller goes through optList.
const Json& listOf(const Json& j, const char* field) {
  if (!j.is_array()) throw Error("E_ENGINE_INPUT", std::string(field) + " must be a list");
  return j;
}

// The record counterpart of listOf. Readers call it before they touch a field, so the error names
// the record and not one of its members.
const Json& objectOf(const Json& j, const char* field) {
  if (!j.is_object()) throw Error("E_ENGINE_INPUT", std::string(field) + " must be a record");
  return j;
}

// An optional list member: absent or null reads as empty.
const Json& optList(const Json& obj, const char* key) {
  // Static because a reference to it is returned and must outlive the call. The key doubles as the
  // field name in the error.
  static const Json empty = Json::array();
  const Json& v = member(obj, key);
  if (isUndefined(v) || v.is_null()) return empty;
  return listOf(v, key);
}

// A list read element by element with the record's own reader.
template <class Read>
auto readList(const Json& j, const char* field, Read read) {
  // The element type is deduced from what the reader returns. List order is kept, and an Error
  // from one element abandons the whole list.
  std::vector<decltype(read(j))> out;
  for (const Json& e : listOf(j, field)) out.push_back(read(e));
  return out;
}

// A list written element by element with the record's own writer.
template <class T>
Json writeList(const std::vector<T>& xs) {
  // Starting from an explicit array makes an empty vector come out as [] and not as null.
  Json j = Json::array();
  for (const T& x : xs) j.push_back(toJson(x));
  return j;
}

}  // namespace

// The text here must match what dirOf compares against, or a written configuration would read back
// differently. The same pairing holds for the other nameOf functions.
const char* nameOf(Dir d) { return d == Dir::H ? "H" : "V"; }

// BAF sits in the default branch, which mirrors scoreOf, where an unknown name also ends as BAF. A
// new score needs a case in both functions; without one it would be written as "BAF".
const char* nameOf(Score s) {
  switch (s) {
    case Score::BSSF: return "BSSF";
    case Score::BLSF: return "BLSF";
    case Score::BL: return "BL";
    default: return "BAF";
  }
}

// SLAS is the default branch here and the fallback in splitRuleOf, so the two lists have to grow
// together.
const char* nameOf(SplitRule r) {
  switch (r) {
    case SplitRule::LLAS: return "LLAS";
    case SplitRule::SAS: return "SAS";
    case SplitRule::LAS: return "LAS";
    case SplitRule::MINAS: return "MINAS";
    case SplitRule::FORCE_H: return "FORCE_H";
    case SplitRule::FORCE_V: return "FORCE_V";
    default: return "SLAS";
  }
}

const char* nameOf(DefectPlan p) { return p == DefectPlan::Keep ? "keep" : "split"; }
const char* nameOf(HoleAnchor a) { return a == HoleAnchor::Flush ? "flush" : "center"; }

// The is_string test must come first, because get_ref throws on another kind. The match is exact:
// a lower-case "h" reads as V.
Dir dirOf(const Json& v) { return v.is_string() && v.get_ref<const std::string&>() == "H" ? Dir::H : Dir::V; }

// A value that is not a string becomes the empty text, which matches no name and so falls through
// to BAF.
Score scoreOf(const Json& v) {
  const std::string s = v.is_string() ? v.get<std::string>() : "";
  if (s == "BSSF") return Score::BSSF;
  if (s == "BLSF") return Score::BLSF;
  if (s == "BL") return Score::BL;
  return Score::BAF;
}

// Works as scoreOf does: the number 7 turns into empty text and ends as SLAS.
SplitRule splitRuleOf(const Json& v) {
  const std::string s = v.is_string() ? v.get<std::string>() : "";
  if (s == "LLAS") return SplitRule::LLAS;
  if (s == "SAS") return SplitRule::SAS;
  if (s == "LAS") return SplitRule::LAS;
  if (s == "MINAS") return SplitRule::MINAS;
  if (s == "FORCE_H") return SplitRule::FORCE_H;
  if (s == "FORCE_V") return SplitRule::FORCE_V;
  return SplitRule::SLAS;
}

DefectPlan defectPlanOf(const Json& v) {
  return v.is_string() && v.get_ref<const std::string&>() == "keep" ? DefectPlan::Keep : DefectPlan::Split;
}

HoleAnchor holeAnchorOf(const Json& v) {
  return v.is_string() && v.get_ref<const std::string&>() == "flush" ? HoleAnchor::Flush : HoleAnchor::Center;
}

// "rev" has to be tested before truthy, since as a non-empty string it would otherwise read as On.
// The number 1 gives On, null gives Off.
HolesFirst holesFirstOf(const Json& v) {
  if (v.is_string() && v.get_ref<const std::string&>() == "rev") return HolesFirst::Rev;
  return truthy(v) ? HolesFirst::On : HolesFirst::Off;
}

// The result changes kind with the value: text for Rev, a boolean for the other two. holesFirstOf
// reads each of the three back to the value it came from.
Json holesFirstJson(HolesFirst h) {
  if (h == HolesFirst::Rev) return "rev";
  return h == HolesFirst::On;
}

// ---- rectangles

Json toJson(const Rect& r) {
  // The pocket key appears just on rectangles that carry a pocket. The side is a char, wrapped
  // into a one-letter string so that it is written as text and not as a character code.
  Json j = {{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}};
  if (r.pk) j["pk"] = {{"o", std::string(1, r.pk->o)}};
  return j;
}

// A `pk` that is an object makes the rectangle a pocket, and a side other than "L" reads as 'R'.
// If `pk` is absent or null the rectangle stays plain. Coordinates are not defaulted to 0.
Rect rectFromJson(const Json& j) {
  Rect r{toNumber(member(j, "x")), toNumber(member(j, "y")), toNumber(member(j, "w")), toNumber(member(j, "h")), {}};
  const Json& pk = member(j, "pk");
  if (pk.is_object()) r.pk = Pocket{stringOf(member(pk, "o")) == "L" ? 'L' : 'R'};
  return r;
}

std::vector<Rect> rectsFromJson(const Json& j, const char* field) { return readList(j, field, rectFromJson); }

Json toJson(const std::vector<Rect>& rs) { return writeList(rs); }

// ---- settings and input rows

Settings settingsFromJson(const Json& j) {
  Settings s;
  // Without a record the defaults of the Settings struct apply. They are separate from the
  // per-field fallbacks below, which work on a record that lacks some fields.
  if (isUndefined(j) || j.is_null()) return s;
  objectOf(j, "settings");
  s.kerf = num0(member(j, "kerf"));
  s.trim = num0(member(j, "trim"));
  // One field feeds two flags under different rules. When allowRotation is absent, single pieces
  // may not turn but blocks still may; only an explicit false stops both.
  s.rotateSingles = truthy(member(j, "allowRotation"));
  s.rotateBlocks = onUnlessFalse(member(j, "allowRotation"));
  s.cutDir = textOr(member(j, "cutDir"), "auto");
  // Fractions are cut off and negatives raised to 0, so "3.7" gives 3 and -2 gives 0.
  s.maxStages = std::max(0, wholeInt(member(j, "maxStages"), 0));
  // These switches are on by default: 0, null or a missing field leaves them on, and it takes a
  // real false to turn them off.
  s.remnantsFirst = onUnlessFalse(member(j, "remnantsFirst"));
  s.defectsFirst = onUnlessFalse(member(j, "defectsFirst"));
  s.holesFirst = holesFirstOf(member(j, "holesFirst"));
  s.pocket = onUnlessFalse(member(j, "pocket"));
  s.minOffcutL = num0(member(j, "minOffcutL"));
  s.minOffcutW = num0(member(j, "minOffcutW"));
  // Keeps the whole record, including fields that are not parsed above, for the writer below.
  s.raw = j;
  return s;
}

// Parsed fields are not consulted, so a change made to `kerf` or `cutDir` after reading does not
// show in the output unless `raw` is changed as well.
Json toJson(const Settings& s) { return s.raw; }

HoleDef holeFromJson(const Json& j) {
  HoleDef h;
  // A shape other than exactly "circle" makes the hole not a circle; an unknown shape is not
  // refused.
  h.circle = stringOf(member(j, "shape")) == "circle";
  h.w = toNumber(member(j, "w"));
  h.h = toNumber(member(j, "h"));
  h.d = toNumber(member(j, "d"));
  h.center = truthy(member(j, "center"));
  h.fromLeft = toNumber(member(j, "fromLeft"));
  h.fromBack = toNumber(member(j, "fromBack"));
  // The member writer also emits this record, so a hole leaves as it came in.
  h.raw = j;
  return h;
}

Json toJson(const HoleDef& h) { return h.raw; }

PieceDef pieceFromJson(const Json& j) {
  objectOf(j, "piece");
  PieceDef p;
  p.id = stringOf(member(j, "id"));
  p.label = textOr(member(j, "label"), "");
  p.w = toNumber(member(j, "w"));
  p.h = toNumber(member(j, "h"));
  // A quantity is at least 1: 0, a negative number or a missing field all count as one piece, so a
  // row cannot be switched off through qty.
  p.qty = std::max(1, wholeInt(member(j, "qty"), 1));
  p.orient = textOr(member(j, "orient"), "auto");
  p.shape = textOr(member(j, "shape"), "rect");
  p.notchW = num0(member(j, "notchW"));
  p.notchH = num0(member(j, "notchH"));
  // Absent or null holes mean none, but a text such as "none" is refused with "holes must be a
  // list".
  for (const Json& h : optList(j, "holes")) p.holes.push_back(holeFromJson(h));
  // Trimming makes " g " and "g" the same group and a blank name no group. The copy into
  // std::string is made in the same expression, while the temporary text from textOr is still
  // alive.
  p.group = std::string(trimJs(textOr(member(j, "group"), "")));
  p.veinEdge = textOr(member(j, "veinEdge"), "w");
  p.veinAlign = textOr(member(j, "veinAlign"), "start");
  p.raw = j;
  return p;
}

// Pieces keep the order of the rows. The list check names "pieceDefs", while a bad row inside it
// is reported as "piece".
std::vector<PieceDef> piecesFromJson(const Json& j) {
  std::vector<PieceDef> out;
  for (const Json& e : listOf(j, "pieceDefs")) out.push_back(pieceFromJson(e));
  return out;
}

SheetDef sheetDefFromJson(const Json& j) {
  objectOf(j, "sheet");
  SheetDef s;
  s.id = stringOf(member(j, "id"));
  s.label = textOr(member(j, "label"), "");
  s.w = toNumber(member(j, "w"));
  s.h = toNumber(member(j, "h"));
  s.qty = std::max(1, wholeInt(member(j, "qty"), 1));
  // Unlike the switches in the settings, a missing flag counts as off here.
  s.enabled = truthy(member(j, "enabled"));
  s.cost = num0(member(j, "cost"));
  s.pricePerM2 = num0(member(j, "pricePerM2"));
  // The number and the rectangle are read from the same defect record. Slab numbers start at 1,
  // and a defect with no number, or one below 1, goes to slab 1.
  for (const Json& d : optList(j, "defects"))
    s.defects.push_back({std::max(1, wholeInt(member(d, "slabNo"), 1)), rectFromJson(d)});
  return s;
}

std::vector<SheetDef> sheetDefsFromJson(const Json& j) {
  std::vector<SheetDef> out;
  for (const Json& e : listOf(j, "sheetDefs")) out.push_back(sheetDefFromJson(e));
  return out;
}

// ---- slabs

Json toJson(const Sheet& s) {
  Json defects = Json::array();
  for (const Rect& d : s.defects) defects.push_back(toJson(d));
  return {{"id", s.id}, {"typeId", s.typeId}, {"no", s.no}, {"label", s.label}, {"w", s.w}, {"h", s.h},
          {"cost", s.cost}, {"pricePerM2", s.pricePerM2}, {"defects", defects}};
}

// Reads one concrete slab, so its defects are bare rectangles with no slabNo, unlike those of a
// SheetDef. A number missing from `no` reads as 1, but a given 0 or negative value is kept.
Sheet sheetFromJson(const Json& j) {
  objectOf(j, "sheet");
  Sheet s;
  s.id = stringOf(member(j, "id"));
  s.typeId = textOr(member(j, "typeId"), "");
  s.no = wholeInt(member(j, "no"), 1);
  s.label = textOr(member(j, "label"), "");
  s.w = toNumber(member(j, "w"));
  s.h = toNumber(member(j, "h"));
  s.cost = num0(member(j, "cost"));
  s.pricePerM2 = num0(member(j, "pricePerM2"));
  for (const Json& d : optList(j, "defects")) s.defects.push_back(rectFromJson(d));
  return s;
}

std::vector<Sheet> sheetsFromJson(const Json& j) {
  std::vector<Sheet> out;
  for (const Json& e : listOf(j, "sheets")) out.push_back(sheetFromJson(e));
  return out;
}

// ---- units

Json toJson(const Member& m) {
  // Laid over the row the way the page spreads a row into a new record:
  // fields the row already has keep their place, new ones follow.
  Json j = m.row.is_object() ? m.row : Json::object();
  // Built before the fields are laid over, and it replaces the row's own `holes`.
  Json holes = Json::array();
  for (const HoleDef& h : m.holes) holes.push_back(h.raw);
  j["uid"] = m.uid;
  j["srcId"] = m.srcId;
  j["label"] = m.label;
  j["w"] = m.w;
  j["h"] = m.h;
  j["shape"] = m.shape;
  j["notchW"] = m.notchW;
  j["notchH"] = m.notchH;
  j["holes"] = std::move(holes);
  j["orient"] = m.orient;
  j["group"] = m.group;
  j["veinEdge"] = m.veinEdge;
  j["veinAlign"] = m.veinAlign;
  j["idx"] = m.idx;
  j["ox"] = m.ox;
  j["oy"] = m.oy;
  return j;
}

// Mirrors pieceFromJson, with the same defaults for shape, orientation, group and vein, and adds
// the fields that place the member inside its unit.
Member memberFromJson(const Json& j) {
  objectOf(j, "member");
  Member m;
  m.uid = stringOf(member(j, "uid"));
  m.srcId = stringOf(member(j, "srcId"));
  m.label = textOr(member(j, "label"), "");
  m.w = toNumber(member(j, "w"));
  m.h = toNumber(member(j, "h"));
  m.shape = textOr(member(j, "shape"), "rect");
  m.notchW = num0(member(j, "notchW"));
  m.notchH = num0(member(j, "notchH"));
  for (const Json& h : optList(j, "holes")) m.holes.push_back(holeFromJson(h));
  m.orient = textOr(member(j, "orient"), "auto");
  m.group = std::string(trimJs(textOr(member(j, "group"), "")));
  m.veinEdge = textOr(member(j, "veinEdge"), "w");
  m.veinAlign = textOr(member(j, "veinAlign"), "start");
  m.idx = wholeInt(member(j, "idx"), 0);
  m.ox = num0(member(j, "ox"));
  m.oy = num0(member(j, "oy"));
  // The whole member record becomes the row, `uid` and `ox` included. Writing the member again
  // sets those keys to the parsed values in place, so repeated round trips add no keys and an
  // extra such as "note" is carried along.
  m.row = j;
  return m;
}

Json toJson(const Orient& o) { return {{"w", o.w}, {"h", o.h}, {"rot", o.rot}}; }

Json toJson(const Unit& u) {
  Json orients = Json::array();
  for (const Orient& o : u.orients) orients.push_back(toJson(o));
  Json members = Json::array();
  for (const Member& m : u.members) members.push_back(toJson(m));
  Json j = {{"id", u.id}, {"typeKey", u.typeKey}, {"kind", u.kind}, {"w", u.w}, {"h", u.h},
            {"orients", std::move(orients)}, {"members", std::move(members)}};
  // The three group fields are written for blocks alone. When a single is read back they are
  // missing and end as empty text, which is what unitFromJson falls back to.
  if (!u.single()) {
    j["groupName"] = u.groupName;
    j["veinEdge"] = u.veinEdge;
    j["veinAlign"] = u.veinAlign;
  }
  return j;
}

// A null pointer is written as JSON null instead of being dereferenced.
Json toJson(const UnitRef& u) { return u ? toJson(*u) : Json(nullptr); }

// Each call makes a new immutable unit. Two placements that shared one unit before writing hold
// separate objects after reading, so compare units by `id`, not by pointer.
UnitRef unitFromJson(const Json& j) {
  objectOf(j, "unit");
  Unit u;
  u.id = stringOf(member(j, "id"));
  u.typeKey = stringOf(member(j, "typeKey"));
  u.kind = textOr(member(j, "kind"), "single");
  u.w = toNumber(member(j, "w"));
  u.h = toNumber(member(j, "h"));
  for (const Json& o : optList(j, "orients"))
    u.orients.push_back({toNumber(member(o, "w")), toNumber(member(o, "h")), truthy(member(o, "rot"))});
  for (const Json& m : optList(j, "members")) u.members.push_back(memberFromJson(m));
  u.groupName = textOr(member(j, "groupName"), "");
  u.veinEdge = textOr(member(j, "veinEdge"), "");
  u.veinAlign = textOr(member(j, "veinAlign"), "");
  return std::make_shared<const Unit>(std::move(u));
}

Json toJson(const std::vector<UnitRef>& us) { return writeList(us); }

std::vector<UnitRef> unitsFromJson(const Json& j, const char* field) { return readList(j, field, unitFromJson); }

// ---- placements, cuts, layouts

Json toJson(const Placement& p) {
  return {{"unit", toJson(p.unit)}, {"x", p.x}, {"y", p.y}, {"w", p.w}, {"h", p.h}, {"rot", p.rot}};
}

Placement placementFromJson(const Json& j) {
  objectOf(j, "placement");
  // The values are matched to the members by position, so reordering the fields of Placement would
  // swap them without a compile error among the numbers. The Seg and HoleRect readers depend on
  // field order in the same way.
  return {unitFromJson(member(j, "unit")), toNumber(member(j, "x")), toNumber(member(j, "y")),
          toNumber(member(j, "w")), toNumber(member(j, "h")), truthy(member(j, "rot"))};
}

std::vector<Placement> placementsFromJson(const Json& j, const char* field) { return readList(j, field, placementFromJson); }

Json toJson(const std::vector<Placement>& ps) { return writeList(ps); }

Json toJson(const Seg& s) { return {{"x1", s.x1}, {"y1", s.y1}, {"x2", s.x2}, {"y2", s.y2}}; }

Seg segFromJson(const Json& j) {
  return {toNumber(member(j, "x1")), toNumber(member(j, "y1")), toNumber(member(j, "x2")), toNumber(member(j, "y2"))};
}

std::vector<Seg> segsFromJson(const Json& j, const char* field) { return readList(j, field, segFromJson); }

Json toJson(const std::vector<Seg>& ss) { return writeList(ss); }

Json toJson(const PackConfig& c) {
  // Key order matters to callers that compare the text of two configurations, as the tests do; add
  // new keys with that in mind.
  Json j = {{"sort", c.sort},
            {"placement", nameOf(c.placement)},
            {"splitRule", nameOf(c.splitRule)},
            {"defectSplit", nameOf(c.defectSplit)},
            {"defectPlan", nameOf(c.defectPlan)},
            {"holeAnchor", nameOf(c.holeAnchor)},
            {"kerf", c.kerf},
            {"trim", c.trim},
            {"holesFirst", holesFirstJson(c.holesFirst)},
            {"pocket", c.pocket}};
  // Empty strips are left out, and reading the record back gives the empty text again.
  if (!c.strips.empty()) j["strips"] = c.strips;
  return j;
}

PackConfig configFromJson(const Json& j) {
  PackConfig c;
  // A missing configuration gives a default PackConfig, whereas an empty record runs through the
  // field fallbacks below, such as "areaDesc" for the sort.
  if (isUndefined(j) || j.is_null()) return c;
  objectOf(j, "cfg");
  c.sort = textOr(member(j, "sort"), "areaDesc");
  c.placement = scoreOf(member(j, "placement"));
  c.splitRule = splitRuleOf(member(j, "splitRule"));
  c.defectSplit = dirOf(member(j, "defectSplit"));
  c.defectPlan = defectPlanOf(member(j, "defectPlan"));
  c.holeAnchor = holeAnchorOf(member(j, "holeAnchor"));
  c.kerf = num0(member(j, "kerf"));
  c.trim = num0(member(j, "trim"));
  c.holesFirst = holesFirstOf(member(j, "holesFirst"));
  // `pocket` is on unless it is exactly false, while holesFirst above is off unless it is given.
  c.pocket = onUnlessFalse(member(j, "pocket"));
  c.strips = textOr(member(j, "strips"), "");
  return c;
}

Json toJson(const Layout& l) {
  return {{"sheet", toJson(l.sheet)}, {"placements", toJson(l.placements)}, {"free", toJson(l.free)},
          {"cuts", toJson(l.cuts)}, {"cfg", toJson(l.cfg)}};
}

Layout layoutFromJson(const Json& j) {
  objectOf(j, "layout");
  Layout l;
  // The sheet is required, as sheetFromJson refuses a missing one. The three lists and the
  // configuration may be absent.
  l.sheet = sheetFromJson(member(j, "sheet"));
  l.placements = placementsFromJson(optList(j, "placements"));
  l.free = rectsFromJson(optList(j, "free"), "free");
  l.cuts = segsFromJson(optList(j, "cuts"));
  l.cfg = configFromJson(member(j, "cfg"));
  return l;
}

std::vector<Layout> layoutsFromJson(const Json& j, const char* field) { return readList(j, field, layoutFromJson); }

Json toJson(const Result& r) {
  Json layouts = Json::array();
  for (const Layout& l : r.layouts) layouts.push_back(toJson(l));
  Json j = {{"layouts", std::move(layouts)}, {"unplaced", toJson(r.unplaced)}, {"oversize", toJson(r.oversize)},
            {"eliminated", r.eliminated}, {"patterns", r.patterns}};
  // These tests ask whether the optional holds a value, not what the value is: a pickedPocket of
  // false is still written, and an unset one leaves no key.
  if (r.pickedDir) j["pickedDir"] = *r.pickedDir;
  if (r.pickedLim) j["pickedLim"] = *r.pickedLim;
  if (r.pickedPocket) j["pickedPocket"] = *r.pickedPocket;
  return j;
}

Result resultFromJson(const Json& j) {
  objectOf(j, "result");
  Result r;
  r.layouts = layoutsFromJson(optList(j, "layouts"));
  r.unplaced = unitsFromJson(optList(j, "unplaced"), "unplaced");
  r.oversize = unitsFromJson(optList(j, "oversize"), "oversize");
  r.eliminated = wholeInt(member(j, "eliminated"), 0);
  r.patterns = wholeInt(member(j, "patterns"), 0);
  // The picked fields are matched by exact kind, not read loosely. A pickedLim given as the text
  // "3" is ignored and stays unset.
  const Json& dir = member(j, "pickedDir");
  if (dir.is_string()) r.pickedDir = dir.get<std::string>();
  const Json& lim = member(j, "pickedLim");
  // Once the kind is known to be a number, wholeInt still makes it whole and clamps it to int.
  if (lim.is_number()) r.pickedLim = wholeInt(lim, 0);
  const Json& pocket = member(j, "pickedPocket");
  if (pocket.is_boolean()) r.pickedPocket = pocket.get<bool>();
  return r;
}

// `parts` marks a candidate joined from several free rectangles, and `overDefect` one lying over a
// flaw. Both keys are left out of an ordinary candidate.
Json toJson(const Candidate& c) {
  Json j = {{"rect", toJson(c.rect)}, {"rot", c.rot}, {"w", c.w}, {"h", c.h}, {"score", c.score}};
  if (!c.parts.empty()) j["parts"] = toJson(c.parts);
  if (c.overDefect) j["overDefect"] = true;
  return j;
}

Json toJson(const HoleRect& h) {
  return {{"x", h.x}, {"y", h.y}, {"w", h.w}, {"h", h.h}, {"circle", h.circle}, {"d", h.d}};
}

HoleRect holeRectFromJson(const Json& j) {
  // Position and size keep whatever toNumber gives, but `d` falls to 0 when it cannot be read.
  return {toNumber(member(j, "x")), toNumber(member(j, "y")), toNumber(member(j, "w")), toNumber(member(j, "h")),
          truthy(member(j, "circle")), num0(member(j, "d"))};
}

std::vector<HoleRect> holeRectsFromJson(const Json& j, const char* field) { return readList(j, field, holeRectFromJson); }

}  // namespace bv::engine
