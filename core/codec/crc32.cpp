/*
 * Computes CRC-32 by table look-up: the tables are built at compile time, and input is then folded
 * in steps of sixteen, eight and finally single bytes, one register passing through all three
 * loops.
 */
#include "codec/crc32.h"

#include <cstring>

namespace bv::codec {
namespace {

// Ledger checks and workbook parts hash tens of megabytes at a time, hence
// sixteen tables.
constexpr Crc32Tables makeTables() {
  Crc32Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ kCrc32Poly : c >> 1;
    t[0][i] = c;
  }
  // Each entry extends the previous table's by one zero byte, so t[0] must be complete first.
  for (std::uint32_t i = 0; i < 256; ++i)
    for (std::size_t k = 1; k < t.size(); ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
  return t;
}

}  // namespace

constinit const Crc32Tables kCrc32Tables = makeTables();

std::uint32_t crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  // Undoes the closing inversion of the previous piece, which lets calls chain; a starting crc of
  // 0 becomes 0xFFFFFFFF.
  std::uint32_t c = ~crc;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 16; p += 16, n -= 16) {
    std::uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    c = crc32Fold16(c, a, b);
  }
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    c = crc32Fold8(c, w);
  }
  for (; n > 0; ++p, --n) c = crc32Fold1(c, *p);
  return ~c;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) { return crc32Update(0, bytes); }

}  // namespace bv::codec
