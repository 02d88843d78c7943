#pragma once
// Unsigned whole numbers of any size, just enough for checking RSA
// signatures: conversion from and to big-endian bytes, comparison, and
// modular exponentiation with an odd modulus (Montgomery multiplication,
// as in the Handbook of Applied Cryptography, 14.36).
#include <cstdint>
#include <span>
#include <vector>

namespace bv::crypto {

struct BigNum {
  // Little-endian 32-bit limbs without leading zero limbs; zero is empty.
  std::vector<std::uint32_t> limbs;

  static BigNum fromBytes(std::span<const std::uint8_t> bigEndian);
  static BigNum fromWord(std::uint64_t v);
  // Big-endian over exactly `size` bytes, zeros in front. Throws E_BIGNUM
  // when the number needs more bytes.
  std::vector<std::uint8_t> toBytes(std::size_t size) const;
  bool isZero() const { return limbs.empty(); }
  bool isOdd() const { return !limbs.empty() && (limbs[0] & 1u) != 0; }
  std::size_t bitLength() const;
};

// -1, 0 or 1 as a is below, equal to or above b.
int compare(const BigNum& a, const BigNum& b);

// base^exp mod m. The modulus must be odd and above 1, and the base below
// it; otherwise E_BIGNUM. Time depends on the exponent's bits, which is fine
// for public exponents only.
BigNum modPow(const BigNum& base, const BigNum& exp, const BigNum& m);

}  // namespace bv::crypto
