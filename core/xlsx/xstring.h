#pragma once
// Texts of SpreadsheetML string items (ECMA-376 Part 1, the ST_Xstring type):
// a character XML cannot carry is written _xHHHH_ (four hexadecimal digits
// of its UTF-16 code unit), and an underscore that would start such a form
// is itself written _x005F_. Spreadsheet programs show the decoded text.
#include <string>
#include <string_view>

#include "base/word_scan.h"

namespace bv::xlsx {

// Whether `text` may hold an escape: whether it holds an underscore. Inline:
// the texts of cells are short, and a call to search them would cost more
// than the look.
inline bool mayHoldEscape(std::string_view text) {
  return findAny<'_'>(text.data(), 0, text.size()) != text.size();
}

// Appends `text` with its escapes decoded, read left to right, each form
// once (so _x005F_x0041_ gives _x0041_). A high and a low surrogate written
// one after the other give their one character. Anything else stays as
// written: a _x without exactly four hexadecimal digits and a closing
// underscore, a lone surrogate, and _x0000_ (no text holds U+0000).
void appendUnescaped(std::string& out, std::string_view text);

// The bytes of a character at `at` that XML 1.0 cannot carry, in text or
// in an attribute, even as a reference: U+0000 to U+001F but tab, line feed
// and carriage return (1 byte), and U+FFFE, U+FFFF (3 bytes); else 0.
inline std::size_t xmlForbiddenAt(std::string_view s, std::size_t at) {
  const unsigned char c = static_cast<unsigned char>(s[at]);
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r' ? 0 : 1;
  if (c == 0xEF && s.size() - at >= 3 && static_cast<unsigned char>(s[at + 1]) == 0xBF &&
      (static_cast<unsigned char>(s[at + 2]) & 0xFE) == 0xBE)
    return 3;
  return 0;
}

// Whether `text` needs appendEscaped: whether it holds an underscore or a
// character XML cannot carry.
bool needsEscapes(std::string_view text);

// Appends `text` so that it decodes back to itself and XML can carry it: a
// character XML cannot carry (xmlForbiddenAt) as its _xHHHH_ form, and the
// underscore that starts a _xHHHH_ form of the text itself, or one that
// such a written character would close, as _x005F_. Every such form is
// escaped, also one this reader leaves as written (_x0000_, a lone
// surrogate), since another program may decode it.
void appendEscaped(std::string& out, std::string_view text);

// `text` decoded: as it stands when it holds no escape, else in `scratch`.
inline std::string_view unescaped(std::string_view text, std::string& scratch) {
  if (!mayHoldEscape(text)) return text;
  scratch.clear();
  appendUnescaped(scratch, text);
  return scratch;
}

}  // namespace bv::xlsx
