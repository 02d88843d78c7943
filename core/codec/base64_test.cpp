#include "codec/base64.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace bv::codec {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

// Test vectors of RFC 4648, section 10.
TEST(Base64, KnownAnswersOfTheRfc) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, text] : cases) {
    EXPECT_EQ(text, base64Encode(bytesOf(plain))) << plain;
    EXPECT_EQ(bytesOf(plain), base64Decode(text)) << text;
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(255 - i));
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    const std::vector<std::uint8_t> part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(part, base64Decode(base64Encode(part)));
  }
}

TEST(Base64, RefusesEveryNonCanonicalText) {
  const char* bad[] = {
      "Zg",       // padding missing
      "Zg=",      // length not a multiple of four
      "Z===",     // three padding characters
      "Zg==Zm8=", // padding before the end
      "Zm=v",     // data after padding
      "Zh==",     // unused bits set
      "Zm9=",     // unused bits set with one pad
      "Zm9v!A==", // outside the alphabet
      "Zm9v Zg==",
  };
  for (const char* text : bad) EXPECT_THROW(base64Decode(text), Error) << text;
}

}  // namespace
}  // namespace bv::codec
