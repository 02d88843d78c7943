#include "search/result_json.h"

#include "engine/model_json.h"

namespace bv::engine {
namespace {

// Left-out units written in one piece of work.
constexpr std::size_t UNIT_BATCH = 64;

}  // namespace

bool ResultJson::work() {
  if (over_) return true;
  if (part_ == 0) {
    if (pos_ < r_.layouts.size()) {
      layouts_.push_back(toJson(r_.layouts[pos_++]));
      return false;
    }
    part_ = 1;
    pos_ = 0;
  }
  const std::vector<UnitRef>& units = part_ == 1 ? r_.unplaced : r_.oversize;
  Json& out = part_ == 1 ? unplaced_ : oversize_;
  for (std::size_t n = 0; n < UNIT_BATCH && pos_ < units.size(); ++n) out.push_back(toJson(units[pos_++]));
  if (pos_ >= units.size()) {
    pos_ = 0;
    if (++part_ > 2) over_ = true;
  }
  return over_;
}

Json ResultJson::take() {
  while (!work()) {
  }
  // Room for every member first: a record's members sit in a vector whose
  // growth copies them (its keys are const), and these lists are large.
  Json j = Json::object();
  j.get_ref<Json::object_t&>().reserve(8);
  j["layouts"] = std::move(layouts_);
  j["unplaced"] = std::move(unplaced_);
  j["oversize"] = std::move(oversize_);
  j["eliminated"] = r_.eliminated;
  j["patterns"] = r_.patterns;
  if (r_.pickedDir) j["pickedDir"] = *r_.pickedDir;
  if (r_.pickedLim) j["pickedLim"] = *r_.pickedLim;
  if (r_.pickedPocket) j["pickedPocket"] = *r_.pickedPocket;
  return j;
}

Json takeRecord(std::unique_ptr<ResultJson>& json, const Result& r) {
  if (!json) return toJson(r);
  Json j = json->take();
  json.reset();
  return j;
}

}  // namespace bv::engine
