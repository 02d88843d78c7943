/*
 * Decides whether a signature belongs to a message. The modulus is stripped of leading zeros and
 * checked, then the signature's length and range, and only after that is the power computed and
 * set against a block rebuilt from the message's digest. The early checks secure what the later
 * steps require, and no state is kept between calls.
 */
#include "crypto/rsa.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "crypto/bignum.h"
#include "crypto/sha256.h"

namespace bv::crypto {
namespace {

// Needs k of at least kRsaMinModulusBytes, which the caller checks; a much smaller k would wrap k
// - tail - 1. With k = 256 the tail is 51 bytes, so the zero lands at 204, DigestInfo at 205 and
// the digest at 224.
std::vector<std::uint8_t> expectedBlock(std::span<const std::uint8_t> message, std::size_t k) {
  std::vector<std::uint8_t> em(k, 0xFF);
  em[0] = 0x00;
  em[1] = 0x01;
  const std::size_t tail = sizeof kSha256DigestInfo + kSha256Size;
  em[k - tail - 1] = 0x00;
  std::copy(std::begin(kSha256DigestInfo), std::end(kSha256DigestInfo), em.begin() + static_cast<std::ptrdiff_t>(k - tail));
  const Sha256Digest h = sha256(message);
  std::copy(h.begin(), h.end(), em.end() - static_cast<std::ptrdiff_t>(kSha256Size));
  return em;
}

// Every byte is looked at whatever the first difference, so the time taken
// says nothing about where a forged block goes wrong.
bool sameBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return false;
  std::uint8_t diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

bool rsaVerifySha256(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
                     std::span<const std::uint8_t> modulus, std::uint32_t exponent) noexcept {
  // An exception leaving a noexcept function would end the program, so a failed allocation or a
  // BigNum error becomes a refusal.
  try {
    std::size_t lead = 0;
    while (lead < modulus.size() && modulus[lead] == 0) ++lead;
    const std::span<const std::uint8_t> nBytes = modulus.subspan(lead);
    const std::size_t k = nBytes.size();
    if (k < kRsaMinModulusBytes || exponent == 0) return false;
    if (signature.size() != k) return false;
    const BigNum n = BigNum::fromBytes(nBytes);
    if (!n.isOdd()) return false;
    const BigNum s = BigNum::fromBytes(signature);
    if (compare(s, n) >= 0) return false;  // out of range (RFC 8017, 5.2.2)
    const BigNum m = modPow(s, BigNum::fromWord(exponent), n);
    return sameBytes(m.toBytes(k), expectedBlock(message, k));
  } catch (...) {
    return false;
  }
}

}  // namespace bv::crypto
