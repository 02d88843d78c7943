/*
 * Adds up the figures of finished layouts and turns them into JSON and back. The metricsOf
 * overload that takes `before` does the work; the other two supply an empty start or the limits
 * from the settings. Plain sums are carried on from `before`, while clean slabs, dead area and the
 * two shares are worked out again from the sums at the end. That lets a partial result go out
 * through toJson, return through metricsFromJson and be continued.
 */
#include "metrics/metrics.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/error.h"

#include "engine/free_space.h"

namespace bv::metrics {

using engine::EPS;

CutTotals realCuts(const engine::Layout& L) {
  CutTotals t;
  for (const engine::Seg& s : L.cuts) {
    ++t.count;
    // For a cut along either axis one term is zero and the sum is its true length.
    t.length += std::fabs(s.x2 - s.x1) + std::fabs(s.y2 - s.y1);
  }
  return t;
}

double perimeterOf(const engine::Layout& L) {
  double sum = 0;
  for (const engine::Placement& p : L.placements) {
    if (!p.unit) continue;
    // Every piece of a vein block is edged on its own; an L by its box.
    for (const engine::Member& m : p.unit->members) sum += 2 * (m.w + m.h);
  }
  return sum;
}

Metrics metricsOf(const std::vector<engine::Layout>& layouts, double minL, double minW) {
  return metricsOf(layouts, minL, minW, Metrics{});
}

Metrics metricsOf(const std::vector<engine::Layout>& layouts, double minL, double minW, Metrics before) {
  Metrics m = std::move(before);
  for (const engine::Layout& L : layouts) {
    m.total += L.sheet.w * L.sheet.h;
    for (const engine::Placement& p : L.placements) m.used += engine::placedArea(p);
    for (const engine::Rect& f : L.free) {
      const double longSide = std::max(f.w, f.h), shortSide = std::min(f.w, f.h);
      // Compares by long and short side, so the way the offcut lies doesn't matter: with limits
      // 100 and 30, a 40 × 120 piece is kept just like a 120 × 40 one.
      if (longSide >= minL - EPS && shortSide >= minW - EPS) {
        m.usable += f.w * f.h;
        ++m.usableCount;
        m.offcuts.push_back(Offcut{L.sheet.label, L.sheet.no, f.w, f.h});
      }
    }
    m.perimeter += perimeterOf(L);
    const CutTotals c = realCuts(L);
    m.cutLength += c.length;
    m.cutCount += c.count;
    if (!L.sheet.defects.empty()) ++m.defSheets;
  }
  m.sheets += static_cast<int>(layouts.size());
  // These figures need the finished sums, so they come after the loop and overwrite what `before`
  // held. With total 100, used 70 and usable 20, dead is 10, util 0.7 and wasteRatio 0.1.
  m.cleanSheets = m.sheets - m.defSheets;
  m.dead = m.total - m.used - m.usable;
  m.util = m.total != 0 ? m.used / m.total : 0;
  m.wasteRatio = m.total != 0 ? m.dead / m.total : 0;
  return m;
}

Metrics metricsOf(const engine::Result& res, const engine::Settings& st) {
  // A limit that is not a number counts as 0. Left as NaN it would fail every comparison, and no
  // offcut would be usable.
  const double minL = std::isnan(st.minOffcutL) ? 0 : st.minOffcutL;
  const double minW = std::isnan(st.minOffcutW) ? 0 : st.minOffcutW;
  return metricsOf(res.layouts, minL, minW);
}

Json toJson(const Metrics& m) {
  Json offcuts = Json::array();
  for (const Offcut& o : m.offcuts) {
    Json j = Json::object();
    j["sheet"] = o.sheet;
    j["no"] = o.no;
    j["w"] = o.w;
    j["h"] = o.h;
    offcuts.push_back(std::move(j));
  }
  Json j = Json::object();
  j["sheets"] = m.sheets;
  j["cleanSheets"] = m.cleanSheets;
  j["defSheets"] = m.defSheets;
  j["used"] = m.used;
  j["total"] = m.total;
  j["usable"] = m.usable;
  j["usableCount"] = m.usableCount;
  j["offcuts"] = std::move(offcuts);
  j["util"] = m.util;
  j["dead"] = m.dead;
  j["wasteRatio"] = m.wasteRatio;
  j["perimeter"] = m.perimeter;
  j["cutLength"] = m.cutLength;
  j["cutCount"] = m.cutCount;
  return j;
}

namespace {

double figureOf(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number()) throw Error("E_ENGINE_INPUT", std::string("metrics.") + key + " must be a number");
  return it->get<double>();
}

int countOf(const Json& j, const char* key) {
  const double v = figureOf(j, key);
  // Written as a negated range so that NaN is refused too. The upper bound keeps the cast below
  // within the range of int.
  if (!(v >= 0 && v <= 1e9) || v != std::floor(v)) throw Error("E_ENGINE_INPUT", std::string("metrics.") + key + " must be a whole number");
  return static_cast<int>(v);
}

}  // namespace

Metrics metricsFromJson(const Json& j) {
  if (!j.is_object()) throw Error("E_ENGINE_INPUT", "metrics must be a record");
  Metrics m;
  m.sheets = countOf(j, "sheets");
  m.cleanSheets = countOf(j, "cleanSheets");
  m.defSheets = countOf(j, "defSheets");
  m.used = figureOf(j, "used");
  m.total = figureOf(j, "total");
  m.usable = figureOf(j, "usable");
  m.usableCount = countOf(j, "usableCount");
  m.perimeter = figureOf(j, "perimeter");
  m.cutLength = figureOf(j, "cutLength");
  m.cutCount = countOf(j, "cutCount");
  const auto off = j.find("offcuts");
  if (off == j.end() || !off->is_array()) throw Error("E_ENGINE_INPUT", "metrics.offcuts must be a list");
  for (const Json& o : *off) {
    if (!o.is_object() || !o.contains("sheet") || !o["sheet"].is_string())
      throw Error("E_ENGINE_INPUT", "metrics.offcuts entries need their slab's label");
    m.offcuts.push_back(Offcut{o["sheet"].get<std::string>(), countOf(o, "no"), figureOf(o, "w"), figureOf(o, "h")});
  }
  // Read and required like the rest, though metricsOf replaces these three when it carries the
  // record on.
  m.util = figureOf(j, "util");
  m.dead = figureOf(j, "dead");
  m.wasteRatio = figureOf(j, "wasteRatio");
  return m;
}

Json toJson(const CutTotals& c) {
  Json j = Json::object();
  j["count"] = c.count;
  j["length"] = c.length;
  return j;
}

}  // namespace bv::metrics
