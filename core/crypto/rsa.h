#pragma once
// RSASSA-PKCS1-v1_5 signature check with SHA-256 (RFC 8017, sections 8.2.2
// and 9.2). The account server signs every reply; the program holds only
// the public key (modulus n, exponent e).
//
// Encoded message, k = length of n in bytes (256 for a 2048-bit key):
//   00 01 | FF … FF (k - 54 bytes, at least 8) | 00 | DigestInfo (19) | SHA-256 (32)
//
// The check builds that whole block from the message and compares it with
// signature^e mod n over all k bytes; the padding of the signature is never
// parsed, so no malformed block can pass as a shorter valid one.
#include <cstdint>
#include <span>

namespace bv::crypto {

// DER DigestInfo of SHA-256 in front of the digest (RFC 8017, 9.2, note 1).
inline constexpr std::uint8_t kSha256DigestInfo[19] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                                       0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                                       0x01, 0x05, 0x00, 0x04, 0x20};
// Smallest modulus that holds the block with its eight padding bytes.
inline constexpr std::size_t kRsaMinModulusBytes = 3 + 8 + 19 + 32;

// True only for a valid signature of `message`. The modulus is big-endian
// (leading zero bytes are not counted in k); the signature must be exactly k
// bytes and below n, else false before any arithmetic. Never throws.
bool rsaVerifySha256(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
                     std::span<const std::uint8_t> modulus, std::uint32_t exponent) noexcept;

}  // namespace bv::crypto
