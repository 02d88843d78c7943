/*
 * Unsigned big integers held as 32-bit limbs, lowest first, with modular exponentiation on top.
 * Results are trimmed of high zero limbs, so zero is an empty vector; compare and bitLength depend
 * on that. Montgomery works instead on vectors of exactly k limbs, so modPow pads the base on the
 * way in and trims the result on the way out.
 */
#include "crypto/bignum.h"

#include "base/error.h"

namespace bv::crypto {
namespace {

using Limbs = std::vector<std::uint32_t>;

void trim(Limbs& v) {
  while (!v.empty() && v.back() == 0) v.pop_back();
}

// a >= b over k limbs each.
bool atLeast(const Limbs& a, const Limbs& b, std::size_t k) {
  for (std::size_t i = k; i-- > 0;)
    if (a[i] != b[i]) return a[i] > b[i];
  return true;
}

// a -= b over k limbs; a >= b, or a carries one more limb beyond k.
void subInPlace(Limbs& a, const Limbs& b, std::size_t k) {
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < k; ++i) {
    // A negative difference wraps in 64 bits and sets the top bit: 0 - 1 stores 0xFFFFFFFF and
    // borrows 1.
    const std::uint64_t d = std::uint64_t{a[i]} - b[i] - borrow;
    a[i] = static_cast<std::uint32_t>(d);
    borrow = (d >> 63) & 1;
  }
  // The extra limb absorbs the last borrow.
  if (a.size() > k) a[k] -= static_cast<std::uint32_t>(borrow);
}

// The modulus with what Montgomery multiplication needs of it.
struct Montgomery {
  Limbs n;             // the modulus, k limbs
  std::size_t k;
  std::uint32_t nInv;  // -n^-1 mod 2^32
  Limbs r2;            // R^2 mod n, R = 2^(32k)

  explicit Montgomery(const Limbs& mod) : n(mod), k(mod.size()) {
    // Newton's iteration doubles the correct low bits each round: 1, 2, 4, ... 32.
    std::uint32_t inv = 1;
    // Needs n[0] odd, or no inverse exists. For n[0] = 3 the first rounds give -1 and -5, and 3 *
    // -5 = -15 is 1 mod 16.
    for (int i = 0; i < 5; ++i) inv *= 2 - n[0] * inv;
    nInv = 0u - inv;
    // R^2 mod n by doubling 1 mod n 64k times.
    Limbs x(k + 1, 0);
    x[0] = 1;
    for (std::size_t i = 0; i < 64 * k; ++i) {
      std::uint32_t carry = 0;
      for (std::size_t j = 0; j <= k; ++j) {
        const std::uint32_t next = x[j] >> 31;
        x[j] = (x[j] << 1) | carry;
        carry = next;
      }
      // x was below n, so the doubled value is below 2n and one subtraction is enough. The extra
      // limb holds the bit shifted out of the k limbs.
      if (x[k] != 0 || atLeast(x, n, k)) subInPlace(x, n, k);
    }
    x.resize(k);
    r2 = x;
  }

  // a * b * R^-1 mod n for a, b below n (k limbs each).
  Limbs mul(const Limbs& a, const Limbs& b) const {
    // Each round adds a * b[i], then a multiple of n that clears the lowest limb, and drops that
    // limb. After k rounds the sum has been divided by R.
    Limbs t(k + 2, 0);
    for (std::size_t i = 0; i < k; ++i) {
      std::uint64_t c = 0;
      for (std::size_t j = 0; j < k; ++j) {
        // Cannot overflow: with all terms at their maximum the sum is exactly 2^64 - 1.
        const std::uint64_t s = std::uint64_t{t[j]} + std::uint64_t{a[j]} * b[i] + c;
        t[j] = static_cast<std::uint32_t>(s);
        c = s >> 32;
      }
      std::uint64_t s = std::uint64_t{t[k]} + c;
      t[k] = static_cast<std::uint32_t>(s);
      t[k + 1] = static_cast<std::uint32_t>(s >> 32);
      // Chosen so that t[0] + m * n[0] is 0 mod 2^32; the next line therefore keeps only the
      // carry.
      const std::uint32_t m = t[0] * nInv;
      c = (std::uint64_t{t[0]} + std::uint64_t{m} * n[0]) >> 32;
      for (std::size_t j = 1; j < k; ++j) {
        s = std::uint64_t{t[j]} + std::uint64_t{m} * n[j] + c;
        // Storing one place lower is the division by 2^32.
        t[j - 1] = static_cast<std::uint32_t>(s);
        c = s >> 32;
      }
      s = std::uint64_t{t[k]} + c;
      t[k - 1] = static_cast<std::uint32_t>(s);
      t[k] = t[k + 1] + static_cast<std::uint32_t>(s >> 32);
    }
    t.resize(k + 1);
    if (t[k] != 0 || atLeast(t, n, k)) subInPlace(t, n, k);
    t.resize(k);
    return t;
  }
};

}  // namespace

BigNum BigNum::fromBytes(std::span<const std::uint8_t> bigEndian) {
  BigNum out;
  const std::size_t n = bigEndian.size();
  out.limbs.assign((n + 3) / 4, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t fromEnd = n - 1 - i;
    // Bytes 01 02 03 04 05 give the limbs 0x02030405 and 0x01.
    out.limbs[fromEnd / 4] |= std::uint32_t{bigEndian[i]} << (8 * (fromEnd % 4));
  }
  trim(out.limbs);
  return out;
}

BigNum BigNum::fromWord(std::uint64_t v) {
  BigNum out;
  out.limbs = {static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)};
  trim(out.limbs);
  return out;
}

std::size_t BigNum::bitLength() const {
  if (limbs.empty()) return 0;
  std::size_t bits = 32 * (limbs.size() - 1);
  for (std::uint32_t top = limbs.back(); top != 0; top >>= 1) ++bits;
  return bits;
}

std::vector<std::uint8_t> BigNum::toBytes(std::size_t size) const {
  if (bitLength() > 8 * size) throw Error("E_BIGNUM", "number does not fit in " + std::to_string(size) + " bytes");
  std::vector<std::uint8_t> out(size, 0);
  // The check above ensures that limb bytes beyond size are zero, so stopping there loses nothing.
  // Shorter numbers keep leading zeros: 0x0102 in four bytes is 00 00 01 02.
  for (std::size_t i = 0; i < limbs.size() * 4 && i < size; ++i)
    out[size - 1 - i] = static_cast<std::uint8_t>(limbs[i / 4] >> (8 * (i % 4)));
  return out;
}

int compare(const BigNum& a, const BigNum& b) {
  // More limbs means a larger number only because both are trimmed.
  if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
  for (std::size_t i = a.limbs.size(); i-- > 0;)
    if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
  return 0;
}

BigNum modPow(const BigNum& base, const BigNum& exp, const BigNum& m) {
  // An odd modulus is needed for nInv, and one above 1 so that the doubling for r2 starts below
  // it.
  if (!m.isOdd() || m.bitLength() < 2) throw Error("E_BIGNUM", "modulus must be odd and above 1");
  if (compare(base, m) >= 0) throw Error("E_BIGNUM", "base must be below the modulus");
  const Montgomery mont(m.limbs);
  const std::size_t k = mont.k;
  Limbs b = base.limbs;
  b.resize(k, 0);
  Limbs one(k, 0);
  one[0] = 1;
  const Limbs bM = mont.mul(b, mont.r2);
  Limbs x = mont.mul(one, mont.r2);  // 1 in Montgomery form, R mod n
  // Squares for each exponent bit from the top and multiplies where it is set: exponent 5, bits
  // 101, gives b, b^2, then b^4 * b. A zero exponent skips the loop and leaves 1.
  for (std::size_t bit = exp.bitLength(); bit-- > 0;) {
    x = mont.mul(x, x);
    if ((exp.limbs[bit / 32] >> (bit % 32)) & 1u) x = mont.mul(x, bM);
  }
  BigNum out;
  // Multiplying by plain 1 removes the factor R.
  out.limbs = mont.mul(x, one);
  trim(out.limbs);
  return out;
}

}  // namespace bv::crypto
