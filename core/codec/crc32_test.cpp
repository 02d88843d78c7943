#include "codec/crc32.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace bv {
namespace {

std::uint32_t crcOf(std::string_view s) {
  return crc32(std::vector<std::uint8_t>(s.begin(), s.end()));
}

// The check value of the CRC catalogue (CRC-32/ISO-HDLC) and values that
// zlib's crc32 gives for the same bytes.
TEST(Crc32, KnownAnswers) {
  EXPECT_EQ(0xCBF43926u, crcOf("123456789"));
  EXPECT_EQ(0x00000000u, crcOf(""));
  EXPECT_EQ(0xE8B7BE43u, crcOf("a"));
  EXPECT_EQ(0x414FA339u, crcOf("The quick brown fox jumps over the lazy dog"));
  EXPECT_EQ(0x2144DF1Cu, crc32(std::vector<std::uint8_t>(4, 0)));
}

}  // namespace
}  // namespace bv
