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

void appendEscaped(std::string& out, std::string_view text) {
  std::size_t i = 0;
  for (std::size_t at = text.find("_x"); at != std::string_view::npos; at = text.find("_x", at + 1)) {
    if (unitAt(text, at) < 0) continue;
    out.append(text.substr(i, at - i));
    out += "_x005F";  // the form's own underscore then follows
    i = at;
  }
  out.append(text.substr(i));
}

}  // namespace bv::xlsx
