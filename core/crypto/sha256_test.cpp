#include "crypto/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace bv::crypto {
namespace {

std::string hex(const Sha256Digest& d) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : d) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// FIPS 180-4 examples (NIST "SHA256.pdf", "SHA2_Additional.pdf"): one block,
// two blocks, the empty message, and one million "a".
TEST(Sha256, KnownAnswersOfTheStandard) {
  const std::pair<std::string, const char*> cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(want, hex(sha256(text))) << text.size() << " bytes";
}

// Pieces that cross block edges, and the padding edges 55/56/63/64, give the
// digest of the whole message at once.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  std::string all;
  for (int i = 0; i < 300; ++i) all += static_cast<char>('A' + i % 53);
  const auto bytes = [&](std::size_t from, std::size_t n) {
    return std::span(reinterpret_cast<const std::uint8_t*>(all.data()) + from, n);
  };
  for (const std::size_t len : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    for (const std::size_t piece : {1u, 7u, 64u, 100u}) {
      Sha256 s;
      for (std::size_t at = 0; at < len; at += piece) s.update(bytes(at, std::min(piece, len - at)));
      EXPECT_EQ(hex(sha256(bytes(0, len))), hex(s.finish())) << len << " in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace bv::crypto
