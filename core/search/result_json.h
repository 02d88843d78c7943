#pragma once
// A result written as the record the page receives, a slab at a time, so a
// sliced run can spread the writing over its steps and finalize only hands
// the record over. The record is exactly toJson(result).
#include <cstddef>
#include <memory>

#include "base/json.h"
#include "engine/model.h"

namespace bv::engine {

class ResultJson {
 public:
  // `r` must stay unchanged while the record is written.
  explicit ResultJson(const Result& r) : r_(r) {}
  // One slab, or a batch of left-out units; true once the record is whole.
  bool work();
  bool over() const { return over_; }
  // The whole record (written to the end first); once.
  Json take();

 private:
  const Result& r_;
  Json layouts_ = Json::array();
  Json unplaced_ = Json::array();
  Json oversize_ = Json::array();
  std::size_t pos_ = 0;
  int part_ = 0;  // 0 layouts, 1 unplaced, 2 oversize
  bool over_ = false;
};

// The record of a finished run: the one its steps wrote, handed over and
// let go, or `r` written whole when none was begun.
Json takeRecord(std::unique_ptr<ResultJson>& json, const Result& r);

}  // namespace bv::engine
