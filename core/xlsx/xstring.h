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
