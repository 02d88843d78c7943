#pragma once
// SHA-256 as FIPS 180-4 defines it (sections 5.1.1, 6.2): 512-bit blocks,
// big-endian words, the message padded with one 1 bit, zeros and its bit
// length as 64 bits. Used for the device identity, the manager code's digest
// and the account server's reply signatures.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace bv::crypto {

inline constexpr std::size_t kSha256Size = 32;
using Sha256Digest = std::array<std::uint8_t, kSha256Size>;

// Incremental form, for inputs that arrive in pieces.
class Sha256 {
 public:
  Sha256();
  void update(std::span<const std::uint8_t> bytes);
  // Ends the message; the object must not be updated afterwards.
  Sha256Digest finish();

 private:
  void block(const std::uint8_t* p);
  std::array<std::uint32_t, 8> h_;
  std::array<std::uint8_t, 64> buf_{};
  std::size_t used_ = 0;       // bytes waiting in buf_
  std::uint64_t length_ = 0;   // message length so far, in bytes
};

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view text);

}  // namespace bv::crypto
