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

// The slicing tables: table k holds the CRC of a byte followed by k zero
// bytes, so eight (or sixteen) bytes are folded in one step.
using Crc32Tables = std::array<std::array<std::uint32_t, 256>, 16>;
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

// Sixteen bytes (`a` the first eight, `b` the next) in one step: the two
// halves' look-ups do not wait on each other.
inline std::uint32_t crc32Fold16(std::uint32_t reg, std::uint64_t a, std::uint64_t b) {
  const Crc32Tables& t = kCrc32Tables;
  const std::uint32_t lo = reg ^ static_cast<std::uint32_t>(a);
  const std::uint32_t hi = static_cast<std::uint32_t>(a >> 32);
  const std::uint32_t lo2 = static_cast<std::uint32_t>(b);
  const std::uint32_t hi2 = static_cast<std::uint32_t>(b >> 32);
  return t[15][lo & 0xFFu] ^ t[14][(lo >> 8) & 0xFFu] ^ t[13][(lo >> 16) & 0xFFu] ^ t[12][lo >> 24] ^
         t[11][hi & 0xFFu] ^ t[10][(hi >> 8) & 0xFFu] ^ t[9][(hi >> 16) & 0xFFu] ^ t[8][hi >> 24] ^
         t[7][lo2 & 0xFFu] ^ t[6][(lo2 >> 8) & 0xFFu] ^ t[5][(lo2 >> 16) & 0xFFu] ^ t[4][lo2 >> 24] ^
         t[3][hi2 & 0xFFu] ^ t[2][(hi2 >> 8) & 0xFFu] ^ t[1][(hi2 >> 16) & 0xFFu] ^ t[0][hi2 >> 24];
}

inline std::uint32_t crc32Fold1(std::uint32_t reg, std::uint8_t b) { return (reg >> 8) ^ kCrc32Tables[0][(reg ^ b) & 0xFFu]; }

}  // namespace bv::codec
