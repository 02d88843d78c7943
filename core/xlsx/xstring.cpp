#include "xlsx/xstring.h"

#include <cstdint>

#include "codec/hex.h"
#include "codec/utf8.h"

namespace bv::xlsx {
namespace {

constexpr std::size_t kFormBytes = 7;  // _xHHHH_

// The code unit of the form _xHHHH_ at `at`, or -1.
long unitAt(std::string_view s, std::size_t at) {
  if (s.size() - at < kFormBytes || s[at] != '_' || s[at + 1] != 'x' || s[at + 6] != '_') return -1;
  long v = 0;
  for (std::size_t k = at + 2; k < at + 6; ++k) {
    const int d = codec::hexValue(s[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Whether the underscore at `at` starts a form once written: the text's own
// _xHHHH_, or _xHHHH before a character that is written as a form, whose
// leading underscore would close it.
bool startsFormWritten(std::string_view s, std::size_t at) {
  if (unitAt(s, at) >= 0) return true;
  if (s.size() - at <= kFormBytes - 1 || s[at] != '_' || s[at + 1] != 'x' || !xmlForbiddenAt(s, at + 6)) return false;
  for (std::size_t k = at + 2; k < at + 6; ++k)
    if (codec::hexValue(s[k]) < 0) return false;
  return true;
}

}  // namespace

void appendUnescaped(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = text.find("_x", i);
    if (at == std::string_view::npos) break;
    out.append(text.substr(i, at - i));
    const long unit = unitAt(text, at);
    std::size_t used = 0;
    std::uint32_t cp = 0;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long low = unitAt(text, at + kFormBytes);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
        used = 2 * kFormBytes;
      }
    } else if (unit > 0 && !(unit >= 0xDC00 && unit <= 0xDFFF)) {
      cp = static_cast<std::uint32_t>(unit);
      used = kFormBytes;
    }
    if (used == 0) {
      // Not a form: the underscore stays, and the search goes on after it.
      out += '_';
      i = at + 1;
      continue;
    }
    codec::appendUtf8(out, cp);
    i = at + used;
  }
  out.append(text.substr(i));
}

bool needsEscapes(std::string_view text) {
  if (mayHoldEscape(text)) return true;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (xmlForbiddenAt(text, i)) return true;
  return false;
}

void appendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = xmlForbiddenAt(text, i)) {
      const std::uint32_t unit = n == 1 ? static_cast<unsigned char>(text[i]) : 0xFFFE | (text[i + 2] & 1);
      out += "_x";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
      out += '_';
      i += n;
      continue;
    }
    if (text[i] == '_' && startsFormWritten(text, i)) out += "_x005F";
    out += text[i++];
  }
}

}  // namespace bv::xlsx
