#include "codec/crc32.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace bv::codec {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Check values of the Williams/Rocksoft CRC catalogue ("CRC-32"), and the
// well-known sentence used by zlib's and PNG's examples.
TEST(Crc32, KnownAnswers) {
  struct Case {
    std::string_view text;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : cases) EXPECT_EQ(c.crc, crc32(bytesOf(c.text))) << c.text;
}

// The eight-byte fold and the byte-at-a-time tail must agree at every length
// and alignment, and a run split into pieces must give the CRC of the whole.
TEST(Crc32, PiecesAndLengthsAgreeWithTheBitwiseDefinition) {
  std::vector<std::uint8_t> data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 7);
  auto bitwise = [](std::span<const std::uint8_t> b) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t x : b) {
      c ^= x;
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ kCrc32Poly : c >> 1;
    }
    return ~c;
  };
  const std::span<const std::uint8_t> all(data);
  for (std::size_t start = 0; start < 9; ++start)
    for (std::size_t len = 0; start + len <= data.size(); len += 7)
      ASSERT_EQ(bitwise(all.subspan(start, len)), crc32(all.subspan(start, len))) << start << "+" << len;
  for (std::size_t cut = 0; cut <= data.size(); cut += 13)
    ASSERT_EQ(crc32(all), crc32Update(crc32(all.first(cut)), all.subspan(cut))) << cut;
}

}  // namespace
}  // namespace bv::codec
