/*
 * Folds a byte run, or UTF-16 units split low byte first, into one 32-bit FNV-1a state; empty
 * input gives kFnvOffset itself.
 */
#include "codec/fnv1a.h"

namespace bv::codec {

std::uint32_t fnv1aBytes(std::span<const std::uint8_t> bytes) {
  std::uint32_t h = kFnvOffset;
  for (const std::uint8_t b : bytes) h = fnvMix(h ^ b);
  return h;
}

std::uint32_t fnv1aUtf16(std::u16string_view units) {
  std::uint32_t h = kFnvOffset;
  for (const char16_t u : units) {
    h = fnvMix(h ^ (static_cast<std::uint32_t>(u) & 0xFF));
    h = fnvMix(h ^ (static_cast<std::uint32_t>(u) >> 8));
  }
  return h;
}

}  // namespace bv::codec
