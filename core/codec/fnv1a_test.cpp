#include "codec/fnv1a.h"

#include <gtest/gtest.h>

namespace bv::codec {
namespace {

std::uint32_t ofText(std::string_view s) {
  return fnv1aBytes({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

// Test vectors of the published FNV-1a 32-bit table (isthe.com/chongo/tech/comp/fnv).
TEST(Fnv1a, KnownAnswersOverBytes) {
  EXPECT_EQ(0x811C9DC5u, ofText(""));
  EXPECT_EQ(0xE40C292Cu, ofText("a"));
  EXPECT_EQ(0xBF9CF968u, ofText("foobar"));
}

TEST(Fnv1a, Utf16FeedsLowByteThenHighByte) {
  // ASCII units are the byte followed by a zero byte.
  const std::uint8_t a0[] = {'a', 0};
  EXPECT_EQ(fnv1aBytes(a0), fnv1aUtf16(u"a"));
  // "×" is U+00D7, "ر" is U+0631: low byte first.
  const std::uint8_t mixed[] = {0xD7, 0x00, 0x31, 0x06};
  EXPECT_EQ(fnv1aBytes(mixed), fnv1aUtf16(u"×ر"));
}

}  // namespace
}  // namespace bv::codec
