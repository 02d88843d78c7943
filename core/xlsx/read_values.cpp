/*
 * Turns raw bytes of a workbook's XML into checked values: decoded text, numbers, column indexes
 * and dates. Decoding copies only when an entity is present, and the result may then be a view
 * into the caller's scratch string, valid until that string changes. The number parsers report bad
 * input through their return value, while over-long text and columns out of range are thrown as
 * E_XLSX errors whose quoted values are shortened first. Column letters and date serials are
 * converted by plain integer arithmetic.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/js_read.h"
#include "xlsx/read_values.h"
#include "xlsx/xstring.h"

namespace bv::xlsx::detail {

using xml::Kind;
using xml::Token;

std::string_view textOf(std::string_view raw, std::string& scratch) {
  if (raw.find('&') == std::string_view::npos) return raw;
  scratch = xml::decode(raw);
  return scratch;
}

std::string_view shortOf(std::string_view raw, std::string& scratch) { return textOf(raw.substr(0, kShortBytes), scratch); }

std::string shown(std::string_view v) {
  constexpr std::size_t kMost = 64;
  if (v.size() <= kMost) return std::string(v);
  // Here v[cut] is the first byte left out, so a two-byte character at bytes 63 and 64 moves the
  // cut back to 63.
  std::size_t cut = kMost;
  while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  return std::string(v.substr(0, cut)) + "\u2026";
}

void unescapeFrom(std::string& out, std::size_t from, std::string& scratch) {
  if (!mayHoldEscape(std::string_view(out).substr(from))) return;
  // The tail is copied out first because `out` is cut back and then appended to; text before
  // `from` is never touched.
  scratch.assign(out, from);
  out.resize(from);
  appendUnescaped(out, scratch);
}

// UTF-8 never has fewer bytes than UTF-16 units, so a text of at most kMaxText bytes passes
// without being counted.
bool overLength(std::string_view text) { return text.size() > kMaxText && utf16Length(text) > kMaxText; }
void tooLong(const std::string& where) { throw Error("E_XLSX", "xlsx: text too long (" + where + ")"); }

std::string attrText(const Token& t, std::string_view local, const char* what) {
  const xml::Attr* a = t.attr(local);
  if (!a) return {};
  constexpr std::size_t kMostBytes = 12 * kMaxText;  // a character reference is at most 12 bytes
  if (a->raw.size() > kMostBytes) tooLong(what);
  std::string text = xml::decode(a->raw);
  if (overLength(text)) tooLong(what);
  return text;
}

bool phoneticRun(const Token& t, bool inside, int& open) {
  if (!inside || (t.kind != Kind::Open && t.kind != Kind::Close) || t.name != "rPh") return false;
  // A stray closing tag leaves the count at zero instead of driving it negative.
  if (t.kind == Kind::Close) open -= open > 0;
  else open += !t.selfClosing;
  return true;
}

namespace {

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string_view trimmedView(std::string_view s) {
  // Ends that are ASCII and no space: nothing to trim, whatever lies between.
  const auto isPlainEnd = [](char c) { return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x80; };
  if (!s.empty() && isPlainEnd(s.front()) && isPlainEnd(s.back())) return s;
  // Any byte outside ASCII may belong to a wider space, such as a no-break space, so the full JS
  // trim takes over.
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return trimJs(s);
  std::size_t a = 0, b = s.size();
  while (a < b && isAsciiSpace(s[a])) ++a;
  while (b > a && isAsciiSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

long long digitsValue(std::string_view s) {
  // Twelve digits cannot overflow the sum; leading zeros count towards the limit.
  if (s.empty() || s.size() > 12) return -1;
  long long v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

namespace {

// Powers of ten that doubles hold exactly.
constexpr double kExact10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

std::optional<double> decimalNumber(std::string_view s) {
  std::size_t i = 0;
  const bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0, fraction = 0;
  // Past 19 digits this may wrap, which is harmless: the value is used only when at most 15 digits
  // were read.
  std::uint64_t mantissa = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') mantissa = mantissa * 10 + (s[i++] - '0'), ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') mantissa = mantissa * 10 + (s[i++] - '0'), ++digits, ++fraction;
  }
  if (digits == 0) return std::nullopt;
  bool exponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t e = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == e) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // At most 15 digits and no exponent: the digits and the power of ten are
  // both exact, so one division rounds correctly, as strtod does.
  if (!exponent && digits <= 15) {
    // "-2.5" gives mantissa 25 and fraction 1, so 25 / 10, negated. The fraction is at most 15
    // here, within the table.
    const double v = static_cast<double>(mantissa) / kExact10[fraction];
    return negative ? -v : v;
  }
  char buf[64];
  std::string big;
  const char* text = buf;
  // strtod needs a terminated string, which a view does not promise; up to 63 characters fit the
  // stack buffer with their terminator.
  if (s.size() < sizeof buf) {
    std::memcpy(buf, s.data(), s.size());
    buf[s.size()] = '\0';
  } else {
    big.assign(s);
    text = big.c_str();
  }
  const double v = std::strtod(text, nullptr);
  // An exponent too large, as in "1e999", comes back infinite and is refused.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

int columnOf(std::string_view ref, int next, bool quiet) {
  long long col = 0;
  std::size_t i = 0;
  for (; i < ref.size(); ++i) {
    const char c = ref[i];
    const int letter = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' : -1;
    if (letter < 0) break;
    // Letters count as digits 1 to 26: "ab" is 1 * 26 + 2 = 28, returned as index 27.
    col = col * 26 + letter + 1;
    if (col > kMaxCols) break;  // the letters that follow change nothing
  }
  if (i == 0) return next;
  if (col > kMaxCols) {
    if (quiet) return next;
    throw Error("E_XLSX", "xlsx: column out of range (" + shown(ref) + ")");
  }
  return static_cast<int>(col - 1);
}

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void columnOutOfRange(bool hasRef, std::string_view ref, int col, int row) {
  const std::string name = hasRef ? shown(ref) : columnName(col) + std::to_string(row + 1);
  throw Error("E_XLSX", "xlsx: column out of range (" + name + ")");
}

}  // namespace

int cellColumn(bool hasRef, std::string_view ref, int next, int row) {
  const int col = hasRef ? columnOf(ref, next) : next;
  // Catches `next` itself having run past the last column; a reference whose letters go too far
  // has already thrown in columnOf.
  if (col >= kMaxCols) columnOutOfRange(hasRef, ref, col, row);
  return col;
}

}  // namespace bv::xlsx::detail

namespace bv::xlsx {

namespace {

// The civil date of a day count from 1970-01-01 (H. Hinnant's civil_from_days).
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  // Moves the origin to 0000-03-01, so that years start in March and a leap day falls at the end
  // of its year. Day 0 becomes 719468: era 4, year of era 369, day of year 306, which is
  // 1970-01-01.
  z += 719468;
  // Division truncates towards zero, so negative days are shifted first to round down.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  if (m <= 2) ++y;
}

}  // namespace

std::optional<std::string> serialToISO(double n) {
  if (!std::isfinite(n) || n < 1) return std::nullopt;
  constexpr double kDayMs = 86400000;
  // Milliseconds rounded half up, as JS Math.round does.
  const double x = (n - 25569) * kDayMs;
  double ms = std::floor(x);
  // Serial 25569.999999999 lies under 0.1 ms before midnight, so it rounds up to 1970-01-02.
  if (x - ms >= 0.5) ms += 1;
  // The latest time a JS Date can hold; the bound also keeps the cast to an integer in range.
  if (ms > 8.64e15) return std::nullopt;
  long long y = 0;
  unsigned m = 0, d = 0;
  civilFromDays(static_cast<long long>(std::floor(ms / kDayMs)), y, m, d);
  if (y > 9999) return std::nullopt;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", y, m, d);
  return std::string(buf);
}

std::string columnName(int col) {
  std::string out;
  // Taking 1 off before each division makes up for the missing zero digit: column 27 starts at n =
  // 28, gives 'B', then n = 1 gives 'A', so "AB".
  for (int n = col + 1; n > 0; n = (n - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
  return out;
}

}  // namespace bv::xlsx
