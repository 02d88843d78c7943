#include "codec/cp1256.h"

#include <gtest/gtest.h>

namespace bv::codec {
namespace {

// Known bytes from the code page's table: the letters of "لوح", the Arabic
// comma, ASCII, a Latin letter the page keeps for French, the euro, the last
// byte; and characters it lacks: Arabic-Indic digits, another script's
// letter, a Latin capital with an accent, a character past U+FFFF.
TEST(Cp1256, CharactersAndTheirBytes) {
  const std::pair<std::uint32_t, int> cases[] = {{0x0644, 0xE1}, {0x0648, 0xE6}, {0x062D, 0xCD}, {0x060C, 0xA1},
                                                 {'A', 0x41},    {0x00E9, 0xE9}, {0x20AC, 0x80}, {0x06D2, 0xFF},
                                                 {0x0661, -1},   {0x05D0, -1},   {0x00C1, -1},   {0x1F600, -1}};
  for (const auto& [cp, byte] : cases) {
    const auto got = cp1256Byte(cp);
    EXPECT_EQ(byte, got ? int{*got} : -1) << std::hex << cp;
  }
}

}  // namespace
}  // namespace bv::codec
