#pragma once
// The project file (".brel"): two lines of text.
//
//   BREL1\n
//   <base64 of the payload, one line, no line feed at the end>
//
//   payload offset  size  field
//             0      4    salt, unsigned 32-bit little-endian, new for every save
//             4      4    checksum: FNV-1a 32-bit of the plain bytes, little-endian
//             8      n    plain bytes (UTF-8 of the compact project JSON), each
//                         XORed with byte i of the key stream of this salt
//
// The key stream mixes a fixed seed text built into the program with the
// salt, so a price list is not readable in a text editor. It obscures, it
// does not protect: the seed travels with every copy of the program. The
// checksum makes any damaged byte show as a damaged file, never as a wrong
// project. Files of older builds carry the checksum over the text's UTF-16
// code units instead (low byte first); both forms open.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bv::codec {

inline constexpr std::string_view kBrelMagic = "BREL1";
inline constexpr std::uint32_t kBrelSaltLimit = 4294967295u;  // salts run from 0 to this, exclusive
inline constexpr std::size_t kBrelHeaderSize = 8;

// Key stream of `n` bytes for a salt (xorshift32 on one state, the mulberry32
// increment on the other, both seeded from FNV-1a of the seed and salt texts).
std::vector<std::uint8_t> brelStream(std::uint32_t salt, std::size_t n);

// Seals a plain text (valid UTF-8) with the given salt into the file text.
// Throws E_BREL_SALT when the salt is not below kBrelSaltLimit.
std::string projectPack(std::string_view plain, std::uint32_t salt);

// Opens a file text and answers its plain text (invalid UTF-8 as U+FFFD).
// Throws E_BREL_NOT when the text, trimmed, does not begin with the magic,
// and E_BREL_CORRUPT (detail: base64, short or checksum) for anything else.
std::string projectUnpack(std::string_view fileText);

}  // namespace bv::codec
