/*
 * Turns cuts and whole plans into JSON and back, the plan functions passing their list cut by cut
 * to the cut functions. Writing leaves out the optional keys that are not set. Reading is lenient:
 * numbers that read as NaN get a default, while a cut list of the wrong type is refused with an
 * error.
 */
#include "saw/plan.h"

#include <cmath>

#include "base/error.h"
#include "base/js_read.h"
#include "engine/model_json.h"

namespace bv::saw {

Json toJson(const PlanCut& c) {
  Json j = Json::object();
  j["no"] = c.no;
  // A piece trim drops its n; a slab-edge trim has trim false and goes out as the number 0.
  j["stage"] = c.stage.trim ? Json("t") : Json(c.stage.n);
  j["v"] = c.v;
  j["at"] = c.at;
  j["a"] = c.a;
  j["b"] = c.b;
  return j;
}

Json toJson(const CutPlan& p) {
  Json j = Json::object();
  j["stages"] = std::isfinite(p.stages) ? Json(p.stages) : Json("Infinity");
  j["feasible"] = p.feasible;
  j["first"] = engine::nameOf(p.first);
  Json cuts = Json::array();
  for (const PlanCut& c : p.cuts) cuts.push_back(toJson(c));
  j["cuts"] = std::move(cuts);
  j["inner"] = p.inner;
  j["kerfClash"] = p.kerfClash;
  if (p.shownStages) j["shownStages"] = *p.shownStages;
  if (p.sawOrder) j["order"] = "saw";
  return j;
}

namespace {
// Replaces NaN alone; an infinite value passes through.
double numberOr0(const Json& v) {
  const double d = toNumber(v);
  return std::isnan(d) ? 0 : d;
}
}  // namespace

PlanCut planCutFromJson(const Json& j) {
  PlanCut c;
  c.no = static_cast<int>(wholeOr(member(j, "no"), 0));
  const Json& st = member(j, "stage");
  if (st.is_string() && st.get<std::string>() == "t")
    c.stage.trim = true;
  else
    c.stage.n = static_cast<int>(wholeOr(st, 0));
  c.v = truthy(member(j, "v"));
  c.at = numberOr0(member(j, "at"));
  c.a = numberOr0(member(j, "a"));
  c.b = numberOr0(member(j, "b"));
  return c;
}

CutPlan cutPlanFromJson(const Json& j) {
  CutPlan p;
  const double s = toNumber(member(j, "stages"));  // "Infinity" reads as infinity
  // NaN means no plan, not zero stages; feasible is read separately and not checked against this.
  p.stages = std::isnan(s) ? NO_PLAN : s;
  p.feasible = truthy(member(j, "feasible"));
  p.first = engine::dirOf(member(j, "first"));
  const Json& cuts = member(j, "cuts");
  if (!isUndefined(cuts) && !cuts.is_array()) throw Error("E_ENGINE_INPUT", "cuts must be a list");
  if (cuts.is_array())
    for (const Json& c : cuts) p.cuts.push_back(planCutFromJson(c));
  p.inner = static_cast<int>(wholeOr(member(j, "inner"), 0));
  p.kerfClash = truthy(member(j, "kerfClash"));
  // The key's presence alone sets the optional, so a value that reads as NaN gives 0.
  if (!isUndefined(member(j, "shownStages"))) p.shownStages = numberOr0(member(j, "shownStages"));
  const Json& order = member(j, "order");
  p.sawOrder = order.is_string() && order.get<std::string>() == "saw";
  return p;
}

}  // namespace bv::saw
