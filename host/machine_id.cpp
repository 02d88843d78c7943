/*
 * Gets a machine identifier as text from one of two sources. From files it takes the first line
 * that is not blank after trimming; from captured command output it takes the last word of the
 * matching line. The output is decoded to code points and encoded again before it is searched, so
 * the result is well-formed UTF-8 even when the input is not. Both ways end in an empty string
 * when nothing is found.
 */
#include "machine_id.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace bv::host {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

/** UTF-8 to code points; each ill-formed sequence becomes one U+FFFD. */
std::vector<char32_t> decodeLossy(std::string_view s) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    // Zero marks a byte that cannot start a character: a stray continuation byte, 0xC0, 0xC1, or
    // 0xF5 and above.
    int len = b0 < 0x80 ? 1 : (b0 >= 0xC2 && b0 <= 0xDF) ? 2 : (b0 >= 0xE0 && b0 <= 0xEF) ? 3
              : (b0 >= 0xF0 && b0 <= 0xF4) ? 4 : 0;
    if (len == 0) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    int got = 1;
    for (; got < len && i + got < s.size(); ++got) {
      const auto b = static_cast<std::uint8_t>(s[i + got]);
      // Second byte limits that rule out overlong forms, surrogates and > U+10FFFF.
      std::uint8_t lo = 0x80, hi = 0xBF;
      if (got == 1 && b0 == 0xE0) lo = 0xA0;
      if (got == 1 && b0 == 0xED) hi = 0x9F;
      if (got == 1 && b0 == 0xF0) lo = 0x90;
      if (got == 1 && b0 == 0xF4) hi = 0x8F;
      if (b < lo || b > hi) break;
      // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0xE9.
      cp = (cp << 6) | (b & 0x3F);
    }
    // Only the bytes accepted so far are skipped, so the byte that broke the sequence is read
    // again as a start. E2 82 41 gives one U+FFFD and then "A".
    if (got < len) {
      out.push_back(kReplacement);
      i += got;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Does not check its input: surrogates and values above U+10FFFF must not reach it, and
// decodeLossy yields neither.
void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

/** Unicode's White_Space property. */
bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trimAscii(std::string s) {
  const char* ws = " \t\r\n\v\f";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

// A file that cannot be opened, or whose first line is blank, passes the turn to the next one;
// later lines are not looked at.
std::string readMachineId(std::span<const char* const> files) {
  for (const char* file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    std::string line;
    std::getline(in, line);
    std::string id = trimAscii(line);
    if (!id.empty()) return id;
  }
  return {};
}

std::string machineGuidFromRegOutput(std::string_view output) {
  std::string text;
  for (char32_t cp : decodeLossy(output)) encode(cp, text);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find("MachineGuid") != std::string_view::npos) {
      std::vector<char32_t> cps = decodeLossy(line);
      std::size_t e = cps.size();
      while (e > 0 && isSpace(cps[e - 1])) --e;
      // Walks back from the end, past trailing white space to e, then to the start of the word at
      // b. "MachineGuid REG_SZ ab-12 " gives "ab-12".
      std::size_t b = e;
      while (b > 0 && !isSpace(cps[b - 1])) --b;
      std::string word;
      for (std::size_t k = b; k < e; ++k) encode(cps[k], word);
      return word;
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return {};
}

}  // namespace bv::host
