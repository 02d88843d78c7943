// Seam operations of the reading and writing helpers, so page tests can hold
// the core's JS-exact arithmetic against the browser's own.
#include <cmath>

#include "base/js_read.h"
#include "base/js_write.h"
#include "seam/seam.h"

namespace bv::seam {
namespace {

// Handlers take a call's JSON arguments and input bytes and return a JSON value with output bytes;
// the registrations at the end bind each to its call name. JSON has no NaN or infinity, so the
// number conversion here returns a non-finite result as text.
Reply opNumber(const Json& args, std::span<const std::uint8_t>) {
  const double d = toNumber(arg(args, "v"));
  return {std::isfinite(d) ? Json(d) : Json(numberText(d)), {}};
}

Reply opNumberText(const Json& args, std::span<const std::uint8_t>) {
  return {Json(numberText(toNumber(arg(args, "x")))), {}};
}

Reply opToFixed(const Json& args, std::span<const std::uint8_t>) {
  return {Json(toFixed(toNumber(arg(args, "x")), static_cast<int>(wholeOr(arg(args, "digits"), 0)))), {}};
}

// The argument must already be a JSON string: get throws on another type instead of converting it.
Reply opUtf16Length(const Json& args, std::span<const std::uint8_t>) {
  return {Json(utf16Length(arg(args, "text").get<std::string>())), {}};
}

// Copies the bytes, since the span only views memory the reply does not own.
Reply opEcho(const Json& args, std::span<const std::uint8_t> bytes) {
  return {args, Bytes(bytes.begin(), bytes.end())};
}

Reply opOps(const Json&, std::span<const std::uint8_t>) { return {Json(opNames()), {}}; }

BV_SEAM_OP("jsNumber", opNumber);
BV_SEAM_OP("jsNumberText", opNumberText);
BV_SEAM_OP("jsToFixed", opToFixed);
BV_SEAM_OP("utf16Length", opUtf16Length);
BV_SEAM_OP("echo", opEcho);
BV_SEAM_OP("ops", opOps);

}  // namespace
}  // namespace bv::seam
