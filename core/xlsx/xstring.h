#pragma once
// Texts of SpreadsheetML string items (ECMA-376 Part 1, the ST_Xstring type):
// a character XML cannot carry is written _xHHHH_ (four hexadecimal digits
// of its UTF-16 code unit), and an underscore that would start such a form
// is itself written _x005F_. Spreadsheet programs show the decoded text.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace bv::xlsx {

// Whether `text` may hold an escape: whether it holds an underscore. A
// plain loop, inline: the texts of cells are short, and a call to search
// them would cost more than the look.
inline bool mayHoldEscape(std::string_view text) {
  // Eight bytes at a time (a byte is '_' when that byte of w ^ ones * '_' is 0).
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const char* d = text.data();
  std::size_t n = text.size();
  std::uint64_t found = 0;
  for (; n >= 8; d += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, d, 8);
    w ^= kOnes * '_';
    found |= (w - kOnes) & ~w & kHigh;
  }
  bool underscore = found != 0;
  for (; n > 0; ++d, --n) underscore |= *d == '_';
  return underscore;
}

// Appends `text` with its escapes decoded, read left to right, each form
// once (so _x005F_x0041_ gives _x0041_). A high and a low surrogate written
// one after the other give their one character. Anything else stays as
// written: a _x without exactly four hexadecimal digits and a closing
// underscore, a lone surrogate, and _x0000_ (no text holds U+0000).
void appendUnescaped(std::string& out, std::string_view text);

// Appends `text` so that it decodes back to itself: the underscore that
// starts each _xHHHH_ form is written _x005F_. Every such form is escaped,
// also one this reader leaves as written (_x0000_, a lone surrogate), since
// another program may decode it.
void appendEscaped(std::string& out, std::string_view text);

// `text` decoded: as it stands when it holds no escape, else in `scratch`.
inline std::string_view unescaped(std::string_view text, std::string& scratch) {
  if (!mayHoldEscape(text)) return text;
  scratch.clear();
  appendUnescaped(scratch, text);
  return scratch;
}

}  // namespace bv::xlsx
