#pragma once
// CRC-32 as used by IEEE 802.3, ZIP and PNG: reflected polynomial 0xEDB88320,
// initial value 0xFFFFFFFF, final exclusive or 0xFFFFFFFF (the "CRC-32" of
// the Williams/Rocksoft catalogue, check value 0xCBF43926 for "123456789").
#include <array>
#include <cstdint>
#include <span>

namespace bv::codec {

inline constexpr std::uint32_t kCrc32Poly = 0xEDB88320u;

// Over bytes, in one piece.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

// Continues a CRC over the next bytes of a longer run: start from 0 (the CRC
// of nothing) and feed each piece with the value of the pieces before it.
std::uint32_t crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

// The slicing-by-8 tables: table k holds the CRC of a byte followed by k zero
// bytes, so eight bytes are folded in one step.
using Crc32Tables = std::array<std::array<std::uint32_t, 256>, 8>;
extern const Crc32Tables kCrc32Tables;

// Folds eight bytes (the first in the low byte of `w`) into a running
// register, kept inverted as crc32Update keeps it: ~crc before the first
// fold, ~register after the last. For passes that do other work per byte.
inline std::uint32_t crc32Fold8(std::uint32_t reg, std::uint64_t w) {
  const Crc32Tables& t = kCrc32Tables;
  const std::uint32_t lo = reg ^ static_cast<std::uint32_t>(w);
  const std::uint32_t hi = static_cast<std::uint32_t>(w >> 32);
  return t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
         t[3][hi & 0xFFu] ^ t[2][(hi >> 8) & 0xFFu] ^ t[1][(hi >> 16) & 0xFFu] ^ t[0][hi >> 24];
}

inline std::uint32_t crc32Fold1(std::uint32_t reg, std::uint8_t b) { return (reg >> 8) ^ kCrc32Tables[0][(reg ^ b) & 0xFFu]; }

}  // namespace bv::codec
