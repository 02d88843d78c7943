#pragma once
// Base64 with the standard alphabet and "=" padding (RFC 4648, section 4).
// Used by the project file and by the page's byte helpers.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bv::codec {

inline constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One line of base64 text, padded with "=" to a multiple of four characters.
std::string base64Encode(std::span<const std::uint8_t> bytes);

// The same text appended to `out`, so a file is written in one buffer.
void base64EncodeTo(std::string& out, std::span<const std::uint8_t> bytes);
void base64EncodeTo(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes);

// The same text written at `out`, which has room for (size + 2) / 3 * 4
// characters.
void base64EncodeAt(std::uint8_t* out, std::span<const std::uint8_t> bytes);

// Decodes canonical base64: a multiple of four characters from the standard
// alphabet, "=" only as one or two final padding characters, and the unused
// bits of the last character zero (so each text has exactly one meaning and
// any changed character is noticed). White space must be removed first.
// Throws E_BASE64 naming the first fault.
std::vector<std::uint8_t> base64Decode(std::string_view text);

}  // namespace bv::codec
