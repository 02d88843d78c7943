/*
 * Builds the hashed text of each ledger row straight from the JSON text, without parsing it into a
 * tree. Reader cuts whole values out as views into the caller's buffer. chainTexts walks the rows
 * in order, sorts each member into a fixed slot with seedIndex, then joins the seal and the filled
 * slots in a buffer that it hands to the callback. The seal passes from one row to the next, so a
 * row can't be worked out without the stored hash before it or a given seal. chainHashes runs the
 * same walk with a callback that appends two checksums per row.
 */
#include "ledger/chain.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "base/error.h"
#include "codec/crc32.h"
#include "codec/fnv1a.h"
#include "codec/hex.h"

namespace bv::ledger {
namespace {

// Records nested in a row's values deeper than this are refused (rows are flat).
constexpr int kMaxNesting = 100;

// The fifteen hashed members, in canonical order (sorted by name).
constexpr std::array<std::string_view, 15> kSeedKeys = {
    "actor", "approval_id", "datetime", "from_reserved", "id", "item_code", "item_type", "order_ref",
    "qty", "qty_after", "qty_before", "reason", "to_reserved", "to_status", "type"};

[[noreturn]] void bad(const std::string& what) { throw Error("E_LEDGER_INPUT", what); }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isAtomChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' || c == '.';
}

// Walks JSON text and hands out the text of whole values.
class Reader {
 public:
  explicit Reader(std::string_view s) : p_(s.data()), end_(s.data() + s.size()) {}

  // Skips white space even when the answer is no, so the position afterwards is at the next token
  // or the end. It doesn't step over the character it finds; expect does.
  bool at(char c) {
    while (p_ < end_ && isSpace(*p_)) ++p_;
    return p_ < end_ && *p_ == c;
  }
  void expect(char c) {
    if (!at(c)) bad(std::string("'") + c + "' expected");
    ++p_;
  }
  bool done() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
    return p_ == end_;
  }
  // A text's characters between its quotes, escapes as written.
  std::string_view text() {
    expect('"');
    const char* b = p_;
    for (;;) {
      // The search starts at p_, behind any quote already found to be escaped, while b stays at
      // the start of the text.
      const char* q = static_cast<const char*>(std::memchr(p_, '"', static_cast<std::size_t>(end_ - p_)));
      if (!q) bad("a text has no end");
      p_ = q + 1;
      // A quote after an odd number of backslashes is part of the text.
      const char* s = q;
      while (s > b && s[-1] == '\\') --s;
      if (((q - s) & 1) == 0) return {b, static_cast<std::size_t>(q - b)};
    }
  }
  // A whole value as written.
  std::string_view value(int depth) {
    // Called only to skip white space, so that b marks the first character of the value and the
    // returned view has no leading blanks.
    at(' ');
    const char* b = p_;
    if (p_ >= end_) bad("a value is missing");
    if (*p_ == '"') {
      text();
    } else if (*p_ == '{' || *p_ == '[') {
      container(depth);
    } else {
      while (p_ < end_ && isAtomChar(*p_)) ++p_;
      // Numbers, true, false and null are taken as a run of atom characters and are not checked
      // further. An empty run means something else stands here, such as a comma or closing
      // bracket.
      if (p_ == b) bad("unexpected character in the rows");
    }
    return {b, static_cast<std::size_t>(p_ - b)};
  }

 private:
  void container(int depth) {
    // value and container call each other, so this limit also bounds the stack used by hostile or
    // damaged nesting.
    if (depth >= kMaxNesting) bad("values nested too deep");
    const char close = *p_ == '{' ? '}' : ']';
    const bool record = *p_++ == '{';
    if (at(close)) {
      ++p_;
      return;
    }
    for (;;) {
      if (record) {
        text();
        expect(':');
      }
      value(depth + 1);
      if (!at(',')) break;
      ++p_;
    }
    expect(close);
  }

  const char* p_;
  const char* end_;
};

// One code point of UTF-8 at s[i] (i moves past it); a broken sequence reads as U+FFFD.
char32_t utf8At(std::string_view s, std::size_t& i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i++);
  if (c < 0x80) return c;
  // The lead byte gives the number of bytes to follow. 0x80 to 0xBF can't start a sequence and
  // gives -1.
  const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  // i already stands behind the lead byte, so a broken sequence uses up that one byte and reading
  // resumes with the next.
  if (more < 0 || i + more > s.size()) return 0xFFFD;
  // Keeps the lead byte's payload bits: the mask is 0x1F for one following byte, 0x0F for two and
  // 0x07 for three.
  char32_t cp = c & (0x3F >> more);
  for (int k = 0; k < more; ++k) cp = cp << 6 | (b(i++) & 0x3F);
  return cp;
}

int hexDigit(char c) {
  const int d = codec::hexValue(c);
  if (d < 0) bad("bad \\u escape in a text");
  return d;
}

// A JSON text's characters as the UTF-16 code units JavaScript holds.
std::u16string unitsOf(std::string_view raw) {
  std::u16string out;
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] != '\\') {
      const char32_t cp = utf8At(raw, i);
      // Code points from 0x10000 up need two units: U+1F600 leaves 0xF600 after the subtraction,
      // which gives 0xD83D and 0xDE00.
      if (cp < 0x10000) out += static_cast<char16_t>(cp);
      else out += {static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)), static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))};
      continue;
    }
    if (i + 1 >= raw.size()) bad("a text ends in an escape");
    const char e = raw[i + 1];
    i += 2;
    switch (e) {
      case 'b': out += u'\b'; break;
      case 'f': out += u'\f'; break;
      case 'n': out += u'\n'; break;
      case 'r': out += u'\r'; break;
      case 't': out += u'\t'; break;
      case 'u': {
        if (i + 4 > raw.size()) bad("bad \\u escape in a text");
        int v = 0;
        for (int k = 0; k < 4; ++k) v = v * 16 + hexDigit(raw[i + k]);
        i += 4;
        out += static_cast<char16_t>(v);
        break;
      }
      // An escaped quote, backslash or slash stands for itself, as does any other character not
      // listed above.
      default: out += static_cast<char16_t>(static_cast<unsigned char>(e)); break;
    }
  }
  return out;
}

// UTF-16 code units as UTF-8, a lone surrogate as U+FFFD (as TextEncoder writes it).
void appendUtf8(std::u16string_view units, std::string& out) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    // A high unit followed by a low one forms a single code point, and the extra step of i keeps
    // the low one from being read again.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    else if (cp >= 0xD800 && cp <= 0xDFFF)
      cp = 0xFFFD;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
}

// A value as canonical JSON: its own text, except that records inside it
// get their members sorted by name as JavaScript sorts them.
void canonical(std::string_view v, std::string& out, int depth) {
  // Texts, numbers and words go out unchanged; only lists and records are taken apart.
  if (v.empty() || (v[0] != '{' && v[0] != '[')) {
    out.append(v);
    return;
  }
  if (depth >= kMaxNesting) bad("values nested too deep");
  // Reads the value a second time, now to split it into members. Their views point into v, so
  // nothing but the sort keys is copied.
  Reader r(v);
  const bool record = v[0] == '{';
  const char close = record ? '}' : ']';
  r.expect(v[0]);
  struct Member {
    std::u16string key;
    std::string_view raw, value;
  };
  std::vector<Member> members;
  if (!r.at(close)) {
    for (;;) {
      Member m;
      if (record) {
        m.raw = r.text();
        m.key = unitsOf(m.raw);
        r.expect(':');
      }
      m.value = r.value(depth + 1);
      members.push_back(std::move(m));
      if (!r.at(',')) break;
      r.expect(',');
    }
  }
  // Decoded units are compared, not UTF-8 bytes: U+1F600 starts with 0xD83D and so sorts ahead of
  // U+E000, while its bytes would put it behind. The stable sort leaves equal names in their
  // written order. Lists keep their order.
  if (record) std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
  out += v[0];
  for (std::size_t k = 0; k < members.size(); ++k) {
    if (k) out += ',';
    if (record) {
      out += '"';
      // The name is written with its original escapes; the decoded key served only for sorting.
      out.append(members[k].raw);
      out += "\":";
    }
    canonical(members[k].value, out, depth + 1);
  }
  out += close;
}

// The member's place among the hashed ones, or -1 (-2 for `hash`). Picked
// by length and one letter first: every row has fifteen members or so.
int seedIndex(std::string_view rawKey) {
  // Must live as long as rawKey, which is pointed at it when the name holds escapes.
  std::string key;
  if (rawKey.find('\\') != std::string_view::npos) {
    appendUtf8(unitsOf(rawKey), key);
    rawKey = key;
  }
  int k = -1;
  // The numbers are positions in kSeedKeys, so a change to that list must be carried over here. Of
  // the nine-letter names, item_code and item_type differ first at index 5, hence the test of that
  // letter.
  switch (rawKey.size()) {
    case 2: k = 4; break;
    case 3: k = 8; break;
    case 4: k = rawKey[0] == 'h' ? -2 : 14; break;
    case 5: k = 0; break;
    case 6: k = 11; break;
    case 8: k = 2; break;
    case 9: k = rawKey[0] == 'q' ? 9 : rawKey[0] == 'o' ? 7 : rawKey[0] == 't' ? 13 : rawKey[5] == 'c' ? 5 : 6; break;
    case 10: k = 10; break;
    case 11: k = rawKey[0] == 'a' ? 1 : 12; break;
    case 13: k = 3; break;
    default: return -1;
  }
  const std::string_view name = k == -2 ? std::string_view("hash") : kSeedKeys[static_cast<std::size_t>(k)];
  // The pick is only a guess until the whole name matches: "note" has four letters and picks
  // "type", then fails here and gives -1.
  return rawKey == name ? k : -1;
}

char hexOf(unsigned v) { return static_cast<char>(v < 10 ? '0' + v : 'a' + v - 10); }

// Starts at the top four bits and keeps leading zeros, so the width is fixed at eight digits.
void appendHex8(std::uint32_t v, std::string& out) {
  for (int s = 28; s >= 0; s -= 4) out += hexOf((v >> s) & 0xF);
}

}  // namespace

std::size_t chainTexts(std::string_view rowsJson, std::string_view firstSeal, const SealOverrides& seals,
                       const std::function<void(std::string_view)>& text) {
  Reader r(rowsJson);
  r.expect('[');
  std::string seal(firstSeal);
  bool sealKnown = true;
  std::string buf;
  std::size_t count = 0;
  if (r.at(']')) {
    r.expect(']');
  } else {
    for (std::size_t i = 0;; ++i) {
      // A given seal wins over the stored hash of the row before, and for row 0 over firstSeal.
      if (const auto it = seals.find(i); it != seals.end()) seal = it->second;
      else if (!sealKnown) bad("row " + std::to_string(i) + " follows a row whose hash is no text, and has no seal given");
      std::array<std::string_view, kSeedKeys.size()> values{};
      std::string_view hash;
      // Stays false until this row's own hash turns out to be a text, so an old seal is never
      // carried past a row without one.
      sealKnown = false;
      if (r.at('{')) {
        r.expect('{');
        if (!r.at('}')) {
          for (;;) {
            const std::string_view key = r.text();
            r.expect(':');
            const std::string_view value = r.value(1);
            const int k = seedIndex(key);
            // A repeated member overwrites the earlier one, so the last value counts, as in
            // JSON.parse.
            if (k >= 0) values[k] = value;
            else if (k == -2) hash = value;
            if (!r.at(',')) break;
            r.expect(',');
          }
        }
        r.expect('}');
      } else {
        // The value is stepped over and the slots stay empty, which leaves the seal followed by
        // "|{}".
        r.value(0);
      }
      buf.assign(seal);
      buf += "|{";
      bool first = true;
      for (std::size_t k = 0; k < kSeedKeys.size(); ++k) {
        // An empty view means the member is absent. A value that is present can't be empty: even
        // an empty text has its two quotes.
        if (values[k].empty()) continue;
        if (!first) buf += ',';
        first = false;
        buf += '"';
        buf.append(kSeedKeys[k]);
        buf += "\":";
        const std::string_view v = values[k];
        if (v[0] == '{' || v[0] == '[') canonical(v, buf, 1);
        else buf.append(v);
      }
      buf += '}';
      // The view is into buf, which the next row overwrites, so the callback must use or copy it
      // before returning.
      text(buf);
      ++count;
      // The next row is chained to this row's stored hash, not to the one it should have.
      if (!hash.empty() && hash.front() == '"') {
        // A value that starts with a quote came from text(), so it also ends with one and both can
        // be cut off.
        const std::string_view inner = hash.substr(1, hash.size() - 2);
        seal.clear();
        if (inner.find('\\') == std::string_view::npos) seal.assign(inner);
        else appendUtf8(unitsOf(inner), seal);
        sealKnown = true;
      }
      if (!r.at(',')) break;
      r.expect(',');
    }
    r.expect(']');
  }
  if (!r.done()) bad("text after the rows");
  return count;
}

std::string chainHashes(std::string_view rowsJson, std::string_view firstSeal, std::uint16_t seed,
                        const SealOverrides& seals) {
  std::string out;
  const std::uint32_t fnvSeed = seed;
  // Widened before the shift: the largest seed, 0xFFFF, becomes 0x1FFFE000, which fits in 32 bits.
  const std::uint32_t crcSeed = static_cast<std::uint32_t>(seed) << 13;
  chainTexts(rowsJson, firstSeal, seals, [&](std::string_view t) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(t.data()), t.size());
    // FNV digits come first, then CRC, so row i takes up the 16 characters from 16 * i.
    appendHex8(codec::fnv1aBytes(bytes) ^ fnvSeed, out);
    appendHex8(codec::crc32(bytes) ^ crcSeed, out);
  });
  return out;
}

}  // namespace bv::ledger
