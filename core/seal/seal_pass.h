#pragma once
// The byte work of sealing and opening, each in as few passes over the bytes
// as it can: a busy year's orders file is megabytes, and the FNV runs are
// chains of dependent multiplications, so the rest of the work is done while
// they wait instead of in passes of its own.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "codec/fnv1a.h"
#include "seal/keystream.h"
#include "seal/seal.h"

namespace bv::seal {

struct PassResult {
  Fingerprint plain;          // of the document bytes
  std::uint32_t cipherCrc = 0;  // CRC-32 of the scrambled bytes
};

// Scrambles `plain` with `salt` and writes the scrambled bytes' base64 at
// `out`, which has room for (size + 2) / 3 * 4 characters.
PassResult sealPass(std::span<const std::uint8_t> plain, std::uint32_t salt, std::uint8_t* out);

// The other way: decodes `text` (base64, without line feed) into `plain` and
// unscrambles it. False, with `plain` in any state, when the text is not
// canonical base64; the caller then reads it the long way, which names the
// fault. The byte count of the scrambled bytes is plain.size().
bool openPass(std::string_view text, std::uint32_t salt, std::vector<std::uint8_t>& plain, PassResult& out);

// sealPass a run of blocks at a time, so a file of a hundred megabytes is
// sealed in slices that leave the page its turns. The same bytes come to
// every step.
class SealPassRun {
 public:
  SealPassRun(std::size_t size, std::uint32_t salt);
  // Where a step of about `budget` bytes from here ends: a block boundary,
  // or the end.
  std::size_t stop(std::size_t budget) const;
  // Characters of base64 written once the bytes up to `upTo` are done.
  std::size_t charsTo(std::size_t upTo) const;
  // On to `upTo` (from stop()); `out` is where the whole payload begins.
  // True once every byte is done.
  bool step(std::span<const std::uint8_t> plain, std::uint8_t* out, std::size_t upTo);
  std::size_t done() const { return at_; }
  PassResult result() const;

 private:
  std::size_t n_;
  std::size_t at_ = 0;
  Keystream keys_;
  std::uint32_t plainReg_ = ~0u, cipherReg_ = ~0u;
  std::uint32_t f_ = codec::kFnvOffset, b_ = codec::kFnvPrime;
};

// openPass in the same slices.
class OpenPassRun {
 public:
  enum class Step { kOn, kDone, kRefused };
  // Reads the last groups; false when the text cannot be read this way.
  bool start(std::string_view text, std::uint32_t salt);
  // The byte count, once started: `plain` is to be of this size before the
  // first step.
  std::size_t size() const { return n_; }
  // About `budget` more bytes; kRefused, with `plain` in any state, as
  // openPass's false.
  Step step(std::string_view text, std::vector<std::uint8_t>& plain, std::size_t budget);
  double progress() const;
  PassResult result() const;

 private:
  std::size_t blocks_ = 0, fronts_ = 0, k_ = 0, n_ = 0, tailLen_ = 0;
  bool second_ = false;
  Keystream front_, back_;
  std::uint32_t plainReg_ = ~0u, cipherReg_ = ~0u, f_ = 0, b_ = 0;
  std::uint8_t tailCipher_[24] = {}, tailPlain_[24] = {};
};

}  // namespace bv::seal
