#pragma once
// Code 128, code set B only (ISO/IEC 15417), drawn as SVG markup in
// millimetres so the symbol prints at its true size inside any label.
//
//   quiet zone | Start B (104) | one value per character | check | Stop (106) | quiet zone
//    10 modules                    character code - 32        sum mod 103          10 modules
//
// Each value is 11 modules (three bars, three spaces); the stop symbol is 13.
// Only set B is used: no set change, digits are never packed in pairs, so a
// reader always gets back exactly the printed text.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bv::barcode {

inline constexpr int kStartB = 104;
inline constexpr int kStop = 106;
inline constexpr int kQuietModules = 10;
inline constexpr double kDefaultHeightMm = 10;
inline constexpr double kDefaultModuleMm = 0.33;

// The standard's width table, indexed by symbol value 0..106: module widths
// of bar, space, bar, … starting with a bar; six digits, seven for the stop.
const std::array<std::string_view, 107>& code128Patterns();

// Start B, one value per character, the check value and the stop value; no
// value when a character lies outside the printable range 32..126 (a tab, a
// DEL, any non-ASCII letter), so no partial symbol is ever drawn.
std::optional<std::vector<int>> code128Values(std::string_view utf8);

// The symbol's markup: bars `heightMm` high, one module `moduleMm` wide, a
// 10-module quiet zone on both sides inside the view box; the empty text
// when code128Values gives nothing. Both sizes must be > 0 (E_BC_SIZE).
std::string code128Svg(std::string_view utf8, double heightMm = kDefaultHeightMm,
                       double moduleMm = kDefaultModuleMm);

}  // namespace bv::barcode
