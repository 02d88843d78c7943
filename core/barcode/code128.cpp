/*
 * Turns a text into Code 128 symbol values and draws those values as SVG rectangles. code128Svg
 * checks its sizes, takes the values from code128Values, looks each one up in the constant width
 * table and moves a running x across the symbol. A text that cannot be encoded ends as an empty
 * string, while a bad size throws.
 */
#include "barcode/code128.h"

#include <cmath>

#include "base/error.h"
#include "base/js_write.h"

namespace bv::barcode {

const std::array<std::string_view, 107>& code128Patterns() {
  // ISO/IEC 15417, table of symbol character widths, values 0 to 106.
  static const std::array<std::string_view, 107> table = {
      "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
      "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
      "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
      "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
      "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
      "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
      "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
      "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
      "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
      "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
      "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
  };
  return table;
}

std::optional<std::vector<int>> code128Values(std::string_view utf8) {
  std::vector<int> values{kStartB};
  values.reserve(utf8.size() + 3);
  // The start value counts with weight 1, the same weight as the first character. For "A" the sum
  // is 104 + 33 × 1 = 137, and 137 mod 103 gives check value 34.
  long sum = kStartB;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Every byte of a non-ASCII character is >= 0x80, so it fails here too.
    const int c = static_cast<unsigned char>(utf8[i]) - 32;
    // Value 94 is "~" (126). DEL gives 95 and a tab gives -23, so both are refused.
    if (c < 0 || c > 94) return std::nullopt;
    values.push_back(c);
    sum += static_cast<long>(c) * static_cast<long>(i + 1);
  }
  // The remainder runs from 0 to 102, so the check value may be one that no printable character
  // has; it is still a valid table index.
  values.push_back(static_cast<int>(sum % 103));
  values.push_back(kStop);
  return values;
}

std::string code128Svg(std::string_view utf8, double heightMm, double moduleMm) {
  // The conditions are negated as a whole so that NaN is refused along with infinity, zero and
  // negatives. This runs before the text is looked at, so a bad size throws even for a text that
  // has no symbol.
  if (!(std::isfinite(heightMm) && heightMm > 0) || !(std::isfinite(moduleMm) && moduleMm > 0))
    throw Error("E_BC_SIZE", "bar height and module width must be > 0; got " + numberText(heightMm) + " and " +
                                 numberText(moduleMm));
  const auto values = code128Values(utf8);
  if (!values) return {};
  const std::string h = numberText(heightMm);
  std::string bars;
  double x = 0;
  for (const int v : *values) {
    const std::string_view pattern = code128Patterns()[static_cast<std::size_t>(v)];
    for (std::size_t k = 0; k < pattern.size(); ++k) {
      const double w = (pattern[k] - '0') * moduleMm;
      // Even positions are bars; spaces are left as gaps.
      if (k % 2 == 0)
        bars += "<rect x=\"" + toFixed(x, 3) + "\" y=\"0\" width=\"" + toFixed(w, 3) + "\" height=\"" + h + "\"/>";
      // Spaces advance x as bars do. x itself is never rounded, only its printed text, so rounding
      // errors do not add up along the symbol.
      x += w;
    }
  }
  // The bars start at x = 0, so the left quiet zone lies at negative x and the view box must start
  // at -q. For "A" with 0.33 mm modules, 3 × 11 + 13 + 20 = 66 modules give 21.78 mm.
  const double q = kQuietModules * moduleMm;
  const double total = x + 2 * q;
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + toFixed(-q, 3) + " 0 " + toFixed(total, 3) + " " +
         h + "\" width=\"" + toFixed(total, 2) + "mm\" height=\"" + h +
         "mm\" preserveAspectRatio=\"none\"><g fill=\"#000\">" + bars + "</g></svg>";
}

}  // namespace bv::barcode
