#include "crypto/rsa.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/json.h"

namespace bv::crypto {
namespace {

std::vector<std::uint8_t> fromHex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

Json fixture() {
  std::ifstream in("fixtures/rsa-vectors.json");
  return Json::parse(in);
}

// A 2048-bit key and cases made once with node's crypto by
// tests/lib/rsa-vectors.mjs: valid signatures, and the Wycheproof PKCS#1 v1.5
// categories (modified and short padding, wrong hash, missing NULL, s = 0,
// s = n, 255 and 257 bytes) that must all be refused.
TEST(RsaVerify, FixedCasesFromAnOutsideImplementation) {
  const Json f = fixture();
  const auto n = fromHex(f["n"].get<std::string>());
  ASSERT_EQ(256u, n.size());
  int valid = 0;
  for (const Json& c : f["cases"]) {
    const auto msg = fromHex(c["msg"].get<std::string>());
    const auto sig = fromHex(c["sig"].get<std::string>());
    EXPECT_EQ(c["valid"].get<bool>(), rsaVerifySha256(msg, sig, n, f["e"].get<std::uint32_t>()))
        << c["name"].get<std::string>();
    valid += c["valid"].get<bool>();
  }
  EXPECT_GE(valid, 3);
}

TEST(RsaVerify, AWrongKeyOrExponentRefusesAValidSignature) {
  const Json f = fixture();
  auto n = fromHex(f["n"].get<std::string>());
  const Json& c = f["cases"][0];
  ASSERT_TRUE(c["valid"].get<bool>());
  const auto msg = fromHex(c["msg"].get<std::string>());
  const auto sig = fromHex(c["sig"].get<std::string>());
  EXPECT_FALSE(rsaVerifySha256(msg, sig, n, 3));
  EXPECT_FALSE(rsaVerifySha256(msg, sig, n, 0));
  // A zero in front of the modulus does not change the key.
  std::vector<std::uint8_t> padded(1, 0);
  padded.insert(padded.end(), n.begin(), n.end());
  EXPECT_TRUE(rsaVerifySha256(msg, sig, padded, 65537));
  n[100] ^= 0x10;
  EXPECT_FALSE(rsaVerifySha256(msg, sig, n, 65537));
  n[100] ^= 0x10;
  n.back() &= 0xFE;  // an even modulus is no RSA key
  EXPECT_FALSE(rsaVerifySha256(msg, sig, n, 65537));
  EXPECT_FALSE(rsaVerifySha256(msg, {}, {}, 65537));
  const std::vector<std::uint8_t> tiny = {0x0F, 0x01};
  EXPECT_FALSE(rsaVerifySha256(msg, tiny, tiny, 65537));
}

}  // namespace
}  // namespace bv::crypto
