#include "crypto/base64url.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace bv::crypto {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

// RFC 4648, section 10, written without padding; the last two use the two
// characters that differ from standard base64.
TEST(Base64url, KnownAnswers) {
  const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
      {bytesOf(""), ""},           {bytesOf("f"), "Zg"},        {bytesOf("fo"), "Zm8"},
      {bytesOf("foo"), "Zm9v"},    {bytesOf("foob"), "Zm9vYg"}, {bytesOf("fooba"), "Zm9vYmE"},
      {bytesOf("foobar"), "Zm9vYmFy"}, {{0xfb, 0xff}, "-_8"},   {{0xff, 0xef, 0xbe}, "_---"},
  };
  for (const auto& [plain, text] : cases) {
    EXPECT_EQ(text, base64urlEncode(plain)) << text;
    EXPECT_EQ(plain, base64urlDecode(text)) << text;
  }
}

TEST(Base64url, PaddingIsOptionalAndEveryLengthRoundTrips) {
  EXPECT_EQ(bytesOf("f"), base64urlDecode("Zg=="));
  EXPECT_EQ(bytesOf("fo"), base64urlDecode("Zm8="));
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 300; ++i) all.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  for (std::size_t n = 0; n <= all.size(); ++n) {
    const std::vector<std::uint8_t> part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
    ASSERT_EQ(part, base64urlDecode(base64urlEncode(part))) << n;
  }
}

TEST(Base64url, RefusesWhatNoByteStringWritesAs) {
  const char* bad[] = {
      "Z",      // one character cannot hold a byte
      "Zm9vY",  // nor can one left over after whole groups
      "Zm+v",   // standard alphabet, not this one
      "Zm/v",
      "Z===",   // three padding characters
      "Zg=A",   // padding inside
      "Zm9v Zg",
  };
  for (const char* text : bad) EXPECT_THROW(base64urlDecode(text), Error) << text;
}

}  // namespace
}  // namespace bv::crypto
