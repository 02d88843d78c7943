#pragma once
// What the texts of a workbook's parts read as: attribute values and texts
// decoded, cell values (numbers, references, shared-string indexes), and
// the limits on their lengths. Shared by the readers of the parts
// (read_shared.cpp, read_sheet.cpp, read_package.cpp).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xlsx/xlsx.h"
#include "xml/scan.h"

namespace bv::xlsx::detail {

// A raw attribute value or text as read: as it stands when it holds no
// entity, else decoded into `scratch`.
std::string_view textOf(std::string_view raw, std::string& scratch);

// The raw bytes worth reading of a value that is short when sound (a cell's
// or row's reference, a type, a flag): a character takes at most 12 bytes
// (a character reference), so past these the value reads as out of range,
// or as no flag, whatever follows, and a hostile one costs no more.
inline constexpr std::size_t kShortBytes = 256;
std::string_view shortOf(std::string_view raw, std::string& scratch);

// A value of the file as a message shows it: at most 64 bytes, then "…",
// so that no message carries megabytes of a hostile file.
std::string shown(std::string_view v);

// Texts as read before trimming are refused past kMaxText characters. A
// character takes at most seven bytes (an _xHHHH_ escape), so a text being
// gathered is refused as soon as its bytes show it too long.
inline constexpr std::size_t kMaxTextBytes = 7 * kMaxText;
bool overLength(std::string_view text);
[[noreturn, gnu::cold]] void tooLong(const std::string& where);

// An attribute's text (a sheet's name, a relationship's id or target),
// refused past kMaxText characters as a cell's text is, before a hostile
// one costs its decoding; `what` names it in the message.
std::string attrText(const xml::Token& t, std::string_view local, const char* what);

// Decodes the _xHHHH_ escapes of the text `out` holds from `from` on, the
// text of a <t> element (`scratch` is room for the work).
void unescapeFrom(std::string& out, std::size_t from, std::string& scratch);

// Counts the phonetic runs (<rPh>, a reading aid, left out of the text)
// open around the position `inside` a string item; true when `t` opened or
// closed one.
bool phoneticRun(const xml::Token& t, bool inside, int& open);

// JS `trim`; plain ASCII the short way.
std::string_view trimmedView(std::string_view s);

// Whether `s` is exactly the word `w`, compared byte by byte (short
// constant words unroll; a call to memcmp would cost more).
template <std::size_t N>
bool isWord(std::string_view s, const char (&w)[N]) {
  if (s.size() != N - 1) return false;
  for (std::size_t k = 0; k + 1 < N; ++k)
    if (s[k] != w[k]) return false;
  return true;
}

// A whole number of decimal digits only, or -1.
long long digitsValue(std::string_view s);

// A decimal number as a spreadsheet stores it: sign, digits, fraction,
// exponent. Hexadecimal, "Infinity" and blanks are not numbers here.
std::optional<double> decimalNumber(std::string_view s);

// The cell's column from the letters of its reference, or `next`; a
// column past XFD is refused, or with `quiet` read as `next`.
int columnOf(std::string_view ref, int next, bool quiet = false);

// The column of a cell of row `row` (0-based): from its reference when it
// has one, else the next free one; past XFD either way is refused, naming
// the reference, or for a cell without one the reference it would have.
int cellColumn(bool hasRef, std::string_view ref, int next, int row);

}  // namespace bv::xlsx::detail
