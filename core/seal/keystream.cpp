#include "seal/keystream.h"

#include <array>

namespace bv::seal {
namespace {

// Each step XORs the state with a shift of itself; undone by XORing in every
// multiple of the shift.
constexpr std::uint32_t undoLeft(std::uint32_t y, int k) {
  std::uint32_t x = y;
  for (int sh = k; sh < 32; sh += k) x ^= y << sh;
  return x;
}

constexpr std::uint32_t undoRight(std::uint32_t y, int k) {
  std::uint32_t x = y;
  for (int sh = k; sh < 32; sh += k) x ^= y >> sh;
  return x;
}

constexpr std::uint32_t xorshiftUnstep(std::uint32_t s) { return undoLeft(undoRight(undoLeft(s, 5), 17), 13); }

constexpr KeyTables makeKeyTables() {
  KeyTables t{};
  for (int j = 0; j < 4; ++j) {
    for (std::uint32_t v = 0; v < 256; ++v) {
      std::uint32_t s = v << (8 * j);
      std::uint64_t k = 0;
      for (int b = 0; b < 8; ++b) {
        s = xorshiftStep(s);
        k |= std::uint64_t{s & 0xFFu} << (8 * b);
      }
      t.keys[j][v] = k;
      t.next[j][v] = s;
      s = v << (8 * j);
      for (int b = 0; b < 24; ++b) s = xorshiftUnstep(s);
      t.back24[j][v] = s;
    }
  }
  for (std::size_t i = 0; i < kVeilMask.size() + 8; ++i) t.mask[i] = kVeilMask[i % kVeilMask.size()];
  return t;
}

// A number of steps as a 32 x 32 bit matrix: the images of the 32 one-bit
// states.
using Steps = std::array<std::uint32_t, 32>;

std::uint32_t applySteps(const Steps& m, std::uint32_t s) {
  std::uint32_t r = 0;
  for (std::size_t bit = 0; bit < 32; ++bit)
    if ((s >> bit) & 1u) r ^= m[bit];
  return r;
}

}  // namespace

constinit const KeyTables kKeyTables = makeKeyTables();

std::uint32_t xorshiftJump(std::uint32_t s, std::size_t count) {
  Steps m{};
  for (std::size_t bit = 0; bit < 32; ++bit) m[bit] = xorshiftStep(std::uint32_t{1} << bit);
  while (count > 0) {
    if (count & 1u) s = applySteps(m, s);
    Steps twice{};
    for (std::size_t bit = 0; bit < 32; ++bit) twice[bit] = applySteps(m, m[bit]);
    m = twice;
    count >>= 1;
  }
  return s;
}

}  // namespace bv::seal
