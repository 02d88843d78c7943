/*
 * Decodes, checks and converts UTF-8. utf8Lossy replaces malformed sequences while
 * validUtf16Length rejects them, and each holds its own copy of the same lead-byte ranges, so a
 * change to one must be made in the other. utf16Units and withoutJsSpace walk the text with
 * nextCodePoint, which does not validate and relies on well-formed input.
 */
#include "codec/utf8.h"

#include <cstring>

#include "base/js_read.h"
#include "base/word_scan.h"

namespace bv::codec {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

// Code point at s[i] of a valid UTF-8 text; advances i.
std::uint32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // The mask keeps the payload bits of the lead byte: 0x1F for n = 2, 0x0F for 3 and 0x07 for 4.
  std::uint32_t cp = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  // Advances by the full length even if the text ended early, so i can pass s.size(); callers must
  // compare with < and not !=.
  i += n;
  return cp;
}

}  // namespace

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00D7 becomes C3 97: 0xD7 >> 6 is 3, and its low six bits are 0x17.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string utf8Lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::uint32_t cp = 0;
  int needed = 0, seen = 0;
  // Range allowed for the next continuation byte. A lead byte may narrow it for the second byte
  // only; it must be widened again after that.
  std::uint8_t lower = 0x80, upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (needed == 0) {
      if (b <= 0x7F) {
        out += static_cast<char>(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;  // no overlong forms
        if (b == 0xED) upper = 0x9F;  // no surrogates
        needed = 2;
        cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
        needed = 3;
        cp = b & 0x07;
      } else {
        appendUtf8(out, kReplacement);
      }
      continue;
    }
    if (b < lower || b > upper) {
      // The broken sequence ends before this byte, which starts afresh.
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      appendUtf8(out, kReplacement);
      // Undoes the loop's increment so the byte is read again as a lead. As needed is now 0, it is
      // consumed on that second reading. ED A0 80 gives three replacements: A0 is above 0x9F, then
      // A0 and 80 each fail as leads.
      --i;
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      appendUtf8(out, cp);
      cp = 0;
      needed = seen = 0;
    }
  }
  // A tail cut short gives one replacement, however many of its bytes were present.
  if (needed != 0) appendUtf8(out, kReplacement);
  return out;
}

long long validUtf16Length(std::string_view utf8) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const std::size_t n = utf8.size();
  long long units = 0;
  for (std::size_t i = 0; i < n;) {
    // Documents are mostly ASCII: eight such bytes are passed at once.
    if (n - i >= 8 && wordAscii(wordAt(p + i))) {
      i += 8;
      units += 8;
      continue;
    }
    const std::uint8_t b = p[i];
    if (b <= 0x7F) {
      ++i;
      ++units;
      continue;
    }
    std::size_t need = 0;
    std::uint8_t lower = 0x80, upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lower = 0xA0;  // no overlong forms
      if (b == 0xED) upper = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
    } else {
      return -1;
    }
    // i + need is the index of the sequence's last byte, so the reads below stay inside the text.
    if (i + need >= n) return -1;  // cut short at the end
    for (std::size_t k = 1; k <= need; ++k) {
      const std::uint8_t c = p[i + k];
      // The narrowed bounds hold for the second byte only; later ones take the full 80 to BF.
      if (c < (k == 1 ? lower : 0x80) || c > (k == 1 ? upper : 0xBF)) return -1;
    }
    i += need + 1;
    // Four-byte sequences lie above U+FFFF and take a surrogate pair in UTF-16.
    units += need == 3 ? 2 : 1;
  }
  return units;
}

bool utf8Valid(std::span<const std::uint8_t> bytes) {
  return validUtf16Length({reinterpret_cast<const char*>(bytes.data()), bytes.size()}) >= 0;
}

std::u16string utf16Units(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::uint32_t cp = nextCodePoint(utf8, i);
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      // For U+1F642 the offset is 0xF642: its upper bits 0x3D give D83D and its low ten bits 0x242
      // give DE42.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string withoutJsSpace(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t start = i;
    const std::uint32_t cp = nextCodePoint(utf8, i);
    // Keeps i - start equal to the bytes really present when the last sequence is cut short.
    if (i > utf8.size()) i = utf8.size();
    if (!bv::isJsSpace(cp)) out.append(utf8.substr(start, i - start));
  }
  return out;
}

}  // namespace bv::codec
