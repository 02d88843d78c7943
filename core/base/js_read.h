#pragma once
// Reading values the way the page's JavaScript reads them. Records arrive
// from the page with numbers as typed text ("90,5" stays text), so every
// module reads them through these helpers and gets exactly the number the
// JS expression named on each function would give.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"

namespace bv {

// JS `+v`: numbers as they are; text trimmed of JS white space, "" -> 0,
// "0x1A" -> 26, "0b11"/"0o17", "Infinity" with an optional sign, a decimal
// literal, anything else NaN; true -> 1, false/null -> 0; absent -> NaN;
// an array reads as its joined text ([] -> 0, [5] -> 5); objects NaN.
double toNumber(const Json& v);
double textToNumber(std::string_view text);

// JS `parseInt(String(v), 10)`: leading white space, optional sign, then the
// longest run of digits; NaN when there is none.
double parseIntJs(const Json& v);

// JS `parseFloat(String(v))`: the longest decimal-literal prefix after white
// space ("12.5cm" -> 12.5, "Infinity" too); NaN when there is none.
double parseFloatJs(const Json& v);

// A member as JS reads `obj.key`: the member, or an "undefined" value (a
// discarded Json) when obj is not an object or lacks it.
const Json& member(const Json& obj, const char* key);
bool isUndefined(const Json& v);

// A whole number from a value: the unary number truncated toward zero, or the
// fallback when that is not finite.
double wholeOr(const Json& v, double fallback);

// A setting that counts as on unless it is exactly false (absent = on).
bool onUnlessFalse(const Json& v);

// JS truthiness: false, 0, NaN, "", null and absent are false.
bool truthy(const Json& v);

// JS `String(v)` of a JSON value (numbers as JS prints them, null -> "null").
std::string stringOf(const Json& v);

// Length of a UTF-8 text in UTF-16 code units, as JS `.length` counts it.
std::size_t utf16Length(std::string_view utf8);

// JS WhiteSpace and LineTerminator code points (what `trim` and `\s` take).
bool isJsSpace(std::uint32_t cp);

// JS `String.prototype.trim`: strips JS white space and line terminators.
std::string_view trimJs(std::string_view s);

}  // namespace bv
