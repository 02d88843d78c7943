/*
 * Gives JSON values the conversions JavaScript applies to its own: to number, to text, to a truth
 * value, and the parseInt and parseFloat readings. Most number readings go through text: stringOf
 * or arrayText writes the value, the trimming functions drop JavaScript white space, and
 * decimalPrefix decides how much is a number before strtod sees it. A discarded Json stands for
 * undefined throughout, which keeps it apart from null.
 */
#include "base/js_read.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "base/js_write.h"

namespace bv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Decodes one UTF-8 code point at s[i]; returns its length (1 on a bad byte).
std::size_t decodeAt(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The leading bits give the length: 110 means 2 bytes, 1110 means 3, 11110 means 4. A stray
  // continuation byte falls through to 1.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  // A sequence cut off by the end of the text counts as a single byte, so the loop below never
  // reads past the view.
  if (i + n > s.size()) n = 1;
  if (n == 1) {
    cp = b;
    return 1;
  }
  // The mask drops the length bits. For E2 80 A8, n is 3, the mask 0x0F leaves 2, and the two
  // continuation bytes make it 0x2028.
  cp = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return n;
}

std::string_view trimStart(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::uint32_t cp;
    const std::size_t n = decodeAt(s, i, cp);
    if (!isJsSpace(cp)) break;
    i += n;
  }
  return s.substr(i);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the longest StrDecimalLiteral (without sign) at the start of s.
std::size_t decimalPrefix(std::string_view s) {
  std::size_t i = 0, digits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    std::size_t j = i + 1, frac = 0;
    while (j < s.size() && isDigit(s[j])) ++j, ++frac;
    // A dot counts only with a digit on at least one side: "5." and ".5" are taken whole, "."
    // gives 0.
    if (digits + frac > 0) i = j, digits += frac;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t exp = 0;
    while (j < s.size() && isDigit(s[j])) ++j, ++exp;
    // An exponent without digits is left out, so "1e+" has length 1 and "2e3" has length 3.
    if (exp > 0) i = j;
  }
  return i;
}

double strtodOf(std::string_view s) {
  // A view need not end in a null character, so strtod could read on past it; the copy ends the
  // number exactly where the view ends.
  const std::string copy(s);
  return std::strtod(copy.c_str(), nullptr);
}

double radixValue(std::string_view digits, int radix) {
  if (digits.empty()) return kNaN;
  double v = 0;
  for (char c : digits) {
    // 99 is above each radix used here, so a character that is neither digit nor letter is refused
    // by the same test as a digit too large for the radix.
    int d = isDigit(c) ? c - '0' : (c >= 'a' && c <= 'z') ? c - 'a' + 10 : (c >= 'A' && c <= 'Z') ? c - 'A' + 10 : 99;
    if (d >= radix) return kNaN;
    v = v * radix + d;
  }
  return v;
}

std::string arrayText(const Json& v) {
  std::string out;
  bool first = true;
  for (const auto& e : v) {
    if (!first) out += ',';
    first = false;
    // A null element leaves an empty place and nested arrays are flattened: [1,null,[2,3]] gives
    // "1,,2,3".
    if (!e.is_null()) out += e.is_array() ? arrayText(e) : stringOf(e);
  }
  return out;
}

}  // namespace

bool isJsSpace(std::uint32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view trimJs(std::string_view s) {
  s = trimStart(s);
  std::size_t end = s.size();
  // Walk forward to find the last non-space code point (UTF-8 is not
  // reversible byte by byte without care).
  std::size_t i = 0, lastEnd = 0;
  while (i < end) {
    std::uint32_t cp;
    const std::size_t n = decodeAt(s, i, cp);
    i += n;
    // Inner spaces are kept because a later non-space moves the end past them: in "a b  " the end
    // goes to 1, then 3, and stays there.
    if (!isJsSpace(cp)) lastEnd = i;
  }
  return s.substr(0, lastEnd);
}

double textToNumber(std::string_view text) {
  std::string_view s = trimJs(text);
  if (s.empty()) return 0;
  // Tested before any sign is removed, so "-0x10" goes the decimal way, where only the "0"
  // matches, and gives NaN.
  if (s.size() > 2 && s[0] == '0') {
    const char p = s[1];
    if (p == 'x' || p == 'X') return radixValue(s.substr(2), 16);
    if (p == 'o' || p == 'O') return radixValue(s.substr(2), 8);
    if (p == 'b' || p == 'B') return radixValue(s.substr(2), 2);
  }
  std::string_view body = s;
  double sign = 1;
  if (body[0] == '+' || body[0] == '-') {
    sign = body[0] == '-' ? -1 : 1;
    body = body.substr(1);
  }
  if (body == "Infinity") return sign * std::numeric_limits<double>::infinity();
  // The whole text must be a number: "12px" is NaN here, while parseFloatJs reads 12 from it.
  if (body.empty() || decimalPrefix(body) != body.size()) return kNaN;
  // Multiplying by the sign keeps negative zero for "-0".
  return sign * strtodOf(body);
}

// The result refers either into obj, which must outlive it, or to one shared static value for a
// missing key or a non-object.
const Json& member(const Json& obj, const char* key) {
  static const Json undefinedValue(Json::value_t::discarded);
  if (!obj.is_object()) return undefinedValue;
  const auto it = obj.find(key);
  return it == obj.end() ? undefinedValue : *it;
}

bool isUndefined(const Json& v) { return v.is_discarded(); }

double toNumber(const Json& v) {
  if (v.is_discarded()) return kNaN;
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return textToNumber(v.get_ref<const std::string&>());
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_null()) return 0;
  // [] becomes "" and so 0, [5] becomes 5, and [1,2] becomes "1,2" and so NaN.
  if (v.is_array()) return textToNumber(arrayText(v));
  return kNaN;
}

// Reads the leading digits of the value's text, so 12.7 gives 12, and null gives NaN because its
// text is "null".
double parseIntJs(const Json& v) {
  const std::string text = stringOf(v);
  std::string_view s = trimStart(text);
  double sign = 1;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    sign = s[0] == '-' ? -1 : 1;
    s = s.substr(1);
  }
  std::size_t n = 0;
  while (n < s.size() && isDigit(s[n])) ++n;
  if (n == 0) return kNaN;
  return sign * strtodOf(s.substr(0, n));
}

double parseFloatJs(const Json& v) {
  const std::string text = stringOf(v);
  std::string_view s = trimStart(text);
  double sign = 1;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    sign = s[0] == '-' ? -1 : 1;
    s = s.substr(1);
  }
  // Only the first eight characters are compared, so text after "Infinity" is ignored.
  if (s.substr(0, 8) == "Infinity") return sign * std::numeric_limits<double>::infinity();
  const std::size_t n = decimalPrefix(s);
  if (n == 0) return kNaN;
  return sign * strtodOf(s.substr(0, n));
}

double wholeOr(const Json& v, double fallback) {
  const double d = toNumber(v);
  // Adding 0.0 turns negative zero into plain zero, as for -0.4. The fallback serves NaN and
  // infinities; null converts to 0 and does not reach it.
  return std::isfinite(d) ? std::trunc(d) + 0.0 : fallback;
}

// Only a literal false turns it off; a missing value, null and 0 all count as on.
bool onUnlessFalse(const Json& v) { return !(v.is_boolean() && !v.get<bool>()); }

bool truthy(const Json& v) {
  if (v.is_null() || v.is_discarded()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) {
    const double d = v.get<double>();
    return d != 0 && !std::isnan(d);
  }
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  // Arrays and objects are true even when empty.
  return true;
}

std::string stringOf(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  if (v.is_number()) return numberText(v.get<double>());
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_null()) return "null";
  if (v.is_discarded()) return "undefined";
  if (v.is_array()) return arrayText(v);
  return "[object Object]";
}

std::size_t utf16Length(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::uint32_t cp;
    i += decodeAt(s, i, cp);
    // Code points above 0xFFFF take a surrogate pair in UTF-16, so "a" followed by U+1F600 has
    // length 3.
    units += cp > 0xFFFF ? 2 : 1;
  }
  return units;
}

}  // namespace bv
