/*
 * Checks the big-number arithmetic against answers reached another way: 128-bit integer arithmetic
 * for moduli of up to two limbs, and Fermat's theorem for moduli too long for that. Inputs enter
 * through fromWord or fromBytes, pass through modPow, and are judged by compare or, when they fit
 * 64 bits, by word. The power tests therefore lean on the conversions that the round-trip test
 * pins.
 */
#include "crypto/bignum.h"

#include <gtest/gtest.h>

#include <random>

#include "base/error.h"

namespace bv::crypto {
namespace {

// The product of two 64-bit values can need 128 bits, so one factor is widened first; a 64-bit
// product would wrap and leave a wrong remainder.
std::uint64_t mulMod(std::uint64_t a, std::uint64_t b, std::uint64_t m) {
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(a) * b % m);
}

// Square and multiply from the lowest exponent bit up. For 4^13 mod 497, 13 = 1101b picks 4, 4^4 =
// 256 and 4^8 = 429, whose product leaves 445.
std::uint64_t powMod(std::uint64_t b, std::uint64_t e, std::uint64_t m) {
  std::uint64_t x = 1 % m;
  for (; e; e >>= 1, b = mulMod(b, b, m))
    if (e & 1) x = mulMod(x, b, m);
  return x;
}

// toBytes(8) throws for a value above 64 bits, so an oversized result fails the test instead of
// being cut down.
std::uint64_t word(const BigNum& v) {
  const auto bytes = v.toBytes(8);
  std::uint64_t out = 0;
  for (const std::uint8_t b : bytes) out = (out << 8) | b;
  return out;
}

TEST(BigNum, BytesRoundTripAndLeadingZerosDoNotCount) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
  const BigNum v = BigNum::fromBytes(bytes);
  // The top byte 0x01 adds one bit to the four full bytes below it: 4 * 8 + 1 = 33.
  EXPECT_EQ(33u, v.bitLength());
  EXPECT_EQ(bytes, v.toBytes(7));
  EXPECT_EQ(std::vector<std::uint8_t>({0x01, 0x02, 0x03, 0x04, 0x05}), v.toBytes(5));
  EXPECT_THROW(v.toBytes(4), Error);
  EXPECT_TRUE(BigNum::fromBytes(std::vector<std::uint8_t>(9, 0)).isZero());
  EXPECT_EQ(0, compare(v, BigNum::fromWord(0x0102030405ull)));
  EXPECT_EQ(-1, compare(v, BigNum::fromWord(0x0102030406ull)));
  // The low limb of v, 0x02030405, is the smaller one here; v is larger because it has a second
  // limb.
  EXPECT_EQ(1, compare(v, BigNum::fromWord(0xFFFFFFFFull)));
}

// Odd moduli of one and two limbs against 128-bit arithmetic, with the
// carries that the top limb of a nearly full modulus makes.
TEST(BigNum, ModPowAgreesWithPlainArithmetic) {
  std::mt19937_64 rnd(20261215);
  std::vector<std::uint64_t> moduli = {3, 497, 0xFFFFFFFFull, 0xFFFFFFFFFFFFFFC5ull, 0x8000000000000001ull};
  for (int i = 0; i < 200; ++i) moduli.push_back(rnd() | 1);
  for (const std::uint64_t m : moduli) {
    for (int j = 0; j < 5; ++j) {
      const std::uint64_t b = rnd() % m;
      const std::uint64_t e = j == 0 ? 65537 : rnd() >> (j * 12);
      ASSERT_EQ(powMod(b, e, m), word(modPow(BigNum::fromWord(b), BigNum::fromWord(e), BigNum::fromWord(m))))
          << b << "^" << e << " mod " << m;
    }
  }
  EXPECT_EQ(445u, word(modPow(BigNum::fromWord(4), BigNum::fromWord(13), BigNum::fromWord(497))));
}

// Fermat: a^(p-1) = 1 mod p for the primes 2^127 - 1 and 2^521 - 1 (many limbs).
TEST(BigNum, FermatHoldsForLargePrimes) {
  for (const int bits : {127, 521}) {
    std::vector<std::uint8_t> p((bits + 7) / 8, 0xFF);
    p[0] = static_cast<std::uint8_t>((1u << (bits % 8 == 0 ? 8 : bits % 8)) - 1);
    std::vector<std::uint8_t> pm1 = p;
    // p ends in 0xFF, so subtracting 1 changes the last byte alone, with no borrow.
    pm1.back() = 0xFE;
    const BigNum one = BigNum::fromWord(1);
    for (const std::uint64_t a : {2ull, 3ull, 0x123456789ABCDEFull}) {
      EXPECT_EQ(0, compare(one, modPow(BigNum::fromWord(a), BigNum::fromBytes(pm1), BigNum::fromBytes(p)))) << bits;
    }
    // a^p = a mod p.
    const BigNum a = BigNum::fromWord(0xDEADBEEFull);
    EXPECT_EQ(0, compare(a, modPow(a, BigNum::fromBytes(p), BigNum::fromBytes(p))));
  }
}

TEST(BigNum, ModPowRefusesAnEvenModulusAndAnUnreducedBase) {
  EXPECT_THROW(modPow(BigNum::fromWord(2), BigNum::fromWord(3), BigNum::fromWord(10)), Error);
  EXPECT_THROW(modPow(BigNum::fromWord(2), BigNum::fromWord(3), BigNum::fromWord(1)), Error);
  EXPECT_THROW(modPow(BigNum::fromWord(11), BigNum::fromWord(3), BigNum::fromWord(11)), Error);
  EXPECT_EQ(1u, word(modPow(BigNum::fromWord(5), BigNum::fromWord(0), BigNum::fromWord(11))));
}

}  // namespace
}  // namespace bv::crypto
