#pragma once
// The one error type of the core. Every refusal carries a code in upper snake
// case ("E_…") and an optional detail; the message is the code, or the code,
// ": " and the detail, so page code can show or match it the same way as a
// JS error.
#include <stdexcept>
#include <string>

namespace bv {

class Error : public std::runtime_error {
 public:
  explicit Error(std::string code, std::string detail = {});
  const std::string& code() const noexcept { return code_; }
  const std::string& detail() const noexcept { return detail_; }

 private:
  std::string code_;
  std::string detail_;
};

}  // namespace bv
