#include "codec/crc32.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace bv {
namespace {

std::uint32_t ofText(std::string_view s) { return crc32({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}); }

// The check value of the CRC catalogue ("123456789" -> 0xCBF43926) and values
// any zip tool reports for these texts.
TEST(Crc32, KnownAnswers) {
  EXPECT_EQ(0x00000000u, ofText(""));
  EXPECT_EQ(0xCBF43926u, ofText("123456789"));
  EXPECT_EQ(0xE8B7BE43u, ofText("a"));
  EXPECT_EQ(0x414FA339u, ofText("The quick brown fox jumps over the lazy dog"));
}

TEST(Crc32, EveryByteValueCounts) {
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(0x29058C73u, crc32(all));
}

}  // namespace
}  // namespace bv
