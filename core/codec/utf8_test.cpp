#include "codec/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace bv::codec {
namespace {

std::string lossy(std::vector<std::uint8_t> b) { return utf8Lossy(b); }

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// Each row is what the browser's TextDecoder gives for the same bytes.
TEST(Utf8, InvalidSequencesBecomeReplacementsAsTheBrowserDoes) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  const Case cases[] = {
      {"valid Arabic, sign and emoji", {0xD8, 0xB1, 0xC3, 0x97, 0xF0, 0x9F, 0x99, 0x82}, "ر×🙂"},
      {"byte-order mark kept", {0xEF, 0xBB, 0xBF, 'x'}, "\xEF\xBB\xBFx"},
      {"lone continuation", {0x80, 'a'}, R + "a"},
      {"broken pair restarts at the next byte", {0xC3, 0x28}, R + "("},
      {"overlong two bytes", {0xC0, 0xAF}, R + R},
      {"surrogate", {0xED, 0xA0, 0x80}, R + R + R},
      {"truncated at the end", {'a', 0xF0, 0x9F, 0x98}, "a" + R},
      {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, R + R + R + R},
      {"invalid lead", {0xFF, 'b'}, R + "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, lossy(c.bytes)) << c.name;
}

TEST(Utf8, Utf16UnitsSplitAstralCharactersIntoPairs) {
  EXPECT_EQ(u"ر×🙂", utf16Units("ر×🙂"));
  EXPECT_EQ(4u, utf16Units("ر×🙂").size());
}

// The strict reader refuses exactly the bytes that the lenient one has to
// replace: every sequence of one or two bytes, and three-byte sequences over
// every lead and second byte.
TEST(Utf8, StrictReaderRefusesWhatTheLenientOneReplaces) {
  const auto agrees = [](const std::vector<std::uint8_t>& b) {
    const std::string text = utf8Lossy(b);
    const bool same = text == std::string(b.begin(), b.end());
    return utf8Valid(b) == same;
  };
  for (int a = 0; a < 256; ++a) {
    ASSERT_TRUE(agrees({std::uint8_t(a)})) << a;
    for (int b = 0; b < 256; ++b) ASSERT_TRUE(agrees({std::uint8_t(a), std::uint8_t(b)})) << a << " " << b;
  }
  for (int a = 0xE0; a <= 0xF4; ++a)
    for (int b = 0; b < 256; ++b)
      for (const int c : {0x41, 0x80, 0xBF, 0xC0})
        ASSERT_TRUE(agrees({std::uint8_t(a), std::uint8_t(b), std::uint8_t(c)})) << a << " " << b << " " << c;
  EXPECT_TRUE(utf8Valid(std::vector<std::uint8_t>{0xEF, 0xBF, 0xBD, 0xF4, 0x8F, 0xBF, 0xBF}));  // U+FFFD, U+10FFFF
  EXPECT_FALSE(utf8Valid(std::vector<std::uint8_t>{'a', 0xF0, 0x9F, 0x98}));                   // cut short
  EXPECT_TRUE(utf8Valid(std::vector<std::uint8_t>{}));
}

// The length JS gives a valid text, counted in the same pass that checks
// it, word runs of ASCII and a pair for a character past U+FFFF included.
TEST(Utf8, UnitsOfAValidTextAsJsCountsThem) {
  EXPECT_EQ(19, validUtf16Length("plain ascii text ok"));
  EXPECT_EQ(static_cast<long long>(utf16Units("stone \xD8\xB1\xF0\x9F\x98\x80 twelve bytes").size()),
            validUtf16Length("stone \xD8\xB1\xF0\x9F\x98\x80 twelve bytes"));
  EXPECT_EQ(-1, validUtf16Length("eight ok\xC0\x80"));
  EXPECT_EQ(0, validUtf16Length(""));
}

TEST(Utf8, JsWhiteSpaceIsRemovedEverywhere) {
  EXPECT_EQ("Zm9vYmFy", withoutJsSpace(" Zm9v\r\n\tYm\xC2\xA0" "Fy\xE2\x80\xA8\xEF\xBB\xBF "));
  EXPECT_EQ("ر×", withoutJsSpace("ر ×"));
}

}  // namespace
}  // namespace bv::codec
