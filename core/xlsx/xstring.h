#pragma once
// Texts of SpreadsheetML string items (ECMA-376 Part 1, the ST_Xstring type):
// a character XML cannot carry is written _xHHHH_ (four hexadecimal digits
// of its UTF-16 code unit), and an underscore that would start such a form
// is itself written _x005F_. Spreadsheet programs show the decoded text.
#include <string>
#include <string_view>

namespace bv::xlsx {

// Whether `text` may hold an escape (a quick test before decoding).
inline bool mayHoldEscape(std::string_view text) { return text.find("_x") != std::string_view::npos; }

// Appends `text` with its escapes decoded, read left to right, each form
// once (so _x005F_x0041_ gives _x0041_). A high and a low surrogate written
// one after the other give their one character. Anything else stays as
// written: a _x without exactly four hexadecimal digits and a closing
// underscore, a lone surrogate, and _x0000_ (no text holds U+0000).
void appendUnescaped(std::string& out, std::string_view text);

// `text` decoded: as it stands when it holds no escape, else in `scratch`.
std::string_view unescaped(std::string_view text, std::string& scratch);

}  // namespace bv::xlsx
