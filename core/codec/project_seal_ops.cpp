// Seam operations of the project file and the page's base64 helpers.
#include <cmath>

#include "base/js_read.h"
#include "codec/base64.h"
#include "codec/project_seal.h"
#include "codec/utf8.h"
#include "seam/seam.h"

namespace bv::seam {
namespace {

const std::string& textArg(const Json& args, const char* key) {
  const Json& v = arg(args, key);
  if (!v.is_string()) throw Error("E_ARGS", std::string(key) + " must be text");
  return v.get_ref<const std::string&>();
}

// {text, salt} -> the file text.
Reply opPack(const Json& args, std::span<const std::uint8_t>) {
  const double salt = toNumber(arg(args, "salt"));
  if (!(salt >= 0 && salt < codec::kBrelSaltLimit) || std::floor(salt) != salt)
    throw Error("E_BREL_SALT", "salt must be a whole number from 0 to 4294967294");
  return {Json(codec::projectPack(textArg(args, "text"), static_cast<std::uint32_t>(salt))), {}};
}

// {text} -> the plain text, or E_BREL_NOT / E_BREL_CORRUPT.
Reply opUnpack(const Json& args, std::span<const std::uint8_t>) {
  return {Json(codec::projectUnpack(textArg(args, "text"))), {}};
}

// bytes -> base64 text.
Reply opB64(const Json&, std::span<const std::uint8_t> bytes) { return {Json(codec::base64Encode(bytes)), {}}; }

// {text} -> bytes; white space inside the text is ignored.
Reply opUnB64(const Json& args, std::span<const std::uint8_t>) {
  return {Json(nullptr), codec::base64Decode(codec::withoutJsSpace(textArg(args, "text")))};
}

BV_SEAM_OP("projectPack", opPack);
BV_SEAM_OP("projectUnpack", opUnpack);
BV_SEAM_OP("brelB64", opB64);
BV_SEAM_OP("brelUnB64", opUnB64);

}  // namespace
}  // namespace bv::seam
