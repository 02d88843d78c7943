// Seam operations of the DXF and cut list exports. The page hands over the
// result's slabs and the words of the interface language; the files come
// back whole, ready to save: the DXF as bytes with its length, the cut list
// as text.
#include <cmath>

#include "base/js_read.h"
#include "engine/model_json.h"
#include "export/csv.h"
#include "export/dxf.h"
#include "seam/seam.h"

namespace bv::exporting {
namespace {

double numberOr0(const Json& v) {
  const double d = toNumber(v);
  return std::isfinite(d) ? d : 0;
}

std::string textOr(const Json& v, const char* fallback) { return v.is_string() ? v.get<std::string>() : fallback; }

std::vector<engine::Layout> layoutsArg(const Json& args) {
  const Json& v = member(args, "layouts");
  if (isUndefined(v) || v.is_null()) return {};
  if (!v.is_array()) throw Error("E_EXPORT_INPUT", "layouts must be a list");
  return engine::layoutsFromJson(v);
}

seam::Reply opBuildDxf(const Json& args, std::span<const std::uint8_t>) {
  const std::vector<engine::Layout> ls = layoutsArg(args);
  if (ls.empty()) return {Json(), {}};
  DxfOptions o;
  o.millimetres = truthy(member(args, "mm"));
  o.minL = numberOr0(member(args, "minL"));
  o.minW = numberOr0(member(args, "minW"));
  o.slabText = textOr(member(args, "slabText"), "Slab {n}");
  // Bytes, not text: an Arabic drawing is in code page 1256.
  const std::string dxf = buildDxf(ls, o);
  return {Json(dxf.size()), {dxf.begin(), dxf.end()}};
}

seam::Reply opBuildCsv(const Json& args, std::span<const std::uint8_t>) {
  CsvTexts t;
  const Json& head = seam::arg(args, "head");
  if (!head.is_array() || head.size() != 11) throw Error("E_EXPORT_INPUT", "head must list 11 captions");
  for (const Json& h : head) t.head.push_back(stringOf(h));
  t.yes = textOr(member(args, "yes"), "yes");
  t.no = textOr(member(args, "no"), "no");
  return {Json(buildCsv(layoutsArg(args), t)), {}};
}

seam::Reply opCsvCell(const Json& args, std::span<const std::uint8_t>) {
  return {Json(csvCell(member(args, "v"))), {}};
}

BV_SEAM_OP("buildDxf", opBuildDxf);
BV_SEAM_OP("buildCsv", opBuildCsv);
BV_SEAM_OP("csvCell", opCsvCell);

}  // namespace
}  // namespace bv::exporting
