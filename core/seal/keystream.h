#pragma once
// The scrambler's key bytes, eight at a time. xorshift32 is linear over
// GF(2), so the low bytes of the next eight states and the state eight steps
// on are each the XOR of four table entries, one per byte of the state: a
// file of megabytes is scrambled at the speed of table lookups instead of
// one dependent step per byte.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "seal/seal.h"

namespace bv::seal {

struct KeyTables {
  std::uint64_t keys[4][256];    // low bytes of the next eight states, first in the low byte
  std::uint32_t next[4][256];    // the state eight steps on
  std::uint32_t back24[4][256];  // the state 24 steps back
  std::uint8_t mask[kVeilMask.size() + 8];  // the mask and its first eight bytes again
};

extern const KeyTables kKeyTables;

constexpr std::uint32_t xorshiftStep(std::uint32_t s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// The state `count` steps on from `s`.
std::uint32_t xorshiftJump(std::uint32_t s, std::size_t count);

// A position in the key stream: the state before the next byte and the index
// of that byte's mask byte.
struct Keystream {
  std::uint32_t state = 0;
  std::size_t mask = 0;

  static Keystream start(std::uint32_t salt) { return {salt == 0 ? kVeilFallbackSeed : salt, 0}; }

  // The keys of the next eight bytes, the first in the low byte.
  std::uint64_t next8() {
    const KeyTables& t = kKeyTables;
    const std::uint32_t s = state;
    std::uint64_t k = t.keys[0][s & 0xFFu] ^ t.keys[1][(s >> 8) & 0xFFu] ^ t.keys[2][(s >> 16) & 0xFFu] ^ t.keys[3][s >> 24];
    state = t.next[0][s & 0xFFu] ^ t.next[1][(s >> 8) & 0xFFu] ^ t.next[2][(s >> 16) & 0xFFu] ^ t.next[3][s >> 24];
    std::uint64_t m;
    std::memcpy(&m, t.mask + mask, 8);
    mask += 8;
    if (mask >= kVeilMask.size()) mask -= kVeilMask.size();
    return k ^ m;
  }

  std::uint8_t next1() {
    state = xorshiftStep(state);
    const std::uint8_t k = static_cast<std::uint8_t>((state & 0xFFu) ^ kVeilMask[mask]);
    if (++mask == kVeilMask.size()) mask = 0;
    return k;
  }

  // The position 24 bytes back.
  void back24() {
    const KeyTables& t = kKeyTables;
    const std::uint32_t s = state;
    state = t.back24[0][s & 0xFFu] ^ t.back24[1][(s >> 8) & 0xFFu] ^ t.back24[2][(s >> 16) & 0xFFu] ^
            t.back24[3][s >> 24];
    mask = (mask + kVeilMask.size() - 24 % kVeilMask.size()) % kVeilMask.size();
  }

  // The position `count` bytes on.
  void skip(std::size_t count) {
    state = xorshiftJump(state, count);
    mask = (mask + count) % kVeilMask.size();
  }
};

}  // namespace bv::seal
