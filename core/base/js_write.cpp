#include "base/js_write.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/error.h"

namespace bv {
namespace {

// Shortest digits and decimal exponent n with x = 0.d1d2…dk × 10^n, x > 0.
// The correctly rounded p-digit form is the closest p-digit decimal, so the
// first p that reads back as x gives the digits JS prints. (to_chars would
// do this directly, but the WebAssembly build's library lacks it for double.)
void shortestDigits(double x, std::string& digits, int& n) {
  char buf[40];
  for (int p = 1; p <= 17; ++p) {
    std::snprintf(buf, sizeof buf, "%.*e", p - 1, x);
    if (std::strtod(buf, nullptr) == x || p == 17) break;
  }
  const std::string s(buf);
  const auto e = s.find('e');
  digits.clear();
  for (char c : s.substr(0, e))
    if (c >= '0' && c <= '9') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  n = std::atoi(s.c_str() + e + 1) + 1;
}

// A string as JSON.stringify writes it. Plain printable ASCII needs no
// escapes and is written at once; anything else goes through the library.
void writeString(const std::string& s, std::string& out) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
      out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
    }
  out += '"';
  out += s;
  out += '"';
}

// Lengths like 31.5 or 0.25 the quick way: the fewest fraction digits
// (up to 6) whose decimal reads back as x is JS's shortest form, since
// decimals of at most 15 digits each read back as a different double.
// Empty when x needs more (the general search then runs).
std::string shortDecimal(double x) {
  if (!(x >= 1e-6 && x < 1e15)) return {};
  double scale = 1;
  for (int d = 1; d <= 6; ++d) {
    scale *= 10;
    const double m = std::nearbyint(x * scale);
    if (m >= 1e15) return {};
    if (m / scale != x) continue;
    std::string digits = std::to_string(static_cast<long long>(m));
    if (digits.size() <= static_cast<std::size_t>(d)) digits.insert(0, static_cast<std::size_t>(d) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<std::size_t>(d), 1, '.');
    return digits;
  }
  return {};
}

void writeJson(const Json& v, std::string& out) {
  switch (v.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (it.value().is_discarded()) continue;  // undefined members are left out, as in JS
        if (!first) out += ',';
        first = false;
        writeString(it.key(), out);
        out += ':';
        writeJson(it.value(), out);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        if (e.is_discarded()) out += "null";
        else writeJson(e, out);
      }
      out += ']';
      return;
    }
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      out += std::isfinite(d) ? numberText(d) : "null";
      return;
    }
    case Json::value_t::discarded:
      out += "null";
      return;
    case Json::value_t::string:
      writeString(v.get_ref<const std::string&>(), out);
      return;
    default:
      out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace

std::string numberText(double x) {
  if (std::isnan(x)) return "NaN";
  if (x == 0) return "0";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  // Whole numbers below 2^53 print as their digits, exactly.
  if (std::fabs(x) < 9007199254740992.0 && std::trunc(x) == x) return std::to_string(static_cast<long long>(x));
  std::string sign = x < 0 ? "-" : "";
  if (std::string fixed = shortDecimal(std::fabs(x)); !fixed.empty()) return sign + fixed;
  std::string d;
  int n;
  shortestDigits(std::fabs(x), d, n);
  const int k = static_cast<int>(d.size());
  if (k <= n && n <= 21) return sign + d + std::string(static_cast<std::size_t>(n - k), '0');
  if (0 < n && n <= 21) return sign + d.substr(0, static_cast<std::size_t>(n)) + "." + d.substr(static_cast<std::size_t>(n));
  if (-6 < n && n <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-n), '0') + d;
  const int e = n - 1;
  std::string mant = d.substr(0, 1);
  if (k > 1) mant += "." + d.substr(1);
  return sign + mant + "e" + (e < 0 ? "-" : "+") + std::to_string(std::abs(e));
}

std::string toFixed(double x, int digits) {
  if (digits < 0 || digits > 100) throw Error("E_RANGE", "toFixed digits must be 0..100");
  if (std::isnan(x)) return "NaN";
  if (std::fabs(x) >= 1e21) return numberText(x);
  const bool negative = x < 0;
  const double a = std::fabs(x);
  // The exact decimal expansion of a double has at most 1074 fraction
  // digits; printing that many makes the rounding below exact.
  std::vector<char> buf(1200);
  std::snprintf(buf.data(), buf.size(), "%.1100f", a);
  std::string s(buf.data());
  const auto dot = s.find('.');
  std::string intPart = s.substr(0, dot);
  std::string frac = s.substr(dot + 1);
  std::string keep = intPart + frac.substr(0, static_cast<std::size_t>(digits));
  const bool roundUp = frac[static_cast<std::size_t>(digits)] >= '5';
  if (roundUp) {
    int i = static_cast<int>(keep.size()) - 1;
    while (i >= 0 && keep[static_cast<std::size_t>(i)] == '9') keep[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) keep.insert(keep.begin(), '1');
    else ++keep[static_cast<std::size_t>(i)];
  }
  const std::size_t intLen = keep.size() - static_cast<std::size_t>(digits);
  std::string out = keep.substr(0, intLen);
  if (digits > 0) out += "." + keep.substr(intLen);
  // JS keeps the sign of a negative number that rounds to zero ("-0.00").
  return (negative ? "-" : "") + out;
}

std::string jsonText(const Json& v) {
  std::string out;
  writeJson(v, out);
  return out;
}

}  // namespace bv
