#pragma once
// Writing numbers and JSON exactly as the page's JavaScript writes them, so a
// record that crosses the seam reads the same as one the page built itself
// and native and WebAssembly outputs compare byte for byte.
#include <string>

#include "base/json.h"

namespace bv {

// JS `String(x)`: shortest round-trip digits, "1e+21" style exponents from
// 1e21 up and below 1e-6, -0 as "0", "NaN", "Infinity", "-Infinity".
std::string numberText(double x);

// JS `x.toFixed(digits)` for digits 0..100: rounds the exact binary value,
// a tie going to the larger magnitude; |x| >= 1e21 prints as String(x).
std::string toFixed(double x, int digits);

// JS `JSON.stringify(v)`: no spaces, member order kept, numbers as
// numberText, non-finite numbers as null, -0 as 0.
std::string jsonText(const Json& v);

}  // namespace bv
