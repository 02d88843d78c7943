/*
 * Joins code and detail into the exception message while keeping each readable separately.
 */
#include "base/error.h"

namespace bv {

static std::string messageOf(const std::string& code, const std::string& detail) {
  return detail.empty() ? code : code + ": " + detail;
}

// The base is initialised before the members, so messageOf reads both strings before they are
// moved from.
Error::Error(std::string code, std::string detail)
    : std::runtime_error(messageOf(code, detail)), code_(std::move(code)), detail_(std::move(detail)) {}

}  // namespace bv
