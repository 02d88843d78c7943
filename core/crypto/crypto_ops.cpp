// Seam operations of the account link's own cryptography: SHA-256,
// base64url and the reply signature check.
#include "codec/utf8.h"
#include "crypto/base64url.h"
#include "crypto/rsa.h"
#include "crypto/sha256.h"
#include "seam/seam.h"

namespace bv::seam {
namespace {

std::size_t sizeArg(const Json& args, const char* key) {
  const Json& v = arg(args, key);
  if (!v.is_number_unsigned()) throw Error("E_ARGS", std::string(key) + " must be a whole number");
  return v.get<std::size_t>();
}

// bytes -> the 32 bytes of their digest.
Reply opSha256(const Json&, std::span<const std::uint8_t> bytes) {
  const crypto::Sha256Digest d = crypto::sha256(bytes);
  return {Json(nullptr), Bytes(d.begin(), d.end())};
}

// bytes -> base64url text without padding.
Reply opB64uEncode(const Json&, std::span<const std::uint8_t> bytes) {
  return {Json(crypto::base64urlEncode(bytes)), {}};
}

// {text} -> bytes; white space inside the text is ignored.
Reply opB64uDecode(const Json& args, std::span<const std::uint8_t>) {
  const Json& text = arg(args, "text");
  if (!text.is_string()) throw Error("E_ARGS", "text must be text");
  return {Json(nullptr), crypto::base64urlDecode(codec::withoutJsSpace(text.get_ref<const std::string&>()))};
}

// {sigLen, modLen, e} with bytes = message, signature, modulus one after the
// other -> true or false.
Reply opRsaVerify(const Json& args, std::span<const std::uint8_t> bytes) {
  const std::size_t sigLen = sizeArg(args, "sigLen");
  const std::size_t modLen = sizeArg(args, "modLen");
  const std::size_t e = sizeArg(args, "e");
  if (sigLen > bytes.size() || modLen > bytes.size() - sigLen) throw Error("E_ARGS", "lengths exceed the bytes");
  if (e > 0xFFFFFFFFu) throw Error("E_ARGS", "exponent too large");
  const std::size_t msgLen = bytes.size() - sigLen - modLen;
  const bool ok = crypto::rsaVerifySha256(bytes.first(msgLen), bytes.subspan(msgLen, sigLen),
                                          bytes.subspan(msgLen + sigLen, modLen), static_cast<std::uint32_t>(e));
  return {Json(ok), {}};
}

BV_SEAM_OP("sha256", opSha256);
BV_SEAM_OP("b64uEncode", opB64uEncode);
BV_SEAM_OP("b64uDecode", opB64uDecode);
BV_SEAM_OP("rsaVerify", opRsaVerify);

}  // namespace
}  // namespace bv::seam
