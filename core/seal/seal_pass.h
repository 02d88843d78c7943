#pragma once
// The byte work of sealing and opening, each in as few passes over the bytes
// as it can: a busy year's orders file is megabytes, and the FNV runs are
// chains of dependent multiplications, so the rest of the work is done while
// they wait instead of in passes of its own.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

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

}  // namespace bv::seal
