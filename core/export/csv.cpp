/*
 * Writes the placed pieces as CSV text: a byte order mark, a caption row, then a row for each
 * placed member, in the order of the layouts and their placements. Labels, notes and groups go
 * through csvCell, which defuses formulas and quotes; computed numbers are written bare, so they
 * stay numeric.
 */
#include "export/csv.h"

#include "base/js_read.h"
#include "base/js_write.h"
#include "export/placed_members.h"

namespace bv::exporting {

std::string csvCell(const Json& v) {
  std::string s = (isUndefined(v) || v.is_null()) ? std::string() : stringOf(v);
  // Looks at the raw text, before the opening quote goes on. Numbers passed as cells are covered
  // too, so -3 becomes "'-3".
  if (!s.empty() && (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@' || s[0] == '\t' || s[0] == '\r'))
    s.insert(s.begin(), '\'');
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string buildCsv(const std::vector<engine::Layout>& layouts, const CsvTexts& t) {
  std::string out = "\xEF\xBB\xBF";
  for (std::size_t i = 0; i < t.head.size(); ++i) out += (i ? "," : "") + t.head[i];
  out += '\n';
  int slabNo = 0;
  for (const engine::Layout& L : layouts) {
    ++slabNo;
    for (const engine::Placement& p : L.placements) {
      for (const PlacedMember& pm : placedMembers(p)) {
        const engine::Member& m = *pm.m;
        const Json group = m.group.empty() ? Json() : Json(m.group);
        out += std::to_string(slabNo) + ',' + csvCell(L.sheet.label) + ',' + std::to_string(L.sheet.no) + ',' +
               csvCell(m.label) + ',' + csvCell(member(m.row, "note")) + ',' + numberText(m.w) + ',' +
               numberText(m.h) + ',' + toFixed(pm.x, 1) + ',' + toFixed(pm.y, 1) + ',' + (pm.rot ? t.yes : t.no) +
               ',' + csvCell(group) + '\n';
      }
    }
  }
  return out;
}

}  // namespace bv::exporting
