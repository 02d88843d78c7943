#pragma once
// Eight bytes at a time: long runs of plain bytes (texts, markup, ASCII) are
// passed a word at a time, and only the word that holds a byte looked for
// is read byte by byte.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bv {

inline constexpr std::uint64_t kWordOnes = 0x0101010101010101ull, kWordHighs = 0x8080808080808080ull;

inline std::uint64_t wordAt(const void* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Whether a byte of `w` is `c`.
inline bool wordHolds(std::uint64_t w, unsigned char c) {
  const std::uint64_t x = w ^ (kWordOnes * c);
  return ((x - kWordOnes) & ~x & kWordHighs) != 0;
}

// Whether every byte of `w` is ASCII.
inline bool wordAscii(std::uint64_t w) { return (w & kWordHighs) == 0; }

// The first position from `i` before `end` whose byte is one of `cs`, or
// `end`.
template <unsigned char... cs>
std::size_t findAny(const char* d, std::size_t i, std::size_t end) {
  while (end - i >= 8) {
    const std::uint64_t w = wordAt(d + i);
    if ((wordHolds(w, cs) || ...)) break;
    i += 8;
  }
  while (i < end && ((d[i] != static_cast<char>(cs)) && ...)) ++i;
  return i;
}

}  // namespace bv
