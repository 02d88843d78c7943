#pragma once
// seal::outline a run of bytes at a time, for a document of a hundred
// megabytes opened in slices. The same text comes to every step.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bv::seal {

class Outliner {
 public:
  explicit Outliner(std::size_t piece) : piece_(piece) {}
  // Scans on over about `budget` more bytes; true once the scan ended.
  bool step(std::string_view t, std::size_t budget);
  double progress(std::size_t size) const { return size == 0 ? 1.0 : static_cast<double>(pos_) / static_cast<double>(size); }
  // The outline, once the scan ended (empty when the text has none).
  std::vector<std::uint32_t> take() { return std::move(out_); }

 private:
  enum class At { kStart, kOpen, kValue, kKey, kKeyEnd, kColon, kValueSpace, kScan, kAfter, kDone };
  bool fail();
  bool finish();

  std::size_t piece_;
  At at_ = At::kStart;
  std::size_t pos_ = 0;
  // Inside a string: the string's end is being looked for, then the scan
  // goes on where it was.
  bool inString_ = false;
  bool escaped_ = false;  // the string seen so far holds a backslash
  // The member being read.
  std::size_t keyStart_ = 0, inside_ = 0, lastCut_ = 0;
  std::string_view key_;
  bool list_ = false;
  int depth_ = 0;
  std::vector<std::uint32_t> cuts_;
  std::unordered_map<std::string_view, int> seen_;
  std::vector<std::string_view> cutKeys_;
  std::vector<std::uint32_t> out_;
};

}  // namespace bv::seal
