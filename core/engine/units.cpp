/*
 * Expands piece rows into one member per copy and wraps the members in shared, immutable units: a
 * lone piece becomes a single, while pieces sharing a group and a copy number become one block
 * whose inner offsets are fixed here. Slab rows are expanded the same way into numbered sheets and
 * then sorted. The order of both lists is part of the result, so ties fall back to the order of
 * the rows.
 */
#include "engine/units.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "base/js_write.h"

namespace bv::engine {
namespace {

// A hole the saw or waterjet can actually cut: a positive diameter, or a
// positive length and width.
bool cuttable(const HoleDef& h) { return h.circle ? h.d > 0 : (h.w > 0 && h.h > 0); }

// The uid joins the row id and the zero-based copy number, so the third copy of row P is P#2. An
// empty label falls back to the size, such as 120×60.
Member memberOf(const PieceDef& p, int idx) {
  Member m;
  m.uid = p.id + "#" + std::to_string(idx);
  m.srcId = p.id;
  m.label = !p.label.empty() ? p.label : numberText(p.w) + "\u00d7" + numberText(p.h);
  m.w = p.w;
  m.h = p.h;
  m.shape = p.shape;
  m.notchW = p.notchW;
  m.notchH = p.notchH;
  for (const HoleDef& h : p.holes)
    if (cuttable(h)) m.holes.push_back(h);
  m.orient = p.orient;
  m.group = p.group;
  m.veinEdge = p.veinEdge;
  m.veinAlign = p.veinAlign;
  m.idx = idx;
  m.row = p.raw;
  return m;
}

// The typeKey is the row id even when the piece has a group, so a grouped piece left alone counts
// as its own row's type. The member is moved last, after its fields have been read.
UnitRef singleOf(Member m, const Settings& st) {
  Unit u;
  u.id = m.uid;
  u.typeKey = m.srcId;
  u.kind = "single";
  u.w = m.w;
  u.h = m.h;
  u.orients = orientsFor(m.w, m.h, m.orient, st.rotateSingles);
  m.ox = 0;
  m.oy = 0;
  u.members.push_back(std::move(m));
  return std::make_shared<const Unit>(std::move(u));
}

// Any align other than center or end, the empty string included, gives 0. With span 50 and len 40,
// center gives 5 and end 10.
double alignOffset(const std::string& align, double span, double len) {
  if (align == "center") return (span - len) / 2;
  if (align == "end") return span - len;
  return 0;
}

// Pieces of one vein group cut as one block so the vein runs on unbroken
// across them; one kerf between neighbours, the block turning as a whole.
UnitRef blockOf(std::vector<Member> members, const std::string& group, const Settings& st) {
  // The list must not be empty: its first member sets the edge, the alignment and the number in
  // the id for the whole block.
  Unit u;
  u.kind = "group";
  u.groupName = group;
  u.veinEdge = members.front().veinEdge;
  u.veinAlign = members.front().veinAlign;
  u.id = "G:" + group + "#" + std::to_string(members.front().idx);
  u.typeKey = "G:" + group;
  const double kerf = st.kerf;
  double run = 0;
  if (u.veinEdge == "h") {
    double span = 0;
    for (const Member& m : members) span = std::max(span, m.h);
    for (std::size_t i = 0; i < members.size(); ++i) {
      members[i].ox = run;
      members[i].oy = alignOffset(u.veinAlign, span, members[i].h);
      // No kerf follows the last member: two 50 wide pieces at kerf 0.5 run to 100.5, not 101.
      run += members[i].w + (i + 1 < members.size() ? kerf : 0);
    }
    u.w = run;
    u.h = span;
  } else {
    double span = 0;
    for (const Member& m : members) span = std::max(span, m.w);
    for (std::size_t i = 0; i < members.size(); ++i) {
      members[i].ox = alignOffset(u.veinAlign, span, members[i].w);
      members[i].oy = run;
      run += members[i].h + (i + 1 < members.size() ? kerf : 0);
    }
    u.w = span;
    u.h = run;
  }
  u.orients.push_back({u.w, u.h, false});
  // Member offsets stay in the unturned frame; the turned entry swaps the outer size and sets the
  // flag.
  if (st.rotateBlocks && u.w != u.h) u.orients.push_back({u.h, u.w, true});
  u.members = std::move(members);
  return std::make_shared<const Unit>(std::move(u));
}

// Sort key that keeps unreadable sizes and prices last instead of breaking
// the order.
double key(double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; }

}  // namespace

// The rotation switch is tested first, so without it even v stays as typed. Sides that differ by
// less than EPS give one orientation, as turning would repeat the same try.
std::vector<Orient> orientsFor(double w, double h, const std::string& orient, bool gRot) {
  if (!gRot || orient == "h") return {{w, h, false}};
  if (orient == "v") return {{h, w, true}};
  if (std::abs(w - h) < EPS) return {{w, h, false}};
  return {{w, h, false}, {h, w, true}};
}

std::vector<UnitRef> buildUnits(const std::vector<PieceDef>& pieceDefs, const Settings& st) {
  std::vector<UnitRef> units;
  struct Bucket {
    std::string group;
    std::vector<Member> members;
  };
  std::vector<Bucket> buckets;
  // The map only finds buckets; the vector keeps them in order of first use, which walking the map
  // would lose. It stores indexes because push_back may move the buckets.
  std::map<std::pair<std::string, int>, std::size_t> bucketAt;
  for (const PieceDef& p : pieceDefs) {
    for (int k = 0; k < p.qty; ++k) {
      Member m = memberOf(p, k);
      if (m.group.empty()) {
        units.push_back(singleOf(std::move(m), st));
        continue;
      }
      const auto [it, made] = bucketAt.try_emplace({m.group, k}, buckets.size());
      if (made) buckets.push_back({m.group, {}});
      buckets[it->second].members.push_back(std::move(m));
    }
  }
  for (Bucket& b : buckets) {
    if (b.members.size() == 1) units.push_back(singleOf(std::move(b.members.front()), st));
    else units.push_back(blockOf(std::move(b.members), b.group, st));
  }
  return units;
}

std::vector<Sheet> buildPool(const std::vector<SheetDef>& sheetDefs, const Settings& st) {
  std::vector<Sheet> pool;
  for (const SheetDef& t : sheetDefs) {
    if (!t.enabled) continue;
    for (int n = 1; n <= t.qty; ++n) {
      Sheet s;
      s.id = t.id + "#" + std::to_string(n);
      s.typeId = t.id;
      s.no = n;
      s.label = t.label;
      s.w = t.w;
      s.h = t.h;
      s.cost = t.cost;
      s.pricePerM2 = t.pricePerM2;
      for (const DefectDef& d : t.defects)
        if (d.slabNo == n) s.defects.push_back(d.r);
      pool.push_back(std::move(s));
    }
  }
  const auto area = [](const Sheet& s) { return key(s.w * s.h); };
  // A slab without a price is ranked by its size, so free offcuts go first.
  const auto effCost = [&](const Sheet& s) { return s.cost > 0 ? s.cost : key(s.w * s.h / 1e6); };
  if (st.remnantsFirst) {
    std::stable_sort(pool.begin(), pool.end(), [&](const Sheet& a, const Sheet& b) {
      if (effCost(a) != effCost(b)) return effCost(a) < effCost(b);
      if (area(a) != area(b)) return area(a) < area(b);
      return a.no < b.no;
    });
  } else {
    std::stable_sort(pool.begin(), pool.end(), [&](const Sheet& a, const Sheet& b) {
      if (area(a) != area(b)) return area(a) > area(b);
      return a.no < b.no;
    });
  }
  // This must follow the sort: the stable partition lifts sheets with defects to the front and
  // keeps the sorted order within both parts.
  if (st.defectsFirst)
    std::stable_partition(pool.begin(), pool.end(), [](const Sheet& s) { return !s.defects.empty(); });
  return pool;
}

}  // namespace bv::engine
