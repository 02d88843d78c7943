#pragma once
// Base64 with the URL- and file-safe alphabet, "-" and "_" in place of "+"
// and "/" (RFC 4648, section 5). The account server writes its reply
// signatures and its public key this way, without padding.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bv::crypto {

// No "=" padding.
std::string base64urlEncode(std::span<const std::uint8_t> bytes);

// Accepts the text with or without its "=" padding (at most two, only at the
// end); the unused bits of the last character are ignored. White space must
// be removed first. Throws E_BASE64URL for a character outside the alphabet
// or a length no byte string has (one character left over).
std::vector<std::uint8_t> base64urlDecode(std::string_view text);

}  // namespace bv::crypto
