#pragma once
// UTF-8 as the page's text decoder reads it, and the JS view of a text.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bv::codec {

// Decodes bytes the way the WHATWG UTF-8 decoder does without failing: each
// invalid or truncated sequence becomes U+FFFD (maximal subparts, as
// TextDecoder does), and a leading byte-order mark stays as a character.
// The answer is always valid UTF-8.
std::string utf8Lossy(std::span<const std::uint8_t> bytes);

// True when the bytes are well-formed UTF-8 as the strict (fatal) decoder
// reads them: no overlong forms, no surrogates, nothing above U+10FFFF and
// no sequence cut short. Readers of stored files use it so a damaged byte is
// refused instead of becoming U+FFFD.
bool utf8Valid(std::span<const std::uint8_t> bytes);

// The UTF-16 length of a text that is well-formed UTF-8 as utf8Valid reads
// it, or -1 for one that is not: both in one pass.
long long validUtf16Length(std::string_view utf8);

// Appends one code point (at most U+10FFFF, not a surrogate) as UTF-8.
void appendUtf8(std::string& out, std::uint32_t cp);

// The UTF-16 code units of a valid UTF-8 text, as JS holds the string.
std::u16string utf16Units(std::string_view utf8);

// The text without any JS white space or line terminator (what the regular
// expression \s matches), wherever it stands.
std::string withoutJsSpace(std::string_view utf8);

}  // namespace bv::codec
